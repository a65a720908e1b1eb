#!/usr/bin/env bash
# Sourced by the project's commands: Debian packages, a Python 3.13+ venv with the Python
# packages that the caller needs, and the extension module installed into it. Sets $root, $venv,
# $py and $jobs, and defines step(). Each part records in the venv a hash of what it was made
# from and is skipped while that still holds, so a run with nothing changed takes milliseconds.
#   VORLET_SETUP  what to set up: "test" (default: the module, the build, test and wheel tools),
#                 "render" (the module with Pillow, nothing for tests), "wheel" (the build and
#                 wheel tools, no module)
#   VORLET_VENV   where the venv lives (default: .venv in the checkout)
#   VORLET_JOBS   parallel build jobs (default: number of cores)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${VORLET_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
venv=${VORLET_VENV:-$root/.venv}
py=$venv/bin/python

step() { printf '\n== %s\n' "$*" >&2; }

# Per use: Debian packages, dependency groups of pyproject.toml, and whether the module is built.
# "build" is [build-system] requires plus cmake and ninja, for builds without pip's isolation.
case ${VORLET_SETUP:-test} in
    test)   debian=(g++ libfreetype-dev libgtest-dev); groups=(build test wheel); module=yes ;;
    render) debian=(g++ libfreetype-dev);              groups=(build);            module=yes ;;
    wheel)  debian=(g++ libfreetype-dev);              groups=(build wheel);      module=no ;;
    *) echo "error: VORLET_SETUP is test, render or wheel, not '$VORLET_SETUP'" >&2; exit 2 ;;
esac

sha() { sha1sum | cut -d' ' -f1; }

# The files the module's build may read: the checkout less tests, docs, benchmarks, examples,
# fuzzing and scripts (tracked and untracked files, without what git ignores).
module_inputs() {
    local skip=(tests docs bench examples fuzz scripts .ci README.md .gitignore .clang-format)
    if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$root" ls-files -z --cached --others --exclude-standard -- . "${skip[@]/#/:!}"
    else
        local expr=(-name __pycache__) dir
        for dir in .git .venv .hypothesis .pytest_cache .mypy_cache build dist out fonts/out \
            "${skip[@]}"; do
            expr+=(-o -path "./$dir")
        done
        find . \( "${expr[@]}" \) -prune -o -type f -print0
    fi
}
module_hash() {
    (cd "$root" && module_inputs | while IFS= read -r -d '' f; do
        if [ -f "$f" ]; then printf '%s\0' "$f"; fi  # tracked files may be deleted
    done | sort -z | xargs -0 sha1sum | sha)
}
stamp() { echo "$venv/.vorlet-$1"; }
is_current() { [ "$(cat "$(stamp "$1")" 2>/dev/null)" = "$2" ]; }

source "$root/scripts/packages.sh"
deps=$(sha <"$root/pyproject.toml")
stale_groups=()
for group in "${groups[@]}"; do
    is_current "group-$group" "$deps" || stale_groups+=("$group")
done
sources=
if [ $module = yes ]; then sources=$(module_hash); fi
# Nothing changed: no output, only the (silent) check of the Debian packages.
if [ -x "$py" ] && [ ${#stale_groups[@]} -eq 0 ] &&
    { [ $module = no ] || is_current module "$sources"; }; then
    require_debian_packages "${debian[@]}"
    export PATH=$venv/bin:$PATH
    return 0 2>/dev/null || exit 0  # sourced, or run on its own
fi

step "system packages"
require_debian_packages "${debian[@]}"
echo "ok: ${debian[*]}" >&2

step "python"
python=$(bash "$root/scripts/find-python.sh")
"$python" --version >&2
# Debian's own interpreter keeps its headers and venv support in separate packages.
case $python in
    /usr/bin/python3.*)
        version=${python#/usr/bin/python}
        require_debian_packages "python$version-dev" "python$version-venv"
        ;;
esac
if ! "$py" -c 'import sys; sys.exit(sys.version_info < (3, 13))' 2>/dev/null; then
    rm -rf "$venv"
    "$python" -m venv "$venv"
    stale_groups=("${groups[@]}")
fi
pip_install() { "$py" -m pip install -q --disable-pip-version-check "$@" >&2; }
# Dependency groups need pip 25.1.
if ! "$py" -c 'import sys, pip; sys.exit(tuple(map(int, pip.__version__.split(".")[:2])) < (25, 1))'; then
    pip_install --upgrade "pip>=25.1"
fi
for group in "${stale_groups[@]}"; do
    if [ "$group" = build ]; then
        readarray -t requires < <("$py" -c 'import sys, tomllib
print("\n".join(tomllib.load(open(sys.argv[1], "rb"))["build-system"]["requires"]))' \
            "$root/pyproject.toml")
        pip_install "${requires[@]}" "cmake>=3.24" ninja
    else
        pip_install --group "$root/pyproject.toml:$group"
    fi
    echo "$deps" >"$(stamp "group-$group")"
    echo "ok: $group packages" >&2
done
export PATH=$venv/bin:$PATH

if [ $module = yes ]; then
    step "extension module"
    if is_current module "$sources"; then
        echo "ok: installed and current" >&2
    else
        rm -f "$(stamp module)"
        (cd "$root" && pip_install --no-build-isolation -Cbuild-dir=build/py \
            -Ccmake.build-type=Release ".[cli]")
        echo "$sources" >"$(stamp module)"
        echo "ok: installed into $venv" >&2
    fi
fi
