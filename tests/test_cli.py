"""The `vorlet` command-line tool, run in-process through main() and as a program."""
import contextlib
import io
import os
import pathlib
import resource
import shutil
import subprocess
import sys
import tty

import pytest
import vorlet
import vorlet_ext

PIL = pytest.importorskip("PIL.Image")
ROOT = pathlib.Path(__file__).resolve().parent.parent

try:
    import vorlet_cli
except ImportError:  # not installed: use the source beside the tests
    sys.path.insert(0, str(ROOT / "python"))
    import vorlet_cli

CLI_DIR = str(pathlib.Path(vorlet_cli.__file__).parent)


def run(capsys, monkeypatch, args, stdin=None):
    if stdin is not None:
        monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(stdin.encode())))
    code = vorlet_cli.main(args)
    out, err = capsys.readouterr()
    return code, out, err


@pytest.mark.parametrize("args, stdout", [
    (["strip", "§cred §lbold§r and §zodd"], "red bold and odd\n"),
    (["convert", "--to", "plain", "§6gold §kx"], "gold x\n"),
    (["convert", "--to", "legacy", "--json", '{"text":"Hi","color":"gold","bold":true}'],
     "§6§lHi\n"),
    (["convert", "--to", "json", "§cred"], '{"text":"red","color":"red"}\n'),
    (["convert", "--to", "json", "--json", '{"text":"x","color":"#FF8800"}'],
     '{"text":"x","color":"#ff8800"}\n'),
    (["convert", "--to", "json", ""], '{"text":""}\n'),
    (["show", "§cred §lbold"], "red bold\n"),
    (["show", "--json", '{"text":"a","extra":[{"text":"b","italic":true}]}'], "ab\n"),
    (["show", "--color", "always", "§cred §lbold"],
     "\x1b[38;2;255;85;85mred \x1b[1mbold\x1b[0m\n"),
    (["show", "--color", "always", "§o§n§mx§r§fy"],
     "\x1b[3;4;9mx\x1b[0;38;2;255;255;255my\x1b[0m\n"),
    (["show", "--color", "always", "--colors", "16", "§cred"], "\x1b[91mred\x1b[0m\n"),
    (["show", "--color", "always", "--code-char", "&", "&x&f&f&e&f&d&5Kittens!"],
     "\x1b[38;2;255;239;213mKittens!\x1b[0m\n"),
    (["show", "--color", "always", "§c"], "\n"),
    # Chat may carry terminal escapes: spelled out unless raw text is asked for off a terminal.
    (["strip", "a\x1b[2Jb\tc\rd\x7f\x9b"], "a\\x1b[2Jb\\x09c\\x0dd\\x7f\\x9b\n"),
    (["strip", "--raw", "a\x1b[2Jb\tc"], "a\x1b[2Jb\tc\n"),
    (["convert", "--to", "json", "--json", '{"text":"a\\u007f\\u0085"}'],
     '{"text":"a\\x7f\\x85"}\n'),
    (["convert", "--to", "plain", "--raw", "--json", '{"text":"\\u001b]0;t\\u0007"}'],
     "\x1b]0;t\x07\n"),
    (["show", "--json", '{"text":"hi \\u001b]0;owned\\u0007\\u001b[2J"}'],
     "hi \\x1b]0;owned\\x07\\x1b[2J\n"),
    (["show", "--color", "always", "§cx\x1b[8m"], "\x1b[38;2;255;85;85mx\\x1b[8m\x1b[0m\n"),
    # Raw text in colour: the terminal writer drops the text's own escapes.
    (["show", "--color", "always", "--raw", "§cx\x1b[8m"], "\x1b[38;2;255;85;85mx[8m\x1b[0m\n"),
    # The game's reading: translations, the "&" and hex forms, the other writers and readers.
    (["convert", "--to", "plain", "--json", "--lang", "minecraft-data",
      '{"translate":"death.attack.arrow","with":["Steve",{"translate":"entity.minecraft.skeleton"}]}'],
     "Steve was shot by Skeleton\n"),
    (["convert", "--from", "json", "--to", "legacy", "--code-char", "&",
      '{"text":"Kittens!","color":"#FFEFD5","bold":true}'], "&x&f&f&e&f&d&5&lKittens!\n"),
    (["convert", "--to", "json", "--code-char", "&", "&#FF8800orange &cred"],
     '[{"text":""},{"text":"orange ","color":"#ff8800"},{"text":"red","color":"red"}]\n'),
    (["convert", "--to", "html", "§c<b>&"], '<span style="color:#ff5555">&lt;b&gt;&amp;</span>\n'),
    (["convert", "--to", "minimessage", "§cred §lbold"], "<red>red <bold>bold\n"),
    (["convert", "--from", "minimessage", "--to", "legacy", "<gold>gold <b>bold"],
     "§6gold §lbold\n"),
    (["convert", "--from", "snbt", "--to", "legacy",
      "[{text:'[Font]',color:dark_red},{text:' x',bold:1b}]"], "§4[Font]§l x\n"),
    (["convert", "--to", "ansi", "§ax\x1b[8m"], "\x1b[38;2;85;255;85mx\\x1b[8m\x1b[0m\n"),
])
def test_text_commands(capsys, monkeypatch, args, stdout):
    monkeypatch.delenv("NO_COLOR", raising=False)
    code, out, err = run(capsys, monkeypatch, args)
    assert (code, out, err) == (0, stdout, "")


