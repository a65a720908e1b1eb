#!/usr/bin/env bash
# Renders formatted chat text to a PNG, setting everything up on first use.
#   bash scripts/render.sh '§6Hello §b§lworld' -o hello.png
# All arguments go to examples/render.py (see its --help).
set -euo pipefail
source "$(dirname "$0")/setup.sh" >/dev/null
exec "$py" "$root/examples/render.py" "$@"
