"""Component's writers: what each release gets, and round trips through every form. A tree read
back from what a writer wrote for a release equals the tree minus what that release lacks
(`minus` below, from the rules each writer documents), over trees built with the constructors
and over the benchmark corpus."""
import json
import pathlib

import pytest
import vorlet
import vorlet_ext as ext
from hypothesis import HealthCheck, given, settings, strategies as st

from conftest import raises_exactly, span_rows
from test_ext_reading import ENGLISH

C = ext.Component
Click = ext.ClickEvent
Hover = ext.HoverEvent
CORPUS = pathlib.Path(__file__).parent.parent / "bench" / "data" / "components.jsonl"
LINES = CORPUS.read_text(encoding="utf-8").splitlines()
SETTINGS = settings(max_examples=300, deadline=None,
                    suppress_health_check=[HealthCheck.too_slow])
# The first release of every rule the writers follow, and one before each.
VERSIONS = ["1.8", "1.12.2", "1.15.2", "1.16", "1.19.4", "1.20.2", "1.20.3", "1.20.4", "1.20.5",
            "1.21", "1.21.3", "1.21.4", "1.21.5", "1.21.6", "1.21.8", "1.21.9", "26.1"]
NBT_VERSIONS = VERSIONS[VERSIONS.index("1.20.3"):]
FIELDS = ("color", "shadow_color", "bold", "italic", "underlined", "strikethrough",
          "obfuscated", "font", "insertion", "click_event", "hover_event")
NAMED = [(name, rgb) for name, _, rgb in vorlet.named_colors()]


def release(v):
    return tuple(int(p) for p in v.split("."))


# ---- what a release lacks --------------------------------------------------------------------

def nearest_name(color):
    """The named colour nearest in RGB (Euclidean distance, ties to the lower code)."""
    rgb = (color.r, color.g, color.b)
    return min(NAMED, key=lambda n: sum((a - b) ** 2 for a, b in zip(rgb, n[1])))[0]


def object_text(c):
    if c.sprite is not None:
        sprite = c.sprite.removeprefix("minecraft:")
        return f"[{sprite}]"
    name = c.player if isinstance(c.player, str) else c.player.get("name")
    return f"[{name if isinstance(name, str) and name else 'player'} head]"


def hyphenated(uuid):
    n = 0
    for word in uuid:
        n = n << 32 | (word & 0xFFFFFFFF)
    h = f"{n:032x}"
    return f"{h[:8]}-{h[8:12]}-{h[12:16]}-{h[16:20]}-{h[20:]}"


def minus(c, v, hovers=True):
    """`c` as a release reads it back: what it lacks left out or in the form it has.
    `hovers` False: inside an old entity's name, which holds no hover events."""
    r = release(v)
    down = lambda x, h=hovers: None if x is None else minus(x, v, h)  # noqa: E731
    style = {f: getattr(c, f) for f in FIELDS}
    color = style["color"]
    if r < (1, 16):
        style["font"] = None
        if color is not None and not color.is_named:
            style["color"] = nearest_name(color)
    if r < (1, 21, 4):
        style["shadow_color"] = None
    click = style["click_event"]
    if click is not None and click.action in ("show_dialog", "custom") and r < (1, 21, 6):
        style["click_event"] = None
    hover = style["hover_event"] if hovers else None
    if hover is not None:
        if hover.action == "show_text":
            hover = Hover("show_text", down(hover.value))
        elif hover.action == "show_item":
            item = dict(hover.value)
            item.pop("components" if r < (1, 20, 5) else "tag", None)
            hover = Hover("show_item", item)
        elif hover.action == "show_entity":
            entity = dict(hover.value, name=down(hover.value["name"], r >= (1, 16)))
            if isinstance(entity["uuid"], tuple) and r < (1, 20, 3):
                entity["uuid"] = hyphenated(entity["uuid"])
            hover = Hover("show_entity", entity)
    style["hover_event"] = hover
    children = tuple(down(x) for x in c.children)
    if c.kind == "text":
        return C.text(c.content, children=children, **style)
    if c.kind == "translatable":
        return C.translatable(c.key, tuple(down(a) for a in c.args), fallback=c.fallback,
                              children=children, **style)
    if c.kind == "keybind":
        return C.keybind(c.key, children=children, **style)
    if c.kind == "score":
        return C.score(c.name, c.objective, children=children, **style)
    if c.kind == "selector":
        return C.selector(c.pattern, separator=down(c.separator), children=children, **style)
    if c.kind == "nbt":
        return C.nbt(c.path, block=c.block, entity=c.entity, storage=c.storage,
                     interpret=c.interpret, separator=down(c.separator), children=children,
                     **style)
    if r < (1, 21, 9):
        return C.text(object_text(c), children=children, **style)
    return C.object(sprite=c.sprite, atlas=c.atlas, player=c.player, hat=c.hat is not False,
                    children=children, **style)