@pytest.mark.parametrize("args, stdin, stdout", [
    (["strip", "-"], "§ahello\n", "hello\n"),
    (["strip", "-"], "a\r\n", "a\n"),
    (["strip", "-"], "two\nlines\n\n", "two\nlines\n\n"),
    (["convert", "--to", "legacy", "--json", "-"], '{"text":"x","color":"aqua"}\n', "§bx\n"),
    (["convert", "--from", "nbt", "--to", "json", "-"], "\x08\x00\x02hi", '{"text":"hi"}\n'),
])
def test_standard_input(capsys, monkeypatch, args, stdin, stdout):
    assert run(capsys, monkeypatch, args, stdin) == (0, stdout, "")


class FakeTerminal(io.StringIO):
    def isatty(self):
        return True


@pytest.mark.parametrize("no_color, colored", [(None, True), ("1", False), ("", True)])
def test_show_on_a_terminal_honours_no_color(monkeypatch, no_color, colored):
    if no_color is None:
        monkeypatch.delenv("NO_COLOR", raising=False)
    else:
        monkeypatch.setenv("NO_COLOR", no_color)
    term = FakeTerminal()
    monkeypatch.setattr(sys, "stdout", term)
    assert vorlet_cli.main(["show", "§ax"]) == 0
    assert term.getvalue() == ("\x1b[38;2;85;255;85mx\x1b[0m\n" if colored else "x\n")


@pytest.mark.parametrize("args, code, message", [
    (["convert", "--to", "json", "--json", '{"text":'], 1, "bad JSON component: "),
    (["convert", "--to", "json", "--from", "snbt", "{a:"], 1, "bad SNBT component: "),
    (["convert", "--to", "json", "--from", "nbt", "/nonexistent"], 1, "cannot read /nonexistent"),
    (["convert", "--to", "json", "--json", "--from", "snbt", "x"], 1, "--json and --from snbt"),
    (["convert", "--to", "json", "--lang", "/nonexistent", "x"], 1,
     "cannot read the language file /nonexistent"),
    (["convert", "--to", "json", "--code-char", "$", "x"], 2, "--code-char: invalid choice"),
    (["show", "--json", "[1, 2"], 1, "bad JSON component: "),
    (["render", "x", "--size", "0"], 2, "--size: must be above 0"),
    (["render", "x", "--size", "nan"], 2, "--size: must be above 0"),
    (["render", "x", "--size", "2000"], 2, "--size: must be above 0"),
    (["render", "x", "--size", "big"], 2, "--size: not a number"),
    (["render", "x", "--scale", "0"], 2, "--scale: must be from 1"),
    (["render", "x", "--max-width", "-5"], 2, "--max-width: must be a positive number"),
    (["render", "x", "--line-spacing", "wide"], 2, "--line-spacing: not a number"),
    (["render", "x", "--line-spacing", "inf"], 2, "--line-spacing: must be from -1024"),
    (["render", "x", "--tooltip", "--align", "center", "-o", "t.png"], 1,
     "--align does not apply to --tooltip"),
    (["render", "x", "--tooltip", "--no-shadow", "-o", "t.png"], 1,
     "--[no-]shadow does not apply to --tooltip"),
    (["render", "x", "--background", "#12345"], 2, "--background: expected '#RRGGBB'"),
    (["convert", "--to", "yaml", "x"], 2, "invalid choice: 'yaml'"),
    (["convert", "x"], 2, "the following arguments are required: --to"),
    (["frobnicate"], 2, "invalid choice: 'frobnicate'"),
    (["strip", "bad \udcff byte"], 1, "surrogates not allowed"),
    (["strip", "x", "--bogus\x1b[2J"], 2, "unrecognized arguments: --bogus\\x1b[2J"),
])
def test_errors_are_one_line(capsys, monkeypatch, args, code, message):
    got, out, err = run(capsys, monkeypatch, args)
    assert got == code and out == ""
    assert err.count("\n") == 1 and err.startswith("vorlet") and message in err


