"""The speed goals of the scanners, spans, JSON and rendering, each beside its peer in one run,
with this machine's memcpy and memchr bandwidth as the ceiling.

    python bench/bench_goals.py [font directory]

Input that real use receives fresh (a chat line, a document from the network) is a new str
object for every call here too, made outside the timed part: a str caches its UTF-8 form once
asked for it, and a reader that relies on that cache would look faster than it is. Peak memory
rows run in a fresh process each and read the resident-set high-water mark (VmHWM).
Set PYTHONPATH to a build directory to measure that build instead of the installed module.
"""
import json
import pathlib
import re
import subprocess
import sys
import textwrap
import time

import numpy as np

BENCH = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))

import bench_json  # noqa: E402
import bench_legacy  # noqa: E402
import vorlet  # noqa: E402

CODE = re.compile("§.?", re.S)


def fresh(s):
    """A new str object equal to s, without any cached UTF-8 form."""
    return (s + "x")[:-1]


def best(fn, inputs):
    """Best seconds of fn(x) over the inputs, each used once (a fresh input per call)."""
    times = []
    for x in inputs:
        t0 = time.perf_counter()
        fn(x)
        times.append(time.perf_counter() - t0)
    return min(times)


def best_loop(fn, make, rounds=5):
    """Best seconds of fn(batch) over rounds, with a fresh batch made for each round."""
    times = []
    for _ in range(rounds):
        batch = make()
        t0 = time.perf_counter()
        fn(batch)
        times.append(time.perf_counter() - t0)
    return min(times)


def row(name, ours, peer_name, theirs, unit, goal):
    ratio = theirs / ours
    print(f"  {name:<44} vorlet {unit(ours):>16}  {peer_name:<14} {unit(theirs):>16}  "
          f"ratio {ratio:7.1f}x   goal {goal}")
    return ratio


def mbps(nbytes):
    return lambda seconds: f"{nbytes / seconds / 1e6:,.0f} MB/s"


def ceiling():
    print("ceiling of this machine (100 MB, best of 5)")
    n = 100_000_000
    src = np.ones(n, dtype=np.uint8)
    dst = np.empty_like(src)
    t_copy = min(_timed(lambda: np.copyto(dst, src)) for _ in range(5))
    hay = bytes(n)
    t_chr = min(_timed(lambda: hay.find(b"\x01")) for _ in range(5))
    print(f"  memcpy {n / t_copy / 1e9:.1f} GB/s, memchr {n / t_chr / 1e9:.1f} GB/s")


def _timed(fn):
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def legacy():
    print("legacy codes, 1 MB of chat (a fresh str per call)")
    for label, share in (("ASCII-heavy", 0.0), ("30% non-ASCII", 0.3)):
        text = bench_legacy.chat_text(1_000_000, share)
        mb = len(text.encode())
        copies = [fresh(text) for _ in range(9)]
        row(f"strip_codes ({label})", best(vorlet.strip_codes, copies), "re.sub",
            best(lambda s: CODE.sub("", s), copies), mbps(mb), ">= 25x / >= 15x")
        row(f"count_visible_chars ({label})", best(vorlet.count_visible_chars, copies),
            "len(re.sub)", best(lambda s: len(CODE.sub("", s)), copies), mbps(mb),
            ">= 80x / >= 40x")
        row(f"Vorlet.parse, 1 MB ({label})", best(vorlet.Vorlet.parse, copies), "pure Python",
            best(bench_legacy.py_parse, copies[:3]), mbps(mb), ">= 120x, >= 1 GB/s")
        lines = text.splitlines()
        parse = vorlet.Vorlet.parse
        row(f"Vorlet.parse, per chat line ({label})",
            best_loop(lambda b: [parse(s) for s in b], lambda: [fresh(s) for s in lines]),
            "pure Python",
            best_loop(lambda b: [bench_legacy.py_parse(s) for s in b],
                      lambda: [fresh(s) for s in lines], rounds=2), mbps(mb), ">= 120x")


def components():
    print("JSON components (the benchmark corpus; fresh strs)")
    lines = bench_json.DEFAULT_CORPUS.read_text(encoding="utf-8").splitlines()
    whole = "[" + ",".join(lines) + "]"
    docs = [fresh(whole) for _ in range(9)]
    row(f"parse_json, {len(lines):,} components", best(vorlet.Vorlet.parse_json, docs),
        "json.loads", best(json.loads, docs), mbps(len(whole.encode())), ">= 8x")
    print("to_json of chat text, 1 KB ... 10 MB (json.dumps of the same components)")
    per_mb = {}
    for size in (1_000, 100_000, 1_000_000, 10_000_000):
        v = vorlet.Vorlet.parse(bench_legacy.chat_text(size, 0.3))
        d = bench_json.as_dicts(v)
        n = len(v.to_json().encode())
        rounds = 5 if size >= 1_000_000 else 200
        ours = min(_timed(v.to_json) for _ in range(rounds))
        theirs = min(_timed(lambda: json.dumps(d, separators=(",", ":"), ensure_ascii=False))
                     for _ in range(rounds))
        per_mb[size] = n / ours
        row(f"to_json, {size:,} bytes", ours, "json.dumps", theirs, mbps(n), ">= 12x")
    print(f"  to_json MB/s at 1 MB over MB/s at 10 MB: "
          f"{per_mb[1_000_000] / per_mb[10_000_000]:.2f} (goal <= 1.5)")


MEMORY = textwrap.dedent("""
    import sys
    sys.path.insert(0, sys.argv[1])
    import bench_legacy, vorlet

    def status(key):
        for line in open("/proc/self/status"):
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024

    text = bench_legacy.chat_text(100_000_000, 0.0)
    op = sys.argv[2]
    vorlet.strip_codes(text[:1000]); vorlet.Vorlet.parse(text[:1000])  # first use out of it
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # VmHWM back to the current RSS
    before = status("VmRSS")
    result = vorlet.strip_codes(text) if op == "strip" else vorlet.Vorlet.parse(text)
    peak = status("VmHWM") - before
    kept = status("VmRSS") - before
    size = len(result.encode()) if op == "strip" else 0
    print(peak, kept, size)
""")


def memory():
    print("peak memory, 100 MB of ASCII-heavy chat (fresh process, VmHWM over RSS before)")
    mib = 1 << 20
    for op in ("parse", "strip"):
        out = subprocess.run([sys.executable, "-c", MEMORY, str(BENCH), op], capture_output=True,
                             text=True, check=True)
        peak, kept, size = map(int, out.stdout.split())
        if op == "parse":
            print(f"  Vorlet.parse              peak +{peak / mib:,.0f} MiB, kept +{kept / mib:,.0f} "
                  f"MiB   goal <= +250 MiB")
        else:
            print(f"  strip_codes               peak +{peak / mib:,.0f} MiB = {peak / size:.2f} x "
                  f"its result ({size / mib:,.0f} MiB)   goal <= 1.2x")


def render():
    import bench_render

    path = bench_render.regular_face()
    fs = vorlet.FontSystem.modern()
    print(f"render beside Pillow ({path.name})")
    bench_render.compare("chat line, size 16, shadows", fs, path, bench_render.CHAT, 16, True)
    block = bench_render.block_text()
    for size in (8, 16, 32):
        bench_render.compare(f"2,000 glyphs, size {size}", fs, path, block, size, False)
    print("  goals: >= 60x / 40x / 20x at sizes 8 / 16 / 32; the chat line >= 2.1 M glyphs/s "
          "(2.5x the 0.85 before)")


def main():
    ceiling()
    legacy()
    components()
    memory()
    render()


if __name__ == "__main__":
    main()
