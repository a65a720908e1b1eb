"""The `vorlet` command: render, convert, strip and show formatted chat text.

    vorlet render '§6Hello §b§lworld §nunderlined' -o hello.png
    vorlet render --tooltip $'§bDiamond Sword\n§7Sharpness V' -o sword.png
    vorlet convert --to json '§cred §lbold'
    vorlet convert --from json --lang minecraft-data --to html '{"translate":"chat.type.text"}'
    vorlet show --json '{"text":"Hi","color":"gold","bold":true}'
"""
from __future__ import annotations

import argparse
import contextlib
import math
import os
import sys
from collections.abc import Callable, Iterator, Sequence
from pathlib import Path
from typing import IO, TYPE_CHECKING, Literal, NoReturn

import vorlet
import vorlet_ext

# Largest picture render() is asked for before scaling: 64 Mpx is 256 MB of RGBA, plenty for any chat text.
MAX_PIXELS = 1 << 26
# Longest side of a written picture, after scaling: a 256-character chat line at size 16 is
# about 2,000 pixels wide, so this allows it 32 times enlarged.
MAX_SIDE = 1 << 16
MAX_SIZE = 1024.0
MAX_SCALE = 64

RAW_HELP = (r"write control characters as they are, if standard output is not a terminal "
            r"(otherwise each but the line break shows as \xHH, ESC as \x1b)")

# C0 and C1 controls and DEL: layout gives them no room, and a terminal acts on them.
CONTROLS = frozenset(map(chr, (*range(0x20), *range(0x7F, 0xA0))))
# On their way to a terminal every control but the line break is spelled out.
_VISIBLE = {ord(c): f"\\x{ord(c):02x}" for c in CONTROLS if c != "\n"}


class CliError(Exception):
    """A failure reported as one line on standard error."""


def visible(text: str) -> str:
    """`text` with every control character a terminal acts on spelled out as \\xHH."""
    return text.translate(_VISIBLE)


def report(message: str) -> None:
    """One line on standard error, if there is one; chat in the message cannot break it."""
    if sys.stderr is not None:
        with contextlib.suppress(OSError):
            sys.stderr.write(visible(message).replace("\n", " ") + "\n")
            sys.stderr.flush()


class Parser(argparse.ArgumentParser):
    # Usage errors as one line, like every other error of the tool.
    def error(self, message: str) -> NoReturn:
        report(f"{self.prog}: error: {message} (see {self.prog} --help)")
        self.exit(2)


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


def spacing_arg(text: str) -> float:
    value = _number(text, float, "a number")
    if not -MAX_SIZE <= value <= MAX_SIZE:
        raise argparse.ArgumentTypeError(f"must be from {-MAX_SIZE:g} to {MAX_SIZE:g}, not {text}")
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


# --- standard streams -----------------------------------------------------------------------

def standard_output() -> IO[str]:
    if sys.stdout is None:
        raise CliError("standard output is closed")
    return sys.stdout


def discard_standard_output() -> None:
    """Points file descriptor 1 at /dev/null, so the flush at exit cannot fail a second time."""
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


@contextlib.contextmanager
def writing(path: str | None = None) -> Iterator[None]:
    """Turns a failed write to `path` (standard output if None) into a one-line error."""
    try:
        yield
    except BrokenPipeError:
        raise  # the reader went away: main() stops quietly
    except OSError as e:
        if path is None:
            discard_standard_output()
        what = "standard output" if path is None else path
        raise CliError(f"cannot write {what}: {e.strerror or e}") from None


def emit(line: str) -> None:
    out = standard_output()
    with writing():
        out.write(line + "\n")
        out.flush()


def chat_filter(args: argparse.Namespace) -> Callable[[str], str]:
    """What chat text goes through on its way out: see RAW_HELP for the rule."""
    raw = args.raw and not standard_output().isatty()
    return (lambda text: text) if raw else visible


# --- input ----------------------------------------------------------------------------------

def read_text(arg: str) -> str:
    """The TEXT argument, or standard input for '-' (without its final line break)."""
    if arg != "-":
        return arg
    if sys.stdin is None:
        raise CliError("standard input is closed")
    try:
        data = sys.stdin.buffer.read()
    except OSError as e:
        raise CliError(f"cannot read standard input: {e.strerror or e}") from None
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise CliError(f"standard input is not UTF-8 (byte {e.start})") from None
    if text.endswith("\n"):
        text = text[:-2] if text.endswith("\r\n") else text[:-1]
    return text