@pytest.mark.parametrize("file_text, code, stdout, stderr", [
    ('{"greet": "Hello, %s!"}', 0, "Hello, Steve!\n", ""),
    ('{"greet": 1}', 1, "", "bad language file"),
    ("\udcff", 1, "", "cannot read the language file"),
])
def test_language_file(capsys, monkeypatch, tmp_path, file_text, code, stdout, stderr):
    lang = tmp_path / "en_us.json"
    lang.write_bytes(file_text.encode("utf-8", "surrogateescape"))
    got = run(capsys, monkeypatch, ["convert", "--to", "plain", "--json", "--lang", str(lang),
                                    '{"translate":"greet","with":["Steve"]}'])
    assert got[:2] == (code, stdout) and stderr in got[2] and got[2].count("\n") == code


def test_undecodable_standard_input_is_one_line(capsys, monkeypatch):
    monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(b"\xff\xfe")))
    code, out, err = run(capsys, monkeypatch, ["strip", "-"])
    assert code == 1 and err == "vorlet strip: error: standard input is not UTF-8 (byte 0)\n"


@pytest.mark.parametrize("target", ["missing/dir/out.png", "."])
def test_unwritable_output(capsys, monkeypatch, tmp_path, target):
    code, out, err = run(capsys, monkeypatch, ["render", "x", "-o", str(tmp_path / target)])
    assert code == 1 and out == ""
    assert err.startswith("vorlet render: error: cannot write ") and err.count("\n") == 1


def test_render_writes_png_without_pillow_and_says_what_needs_it(capsys, monkeypatch,
                                                                 tmp_path):
    monkeypatch.setitem(sys.modules, "PIL", None)
    monkeypatch.setitem(sys.modules, "PIL.Image", None)
    code, out, err = run(capsys, monkeypatch, ["render", "x", "-o", str(tmp_path / "x.png")])
    assert (code, out) == (0, "") and err.startswith("wrote ")
    code, out, err = run(capsys, monkeypatch, ["render", "x", "-o", str(tmp_path / "x.jpg")])
    assert code == 1 and "pip install 'vorlet[cli]'" in err and err.count("\n") == 1
    assert sorted(p.name for p in tmp_path.iterdir()) == ["x.png"]


@pytest.mark.parametrize("args", [["", "--padding", "0"], ["§l\n", "--padding", "0"]])
def test_an_empty_picture_is_a_one_line_error_and_the_file_stays(capsys, monkeypatch, tmp_path,
                                                                 args):
    target = tmp_path / "old.png"
    target.write_bytes(b"old")
    code, out, err = run(capsys, monkeypatch, ["render", *args, "-o", str(target)])
    assert (code, out) == (1, "")
    assert err == f"vorlet render: error: the picture is empty (0x18 pixels): {target} is left " \
                  "as it was\n"
    assert target.read_bytes() == b"old" and [p.name for p in tmp_path.iterdir()] == ["old.png"]


