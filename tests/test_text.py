"""The text model, legacy codes and the span builder."""
import pytest
import vorlet
from conftest import span_rows

N = (False,) * 5
B = (True, False, False, False, False)
I = (False, True, False, False, False)
BI = (True, True, False, False, False)
ALL = (True,) * 5
DEFAULT_STYLE = "Style(bold=false, italic=false, underlined=false, strikethrough=false, obfuscated=false)"


# ---- reading legacy text ---------------------------------------------------------------------

@pytest.mark.parametrize("text, spans", [
    ("", []),
    ("§r§l", []),
    ("plain", [("plain", None, N)]),
    ("§cHello §lWorld", [("Hello ", "red", N), ("World", "red", B)]),
    ("§lBold §cRed", [("Bold ", None, B), ("Red", "red", N)]),
    ("§LBold", [("Bold", None, B)]),
    ("§Ｌx", [("x", None, N)]),
    ("a§zb", [("a", None, N), ("b", None, N)]),
    ("abc§", [("abc§", None, N)]),
    ("§", [("§", None, N)]),
    ("§a§", [("§", "green", N)]),
    ("§§x", [("x", None, N)]),
    ("a§§", [("a", None, N)]),
    ("a§", [("a§", None, N)]),
    ("§l§o§n§m§kx", [("x", None, ALL)]),
    ("§l§ox§ry", [("x", None, BI), ("y", None, N)]),
    ("§AX§Fy", [("X", "green", N), ("y", "white", N)]),
    ("§9\x00§\x00x", [("\x00", "blue", N), ("x", "blue", N)]),
    ("§\n😀§😀é", [("😀", None, N), ("é", None, N)]),
    ("é€😀§e😀", [("é€😀", None, N), ("😀", "yellow", N)]),
])
def test_parse(text, spans):
    assert span_rows(vorlet.Vorlet.parse(text)) == spans


def test_parse_of_huge_and_code_only_texts():
    big = "§a" + "x" * 10_000_000
    assert len(vorlet.Vorlet.parse(big)) == 10_000_000
    assert vorlet.Vorlet.parse("§a§l" * 100_000).spans() == []


# ---- writing legacy text ---------------------------------------------------------------------

@pytest.mark.parametrize("rows, legacy", [
    ([], ""),
    ([("Hello ", "red", ""), ("World", "red", "b")], "§cHello §c§lWorld"),
    ([("x", "#123456", "i")], "§ox"),
    ([("x", None, "biusk")], "§l§o§n§m§kx"),
    ([("a§cb", None, "")], "a§cb"),
    ([("", "gold", "b")], "§6§l"),
])
def test_to_legacy(build, rows, legacy):
    assert build(*rows).to_legacy() == legacy


@pytest.mark.parametrize("text", ["§cHello §lWorld", "§6§lA§r", "§a§lx§b§oy§fz", "§0a§1b"])
def test_named_colour_spans_survive_a_round_trip(text):
    v = vorlet.Vorlet.parse(text)
    assert span_rows(vorlet.Vorlet.parse(v.to_legacy())) == span_rows(v)


def test_uncoloured_span_inherits_on_read_back(build):
    v = build(("a", "red", "b"), ("b", None, "i"), ("c", "#010203", ""))
    assert span_rows(vorlet.Vorlet.parse(v.to_legacy())) == [("a", "red", B), ("bc", "red", BI)]


# ---- stripping and counting ------------------------------------------------------------------

@pytest.mark.parametrize("text, stripped, count", [
    ("", "", 0),
    ("§cHello §lWorld§", "Hello World", 11),
    ("§", "", 0),
    ("a§§", "a", 1),
    ("a§", "a", 1),
    ("é§aü", "éü", 2),
    ("§😀x😀", "x😀", 2),
    ("\x00§\x00\x00", "\x00\x00", 2),
    ("§" * 7, "", 0),
    ("§" * 6 + "x", "x", 1),
    ("no codes at all", "no codes at all", 15),
])
def test_strip_and_count(text, stripped, count):
    assert vorlet.strip_codes(text) == stripped
    assert vorlet.count_visible_chars(text) == count


