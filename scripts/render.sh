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

# The picture goes where -o says, in a folder made if missing; else out/render.png here.
output=
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
        --) break ;;
        -o | --o | --ou | --out | --outp | --outpu | --output) output=${args[i + 1]:-} ;;
        --o=* | --ou=* | --out=* | --outp=* | --outpu=* | --output=*) output=${args[i]#*=} ;;
        -o*) output=${args[i]#-o} ;;
    esac
done
if [ -z "$output" ]; then
    output=$root/out/render.png
    args+=(-o "$output")
fi
[ "$output" = - ] || mkdir -p "$(dirname "$output")"
exec "$venv/bin/vorlet" render "${args[@]}"