def test_render_writes_the_format_the_suffix_names(capsys, monkeypatch, tmp_path):
    for name, format in (("a.jpg", "JPEG"), ("b.webp", "WEBP"), ("c.PNG", "PNG")):
        assert run(capsys, monkeypatch, ["render", "§cHi", "-o", str(tmp_path / name)])[0] == 0
        with PIL.open(tmp_path / name) as image:
            assert image.format == format
    code, out, err = run(capsys, monkeypatch, ["render", "x", "-o", str(tmp_path / "noext")])
    assert code == 1 and "cannot tell the format" in err and err.count("\n") == 1


def png(path):
    with PIL.open(path) as image:
        assert image.format == "PNG"
        return image.convert("RGBA")


@pytest.mark.parametrize("text, options, as_json", [
    ("§6Hello §b§lworld", [], False),
    ("§6Hello §b§lworld", ["--no-shadow", "--size", "24"], False),
    ("§nunder §mstrike §kmagic", ["--scale", "3"], False),
    ("§o" + "italic\n" * 5 + "§llast", ["--align", "right"], False),
    ("日本語のテキスト and more", ["--size", "24", "--scale", "1"], False),
    ("§cred §lbold §rand a line long enough to wrap", ["--max-width", "120"], False),
    ("§nline\n§mspaced", ["--line-spacing", "3", "--size", "36"], False),
    ('{"text":"§§§§§§§§§§x","extra":[{"text":"§lbold","color":"red"}]}', [], True),
    ('{"text":"Hi","color":"gold","extra":[{"text":" there","bold":true}]}', ["--align",
                                                                               "center"], True),
])
def test_render_draws_the_whole_text(capsys, monkeypatch, tmp_path, text, options, as_json):
    out = tmp_path / "t.png"
    code, stdout, err = run(capsys, monkeypatch,
                            ["render", text, "-o", str(out), *options] + ["--json"] * as_json)
    image = png(out)
    assert (code, stdout) == (0, "")
    assert err.splitlines()[0] == f"wrote {out} ({image.width}x{image.height})"
    # The picture vorlet_ext draws with the same options, its padding left empty.
    args = vorlet_cli.build_parser().parse_args(["render", text, *options] + ["--json"] * as_json)
    vorlet_cli.picture_options(args)
    v = vorlet_cli.read_chat(args)
    picture = vorlet_cli.render_picture(v, args.size, args.scale, args.shadow, args.max_width,
                                        args.align, args.background, args.decorations,
                                        args.seed, args.padding, args.line_spacing)
    assert image.tobytes() == picture.to_pillow().tobytes()
    pad = args.padding * args.scale
    assert image.getbbox() is not None
    left, top, right, bottom = image.getbbox()
    assert left >= pad and top >= pad and right <= image.width - pad
    assert bottom <= image.height - pad
    if args.max_width:  # wrapped for real: several lines
        assert image.height > (args.size * 9 / 12 + 2 * args.padding) * args.scale


@pytest.mark.parametrize("args, legacy", [
    (["--json", '{"translate":"greet","with":[{"text":"Steve","color":"aqua"}]}', "--lang",
      "LANG"], "Hello, §bSteve§f!"),
    (["--json", '{"translate":"chat.type.text","with":["Alex","hi"]}'], "chat.type.text"),
    (["&cred &lbold", "--code-char", "&"], "§cred §lbold"),
    (["--from", "minimessage", "<gold>gold <u>under</u>"], "§6gold §nunder"),
])
def test_render_reads_every_form(capsys, monkeypatch, tmp_path, args, legacy):
    lang = tmp_path / "en.json"
    lang.write_text('{"greet": "Hello, %s!"}', encoding="utf-8")
    out = tmp_path / "r.png"
    args = [str(lang) if a == "LANG" else a for a in args]
    assert run(capsys, monkeypatch, ["render", *args, "-o", str(out)])[0] == 0
    expected = vorlet_cli.render_picture(vorlet.Vorlet.parse(legacy))
    assert png(out).tobytes() == expected.to_pillow().tobytes()


