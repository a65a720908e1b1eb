"""The column functions beside their peers, in one run.

- strip_codes_column over 10 million rows of legacy text (the legacy forms of
  bench/data/components.jsonl, repeated) in a pyarrow array: at one thread and at every core,
  beside Polars' str.replace_all with the equivalent regex and vorlet.strip_codes in a Python loop.
- plain_text_column(form="json") over 1 million components: beside json.loads and a Python walk
  of the component (bench/game_reader.py) per row, and beside vorlet_ext.read_json per row.
- Peak memory of a column call beside its input and output, measured in a child process (the
  peak resident set, reset just before the call).

Rates are rows per second; loops over Python objects run over fresh str objects (no two rows
share one), on fewer rows than the columns when they are slow, and are compared per row.
Run: PYTHONPATH=build/cpp python bench/bench_columns.py [--rows 10000000] [--components 1000000]
"""
import argparse
import json
import os
import pathlib
import subprocess
import sys
import time

import polars as pl
import pyarrow as pa
import vorlet
import vorlet_ext as ext

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import game_reader  # noqa: E402
from timing import best_time  # noqa: E402

CORPUS = pathlib.Path(__file__).resolve().parent / "data" / "components.jsonl"
MiB = 1 << 20


def components():
    return CORPUS.read_text(encoding="utf-8").splitlines()


def repeated(rows, n):
    """An array of n rows, `rows` over and over, in one contiguous array."""
    small = pa.array(rows, pa.string())
    whole, rest = divmod(n, len(rows))
    return pa.concat_arrays([small] * whole + [small.slice(0, rest)])


def fresh(rows, n):
    """n str objects of their own, `rows` over and over."""
    return [(rows[i % len(rows)] + "!")[:-1] for i in range(n)]


def legacy_rows():
    return [ext.to_legacy(ext.read_json(line)) for line in components()]


def rate(rows, seconds):
    return rows / seconds


def cpu_seconds(call, rounds=3):
    """The least CPU time of all the process's threads that one call takes."""
    best = float("inf")
    for _ in range(rounds):
        t0 = time.process_time()
        call()
        best = min(best, time.process_time() - t0)
    return best


def show(rows):
    width = max(len(r[0]) for r in rows)
    for name, value, note in rows:
        print(f"  {name:<{width}}  {value:>12}  {note}")


def mrows(r):
    return f"{r / 1e6:8.2f} M/s"


# ---- speed -----------------------------------------------------------------------------------

