"""render(), LayoutOptions and RenderResult: the pixels, clipping, refused canvases, argument errors."""
import inspect
import os
import re
import subprocess
import sys

import numpy as np
import pytest
import vorlet
from conftest import raises_exactly

INF = float("inf")
NAN = float("nan")
WHITE = (255, 255, 255)
SHADOW_OF_WHITE = (63, 63, 63)

# "A" in the regular face at size 12: one font pixel is one canvas pixel, so coverage is 0 or 255.
A_12 = """
.###.
#...#
#####
#...#
#...#
#...#
#...#
"""


def picture(rows):
    return np.array([[c == "#" for c in line] for line in rows.strip().splitlines()])


@pytest.fixture(scope="module")
def fs():
    return vorlet.FontSystem.modern()


@pytest.fixture
def draw(fs):
    """Renders a Vorlet or legacy text and returns the canvas as a (height, width, 4) array."""

    def run(text, width=16, height=16, size=12, max_width=None, shadow=False):
        if isinstance(text, str):
            text = vorlet.Vorlet.parse(text)
        result = vorlet.render(fs, text, width, height, vorlet.LayoutOptions(size, max_width, shadow))
        return np.frombuffer(result.data(), np.uint8).reshape(height, width, 4)

    return run


def literal(text):
    """One uncoloured span holding `text` as is, codes and control characters included."""
    return vorlet.Vorlet().add(text).build()


def colours(a):
    """The set of RGB triples of the pixels that have any alpha."""
    return {tuple(int(v) for v in p[:3]) for p in a[a[..., 3] > 0]}


# ---- the canvas ------------------------------------------------------------------------------

@pytest.mark.parametrize("text", [vorlet.Vorlet(), vorlet.Vorlet.parse(""), vorlet.Vorlet.parse("§l§c")])
def test_empty_text_leaves_a_zero_canvas(fs, text):
    result = vorlet.render(fs, text, 7, 5, vorlet.LayoutOptions(12, None, True))
    assert result.data() == bytes(7 * 5 * 4)


@pytest.mark.parametrize("width, height", [(0, 0), (0, 16), (16, 0), (4294967295, 0), (0, 4294967295)])
def test_zero_sized_canvas(fs, width, height):
    result = vorlet.render(fs, vorlet.Vorlet.parse("AAA"), width, height, vorlet.LayoutOptions(12))
    assert (result.width, result.height) == (width, height)
    assert result.data() == result.to_bytes() == b""


@pytest.mark.parametrize("width, height", [(1, 1), (3, 7), (16, 16), (100, 3)])
def test_data_is_a_fresh_copy_of_the_whole_canvas(fs, width, height):
    result = vorlet.render(fs, vorlet.Vorlet.parse("§6Hi"), width, height, vorlet.LayoutOptions(12, None, True))
    first, second = result.data(), result.data()
    assert type(first) is bytes and len(first) == width * height * 4
    assert first == second == result.to_bytes()
    assert first is not second
    assert type(result.width) is int and (result.width, result.height) == (width, height)


# ---- one glyph and its shadow ----------------------------------------------------------------

def test_glyph_box_without_shadow(draw):
    a = draw("A")
    ink = a[..., 3] > 0
    expected = np.zeros((16, 16), bool)
    expected[2:9, 0:5] = picture(A_12)  # baseline 9 = 0.75 x 12
    assert (ink == expected).all()
    assert colours(a) == {WHITE}
    assert not a[~ink].any()
    # Straight alpha: the colour stays whole and alpha is the coverage, here always full because
    # at size 12 a design pixel is exactly one canvas pixel.
    assert set(a[ink][:, 3]) == {255}


def test_antialiased_glyph_keeps_its_colour_whole(draw):
    a = draw("§eA", size=16)
    alpha = a[..., 3]
    assert colours(a) == {(255, 255, 85)}
    assert set(np.unique(alpha)) - {0, 255}, "size 16 is not pixel-aligned and should be antialiased"
    assert not a[alpha == 0].any()


