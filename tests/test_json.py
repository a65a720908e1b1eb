"""JSON components from Python: Vorlet.parse_json and Vorlet.to_json."""

import json

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import vorlet
from vorlet import Vorlet

FLAGS = ("bold", "italic", "underlined", "strikethrough", "obfuscated")
S = "§"


def colour_of(c):
    if c is None:
        return None
    return c.name if c.is_named else c.to_hex().lower()


def spans_of(v):
    """Each span as (text, colour name or '#rrggbb' or None, the five flags)."""
    return [
        (s.text, colour_of(s.color), tuple(getattr(s.style, f) for f in FLAGS)) for s in v.spans()
    ]


def flags(letters=""):
    """Flags by initial: b(old) i(talic) u(nderlined) s(trikethrough) o(bfuscated)."""
    return tuple(f[0] in letters for f in FLAGS)


NO = flags()


# ---- reading ----

@pytest.mark.parametrize(
    "text, expected",
    [
        # Worked examples.
        (
            '{"text":"Hello ","color":"gold","bold":true,"extra":[{"text":"world","italic":true},'
            '{"text":"!","color":"#FF0000","bold":false}]}',
            [("Hello ", "gold", flags("b")), ("world", "gold", flags("bi")), ("!", "#ff0000", NO)],
        ),
        (
            '["a",{"text":"b","color":"red"},"c"]',
            [("a", None, NO), ("b", "red", NO), ("c", None, NO)],
        ),
        (
            '{"color":"gold","bold":true,"extra":["§lBig§r plain"]}',
            [("Big", "gold", flags("b")), (" plain", "gold", flags("b"))],
        ),
        (
            '{"text":"§cRed §lbold","italic":true}',
            [("Red ", "red", flags("i")), ("bold", "red", flags("bi"))],
        ),
        ('{"text":"§lbold","italic":true}', [("§lbold", None, flags("i"))]),
        (
            '{"translate":"menu.greeting","with":["a","b"],"color":"gray"}',
            [("menu.greeting", "gray", NO)],
        ),
        (
            '{"extra":["B"],"translate":"k","text":"A"}',
            [("A", None, NO), ("k", None, NO), ("B", None, NO)],
        ),
        # Strings made only of codes keep them; an escaped section sign is a code.
        ('"§a"', [("§a", None, NO)]),
        ('"\\u00a7cX"', [("X", "red", NO)]),
        ('{"translate":""}', [("", None, NO)]),
        ('{"text":"","translate":""}', [("", None, NO)]),
        ('{"text":"a","text":"b"}', [("b", None, NO)]),
        ('{"text":"x","color":"GOLD"}', [("x", "gold", NO)]),
        ('{"text":"x","color":"Gold"}', [("x", "gold", NO)]),
        ('{"text":"x","color":"#ff8800"}', [("x", "#ff8800", NO)]),
        ('{"text":"x","color":"#FF8800"}', [("x", "#ff8800", NO)]),
        ('{"color":"red","extra":[{"color":"nonsense","text":"x"}]}', [("x", "red", NO)]),
        ('{"color":"red","extra":[{"color":"ff8800","text":"x"},{"color":"#fff","text":"y"},'
         '{"color":"reset","text":"z"},{"color":"","text":"w"}]}',
         [("x", "red", NO), ("y", "red", NO), ("z", "red", NO), ("w", "red", NO)]),
        # Colours read again and again, of every spelling: kept ones must not answer for others.
        ('["a",' + ",".join(f'{{"text":"{t}","color":"{c}"}}' for t, c in (
            ("1", "gray"), ("2", "grey"), ("3", "dark_grey"), ("4", "gray"), ("5", "#12345g"),
            ("6", "#1234567"), ("7", "#0a0B0c"), ("8", "blac\\u212a"), ("9", "black\u212a"),
            ("10", "r"), ("11", "GRAY"), ("12", "gray"))) + "]",
         [("a", None, NO), ("1", "gray", NO), ("2", "gray", NO), ("3", "dark_gray", NO),
          ("4", "gray", NO), ("5", None, NO), ("6", None, NO), ("7", "#0a0b0c", NO),
          ("8", "black", NO), ("9", None, NO), ("10", None, NO), ("11", "gray", NO),
          ("12", "gray", NO)]),
        ('{"bold":true,"extra":[{"text":"x","bold":"false"}]}', [("x", None, flags("b"))]),
        ('{"bold":true,"extra":[{"text":"x","bold":false}]}', [("x", None, NO)]),
        # Non-ASCII text survives the round through UTF-8 untouched.
        ('{"text":"é€😀","color":"aqua"}', [("é€😀", "aqua", NO)]),
        ('"\\ud83d\\ude00"', [("😀", None, NO)]),
    ],
)
def test_parse_json_spans(text, expected):
    assert spans_of(Vorlet.parse_json(text)) == expected


