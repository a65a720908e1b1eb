"""Prints the spans of formatted chat text, one per line.

    python examples/spans.py '§6§lGold bold §r§7and gray'
    python examples/spans.py --json '{"text":"Hi","color":"aqua","extra":["!"]}'
"""
import sys

import vorlet


def main(argv):
    as_json = "--json" in argv
    args = [a for a in argv if a != "--json"]
    text = args[0] if args else "§6§lvorlet §r§7reads §bchat §7text"
    v = vorlet.Vorlet.parse_json(text) if as_json else vorlet.Vorlet.parse(text)
    for span in v.spans():
        color = "-" if span.color is None else (span.color.name or span.color.to_hex())
        s = span.style
        marks = "".join(m for m, on in zip("biusk", (s.bold, s.italic, s.underlined,
                                                      s.strikethrough, s.obfuscated)) if on)
        print(f"{span.text!r:30} {color:12} {marks or '-'}")
    print("plain:", v.plain_text())


if __name__ == "__main__":
    main(sys.argv[1:])
