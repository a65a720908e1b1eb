#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, ASan+UBSan) and runs each for SECONDS,
# several at a time, starting from the seed corpora in fuzz/corpus/<target>/.
#   scripts/fuzz.sh SECONDS [target...]     (targets: see all_targets below)
#   FUZZ_JOBS     targets run at once (default: number of cores)
#   FUZZ_FORK     libFuzzer worker processes per target (default 1: no fork mode)
# New inputs go to fuzz/out/corpus/<target>/, crashes to fuzz/out/artifacts/<target>/, logs to
# fuzz/out/<target>.log. Exits non-zero if any target finds a crash, leak, timeout or sanitizer
# report.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
all_targets=(legacy json nbt snbt color layout render writers game dialect game_nbt picture component_read
             json_units units component_write)

seconds=${1:?usage: scripts/fuzz.sh SECONDS [target...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
jobs=${FUZZ_JOBS:-$(nproc)}
fork=${FUZZ_FORK:-1}

for t in "${targets[@]}"; do
    [ -f "$root/fuzz/fuzz_$t.cpp" ] || { echo "error: unknown target '$t'" >&2; exit 2; }
done

# clang with libFuzzer and the sanitizer runtimes, and llvm-symbolizer for readable reports.
source "$root/scripts/packages.sh"
require_debian_packages clang libclang-rt-14-dev llvm
# cmake and ninja may live only in the venv of scripts/setup.sh.
[ -d "$root/.venv/bin" ] && export PATH=$PATH:$root/.venv/bin

# The build generates the faces as the module's does; the generator needs fontTools.
py=python3
[ -x "$root/.venv/bin/python" ] && py=$root/.venv/bin/python

build=$root/build/fuzz
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_ASM_COMPILER=clang -DPython_EXECUTABLE="$py" >/dev/null
cmake --build "$build" -- $(printf 'fuzz_%s ' "${targets[@]}")

out=$root/fuzz/out
# Each target's exit status goes to a file: `wait -n` below may reap a job before its turn.
run_one() {
    local t=$1 corpus=$out/corpus/$1 artifacts=$out/artifacts/$1/ rc=0
    mkdir -p "$corpus" "$artifacts"
    local args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1
                -artifact_prefix="$artifacts")
    [ "$fork" -gt 1 ] && args+=(-fork="$fork")
    # Fork mode writes scratch files into the working directory.
    (cd "$out" && "$build/fuzz_$t" "${args[@]}" "$corpus" "$root/fuzz/corpus/$t") \
        >"$out/$t.log" 2>&1 || rc=$?
    echo "$rc" >"$out/$t.rc"
}

mkdir -p "$out"
for t in "${targets[@]}"; do
    rm -f "$out/$t.rc"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_one "$t" &
done
wait

status=0
for t in "${targets[@]}"; do
    if [ "$(cat "$out/$t.rc" 2>/dev/null)" = 0 ]; then
        runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$out/$t.log" | grep -Eo '[0-9]+$' | tail -1 || true)
        [ -n "$runs" ] || runs=$(grep -Eo '^#[0-9]+' "$out/$t.log" | tail -1 | tr -d '#' || true)
        cov=$(grep -Eo 'cov: [0-9]+' "$out/$t.log" | tail -1 || true)
        echo "ok: $t (${runs:-?} runs, ${cov:-cov: ?})"
    else
        status=1
        echo "FAIL: $t (see $out/$t.log, inputs in $out/artifacts/$t/)" >&2
        grep -E 'ERROR|runtime error|check failed|SUMMARY' "$out/$t.log" | head -5 >&2 || true
    fi
done
exit $status
