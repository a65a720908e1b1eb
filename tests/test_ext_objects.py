"""Components as modern servers send them: binary NBT (through the small encoder of
nbt_encoder.py, which writes the way the game writes), SNBT as data packs write it, and
components already decoded into Python objects."""
import collections
import enum
import json

import pytest
import vorlet_ext as ext
from hypothesis import HealthCheck, given, settings, strategies as st

from conftest import raises_exactly
from nbt_encoder import nbt
from test_ext_reading import ENGLISH, rows

SETTINGS = settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow])

# --- read_nbt ---------------------------------------------------------------------------------

STEVE_UUID = ("int_array", [-129471878, 172706272, -2019808308, -1184914206])
EVERY_TAG = {
    "b": ("byte", -1), "s": ("short", 300), "i": ("int", -7), "l": ("long", 2**40),
    "f": ("float", 1.5), "d": ("double", -2.25), "ba": ("byte_array", [1, -2]),
    "st": "skip", "li": ("list", [("short", 1), ("short", 2)]), "co": {"x": {"y": [1]}},
    "ia": ("int_array", [1, 2]), "la": ("long_array", [3]), "empty": [], "text": "shown",
}


# What a 1.21.5 server sends: system chat, a join message, a death message, a boss bar.
@pytest.mark.parametrize("value, expected", [
    ("plain", [("plain", None, "")]),
    ({"translate": "multiplayer.player.joined", "color": "yellow", "with": [
        {"text": "Steve", "insertion": "Steve",
         "click_event": {"action": "suggest_command", "command": "/tell Steve "},
         "hover_event": {"action": "show_entity", "id": "minecraft:player",
                         "uuid": STEVE_UUID, "name": "Steve"}}]},
     [("Steve joined the game", "yellow", "")]),
    ({"translate": "death.attack.arrow", "with": ["Steve", {"translate":
                                                            "entity.minecraft.skeleton"}]},
     [("Steve was shot by Skeleton", None, "")]),
    ({"translate": "chat.type.text", "with": [{"text": "Alex", "color": "#FF8800"}, "hi"]},
     [("<", None, ""), ("Alex", "#ff8800", ""), ("> hi", None, "")]),
    ({"text": "Boss", "color": "red", "bold": True, "extra": [{"text": " 50%",
                                                              "bold": False}]},
     [("Boss", "red", "b"), (" 50%", "red", "")]),
    # A mixed list: wrapped elements stand for their value and inherit the first's look.
    ([{"text": "[Font]", "color": "dark_red"}, " x", ("byte", 5), ("float", 1.5),
      {"text": "y", "bold": ("byte", 1)}],
     [("[Font] x51.5", "dark_red", ""), ("y", "dark_red", "b")]),
    # Numbers are flags; every tag type is read, and unknown keys are skipped.
    ({"text": "a", "italic": ("short", 256), "bold": ("long", 1),
      "underlined": ("double", 0.5)}, [("a", None, "b")]),
    (EVERY_TAG, [("shown", None, "")]),
    ({"text": "", "extra": [("int_array", [1, 2]), ("long_array", [-3]), [("double", 1e10)]]},
     [("12-31.0E10", None, "")]),
    ({"text": "a\x00b😀\uffff"}, [("a\x00b😀\uffff", None, "")]),
    ({"translate": "%s %s", "with": [("byte", 1), ("double", -0.0)]}, [("1 -0.0", None, "")]),
])
def test_read_nbt(value, expected):
    data = nbt(value)
    assert rows(ext.read_nbt(data, language=ENGLISH)) == expected
    assert rows(ext.read_nbt(bytearray(data), language=ENGLISH)) == expected
    assert rows(ext.read_nbt(memoryview(b"xx" + data)[2:], language=ENGLISH)) == expected


SAMPLE = nbt({"translate": "chat.type.text", "with": [{"text": "Steve", "bold": True},
                                                      ("list", []), "hi\x00😀"],
              "extra": [("int_array", [1]), ("long_array", [2]), ("byte_array", [3])]})


def test_every_truncation_fails_naming_a_byte():
    for n in range(len(SAMPLE)):
        with pytest.raises(ValueError) as info:
            ext.read_nbt(SAMPLE[:n])
        message = str(info.value)
        assert message.startswith("invalid NBT: ")
        assert int(message.rsplit(" at byte ", 1)[1]) <= n, message