def test_render_tooltip_draws_the_games_box(capsys, monkeypatch, tmp_path):
    out = tmp_path / "t.png"
    text = "§bDiamond Sword\n§7Sharpness V"
    code, stdout, err = run(capsys, monkeypatch, ["render", "--tooltip", text, "-o", str(out),
                                                  "--seed", "3"])
    image = png(out)
    assert (code, stdout, err) == (0, "", f"wrote {out} ({image.width}x{image.height})\n")
    fonts = vorlet.FontSystem.modern()
    expected = vorlet_ext.render_tooltip(fonts, vorlet.Vorlet.parse(text), scale=2,
                                         obfuscated_seed=3)
    assert image.tobytes() == expected.to_pillow().tobytes()
    assert image.getpixel((0, 0)) == (0, 0, 0, 0) and image.getpixel((2, 0))[3] == 240


def test_render_scale_and_background(capsys, monkeypatch, tmp_path):
    one, three = tmp_path / "1.png", tmp_path / "3.png"
    base = ["render", "§cA§9b", "--background", "#202030"]
    assert run(capsys, monkeypatch, [*base, "--scale", "1", "-o", str(one)])[0] == 0
    assert run(capsys, monkeypatch, [*base, "--scale", "3", "-o", str(three)])[0] == 0
    small, big = png(one), png(three)
    assert big.size == (small.width * 3, small.height * 3)
    # Nearest-neighbour: every pixel becomes a 3x3 block of itself, no blended edges.
    assert big.tobytes() == small.resize(big.size, PIL.Resampling.NEAREST).tobytes()
    assert small.getpixel((0, 0)) == (0x20, 0x20, 0x30, 255)
    colors = {c for _, c in small.getcolors(small.width * small.height)}
    assert colors >= {(255, 85, 85, 255), (85, 85, 255, 255)}


def test_render_empty_text_gives_a_blank_line(capsys, monkeypatch, tmp_path):
    out = tmp_path / "e.png"
    assert run(capsys, monkeypatch, ["render", "", "-o", str(out)])[0] == 0
    image = png(out)
    assert image.size == (2 * 2 * 2, (9 + 2 * 2) * 2) and image.getbbox() is None


def test_render_to_standard_output(monkeypatch):
    buffer = io.BytesIO()
    monkeypatch.setattr(sys, "stdout", io.TextIOWrapper(buffer))
    assert vorlet_cli.main(["render", "x", "-o", "-"]) == 0
    assert buffer.getvalue().startswith(b"\x89PNG\r\n\x1a\n")


def test_render_writes_into_the_current_directory_only_when_asked(capsys, monkeypatch,
                                                                  tmp_path):
    monkeypatch.chdir(tmp_path)
    code, out, err = run(capsys, monkeypatch, ["render", "x"])
    assert (code, out, list(tmp_path.iterdir())) == (1, "", [])
    assert err == ("vorlet render: error: say where the picture goes: -o FILE, -o alone for "
                   "./render.png, or -o - for standard output\n")
    code, out, err = run(capsys, monkeypatch, ["render", "x", "-o"])
    assert (code, out, err) == (0, "", "wrote render.png (20x26)\n")
    assert png(tmp_path / "render.png").size == (20, 26)


@pytest.mark.parametrize("args, note", [
    (["§6x"], None),
    (["§6x", "--size", "36"], None),
    (["§6x", "--size", "16"], "note: at --size 16 a design pixel is 1.33 pixels, so some are "
                             "drawn wider than others; multiples of 12 draw them all alike"),
    (["日本", "--size", "12"], "note: at --size 12 Unifont's glyphs (this text has characters "
                             "beyond Latin-1) are drawn from every other pixel; multiples of 24 "
                             "draw them whole"),
    (["日本", "--size", "18"], "note: at --size 18 a design pixel is 1.5 pixels, so some are "
                             "drawn wider than others; multiples of 24 draw them all alike (this "
                             "text has characters beyond Latin-1)"),
    (["日本", "--size", "48"], None),
])
def test_render_says_when_a_size_is_not_pixel_exact(capsys, monkeypatch, tmp_path, args, note):
    out = tmp_path / "n.png"
    code, stdout, err = run(capsys, monkeypatch, ["render", *args, "-o", str(out)])
    assert (code, stdout) == (0, "")
    assert err.splitlines()[1:] == ([note] if note else [])


