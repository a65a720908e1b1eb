"""The `vorlet` command: render, convert, strip and show formatted chat text.

    vorlet render '§6Hello §b§lworld' --shadow --scale 3 -o hello.png
    vorlet convert --to json '§cred §lbold'
    vorlet show --json '{"text":"Hi","color":"gold","bold":true}'
"""
from __future__ import annotations

import argparse
import math
import os
import sys
from collections.abc import Sequence
from typing import IO, TYPE_CHECKING, NoReturn

import vorlet

if TYPE_CHECKING:
    from PIL.Image import Image

# Largest canvas render() is asked for: 64 Mpx is 256 MB of RGBA, plenty for any chat text.
MAX_PIXELS = 1 << 26
MAX_SIZE = 1024.0
MAX_SCALE = 64


class CliError(Exception):
    """A failure reported as one line on standard error."""


class Parser(argparse.ArgumentParser):
    # Usage errors as one line, like every other error of the tool.
    def error(self, message: str) -> NoReturn:
        self.exit(2, f"{self.prog}: error: {message} (see {self.prog} --help)\n")


# --- argument types -------------------------------------------------------------------------

def _number(text: str, kind: type[float] | type[int], what: str) -> float:
    try:
        return kind(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not {what}: {text!r}") from None


def size_arg(text: str) -> float:
    value = _number(text, float, "a number")
    if not 0 < value <= MAX_SIZE:
        raise argparse.ArgumentTypeError(f"must be above 0 and at most {MAX_SIZE:g}, not {text}")
    return value


def width_arg(text: str) -> float:
    value = _number(text, float, "a number")
    if not 0 < value < math.inf:
        raise argparse.ArgumentTypeError(f"must be a positive number, not {text}")
    return value


def scale_arg(text: str) -> int:
    value = int(_number(text, int, "a whole number"))
    if not 1 <= value <= MAX_SCALE:
        raise argparse.ArgumentTypeError(f"must be from 1 to {MAX_SCALE}, not {text}")
    return value


def background_arg(text: str) -> tuple[int, int, int]:
    named = {name: rgb for name, _, rgb in vorlet.named_colors()}
    if text.lower() in named:
        return named[text.lower()]
    digits = text[1:] if text.startswith("#") else ""
    if len(digits) == 6 and all(c in "0123456789abcdefABCDEF" for c in digits):
        return int(digits[0:2], 16), int(digits[2:4], 16), int(digits[4:6], 16)
    raise argparse.ArgumentTypeError(f"expected '#RRGGBB' or a colour name, not {text!r}")


# --- input ----------------------------------------------------------------------------------

def read_text(arg: str) -> str:
    """The TEXT argument, or standard input for '-' (without its final line break)."""
    if arg != "-":
        return arg
    data = sys.stdin.buffer.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise CliError(f"standard input is not UTF-8 (byte {e.start})") from None
    if text.endswith("\n"):
        text = text[:-2] if text.endswith("\r\n") else text[:-1]
    return text


def parse(args: argparse.Namespace) -> vorlet.Vorlet:
    text = read_text(args.text)
    if args.json:
        try:
            return vorlet.Vorlet.parse_json(text)
        except ValueError as e:
            raise CliError(f"bad JSON component: {e}") from None
    return vorlet.Vorlet.parse(text)


# --- render ---------------------------------------------------------------------------------

def render_image(
    v: vorlet.Vorlet,
    size: float = 16.0,
    shadow: bool = False,
    max_width: float | None = None,
    scale: int = 1,
    background: tuple[int, int, int] | None = None,
) -> Image:
    """Renders `v` onto a canvas cropped to the drawn pixels plus a margin."""
    try:
        from PIL import Image
    except ImportError:
        raise CliError("writing PNG files needs Pillow: pip install 'vorlet[cli]'") from None

    fonts = vorlet.FontSystem.modern()
    options = vorlet.LayoutOptions(size, max_width, shadow)
    line_height = size + 2
    lines = v.plain_text().split("\n")
    # First guess from the regular face; bold, italic and shadows reach a little further, and
    # wrapping adds lines, so grow the canvas until nothing touches its right or bottom edge.
    widest = max(fonts.measure(line, size) for line in lines)
    width = (min(widest, max_width) if max_width else widest) * 1.25 + 2 * size
    height = len(lines) * line_height + size
    if max_width:
        height += widest / max(max_width - size, 1.0) * len(lines) * line_height
    while True:
        w, h = math.ceil(width), math.ceil(height)
        if w * h > MAX_PIXELS:
            raise CliError(f"the text is too large to render ({w}x{h} pixels)")
        result = vorlet.render(fonts, v, w, h, options)
        image = Image.frombytes("RGBA", (result.width, result.height), result.data())
        box = image.getbbox()
        if box is None or (box[2] < w and box[3] < h):
            break
        if box[2] >= w:
            width *= 2
        if box[3] >= h:
            height *= 2

    margin = max(int(size) // 4, 2)
    drawn = image.crop(box) if box else None
    inner = drawn.size if drawn else (0, 0)
    fill = (*background, 255) if background else (0, 0, 0, 0)
    canvas = Image.new("RGBA", (inner[0] + 2 * margin, inner[1] + 2 * margin), fill)
    if drawn and background:
        canvas.alpha_composite(drawn, (margin, margin))
    elif drawn:
        canvas.paste(drawn, (margin, margin))
    if scale > 1:
        canvas = canvas.resize((canvas.width * scale, canvas.height * scale), Image.Resampling.NEAREST)
    return canvas


def cmd_render(args: argparse.Namespace) -> None:
    image = render_image(parse(args), args.size, args.shadow, args.max_width, args.scale,
                         args.background)
    if args.output == "-":
        image.save(sys.stdout.buffer, format="PNG")
        sys.stdout.buffer.flush()
        return
    try:
        image.save(args.output, format="PNG")
    except OSError as e:
        raise CliError(f"cannot write {args.output}: {e.strerror or e}") from None
    print(f"wrote {args.output} ({image.width}x{image.height})")


# --- text commands --------------------------------------------------------------------------

def cmd_convert(args: argparse.Namespace) -> None:
    v = parse(args)
    out = {"json": v.to_json, "legacy": v.to_legacy, "plain": v.plain_text}[args.to]()
    print(out)


def cmd_strip(args: argparse.Namespace) -> None:
    print(vorlet.strip_codes(read_text(args.text)))


def ansi(v: vorlet.Vorlet) -> str:
    """The text with 24-bit colour escapes; each span resets what the previous one set."""
    out = []
    for span in v.spans():
        if not span.text:
            continue
        codes = ["0"]
        if span.color is not None:
            r, g, b = span.color.rgb
            codes.append(f"38;2;{r};{g};{b}")
        s = span.style
        codes += [c for c, on in (("1", s.bold), ("3", s.italic), ("4", s.underlined),
                                  ("9", s.strikethrough)) if on]
        out.append(f"\x1b[{';'.join(codes)}m{span.text}")
    return "".join(out) + "\x1b[0m" if out else ""


def use_color(mode: str, stream: IO[str]) -> bool:
    if mode != "auto":
        return mode == "always"
    if os.environ.get("NO_COLOR"):
        return False
    return stream.isatty()


def cmd_show(args: argparse.Namespace) -> None:
    v = parse(args)
    print(ansi(v) if use_color(args.color, sys.stdout) else v.plain_text())


# --- entry ----------------------------------------------------------------------------------

def build_parser() -> Parser:
    p = Parser(prog="vorlet", description="Render, convert, strip and show formatted chat "
               "text: legacy '§' codes or JSON text components.")
    p.add_argument("--version", action="version", version=f"%(prog)s {version()}")
    sub = p.add_subparsers(dest="command", metavar="COMMAND", parser_class=Parser)
    text_help = "legacy text ('§' codes), or a JSON component with --json; '-' reads standard input"

    def command(name: str, help: str) -> Parser:
        c: Parser = sub.add_parser(name, help=help, description=help)
        c.add_argument("text", metavar="TEXT", help=text_help)
        return c

    r = command("render", "Render text to a PNG that fits it (needs Pillow).")
    r.add_argument("-o", "--output", default="out.png",
                   help="PNG file to write, '-' for standard output (default out.png)")
    r.add_argument("--json", action="store_true", help="TEXT is a JSON component")
    r.add_argument("--size", type=size_arg, default=16.0, help="pixels per em (default 16)")
    r.add_argument("--shadow", action="store_true", help="draw drop shadows")
    r.add_argument("--max-width", type=width_arg, default=None, metavar="N",
                   help="wrap lines at N pixels (before scaling)")
    r.add_argument("--scale", type=scale_arg, default=1, metavar="K",
                   help="enlarge K times without smoothing (default 1)")
    r.add_argument("--background", type=background_arg, default=None, metavar="COLOR",
                   help="background '#RRGGBB' or colour name (default transparent)")
    r.set_defaults(run=cmd_render)

    c = command("convert", "Convert text to JSON, legacy codes or plain text.")
    c.add_argument("--to", choices=("json", "legacy", "plain"), required=True,
                   help="output form")
    c.add_argument("--json", action="store_true", help="TEXT is a JSON component")
    c.set_defaults(run=cmd_convert)

    s = command("strip", "Print legacy text without its formatting codes.")
    s.set_defaults(run=cmd_strip)

    sh = command("show", "Print text in its colours (24-bit ANSI); plain when not a terminal "
                 "or NO_COLOR is set.")
    sh.add_argument("--json", action="store_true", help="TEXT is a JSON component")
    sh.add_argument("--color", choices=("auto", "always", "never"), default="auto",
                    help="when to use colour (default auto)")
    sh.set_defaults(run=cmd_show)
    return p


def version() -> str:
    try:
        from importlib.metadata import version as dist_version
        return dist_version("vorlet")
    except Exception:  # running from a source tree without an installed distribution
        return "unknown"


def main(argv: Sequence[str] | None = None) -> int:
    parser = build_parser()
    try:
        args = parser.parse_args(argv)
    except SystemExit as e:  # --help, --version and usage errors
        return e.code if isinstance(e.code, int) else 2
    if args.command is None:
        parser.print_help(sys.stderr)
        return 2
    try:
        args.run(args)
    except CliError as e:
        print(f"vorlet {args.command}: error: {e}", file=sys.stderr)
        return 1
    except (UnicodeEncodeError, UnicodeDecodeError) as e:
        # Undecodable arguments arrive as lone surrogates; a narrow terminal cannot print.
        print(f"vorlet {args.command}: error: {e.reason} in {e.encoding} text "
              "(is the locale UTF-8? try PYTHONIOENCODING=utf-8)", file=sys.stderr)
        return 1
    except BrokenPipeError:
        # The reader went away (e.g. `| head`); stop quietly without a second error at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    except KeyboardInterrupt:
        return 130
    return 0


if __name__ == "__main__":
    sys.exit(main())