def test_shadow_box(draw):
    a = draw("A", shadow=True)
    glyph = np.zeros((16, 16), bool)
    glyph[2:9, 0:5] = picture(A_12)
    shadow = np.zeros((16, 16), bool)
    shadow[3:10, 1:6] = picture(A_12)  # offset 1.5, truncated to 1
    expected = np.zeros((16, 16, 4), np.uint8)
    expected[shadow] = SHADOW_OF_WHITE + (255,)
    expected[glyph] = WHITE + (255,)
    assert (a == expected).all()


@pytest.mark.parametrize("size, offset", [(4, 1), (8, 1), (12, 1), (16, 2), (24, 3), (32, 4)])
def test_shadow_offset(draw, size, offset):
    # max(size / 8, 1): at size 4 the rule's minimum of one pixel applies.
    plain = draw("A", 48, 48, size)
    shaded = draw("A", 48, 48, size, shadow=True)
    copy = np.zeros_like(plain)
    copy[offset:, offset:] = plain[:-offset, :-offset]
    uncovered = plain[..., 3] == 0
    assert (shaded[uncovered][:, 3] == copy[uncovered][:, 3]).all()
    assert colours(shaded[uncovered & (copy[..., 3] > 0)]) == {SHADOW_OF_WHITE}
    assert (shaded[plain[..., 3] == 255] == 255).all()


# ---- lines -----------------------------------------------------------------------------------

def test_max_width_puts_each_glyph_on_its_own_line(draw):
    a = draw("AAA", 16, 48, max_width=10)
    one = draw("A", 16, 14)
    rows = np.nonzero(a[..., 3].any(axis=1))[0]
    assert list(rows) == [*range(2, 9), *range(16, 23), *range(30, 37)]  # baselines 9, 23, 37
    for top in (0, 14, 28):
        assert (a[top:top + 14] == one).all()


def test_newline_and_wrap_agree(draw):
    assert (draw("AAA", 16, 48, max_width=10) == draw("A\nA\nA", 16, 48)).all()


LONG = vorlet.Vorlet.parse("Hello there, " * 8)  # 800 px wide at size 16, twice the canvas


def render_long(fs, options):
    return vorlet.render(fs, LONG, 400, 40, options).data()


@pytest.mark.parametrize("make, same_as", [
    (lambda: vorlet.LayoutOptions(16, None), lambda: vorlet.LayoutOptions(16)),
    (lambda: vorlet.LayoutOptions(16, max_width=None, shadow=False), lambda: vorlet.LayoutOptions(16)),
    (lambda: vorlet.LayoutOptions(16, None, True), lambda: vorlet.LayoutOptions(16, shadow=True)),
    (lambda: vorlet.LayoutOptions(size=16.0, shadow=True), lambda: vorlet.LayoutOptions(16, None, True)),
])
def test_equivalent_layout_options(fs, make, same_as):
    assert render_long(fs, make()) == render_long(fs, same_as())


@pytest.mark.parametrize("shadow", [False, True])
def test_no_wrapping_without_max_width(fs, shadow):
    a = np.frombuffer(render_long(fs, vorlet.LayoutOptions(16, None, shadow)), np.uint8).reshape(40, 400, 4)
    assert a[:, 390:].any()  # the line runs on to the right edge
    assert not a[20:].any()  # and no second line starts at row 18
    assert (SHADOW_OF_WHITE in colours(a)) is shadow


def test_canvas_width_breaks_nothing(draw):
    wide = draw("ABCDEFGH", 80, 20)
    narrow = draw("ABCDEFGH", 20, 20)
    assert (narrow == wide[:, :20]).all()
    assert not wide[14:].any()


# ---- colours and styles ----------------------------------------------------------------------