def test_render_seed_chooses_the_obfuscated_glyphs(capsys, monkeypatch, tmp_path):
    def picture(*seed):
        out = tmp_path / "o.png"
        assert run(capsys, monkeypatch, ["render", "§kobfuscated text", "-o", str(out),
                                         *seed])[0] == 0
        return png(out).tobytes()

    assert picture() == picture("--seed", "0") != picture("--seed", "1")
    assert picture("--seed", "random") != picture("--seed", "random")
    assert picture("--no-decorations") != picture()


# Texts whose drawn width measuring legacy text does not predict.
TRICKY_TEXTS = [
    ('{"text":"§§§§§§§§§§"}', True, None),
    ('{"text":"§§x§§","bold":true,"italic":true}', True, None),
    ("§l§o" + "W" * 20, False, None),
    ("§l§oÊÎÔÛ§r§ojgy", False, None),
    ("§l日本語のテキスト", False, None),
    ("§l§o日本語", False, 5),
    ("§lwrapped text " * 30, False, 120),
    ("§oevery glyph alone", False, 1),
    ("§l" + "i" * 40, False, 7.99),
    ("trailing   §l" + " " * 20, False, None),
    ("§l \uE000😀\uE000", False, None),
    ("a\n\n\nb\n", False, None),
    ("a\tb\x7fc\x85d", False, None),
    ("§n§m§k" + "mixed §ldecorations " * 4, False, 90),
]


@pytest.mark.parametrize("size, shadow", [(16, False), (16, True), (13.7, True), (7, False)])
@pytest.mark.parametrize("text, as_json, max_width", TRICKY_TEXTS)
def test_the_picture_holds_everything_drawn(text, as_json, max_width, size, shadow):
    v = vorlet.Vorlet.parse_json(text) if as_json else vorlet.Vorlet.parse(text)
    picture = vorlet_cli.render_picture(v, size, 1, shadow, max_width, padding=1)
    image = picture.to_pillow()
    inner = (1, 1, image.width - 1, image.height - 1)
    box = image.getbbox()
    assert box is None or (box[0] >= inner[0] and box[1] >= inner[1] and box[2] <= inner[2]
                           and box[3] <= inner[3])


@pytest.mark.parametrize("available, scale, refused", [
    (10**9, 64, False),
    (2 << 20, 64, True),  # the scaled picture does not fit
    (500, 1, True),       # nor does the picture before scaling
    (None, 64, False),    # unknown: only the fixed limits apply
])
def test_render_fits_the_memory_available(capsys, monkeypatch, tmp_path, available, scale,
                                          refused):
    monkeypatch.setattr(vorlet_cli, "available_memory", lambda: available)
    out = tmp_path / "m.png"
    code, stdout, err = run(capsys, monkeypatch, ["render", "§lx", "--scale", str(scale),
                                                  "-o", str(out)])
    if refused:
        assert (code, stdout, out.exists()) == (1, "", False)
        assert err.startswith("vorlet render: error: a ") and "of memory, but" in err
        assert err.count("\n") == 1
    else:
        assert (code, stdout, out.exists()) == (0, "", True)
        assert err.startswith("wrote ")


MIB = 1 << 20
MEMINFO = {"proc/meminfo": "MemTotal:  65536000 kB\nMemAvailable:    2048 kB\n"}