# --- the game's reading (render, convert and show) -------------------------------------------

SOURCES = ("legacy", "json", "minimessage", "nbt", "snbt")
TARGETS = ("json", "legacy", "plain", "html", "ansi", "minimessage")
CODE_CHARS = ("§", "&")
MINECRAFT_DATA = "minecraft-data"


def read_bytes(arg: str) -> bytes:
    """The file named by TEXT, or standard input for '-', as bytes."""
    if arg == "-":
        if sys.stdin is None:
            raise CliError("standard input is closed")
        try:
            return sys.stdin.buffer.read()
        except OSError as e:
            raise CliError(f"cannot read standard input: {e.strerror or e}") from None
    try:
        return Path(arg).read_bytes()
    except OSError as e:
        raise CliError(f"cannot read {arg}: {e.strerror or e}") from None


def load_language(arg: str | None) -> vorlet_ext.Language | None:
    """--lang: a language file, or the English table of the minecraft-data package."""
    if arg is None:
        return None
    try:
        if arg == MINECRAFT_DATA:
            return vorlet_ext.Language.from_minecraft_data()
        text = Path(arg).read_text(encoding="utf-8")
    except ImportError as e:
        raise CliError(str(e)) from None
    except (OSError, UnicodeDecodeError) as e:
        raise CliError(f"cannot read the language file {arg}: "
                       f"{getattr(e, 'strerror', None) or e}") from None
    try:
        return vorlet_ext.Language.from_json(text)
    except ValueError as e:
        raise CliError(f"bad language file {arg}: {e}") from None


def source_of(args: argparse.Namespace) -> str:
    """--from, where the old --json still means JSON."""
    if args.json and args.source not in (None, "json"):
        raise CliError(f"--json and --from {args.source} disagree")
    return "json" if args.json else args.source or "legacy"


def read_chat(args: argparse.Namespace) -> vorlet.Vorlet:
    """TEXT read as --from says, with --code-char for legacy text and --lang for translations."""
    source = source_of(args)
    language = load_language(args.lang)
    try:
        if source == "nbt":
            return vorlet_ext.read_nbt(read_bytes(args.text), language=language)
        text = read_text(args.text)
        if source == "json":
            return vorlet_ext.read_json(text, language=language)
        if source == "snbt":
            return vorlet_ext.read_snbt(text, language=language)
    except ValueError as e:
        raise CliError(f"bad {source.upper()} component: {e}") from None
    if source == "minimessage":
        return vorlet_ext.read_minimessage(text)
    return vorlet_ext.read_legacy(text, code_char=args.code_char)


def respan(v: vorlet.Vorlet, shown: Callable[[str], str]) -> vorlet.Vorlet:
    """The same spans with their text passed through `shown`."""
    builder = None
    for span in v.spans():
        builder = vorlet.Vorlet().add(shown(span.text)) if builder is None else \
            builder.then(shown(span.text))
        if span.color is not None:
            builder = builder.color(span.color.name or span.color.to_hex())
        for flag in ("bold", "italic", "underlined", "strikethrough", "obfuscated"):
            if getattr(span.style, flag):
                builder = getattr(builder, flag)()
    return builder.build() if builder is not None else vorlet.Vorlet()


def ansi(v: vorlet.Vorlet, shown: Callable[[str], str],
         colors: Literal["truecolor", "256", "16"] = "truecolor") -> str:
    """Terminal escapes around the text; the text's own control characters go through `shown`
    first (to_ansi drops the rest)."""
    return vorlet_ext.to_ansi(respan(v, shown), colors=colors)


# --- memory ---------------------------------------------------------------------------------

# Per cgroup version: its hierarchy, the limit and usage files, and the usage that the kernel
# would reclaim before refusing memory (file cache, listed in memory.stat).
_CGROUP_V2 = ("sys/fs/cgroup", "memory.max", "memory.current", "inactive_file")
_CGROUP_V1 = ("sys/fs/cgroup/memory", "memory.limit_in_bytes", "memory.usage_in_bytes",
              "total_inactive_file")


