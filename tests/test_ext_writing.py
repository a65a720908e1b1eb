"""vorlet_ext's writers: lossless legacy text, HTML that is safe for any text, terminal escapes
and MiniMessage, with the round trips of the two readers they pair with."""
import html.parser
import re

import pytest
import vorlet
import vorlet_ext as ext
from hypothesis import HealthCheck, given, settings, strategies as st

from test_ext_reading import rows

SETTINGS = settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow])
COLORS = [name for name, _, _ in vorlet.named_colors()]
FLAGS = ("bold", "italic", "underlined", "strikethrough", "obfuscated")
SAMPLE = ext.read_legacy("§6§lGold §r§7and §x§1§2§3§4§5§6hex §kobf")


def made(*spans):
    """A Vorlet from (text, colour or None, flags) spans, flags as letters of 'biusk'."""
    builder = None
    for text, color, marks in spans:
        builder = vorlet.Vorlet().add(text) if builder is None else builder.then(text)
        if color:
            builder = builder.color(color)
        for mark, flag in zip("biusk", FLAGS):
            if mark in marks:
                builder = getattr(builder, flag)()
    return builder.build() if builder else vorlet.Vorlet()


def normal(v):
    """The spans with empty ones dropped and neighbours of one look merged."""
    out = []
    for text, color, flags in rows(v):
        if not text:
            continue
        if out and out[-1][1:] == (color, flags):
            out[-1] = (out[-1][0] + text, color, flags)
        else:
            out.append((text, color, flags))
    return out


# --- tables -----------------------------------------------------------------------------------

EVERY_COLOR = made(*[(c[:2], c, "") for c in COLORS])
EVERY_FLAG = made(*[(m, None, m) for m in "biusk"], ("all", "#0a0b0c", "biusk"))


@pytest.mark.parametrize("v, code_char, expected", [
    (vorlet.Vorlet(), "§", ""),
    (made(("", "red", "b")), "§", ""),
    (SAMPLE, "§", "§6§lGold §7and §x§1§2§3§4§5§6hex §kobf"),
    (SAMPLE, "&", "&6&lGold &7and &x&1&2&3&4&5&6hex &kobf"),
    (made(("a", None, "b"), ("b", None, "")), "§", "§la§rb"),
    # A colour code ends the decorations, so it takes the place of a reset.
    (made(("a", "red", "bi"), ("b", "red", "i")), "&", "&c&l&oa&c&ob"),
    (made(("😀", "#FFEFD5", ""), ("中", None, "")), "§", "§x§f§f§e§f§d§5😀§r中"),
    (EVERY_COLOR, "§", "".join(f"§{code}{name[:2]}" for name, code, _ in vorlet.named_colors())),
    # The str is of the narrowest kind (a wider one would compare unequal), from the text or the
    # code character, and a lone character is the interpreter's own.
    (made(("a", None, "")), "§", "a"),
    (made(("é", None, "")), "&", "é"),
    (made(("x" * 20 + "é" + "y" * 9, "gold", "b")), "&", "&6&l" + "x" * 20 + "é" + "y" * 9),
    (made(("ÿĀ", "red", "")), "&", "&cÿĀ"),
    (made(("★", None, "s")), "§", "§m★"),
    (made(("\U0010ffff", None, "")), "&", "\U0010ffff"),
    # An "&" of the text is carried: where it would read as a code, the look is written again.
    (made(("Tom &cJerry & co&", None, "")), "&", "Tom &&rcJerry & co&"),
    (made(("Tom &cJerry", None, "")), "§", "Tom &cJerry"),
    (made(("a&", "red", ""), ("b", "red", "u")), "&", "&ca&&nb"),
    (made(("a&", "red", ""), ("b", "red", "")), "&", "&ca&&cb"),
    (made(("&#ff0000 &#ff00", "gold", "")), "&", "&6&&6#ff0000 &#ff00"),
])
def test_to_legacy(v, code_char, expected):
    written = ext.to_legacy(v, code_char=code_char)
    assert written == expected
    if len(expected) == 1 and ord(expected) < 0x100:
        assert written is expected