@pytest.mark.parametrize(
    "text",
    ['""', "{}", "[]", '{"text":""}', "42", "true", "null", '{"text":5}', '{"bold":true}',
     '{"extra":{}}', '{"Text":"a","COLOR":"red"}', "[" * 127 + "]" * 127, ' {"text":""}\t\r\n'],
)
def test_parse_json_empty(text):
    v = Vorlet.parse_json(text)
    assert isinstance(v, Vorlet)
    assert v.spans() == []


def at(what, line, column):
    return f"invalid JSON: {what} at line {line} column {column}"


@pytest.mark.parametrize(
    "text, message",
    [
        ("", at("EOF while parsing a value", 1, 0)),
        (" \n ", at("EOF while parsing a value", 2, 1)),
        ('{"text":"hi"', at("EOF while parsing an object", 1, 12)),
        ('{"text":"hi",}', at("trailing comma", 1, 14)),
        ("[1 2]", at("expected `,` or `]`", 1, 4)),
        ("hello", at("expected value", 1, 1)),
        ("1e400", at("number out of range", 1, 5)),
        ("[" * 128, at("recursion limit exceeded", 1, 128)),
        ('{\n  "text": "a"\n  "color": "red"\n}', at("expected `,` or `}`", 3, 3)),
        ("[", at("EOF while parsing a list", 1, 1)),
        ('"abc', at("EOF while parsing a string", 1, 4)),
        ('{"a" 1}', at("expected `:`", 1, 6)),
        ("nul1", at("expected ident", 1, 4)),
        ('"\\x"', at("invalid escape", 1, 3)),
        ("01", at("invalid number", 1, 2)),
        ('"a\tb"', at("control character (\\u0000-\\u001F) found while parsing a string", 1, 3)),
        ('"a\nb"', at("control character (\\u0000-\\u001F) found while parsing a string", 2, 0)),
        ("{1:2}", at("key must be a string", 1, 2)),
        ('"\\udc00"', at("lone leading surrogate in hex escape", 1, 7)),
        ('{"text":"a"} x', at("trailing characters", 1, 14)),
        ('"\\ud800x"', at("unexpected end of hex escape", 1, 8)),
        # Columns count UTF-8 bytes: "é" is two, "€" three, "😀" four (strs of each width).
        ('["é" "x"]', at("expected `,` or `]`", 1, 7)),
        ('["€" "x"]', at("expected `,` or `]`", 1, 8)),
        ('{"text":"€😀",\n "é":1,}', at("trailing comma", 2, 9)),
        ('"😀\t"', at("control character (\\u0000-\\u001F) found while parsing a string", 1, 6)),
        ("\ufeff{}", at("expected value", 1, 1)),
        ("\0", at("expected value", 1, 1)),
        ("1" * 400, at("number out of range", 1, 400)),
    ],
)
def test_parse_json_errors(text, message):
    with pytest.raises(ValueError) as err:
        Vorlet.parse_json(text)
    assert err.type is ValueError
    assert err.value.args == (message,)


@pytest.mark.parametrize("text", ["0e999999", "1e-400", "-0.0", "[" * 127 + "]" * 127])
def test_parse_json_accepts_edge_numbers_and_depth(text):
    assert Vorlet.parse_json(text).spans() == []


def test_parse_json_binding():
    assert spans_of(Vorlet.parse_json(json='"x"')) == [("x", None, NO)]
    with pytest.raises(TypeError, match=r"^argument 'json': 'bytes' object cannot be converted"):
        Vorlet.parse_json(b"{}")
    with pytest.raises(TypeError, match=r"^Vorlet.parse_json\(\) missing 1 required positional"):
        Vorlet.parse_json()
    # A lone surrogate fails as the conversion to UTF-8 does, wherever it is and whatever the
    # JSON around it, in strs of either width that can hold one.
    for text in ['"\ud800"', '"😀\udfff"', '[1 2] \ud800', '"€" \udc00']:
        with pytest.raises(UnicodeEncodeError):
            Vorlet.parse_json(text)


# ---- writing ----

