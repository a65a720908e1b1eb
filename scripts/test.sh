#!/usr/bin/env bash
# The whole test run from a fresh machine: system packages, a Python 3.13+ venv, the C++ unit
# tests, the extension module, the Python tests, the sdist and the repaired wheel (run where the
# system's FreeType is hidden), a short fuzzing run and the Python tests under AddressSanitizer
# and UBSan. Exits non-zero on the first failure.
# Extra arguments go to pytest.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
cd "$root"

step "exported symbols"
for module in vorlet vorlet_ext; do
    so=$("$py" -c "import $module; print($module.__file__)")
    exported=$(nm -D --defined-only "$so" | awk '{print $3}')
    echo "$exported"
    [ "$exported" = "PyInit_$module" ] || { echo "error: unexpected exported symbols" >&2; exit 1; }
done

step "C++ unit tests"
cmake -S . -B build/cpp -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLET_BUILD_TESTS=ON \
    -DVORLET_BUILD_MODULE=OFF -DPython_EXECUTABLE="$py" >/dev/null
cmake --build build/cpp -j "$jobs"
ctest --test-dir build/cpp --output-on-failure -j "$jobs"

step "python tests"
export VORLET_FONTS_DIR=$root/build/cpp/fonts
"$py" -m pytest -q -p no:cacheprovider tests "$@"

step "sdist and wheel"
bash scripts/check-wheel.sh

step "fuzzing (15 s per target)"
FUZZ_JOBS=$jobs bash scripts/fuzz.sh 15

step "python tests under AddressSanitizer and UBSan"
VORLET_JOBS=$jobs bash scripts/asan-test.sh
