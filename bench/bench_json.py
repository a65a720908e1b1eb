"""JSON component speed against the standard library, on the corpus in bench/data.

Goals: Vorlet.parse_json at least as fast as json.loads of the same text, and Vorlet.to_json at
least as fast as json.dumps (compact, ensure_ascii=False) of the equivalent list of dicts.
Ratios above 1.0 mean vorlet is faster.

    python bench/bench_json.py [--repeat N] [--corpus PATH]
"""

import argparse
import json
import pathlib
import sys
import time

import vorlet

from timing import best_time

FLAGS = ("bold", "italic", "underlined", "strikethrough", "obfuscated")


def span_dict(span):
    d = {"text": span.text}
    c = span.color
    if c is not None:
        d["color"] = c.name if c.is_named else c.to_hex().lower()
    for f in FLAGS:
        if getattr(span.style, f):
            d[f] = True
    return d


def as_dicts(v):
    """The structure that to_json writes, as plain Python values."""
    spans = v.spans()
    if not spans:
        return {"text": ""}
    if len(spans) == 1:
        return span_dict(spans[0])
    return [{"text": ""}] + [span_dict(s) for s in spans]


def report(name, ours, theirs, nbytes):
    print(
        f"{name:<28} vorlet {ours * 1e3:8.2f} ms {nbytes / ours / 1e6:8.1f} MB/s   "
        f"json {theirs * 1e3:8.2f} ms {nbytes / theirs / 1e6:8.1f} MB/s   "
        f"ratio {theirs / ours:5.2f}x"
    )
    return theirs / ours


DEFAULT_CORPUS = pathlib.Path(__file__).parent / "data" / "components.jsonl"


def measure(corpus=DEFAULT_CORPUS, repeat=15):
    """Rows of (operation, vorlet seconds, json seconds, bytes), and the corpus line count."""
    lines = corpus.read_text(encoding="utf-8").splitlines()
    in_bytes = sum(len(s.encode()) for s in lines)
    whole = "[" + ",".join(lines) + "]"

    parse_json, loads = vorlet.Vorlet.parse_json, json.loads
    texts = [parse_json(s) for s in lines]

    # Both writers must produce the same values, or the comparison means nothing.
    dicts = [as_dicts(v) for v in texts]
    for v, d in zip(texts, dicts):
        if json.loads(v.to_json()) != d:
            sys.exit(f"writer mismatch: {v.to_json()!r} vs {d!r}")
    out_bytes = sum(len(v.to_json().encode()) for v in texts)

    def dumps_all():
        for d in dicts:
            json.dumps(d, separators=(",", ":"), ensure_ascii=False)

    rows = [
        ("parse, per component",
         best_time(lambda: [parse_json(s) for s in lines], rounds=repeat),
         best_time(lambda: [loads(s) for s in lines], rounds=repeat), in_bytes),
        ("parse, one document",
         best_time(lambda: parse_json(whole), rounds=repeat),
         best_time(lambda: loads(whole), rounds=repeat), len(whole.encode())),
        ("write, per component",
         best_time(lambda: [v.to_json() for v in texts], rounds=repeat),
         best_time(dumps_all, rounds=repeat), out_bytes),
    ]
    return rows, len(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=15)
    ap.add_argument("--corpus", type=pathlib.Path, default=DEFAULT_CORPUS)
    args = ap.parse_args()

    in_bytes = sum(len(s.encode()) for s in args.corpus.read_text(encoding="utf-8").splitlines())
    rows, count = measure(args.corpus, args.repeat)
    print(f"corpus: {count} components, {in_bytes / 1e6:.2f} MB")
    ratios = [report(name, ours, theirs, nbytes) for name, ours, theirs, nbytes in rows]
    print("goal (ratio >= 1.0):", "met" if min(ratios) >= 1.0 else "NOT met")


if __name__ == "__main__":
    main()
