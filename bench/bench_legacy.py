"""Legacy-code reading, stripping and counting: vorlet beside the pure-Python forms.

Prints MB/s and the speed ratio (pure Python time / vorlet time) for each operation, on a 1 MB
text of realistic chat lines, ASCII-heavy and with 30% non-ASCII.
Run: python bench/bench_legacy.py
"""
import random
import re
import time

import vorlet

from timing import best_time

CODE = re.compile("§.?", re.S)
WORDS = ("hello there player joined the game gg wp welcome to the server lobby vote "
         "diamond sword shop spawn rank vip mod admin").split()
EXOTIC = list("éèàüößñçøåæ€£¥™→★✦♥☺日本語中文한국어Привет世界😀")


def chat_text(size, exotic_share, seed=1):
    rng = random.Random(seed)
    parts, n = [], 0
    while n < size:
        line = []
        for _ in range(rng.randint(4, 14)):
            if rng.random() < 0.3:
                line.append("§" + rng.choice("0123456789abcdefklmnor"))
            word = rng.choice(WORDS)
            if rng.random() < exotic_share:
                word = "".join(rng.choice(EXOTIC) for _ in range(len(word)))
            line.append(word + " ")
        s = "".join(line) + "\n"
        parts.append(s)
        n += len(s.encode())
    return "".join(parts)


def py_parse(text):
    """A straightforward pure-Python reader of the same rules."""
    spans, color, style, buf = [], None, [False] * 5, []
    flags = {"l": 0, "o": 1, "n": 2, "m": 3, "k": 4}
    i, n = 0, len(text)
    while i < n:
        ch = text[i]
        if ch != "§":
            buf.append(ch)
            i += 1
            continue
        if i + 1 == n:
            buf.append(ch)
            spans.append(("".join(buf), color, tuple(style)))
            return spans
        if buf:
            spans.append(("".join(buf), color, tuple(style)))
            buf = []
        code = text[i + 1]
        if "A" <= code <= "Z":
            code = code.lower()
        if code in "0123456789abcdef":
            color, style = code, [False] * 5
        elif code in flags:
            style[flags[code]] = True
        elif code == "r":
            color, style = None, [False] * 5
        i += 2
    if buf:
        spans.append(("".join(buf), color, tuple(style)))
    return spans


def measure():
    """Rows of (text, operation, vorlet MB/s, pure Python MB/s, ratio)."""
    rows = []
    for label, share in (("ascii-heavy", 0.0), ("30% non-ASCII", 0.3)):
        text = chat_text(1_000_000, share)
        mb = len(text.encode()) / 1e6
        assert vorlet.strip_codes(text) == CODE.sub("", text)
        assert vorlet.count_visible_chars(text) == len(CODE.sub("", text))
        assert [s.text for s in vorlet.Vorlet.parse(text).spans()] == [s[0] for s in py_parse(text)]
        cases = [
            ("strip_codes", vorlet.strip_codes, lambda s: CODE.sub("", s), 9),
            ("count_visible_chars", vorlet.count_visible_chars, lambda s: len(CODE.sub("", s)), 9),
            ("Vorlet.parse", vorlet.Vorlet.parse, py_parse, 3),
        ]
        for name, ours, theirs, repeat in cases:
            t_ours = best_time(lambda: ours(text), rounds=repeat)
            t_theirs = best_time(lambda: theirs(text), rounds=repeat)
            rows.append((label, name, mb / t_ours, mb / t_theirs, t_theirs / t_ours))
    return rows


def main():
    rows = measure()
    print(f"{'text':<15} {'operation':<20} {'vorlet MB/s':>12} {'python MB/s':>12} {'ratio':>8}")
    for label, name, ours, theirs, ratio in rows:
        print(f"{label:<15} {name:<20} {ours:>12.1f} {theirs:>12.1f} {ratio:>7.1f}x")


if __name__ == "__main__":
    main()
