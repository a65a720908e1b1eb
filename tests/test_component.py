"""vorlet_ext.Component and its events: constructors, attributes, edits and value semantics.
compact() and replace_text() are checked against a small model of what the game shows: each
character with the look and events it is drawn with, "§" codes read per text as the renderer
reads them."""
import copy
import pickle
import re
import subprocess
import sys
import textwrap

import pytest
import vorlet
import vorlet_ext as ext
from hypothesis import HealthCheck, given, settings, strategies as st

C = ext.Component
Click = ext.ClickEvent
Hover = ext.HoverEvent
MAX_DEPTH = 512
SETTINGS = settings(max_examples=150, deadline=None,
                    suppress_health_check=[HealthCheck.too_slow])
NAMESPACE = {"Component": C, "ClickEvent": Click, "HoverEvent": Hover}

# ---- a model of the display ----------------------------------------------------------------

FIELDS = ("color", "shadow_color", "bold", "italic", "underlined", "strikethrough",
          "obfuscated", "font", "insertion", "click_event", "hover_event")
DECORATIONS = ("bold", "italic", "underlined", "strikethrough", "obfuscated")
DECORATION_CODES = {"l": "bold", "o": "italic", "n": "underlined", "m": "strikethrough",
                    "k": "obfuscated"}
CODE_COLORS = {code: ("named", name) for name, code, _ in vorlet.named_colors()}
EMPTY = dict.fromkeys(FIELDS)


def color_key(color):
    if color is None:
        return None
    return ("named", color.name) if color.is_named else ("rgb", color.to_hex())


def event_key(event):
    """Events as what they show: a hover text by its display, anything else by value."""
    if isinstance(event, Hover) and event.action == "show_text":
        return ("show_text", tuple(display(event.value)))
    return event


def own_look(c):
    look = {f: getattr(c, f) for f in FIELDS}
    look["color"] = color_key(c.color)
    look["hover_event"] = None if c.hover_event is None else event_key(c.hover_event)
    return look


def overlay(base, own):
    return {f: own[f] if own[f] is not None else base[f] for f in FIELDS}


def frozen(look):
    """A look as drawn: an unset decoration is off."""
    return tuple((f, bool(look[f]) if f in DECORATIONS else look[f]) for f in FIELDS)


def characters(text, look):
    """(character, drawn look) of one text, its codes read from `look` as the renderer does."""
    out, current, i = [], dict(look), 0
    while i < len(text):
        ch = text[i]
        if ch != "§":
            out.append((ch, frozen(current)))
            i += 1
            continue
        if i + 1 == len(text):
            break
        code = text[i + 1]
        i += 2
        if ord(code) > 0xFFFF:
            out.append(("\ufffd", frozen(current)))
            continue
        code = "k" if code == "\u212a" else code.lower() if "A" <= code <= "Z" else code
        if code in CODE_COLORS:
            current = dict(look, color=CODE_COLORS[code], **dict.fromkeys(DECORATIONS, False))
        elif code == "r":
            current = dict(look)
        elif code in DECORATION_CODES:
            current[DECORATION_CODES[code]] = True
    return out


def node_key(c):
    return (c.kind, c.key, c.name, c.objective, c.pattern, c.path, c.block, c.entity,
            c.storage, c.sprite, repr(c.player))


def display(c, base=EMPTY, runs=None):
    """What the component shows: ("char", character, look, base look of its node) items and
    ("node", contents, look, argument displays) for the contents that are not text."""
    look = overlay(base, own_look(c))
    out = []
    if c.kind == "text":
        out += [("char", ch, drawn, frozen(look)) for ch, drawn in characters(c.content, look)]
    else:
        args = tuple(tuple(shown(display(a, look))) for a in c.args or ())
        sep = None if c.separator is None else tuple(shown(display(c.separator, look)))
        out.append(("node", node_key(c), frozen(look), args, sep))
    for child in c.children:
        out += display(child, look)
    return out


def shown(items):
    """Items without the base looks, which only say where a replacement would go."""
    return [item[:3] if item[0] == "char" else item for item in items]


def count_nodes(c):
    return 1 + sum(count_nodes(x) for x in c.children + (c.args or ()))


# ---- strategies ----------------------------------------------------------------------------