# ---- the model's Python surface --------------------------------------------------------------

def test_empty_vorlet():
    v = vorlet.Vorlet()
    assert (v.spans(), v.plain_text(), str(v), len(v), repr(v), bool(v)) == ([], "", "", 0, "Vorlet('')", False)


def test_reprs_copy_text_unescaped(build):
    assert repr(vorlet.Vorlet.parse("it's")) == "Vorlet('it's')"
    assert repr(vorlet.Vorlet.parse("x").spans()[0]) == f"Span(text='x', color=None, style=\"{DEFAULT_STYLE}\")"
    span = build(("Hi", "green", "b")).spans()[0]
    assert repr(span) == ("Span(text='Hi', color=Some(\"Color(name='green')\"), style=\"Style(bold=true, "
                          "italic=false, underlined=false, strikethrough=false, obfuscated=false)\")")
    assert repr(build(("q", "#010203", "")).spans()[0]).startswith("Span(text='q', color=Some(\"Color(r=1, g=2, b=3)\")")
    assert repr(span.style) == repr(build(("x", None, "b")).spans()[0].style)


def test_length_counts_code_points_and_empty_spans_stay(build):
    v = build(("a", "red", ""), ("", None, ""), ("b", None, "b"))
    assert (v.plain_text(), len(v), len(v.spans())) == ("ab", 2, 3)
    assert len(vorlet.Vorlet.parse("é€😀")) == 3
    assert not build(("", None, ""))


def test_reads_hand_out_fresh_copies():
    v = vorlet.Vorlet.parse("§6§lgold")
    first, second = v.spans(), v.spans()
    assert first is not second and first[0] is not second[0]
    assert first[0].style is not first[0].style
    assert type(first[0].style.bold) is bool and first[0].style.bold
    assert span_rows(v) == [("gold", "gold", B)]


# ---- the span builder ------------------------------------------------------------------------

def test_builder_chain_leaves_its_source_unchanged():
    v = vorlet.Vorlet.parse("§cx")
    built = v.add("y").bold().build()
    assert span_rows(built) == [("x", "red", N), ("y", None, B)]
    assert span_rows(v) == [("x", "red", N)]


@pytest.mark.parametrize("chain, spans", [
    (lambda b: b, [("a", None, N)]),
    (lambda b: b.bold().then("b"), [("a", None, B), ("b", None, N)]),
    (lambda b: b.then(""), [("a", None, N), ("", None, N)]),
    (lambda b: b.color("#FF8000"), [("a", "#ff8000", N)]),
    (lambda b: b.color("nonsense"), [("a", None, N)]),
    (lambda b: b.color("red").color("nonsense"), [("a", "red", N)]),
    (lambda b: b.color("red").color("Blue"), [("a", "blue", N)]),
    (lambda b: b.italic().underlined().strikethrough().obfuscated().bold(), [("a", None, ALL)]),
])
def test_builder(chain, spans):
    assert span_rows(chain(vorlet.Vorlet().add("a")).build()) == spans


def test_add_of_empty_text_makes_an_empty_span():
    assert span_rows(vorlet.Vorlet().add("").build()) == [("", None, N)]


def test_a_builder_is_emptied_by_its_first_call():
    b = vorlet.Vorlet().add("a")
    b.bold()
    assert b.build().spans() == []
    assert b.build().spans() == []
    emptied = b.color("red").then("x").italic()
    assert type(emptied) is vorlet.SpanBuilder and emptied.build().spans() == []


def test_failed_conversion_keeps_the_builder():
    b = vorlet.Vorlet().add("a")
    with pytest.raises(TypeError):
        b.color(5)
    with pytest.raises(TypeError):
        b.then(None)
    with pytest.raises(UnicodeEncodeError):
        b.then("\ud800")
    assert span_rows(b.color("gold").build()) == [("a", "gold", N)]