def _read_number(path: Path) -> int | None:
    try:
        return int(path.read_text().split()[0])
    except (OSError, ValueError, IndexError):  # absent, unreadable, or "max"
        return None


def _read_field(path: Path, key: str) -> int | None:
    """The number after `key` in a file of "key value" lines, such as /proc/meminfo."""
    try:
        for line in path.read_text().splitlines():
            name, _, value = line.partition(" ")
            if name.rstrip(":") == key:
                return int(value.split()[0])
    except (OSError, ValueError, IndexError):
        pass
    return None


def _cgroup_headroom(root: Path) -> int | None:
    """What the memory limits of this process's cgroup and its ancestors still allow."""
    try:
        lines = (root / "proc/self/cgroup").read_text().splitlines()
    except OSError:
        return None
    headroom = []
    for line in lines:
        fields = line.split(":", 2)
        if len(fields) != 3:
            continue
        _, controllers, path = fields
        if controllers == "":  # v2: one unified hierarchy
            hierarchy, limit, usage, reclaimable = _CGROUP_V2
        elif "memory" in controllers.split(","):  # v1: the memory controller's own hierarchy
            hierarchy, limit, usage, reclaimable = _CGROUP_V1
        else:
            continue
        mount = root / hierarchy
        group = mount / path.lstrip("/")
        for level in (group, *group.parents):
            high, used = _read_number(level / limit), _read_number(level / usage)
            if high is not None and used is not None:
                used -= _read_field(level / "memory.stat", reclaimable) or 0
                headroom.append(max(high - used, 0))
            if level == mount:
                break
    return min(headroom, default=None)


def available_memory(root: Path = Path("/")) -> int | None:
    """Bytes the process can still get: MemAvailable within the cgroup limits; None if unknown."""
    meminfo_kib = _read_field(root / "proc/meminfo", "MemAvailable")
    known = [n for n in (None if meminfo_kib is None else meminfo_kib * 1024,
                         _cgroup_headroom(root)) if n is not None]
    return min(known, default=None)


def _amount(n: int) -> str:
    for unit, shift in (("GiB", 30), ("MiB", 20), ("KiB", 10)):
        if n >= 1 << shift:
            return f"{n / (1 << shift):.1f} {unit}"
    return f"{n} bytes"


def require_picture(width: int, height: int, copies: int, available: int | None) -> None:
    """Refuses a picture of which `copies` RGBA buffers would not fit in the memory available."""
    need = width * height * 4 * copies
    if available is not None and need > available:
        raise CliError(f"a {width}x{height} picture needs {_amount(need)} of memory, "
                       f"but {_amount(available)} is available")


# --- render ---------------------------------------------------------------------------------

# One design pixel is size / 12 pixels: at multiples of 12 every pixel of our designs (ASCII,
# Latin-1) is the same whole block, at multiples of 24 also every pixel of Unifont's glyphs
# (everything else), which are drawn at half size.
DESIGN_SIZE = 12
CJK_DESIGN_SIZE = 24
DEFAULT_OUTPUT = "render.png"


Align = Literal["left", "center", "right"]
ALIGNS: tuple[Align, ...] = ("left", "center", "right")


def align_arg(text: str) -> Align:
    for align in ALIGNS:
        if text == align:
            return align
    raise argparse.ArgumentTypeError(f"must be left, center or right, not {text!r}")


def seed_arg(text: str) -> int | None:
    if text == "random":
        return None
    return int(_number(text, int, "a whole number or 'random'"))


def padding_arg(text: str) -> int:
    value = int(_number(text, int, "a whole number"))
    if not 0 <= value <= 1024:
        raise argparse.ArgumentTypeError(f"must be from 0 to 1024, not {text}")
    return value


def pixel_exact_note(size: float, v: vorlet.Vorlet) -> str | None:
    """A note when the size draws the design pixels unevenly, or None when it draws them all
    alike."""
    wide = any(ord(c) > 0xFF for span in v.spans() for c in span.text)
    step = CJK_DESIGN_SIZE if wide else DESIGN_SIZE
    if size % step == 0:
        return None
    if wide and size % DESIGN_SIZE == 0:
        return (f"note: at --size {size:g} Unifont's glyphs (this text has characters beyond "
                f"Latin-1) are drawn from every other pixel; multiples of {step} draw them whole")
    return (f"note: at --size {size:g} a design pixel is {size / DESIGN_SIZE:.3g} pixels, so some "
            f"are drawn wider than others; multiples of {step} draw them all alike"
            f"{' (this text has characters beyond Latin-1)' if wide else ''}")