@pytest.mark.parametrize("files, expected", [
    ({}, None),
    (MEMINFO, 2 * MIB),
    ({"proc/meminfo": "MemTotal: 1 kB\nMemAvailable: lots\n"}, None),
    # cgroup v2: the tightest of the group and its ancestors; "max" is no limit.
    ({**MEMINFO, "proc/self/cgroup": "0::/app\n", "sys/fs/cgroup/app/memory.max": "1000000\n",
      "sys/fs/cgroup/app/memory.current": "400000\n"}, 600000),
    ({"proc/self/cgroup": "0::/a/b\n", "sys/fs/cgroup/a/b/memory.max": "max\n",
      "sys/fs/cgroup/a/b/memory.current": "10\n", "sys/fs/cgroup/a/memory.max": "5000\n",
      "sys/fs/cgroup/a/memory.current": "1000\n"}, 4000),
    ({**MEMINFO, "proc/self/cgroup": "0::/\n", "sys/fs/cgroup/memory.max": "max\n",
      "sys/fs/cgroup/memory.current": "123\n"}, 2 * MIB),
    ({"proc/self/cgroup": "0::/x\n", "sys/fs/cgroup/x/memory.max": "100\n",
      "sys/fs/cgroup/x/memory.current": "150\n"}, 0),
    # File cache counts as usage, but the kernel reclaims it before refusing memory.
    ({"proc/self/cgroup": "0::/x\n", "sys/fs/cgroup/x/memory.max": "1000\n",
      "sys/fs/cgroup/x/memory.current": "900\n",
      "sys/fs/cgroup/x/memory.stat": "anon 100\nfile 800\ninactive_file 700\n"}, 800),
    # cgroup v1 beside an empty unified hierarchy, as hybrid set-ups mount them.
    ({**MEMINFO, "proc/self/cgroup": "9:pids:/\n4:memory:/jobs/7\n0::/\n",
      "sys/fs/cgroup/memory/jobs/7/memory.limit_in_bytes": "9223372036854771712\n",
      "sys/fs/cgroup/memory/jobs/7/memory.usage_in_bytes": "5\n",
      "sys/fs/cgroup/memory/jobs/memory.limit_in_bytes": "1048576\n",
      "sys/fs/cgroup/memory/jobs/memory.usage_in_bytes": "524288\n",
      "sys/fs/cgroup/memory/jobs/memory.stat": "inactive_file 9\ntotal_inactive_file 1024\n"},
     MIB // 2 + 1024),
    ({**MEMINFO, "proc/self/cgroup": "garbage\n4:memory:/\n"}, 2 * MIB),
])
def test_available_memory(tmp_path, files, expected):
    for name, content in files.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(content)
    assert vorlet_cli.available_memory(tmp_path) == expected


@pytest.mark.parametrize("args", [[], ["render"], ["convert"], ["strip"], ["show"]])
def test_help_on_every_command(capsys, args):
    assert vorlet_cli.main([*args, "--help"]) == 0
    out = capsys.readouterr().out
    assert out.startswith(f"usage: vorlet {' '.join(args)}".rstrip())


def test_no_command_prints_help_and_fails(capsys):
    assert vorlet_cli.main([]) == 2
    assert "usage: vorlet" in capsys.readouterr().err


def program_env():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [CLI_DIR, str(pathlib.Path(sys.modules["vorlet"].__file__).parent)]))
    env.pop("NO_COLOR", None)
    return env


@pytest.mark.parametrize("args, stdin, code, stdout, stderr", [
    (["strip", "-"], "§ahi\n", 0, "hi\n", ""),
    (["show", "§c§lred"], "", 0, "red\n", ""),  # a pipe is not a terminal
    (["convert", "--to", "json", "--json", "nope"], "", 1, "", "vorlet convert: error: bad JSON"),
])
def test_as_a_program(args, stdin, code, stdout, stderr):
    proc = subprocess.run([sys.executable, "-m", "vorlet_cli", *args], input=stdin.encode(),
                          capture_output=True, env=program_env(), timeout=60)
    assert proc.returncode == code
    assert proc.stdout.decode() == stdout
    assert proc.stderr.decode().startswith(stderr) and "Traceback" not in proc.stderr.decode()


def on_terminal(args):
    """Runs the command with standard output on a pseudo-terminal: (status, bytes shown)."""
    master, slave = os.openpty()
    tty.setraw(slave)  # the bytes as written, without the line discipline's \r\n
    try:
        proc = subprocess.run([sys.executable, "-m", "vorlet_cli", *args],
                              stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.PIPE,
                              env=program_env(), timeout=60)
    finally:
        os.close(slave)
    chunks = []
    with contextlib.suppress(OSError):  # EIO once all that was written has been read
        while chunk := os.read(master, 1 << 16):
            chunks.append(chunk)
    os.close(master)
    return proc.returncode, b"".join(chunks).decode(), proc.stderr.decode()


HOSTILE = '{"text":"hi \\u001b]0;owned\\u0007\\u001b[2J\\u009b6n","color":"red"}'
SHOWN = "hi \\x1b]0;owned\\x07\\x1b[2J\\x9b6n"