@pytest.mark.parametrize("v, message", [
    (made(("a§kb", None, "")), "span 0 holds '§' (at index 1 of its text), which legacy text "
                               "cannot carry: it reads as a code"),
    (made(("ok &c", "red", ""), ("", None, ""), ("日本§", None, "b")),
     "span 2 holds '§' (at index 2 of its text), which legacy text cannot carry: it reads as a "
     "code"),
])
def test_to_legacy_strict_names_the_first_span_it_cannot_carry(v, message):
    for code_char in "§&":
        with pytest.raises(ValueError) as info:
            ext.to_legacy(v, code_char=code_char, strict=True)
        assert str(info.value) == message
        # Without strict the text is copied as is.
        assert "§" in ext.to_legacy(v, code_char=code_char)


def test_to_legacy_strict_passes_what_it_can_carry():
    v = made(("Tom &cJerry", "red", "b"), ("&", None, ""), ("x", None, ""))
    for code_char in "§&":
        written = ext.to_legacy(v, code_char=code_char, strict=True)
        assert written == ext.to_legacy(v, code_char=code_char)
        assert normal(ext.read_legacy(written, code_char=code_char)) == normal(v)


BIDI = "admin\u202e\u2066gnp.exe\u2069 \u202a\u202b\u202c\u202d\u2067\u2068\u200f"


def test_displays_drop_bidi_controls_and_data_keeps_them():
    v = made((BIDI, None, ""))
    assert ext.to_ansi(v, colors="none") == "admingnp.exe \u200f"
    assert ext.to_html(v) == "<span>admingnp.exe \u200f</span>"
    assert BIDI in v.to_json()
    assert ext.to_legacy(v) == BIDI and ext.read_minimessage(ext.to_minimessage(v)).plain_text() \
        == BIDI


@pytest.mark.parametrize("v, colors, expected", [
    (vorlet.Vorlet(), "truecolor", ""),
    (made(("plain", None, "")), "truecolor", "plain"),
    (SAMPLE, "truecolor", "\x1b[38;2;255;170;0;1mGold \x1b[0;38;2;170;170;170mand "
                          "\x1b[38;2;18;52;86mhex obf\x1b[0m"),
    (SAMPLE, "256", "\x1b[38;5;214;1mGold \x1b[0;38;5;248mand \x1b[38;5;23mhex obf\x1b[0m"),
    (SAMPLE, "16", "\x1b[33;1mGold \x1b[0;37mand \x1b[90mhex obf\x1b[0m"),
    (SAMPLE, "none", "\x1b[1mGold \x1b[0mand hex obf"),
    (made(("x\x1b[2J\x07\ty\n", "red", "us")), "16", "\x1b[91;4;9mx[2J\ty\n\x1b[0m"),
])
def test_to_ansi(v, colors, expected):
    assert ext.to_ansi(v, colors=colors) == expected


@pytest.mark.parametrize("v, expected", [
    (vorlet.Vorlet(), ""),
    (SAMPLE, "<gold><bold>Gold <reset><gray>and </gray><#123456>hex <obfuscated>obf"),
    (made(("<tag> \\", "red", "")), "<red>\\<tag> \\\\"),
    (EVERY_FLAG, "<bold>b</bold><italic>i<reset><underlined>u<reset><strikethrough>s<reset>"
                 "<obfuscated>k<#0a0b0c><bold><italic><underlined><strikethrough>all"),
])
def test_to_minimessage(v, expected):
    assert ext.to_minimessage(v) == expected