# ---- generated trees ---------------------------------------------------------------------------

TEXTS = st.text(st.characters(exclude_categories=("Cs",)), max_size=6)
CLICKS = [Click("open_url", "https://example.com/a?b=c"), Click("run_command", "/say hi"),
          Click("suggest_command", "/tell Steve "), Click("copy_to_clipboard", "copied"),
          Click("change_page", 3), Click("show_dialog", "ns:dialog"),
          Click("custom", {"id": "ns:custom", "payload": {"a": ["b", "c"]}})]
ITEMS = [Hover("show_item", {"id": "minecraft:stone", "count": 2}),
         Hover("show_item", {"id": "minecraft:diamond_sword", "count": 1,
                             "components": {"minecraft:custom_name": "x"}}),
         Hover("show_item", {"id": "minecraft:stone", "count": 3, "tag": "{Damage:3}"})]
UUIDS = st.sampled_from(["f84c6a79-0a4e-45e0-879b-cd49ebd4c4e2", (1, -2, 3, 2**31 - 1)])


def hovers(inner):
    entity = st.builds(lambda u, n: Hover("show_entity", {"id": "minecraft:pig", "uuid": u,
                                                          "name": n}),
                       UUIDS, st.none() | inner)
    return (st.sampled_from(ITEMS) | entity
            | st.builds(lambda t: Hover("show_text", t), inner))


def styles(inner):
    rgb = st.tuples(*[st.integers(0, 255)] * 3).map(lambda t: "#%02x%02x%02x" % t)
    shadow = st.integers(-2**31, 2**32 - 1) | st.tuples(*[st.integers(0, 255)] * 4)
    flags = {f: st.booleans() for f in FIELDS[2:7]}
    return st.fixed_dictionaries({}, optional={
        "color": st.sampled_from([n for n, _ in NAMED]) | rgb, "shadow_color": shadow,
        "font": st.sampled_from(["minecraft:uniform", "ns:alt"]), "insertion": TEXTS,
        "click_event": st.sampled_from(CLICKS), "hover_event": hovers(inner), **flags})


def nodes(inner):
    style = styles(inner)
    kids = st.lists(inner, max_size=3).map(tuple)
    sep = st.none() | inner

    def make(contents, s, children):
        kind, *rest = contents
        return getattr(C, kind)(*rest[:-1], **rest[-1], **s, children=children)

    contents = st.one_of(
        st.tuples(st.just("text"), TEXTS, st.just({})),
        st.tuples(st.just("translatable"), st.sampled_from(["chat.type.text", "%s, %1$s", "x"]),
                  st.lists(inner, max_size=3).map(tuple),
                  st.fixed_dictionaries({}, optional={"fallback": TEXTS})),
        st.tuples(st.just("keybind"), st.sampled_from(["key.jump", "key.chat"]), st.just({})),
        st.tuples(st.just("score"), st.just("@p"), st.just("kills"), st.just({})),
        st.tuples(st.just("selector"), st.just("@a[tag=x]"),
                  st.fixed_dictionaries({"separator": sep})),
        st.tuples(st.just("nbt"), st.just("Inventory[0]"), st.one_of(
            st.fixed_dictionaries({"entity": st.just("@s"), "separator": sep}),
            st.fixed_dictionaries({"block": st.just("1 2 3"), "interpret": st.booleans()}),
            st.fixed_dictionaries({"storage": st.just("ns:id")}))),
        st.tuples(st.just("object"), st.one_of(
            st.fixed_dictionaries({"sprite": st.sampled_from(["item/stick", "minecraft:a/b"])},
                                  optional={"atlas": st.just("minecraft:items")}),
            st.fixed_dictionaries({"player": st.sampled_from(
                ["Steve", {"name": "Alex"},
                 {"properties": [{"name": "textures", "value": "e30="}]}])},
                optional={"hat": st.booleans()}))))
    return st.builds(make, contents, style, kids)