def render_picture(
    v: vorlet.Vorlet,
    size: float = 12.0,
    scale: int = 2,
    shadow: bool = True,
    max_width: float | None = None,
    align: Align = "left",
    background: tuple[int, int, int] | None = None,
    decorations: bool = True,
    seed: int | None = 0,
    padding: int = 2,
    line_spacing: float = 0.0,
) -> vorlet_ext.Picture:
    """`v` as the game draws it on a picture sized to it, enlarged `scale` times."""
    available = available_memory()
    fonts = vorlet.FontSystem.modern()
    width, height = vorlet_ext.measure(fonts, v, size=size, max_width=max_width, shadow=shadow,
                                       line_spacing=line_spacing)
    w, h = int(width) + 2 * padding, int(height) + 2 * padding
    if w * h > MAX_PIXELS:
        raise CliError(f"the text is too large to render ({w}x{h} pixels)")
    final_w, final_h = w * scale, h * scale
    if max(final_w, final_h) > MAX_SIDE:
        raise CliError(f"the picture would be {final_w}x{final_h} pixels, more than {MAX_SIDE} "
                       "a side (lower --scale or --size, or wrap with --max-width)")
    # While it is enlarged the picture exists at both sizes.
    require_picture(final_w, final_h, 1 if scale == 1 else 2, available)
    return vorlet_ext.render(
        fonts, v, size=size, scale=scale, max_width=max_width, align=align, shadow=shadow,
        decorations=decorations, obfuscated_seed=seed, padding=padding,
        background=None if background is None else (*background, 255),
        line_spacing=line_spacing, max_pixels=None)


def render_tooltip(v: vorlet.Vorlet, size: float = 12.0, scale: int = 2,
                   max_width: float | None = None, seed: int | None = 0) -> vorlet_ext.Picture:
    """`v` as the game draws hover text and item lore: each line of it a line of the box."""
    fonts = vorlet.FontSystem.modern()
    try:
        return vorlet_ext.render_tooltip(fonts, v, size=size, scale=scale, max_width=max_width,
                                         obfuscated_seed=seed, max_pixels=MAX_PIXELS * scale**2)
    except ValueError as e:
        raise CliError(f"the tooltip is too large to render: {e}") from None


# Options of a picture that a tooltip draws its own way.
PICTURE_ONLY = {"align": "--align", "padding": "--padding", "background": "--background",
                "shadow": "--[no-]shadow", "decorations": "--[no-]decorations",
                "line_spacing": "--line-spacing"}
PICTURE_DEFAULTS = {"align": "left", "padding": 2, "background": None, "shadow": True,
                    "decorations": True, "line_spacing": 0.0}


def picture_options(args: argparse.Namespace) -> None:
    """Fills in the picture options left unset; with --tooltip, refuses those it does not take."""
    for name, default in PICTURE_DEFAULTS.items():
        if getattr(args, name) is None:
            setattr(args, name, default)
        elif args.tooltip:
            raise CliError(f"{PICTURE_ONLY[name]} does not apply to --tooltip")


def write_picture(picture: vorlet_ext.Picture, output: str) -> None:
    """The picture in the format the file's suffix names (PNG for .png, others through
    Pillow), written beside it and renamed over it, so that no failure leaves it half-written."""
    if picture.width == 0 or picture.height == 0:
        raise CliError(f"the picture is empty ({picture.width}x{picture.height} pixels): "
                       f"{output} is left as it was")
    if os.path.isdir(output):
        raise CliError(f"cannot write {output}: it is a folder")
    with writing(output):
        try:
            picture.save(output)
        except ImportError as e:
            raise CliError(str(e)) from None
        except ValueError as e:
            raise CliError(f"cannot write {output}: {e}") from None


def png_bytes(picture: vorlet_ext.Picture) -> bytes:
    """The picture as a PNG file's bytes, without Pillow."""
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / DEFAULT_OUTPUT
        picture.save(path)
        return path.read_bytes()