@pytest.mark.parametrize("data, message", [
    (b"", "invalid NBT: "),
    (nbt("x") + b"\x00", "trailing bytes at byte 4"),
    (b"\x0d", "at byte 0"),
    (b"\x09\x0e\x00\x00\x00\x01", "at byte 1"),
    (b"\x07\xff\xff\xff\xff", "at byte 1"),
    (b"\x09\x01\x7f\xff\xff\xff", "at byte 2"),
    (b"\x08\x00\x05ab", "at byte 1"),
    (b"\x08\x00\x02\xff\xfe", "at byte"),
    (b"\x09\x09\x00\x00\x00\x01" * 600 + b"\x00\x00\x00\x00\x00", "at byte"),
])
def test_bad_nbt(data, message):
    with pytest.raises(ValueError) as info:
        ext.read_nbt(data)
    assert str(info.value).startswith("invalid NBT: ") and message in str(info.value)


def test_a_named_root_reads_as_nbt_libraries_write_it():
    nbtlib = pytest.importorskip("nbtlib")
    amulet_nbt = pytest.importorskip("amulet_nbt")
    import io
    expected = [("hi", "red", "b")]
    file = nbtlib.File({"text": nbtlib.String("hi"), "color": nbtlib.String("red"),
                        "bold": nbtlib.Byte(1)})
    written = io.BytesIO()
    file.write(written)
    assert rows(ext.read_nbt(written.getvalue())) == expected
    tag = amulet_nbt.CompoundTag({"text": amulet_nbt.StringTag("hi"),
                                  "color": amulet_nbt.StringTag("red"),
                                  "bold": amulet_nbt.ByteTag(1)})
    named = amulet_nbt.NamedTag(tag, "root")
    assert rows(ext.read_nbt(named.to_nbt(compressed=False))) == expected
    # Their default, compressed output is named for what it is.
    with pytest.raises(ValueError) as info:
        ext.read_nbt(named.to_nbt())
    assert str(info.value) == ("invalid NBT: invalid tag type 31 at byte 0; gzip-compressed? "
                               "decompress it first")


@pytest.mark.parametrize("data, message", [
    (__import__("zlib").compress(nbt("x")),
     "invalid NBT: invalid tag type 120 at byte 0; zlib-compressed? decompress it first"),
    # A named root cut short reports the named reading, which got further.
    (b"\x0a\x00\x00\x08\x00\x04text\x00\x05ab",
     "invalid NBT: length 5 runs past the end at byte 10 (reading a root name, as files write "
     "one)"),
    (b"\x0d", "invalid NBT: invalid tag type 13 at byte 0"),
])
def test_nbt_errors_name_the_likely_cause(data, message):
    raises_exactly(lambda: ext.read_nbt(data), ValueError, message)


def test_the_buffer_is_released_on_every_path():
    data = bytearray(SAMPLE)
    ext.read_nbt(data)
    with pytest.raises(ValueError):
        ext.read_nbt(memoryview(data)[:-1])
    with pytest.raises(TypeError):
        ext.read_nbt(data, language="en")
    data += b"more"  # refused while a buffer is still exported
    with pytest.raises(TypeError, match="expected bytes, bytearray or memoryview, not 'str'"):
        ext.read_nbt("text")
    with pytest.raises(BufferError):
        ext.read_nbt(memoryview(bytes(8))[::2])


# --- read_snbt --------------------------------------------------------------------------------

# Components as data packs and commands write them since 1.21.5.
@pytest.mark.parametrize("text, expected", [
    ("""[{text:"[Font]",color:"dark_red"},{translate:"chat.type.text",with:["a",'b']}]""",
     [("[Font]<a> b", "dark_red", "")]),
    ("""{text:'Click here',color:aqua,underlined:true,click_event:{action:run_command,"""
     """command:"/trigger menu"}}""", [("Click here", "aqua", "u")]),
    ("""[{text:"Score: ",color:gray},{score:{name:"@s",objective:"points"}}]""",
     [("Score: ", "gray", "")]),
    ("""{translate:"item.minecraft.diamond_sword",italic:false,color:"#55FFFF"}""",
     [("Diamond Sword", "#55ffff", "")]),
    ("""{"text":"Welcome!","color":"gold","bold":true}""", [("Welcome!", "gold", "b")]),
    ("""'{"text":"Boss","color":"red"}'""", [('{"text":"Boss","color":"red"}', None, "")]),
    ("""{text:"\\u00a7cLegacy",extra:[{text:' "quoted" \\'x\\''}]}""",
     [("Legacy", "red", ""), (' "quoted" \'x\'', None, "")]),
    ("""{translate:"sleep.players_sleeping",with:[1b,2s],bold:1B}""",
     [("1/2 players sleeping", None, "b")]),
    ("""[I;1,2,3]""", [("123", None, "")]),
    ("""{text:"x",\n extra:[[B;1b],[L;2L,3l],1.5f,2.5D,0x10,1_000],\n}""",
     [("x1231.52.5161000", None, "")]),
    # The rows of 1.21.5: booleans in any case, bool() and uuid(), narrower array elements.
    ("""{text:"x",bold:TRUE,italic:False,underlined:bool(1),obfuscated:bool(256)}""",
     [("x", None, "bu")]),
    ("""{text:"",extra:[uuid("f81d4fae-7dec-11d0-a765-00a0c91e6bf6")]}""",
     [("-1322967862112623056-1486552928-920753162", None, "")]),
    ("""{text:"",extra:[[I;1b,2s,3],[L;4b,5L]]}""", [("12345", None, "")]),
])
def test_read_snbt(text, expected):
    assert rows(ext.read_snbt(text, language=ENGLISH)) == expected