@pytest.mark.parametrize("text, expected", [
    ("<red>red <b>bold</b> plain", [("red ", "red", ""), ("bold", "red", "b"),
                                    (" plain", "red", "")]),
    ("<color:#ff8800>o</color>x", [("o", "#ff8800", ""), ("x", None, "")]),
    ("<c:gold>g<#00ff00>h", [("g", "gold", ""), ("h", "#00ff00", "")]),
    ("<italic>a<!italic>b", [("a", None, "i"), ("b", None, "")]),
    ("<b><i><u><st><obf>x", [("x", None, "biusk")]),
    ("<red>a<reset>b", [("a", "red", ""), ("b", None, "")]),
    ("<gradient:red:blue>abc</gradient>",
     [("a", "#ff5555", ""), ("b", "#aa55aa", ""), ("c", "#5555ff", "")]),
    ("<rainbow>abc", [("a", "#ff0000", ""), ("b", "#00ff00", ""), ("c", "#0000ff", "")]),
    ("\\<red> x \\\\", [("<red> x \\", None, "")]),
    ("<unknown>x</unknown> <red", [("<unknown>x</unknown> <red", None, "")]),
    ("<click:run_command:/x>c<hover:show_text:'h'>d", [("cd", None, "")]),
    ("", []),
])
def test_read_minimessage(text, expected):
    assert rows(ext.read_minimessage(text)) == expected


# --- HTML -------------------------------------------------------------------------------------

ALLOWED_ATTRIBUTES = {"class", "style", "data-obfuscated"}
CLASS = re.compile(r"vorlet-[a-z_]+")
STYLE = re.compile(r"(color:#[0-9a-f]{6}|font-weight:bold|font-style:italic|"
                   r"text-decoration:(underline|line-through|underline line-through))"
                   r"(;(color:#[0-9a-f]{6}|font-weight:bold|font-style:italic|"
                   r"text-decoration:(underline|line-through|underline line-through)))*")
CONTROLS = re.compile("[\x00-\x08\x0b-\x1f\x7f-\x9f]")