colors = st.sampled_from([None, "red", "gold", "#12AB3F", "#000000"])
flags = st.sampled_from([None, True, False])
clicks = st.sampled_from([None, Click("open_url", "https://x.y"),
                          Click("run_command", "/say hi"), Click("change_page", 3)])
hovers = st.sampled_from([None, Hover("show_text", "tip"),
                          Hover("show_text", C.text("tip", bold=True))])


@st.composite
def styles(draw, full=True):
    s = {"color": draw(colors), "bold": draw(flags), "italic": draw(flags)}
    if full:
        s |= {"underlined": draw(flags), "click_event": draw(clicks),
              "hover_event": draw(hovers),
              "insertion": draw(st.sampled_from([None, "ins"])),
              "font": draw(st.sampled_from([None, "minecraft:uniform"])),
              "shadow_color": draw(st.sampled_from([None, (1, 2, 3, 4), 0]))}
    return {k: v for k, v in s.items() if v is not None}


# Texts made of characters and codes: colours, decorations, resets, a capital and the Kelvin
# sign as code letters, a last "§", and "§" before a character beyond the BMP.
CONTENT = st.lists(st.sampled_from(["a", "b", "c", " ", "ab", "§c", "§l", "§o", "§r", "§K",
                                    "§\u212a", "§", "😀", "§😀", "§z"]),
                   max_size=5).map("".join)


def trees(contents=CONTENT, others=True, full=True):
    leaf = st.builds(lambda t, s: C.text(t, **s), contents, styles(full))
    if others:
        leaf = leaf | st.builds(lambda s: C.keybind("key.jump", **s), styles(full))

    def extend(children):
        node = st.builds(lambda t, s, kids: C.text(t, children=kids, **s), contents,
                         styles(full), st.lists(children, max_size=4))
        if others:
            node = node | st.builds(
                lambda s, args, kids: C.translatable("k", args, children=kids, **s),
                styles(full), st.lists(children, max_size=2), st.lists(children, max_size=2))
        return node

    return st.recursive(leaf, extend, max_leaves=12)


data = st.recursive(
    st.none() | st.booleans() | st.integers(-2**70, 2**70) | st.text(max_size=4)
    | st.floats(allow_nan=False, allow_infinity=False),
    lambda inner: st.lists(inner, max_size=3) | st.dictionaries(st.text(max_size=3), inner,
                                                                max_size=3),
    max_leaves=8)


@st.composite
def any_components(draw):
    """Components of every kind, with every style field and kept data."""
    style = draw(styles())
    kind = draw(st.sampled_from(["text", "translatable", "keybind", "score", "selector",
                                 "nbt", "sprite", "player"]))
    text = draw(st.text(max_size=5))
    if kind == "text":
        return C.text(text, **style)
    if kind == "translatable":
        return C.translatable(text, draw(st.lists(trees(), max_size=2)),
                              fallback=draw(st.none() | st.text(max_size=3)), **style)
    if kind == "keybind":
        return C.keybind(text, **style)
    if kind == "score":
        return C.score(text, "obj", **style)
    if kind == "selector":
        return C.selector(text, separator=draw(st.none() | trees()), **style)
    if kind == "nbt":
        source = draw(st.sampled_from(["block", "entity", "storage"]))
        return C.nbt(text, interpret=draw(st.booleans()), **{source: "x"}, **style)
    if kind == "sprite":
        return C.object(sprite=text, atlas=draw(st.none() | st.just("minecraft:items")),
                        **style)
    player = draw(st.just(text) | st.dictionaries(st.text(max_size=3), data, max_size=3))
    return C.object(player=player, hat=draw(st.booleans()),
                    click_event=Click("custom", {"id": "x", "payload": draw(data)}),
                    children=draw(st.lists(trees(), max_size=2)))


# ---- constructors and attributes -----------------------------------------------------------

ATTRIBUTES = ("content", "key", "args", "fallback", "name", "objective", "pattern",
              "separator", "path", "block", "entity", "storage", "interpret", "atlas",
              "sprite", "player", "hat")


