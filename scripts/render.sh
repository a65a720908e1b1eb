#!/usr/bin/env bash
# Renders formatted chat text to a PNG. The first run sets up what rendering needs (Debian's g++
# and FreeType headers, a Python 3.13+ venv in .venv, the module with Pillow); later runs go
# straight to the renderer while the sources are unchanged.
#   bash scripts/render.sh '§6Hello §b§lworld' --shadow --scale 3 -o out/hello.png
# All arguments go to `vorlet render` (see --help). Without -o the picture is out/render.png in
# the checkout, a folder that git ignores.
set -euo pipefail
# Set-up reports on stderr only: with '-o -' the picture itself goes to stdout.
VORLET_SETUP=render source "$(dirname "$0")/setup.sh" >&2

args=("$@")
named=no
for arg in "$@"; do
    case $arg in
        --) break ;;
        -o* | --o*) named=yes ;;  # -o, -oFILE, --output, --output=FILE and its abbreviations
    esac
done
if [ $named = no ]; then
    mkdir -p "$root/out"
    args+=(-o "$root/out/render.png")
fi
exec "$venv/bin/vorlet" render "${args[@]}"
