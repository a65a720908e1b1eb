#!/usr/bin/env bash
# Builds the wheel and installs it into a fresh venv away from the source tree, then checks that
# the module, the `vorlet` command and the type stub work from there. Rebuilds the module from
# scratch (about a minute). Copies the wheel into dist/.
#   VORLET_VENV      the venv that builds (default .venv; scripts/setup.sh makes it)
#   --isolated       build in pip's isolated environment (fetches the build requirements)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
py=${VORLET_VENV:-$root/.venv}/bin/python
isolation=--no-build-isolation
[ "${1:-}" = "--isolated" ] && isolation=

step() { printf '\n== %s\n' "$*" >&2; }
fail() { echo "error: $*" >&2; exit 1; }
[ -x "$py" ] || fail "no build venv at ${py%/bin/python}: run 'source scripts/setup.sh' first"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "wheel"
PATH=$(dirname "$py"):$PATH "$py" -m pip wheel -q --disable-pip-version-check --no-deps \
    $isolation -Cbuild-dir="$work/build" -w "$work/dist" "$root" >&2
wheel=$(ls "$work"/dist/vorlet-*.whl)
mkdir -p "$root/dist" && cp "$wheel" "$root/dist/"
echo "$root/dist/$(basename "$wheel")" >&2

step "wheel contents"
"$py" - "$wheel" <<'EOF'
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
need = ["vorlet.pyi", "vorlet_cli.py", "vorlet-stubs/__init__.pyi"]
missing = [n for n in need if n not in names]
if not any(n.startswith("vorlet.cpython-") and n.endswith(".so") for n in names):
    missing.append("vorlet.cpython-*.so")
entry = [n for n in names if n.endswith(".dist-info/entry_points.txt")]
if not entry or "vorlet = vorlet_cli:main" not in zipfile.ZipFile(sys.argv[1]).read(entry[0]).decode():
    missing.append("the 'vorlet' console script")
stray = [n for n in names if n.endswith((".cpp", ".h", ".ttf"))]
if missing or stray:
    sys.exit(f"error: missing {missing}, unexpected {stray}")
print("\n".join(sorted(names)))
EOF

step "fresh venv"
base=$(bash "$root/scripts/find-python.sh")
"$base" -m venv "$work/venv"
vpy=$work/venv/bin/python
"$vpy" -m pip install -q --disable-pip-version-check --no-deps "$wheel" >&2
cd "$work"  # away from the source tree, so nothing is imported from it
unset PYTHONPATH

step "import"
"$vpy" -c '
import sys, vorlet, vorlet_cli
for m in (vorlet, vorlet_cli):
    assert m.__file__.startswith(sys.prefix), m.__file__
v = vorlet.Vorlet.parse("§6§lGold")
assert v.to_json() == "{\"text\":\"Gold\",\"color\":\"gold\",\"bold\":true}", v.to_json()
print(vorlet.__file__)
'

step "command"
out=$("$work/venv/bin/vorlet" convert --to legacy --json '{"text":"Hi","color":"aqua"}')
[ "$out" = "§bHi" ] || fail "vorlet convert printed '$out'"
"$work/venv/bin/vorlet" render --help >/dev/null
if "$vpy" -m pip install -q --disable-pip-version-check pillow >/dev/null 2>&1; then
    "$work/venv/bin/vorlet" render '§6Hello §b§lworld' --shadow --scale 2 -o "$work/hello.png"
else
    msg=$("$work/venv/bin/vorlet" render x -o "$work/x.png" 2>&1) && fail "render without Pillow succeeded"
    case $msg in *"vorlet[cli]"*) echo "Pillow not installable here; render says: $msg" >&2 ;;
                 *) fail "render without Pillow said: $msg" ;; esac
fi

step "type stub"
if "$py" -c 'import mypy' 2>/dev/null; then
    printf 'import vorlet\nw: int = vorlet.render(vorlet.FontSystem.modern(), vorlet.Vorlet(), 1, 1, vorlet.LayoutOptions(8.0)).width\n' > "$work/typed.py"
    "$py" -m mypy --strict --no-incremental --python-executable "$vpy" "$work/typed.py"
else
    echo "mypy is not installed in $py; stub resolution not checked" >&2
fi
echo "ok: the wheel installs and works without the source tree" >&2