LEAVES = st.builds(C.text, TEXTS) | st.builds(lambda t, c: C.text(t, color=c), TEXTS,
                                              st.sampled_from(["red", "#123456"]))
trees = st.recursive(LEAVES, nodes, max_leaves=10)


def check_read_back(c, v, read, written):
    """What a writer wrote for v reads back to `c` minus what v lacks."""
    back = read(written)
    assert back == minus(c, v), (v, c, back)


@SETTINGS
@given(trees)
def test_generated_trees_round_trip_in_every_form(c):
    check_read_back(c, "26.1", C.from_json, c.to_json())
    check_read_back(c, "26.1", C.from_nbt, c.to_nbt())
    check_read_back(c, "26.1", C.from_snbt, c.to_snbt())


@SETTINGS
@given(trees, st.sampled_from(VERSIONS))
def test_generated_trees_read_back_minus_what_a_release_lacks(c, v):
    text = c.to_json(version=v)
    assert json.loads(text) == c.to_object(version=v)
    check_read_back(c, v, C.from_json, text)
    check_read_back(c, v, C.from_snbt, c.to_snbt(version=v))
    if v in NBT_VERSIONS:
        check_read_back(c, v, C.from_nbt, c.to_nbt(version=v))


def test_the_corpus_round_trips_for_every_release():
    for line in LINES:
        c = C.from_json(line)
        for v in VERSIONS:
            text = c.to_json(version=v)
            assert json.loads(text) == c.to_object(version=v)
            check_read_back(c, v, C.from_json, text)
            if v in NBT_VERSIONS:
                check_read_back(c, v, C.from_nbt, c.to_nbt(version=v))
                check_read_back(c, v, C.from_snbt, c.to_snbt(version=v))


# A bare string reads as the text component the constructors make, so a text without style
# reads back equal whether a release writes it as a bare string (1.20.3 on) or as an object.
@pytest.mark.parametrize("c, v", [
    (C.text("a"), None),
    (C.text("", bold=True, children=("b",)), None),
    (C.from_json('["a","b"]'), "1.12.2"),
    (C.from_json('{"translate":"%s","with":["x"]}'), "1.20.2"),
])
def test_plain_texts_read_back_as_built(c, v):
    assert C.from_json(c.to_json(version=v)) == c


# ---- what each release gets ------------------------------------------------------------------

STYLED = C.text("x", color="#FF8801", font="minecraft:uniform", shadow_color=-16777216,
                insertion="i", click_event=Click("change_page", 3),
                hover_event=Hover("show_text", C.text("tip", italic=True)))


