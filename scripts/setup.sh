#!/usr/bin/env bash
# Sourced by the project's commands: Debian packages, a Python 3.13+ venv with the build and
# test dependencies, and the extension module installed into it. Sets $py to the venv's python.
#   VORLET_VENV   where the venv lives (default: .venv in the checkout)
#   VORLET_JOBS   parallel build jobs (default: number of cores)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${VORLET_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

step() { printf '\n== %s\n' "$*" >&2; }

step "system packages"
source "$root/scripts/packages.sh"
packages=(g++ pkg-config libfreetype-dev libgtest-dev)
require_debian_packages "${packages[@]}"
echo "ok: ${packages[*]}" >&2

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
venv=${VORLET_VENV:-$root/.venv}
if ! "$venv/bin/python" -c 'import sys; sys.exit(sys.version_info < (3, 13))' 2>/dev/null; then
    rm -rf "$venv"
    "$python" -m venv "$venv"
fi
py=$venv/bin/python
pip_install() { "$py" -m pip install -q --disable-pip-version-check "$@" >&2; }
pip_install --upgrade pip
pip_install "scikit-build-core>=0.10" "fonttools>=4.50" "cmake>=3.24" ninja \
    pytest numpy hypothesis pillow mypy
export PATH=$venv/bin:$PATH

step "extension module"
(cd "$root" && pip_install --no-build-isolation -Cbuild-dir=build/py -Ccmake.build-type=Release .)