@pytest.mark.parametrize("args, shown", [
    (["show", "--json", HOSTILE], f"\x1b[38;2;255;85;85m{SHOWN}\x1b[0m\n"),
    (["convert", "--to", "ansi", "--json", HOSTILE], f"\x1b[38;2;255;85;85m{SHOWN}\x1b[0m\n"),
    (["show", "--json", "--color", "never", "--raw", HOSTILE], f"{SHOWN}\n"),
    (["convert", "--to", "plain", "--json", "--raw", HOSTILE], f"{SHOWN}\n"),
    (["convert", "--to", "json", "--json", '{"text":"\\u007f\\u0085"}'], '{"text":"\\x7f\\x85"}\n'),
    (["strip", "--raw", "§ca\x1b[2J\rb\nc"], "a\\x1b[2J\\x0db\nc\n"),
])
def test_a_terminal_never_gets_control_characters(args, shown):
    assert on_terminal(args) == (0, shown, "")


def test_no_png_to_a_terminal():
    code, shown, err = on_terminal(["render", "x", "-o", "-"])
    assert (code, shown) == (1, "")
    assert err.startswith("vorlet render: error: will not write a PNG to a terminal")


@pytest.mark.parametrize("args, redirect, message", [
    (["convert", "--to", "plain", "x"], ">/dev/full", "cannot write standard output: No space"),
    (["strip", "x"], ">/dev/full", "cannot write standard output: No space"),
    (["render", "x", "-o", "-"], ">/dev/full", "cannot write standard output: No space"),
    (["show", "hi"], ">&-", "standard output is closed"),
    (["render", "x", "-o", "-"], ">&-", "standard output is closed"),
    (["strip", "-"], "<&-", "standard input is closed"),
    (["show", "--json", "-"], "<&-", "standard input is closed"),
    (["show", "--json", "["], "2>&-", None),  # nowhere to say it: only the status tells
])
def test_unusable_standard_streams(args, redirect, message):
    proc = subprocess.run(["sh", "-c", f'exec "$@" {redirect}', "sh", sys.executable, "-m",
                           "vorlet_cli", *args], stdin=subprocess.DEVNULL,
                          capture_output=True, env=program_env(), timeout=60)
    assert (proc.returncode, proc.stdout) == (1, b"")
    err = proc.stderr.decode()
    if message is None:
        assert err == ""
    else:
        assert err.startswith(f"vorlet {args[0]}: error: {message}") and err.count("\n") == 1


def test_the_scaled_picture_is_bounded(tmp_path):
    # ~119 GB once scaled. The address-space limit keeps a regression from taking the machine
    # down with it: it then ends in a MemoryError rather than this message. (ASan reserves
    # terabytes of address space at start, so there the limit would stop Python itself.)
    sanitized = "libasan" in os.environ.get("LD_PRELOAD", "")
    out = tmp_path / "x.png"
    proc = subprocess.run(
        [sys.executable, "-m", "vorlet_cli", "render", "W" * 12, "--size", "1024", "--scale", "64",
         "-o", str(out)], capture_output=True, text=True, env=program_env(), timeout=120,
        preexec_fn=None if sanitized else
        lambda: resource.setrlimit(resource.RLIMIT_AS, (8 << 30, 8 << 30)))
    assert (proc.returncode, proc.stdout, out.exists()) == (1, "", False)
    assert proc.stderr.startswith("vorlet render: error: the picture would be ")
    assert proc.stderr.endswith(" pixels, more than 65536 a side (lower --scale or --size, "
                                "or wrap with --max-width)\n")


def test_console_script(tmp_path):
    script = shutil.which("vorlet", path=os.path.dirname(sys.executable))
    if script is None:
        pytest.skip("the console script is not installed (pip install . puts it beside python)")
    out = tmp_path / "x.png"
    proc = subprocess.run([script, "render", "§6x", "--scale", "2", "-o", str(out)],
                          capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    assert png(out).width > 0


def test_render_example_still_runs(tmp_path):
    example = ROOT / "examples" / "render.py"
    out = tmp_path / "ex.png"
    proc = subprocess.run([sys.executable, str(example), "§6Hello", "--shadow", "-o", str(out)],
                          capture_output=True, text=True, env=program_env(), timeout=60)
    assert proc.returncode == 0, proc.stderr
    assert proc.stderr == f"wrote {out} ({png(out).width}x{png(out).height})\n"