class Fragment(html.parser.HTMLParser):
    """What a page would see: the elements, their attributes, the text and comments."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.text, self.other = [], [], []

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, attrs))
        if tag == "br":
            self.text.append("\n")

    def handle_data(self, data):
        self.text.append(data)

    def handle_comment(self, data):
        self.other.append(("comment", data))

    def handle_decl(self, decl):
        self.other.append(("decl", decl))

    def handle_pi(self, data):
        self.other.append(("pi", data))

    def unknown_decl(self, data):
        self.other.append(("unknown", data))


def check_safe(v, classes):
    out = ext.to_html(v, classes=classes)
    page = Fragment()
    page.feed(out)
    page.close()
    assert page.other == []
    for tag, attrs in page.tags:
        assert tag in ("span", "br"), out
        for name, value in attrs:
            assert name in ALLOWED_ATTRIBUTES, out
            if name == "class":
                assert all(CLASS.fullmatch(c) for c in value.split()), out
            elif name == "style":
                assert STYLE.fullmatch(value), out
            else:
                assert value is None
    # Every character of the text reaches the page as text, but control characters.
    expected = "".join(CONTROLS.sub("", s.text).replace("\r", "") for s in v.spans())
    assert "".join(page.text) == expected


HOSTILE_HTML = [
    "<script>alert(1)</script>",
    '"><img src=x onerror=alert(1)>',
    "' onmouseover='alert(1)",
    "javascript:alert(1)",
    "</span><script>x</script><span>",
    "<!-- comment --><![CDATA[x]]><?pi?>",
    "&amp;&lt;&#x3c;&#60",
    "a\nb\r\nc\x00d\x1b[2Je\x85f\u2028g\ufeff",
    "<style>*{display:none}</style>",
    "§c<b>red</b> §l\"bold\"",
]


@pytest.mark.parametrize("classes", [False, True])
@pytest.mark.parametrize("text", HOSTILE_HTML)
def test_html_is_safe_for_hostile_text(text, classes):
    check_safe(made((text, "red", "biusk"), (text, "#123456", ""), (text, None, "k")), classes)
    check_safe(ext.read_json('{"text":' + __import__("json").dumps(text) + "}"), classes)


@SETTINGS
@given(st.text(st.one_of(st.sampled_from(list("<>&\"'\n\r\x00\x1b=/ §")),
                        st.characters(blacklist_categories=("Cs",)))),
       st.sampled_from(COLORS + ["#FF8800", None]), st.sampled_from(["", "b", "k", "biusk"]),
       st.booleans())
def test_html_is_safe_for_any_text(text, color, marks, classes):
    check_safe(made((text, color, marks)), classes)


def test_html_tables():
    assert ext.to_html(SAMPLE) == (
        '<span style="color:#ffaa00;font-weight:bold">Gold </span><span style="color:#aaaaaa">'
        'and </span><span style="color:#123456">hex </span><span class="vorlet-obfuscated" '
        'data-obfuscated style="color:#123456">obf</span>')
    assert ext.to_html(SAMPLE, classes=True).startswith(
        '<span class="vorlet-gold vorlet-bold">Gold </span><span class="vorlet-gray">and </span>')
    assert ext.to_html(made(("a\nb", None, "us"))) == (
        '<span style="text-decoration:underline line-through">a<br>b</span>')
    assert ext.to_html(vorlet.Vorlet()) == ""
    for name in COLORS + list(FLAGS[:4]):
        assert f".vorlet-{name}{{" in ext.STYLESHEET


# --- round trips ------------------------------------------------------------------------------

# Text without "§", which legacy text cannot carry, and rich in "&" and what may follow it.
plain_text = st.text(
    st.one_of(st.sampled_from(list("&&&cCkKrRx#0fF")),
              st.characters(blacklist_characters="§", blacklist_categories=("Cs",))),
    max_size=10)
spans = st.lists(st.tuples(plain_text,
                           st.one_of(st.none(), st.sampled_from(COLORS),
                                     st.integers(0, 0xFFFFFF).map(lambda n: f"#{n:06X}")),
                           st.sets(st.sampled_from("biusk")).map("".join)), max_size=6)


@SETTINGS
@given(spans, st.sampled_from(["§", "&"]))
def test_legacy_round_trip(span_list, code_char):
    v = made(*span_list)
    back = ext.read_legacy(ext.to_legacy(v, code_char=code_char), code_char=code_char)
    assert normal(back) == normal(v)


@SETTINGS
@given(spans)
def test_minimessage_round_trip(span_list):
    v = made(*span_list)
    assert normal(ext.read_minimessage(ext.to_minimessage(v))) == normal(v)


@pytest.mark.parametrize("v", [EVERY_COLOR, EVERY_FLAG, SAMPLE, made(("\x00\t\n", None, ""))])
def test_round_trips_of_the_tables(v):
    for code_char in "§&":
        assert normal(ext.read_legacy(ext.to_legacy(v, code_char=code_char),
                                      code_char=code_char)) == normal(v)
    assert normal(ext.read_minimessage(ext.to_minimessage(v))) == normal(v)


@pytest.mark.parametrize("call, error, message", [
    (lambda: ext.to_html("x"), TypeError,
     "argument 'text': 'str' object cannot be converted to 'Vorlet'"),
    (lambda: ext.to_html(SAMPLE, classes=1), TypeError,
     "argument 'classes': 'int' object cannot be converted to 'bool'"),
    (lambda: ext.to_ansi(SAMPLE, colors="8"), ValueError,
     "colors must be 'truecolor', '256', '16' or 'none', not '8'"),
    (lambda: ext.to_legacy(SAMPLE, "&"), TypeError,
     "to_legacy() takes 1 positional arguments but 2 were given"),
    (lambda: ext.read_minimessage(None), TypeError,
     "argument 'text': 'NoneType' object cannot be converted to 'str'"),
])
def test_argument_errors(call, error, message):
    with pytest.raises(error) as info:
        call()
    assert type(info.value) is error and str(info.value) == message
