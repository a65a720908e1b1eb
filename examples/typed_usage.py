"""Typed use of vorlet: checks cleanly with `mypy --strict examples/typed_usage.py`.

    python examples/typed_usage.py '§6Hello §b§lworld'
"""
import sys

import vorlet


def describe(span: vorlet.Span) -> str:
    color = span.color
    shown = "-" if color is None else (color.name or color.to_hex())
    style = span.style
    marks = "".join(m for m, on in zip("biusk", (style.bold, style.italic, style.underlined,
                                                  style.strikethrough, style.obfuscated)) if on)
    return f"{span.text!r:24} {shown:12} {marks or '-'}"


def rendered_size(text: vorlet.Vorlet, fonts: vorlet.FontSystem, size: float) -> tuple[int, int]:
    width = int(fonts.measure(text.to_legacy(), size)) + 1
    height = int(size) + 2
    result: vorlet.RenderResult = vorlet.render(
        fonts, text, width, height, vorlet.LayoutOptions(size, shadow=True))
    assert len(result.data()) == result.width * result.height * 4
    return result.width, result.height


def main(argv: list[str]) -> None:
    text = vorlet.Vorlet.parse(argv[0] if argv else "§6§lGold §r§7and gray")
    for span in text.spans():
        print(describe(span))
    built: vorlet.Vorlet = text.add(" and more").color("aqua").italic().then("!").build()
    print(built.to_json())
    print(vorlet.strip_codes(built.to_legacy()), vorlet.count_visible_chars(built.to_legacy()))
    palette: dict[str, tuple[int, int, int]] = {name: rgb for name, _, rgb in vorlet.named_colors()}
    print(palette["gold"])
    print(rendered_size(built, vorlet.FontSystem.modern(), 16.0))


if __name__ == "__main__":
    main(sys.argv[1:])
