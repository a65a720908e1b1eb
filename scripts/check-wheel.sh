#!/usr/bin/env bash
# Builds the sdist and, from it alone in an empty folder, the wheel; repairs the wheel with
# auditwheel, which copies FreeType and the libraries it loads into the wheel and gives it a
# manylinux tag; checks both with twine. Then installs the wheel into a fresh venv and runs it on
# a view of this machine where the system's copies of those libraries cannot be loaded (a private
# mount namespace with /dev/null bound over them): an import, a parse, a JSON round trip, a
# render and the `vorlet` command. The unrepaired wheel must fail there, which proves the hiding.
# Works on a fresh clone (sets up its build venv itself); copies the sdist and the repaired wheel
# into dist/. Rebuilds the module from scratch (about a minute).
#   --no-isolation   build the wheel with the venv's tools instead of pip's isolated environment
#                    (which fetches [build-system] requires from the package index)
#   VORLET_VENV      the build venv (default .venv)
set -euo pipefail
isolation=
case ${1:-} in
    "") ;;
    --no-isolation) isolation=--no-build-isolation ;;
    *) echo "usage: scripts/check-wheel.sh [--no-isolation]" >&2; exit 2 ;;
esac
VORLET_SETUP=wheel source "$(dirname "$0")/setup.sh"

fail() { echo "error: $*" >&2; exit 1; }
pip_in() { "$1" -m pip install -q --disable-pip-version-check "${@:2}" >&2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "sdist"
"$py" -m build --sdist --no-isolation --outdir "$work/sdist" "$root" >/dev/null
sdist=$(ls "$work"/sdist/vorlet-*.tar.gz)
"$py" - "$sdist" <<'EOF'
import re, sys, tarfile
names = [n.split("/", 1)[1] for n in tarfile.open(sys.argv[1]).getnames() if "/" in n]
need = ["pyproject.toml", "PKG-INFO", "README.md", "LICENSE", "CMakeLists.txt",
        "fonts/unifont/unifont.hex.gz", "fonts/unifont/README.md", "python/vorlet.pyi"]
missing = [n for n in need if n not in names]
stray = [n for n in names if re.search(r"\.(png|so|pyc|whl)$|^(\.|build/|dist/|out/|fuzz/corpus/)"
                                       r"|/(out|__pycache__)/", n)]
if missing or stray:
    sys.exit(f"error: sdist misses {missing}, has {stray}")
print(f"{len(names)} files:", " ".join(sorted({n.split('/')[0] for n in names})))
EOF

step "wheel from the sdist, in an empty folder${isolation:+ (no isolation)}"
mkdir "$work/empty"
# Isolated, the build sees only the system's own programs (the compiler and what Debian
# installed), not the venv's or pyenv's; pip fetches the rest.
build_path=$PATH
[ -n "$isolation" ] || build_path=/usr/sbin:/usr/bin:/sbin:/bin
(cd "$work/empty" && PATH=$build_path "$py" -m pip wheel -q --disable-pip-version-check \
    --no-deps $isolation -Cbuild-dir="$work/build" -w "$work/raw" "$sdist" >&2)
raw=$(ls "$work"/raw/vorlet-*.whl)

step "auditwheel"
auditwheel show "$raw"
if ! auditwheel repair -w "$work/wheelhouse" "$raw" >"$work/repair.log" 2>&1; then
    cat "$work/repair.log" >&2
    fail "auditwheel repair failed"
fi
grep -iE 'grafting|fixed-up' "$work/repair.log" >&2 || true
wheel=$(ls "$work"/wheelhouse/vorlet-*.whl)
auditwheel show "$wheel"
case $(basename "$wheel") in
    *-manylinux_*.whl) ;;
    *) fail "the repaired wheel has no manylinux tag: $(basename "$wheel")" ;;
esac

