#!/usr/bin/env bash
# Builds the extension with ASan+UBSan in build/asan and runs the whole pytest suite against it.
# Exits non-zero on any failing test or sanitizer report. Extra arguments go to pytest.
#   VORLET_VENV   the venv of scripts/setup.sh (made by sourcing it when missing)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
py=${VORLET_VENV:-$root/.venv}/bin/python
if ! "$py" -c 'import pytest, hypothesis, fontTools' 2>/dev/null; then
    source "$root/scripts/setup.sh"
fi
cd "$root"
export PATH=$PATH:$(dirname "$py")  # cmake and ninja from the venv when not installed

build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLET_SANITIZE=ON \
    -DVORLET_BUILD_MODULE=ON -DVORLET_BUILD_TESTS=OFF -DPython_EXECUTABLE="$py" >/dev/null
cmake --build "$build" -j "${VORLET_JOBS:-$(nproc)}"

# The interpreter is not instrumented, so the runtimes must be loaded before it starts.
# CPython frees little at exit, so leak detection would only report the interpreter.
asan=$(g++ -print-file-name=libasan.so)
ubsan=$(g++ -print-file-name=libubsan.so)
for lib in "$asan" "$ubsan"; do
    [ -f "$lib" ] || { echo "error: sanitizer runtime not found: $lib" >&2; exit 1; }
done
export LD_PRELOAD="$asan $ubsan"
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
# Every allocation through malloc, so ASan sees Python objects' memory too.
export PYTHONMALLOC=malloc
export PYTHONPATH=$root/$build
export VORLET_FONTS_DIR=$root/$build/fonts

so=$("$py" -c 'import vorlet; print(vorlet.__file__)')
case $so in
    "$root/$build"/*) ;;
    *) echo "error: imported $so instead of the sanitized build" >&2; exit 1 ;;
esac
"$py" -m pytest -q -p no:cacheprovider tests "$@"
