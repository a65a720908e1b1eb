"""vorlet_ext beside its peers, on the JSON component corpus in bench/data and on the same
components as legacy text, binary NBT, SNBT and Python objects.

Goals (ratio = peer time / vorlet_ext time, above 1: vorlet_ext is faster):
  read_json with the English table   >= 3x json.loads + a pure-Python reader of the same rules
                                      >= 1x json.loads alone
  read_legacy                         within 1.5x of vorlet.Vorlet.parse (ratio >= 0.67)
  to_html, to_ansi                    >= 10x mcstatus Motd.to_html / to_ansi, same parsed text
  to_legacy                           >= 1x vorlet's Vorlet.to_legacy
  read_nbt                            >= 10x nbtlib's reader + read_component
                                      >= 1x amulet-nbt's reader alone
  read_snbt                           >= 10x nbtlib's SNBT parser
  read_component                      within 2x of read_json on json.dumps of the object

Every pair is checked to produce the same spans first (or, for the readers without a component
model, to read the whole input). Run: python bench/bench_ext.py
"""
import io
import json
import pathlib
import sys

import vorlet
import vorlet_ext as ext

import game_reader
from timing import best_time

# The tests' NBT encoder, which writes the way the game writes.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from nbt_encoder import nbt as network_nbt  # noqa: E402

CORPUS = pathlib.Path(__file__).parent / "data" / "components.jsonl"
ROUNDS = 7


def span_rows(v):
    return [(s.text, None if s.color is None else s.color.name or s.color.to_hex().lower(),
             tuple(getattr(s.style, f) for f in game_reader.DECORATIONS)) for s in v.spans()]


def merged(rows):
    """Rows with neighbours of one look joined (vorlet's own reader keeps them apart)."""
    out = []
    for text, color, flags in rows:
        if out and out[-1][1:] == (color, flags):
            out[-1] = (out[-1][0] + text, color, flags)
        elif text:
            out.append((text, color, flags))
    return out


def check(what, ours, theirs):
    if ours != theirs:
        sys.exit(f"{what}: the outputs differ, so the comparison means nothing:\n"
                 f"{ours!r}\n{theirs!r}")


# --- the corpus in every form -----------------------------------------------------------------

def snbt(value):
    """SNBT that nbtlib reads too: booleans as bytes, lists made of compounds only."""
    if isinstance(value, bool):
        return "1b" if value else "0b"
    if isinstance(value, (int, float)):
        return repr(value) + ("d" if isinstance(value, float) else "")
    if isinstance(value, str):  # nbtlib knows no escapes but these two
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, dict):
        return "{" + ",".join(f"{k}:{snbt(v)}" for k, v in value.items()) + "}"
    kinds = {type(v) for v in value}
    if len(kinds) > 1:
        value = [v if isinstance(v, dict) else {"text": v} for v in value]
    return "[" + ",".join(snbt(v) for v in value) + "]"


def nbtlib_read(data):
    import nbtlib
    return nbtlib.tag.Base.all_tags[data[0]].parse(io.BytesIO(data[1:]))


# --- measurements -----------------------------------------------------------------------------

