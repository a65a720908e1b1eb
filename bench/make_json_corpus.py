"""Writes bench/data/components.jsonl: one JSON text component per line.

The mix imitates what servers send: MOTDs, chat lines built from nested "extra" lists,
translated messages with "with" arguments, hex colours, legacy codes inside strings and some
non-ASCII text. The output depends only on the seed.

    python bench/make_json_corpus.py [--seed N] [--count N] [--out PATH]
"""

import argparse
import json
import pathlib
import random

NAMED = [
    "black", "dark_blue", "dark_green", "dark_aqua", "dark_red", "dark_purple", "gold", "gray",
    "dark_gray", "blue", "green", "aqua", "red", "light_purple", "yellow", "white",
]
FLAGS = ["bold", "italic", "underlined", "strikethrough", "obfuscated"]
WORDS = (
    "welcome to the server survival skyblock creative lobby join us today vote for rewards "
    "players online season event shop kit rank upgrade discord store map reset weekly "
    "has joined the game left was slain by zombie skeleton fell from a high place achievement "
    "you have died respawn teleporting to spawn hello everyone gg thanks"
).split()
NON_ASCII = ["é", "ü", "ß", "★", "✔", "→", "♥", "€", "日本語", "Привет", "😀", "🎉", "ñ", "ø"]
TRANSLATE_KEYS = [
    "chat.type.text", "chat.type.announcement", "multiplayer.player.joined",
    "multiplayer.player.left", "death.attack.mob", "death.fell.accident.generic",
    "chat.type.advancement.task", "commands.message.display.incoming",
]
NAMES = ["Steve", "Alex", "Notch_Fan", "xX_Builder_Xx", "Kätzchen", "Dragon99", "MinerMike"]


def words(rng, lo, hi):
    out = []
    for _ in range(rng.randint(lo, hi)):
        w = rng.choice(WORDS)
        if rng.random() < 0.08:
            w += rng.choice(NON_ASCII)
        out.append(w)
    return " ".join(out)


def legacy(rng, text):
    """Sprinkles legacy codes into a text, as plugins often do inside JSON strings."""
    parts = text.split(" ")
    out = []
    for p in parts:
        if rng.random() < 0.25:
            out.append("§" + rng.choice("0123456789abcdefklmnor") + p)
        else:
            out.append(p)
    return " ".join(out)


def colour(rng):
    if rng.random() < 0.3:
        return "#%02x%02x%02x" % (rng.randrange(256), rng.randrange(256), rng.randrange(256))
    return rng.choice(NAMED)


def decorate(rng, comp):
    if rng.random() < 0.6:
        comp["color"] = colour(rng)
    for f in FLAGS:
        if rng.random() < 0.12:
            comp[f] = rng.random() < 0.85
    return comp


def chat_part(rng, depth):
    comp = {"text": words(rng, 1, 5) + rng.choice(["", " ", "! ", ": "])}
    if rng.random() < 0.2:
        comp["text"] = legacy(rng, comp["text"])
    decorate(rng, comp)
    if depth < 3 and rng.random() < 0.25:
        comp["extra"] = [chat_part(rng, depth + 1) for _ in range(rng.randint(1, 3))]
    return comp


def chat(rng):
    comp = {"text": ""}
    comp["extra"] = [
        {"text": "[" + rng.choice(["VIP", "MOD", "Admin", "Member"]) + "] ", "color": colour(rng)},
        {"text": rng.choice(NAMES), "color": colour(rng)},
        {"text": ": ", "color": "gray"},
    ]
    comp["extra"] += [chat_part(rng, 1) for _ in range(rng.randint(1, 4))]
    if rng.random() < 0.1:
        comp["extra"].append(words(rng, 1, 3))  # bare strings inside extra
    return comp


def motd(rng):
    first = legacy(rng, words(rng, 2, 6))
    second = legacy(rng, words(rng, 3, 8))
    comp = {
        "text": "",
        "extra": [
            decorate(rng, {"text": first}),
            {"text": "\n"},
            decorate(rng, {"text": second}),
        ],
    }
    if rng.random() < 0.3:
        comp["extra"].insert(1, {"text": " | ", "color": "dark_gray", "bold": True})
    return comp


def translated(rng):
    comp = {"translate": rng.choice(TRANSLATE_KEYS)}
    comp["with"] = [
        {"text": rng.choice(NAMES), "color": colour(rng), "hoverEvent": {
            "action": "show_text", "contents": {"text": words(rng, 2, 5)}}},
        words(rng, 1, 6),
    ]
    return decorate(rng, comp)


def plain(rng):
    """A bare legacy string or a flat array, both legal components."""
    if rng.random() < 0.5:
        return legacy(rng, words(rng, 3, 10))
    return [words(rng, 1, 3), decorate(rng, {"text": words(rng, 1, 4)}), "\"quoted\" text"]


KINDS = [(chat, 0.45), (motd, 0.2), (translated, 0.2), (plain, 0.15)]


def component(rng):
    r = rng.random()
    for make, weight in KINDS:
        if r < weight:
            return make(rng)
        r -= weight
    return chat(rng)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=20240611)
    ap.add_argument("--count", type=int, default=5000)
    default_out = pathlib.Path(__file__).parent / "data" / "components.jsonl"
    ap.add_argument("--out", type=pathlib.Path, default=default_out)
    args = ap.parse_args()

    rng = random.Random(args.seed)
    lines = []
    for _ in range(args.count):
        comp = component(rng)
        # Mostly compact raw UTF-8 like servers send; some escaped or spaced like other tools.
        ascii_only = rng.random() < 0.15
        spaced = rng.random() < 0.1
        seps = (", ", ": ") if spaced else (",", ":")
        lines.append(json.dumps(comp, ensure_ascii=ascii_only, separators=seps))
    args.out.parent.mkdir(parents=True, exist_ok=True)
    args.out.write_text("\n".join(lines) + "\n", encoding="utf-8")
    size = args.out.stat().st_size
    print(f"wrote {len(lines)} components, {size / 1e6:.2f} MB, to {args.out}")


if __name__ == "__main__":
    main()
