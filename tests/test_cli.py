"""The `vorlet` command-line tool, run in-process through main() and as a program."""
import contextlib
import io
import os
import pathlib
import resource
import shutil
import struct
import subprocess
import sys
import tty

import pytest
import vorlet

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


def test_render_without_pillow_says_how_to_get_it(capsys, monkeypatch, tmp_path):
    monkeypatch.setitem(sys.modules, "PIL", None)
    code, out, err = run(capsys, monkeypatch, ["render", "x", "-o", str(tmp_path / "x.png")])
    assert code == 1 and "pip install 'vorlet[cli]'" in err and err.count("\n") == 1
    assert not (tmp_path / "x.png").exists()


def png(path):
    with PIL.open(path) as image:
        assert image.format == "PNG"
        return image.convert("RGBA")


@pytest.mark.parametrize("text, size, shadow, max_width, as_json", [
    ("§6Hello §b§lworld", 16, False, None, False),
    ("§6Hello §b§lworld", 16, True, None, False),
    ("§lvery wide bold text " * 6, 16, True, None, False),
    ("§o" + "italic\n" * 5 + "§llast", 12, False, None, False),
    ("日本語のテキスト and more", 32, True, None, False),
    ("wrapped §ltext " * 8, 16, False, 60, False),
    ("§cred §lbold §rand a line long enough to wrap", 16, False, 120, False),
    # "§" in span text is drawn, although measuring legacy text skips it as a code.
    ('{"text":"§§§§§§§§§§"}', 16, False, None, True),
    ('{"text":"§§§§§§","bold":true,"italic":true}', 16, True, 40, True),
    ('{"text":"Hi","color":"gold","extra":[{"text":" there","bold":true}]}', 16, False, None, True),
])
def test_render_crops_to_the_whole_text(capsys, monkeypatch, tmp_path, text, size, shadow,
                                        max_width, as_json):
    out = tmp_path / "t.png"
    args = ["render", text, "--size", str(size), "-o", str(out)]
    args += ["--shadow"] * shadow + ["--json"] * as_json
    args += ["--max-width", str(max_width)] if max_width else []
    code, stdout, err = run(capsys, monkeypatch, args)
    assert code == 0 and err == ""
    image = png(out)
    assert stdout == f"wrote {out} ({image.width}x{image.height})\n"
    # The same text on a canvas far larger than needed: nothing may be cut off.
    v = vorlet.Vorlet.parse_json(text) if as_json else vorlet.Vorlet.parse(text)
    full = vorlet.render(vorlet.FontSystem.modern(), v, 3000, 800,
                         vorlet.LayoutOptions(size, max_width, shadow))
    reference = PIL.frombytes("RGBA", (full.width, full.height), full.data())
    reference = reference.crop(reference.getbbox())
    margin = max(int(size) // 4, 2)
    assert image.size == (reference.width + 2 * margin, reference.height + 2 * margin)
    inner = image.crop((margin, margin, image.width - margin, image.height - margin))
    assert inner.tobytes() == reference.tobytes()
    assert image.getbbox() == (margin, margin, image.width - margin, image.height - margin)
    if max_width:  # wrapped for real: several lines, none much wider than the limit
        assert reference.height > size + 2 and reference.width <= max_width + size


def test_render_scale_and_background(capsys, monkeypatch, tmp_path):
    one, three = tmp_path / "1.png", tmp_path / "3.png"
    base = ["render", "§cA§9b", "--background", "#202030"]
    assert run(capsys, monkeypatch, [*base, "-o", str(one)])[0] == 0
    assert run(capsys, monkeypatch, [*base, "--scale", "3", "-o", str(three)])[0] == 0
    small, big = png(one), png(three)
    assert big.size == (small.width * 3, small.height * 3)
    # Nearest-neighbour: every pixel becomes a 3x3 block of itself, no blended edges.
    assert big.tobytes() == small.resize(big.size, PIL.Resampling.NEAREST).tobytes()
    assert small.getpixel((0, 0)) == (0x20, 0x20, 0x30, 255)
    colors = {c for _, c in small.getcolors(small.width * small.height)}
    assert colors >= {(255, 85, 85, 255), (85, 85, 255, 255)}


def test_render_empty_text_gives_a_blank_margin(capsys, monkeypatch, tmp_path):
    out = tmp_path / "e.png"
    assert run(capsys, monkeypatch, ["render", "", "-o", str(out)])[0] == 0
    image = png(out)
    assert image.size == (8, 8) and image.getbbox() is None


def test_render_to_standard_output(monkeypatch):
    buffer = io.BytesIO()
    monkeypatch.setattr(sys, "stdout", io.TextIOWrapper(buffer))
    assert vorlet_cli.main(["render", "x", "-o", "-"]) == 0
    assert buffer.getvalue().startswith(b"\x89PNG\r\n\x1a\n")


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
]