def cmd_render(args: argparse.Namespace) -> None:
    if args.output is None:
        raise CliError(f"say where the picture goes: -o FILE, -o alone for ./{DEFAULT_OUTPUT}, "
                       "or -o - for standard output")
    to_stdout = args.output == "-"
    if to_stdout and standard_output().isatty():
        raise CliError("will not write a PNG to a terminal: redirect standard output or use -o")
    picture_options(args)
    v = read_chat(args)
    if args.tooltip:
        picture = render_tooltip(v, args.size, args.scale, args.max_width, args.seed)
    else:
        picture = render_picture(v, args.size, args.scale, args.shadow, args.max_width,
                                 args.align, args.background, args.decorations, args.seed,
                                 args.padding, args.line_spacing)
    if to_stdout:
        if picture.width == 0 or picture.height == 0:
            raise CliError(f"the picture is empty ({picture.width}x{picture.height} pixels)")
        data = png_bytes(picture)
        with writing():
            sys.stdout.buffer.write(data)
            sys.stdout.buffer.flush()
    else:
        write_picture(picture, args.output)
        report(f"wrote {args.output} ({picture.width}x{picture.height})")
    note = pixel_exact_note(args.size, v)
    if note:
        report(note)


# --- text commands --------------------------------------------------------------------------

def cmd_convert(args: argparse.Namespace) -> None:
    v = read_chat(args)
    shown = chat_filter(args)
    if args.to == "ansi":
        emit(ansi(v, shown))
        return
    writers: dict[str, Callable[[], str]] = {
        "json": v.to_json,
        "legacy": lambda: vorlet_ext.to_legacy(v, code_char=args.code_char),
        "plain": v.plain_text,
        "html": lambda: vorlet_ext.to_html(v),
        "minimessage": lambda: vorlet_ext.to_minimessage(v),
    }
    emit(shown(writers[args.to]()))


def cmd_strip(args: argparse.Namespace) -> None:
    emit(chat_filter(args)(vorlet.strip_codes(read_text(args.text))))


def use_color(mode: str, stream: IO[str]) -> bool:
    if mode != "auto":
        return mode == "always"
    if os.environ.get("NO_COLOR"):
        return False
    return stream.isatty()


def cmd_show(args: argparse.Namespace) -> None:
    v = read_chat(args)
    shown = chat_filter(args)
    if use_color(args.color, standard_output()):
        emit(ansi(v, shown, args.colors))
    else:
        emit(shown(v.plain_text()))


# --- entry ----------------------------------------------------------------------------------