step "wheel contents and metadata"
"$py" - "$wheel" <<'EOF'
import email, sys, zipfile
wheel = zipfile.ZipFile(sys.argv[1])
names = wheel.namelist()
info = next(n.split("/")[0] for n in names if n.endswith(".dist-info/METADATA"))
need = ["vorlet_cli.py", "vorlet-stubs/__init__.pyi", "vorlet_ext-stubs/__init__.pyi",
        "vorlet.libs/libvorlet_core.so", f"{info}/licenses/LICENSE",
        f"{info}/licenses/fonts/unifont/README.md", f"{info}/licenses/fonts/unifont/OFL-1.1.txt",
        f"{info}/licenses/fonts/unifont/GPL-2.txt"]
missing = [n for n in need if n not in names]
for module in ("vorlet", "vorlet_ext"):
    if not any(n.startswith(f"{module}.cpython-") and n.endswith(".so") for n in names):
        missing.append(f"{module}.cpython-*.so")
if not any(n.startswith("vorlet.libs/libfreetype") for n in names):
    missing.append("vorlet.libs/libfreetype-*.so*")
if "vorlet = vorlet_cli:main" not in wheel.read(f"{info}/entry_points.txt").decode():
    missing.append("the 'vorlet' console script")
meta = email.message_from_bytes(wheel.read(f"{info}/METADATA"))
if not meta["License-Expression"] or "Typing :: Typed" not in meta.get_all("Classifier", []):
    missing.append("License-Expression and the Typing :: Typed classifier")
# The stubs once, in their stub packages; the core library under its own name only.
stray = [n for n in names if n.endswith((".cpp", ".h", ".ttf", ".png", "py.typed"))
         or n.endswith(".pyi") and "-stubs/" not in n or n.startswith("vorlet.libs/libvorlet.")]
if missing or stray:
    sys.exit(f"error: the wheel misses {missing}, has {stray}")
print("\n".join(n for n in sorted(names) if not n.startswith(info)))
print(f"License-Expression: {meta['License-Expression']}")
EOF

step "twine check"
twine --no-color check --strict "$sdist" "$wheel"
mkdir -p "$root/dist"
cp "$sdist" "$wheel" "$root/dist/"
echo "copied to $root/dist/: $(basename "$sdist") $(basename "$wheel")" >&2

step "fresh venvs: the repaired wheel (with Pillow) and, for contrast, the unrepaired one"
base=$(bash "$root/scripts/find-python.sh")
"$base" -m venv "$work/venv"
"$base" -m venv "$work/raw-venv"
pip_in "$work/venv/bin/python" "$wheel" pillow
pip_in "$work/raw-venv/bin/python" --no-deps "$raw"
mkdir "$work/raw-tree" "$work/tree"
(cd "$work/raw-tree" && "$py" -m zipfile -e "$raw" .)
(cd "$work/tree" && "$py" -m zipfile -e "$wheel" .)

# The libraries from outside a folder that the shared objects in it load.
system_libs() {
    find "$1" -name '*.so*' -type f -exec ldd {} + | awk '$2 == "=>" && $3 ~ /^\// {print $3}' |
        xargs -r readlink -f | awk -v dir="$(readlink -f "$1")/" 'index($0, dir) != 1' | sort -u
}
# Hidden: what the repair moved into the wheel, and FreeType in any case.
hidden=$(
    comm -23 <(system_libs "$work/raw-tree") <(system_libs "$work/tree")
    ldconfig -p | awk '$1 ~ /^libfreetype\.so/ {print $NF}' | xargs -r readlink -f
)
hidden=$(sort -u <<<"$hidden")
grep -q freetype <<<"$hidden" || fail "no system FreeType found to hide"
echo "hidden: $(tr '\n' ' ' <<<"$hidden")" >&2

step "the core library's own name"
# Each module asks for the core library by its name (its SONAME) and finds it beside itself.
for module in "$work"/tree/vorlet*.so; do
    needed=$(readelf -d "$module" | awk '/\(NEEDED\)/ {print $NF}' | tr -d '[]')
    grep -qx libvorlet_core.so <<<"$needed" || fail "$(basename "$module") needs no libvorlet_core.so"