@pytest.mark.parametrize("size, shadow", [(16, False), (16, True), (13.7, True), (7, False)])
@pytest.mark.parametrize("text, as_json, max_width", TRICKY_TEXTS)
def test_canvas_holds_everything_drawn(text, as_json, max_width, size, shadow):
    # render() draws from the top-left corner; the canvas size decides the right and bottom.
    # Glyphs leave gaps, so what a short canvas cuts off need not touch its edge: compare with
    # the same text on a canvas far larger than any of these need.
    fonts = vorlet.FontSystem.modern()
    v = vorlet.Vorlet.parse_json(text) if as_json else vorlet.Vorlet.parse(text)
    w, h = vorlet_cli.canvas_size(fonts, v, size, max_width, shadow)
    full = vorlet.render(fonts, v, 2000, 1200, vorlet.LayoutOptions(size, max_width, shadow))
    box = PIL.frombytes("RGBA", (full.width, full.height), full.data()).getbbox()
    assert box is not None and box[2] < min(w, 2000) and box[3] < min(h, 1200)


FONTS_DIR = pathlib.Path(os.environ.get("VORLET_FONTS_DIR", ROOT / "fonts" / "out"))


def glyph_boxes(face):
    """(name, advance, yMin, xMax) of each glyph with an outline, read from the glyph headers."""
    glyf, loca, metrics = face.reader["glyf"], list(face["loca"]), face["hmtx"].metrics
    for name, start, end in zip(face.getGlyphOrder(), loca, loca[1:]):
        if end > start:
            _, _, ymin, xmax, _ = struct.unpack_from(">5h", glyf, start)
            yield name, metrics[name][0], ymin, xmax


@pytest.mark.parametrize("slot", ["regular", "bold", "italic", "bold_italic"])
def test_the_faces_keep_within_the_canvas_allowances(slot):
    ttLib = pytest.importorskip("fontTools.ttLib")
    paths = {s: FONTS_DIR / f"{s}.ttf" for s in ("regular", slot)}
    if not all(p.exists() for p in paths.values()):
        pytest.skip(f"faces not built in {FONTS_DIR} (set VORLET_FONTS_DIR)")
    regular, face = (ttLib.TTFont(paths[s], lazy=True) for s in ("regular", slot))
    em = face["head"].unitsPerEm
    below = (1 - vorlet.FontSystem.modern().ascent_ratio()) * em
    advances, regular_advances = face["hmtx"].metrics, regular["hmtx"].metrics
    widening = max(advances[name][0] - regular_advances[name][0] for name in advances)
    assert widening <= vorlet_cli.BOLD_WIDENING_EM * em
    for name, advance, ymin, xmax in glyph_boxes(face):
        assert xmax - advance <= vorlet_cli.INK_OVERHANG_EM * em, name
        assert -ymin <= below, name
    section = regular.getBestCmap()[ord("§")]
    assert regular_advances[section][0] <= vorlet_cli.WIDEST_ADVANCE_EM * em


@pytest.mark.parametrize("available, scale, refused", [
    (10**9, 64, False),
    (2 << 20, 64, True),  # the scaled picture does not fit
    (1000, 1, True),      # nor does the canvas before scaling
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
        assert (code, err, out.exists()) == (0, "", True)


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
    assert proc.stdout == f"wrote {out} ({png(out).width}x{png(out).height})\n"
