"""Renders formatted chat text (legacy "§" codes or a JSON component) to a PNG file.

    python examples/render.py '§6Hello §b§lworld' -o hello.png
    python examples/render.py --json '{"text":"Hi","color":"gold"}' --size 32 -o hi.png
"""
import argparse
import sys

import vorlet

try:
    from PIL import Image
except ImportError:  # pragma: no cover
    sys.exit("error: writing PNG files needs Pillow: pip install pillow")


def render_png(v, size, shadow, max_width, scale, background):
    fonts = vorlet.FontSystem.modern()
    text = v.plain_text()
    lines = text.split("\n")
    # Generous canvas: no glyph is wider than its size, plus room for shadows.
    width = int(max_width or max(len(line) for line in lines) * size) + int(size) + 4
    rows = max(len(lines), 1) * (int(size) + 2)
    if max_width:
        rows += int(sum(len(line) for line in lines) * size / max(max_width, 1) + 1) * (int(size) + 2)
    result = vorlet.render(fonts, v, width, rows + int(size), vorlet.LayoutOptions(size, max_width, shadow))
    image = Image.frombytes("RGBA", (result.width, result.height), result.data())
    box = image.getbbox() or (0, 0, 1, 1)
    margin = max(int(size) // 4, 2)
    image = image.crop((0, 0, box[2] + margin, box[3] + margin))
    if background:
        backdrop = Image.new("RGBA", image.size, background)
        image = Image.alpha_composite(backdrop, image)
    if scale > 1:
        image = image.resize((image.width * scale, image.height * scale), Image.NEAREST)
    return image


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("text", help="legacy text, or a JSON component with --json; '-' reads stdin")
    p.add_argument("-o", "--output", default="out.png", help="PNG file to write (default out.png)")
    p.add_argument("--json", action="store_true", help="the text is a JSON component")
    p.add_argument("--size", type=float, default=16, help="pixels per em (default 16)")
    p.add_argument("--shadow", action="store_true", help="draw drop shadows")
    p.add_argument("--max-width", type=float, default=None, help="wrap lines at this width")
    p.add_argument("--scale", type=int, default=1, help="nearest-neighbour upscaling factor")
    p.add_argument("--background", default=None, help="background colour, e.g. '#202020'")
    args = p.parse_args(argv)
    text = sys.stdin.read() if args.text == "-" else args.text
    try:
        v = vorlet.Vorlet.parse_json(text) if args.json else vorlet.Vorlet.parse(text)
    except ValueError as e:
        sys.exit(f"error: {e}")
    if not args.size > 0 or args.size > 1024:
        sys.exit("error: --size must be above 0 and at most 1024")
    image = render_png(v, args.size, args.shadow, args.max_width, max(args.scale, 1), args.background)
    try:
        image.save(args.output)
    except OSError as e:
        sys.exit(f"error: cannot write {args.output}: {e.strerror or e}")
    print(f"wrote {args.output} ({image.width}x{image.height})")


if __name__ == "__main__":
    main()