@pytest.mark.parametrize("made, kind, fields", [
    (C.text("hi"), "text", {"content": "hi"}),
    (C.translatable("chat.type.text", ["a", C.text("b")], fallback="<%s> %s"), "translatable",
     {"key": "chat.type.text", "args": (C.text("a"), C.text("b")), "fallback": "<%s> %s"}),
    (C.translatable("k"), "translatable", {"key": "k", "args": ()}),
    (C.keybind("key.jump"), "keybind", {"key": "key.jump"}),
    (C.score("@p", "kills"), "score", {"name": "@p", "objective": "kills"}),
    (C.selector("@a", separator=", "), "selector",
     {"pattern": "@a", "separator": C.text(", ")}),
    (C.selector("@a"), "selector", {"pattern": "@a"}),
    (C.nbt("Items[0]", block="1 2 3", interpret=True), "nbt",
     {"path": "Items[0]", "block": "1 2 3", "interpret": True}),
    (C.nbt("p", entity="@s", separator=C.text("|")), "nbt",
     {"path": "p", "entity": "@s", "interpret": False, "separator": C.text("|")}),
    (C.nbt("p", storage="a:b"), "nbt", {"path": "p", "storage": "a:b", "interpret": False}),
    (C.object(sprite="block/stone"), "object",
     {"sprite": "block/stone", "atlas": "minecraft:blocks"}),
    (C.object(sprite="x", atlas="minecraft:items"), "object",
     {"sprite": "x", "atlas": "minecraft:items"}),
    (C.object(player="Steve"), "object", {"player": "Steve", "hat": True}),
    (C.object(player={"name": "Steve", "id": [1, 2, 3, 4]}, hat=False), "object",
     {"player": {"name": "Steve", "id": [1, 2, 3, 4]}, "hat": False}),
])
def test_contents_attributes(made, kind, fields):
    assert made.kind == kind
    for attribute in ATTRIBUTES:
        assert getattr(made, attribute) == fields.get(attribute), attribute
    assert made.children == ()


def test_style_attributes():
    click = Click("open_url", "https://x.y")
    hover = Hover("show_text", "tip")
    c = C.text("x", color="#12ab3f", shadow_color=(1, 2, 3, 4), bold=True, italic=False,
               font="minecraft:uniform", insertion="ins", click_event=click, hover_event=hover,
               children=["a", C.keybind("key.jump")])
    assert c.color.to_hex() == "#12AB3F" and not c.color.is_named
    assert c.shadow_color == (1, 2, 3, 4)
    assert (c.bold, c.italic, c.underlined, c.strikethrough, c.obfuscated) == (
        True, False, None, None, None)
    assert (c.font, c.insertion, c.click_event, c.hover_event) == (
        "minecraft:uniform", "ins", click, hover)
    assert c.children == (C.text("a"), C.keybind("key.jump"))
    bare = C.text("x")
    assert [getattr(bare, f) for f in FIELDS] == [None] * len(FIELDS)


@pytest.mark.parametrize("given, rgba", [
    ((1, 2, 3, 4), (1, 2, 3, 4)),
    ([255, 0, 0, 255], (255, 0, 0, 255)),
    (0, (0, 0, 0, 0)),  # "no shadow", kept
    (-16777216, (0, 0, 0, 255)),  # the game's signed ARGB
    (0xFF102030, (0x10, 0x20, 0x30, 0xFF)),
])
def test_shadow_color_forms(given, rgba):
    assert C.text("x", shadow_color=given).shadow_color == rgba


@pytest.mark.parametrize("given, name", [
    ("gold", "gold"), ("GOLD", "gold"), ("grey", "gray"),
])
def test_named_colors(given, name):
    c = C.text("x", color=given).color
    assert c.is_named and c.name == name


def test_color_from_a_vorlet_color():
    color = vorlet.Vorlet.parse("§6x").spans()[0].color
    assert C.text("x", color=color) == C.text("x", color="gold")


DEEP = C.text("x")
for _ in range(MAX_DEPTH - 1):
    DEEP = C.text("", children=[DEEP])


