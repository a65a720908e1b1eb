#!/usr/bin/env bash
# The whole test run from a fresh machine: system packages, a Python 3.13+ venv, the C++ unit
# tests, the extension module and the Python tests. Exits non-zero on the first failure.
#   VORLET_VENV   where the venv lives (default: .venv in the checkout)
#   VORLET_JOBS   parallel build jobs (default: number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${VORLET_JOBS:-$(nproc)}

step() { printf '\n== %s\n' "$*"; }

step "system packages"
packages=(g++ pkg-config libfreetype-dev libgtest-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "error: missing Debian packages: ${missing[*]} (run as root or install them)" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
echo "ok: ${packages[*]}"

step "python"
python=$(bash scripts/find-python.sh)
"$python" --version
venv=${VORLET_VENV:-$root/.venv}
if [ ! -x "$venv/bin/python" ] || ! "$venv/bin/python" -c 'import sys; sys.exit(sys.version_info < (3, 13))'; then
    rm -rf "$venv"
    "$python" -m venv "$venv"
fi
py=$venv/bin/python
"$py" -m pip install -q --disable-pip-version-check --upgrade pip >/dev/null
"$py" -m pip install -q --disable-pip-version-check \
    "scikit-build-core>=0.10" "fonttools>=4.50" "cmake>=3.24" ninja \
    pytest numpy hypothesis pillow
export PATH=$venv/bin:$PATH

step "C++ unit tests"
cmake -S . -B build/cpp -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLET_BUILD_TESTS=ON \
    -DVORLET_BUILD_MODULE=OFF -DPython_EXECUTABLE="$py" >/dev/null
cmake --build build/cpp -j "$jobs"
ctest --test-dir build/cpp --output-on-failure -j "$jobs"

step "extension module"
"$py" -m pip install -q --disable-pip-version-check --no-build-isolation \
    -Cbuild-dir=build/py -Ccmake.build-type=Release .
nm -D --defined-only "$("$py" -c 'import vorlet; print(vorlet.__file__)')" | awk '{print $3}'

step "python tests"
export VORLET_FONTS_DIR=$root/build/cpp/fonts
cd "$root/tests"  # run against the installed module, not the source tree
"$py" -m pytest -q -p no:cacheprovider "$@"