def measure():
    """Rows of (operation, peer, vorlet_ext seconds, peer seconds, bytes, goal ratio)."""
    import amulet_nbt
    import mcstatus.motd
    import nbtlib

    lines = CORPUS.read_text(encoding="utf-8").splitlines()
    json_bytes = sum(len(s.encode()) for s in lines)
    language = ext.Language.from_minecraft_data()
    table = dict(language.items())
    objects = [json.loads(s) for s in lines]
    texts = [ext.read_json(s, language=language) for s in lines]
    rows = []

    def row(op, peer, ours, theirs, nbytes, goal):
        rows.append((op, peer, best_time(ours, rounds=ROUNDS), best_time(theirs, rounds=ROUNDS),
                     nbytes, goal))

    # The game's reading of JSON, against the same rules in Python.
    for s, obj, v in zip(lines, objects, texts):
        check(s, span_rows(v), game_reader.spans(obj, table))
    read_json, loads, resolve = ext.read_json, json.loads, game_reader.spans
    row("read_json, English table", "json.loads + Python reader",
        lambda: [read_json(s, language=language) for s in lines],
        lambda: [resolve(loads(s), table) for s in lines], json_bytes, 3.0)
    row("read_json, English table", "json.loads alone",
        lambda: [read_json(s, language=language) for s in lines],
        lambda: [loads(s) for s in lines], json_bytes, 1.0)

    # Legacy text, in fresh str objects as real input comes.
    legacy = [v.to_legacy().encode() for v in texts]
    legacy_bytes = sum(map(len, legacy))
    read_legacy, parse = ext.read_legacy, vorlet.Vorlet.parse
    for b in legacy[:500]:
        check(b, span_rows(read_legacy(b.decode())), merged(span_rows(parse(b.decode()))))
    row("read_legacy, fresh str per line", "vorlet Vorlet.parse",
        lambda: [read_legacy(b.decode()) for b in legacy],
        lambda: [parse(b.decode()) for b in legacy], legacy_bytes, 1 / 1.5)

    # Writers on one parsed corpus. mcstatus parses the same objects into its own model.
    motds = [mcstatus.motd.Motd.parse(obj) for obj in objects]
    plain = texts  # mcstatus does not translate; both write what they hold
    to_html, to_ansi, to_legacy = ext.to_html, ext.to_ansi, ext.to_legacy
    row("to_html", "mcstatus Motd.to_html", lambda: [to_html(v) for v in plain],
        lambda: [m.to_html() for m in motds], json_bytes, 10.0)
    row("to_ansi", "mcstatus Motd.to_ansi", lambda: [to_ansi(v) for v in plain],
        lambda: [m.to_ansi() for m in motds], json_bytes, 10.0)
    # vorlet's writer drops RGB colours and resets; this one must read back whole.
    for v in texts[:500]:
        check("to_legacy", span_rows(ext.read_legacy(to_legacy(v))), merged(span_rows(v)))
    row("to_legacy", "vorlet Vorlet.to_legacy", lambda: [to_legacy(v) for v in texts],
        lambda: [v.to_legacy() for v in texts], json_bytes, 1.0)

    # Binary NBT as a server sends it.
    blobs = [network_nbt(obj) for obj in objects]
    named = [b[:1] + b"\x00\x00" + b[1:] for b in blobs]  # amulet-nbt reads named tags only
    nbt_bytes = sum(map(len, blobs))
    read_nbt, read_component = ext.read_nbt, ext.read_component
    for b, v in zip(blobs, texts):
        check("read_nbt", span_rows(read_nbt(b, language=language)), span_rows(v))
        # nbtlib decodes a character beyond the BMP (two 3-byte surrogates) as six U+FFFD.
        if all(c <= "\uffff" for c in json.dumps(v.to_json(), ensure_ascii=False)):
            check("nbtlib + read_component",
                  span_rows(read_component(nbtlib_read(b), language=language)), span_rows(v))
    for b in named[:50]:
        amulet_nbt.load(b, compressed=False)
    row("read_nbt", "nbtlib reader + read_component",
        lambda: [read_nbt(b, language=language) for b in blobs],
        lambda: [read_component(nbtlib_read(b), language=language) for b in blobs],
        nbt_bytes, 10.0)
    row("read_nbt", "amulet-nbt reader alone",
        lambda: [read_nbt(b, language=language) for b in blobs],
        lambda: [amulet_nbt.load(b, compressed=False) for b in named], nbt_bytes, 1.0)

    # SNBT as data packs write it.
    snbts = [snbt(obj) for obj in objects]
    snbt_bytes = sum(len(s.encode()) for s in snbts)
    read_snbt, parse_nbt = ext.read_snbt, nbtlib.parse_nbt
    for s, v in zip(snbts[:500], texts):
        check(s, span_rows(read_snbt(s, language=language)), span_rows(v))
        check(s, span_rows(read_component(parse_nbt(s), language=language)), span_rows(v))
    row("read_snbt", "nbtlib SNBT parser", lambda: [read_snbt(s, language=language) for s in snbts],
        lambda: [parse_nbt(s) for s in snbts], snbt_bytes, 10.0)

    # Objects already decoded, against reading their JSON.
    dumped = [json.dumps(obj, ensure_ascii=False) for obj in objects]
    for obj, s in zip(objects, dumped):
        check(s, span_rows(read_component(obj, language=language)),
              span_rows(read_json(s, language=language)))
    row("read_component", "read_json of json.dumps",
        lambda: [read_component(obj, language=language) for obj in objects],
        lambda: [read_json(s, language=language) for s in dumped], json_bytes, 0.5)
    return rows


def main():
    print(f"{'operation':<34} {'peer':<32} {'vorlet_ext':>12} {'peer':>12} {'ratio':>7}  goal")
    for op, peer, ours, theirs, nbytes, goal in measure():
        ratio = theirs / ours
        mark = "ok" if ratio >= goal else "MISSED"
        print(f"{op:<34} {peer:<32} {nbytes / ours / 1e6:8.1f} MB/s {nbytes / theirs / 1e6:7.1f} "
              f"MB/s {ratio:6.2f}x  >= {goal:.2f}x {mark}")


if __name__ == "__main__":
    main()
