#!/usr/bin/env bash
# Prints the path of a Python 3.13+ interpreter, or explains on stderr and exits 1.
# Looks at the usual names on PATH, then at pyenv's versions (which need not be on PATH).
set -u

is_recent() {
    "$1" -c 'import sys; sys.exit(0 if sys.version_info >= (3, 13) else 1)' >/dev/null 2>&1
}

candidates=()
for name in python3.13 python3.14 python3.15 python3; do
    path=$(command -v "$name" 2>/dev/null) && candidates+=("$path")
done
roots=()
command -v pyenv >/dev/null 2>&1 && roots+=("$(pyenv root 2>/dev/null)")
roots+=("${PYENV_ROOT:-}" "$HOME/.pyenv" /root/.pyenv /opt/pyenv)
for root in "${roots[@]}"; do
    [ -n "$root" ] || continue
    for path in "$root"/versions/3.1[3-9]*/bin/python3.1[3-9]; do
        [ -x "$path" ] && candidates+=("$path")
    done
done

for path in "${candidates[@]}"; do
    if is_recent "$path"; then
        echo "$path"
        exit 0
    fi
done
echo "error: vorlet needs Python 3.13 or newer, and none was found (tried python3.13," \
     "python3.14, python3 on PATH and pyenv versions 3.13+). Install one, e.g." \
     "'pyenv install 3.13', or on Debian 13 and later" \
     "'apt-get install python3.13-dev python3.13-venv' (Debian 12 ships 3.11 only)." >&2
exit 1