@pytest.mark.parametrize("text, glyph, shadow", [
    ("A", WHITE, (63, 63, 63)),
    ("§cA", (255, 85, 85), (63, 21, 21)),
    ("§6A", (255, 170, 0), (63, 42, 0)),
    ("§0A", (0, 0, 0), (0, 0, 0)),
    (vorlet.Vorlet().add("A").color("#123456").build(), (0x12, 0x34, 0x56), (4, 13, 21)),
    (vorlet.Vorlet.parse_json('{"text":"A","color":"#FF8001"}'), (255, 128, 1), (63, 32, 0)),
    (vorlet.Vorlet.parse_json('{"text":"A","color":"aqua"}'), (85, 255, 255), (21, 63, 63)),
])
def test_colours(draw, text, glyph, shadow):
    plain = draw(text)
    assert colours(plain) == {glyph}
    shaded = draw(text, shadow=True)
    glyph_only = plain[..., 3] > 0
    assert colours(shaded[glyph_only]) == {glyph}
    assert colours(shaded[~glyph_only]) == {shadow}


@pytest.mark.parametrize("text", ["§nA§mB§kC", "§n§m§kABC", "§kA§nB§mC"])
def test_decorations_draw_nothing_of_their_own(draw, text):
    assert (draw(text, 24, 16, shadow=True) == draw("ABC", 24, 16, shadow=True)).all()


def test_decorations_from_the_builder(draw):
    styled = vorlet.Vorlet().add("Hi").underlined().strikethrough().obfuscated().build()
    assert (draw(styled, 24, 16) == draw("Hi", 24, 16)).all()


def test_each_face_is_its_own(draw):
    faces = {code: draw(code + "A") for code in ("", "§l", "§o", "§l§o")}
    keys = list(faces)
    for i, a in enumerate(keys):
        for b in keys[i + 1:]:
            assert not (faces[a] == faces[b]).all(), (a, b)
    columns = {code: np.nonzero(a[..., 3].any(axis=0))[0] for code, a in faces.items()}
    assert list(columns[""]) == [0, 1, 2, 3, 4]
    assert list(columns["§l"]) == [0, 1, 2, 3, 4, 5]  # bold is a wider face, not a second pass


def test_bold_advances_by_the_bold_face(draw):
    # Bold "A" advances 7 px at size 12, so the next glyph starts at column 7, not 6.
    a = draw(vorlet.Vorlet().add("A").bold().then("A").build(), 24, 16)
    assert list(np.nonzero(a[..., 3].any(axis=0))[0]) == [0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11]


def test_section_sign_in_a_span_is_an_ordinary_glyph(draw):
    a = draw(literal("§lA"), 24, 16)
    assert (a[:, :6] == draw(literal("§"), 6, 16)).all()
    # "§", "l" and a regular "A": nothing is skipped and the face does not switch.
    assert (a[:, 6:] != 0).any()
    assert not (a == draw(vorlet.Vorlet.parse("§lA"), 24, 16)).all()


# ---- what draws nothing ----------------------------------------------------------------------

CONTROLS = [chr(c) for c in (*range(0x00, 0x20), *range(0x7F, 0xA0))]


@pytest.mark.parametrize("ch", CONTROLS, ids=lambda c: f"U+{ord(c):04X}")
def test_control_characters_draw_nothing(draw, ch):
    assert not draw(literal(ch * 3), shadow=True).any()
    if ch != "\n":
        # Nor do they take room: the glyph after one is where it would be without it.
        assert (draw(literal(ch + "A" + ch)) == draw("A")).all()


@pytest.mark.parametrize("blank, advance", [(" ", 4), ("\xa0", 4), ("  \xa0\xa0", 17)])
def test_blanks_advance_without_drawing(draw, blank, advance):
    # Two spaces are 9.6 px at size 12; with two 4 px no-break spaces the pen is at 17.6.
    assert not draw(literal(blank), shadow=True).any()
    shifted = draw(literal(blank + "A"), 24, 16)
    assert (shifted[:, advance:advance + 5] == draw("A", 5, 16)).all()
    assert not shifted[:, :advance].any()


def test_unmapped_character_draws_the_missing_glyph(draw):
    a = draw(literal("\ue000"))
    box = np.zeros((16, 16), bool)
    box[1:9, 0:5] = True
    box[2:8, 1:4] = False
    assert ((a[..., 3] > 0) == box).all()


# ---- clipping --------------------------------------------------------------------------------