done
soname=$(readelf -d "$work/tree/vorlet.libs/libvorlet_core.so" | awk '/\(SONAME\)/ {print $NF}')
[ "$soname" = "[libvorlet_core.so]" ] || fail "libvorlet_core.so has the SONAME $soname"
echo "ok: both modules load vorlet.libs/libvorlet_core.so (SONAME libvorlet_core.so)" >&2

step "type stubs"
# mypy --strict finds both modules' stubs in the installed wheel, from a folder without sources.
cat >"$work/typed.py" <<'EOF'
import vorlet
import vorlet_ext

w: int = vorlet.render(vorlet.FontSystem.modern(), vorlet.Vorlet(), 1, 1, vorlet.LayoutOptions(8.0)).width
text: vorlet.Vorlet = vorlet_ext.read('{"text":"Hi","color":"gold"}')
status: vorlet_ext.Status = vorlet_ext.read_status({"description": "A server"})
shown: str = vorlet_ext.to_legacy(text) + status.description.plain_text()
EOF
(cd "$work" && "$py" -m mypy --strict --no-incremental --cache-dir "$work/mypy" \
    --python-executable "$work/venv/bin/python" typed.py)

cat >"$work/check.py" <<'EOF'
import sys, vorlet, vorlet_cli
for module in (vorlet, vorlet_cli):
    assert module.__file__.startswith(sys.prefix), module.__file__
v = vorlet.Vorlet.parse("§6§lGold §r§7and gray")
text = v.to_json()
assert text == '[{"text":""},{"text":"Gold ","color":"gold","bold":true},' \
               '{"text":"and gray","color":"gray"}]', text
back = vorlet.Vorlet.parse_json(text)
assert back.to_json() == text and back.to_legacy() == v.to_legacy(), back.to_legacy()
r = vorlet.render(vorlet.FontSystem.modern(), v, 160, 24, vorlet.LayoutOptions(16.0, shadow=True))
alpha = r.data()[3::4]
assert len(alpha) == 160 * 24 and sum(a > 0 for a in alpha) > 100, "render drew nothing"
loaded = {line.split()[-1] for line in open("/proc/self/maps") if "libfreetype" in line}
assert loaded and all(path.startswith(sys.prefix) for path in loaded), loaded
import vorlet_ext
assert vorlet_ext.__file__.startswith(sys.prefix), vorlet_ext.__file__
lang = vorlet_ext.Language({"chat.type.text": "<%s> %s"})
chat = vorlet_ext.read_json('{"translate":"chat.type.text","with":["Steve","hi"]}', language=lang)
assert type(chat) is vorlet.Vorlet and chat.plain_text() == "<Steve> hi", chat.plain_text()
print("ok: import, parse, JSON round trip, render, vorlet_ext; FreeType from", *loaded)
EOF
cat >"$work/hidden.sh" <<'EOF'
set -euo pipefail
work=$1
while read -r lib; do mount --bind /dev/null "$lib"; done <<<"$2"
if out=$("$work/raw-venv/bin/python" -c 'import vorlet' 2>&1); then
    echo "error: the unrepaired wheel imports, so the system FreeType is not hidden" >&2; exit 1
fi
echo "ok: the unrepaired wheel fails here: $(tail -1 <<<"$out")"
cd "$work"  # away from the source tree, so nothing is imported from it
"$work/venv/bin/python" check.py
out=$("$work/venv/bin/vorlet" convert --to legacy --json '{"text":"Hi","color":"aqua"}')
[ "$out" = "§bHi" ] || { echo "error: vorlet convert printed '$out'" >&2; exit 1; }
"$work/venv/bin/vorlet" render '§6Hello §b§lworld' --shadow --scale 2 -o "$work/hello.png"
EOF

step "the repaired wheel where the system's FreeType is hidden"
unset PYTHONPATH
namespace=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || namespace=(unshare --map-root-user --mount --propagation private)
"${namespace[@]}" bash "$work/hidden.sh" "$work" "$hidden"
echo "ok: the repaired wheel installs and works without the source tree and the system FreeType" >&2