def build_parser() -> Parser:
    p = Parser(prog="vorlet", description="Render, convert, strip and show formatted chat "
               "text: legacy '§' codes or JSON text components.")
    p.add_argument("--version", action="version", version=f"%(prog)s {version()}")
    sub = p.add_subparsers(dest="command", metavar="COMMAND", parser_class=Parser)
    text_help = ("legacy text ('§' codes), or another form with --json or --from; '-' reads "
                 "standard input")

    def command(name: str, help: str, *, json: bool, raw: bool) -> Parser:
        c: Parser = sub.add_parser(name, help=help, description=help)
        c.add_argument("text", metavar="TEXT", help=text_help)
        if json:
            c.add_argument("--json", action="store_true", help="TEXT is a JSON component")
        if raw:
            c.add_argument("--raw", action="store_true", help=RAW_HELP)
        return c

    def reading(c: Parser) -> None:
        c.add_argument("--from", dest="source", choices=SOURCES, default=None,
                       help="input form (default legacy; --json is --from json); nbt reads "
                       "the file TEXT, or standard input for '-'")
        c.add_argument("--code-char", choices=CODE_CHARS, default="§",
                       help="the code character of legacy text, read and written "
                       "(default §)")
        c.add_argument("--lang", metavar="FILE", default=None,
                       help="translations: a language file (one JSON object of strings), or "
                       f"'{MINECRAFT_DATA}' for the game's English table (pip install "
                       "'vorlet[lang]')")

    r = command("render", "Render text to a picture as the game draws it: chat lines, or with "
                "--tooltip the box of hover text and item lore.", json=True, raw=False)
    r.add_argument("-o", "--output", nargs="?", const=DEFAULT_OUTPUT, default=None,
                   metavar="FILE", help=f"picture to write, in the format its suffix names (.png "
                   f"always; .jpg, .webp, ... through Pillow); -o alone writes ./{DEFAULT_OUTPUT}, "
                   "-o - a PNG to standard output")
    r.add_argument("--tooltip", action="store_true",
                   help="draw the text as the game's tooltip: each line of TEXT a line of the "
                   "box, the first one the item's name")
    r.add_argument("--size", type=size_arg, default=12.0,
                   help="pixels per em (default 12, the game's size at GUI scale 1: one design "
                   "pixel per pixel); multiples of 12 draw every design pixel alike, of 24 also "
                   "Unifont's (CJK and the rest)")
    r.add_argument("--scale", type=scale_arg, default=2, metavar="K",
                   help=f"enlarge K times without smoothing (default 2); the picture may be "
                   f"at most {MAX_SIDE} pixels a side and must fit in available memory")
    r.add_argument("--shadow", action=argparse.BooleanOptionalAction, default=None,
                   help="drop shadows (default on)")
    r.add_argument("--decorations", action=argparse.BooleanOptionalAction, default=None,
                   help="underline, strikethrough and obfuscated text as the game draws them "
                   "(default on)")
    r.add_argument("--align", type=align_arg, default=None, metavar="left|center|right",
                   help="alignment of each line (default left; a server list centres)")
    r.add_argument("--max-width", type=width_arg, default=None, metavar="N",
                   help="wrap lines at spaces to N pixels (before scaling)")
    r.add_argument("--line-spacing", type=spacing_arg, default=None, metavar="N",
                   help="pixels (before scaling) added between lines, which are 9 design "
                   "pixels apart as in the game's chat (default 0)")
    r.add_argument("--seed", type=seed_arg, default=0, metavar="N|random",
                   help="chooses the glyphs of obfuscated text (default 0: the same picture "
                   "each time)")
    r.add_argument("--padding", type=padding_arg, default=None, metavar="N",
                   help="pixels around the text, before scaling (default 2)")
    r.add_argument("--background", type=background_arg, default=None, metavar="COLOR",
                   help="background '#RRGGBB' or colour name (default transparent)")
    reading(r)
    r.set_defaults(run=cmd_render)

    c = command("convert", "Convert text between JSON, legacy codes, plain text, HTML, ANSI "
                "escapes and MiniMessage.", json=True, raw=True)
    reading(c)
    c.add_argument("--to", choices=TARGETS, required=True, help="output form")
    c.set_defaults(run=cmd_convert)

    s = command("strip", "Print legacy text without its formatting codes.", json=False, raw=True)
    s.set_defaults(run=cmd_strip)

    sh = command("show", "Print text in its colours (ANSI escapes); plain when not a terminal "
                 "or NO_COLOR is set.", json=True, raw=True)
    reading(sh)
    sh.add_argument("--color", choices=("auto", "always", "never"), default="auto",
                    help="when to use colour (default auto)")
    sh.add_argument("--colors", choices=("truecolor", "256", "16"), default="truecolor",
                    help="the terminal's colours: 24-bit, the 256-colour palette or the 16 "
                    "named ones (default truecolor)")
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
        if sys.stderr is not None:
            parser.print_help(sys.stderr)
        return 2
    try:
        args.run(args)
    except CliError as e:
        report(f"vorlet {args.command}: error: {e}")
        return 1
    except (UnicodeEncodeError, UnicodeDecodeError) as e:
        # Undecodable arguments arrive as lone surrogates; a narrow terminal cannot print.
        report(f"vorlet {args.command}: error: {e.reason} in {e.encoding} text "
               "(is the locale UTF-8? try PYTHONIOENCODING=utf-8)")
        return 1
    except MemoryError:  # beyond what the limits above foresee, e.g. an address-space limit
        report(f"vorlet {args.command}: error: out of memory")
        return 1
    except BrokenPipeError:
        # The reader went away (e.g. `| head`); stop quietly without a second error at exit.
        discard_standard_output()
        return 1
    except KeyboardInterrupt:
        return 130
    return 0


if __name__ == "__main__":
    sys.exit(main())