def test_clipped_at_the_top(draw):
    # "É" reaches above the line top; on line 2 it is whole, 14 rows lower.
    whole = draw(literal("\nÉ"), 8, 40)
    first = draw(literal("É"), 8, 40)
    assert whole[13].any()  # the row that lands at -1 on the first line
    assert (first[:40 - 14] == whole[14:]).all()


def test_clipped_at_the_left(draw):
    # Italic "A" starts one column left of its pen; a 4 px no-break space shows that column.
    whole = draw(vorlet.Vorlet().add("\xa0").then("A").italic().build(), 16, 16)
    first = draw("§oA", 16, 16)
    assert whole[:, 3].any()
    assert (first[:, :12] == whole[:, 4:]).all()


@pytest.mark.parametrize("width, height", [(1, 1), (3, 5), (11, 9), (16, 4), (2, 40), (7, 30)])
def test_clipped_at_the_right_and_bottom(draw, width, height):
    text = "§cAB§l§oC\n§6gjy\n§9WM"
    big = draw(text, 48, 48, shadow=True)
    assert (draw(text, width, height, shadow=True) == big[:height, :width]).all()


def test_lines_below_the_canvas_draw_nothing(draw):
    assert not draw("A", 16, 2).any()
    assert not draw("\n\n\nA", 16, 16, shadow=True).any()


# ---- sizes and widths that are not ordinary ---------------------------------------------------

@pytest.mark.parametrize("size", [NAN, INF, -INF, -12, 0, 1e-30, 1e30, 1e300])
@pytest.mark.parametrize("shadow", [False, True])
def test_unusable_sizes_draw_nothing(draw, size, shadow):
    assert not draw("§lHi §oyou\nA", 32, 32, size=size, shadow=shadow).any()


@pytest.mark.parametrize("max_width, same_as", [
    (NAN, "ABC"),  # no comparison with NaN is true: nothing breaks
    (INF, "ABC"),
    (1e30, "ABC"),
    (1e300, "ABC"),
    (12, "AB\nC"),  # 6 + 6 is not greater than 12
    (11.9, "A\nB\nC"),
    (0, "A\nB\nC"),
    (-5, "A\nB\nC"),
    (-INF, "A\nB\nC"),
])
def test_unusual_max_widths(draw, max_width, same_as):
    assert (draw("ABC", 24, 48, max_width=max_width) == draw(same_as, 24, 48)).all()


def test_a_million_characters_on_a_small_canvas(draw):
    text = "§aA§bB§lC§rD " * 200_000
    assert (draw(text, 64, 16, shadow=True) == draw(text[:160], 64, 16, shadow=True)).all()


# ---- canvases that cannot be made --------------------------------------------------------------

REFUSE = """
import sys, vorlet
fs = vorlet.FontSystem.modern()
try:
    vorlet.render(fs, vorlet.Vorlet.parse("A"), {w}, {h}, vorlet.LayoutOptions(12))
except Exception as e:
    print(type(e).__name__, e, sep="|")
# The process carries on: a normal render still works.
print(len(vorlet.render(fs, vorlet.Vorlet.parse("A"), 4, 4, vorlet.LayoutOptions(12)).data()))
"""