@pytest.mark.parametrize("c, v, expected", [
    (STYLED, "1.8", {"text": "x", "color": "gold", "insertion": "i",
                     "clickEvent": {"action": "change_page", "value": "3"},
                     "hoverEvent": {"action": "show_text",
                                    "value": {"text": "tip", "italic": True}}}),
    (STYLED, "1.16", {"text": "x", "color": "#FF8801", "font": "minecraft:uniform",
                      "insertion": "i", "clickEvent": {"action": "change_page", "value": "3"},
                      "hoverEvent": {"action": "show_text",
                                     "contents": {"text": "tip", "italic": True}}}),
    (STYLED, "1.21.4", {"text": "x", "color": "#FF8801", "shadow_color": -16777216,
                        "font": "minecraft:uniform", "insertion": "i",
                        "clickEvent": {"action": "change_page", "value": "3"},
                        "hoverEvent": {"action": "show_text",
                                       "contents": {"text": "tip", "italic": True}}}),
    (STYLED, None, {"text": "x", "color": "#FF8801", "shadow_color": -16777216,
                    "font": "minecraft:uniform", "insertion": "i",
                    "click_event": {"action": "change_page", "page": 3},
                    "hover_event": {"action": "show_text",
                                    "value": {"text": "tip", "italic": True}}}),
    (C.text("a", children=(C.text("b"),)), "1.20.3", {"text": "a", "extra": ["b"]}),
    (C.text("a", children=(C.text("b"),)), "1.20.2", {"text": "a", "extra": [{"text": "b"}]}),
    (C.object(sprite="minecraft:item/stick", bold=True), "1.21.8",
     {"text": "[item/stick]", "bold": True}),
    (C.object(player={"name": "Alex"}), "1.21.8", "[Alex head]"),
    (C.object(sprite="item/stick"), "1.21.9", {"atlas": "minecraft:blocks",
                                               "sprite": "item/stick"}),
    (C.text("x", click_event=Click("open_url", "javascript:alert(1)")), "1.21.5", "x"),
    (C.text("x", click_event=Click("show_dialog", "ns:d")), "1.21.5", "x"),
])
def test_what_each_release_gets(c, v, expected):
    assert json.loads(c.to_json(version=v)) == expected == c.to_object(version=v)


def test_output_is_compact_and_in_a_fixed_order():
    a = C.text("x", bold=True, color="red", children=("y",))
    b = C.text("x", color="red", bold=True, children=("y",))
    assert a.to_json() == b.to_json() == '{"text":"x","color":"red","bold":true,"extra":["y"]}'
    assert a.to_snbt() == '{text:"x",color:"red",bold:1b,extra:["y"]}'


@pytest.mark.parametrize("v", [v for v in VERSIONS if v not in NBT_VERSIONS])
def test_to_nbt_refuses_releases_before_1_20_3(v):
    raises_exactly(lambda: STYLED.to_nbt(version=v), ValueError,
                   f"{v} reads components as JSON, not NBT (NBT from 1.20.3)")


def test_nbt_is_the_network_form():
    assert C.text("a").to_nbt() == b"\x08\x00\x01a"
    assert C.text("a", bold=True).to_nbt() == (b"\x0a\x08\x00\x04text\x00\x01a"
                                               b"\x01\x00\x04bold\x01\x00")
    data = STYLED.to_nbt(version="1.21.5")
    assert type(data) is bytes
    assert span_rows(ext.read_nbt(data)) == span_rows(STYLED.resolve())


BAD_VERSION = ("version must be a release name from '1.8' to '26.1' (two or three numbers: "
               "'1.20.3', '26.1') or None, not {}")


@pytest.mark.parametrize("method", ["to_json", "to_nbt", "to_snbt", "to_object"])
@pytest.mark.parametrize("bad", ["1.7.10", "1.22", "27.1", "1.8 ", "01.8", "", "1", 1.8, b"1.8"])
def test_bad_versions(method, bad):
    raises_exactly(lambda: getattr(STYLED, method)(version=bad), ValueError,
                   BAD_VERSION.format(repr(bad)))


def test_writers_take_only_the_keyword():
    raises_exactly(lambda: STYLED.to_json("1.8"), TypeError,
                   "Component.to_json() takes 0 positional arguments but 1 was given")


# ---- to_legacy ---------------------------------------------------------------------------------

@pytest.mark.parametrize("kw", [{}, {"language": ENGLISH},
                                {"code_char": "&", "keybinds": {"key.jump": "Space"}}])
def test_to_legacy_writes_what_resolve_shows(kw):
    c = C.translatable("chat.type.text", (C.text("Alex", color="#ff8800"), "hi"), bold=True,
                       children=(C.keybind("key.jump", italic=True),))
    resolve_kw = {k: w for k, w in kw.items() if k != "code_char"}
    legacy_kw = {k: w for k, w in kw.items() if k == "code_char"}
    assert c.to_legacy(**kw) == ext.to_legacy(c.resolve(**resolve_kw), **legacy_kw)


def test_to_legacy_of_the_corpus():
    for line in LINES[::10]:
        c = C.from_json(line)
        assert c.to_legacy(language=ENGLISH) == ext.to_legacy(ext.read_json(line,
                                                                             language=ENGLISH))
