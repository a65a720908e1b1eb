"""Old against new: every output on the benchmark corpora, compared with a recorded build.

    python bench/differential.py            # compare with bench/data/reference_digests.json
    python bench/differential.py --record   # rewrite the file from the build under test

The file holds a SHA-256 digest of each output (strip_codes, count_visible_chars, the spans of
parse and parse_json, to_json, to_legacy, and render's pixels at several sizes), so any change
of a single byte shows as the name of the case that changed. It was recorded with the build
before the speed work; a faster build must reproduce it exactly.
"""
import argparse
import hashlib
import json
import pathlib
import sys

BENCH = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))

import bench_legacy  # noqa: E402
import bench_render  # noqa: E402
import vorlet  # noqa: E402

REFERENCE = BENCH / "data" / "reference_digests.json"
CORPUS = BENCH / "data" / "components.jsonl"


def digest(value):
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogatepass")
    elif not isinstance(value, bytes):
        value = repr(value).encode("utf-8", "surrogatepass")
    return hashlib.sha256(value).hexdigest()


def span_list(v):
    return [(s.text, None if s.color is None else s.color.to_hex(), repr(s.style))
            for s in v.spans()]


def legacy_cases():
    texts = {f"chat {label}": bench_legacy.chat_text(300_000, share)
             for label, share in (("ascii", 0.0), ("30%", 0.3))}
    # The scanners' block edges: runs of '§' of every parity around every block size.
    texts["edges"] = "".join("x" * n + "§" * k + "é" * (n % 3) + "😀" * (n % 5 == 0)
                             for n in range(70) for k in range(4)) + "§"
    for name, text in texts.items():
        yield f"strip_codes {name}", vorlet.strip_codes(text)
        yield f"count_visible_chars {name}", vorlet.count_visible_chars(text)
        v = vorlet.Vorlet.parse(text)
        yield f"parse {name}", span_list(v)
        yield f"to_json {name}", v.to_json()
        yield f"to_legacy {name}", v.to_legacy()


def json_cases():
    lines = CORPUS.read_text(encoding="utf-8").splitlines()
    parsed = [vorlet.Vorlet.parse_json(s) for s in lines]
    yield "parse_json per component", [span_list(v) for v in parsed]
    yield "parse_json one document", span_list(vorlet.Vorlet.parse_json("[" + ",".join(lines) + "]"))
    yield "to_json per component", [v.to_json() for v in parsed]
    yield "to_legacy per component", [v.to_legacy() for v in parsed]


def render_cases():
    fs = vorlet.FontSystem.modern()
    block = vorlet.Vorlet.parse(bench_render.block_text())
    chat = vorlet.Vorlet.parse("§6<Steve> §lanyone§r up for the §bnether§r tonight? 日本語 Привет")
    for size in (8, 16, 32, 7.5):
        for shadow in (False, True):
            opts = vorlet.LayoutOptions(size, 600.0, shadow)
            yield f"render block {size} {shadow}", vorlet.render(fs, block, 640, 400, opts).data()
            yield f"render chat {size} {shadow}", vorlet.render(fs, chat, 300, 40, opts).data()
    # Glyphs cut by every edge of a small canvas.
    opts = vorlet.LayoutOptions(24, None, True)
    yield "render clipped", vorlet.render(fs, chat, 37, 11, opts).data()


def outputs():
    for cases in (legacy_cases, json_cases, render_cases):
        for name, value in cases():
            yield name, digest(value)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--record", action="store_true")
    args = ap.parse_args()
    now = dict(outputs())
    if args.record:
        REFERENCE.write_text(json.dumps(now, indent=1) + "\n", encoding="utf-8")
        print(f"recorded {len(now)} outputs in {REFERENCE}")
        return
    reference = json.loads(REFERENCE.read_text(encoding="utf-8"))
    changed = [name for name in reference if now.get(name) != reference[name]]
    missing = sorted(set(now) - set(reference))
    for name in changed:
        print(f"DIFFERS: {name}")
    for name in missing:
        print(f"not recorded: {name}")
    print(f"{len(reference) - len(changed)} of {len(reference)} outputs identical")
    sys.exit(1 if changed or missing else 0)


if __name__ == "__main__":
    main()