def build(*parts):
    """Builds a Vorlet from (text, colour or None, flag letters) triples."""
    v = Vorlet()
    if not parts:
        return v
    b = None
    for text, colour, letters in parts:
        b = v.add(text) if b is None else b.then(text)
        if colour is not None:
            b = b.color(colour)
        for f in FLAGS:
            if f[0] in letters:
                b = getattr(b, f)()
    return b.build()


@pytest.mark.parametrize(
    "value, expected",
    [
        (build(), '{"text":""}'),
        (build(("", None, "")), '{"text":""}'),
        (build(("Hello", None, "")), '{"text":"Hello"}'),
        (build(("Hi", "gold", "bi")), '{"text":"Hi","color":"gold","bold":true,"italic":true}'),
        (build(("x", "#FF8800", "uo")),
         '{"text":"x","color":"#ff8800","underlined":true,"obfuscated":true}'),
        (build(("a", "red", ""), ("b", None, "s")),
         '[{"text":""},{"text":"a","color":"red"},{"text":"b","strikethrough":true}]'),
        (build(("all", "#010203", "biuso")),
         '{"text":"all","color":"#010203","bold":true,"italic":true,"underlined":true,'
         '"strikethrough":true,"obfuscated":true}'),
        (build(("g", "#FFAA00", ""), ("n", "grey", "")),
         '[{"text":""},{"text":"g","color":"#ffaa00"},{"text":"n","color":"gray"}]'),
        (build(('say "hi"\\\n', None, "")), '{"text":"say \\"hi\\"\\\\\\n"}'),
        (build(("\t\r\x00\x1f\x7f§é😀", None, "")),
         '{"text":"\\u0009\\u000d\\u0000\\u001f\x7f§é😀"}'),
        (Vorlet.parse("§cHello §lWorld"),
         '[{"text":""},{"text":"Hello ","color":"red"},'
         '{"text":"World","color":"red","bold":true}]'),
        (Vorlet.parse("§cx"), '{"text":"x","color":"red"}'),
    ],
)
def test_to_json(value, expected):
    assert value.to_json() == expected


# A parsed line's text is the last thing in its storage, so a writer that reads past a span's
# text (under AddressSanitizer) shows here, at every length around the writers' blocks.
@pytest.mark.parametrize("n", range(1, 70))
@pytest.mark.parametrize("fill", ["\x7f", "é", "\""])
def test_to_json_of_text_ending_its_storage(n, fill):
    text = fill * n
    assert json.loads(Vorlet.parse(text).to_json()) == {"text": text}


# ---- the read-back promise ----

NAMES = [name for name, _, _ in vorlet.named_colors()]

texts = st.text(
    alphabet=st.one_of(
        st.sampled_from(list('§§"\\\n\t\x00\x7fcClr0aé ')),
        st.characters(blacklist_categories=("Cs",)),
    ),
    max_size=12,
)
colours = st.one_of(
    st.none(),
    st.sampled_from(NAMES),
    st.tuples(*[st.integers(0, 255)] * 3).map(lambda c: "#%02X%02X%02X" % c),
)
span_lists = st.lists(
    st.tuples(texts, colours, st.sets(st.sampled_from("biuso")).map("".join)), max_size=6
)


def read_back(value):
    """What reading to_json's output must give: empty spans vanish, and a text whose legacy
    codes yield a colour turns into those legacy spans under the span's colour and flags."""
    out = []
    for text, colour, fl in spans_of(value):
        if not text:
            continue
        legacy = spans_of(Vorlet.parse(text))
        if any(t for t, _, _ in legacy) and any(c for _, c, _ in legacy):
            out += [(t, c or colour, tuple(a or b for a, b in zip(f, fl))) for t, c, f in legacy]
        else:
            out.append((text, colour, fl))
    return out


@settings(max_examples=400, deadline=None)
@given(span_lists)
def test_written_json_reads_back(parts):
    value = build(*parts)
    written = value.to_json()
    assert spans_of(Vorlet.parse_json(written)) == read_back(value)
    # The output is ordinary JSON with exactly the members the spans call for.
    members = [
        {"text": t} | ({"color": c} if c else {}) | {f: True for f, on in zip(FLAGS, fl) if on}
        for t, c, fl in spans_of(value)
    ]
    if not members:
        expected = {"text": ""}
    elif len(members) == 1:
        expected = members[0]
    else:
        expected = [{"text": ""}] + members
    assert json.loads(written) == expected