@pytest.mark.parametrize("text, where", [
    ("{text:", "line 1 column 7"),
    ("{text:'a',\n  bold:}", "line 2 column 8"),
    ("[I;1.5]", "line 1 column 4"),
    ("{a:1,,}", "line 1 column 6"),
    ("'open", "line 1 column 1"),
    ("{a:1}}", "line 1 column 6"),
    ("[" * 513 + "]" * 513, "line 1 column 513"),
])
def test_bad_snbt(text, where):
    with pytest.raises(ValueError) as info:
        ext.read_snbt(text)
    assert str(info.value).startswith("invalid SNBT: ") and str(info.value).endswith(where)


# --- read_component ---------------------------------------------------------------------------

class Evil:
    """Conversions a reader must not call."""

    def __str__(self):
        raise AssertionError("ran __str__")

    __repr__ = __format__ = __str__


class EvilStr(str, Evil):
    pass


class EvilInt(int, Evil):
    pass


class EvilFloat(float, Evil):
    pass


class EvilDict(dict):
    def items(self):
        raise AssertionError("ran items()")

    def __getitem__(self, key):
        raise AssertionError("ran __getitem__")

    def __iter__(self):
        raise AssertionError("ran __iter__")


class EvilList(list):
    def __iter__(self):
        raise AssertionError("ran __iter__")

    def __getitem__(self, i):
        raise AssertionError("ran __getitem__")

    def __len__(self):
        raise AssertionError("ran __len__")


class Level(enum.IntEnum):
    ONE = 1


@pytest.mark.parametrize("obj, expected", [
    ({"translate": "chat.type.text", "with": [{"text": "Steve", "color": "aqua"}, "hi"]},
     [("<", None, ""), ("Steve", "aqua", ""), ("> hi", None, "")]),
    ([{"text": "a", "bold": True}, 1, 2.5, True, None, -0.0, 10**20],
     [("a12.5true-0.0100000000000000000000", None, "b")]),
    ({"text": "x", "bold": 1, "italic": 256, "underlined": 0.5, "strikethrough": Level.ONE},
     [("x", None, "bs")]),
    (EvilDict(text=EvilStr("evil"), extra=EvilList([EvilInt(7), EvilFloat(0.5)]),
              bold=EvilInt(1)), [("evil70.5", None, "b")]),
    (collections.OrderedDict(text="o", color="red"), [("o", "red", "")]),
    ({"score": {"name": "@p", "objective": "o", "value": 12}}, [("12", None, "")]),
    ({"keybind": "key.jump"}, [("Jump", None, "")]),
    ("§cred", [("red", "red", "")]),
    ({"text": "a", "extra": []}, [("a", None, "")]),
    ([], []),
    # Elements of mixed lists as NBT libraries decode them; a wrapper outside a list is none.
    ([{"text": "a", "color": "red"}, {"": "b"}, {"": 5}, {"": {"text": "c", "bold": 1}},
      {"": "d", "x": "e"}], [("ab5", "red", ""), ("c", "red", "b")]),
    ({"": "x"}, []),
])
def test_read_component(obj, expected):
    assert rows(ext.read_component(obj, language=ENGLISH)) == expected


def nested(depth):
    obj = "x"
    for _ in range(depth):
        obj = {"extra": [obj], "text": ""}
    return obj


@pytest.mark.parametrize("obj, error, message", [
    ({"extra": [1, 2, {"color": b"red"}]}, TypeError,
     "extra[2].color is of type 'bytes'; a component holds only dict, list, str, int, float, "
     "bool and None"),
    ({"extra": [{"text": "a", 1: "b"}]}, TypeError,
     "extra[0] has a key of type 'int'; keys must be str"),
    ((1, 2), TypeError, "the component is of type 'tuple'"),
    ([{"with": [Evil()]}], TypeError, "[0].with[0] is of type 'Evil'"),
    ({"a": {"b": {"c": [[{"d": 1j}]]}}}, TypeError, "a.b.c[0][0].d is of type 'complex'"),
    (nested(64), ValueError, "is nested deeper than 127 levels"),
    ({"text": 10**5000}, ValueError, "Exceeds the limit"),
])
def test_read_component_errors(obj, error, message):
    with pytest.raises(error) as info:
        ext.read_component(obj)
    assert message in str(info.value)