@pytest.mark.parametrize("call, exc, message", [
    (lambda: C.text(1), TypeError, "argument 'text'"),
    (lambda: C.text(), TypeError, "missing"),
    (lambda: C.text("x", colour="red"), TypeError, "unexpected keyword argument 'colour'"),
    (lambda: C.text("x", color=1), TypeError, "argument 'color'"),
    (lambda: C.text("x", color="golden"), ValueError, "unknown colour 'golden'"),
    (lambda: C.text("x", color="#12345"), ValueError, "unknown colour"),
    (lambda: C.text("x", shadow_color=2**32), ValueError, "shadow_color"),
    (lambda: C.text("x", shadow_color=-2**31 - 1), ValueError, "shadow_color"),
    (lambda: C.text("x", shadow_color=(1, 2, 3)), ValueError, "shadow_color"),
    (lambda: C.text("x", shadow_color=(1, 2, 3, 256)), ValueError, "shadow_color"),
    (lambda: C.text("x", shadow_color="red"), TypeError, "argument 'shadow_color'"),
    (lambda: C.text("x", bold=1), TypeError, "argument 'bold'"),
    (lambda: C.text("x", font=1), TypeError, "argument 'font'"),
    (lambda: C.text("x", click_event="u"), TypeError, "argument 'click_event'"),
    (lambda: C.text("x", hover_event=Click("open_url", "u")), TypeError,
     "argument 'hover_event'"),
    (lambda: C.text("x", children="abc"), TypeError, "argument 'children'"),
    (lambda: C.text("x", children=5), TypeError, "argument 'children'"),
    (lambda: C.text("x", children=["a", 2]), TypeError, "item 1 is of type 'int'"),
    (lambda: C.translatable("k", [None]), TypeError, "argument 'args'"),
    (lambda: C.selector("@a", separator=1), TypeError, "argument 'separator'"),
    (lambda: C.nbt("p"), ValueError, "exactly one of block, entity and storage"),
    (lambda: C.nbt("p", block="b", entity="e"), ValueError, "exactly one"),
    (lambda: C.object(), ValueError, "exactly one of sprite and player"),
    (lambda: C.object(sprite="s", player="p"), ValueError, "exactly one"),
    (lambda: C.object(player=1), TypeError, "argument 'player'"),
    (lambda: C.text("a\ud800"), UnicodeEncodeError, "surrogates"),
    (lambda: C.text("", children=[DEEP]), ValueError, "at most 512"),
    (lambda: DEEP.append("x").append("y") and C.text("", children=[DEEP.append("x")]),
     ValueError, "at most 512"),
    (lambda: C.text("", hover_event=Hover("show_text", DEEP)), ValueError, "at most 512"),
    (lambda: Hover("show_text", C.text("", children=[DEEP])), ValueError, "at most 512"),
    (lambda: C.translatable("k", [DEEP]), ValueError, "at most 512"),
    (lambda: C.join(DEEP, ["a", "b"]), ValueError, "at most 512"),
    (lambda: C.text("x").append(x=1), TypeError, "no keyword arguments"),
    (lambda: C.text("x").append(1), TypeError, "expected a Component or str"),
    (lambda: C.text("x").with_style(children=()), TypeError, "unexpected keyword"),
    (lambda: C.text("x").with_style(color="nope"), ValueError, "unknown colour"),
    (lambda: C.join(", ", "ab"), TypeError, "argument 'items'"),
    (lambda: C.join(3, ["a"]), TypeError, "argument 'separator'"),
    (lambda: ext.Component(), TypeError, "No constructor"),
])
def test_errors(call, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        call()


def test_depth_limit_counts_every_level():
    assert DEEP.append("x")  # a wider tree is as deep as before
    assert C.text("", children=[DEEP.children[0]])  # 512 levels
    assert C.text("", hover_event=Hover("show_text", DEEP.children[0]))


# ---- events --------------------------------------------------------------------------------

@pytest.mark.parametrize("action, value", [
    ("open_url", "https://example.com/a?b=c"),
    ("open_file", "screenshots/a.png"),
    ("run_command", "/say hi"),
    ("suggest_command", "/tell "),
    ("copy_to_clipboard", "text"),
    ("change_page", 2),
    ("show_dialog", "minecraft:server_links"),
    ("show_dialog", {"type": "minecraft:notice", "title": "Hi", "body": [{"text": "x"}]}),
    ("custom", {"id": "my:event"}),
    ("custom", {"id": "my:event", "payload": {"a": [1, 2.5, True, None, "s"]}}),
    ("future_action", {"action": "future_action", "x": 1}),
])
def test_click_values_round_trip(action, value):
    e = Click(action, value)
    assert (e.action, e.value) == (action, value)
    assert Click(action, value) == e and hash(Click(action, value)) == hash(e)
    assert eval(repr(e), NAMESPACE) == e
    assert pickle.loads(pickle.dumps(e)) == e


@pytest.mark.parametrize("action, value, shown", [
    ("show_text", "tip", C.text("tip")),
    ("show_text", C.text("tip", bold=True), C.text("tip", bold=True)),
    ("show_item", {"id": "minecraft:stone"},
     {"id": "minecraft:stone", "count": 1, "components": None}),
    ("show_item", {"id": "minecraft:stone", "count": 3,
                   "components": {"minecraft:custom_name": "x"}},
     {"id": "minecraft:stone", "count": 3, "components": {"minecraft:custom_name": "x"}}),
    ("show_item", {"id": "a", "tag": "{Damage:1}"},
     {"id": "a", "count": 1, "components": None, "tag": "{Damage:1}"}),
    ("show_entity", {"id": "minecraft:pig", "uuid": "1-2-3-4-5", "name": "Pig"},
     {"id": "minecraft:pig", "uuid": "1-2-3-4-5", "name": C.text("Pig")}),
    ("show_entity", {"id": "minecraft:pig", "uuid": [1, -2, 3, 4]},
     {"id": "minecraft:pig", "uuid": (1, -2, 3, 4), "name": None}),
    ("show_achievement", {"action": "show_achievement", "value": "a"},
     {"action": "show_achievement", "value": "a"}),
])
def test_hover_values(action, value, shown):
    e = Hover(action, value)
    assert (e.action, e.value) == (action, shown)
    assert Hover(action, e.value) == e
    assert eval(repr(e), NAMESPACE) == e
    assert pickle.loads(pickle.dumps(e)) == e


@pytest.mark.parametrize("call, exc, message", [
    (lambda: Click("open_url", 1), TypeError, "argument 'value': the open_url event takes a str"),
    (lambda: Click("change_page", "2"), TypeError, "an int (the page)"),
    (lambda: Click("change_page", True), TypeError, "an int (the page)"),
    (lambda: Click("change_page", 2**31), ValueError, "does not fit in 32 bits"),
    (lambda: Click("show_dialog", 1), TypeError, "dialog"),
    (lambda: Click("custom", {"payload": 1}), ValueError, "needs the key 'id'"),
    (lambda: Click("custom", {"id": "x", "extra": 1}), ValueError, "no key 'extra'"),
    (lambda: Click("custom", {"id": 1}), TypeError, "'id' must be a str"),
    (lambda: Click("unknown", "x"), TypeError, "the whole event"),
    (lambda: Click(1, "x"), TypeError, "argument 'action'"),
    (lambda: Click("open_url"), TypeError, "missing"),
    (lambda: Hover("show_text", 1), TypeError, "a Component or str"),
    (lambda: Hover("show_item", {"count": 1}), ValueError, "needs the key 'id'"),
    (lambda: Hover("show_item", {"id": "a", "count": "1"}), TypeError, "'count' must be an int"),
    (lambda: Hover("show_item", {"id": "a", "components": []}), TypeError, "a dict or None"),
    (lambda: Hover("show_entity", {"id": "a", "uuid": [1, 2, 3]}), TypeError, "four ints"),
    (lambda: Hover("show_entity", {"id": "a", "name": 3}), TypeError, "'name' must be"),
    (lambda: Hover("show_entity", "pig"), TypeError, "the show_entity event takes a dict"),
])
def test_event_errors(call, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        call()


CYCLE = []
CYCLE.append(CYCLE)
LAUGHS = ["lol"]
for _ in range(40):
    LAUGHS = [LAUGHS, LAUGHS]
NESTED = []
for _ in range(600):
    NESTED = [NESTED]


@pytest.mark.parametrize("payload, exc, message", [
    (CYCLE, ValueError, "deeper than 512"),
    (NESTED, ValueError, "deeper than 512"),
    (LAUGHS, ValueError, "more than once"),
    ({1: "a"}, TypeError, "key of type 'int'"),
    ({"a": {1, 2}}, TypeError, "type 'set'"),
    ([float("nan")], ValueError, "finite"),
    ([float("inf")], ValueError, "finite"),
])
def test_kept_data_errors(payload, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        Click("custom", {"id": "x", "payload": payload})


def test_kept_data_as_plain_objects():
    payload = {"big": 2**80, "f": 1.5, "t": (1, "a"), "b": False, "n": None, "d": {"x": [{}]}}
    e = Click("custom", {"id": "x", "payload": payload})
    assert e.value["payload"] == dict(payload, t=[1, "a"])
    assert type(e.value["payload"]["big"]) is int and type(e.value["payload"]["b"]) is bool


# ---- value semantics -----------------------------------------------------------------------

@SETTINGS
@given(any_components())
def test_repr_pickle_and_copies_round_trip(c):
    again = eval(repr(c), NAMESPACE)
    assert again == c and hash(again) == hash(c)
    restored = pickle.loads(pickle.dumps(c, protocol=pickle.HIGHEST_PROTOCOL))
    assert restored == c and hash(restored) == hash(c) and repr(restored) == repr(c)
    assert copy.copy(c) == c and copy.deepcopy(c) == c


@SETTINGS
@given(any_components(), any_components())
def test_equality_and_hash_agree(a, b):
    assert (a == b) == (repr(a) == repr(b))
    assert (a != b) == (not a == b)
    if a == b:
        assert hash(a) == hash(b)


def test_equality_is_by_value():
    a = C.text("x", color="red", children=[C.text("y", bold=True)])
    assert a == C.text("x", color="red", children=[C.text("y", bold=True)])
    assert len({a, C.text("x", color="red", children=["y"]), a.with_style()}) == 2
    assert a != C.text("x", color="red")
    assert a != "x" and (a == 1) is False
    assert C.text("x", bold=False) != C.text("x")  # False switches an inherited one off
    assert C.text("x", color="gold") != C.text("x", color="#FFAA00")  # named is kept


def test_pickle_keeps_what_the_constructors_cannot_show():
    # A pickle restored from bytes made by another version is refused, not guessed.
    c = C.text("x", children=[DEEP.children[0]])
    assert pickle.loads(pickle.dumps(c)) == c
    with pytest.raises(ValueError, match="not a component state"):
        ext._restore(b"C\x07")
    state = C.text("abc").__reduce__()[1][0]
    for cut in range(len(state)):
        with pytest.raises(ValueError, match="not a component state"):
            ext._restore(state[:cut])


def test_pickles_refuse_malformed_state():
    state = bytearray(C.text("abc", children=["d"]).__reduce__()[1][0])
    for i in range(1, len(state)):
        for value in (0x00, 0x7F, 0xFF):
            changed = bytes(state[:i]) + bytes([value]) + bytes(state[i + 1:])
            try:
                ext._restore(changed)
            except ValueError:
                pass


def test_immutable():
    c = C.text("x")
    with pytest.raises(AttributeError):
        c.content = "y"
    with pytest.raises(TypeError):
        type("Sub", (C,), {})


# ---- edits ---------------------------------------------------------------------------------

def test_append_and_join():
    c = C.text("a", children=["b"])
    assert c.append("c", C.keybind("k")) == C.text("a", children=["b", "c", C.keybind("k")])
    assert c.append() == c
    assert C.join(", ", ["a", C.text("b", bold=True)]) == C.text(
        "", children=["a", ", ", C.text("b", bold=True)])
    assert C.join(None, ["a", "b"]) == C.text("", children=["a", "b"])
    assert C.join(", ", []) == C.text("")


def test_with_style_changes_clears_and_keeps():
    c = C.text("x", color="red", bold=True, insertion="i", children=["y"])
    assert c.with_style(color="blue") == C.text("x", color="blue", bold=True, insertion="i",
                                                children=["y"])
    assert c.with_style(color=None, bold=None) == C.text("x", insertion="i", children=["y"])
    assert c.with_style(bold=False, font="f").bold is False
    assert c.with_style() == c
    click = Click("open_url", "u")
    assert c.with_style(click_event=click).click_event == click
    assert c.with_style(click_event=click).with_style(click_event=None) == c


def test_walk_in_reading_order():
    c = C.text("a", children=[C.translatable("k", ["arg"], children=["b"]), "c"],
               hover_event=Hover("show_text", "hover"))
    assert [x.content or x.key for x in c.walk()] == ["a", "k", "arg", "b", "c"]


@pytest.mark.parametrize("before, after", [
    (C.text("", children=[C.text("a", bold=True)]), C.text("a", bold=True)),
    (C.text("a", children=["b", "c"]), C.text("abc")),
    (C.text("a", color="red", children=[C.text("b", color="red")]), C.text("ab", color="red")),
    (C.text("a", children=[C.text(""), C.text("", bold=True), "b"]), C.text("ab")),
    (C.text("a", bold=True, children=[C.text("", children=["b", C.text("c", italic=True)])]),
     C.text("ab", bold=True, children=[C.text("c", italic=True)])),
    (C.text("x", children=[C.text("a", bold=True), C.text("b", bold=True)]),
     C.text("x", children=[C.text("ab", bold=True)])),
    # A text's codes would reach into what is joined to it.
    (C.text("§ca", children=["b"]), C.text("§ca", children=["b"])),
    (C.text("x", children=[C.text("§ca", bold=True), C.text("b", bold=True)]),
     C.text("x", children=[C.text("§ca", bold=True), C.text("b", bold=True)])),
    # False at the root is kept: the root may be placed in a bold text.
    (C.text("a", bold=False), C.text("a", bold=False)),
    (C.text("a", bold=False, children=[C.text("b", bold=False)]), C.text("ab", bold=False)),
    (C.translatable("k", [C.text("", children=["x"])], children=[C.text("")]),
     C.translatable("k", ["x"])),
    (C.text("a", hover_event=Hover("show_text", C.text("", children=["t"]))),
     C.text("a", hover_event=Hover("show_text", "t"))),
    (C.text("a", click_event=Click("open_url", "u"),
            children=[C.text("b", click_event=Click("open_url", "u"))]),
     C.text("ab", click_event=Click("open_url", "u"))),
])
def test_compact_cases(before, after):
    assert before.compact() == after


@SETTINGS
@given(trees(), styles())
def test_compact_keeps_the_display_wherever_it_is_placed(c, outer):
    small = c.compact()
    assert count_nodes(small) <= count_nodes(c)
    assert shown(display(small)) == shown(display(c))
    assert shown(display(C.text("", children=[small], **outer))) == shown(
        display(C.text("", children=[c], **outer)))
    assert small.compact() == small.compact().compact()


def runs_of(items):
    """The runs of neighbouring characters, as lists of char items."""
    runs, current = [], []
    for item in items:
        if item[0] == "char":
            current.append(item)
        else:
            runs.append(current)
            current = []
    runs.append(current)
    return runs


def expected_replacement(c, pattern, replacement, count=0):
    """The display after replacing, by the model: unmatched characters keep their look; a
    replacement is shown in the base look of the text where its match starts."""
    items = display(c)
    out, done = [], 0
    runs = iter(runs_of(items))
    run = next(runs)
    for item in items + [None]:
        if item is not None and item[0] == "char":
            continue
        text = "".join(ch for _, ch, _, _ in run)
        pos = 0
        for m in pattern.finditer(text):
            if count and done == count:
                break
            done += 1
            out += shown([("char",) + x[1:] for x in run[pos:m.start()]])
            base = dict(run[m.start()][3] if m.start() < len(run) else run[-1][3])
            value = replacement(m) if callable(replacement) else replacement
            value = C.text(value) if isinstance(value, str) else value
            out += shown(display(value, base))
            pos = m.end()
        out += shown(run[pos:])
        if item is not None:
            out.append(item)
            run = next(runs)
    return out


def base_display(c):
    return [("char", ch, look) for _, ch, look, _ in
            [i for i in display(c) if i[0] == "char"]]


@SETTINGS
@given(trees(), st.text(alphabet="abc", min_size=1, max_size=2),
       st.sampled_from(["", "Z", C.text("Q", italic=True, color="blue"),
                        lambda m: C.text(m.group().upper(), underlined=True)]),
       st.integers(0, 2))
def test_replace_text_against_the_model(c, literal, replacement, count):
    pattern = re.compile(re.escape(literal))
    replaced = c.replace_text(literal, replacement, count=count)
    assert shown(display(replaced)) == expected_replacement(c, pattern, replacement, count)


@SETTINGS
@given(trees(), st.sampled_from([re.compile("a+"), re.compile("b|cc"), re.compile("(?i)C"),
                                 re.compile(r"a\s?b")]))
def test_replace_text_with_a_regex_against_the_model(c, pattern):
    replaced = c.replace_text(pattern, lambda m: f"<{m.group()}>")
    assert shown(display(replaced)) == expected_replacement(
        c, pattern, lambda m: f"<{m.group()}>")


@pytest.mark.parametrize("before, pattern, replacement, after", [
    # A match across children: the characters left keep their looks.
    (C.text("Hello ", color="red", children=[C.text("World", bold=True), "!"]), "lo Wo", "XX",
     C.text("Hel", color="red", children=["XX", C.text("rld", bold=True), "!"])),
    # A piece cut from the middle is led by the codes in force there.
    (C.text("§cab§lcd"), "b", "-", C.text("§ca", children=["-", "§c§lcd"])),
    (C.text("a§rb"), "a", "", C.text("b")),
    # A replacement sits where its match starts, in that text's look.
    (C.text("ab", click_event=Click("open_url", "u")), "b", C.text("B", bold=True),
     C.text("a", click_event=Click("open_url", "u"), children=[C.text("B", bold=True)])),
    # Translations end a run: no match spans them.
    (C.text("a", children=[C.translatable("k"), "b"]), "ab", "X",
     C.text("a", children=[C.translatable("k"), "b"])),
    (C.text("aaa"), "a", "b", C.text("", children=["b", "b", "b"])),
    (C.text("x", children=[C.text("a", bold=True)]), "a", "", C.text("x")),
])
def test_replace_text_cases(before, pattern, replacement, after):
    assert before.replace_text(pattern, replacement) == after


@pytest.mark.parametrize("call, exc, message", [
    (lambda c: c.replace_text(1, "x"), TypeError, "argument 'pattern'"),
    (lambda c: c.replace_text("a", 1), TypeError, "argument 'replacement'"),
    (lambda c: c.replace_text("a", lambda m: 1), TypeError, "the replacement returned 'int'"),
    (lambda c: c.replace_text("a", lambda m: 1 / 0), ZeroDivisionError, "division"),
    (lambda c: c.replace_text("a", "b", count=-1), ValueError, "count must be an int from 0"),
    (lambda c: c.replace_text("a", "b", count=2**64), ValueError, "count must be an int from 0"),
    (lambda c: c.replace_text("a", "b", count=1.0), TypeError, "argument 'count'"),
    (lambda c: c.replace_text(re.compile(b"a"), "b"), TypeError, "bytes pattern"),
    (lambda c: DEEP.replace_text("x", C.text("", children=["y"])), ValueError, "at most 512"),
])
def test_replace_text_errors(call, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        call(C.text("aaa"))


def test_replace_text_with_a_pattern_that_lies():
    class Liar:
        def finditer(self, text):
            return [re.match("(.)", "xy")] * 2  # the same span twice, out of order

    with pytest.raises(ValueError, match="not in order"):
        C.text("ab").replace_text(Liar(), "z")


# ---- the typed surface ---------------------------------------------------------------------

def test_strictly_typed_usage(tmp_path):
    pytest.importorskip("mypy", reason="mypy is not installed")
    import pathlib
    stub = pathlib.Path(__file__).resolve().parent.parent / "python"
    (tmp_path / "use.py").write_text(textwrap.dedent("""
        import re
        import vorlet_ext as ext
        from vorlet_ext import ClickEvent, Component, HoverEvent

        def loud(m: re.Match[str]) -> Component:
            return Component.text(m.group().upper(), bold=True)

        c = Component.text("hi ", color="gold", children=["there", Component.keybind("key.jump")],
                           click_event=ClickEvent("open_url", "https://x.y"),
                           hover_event=HoverEvent("show_text", "tip"), shadow_color=(0, 0, 0, 255))
        t = Component.translatable("chat.type.text", ["a", c], fallback="<%s> %s", italic=False)
        n = Component.nbt("Items", entity="@s", interpret=True, separator=", ")
        o = Component.object(player={"name": "Steve"}, hat=False)
        edited: Component = c.with_style(color=None, bold=True).append(t, n, o)
        edited = edited.replace_text(re.compile("h+"), loud, count=1).compact()
        joined = Component.join(", ", edited.walk())
        kind: str = joined.kind
        rgba: tuple[int, int, int, int] | None = c.shadow_color
        value = c.click_event.value if c.click_event else None
        names: list[str | None] = [x.content for x in joined.children]
        assert hash(joined) == hash(joined) and joined == joined and ext.Component is Component
    """))
    proc = subprocess.run([sys.executable, "-m", "mypy", "--strict", str(tmp_path / "use.py")],
                          capture_output=True, text=True, cwd=tmp_path, timeout=600,
                          env={"MYPYPATH": str(stub), "PATH": "/usr/bin:/bin",
                               "MYPY_CACHE_DIR": str(tmp_path / "cache")})
    assert proc.returncode == 0, proc.stdout + proc.stderr
