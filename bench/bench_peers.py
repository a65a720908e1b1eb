"""vorlet beside mcstatus's MOTD parser (mcstatus.motd.Motd, pure Python) on the same work.

Legacy input is realistic chat lines (as in bench_legacy.py), JSON input the component corpus in
bench/data, both taken one line at a time as a server list would. Each side does the whole job:
for JSON, mcstatus gets the text through json.loads first, as vorlet reads the text itself.
Ratios are mcstatus time / vorlet time (above 1: vorlet is faster).

    python bench/bench_peers.py [--repeat N]
"""
import argparse
import json
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import bench_legacy  # noqa: E402
import vorlet  # noqa: E402

from timing import best_time

try:
    from mcstatus.motd import Motd
except ImportError:  # pragma: no cover
    sys.exit("this benchmark needs mcstatus: pip install mcstatus")

CORPUS = pathlib.Path(__file__).resolve().parent / "data" / "components.jsonl"


def measure(repeat=5):
    """Rows of (operation, vorlet seconds, mcstatus seconds, input bytes, note)."""
    legacy = bench_legacy.chat_text(300_000, 0.3).splitlines()
    components = CORPUS.read_text(encoding="utf-8").splitlines()
    legacy_bytes = sum(len(s.encode()) for s in legacy)
    json_bytes = sum(len(s.encode()) for s in components)
    parse, parse_json, loads = vorlet.Vorlet.parse, vorlet.Vorlet.parse_json, json.loads

    # Same answers first, or the timings compare different work.
    for line in legacy:
        assert parse(line).plain_text() == Motd.parse(line).to_plain(), line
    agree = sum(parse_json(s).plain_text() == Motd.parse(loads(s)).to_plain() for s in components)
    json_note = (f"same plain text on {100 * agree / len(components):.0f}% of components "
                 "(mcstatus keeps no '§' codes inside JSON text and drops translate keys)")

    ours_parsed = [parse(s) for s in legacy]
    theirs_parsed = [Motd.parse(s) for s in legacy]
    cases = [
        ("parse legacy", lambda: [parse(s) for s in legacy],
         lambda: [Motd.parse(s) for s in legacy], legacy_bytes, ""),
        ("legacy to plain text", lambda: [parse(s).plain_text() for s in legacy],
         lambda: [Motd.parse(s).to_plain() for s in legacy], legacy_bytes, ""),
        ("write legacy (parsed)", lambda: [v.to_legacy() for v in ours_parsed],
         lambda: [m.to_minecraft() for m in theirs_parsed], legacy_bytes, ""),
        ("parse JSON", lambda: [parse_json(s) for s in components],
         lambda: [Motd.parse(loads(s)) for s in components], json_bytes, ""),
        ("JSON to plain text", lambda: [parse_json(s).plain_text() for s in components],
         lambda: [Motd.parse(loads(s)).to_plain() for s in components], json_bytes, json_note),
    ]
    return [(name, best_time(ours, rounds=repeat), best_time(theirs, rounds=repeat), nbytes, note)
            for name, ours, theirs, nbytes, note in cases]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    print(f"{'operation':<24} {'vorlet MB/s':>12} {'mcstatus MB/s':>14} {'ratio':>8}")
    for name, ours, theirs, nbytes, note in measure(args.repeat):
        print(f"{name:<24} {nbytes / ours / 1e6:>12.1f} {nbytes / theirs / 1e6:>14.2f} "
              f"{theirs / ours:>7.1f}x" + (f"  ({note})" if note else ""))


if __name__ == "__main__":
    main()