# A lone surrogate reads as U+FFFD, as the same text does from NBT; a pair is its character.
@pytest.mark.parametrize("obj, expected", [
    ({"text": "\ud800x"}, [("\ufffdx", None, "")]),
    ({"text": "a", "extra": ["\udfff", {"text": "\ud83d\ude00\ud83d"}]},
     [("a\ufffd😀\ufffd", None, "")]),
    ({"\udfff": "x", "text": "t"}, [("t", None, "")]),
    ({"translate": "%s\ud800", "with": ["é\udc00"], "color": "\ud800"},
     [("é\ufffd\ufffd", None, "")]),
])
def test_lone_surrogates_read_as_replacement(obj, expected):
    assert rows(ext.read_component(obj)) == expected
    text = obj.get("text")
    if isinstance(text, str) and "\ud800" in text:
        assert rows(ext.read_component(obj)) == rows(ext.read_nbt(nbt(obj)))


def test_max_chars_of_decoded_objects():
    assert ext.read_component(["ab", "c"], max_chars=3).plain_text() == "abc"
    with pytest.raises(ValueError, match="max_chars=2 "):
        ext.read_component(["ab", "c"], max_chars=2)


def test_the_deepest_nesting_reads():
    assert ext.read_component(nested(63)).plain_text() == "x"
    deepest = "x"
    for _ in range(127):
        deepest = [deepest]
    assert ext.read_component(deepest).plain_text() == "x"


def test_cycles_and_shared_objects():
    loop = []
    loop.append(loop)
    with pytest.raises(ValueError, match="nested deeper than 127 levels"):
        ext.read_component(loop)
    # Held twice is fine; held 2^40 times over is refused, not expanded.
    twice = {"text": "ab"}
    assert ext.read_component([twice, twice]).plain_text() == "abab"
    bomb = ["x"]
    for _ in range(40):
        bomb = [bomb, bomb]
    with pytest.raises(ValueError, match="objects it holds more than once"):
        ext.read_component(bomb)


def test_a_component_cannot_change_while_it_is_read():
    class Finaliser:
        def __del__(self):
            victim.clear()

    victim = {"text": "kept", "extra": [{"text": str(i)} for i in range(1000)]}
    cycle = [Finaliser()]
    cycle.append(cycle)
    del cycle
    assert ext.read_component(victim).plain_text() in ("kept" + "".join(map(str, range(1000))),
                                                      "")


def test_nbt_library_objects():
    nbtlib = pytest.importorskip("nbtlib")
    import io
    data = nbt({"text": "", "extra": [{"text": "a", "color": "red"}, "b", ("byte", 1)]})
    decoded = nbtlib.tag.Compound.parse(io.BytesIO(data[1:]))
    assert rows(ext.read_component(decoded)) == rows(ext.read_nbt(data)) == [
        ("a", "red", ""), ("b1", None, "")]
    # nbtlib reads no lists of mixed types.
    tag = nbtlib.parse_nbt('{text:"a",bold:1b,extra:[{text:"b",color:"red"},{text:"c"}]}')
    assert rows(ext.read_component(tag)) == [("a", None, "b"), ("b", "red", "b"),
                                             ("c", None, "b")]


# Components as json.loads makes them, with flags that are booleans as in JSON.
scalars = st.one_of(st.text(max_size=5), st.integers(-10**6, 10**6), st.booleans(), st.none(),
                    st.floats(allow_nan=False, allow_infinity=False))
members = st.fixed_dictionaries({}, optional={
    "text": scalars, "translate": st.sampled_from(["chat.type.text", "%s%1$s", "x%"]),
    "color": st.sampled_from(["red", "#12AB34", "nonsense"]),
    # Numbers are flags in both readings, by the low byte of their integer part.
    "bold": st.one_of(st.booleans(), st.integers(-1000, 1000), st.floats(-1e6, 1e6)),
    "italic": st.booleans(), "keybind": st.just("key.jump"), "selector": st.text(max_size=3),
})
components = st.recursive(
    st.one_of(scalars, members),
    lambda inner: st.one_of(
        st.lists(inner, max_size=4),
        st.tuples(members, st.lists(inner, max_size=3), st.lists(inner, max_size=3)).map(
            lambda t: {**t[0], "extra": t[1], "with": t[2]})),
    max_leaves=20)


@SETTINGS
@given(components)
def test_read_component_agrees_with_read_json(obj):
    expected = ext.read_json(json.dumps(obj), language=ENGLISH)
    got = ext.read_component(obj, language=ENGLISH)
    assert rows(got) == rows(expected)