def refusal(width, height):
    """What render of a width x height canvas raised in a fresh process, as (name, text)."""
    out = subprocess.run([sys.executable, "-c", REFUSE.format(w=width, h=height)],
                         capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    refused, after = out.stdout.splitlines()
    assert after == "64"
    name, text = refused.split("|")
    return name, text


@pytest.mark.parametrize("width, height, message", [
    (4294967295, 4294967295, r"capacity overflow"),
    (2 ** 31, 2 ** 30, r"capacity overflow"),  # exactly 2**63 bytes
    (2 ** 31, 2 ** 29, r"canvas of 4611686018427387904 bytes exceeds physical memory \(\d+ bytes\)"),
])
def test_refused_canvas(width, height, message):
    name, text = refusal(width, height)
    assert name == "MemoryError"
    assert re.fullmatch(message, text)


def test_refused_canvas_within_physical_memory():
    # Within 16 KiB of all the memory there is, so never what is left (the kernel holds more):
    # it fits the machine, not what it has free, whatever the rest of the machine is doing.
    physical = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    width = 4096
    height = physical // (width * 4)
    name, text = refusal(width, height)
    assert name == "MemoryError"
    assert re.fullmatch(rf"canvas of {width * height * 4} bytes exceeds available memory "
                        r"\(\d+ bytes\)", text)


# ---- arguments -------------------------------------------------------------------------------

V = vorlet.Vorlet.parse("A")
O = vorlet.LayoutOptions(12)
FAKE_NUMPY_BOOL = type("bool_", (), {"__module__": "numpy"})()
FAKE_NUMPY_BOOL2 = type("bool", (), {"__module__": "numpy"})()


@pytest.mark.parametrize("call, exc, message", [
    (lambda f: vorlet.render(), TypeError,
     "render() missing 5 required positional arguments: 'font_system', 'text', 'width', 'height', and 'options'"),
    (lambda f: vorlet.render(f, V, 1, 1), TypeError,
     "render() missing 1 required positional argument: 'options'"),
    (lambda f: vorlet.render(f, V, 1, 1, O, 1), TypeError,
     "render() takes 5 positional arguments but 6 were given"),
    (lambda f: vorlet.render(f, V, 1, 1, opts=O), TypeError,
     "render() got an unexpected keyword argument 'opts'"),
    (lambda f: vorlet.render(f, V, 1, 1, O, width=1), TypeError,
     "render() got multiple values for argument 'width'"),
    (lambda f: vorlet.render(None, V, 1, 1, O), TypeError,
     "argument 'font_system': 'NoneType' object cannot be converted to 'FontSystem'"),
    (lambda f: vorlet.render(f, "A", 1, 1, O), TypeError,
     "argument 'text': 'str' object cannot be converted to 'Vorlet'"),
    (lambda f: vorlet.render(f, V, 1, 1, 12), TypeError,
     "argument 'options': 'int' object cannot be converted to 'LayoutOptions'"),
    (lambda f: vorlet.render(f, V, 3.0, 1, O), TypeError,
     "argument 'width': 'float' object cannot be interpreted as an integer"),
    (lambda f: vorlet.render(f, V, 1, "1", O), TypeError,
     "argument 'height': 'str' object cannot be interpreted as an integer"),
    # Conversion runs in parameter order: the first bad argument is the one reported.
    (lambda f: vorlet.render(f, "A", 3.0, 1, None), TypeError,
     "argument 'text': 'str' object cannot be converted to 'Vorlet'"),
    (lambda f: vorlet.render(f, V, -1, 1, O), OverflowError, "out of range integral type conversion attempted"),
    (lambda f: vorlet.render(f, V, 4294967296, 1, O), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda f: vorlet.render(f, V, 1, -1, O), OverflowError, "out of range integral type conversion attempted"),
    (lambda f: vorlet.LayoutOptions(), TypeError,
     "LayoutOptions.__new__() missing 1 required positional argument: 'size'"),
    (lambda f: vorlet.LayoutOptions(1, 2, 3, 4), TypeError,
     "LayoutOptions.__new__() takes from 1 to 3 positional arguments but 4 were given"),
    (lambda f: vorlet.LayoutOptions(1, width=3), TypeError,
     "LayoutOptions.__new__() got an unexpected keyword argument 'width'"),
    (lambda f: vorlet.LayoutOptions(1, size=3), TypeError,
     "LayoutOptions.__new__() got multiple values for argument 'size'"),
    (lambda f: vorlet.LayoutOptions("1"), TypeError, "argument 'size': must be real number, not str"),
    (lambda f: vorlet.LayoutOptions(None), TypeError, "argument 'size': must be real number, not NoneType"),
    (lambda f: vorlet.LayoutOptions(1, "1"), TypeError, "argument 'max_width': must be real number, not str"),
    (lambda f: vorlet.LayoutOptions(2 ** 2000), OverflowError, "int too large to convert to float"),
    (lambda f: vorlet.LayoutOptions(16, shadow=1), TypeError,
     "argument 'shadow': 'int' object cannot be converted to 'bool'"),
    (lambda f: vorlet.LayoutOptions(16, None, None), TypeError,
     "argument 'shadow': 'NoneType' object cannot be converted to 'bool'"),
    (lambda f: vorlet.LayoutOptions(16, None, FAKE_NUMPY_BOOL), TypeError,
     "argument 'shadow': object of type '<class 'numpy.bool_'>' does not define a '__bool__' conversion"),
    (lambda f: vorlet.LayoutOptions(16, None, FAKE_NUMPY_BOOL2), TypeError,
     "argument 'shadow': object of type '<class 'numpy.bool'>' does not define a '__bool__' conversion"),
    (lambda f: vorlet.RenderResult(), TypeError, "No constructor defined for RenderResult"),
])
def test_argument_errors(fs, call, exc, message):
    raises_exactly(lambda: call(fs), exc, message)


def test_integer_beyond_64_bits_is_the_interpreters_error(fs):
    with pytest.raises(OverflowError) as info:
        vorlet.render(fs, V, 2 ** 70, 1, O)
    assert not str(info.value).startswith("argument")
    assert str(info.value) != "out of range integral type conversion attempted"


@pytest.mark.parametrize("width, height, nbytes", [
    (True, True, 4),
    (0, 0, 0),
    (4294967295, 0, 0),
    (np.int64(2), np.uint8(3), 2 * 3 * 4),
])
def test_accepted_canvas_sizes(fs, width, height, nbytes):
    result = vorlet.render(fs, V, width, height, O)
    assert (result.width, result.height) == (int(width), int(height))
    assert len(result.data()) == nbytes


def test_keyword_arguments(fs, draw):
    result = vorlet.render(font_system=fs, text=V, width=16, height=16,
                           options=vorlet.LayoutOptions(size=12, max_width=None, shadow=False))
    assert np.frombuffer(result.data(), np.uint8).reshape(16, 16, 4).tobytes() == draw("A").tobytes()


@pytest.mark.parametrize("shadow, draws_shadow", [
    (np.True_, True),
    (np.False_, False),
    (True, True),
])
def test_numpy_booleans(draw, fs, shadow, draws_shadow):
    result = vorlet.render(fs, V, 16, 16, vorlet.LayoutOptions(12, None, shadow))
    assert (result.data() == draw("A", shadow=True).tobytes()) is draws_shadow


@pytest.mark.parametrize("size, max_width", [(1e300, None), (12, 1e300), (np.float32(12), np.float64(10)), (12, 10)])
def test_float_conversions_are_accepted(size, max_width):
    assert type(vorlet.LayoutOptions(size, max_width)) is vorlet.LayoutOptions


def test_layout_options_has_no_attributes():
    o = vorlet.LayoutOptions(12, 10, True)
    for name in ("size", "max_width", "shadow"):
        assert not hasattr(o, name)
    with pytest.raises(AttributeError):
        o.size = 16


def test_render_result_is_read_only(fs):
    result = vorlet.render(fs, V, 2, 3, O)
    for name in ("width", "height"):
        with pytest.raises(AttributeError):
            setattr(result, name, 5)
        with pytest.raises(AttributeError):
            delattr(result, name)
    with pytest.raises(AttributeError):
        result.extra = 1
    assert (result.width, result.height) == (2, 3)


@pytest.mark.parametrize("obj, signature", [
    (vorlet.render, "(font_system, text, width, height, options)"),
    (vorlet.LayoutOptions, "(size, max_width=None, shadow=False)"),
    (vorlet.RenderResult.data, "($self)"),
    (vorlet.RenderResult.to_bytes, "($self)"),
])
def test_text_signatures(obj, signature):
    assert obj.__text_signature__ == signature
    assert not obj.__doc__


def test_layout_options_signature_is_introspectable():
    assert str(inspect.signature(vorlet.LayoutOptions)) == "(size, max_width=None, shadow=False)"