def bench_strip(n, cores):
    legacy = legacy_rows()
    array = repeated(legacy, n)
    print(f"strip_codes_column: {n:,} rows, {array.nbytes / MiB:.0f} MiB of legacy text")
    column_1 = rate(n, best_time(lambda: ext.strip_codes_column(array, threads=1), rounds=3))
    column_n = rate(n, best_time(lambda: ext.strip_codes_column(array, threads=cores), rounds=3))
    half = max(1, cores // 2)
    column_half = rate(n, best_time(lambda: ext.strip_codes_column(array, threads=half), rounds=3))
    # What the threads cost beside one: above 1, work the threads add (or wait for).
    overhead = (cpu_seconds(lambda: ext.strip_codes_column(array, threads=cores))
                / cpu_seconds(lambda: ext.strip_codes_column(array, threads=1)))

    series = pl.from_arrow(array)
    expected = pa.array(ext.strip_codes_column(array.slice(0, 20000)))
    got = series.head(20000).str.replace_all("(?s)\u00a7.?", "").to_arrow()
    assert got.to_pylist() == expected.to_pylist(), "the regex strips otherwise"
    polars = rate(n, best_time(lambda: series.str.replace_all("(?s)\u00a7.?", ""), rounds=3))

    loop_rows = fresh(legacy, min(n, 2_000_000))
    strip = vorlet.strip_codes
    loop = rate(len(loop_rows), best_time(lambda: [strip(s) for s in loop_rows], rounds=3))
    del loop_rows

    show([
        ("column, 1 thread", mrows(column_1), ""),
        (f"column, {half} threads", mrows(column_half),
         f"scaling {column_half / column_1:.1f}x = {column_half / column_1 / half:.2f} x threads"),
        (f"column, {cores} threads", mrows(column_n),
         f"scaling {column_n / column_1:.1f}x = {column_n / column_1 / cores:.2f} x cores"
         f" (goal >= 0.7); CPU time {overhead:.2f}x one thread's"),
        (f"Polars str.replace_all ({pl.thread_pool_size()} threads)", mrows(polars),
         f"column {column_n / polars:.1f}x (goal >= 10)"),
        ("vorlet.strip_codes loop", mrows(loop),
         f"column per core {column_n / cores / loop:.2f}x, at 1 thread {column_1 / loop:.2f}x"
         " (goal >= 1.5)"),
    ])


def bench_plain_json(n, cores):
    lines = components()
    array = repeated(lines, n)
    print(f"plain_text_column(form='json'): {n:,} components, {array.nbytes / MiB:.0f} MiB")
    column_1 = rate(n, best_time(lambda: ext.plain_text_column(array, threads=1), rounds=3))
    column_n = rate(n, best_time(lambda: ext.plain_text_column(array, threads=cores), rounds=3))

    loop_rows = fresh(lines, min(n, 1_000_000))
    read_json = ext.read_json
    per_row = rate(len(loop_rows),
                   best_time(lambda: [str(read_json(s)) for s in loop_rows], rounds=3))

    walk_rows = loop_rows[:100_000]
    loads, spans = json.loads, game_reader.spans

    def walk():
        return ["".join(s[0] for s in spans(loads(s))) for s in walk_rows]

    agree = sum(a == b for a, b in zip(walk(), ext.plain_text_column(
        pa.array(walk_rows)).to_pylist()))
    python = rate(len(walk_rows), best_time(walk, rounds=1))
    del loop_rows, walk_rows

    show([
        ("column, 1 thread", mrows(column_1), f"{column_1 / per_row:.2f}x read_json per row"
         " (goal >= 1)"),
        (f"column, {cores} threads", mrows(column_n),
         f"scaling {column_n / column_1:.1f}x = {column_n / column_1 / cores:.2f} x cores"),
        ("str(read_json(row)) loop", mrows(per_row), ""),
        ("json.loads + Python walk", mrows(python),
         f"column {column_n / python:.0f}x (goal >= 20); the walk agrees on "
         f"{agree / 1000:.1f}% of rows"),
    ])


# ---- memory ----------------------------------------------------------------------------------

def status(field):
    for line in pathlib.Path("/proc/self/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
    raise KeyError(field)


def measure_memory(kind, n, threads):
    """In a child: the peak resident set of one call beyond what the process held before it."""
    if kind == "strip":
        array = repeated(legacy_rows(), n)
        call = lambda: ext.strip_codes_column(array, threads=threads)  # noqa: E731
    else:
        array = repeated(components(), n)
        call = lambda: ext.plain_text_column(array, threads=threads)  # noqa: E731
    call()  # first-call costs (code pages, thread stacks) are not the call's memory
    base = status("VmRSS")
    pathlib.Path("/proc/self/clear_refs").write_text("5")  # the peak starts again from here
    result = call()
    peak = status("VmHWM")
    out = pa.array(result).nbytes
    print(json.dumps({"input": array.nbytes, "output": out, "extra": peak - base}))


def bench_memory(rows, comps, cores):
    print("peak memory of one call, beyond the input it reads")
    lines = []
    for kind, n in (("strip", rows), ("plain", comps)):
        for threads in (1, cores):
            child = subprocess.run(
                [sys.executable, __file__, "--memory", kind, str(n), str(threads)],
                check=True, capture_output=True, text=True)
            m = json.loads(child.stdout)
            over = (m["extra"] - m["output"]) / MiB
            lines.append((f"{kind}, {threads} threads",
                          f"{m['extra'] / MiB:8.1f} MiB",
                          f"input {m['input'] / MiB:.0f} MiB, output {m['output'] / MiB:.0f} MiB:"
                          f" {over:+.1f} MiB beyond the output (goal <= 16)"))
    show(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=10_000_000)
    parser.add_argument("--components", type=int, default=1_000_000)
    parser.add_argument("--memory", nargs=3, metavar=("KIND", "ROWS", "THREADS"))
    args = parser.parse_args()
    if args.memory:
        kind, n, threads = args.memory
        return measure_memory(kind, int(n), int(threads))
    cores = os.cpu_count()
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    print(f"{cores} cores, load average {load} at the start")
    t0 = time.perf_counter()
    bench_strip(args.rows, cores)
    bench_plain_json(args.components, cores)
    bench_memory(args.rows, args.components, cores)
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    print(f"done in {time.perf_counter() - t0:.0f} s, load average {load} at the end")


if __name__ == "__main__":
    main()
