"""Component's readers and resolve against the flat readers: for every line of the benchmark
corpus and for hand-written rows, Component.from_X(s).resolve(**kw) gives the spans that
read_X(s, **kw) gives, and both fail alike."""
import json
import pathlib

import pytest
import vorlet
import vorlet_ext as ext
from hypothesis import HealthCheck, given, settings

from conftest import raises_exactly, span_rows
from nbt_encoder import mutf8, nbt
from test_ext_objects import components
from test_ext_reading import ENGLISH

C = ext.Component
CORPUS = pathlib.Path(__file__).parent.parent / "bench" / "data" / "components.jsonl"
LINES = CORPUS.read_text(encoding="utf-8").splitlines()
KEYBINDS = {"key.jump": "Space", "key.sneak": "§lShift", "key.attack": "Left Button"}
OPTIONS = [{}, {"language": ENGLISH}, {"language": ENGLISH, "keybinds": KEYBINDS},
           {"keybinds": KEYBINDS}]
SETTINGS = settings(max_examples=200, deadline=None,
                    suppress_health_check=[HealthCheck.too_slow])


def snbt(value):
    """Plain Python values as SNBT, the way data packs write them."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return repr(value) + "d"
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, list):
        return "[" + ",".join(snbt(v) for v in value) + "]"
    if value is None:
        raise TypeError("SNBT has no null")
    return "{" + ",".join(snbt(k) + ":" + snbt(v) for k, v in value.items()) + "}"


def has_null(value):
    if value is None:
        return True
    if isinstance(value, list):
        return any(has_null(v) for v in value)
    if isinstance(value, dict):
        return any(has_null(v) for v in value.values())
    return False


def outcome(call):
    """Spans, or the type and message of what was raised."""
    try:
        return span_rows(call())
    except (ValueError, TypeError, UnicodeError) as e:
        return type(e), str(e)


def agree(model, flat, source):
    """Every reading option: resolve of the model equals the flat reading, failures alike."""
    for kw in OPTIONS:
        want = outcome(lambda: flat(source, **kw))
        got = outcome(lambda: model(source).resolve(**kw))
        assert got == want, (source, kw)
        if isinstance(want, list):
            assert model(source).plain_text(**kw) == "".join(row[0] for row in want)


# ---- hand-written rows ---------------------------------------------------------------------

STEVE = {"text": "Steve", "color": "aqua", "insertion": "Steve",
         "clickEvent": {"action": "suggest_command", "value": "/tell Steve "},
         "hoverEvent": {"action": "show_entity",
                        "contents": {"type": "minecraft:player",
                                     "id": "f84c6a79-0a4e-45e0-879b-cd49ebd4c4e2"}}}
ROWS = [
    "plain", 12, 2.5, True, [], [1, True, 2.5, "§cred"],
    {"text": "click me", "clickEvent": {"action": "open_url", "value": "https://x.y"},
     "hoverEvent": {"action": "show_text", "contents": "hi"}, "insertion": "ins",
     "font": "minecraft:uniform", "shadow_color": -16777216},
    {"text": "x", "click_event": {"action": "change_page", "page": 3},
     "hover_event": {"action": "show_item", "id": "minecraft:stone", "count": 2}},
    {"translate": "chat.type.text", "with": [STEVE, "hello"]},
    {"translate": "multiplayer.player.joined", "color": "yellow", "with": ["Alex"]},
    {"translate": "death.attack.player.item", "with": ["Steve", "Alex", {
        "translate": "chat.square_brackets", "color": "aqua",
        "with": [{"translate": "item.minecraft.diamond_sword", "italic": True}]}]},
    {"translate": "translation.test.complex", "with": ["a", "b", "c", "d"]},
    {"translate": "no.such.key", "fallback": "Hi %s", "with": [{"text": "x", "bold": True}]},
    {"translate": "%2$s %1$s %%", "with": [{"text": "a", "color": "red"}, "b"]},
    {"translate": "%s %s", "with": [1, False]},
    {"translate": "sleep.players_sleeping", "with": [1, 2], "type": "translatable"},
    [{"text": "[Font]", "color": "dark_red", "bold": True}, " rest", {"text": "x", "bold": False}],
    {"keybind": "key.jump", "color": "gold"}, {"keybind": "key.sneak"},
    {"keybind": "key.unknown.thing"},
    {"score": {"name": "@p", "objective": "kills", "value": "12"}},
    {"score": {"name": "@p", "objective": "kills"}},
    {"selector": "@a[tag=x]", "separator": {"text": ", ", "color": "gray"}},
    {"nbt": "Inventory[0]", "entity": "@s", "interpret": True},
    {"nbt": "x", "storage": "ns:id", "source": "storage"},
    {"object": "atlas", "sprite": "item/stick", "extra": ["after"]},
    {"player": {"name": "Steve"}, "hat": False, "text": "ignored?"},
    {"text": "§cRed §lbold§r back", "italic": True},
    {"text": "x", "color": "#FFEFD5", "shadow_color": [1.0, 0.5, 0.0, 1.0], "font": "uniform"},
    {"text": "x", "color": "nonsense", "extra": [{"text": "y", "color": "GOLD"}]},
    {"text": "a", "bold": True, "extra": [{"text": "b", "bold": False,
                                          "extra": [{"text": "c", "underlined": True}]}]},
    {"text": "", "extra": [{"text": "", "extra": []}, "§"]},
    {"text": "a", "unknown": {"deep": [1, 2]}, "clickEvent": {"action": "future", "x": 1}},
    {"text": "a\x00b😀\uffff", "obfuscated": True, "strikethrough": True},
    {"translate": "<%s>", "with": [{"translate": "<%s>", "with": [{"translate": "<%s>",
                                                                   "with": ["x"]}]}]},
    # Arguments repeated past the budget: the read succeeds, resolve fails as read_json.
    json.loads('{"translate":"%1$s%1$s%1$s%1$s","with":[' * 40 + '"x"' + "]}" * 40),
]
BAD_JSON = ["", "[1 2]", "[" * 128, '{"text":', '{"text":"a",}', "tru", '"\\x"', "{} {}",
            "\ud800", '{"text":"\udfff"}']


@pytest.mark.parametrize("row", ROWS, ids=range(len(ROWS)))
def test_rows_resolve_as_the_flat_readers(row):
    text = json.dumps(row, ensure_ascii=False)
    agree(C.from_json, ext.read_json, text)
    agree(C.from_nbt, ext.read_nbt, nbt(row))
    agree(C.from_snbt, ext.read_snbt, snbt(row))


@pytest.mark.parametrize("text", BAD_JSON, ids=range(len(BAD_JSON)))
def test_bad_json_fails_as_read_json(text):
    want = outcome(lambda: ext.read_json(text))
    assert not isinstance(want, list)
    assert outcome(lambda: C.from_json(text)) == want


@pytest.mark.parametrize("data", [
    b"", b"\x08", b"\x08\x00\x05ab", b"\x0a\x01", b"\x63", b"\x09\x08\xff\xff\xff\xff",
    b"\x0a" + b"\x0a\x00\x01x" * 600,
])
def test_bad_nbt_fails_as_read_nbt(data):
    want = outcome(lambda: ext.read_nbt(data))
    assert not isinstance(want, list)
    assert outcome(lambda: C.from_nbt(data)) == want


@pytest.mark.parametrize("text", ["", "{text:", "{text:'a'", "[I;1,", "{a:b:c}", "\ud800"])
def test_bad_snbt_fails_as_read_snbt(text):
    want = outcome(lambda: ext.read_snbt(text))
    assert not isinstance(want, list)
    assert outcome(lambda: C.from_snbt(text)) == want


def test_named_root_tags_read_their_payload():
    row = {"text": "a", "color": "red", "extra": ["b"]}
    network = nbt(row)
    named = network[:1] + mutf8("root name") + network[1:]
    assert C.from_nbt(named) == C.from_nbt(network)
    assert span_rows(C.from_nbt(named).resolve()) == span_rows(ext.read_nbt(network))


@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview,
                                  lambda b: memoryview(b"__" + b)[2:]])
def test_from_nbt_takes_any_buffer(wrap):
    data = nbt({"text": "a", "bold": True})
    assert C.from_nbt(wrap(data)) == C.from_nbt(data)


# ---- legacy ----------------------------------------------------------------------------------

LEGACY = ["", "plain", "§cred §lbold§r plain", "§x§f§f§8§8§0§0hex", "§#FF8800short hex",
          "§", "§z unknown §", "§k§l§m§n§o all §r", "§c§", "a§x§f§fcut", "§ca\u00e9日本😀",
          "&cred &lbold", "&#12ab34x &x&1&2&3&4&5&6y"]


@pytest.mark.parametrize("code_char", ["§", "&"])
@pytest.mark.parametrize("text", LEGACY, ids=range(len(LEGACY)))
def test_legacy_resolves_as_read_legacy(text, code_char):
    model = C.from_legacy(text, code_char=code_char)
    assert span_rows(model.resolve()) == span_rows(ext.read_legacy(text, code_char=code_char))
    assert model.resolve(language=ENGLISH).plain_text() == model.plain_text()


def test_legacy_runs_are_text_components():
    c = C.from_legacy("§cred §lbold")
    assert c == C.text("", children=(C.text("red ", color="red"),
                                     C.text("bold", color="red", bold=True)))
    assert C.from_legacy("plain") == C.text("plain")
    assert C.from_legacy("") == C.text("")


@pytest.mark.parametrize("call, error, message", [
    (lambda: C.from_legacy("x", code_char="$"), ValueError,
     "code_char must be '§' or '&', not '$'"),
    (lambda: C.from_legacy("\ud800"), UnicodeEncodeError,
     "'utf-8' codec can't encode character '\\ud800' in position 0: surrogates not allowed"),
    (lambda: C.from_json(b"{}"), TypeError,
     "argument 'text': 'bytes' object cannot be converted to 'str'"),
    (lambda: C.from_snbt(1), TypeError,
     "argument 'text': 'int' object cannot be converted to 'str'"),
    (lambda: C.from_nbt("\x08"), TypeError,
     "argument 'data': expected bytes, bytearray or memoryview, not 'str'"),
    (lambda: C.text("x").resolve(language={}), TypeError,
     "argument 'language': 'dict' object cannot be converted to 'Language'"),
    (lambda: C.text("x").resolve(ENGLISH), TypeError,
     "Component.resolve() takes 0 positional arguments but 1 was given"),
    (lambda: C.text("x").plain_text(keybinds=[1]), TypeError,
     "argument 'keybinds': expected a mapping of str to str, not 'list'"),
])
def test_argument_errors(call, error, message):
    raises_exactly(call, error, message)


# ---- built trees ---------------------------------------------------------------------------

def test_built_trees_resolve_with_their_events_and_kinds():
    tree = C.translatable("chat.type.text", (C.text("Alex", color="#ff8800"), "hi"),
                          click_event=ext.ClickEvent("open_url", "https://x.y"),
                          children=(C.keybind("key.jump", bold=True), C.score("@p", "k"),
                                    C.selector("@a"), C.nbt("p", block="1 2 3"),
                                    C.object(sprite="item/stick")))
    v = tree.resolve(language=ENGLISH, keybinds=KEYBINDS)
    assert type(v) is vorlet.Vorlet
    assert span_rows(v) == [("<", None, (False,) * 5), ("Alex", "#ff8800", (False,) * 5),
                            ("> hi", None, (False,) * 5), ("Space", None, (True,) + (False,) * 4),
                            ("@ap", None, (False,) * 5)]
    assert tree.plain_text() == "chat.type.textkey.jump@ap"


def test_repeated_arguments_of_built_trees_are_charged():
    bomb = C.text("x")
    for _ in range(40):
        bomb = C.translatable("%1$s%1$s%1$s%1$s", (bomb,))
    with pytest.raises(ValueError, match="component too large"):
        bomb.resolve()


# ---- the corpus ------------------------------------------------------------------------------

def test_every_corpus_line_resolves_as_read_json():
    for line in LINES:
        agree(C.from_json, ext.read_json, line)


def test_every_corpus_line_resolves_as_read_nbt_and_read_snbt():
    for line in LINES:
        obj = json.loads(line)
        if not has_null(obj):  # NBT has no null
            agree(C.from_nbt, ext.read_nbt, nbt(obj))
            agree(C.from_snbt, ext.read_snbt, snbt(obj))


def test_every_corpus_line_as_legacy_resolves_as_read_legacy():
    for line in LINES:
        legacy = ext.to_legacy(ext.read_json(line, language=ENGLISH))
        for code_char in ("§", "&"):
            text = legacy if code_char == "§" else legacy.replace("§", "&")
            assert span_rows(C.from_legacy(text, code_char=code_char).resolve()) == \
                span_rows(ext.read_legacy(text, code_char=code_char))


@SETTINGS
@given(components)
def test_generated_components_resolve_as_read_json(obj):
    agree(C.from_json, ext.read_json, json.dumps(obj))
    if not has_null(obj):
        agree(C.from_nbt, ext.read_nbt, nbt(obj))
        agree(C.from_snbt, ext.read_snbt, snbt(obj))
