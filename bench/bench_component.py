"""vorlet_ext.Component beside the peers that build or write the same tree, on the component
corpus in bench/data, one line at a time as a server sends them. Ratios are peer time / ours
(above 1: ours is faster), from one run, side by side; the goal is the ratio the component
model is meant to reach.

    Component.from_json   vs orjson.loads of the same text               goal 3x
    Component.to_json     vs orjson.dumps of the equivalent dict         goal 1.5x
    Component.from_nbt    vs amulet-nbt's reader of the same tag         goal 10x
    Component.to_nbt      vs amulet-nbt's writer of the same tree        goal 10x
    Component.resolve     vs read_json of the same text                  goal 1.5x

and the memory a tree holds against its JSON text, and the peak of reading one 64 MB document
against its size (goals 2x and 3x).

    python bench/bench_component.py [--rounds N] [--big-mb M]
"""
import argparse
import json
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import vorlet_ext as ext  # noqa: E402

from timing import best_time  # noqa: E402

try:
    import amulet_nbt
    import orjson
except ImportError:  # pragma: no cover
    sys.exit("this benchmark needs orjson and amulet-nbt: pip install orjson amulet-nbt")

C = ext.Component
CORPUS = pathlib.Path(__file__).resolve().parent / "data" / "components.jsonl"


def measure(rounds):
    """Rows of (operation, peer, our seconds, peer seconds, goal ratio)."""
    lines = CORPUS.read_text(encoding="utf-8").splitlines()
    trees = [C.from_json(s) for s in lines]
    dicts = [c.to_object() for c in trees]
    blobs = [c.to_nbt() for c in trees]
    named = [b[:1] + b"\x00\x00" + b[1:] for b in blobs]  # amulet-nbt reads named tags only
    tags = [amulet_nbt.load(b, compressed=False) for b in named]

    # The same trees on both sides, or the timings compare different work.
    for c, d, b, t in zip(trees, dicts, blobs, tags):
        assert orjson.loads(c.to_json()) == d
        assert C.from_nbt(b).to_nbt() == b
        assert t.to_nbt(compressed=False)[3:] == b[1:]

    from_json, loads, dumps = C.from_json, orjson.loads, orjson.dumps
    from_nbt, load = C.from_nbt, amulet_nbt.load
    read_json = ext.read_json
    cases = [
        ("from_json", "orjson.loads", lambda: [from_json(s) for s in lines],
         lambda: [loads(s) for s in lines], 3.0),
        ("to_json", "orjson.dumps", lambda: [c.to_json() for c in trees],
         lambda: [dumps(d) for d in dicts], 1.5),
        ("from_nbt", "amulet-nbt load", lambda: [from_nbt(b) for b in blobs],
         lambda: [load(b, compressed=False) for b in named], 10.0),
        ("to_nbt", "amulet-nbt to_nbt", lambda: [c.to_nbt() for c in trees],
         lambda: [t.to_nbt(compressed=False) for t in tags], 10.0),
        ("resolve", "read_json", lambda: [c.resolve() for c in trees],
         lambda: [read_json(s) for s in lines], 1.5),
    ]
    return [(op, peer, best_time(ours, rounds=rounds), best_time(theirs, rounds=rounds), goal)
            for op, peer, ours, theirs, goal in cases]


# Run in a fresh interpreter, so that what it reports is the reading's alone.
MEMORY_PROBE = r"""
import gc, json, sys
import vorlet_ext as ext

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096

def peak():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024

mode, path = sys.argv[1], sys.argv[2]
text = open(path, encoding="utf-8").read()
size = len(text.encode())
gc.collect()
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the peak starts again from what is resident now
before = rss()
if mode == "corpus":
    held = [ext.Component.from_json(s) for s in text.splitlines()]
else:
    held = ext.Component.from_json(text)
print(json.dumps({"held": rss() - before, "peak": peak() - before, "size": size}))
"""


def memory(big_mb, workdir):
    """The corpus's trees held, and the peak of one big document read, against their sizes."""
    env = dict(os.environ)
    run = lambda mode, path: json.loads(subprocess.run(  # noqa: E731
        [sys.executable, "-c", MEMORY_PROBE, mode, str(path)], capture_output=True, text=True,
        check=True, env=env).stdout)
    corpus = run("corpus", CORPUS)
    lines = CORPUS.read_text(encoding="utf-8").splitlines()
    big = workdir / "big_component.json"
    with open(big, "w", encoding="utf-8") as f:
        f.write('{"text":"","extra":[')
        written, first = 0, True
        while written < big_mb * 1_000_000:
            for s in lines:
                f.write(s if first else "," + s)
                first = False
                written += len(s) + 1
        f.write("]}")
    document = run("document", big)
    big.unlink()
    return corpus, document


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--big-mb", type=int, default=64)
    args = ap.parse_args()
    print(f"{'operation':<10} {'peer':<18} {'ours ms':>9} {'peer ms':>9} {'ratio':>7} "
          f"{'goal':>6}")
    for op, peer, ours, theirs, goal in measure(args.rounds):
        print(f"{op:<10} {peer:<18} {ours * 1e3:>9.2f} {theirs * 1e3:>9.2f} "
              f"{theirs / ours:>6.2f}x {goal:>5.1f}x")
    corpus, document = memory(args.big_mb, pathlib.Path(os.environ.get("TMPDIR", "/tmp")))
    print(f"trees of the corpus held: {corpus['held'] / 1e6:.1f} MB for {corpus['size'] / 1e6:.1f}"
          f" MB of JSON: {corpus['held'] / corpus['size']:.2f}x (goal 2x)")
    print(f"one {document['size'] / 1e6:.0f} MB document: tree held "
          f"{document['held'] / document['size']:.2f}x, peak while reading "
          f"{document['peak'] / document['size']:.2f}x its size (goal 3x)")


if __name__ == "__main__":
    main()
