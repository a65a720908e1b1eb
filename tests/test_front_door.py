"""vorlet_ext's front door: read() hands each kind of value to its reader, and read_status()
reads server list ping responses, checked against the field's status library."""
import collections
import enum
import inspect
import json

import pytest
import vorlet
import vorlet_ext as ext

from conftest import raises_exactly, span_rows
from nbt_encoder import nbt

NBT_HELLO = bytes.fromhex("0a08000474657874000568656c6c6f010004626f6c640100")
DEEP = "[" * 200 + '"x"' + "]" * 200  # deeper than read_json reads


def reads_as(value, reader, **options):
    assert span_rows(ext.read(value, **options)) == span_rows(reader(value, **options))


# --- read(): which reader ---------------------------------------------------------------------

@pytest.mark.parametrize("text", [
    '{"text":"Hi","color":"gold"}',
    '"\u00a7aHi"',                       # a JSON string: its codes, without the quotes
    ' \t\r\n[ "a" , {"text":"b","bold":true} ] \n',
    '[]',
    '{"translate":"%s%s","with":["a","b"]}',
])
def test_str_that_parses_as_json_object_array_or_string_reads_as_json(text):
    reads_as(text, ext.read_json)


@pytest.mark.parametrize("text", [
    "hello", "123", "-1.5", "true", "null",   # JSON, but no object, array or string
    "", "  ", "\u00a76Gold \u00a7lbold",
    "[Server] hi", "{not json}", '"unterminated', '{"text":"x"} trailing',
    '\u00a76{"text":"x"}', "\ufeff" + '{"text":"x"}',
    DEEP,
])
def test_any_other_str_reads_as_legacy_text(text):
    reads_as(text, ext.read_legacy)


@pytest.mark.parametrize("value", [
    NBT_HELLO, bytearray(NBT_HELLO), memoryview(NBT_HELLO), b"\x08\x00\x02hi",
])
def test_bytes_read_as_nbt(value):
    reads_as(value, ext.read_nbt)


class Flag(enum.IntEnum):
    ON = 1


@pytest.mark.parametrize("value", [
    {"text": "a", "bold": 1, "extra": [{"": "b"}]},
    collections.OrderedDict(text='{"text":"not json"}'),
    [{"text": "a", "color": "red"}, "b"],
    5, 2.5, True, None, Flag.ON,
])
def test_decoded_objects_read_as_read_component_reads_them(value):
    reads_as(value, ext.read_component)


@pytest.mark.parametrize("form", [json.dumps, dict, nbt])
def test_options_reach_every_reader(form):
    component = {"translate": "k", "with": [{"keybind": "key.jump"}]}
    read = ext.read(form(component), language=ext.Language({"k": "<%s>"}),
                    keybinds={"key.jump": "Space"})
    assert read.plain_text() == "<Space>"


@pytest.mark.parametrize("value, reader", [
    ('{"translate":"%1$s%1$s%1$s%1$s","with":[' * 40 + '"x"' + "]}" * 40, ext.read_json),
    ("{\ud800", ext.read_legacy),
    ('"\ud800"', ext.read_json),
    (b"\x08\x00\x05ab", ext.read_nbt),
    (b"\x1f\x8b\x08\x00", ext.read_nbt),
    ({"text": {1}}, ext.read_component),
    ({1: "x"}, ext.read_component),
])
def test_errors_are_the_readers_own(value, reader):
    with pytest.raises(Exception) as expected:
        reader(value)
    raises_exactly(lambda: ext.read(value), type(expected.value), str(expected.value))


@pytest.mark.parametrize("value, name", [
    ((1, 2), "tuple"), ({"a"}, "set"), (vorlet.Vorlet(), "Vorlet"),
    (collections.deque(), "collections.deque"), (ext.Component.text("x"), "Component"),
])
def test_other_types_are_refused(value, name):
    raises_exactly(lambda: ext.read(value), TypeError,
                   "read() takes a str, a decoded component (dict, list, int, float, bool or "
                   f"None) or NBT bytes (bytes, bytearray or memoryview), not '{name}'")


@pytest.mark.parametrize("keyword, value, message", [
    ("language", {"k": "v"}, "argument 'language': 'dict' object cannot be converted to "
                             "'Language'"),
    ("keybinds", 5, "argument 'keybinds': expected a mapping of str to str, not 'int'"),
])
@pytest.mark.parametrize("value_read", ["x", {"text": "x"}])
def test_bad_options_name_their_argument(keyword, value, message, value_read):
    raises_exactly(lambda: ext.read(value_read, **{keyword: value}), TypeError, message)


def test_signatures():
    assert str(inspect.signature(ext.read)) == "(value, *, language=None, keybinds=None)"
    assert str(inspect.signature(ext.read_status)) == \
        "(response, *, language=None, keybinds=None)"
    assert {"read", "read_status", "Status", "Players"} <= set(ext.__all__)


# --- read_status() ----------------------------------------------------------------------------

ICON = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"

# Responses as servers send them: vanilla, a proxy's, a plugin's sample, a legacy string MOTD.
RESPONSES = [
    {"version": {"name": "1.21.4", "protocol": 769},
     "players": {"max": 20, "online": 0},
     "description": {"text": "A Minecraft Server"},
     "enforcesSecureChat": True},
    {"version": {"name": "\u00a7cVelocity 3.3.0", "protocol": 767},
     "players": {"max": 500, "online": 123, "sample": [
         {"name": "\u00a76\u00a7lPLAY.EXAMPLE.NET", "id": "00000000-0000-0000-0000-000000000000"},
         {"name": "Notch", "id": "069a79f4-44e9-4726-a5be-fca90e38aaf5"}]},
     "description": {"text": "", "extra": [
         {"text": "Example ", "color": "gold", "bold": True},
         {"text": "Network\n", "color": "aqua"},
         {"text": "\u00a7a\u00a7lNEW \u00a7rminigames", "color": "gray"}]},
     "favicon": ICON},
    {"version": {"name": "Paper 1.20.1", "protocol": 763},
     "players": {"max": 100, "online": 2, "sample": []},
     "description": "\u00a74\u00a7lRed \u00a7r\u00a7fand white\n\u00a7kxx\u00a7r second line",
     "favicon": ICON, "previewsChat": False},
    {"version": {"name": "1.8.8", "protocol": 47},
     "players": {"max": -1, "online": 7},
     "description": [{"text": "arr"}, "ay ", {"text": "MOTD", "underlined": True}]},
]


def mcstatus_build(raw):
    java = pytest.importorskip("mcstatus.responses.java",
                               reason="mcstatus is not installed (the test group)")
    return java.JavaStatusResponse.build(raw)


@pytest.mark.parametrize("raw", RESPONSES)
@pytest.mark.parametrize("form", ["dict", "json"])
def test_status_reads_what_the_status_library_reads(raw, form):
    theirs = mcstatus_build(raw)
    ours = ext.read_status(raw if form == "dict" else json.dumps(raw))
    assert ours.description.plain_text() == theirs.motd.to_plain()
    assert (ours.players.online, ours.players.max) == (theirs.players.online, theirs.players.max)
    assert [n.plain_text() for n in ours.players.sample] == \
        [vorlet.strip_codes(p.name) for p in theirs.players.sample or ()]
    assert ours.version.plain_text() == vorlet.strip_codes(theirs.version.name)
    assert ours.favicon == theirs.icon


def test_status_reads_text_the_way_the_readers_do():
    raw = RESPONSES[1]
    status = ext.read_status(raw)
    assert type(status) is ext.Status and type(status.players) is ext.Players
    assert span_rows(status.description) == span_rows(ext.read_component(raw["description"]))
    assert span_rows(ext.read_status(json.dumps(raw)).description) == \
        span_rows(ext.read_json(json.dumps(raw["description"])))
    assert [span_rows(n) for n in status.players.sample] == \
        [span_rows(ext.read_legacy(p["name"])) for p in raw["players"]["sample"]]
    assert span_rows(status.version) == span_rows(ext.read_legacy(raw["version"]["name"]))
    description, players, version, favicon = status
    assert status.favicon is favicon == ICON and players.sample is status.players.sample
    with pytest.raises(AttributeError):
        status.favicon = None


def test_status_json_text_and_dict_differ_only_where_their_readers_do():
    # A number in a decoded component is a flag, as read_component reads it; JSON's is not.
    raw = {"description": {"text": "x", "bold": 1}}
    assert span_rows(ext.read_status(raw).description) == [("x", None, (True,) + (False,) * 4)]
    assert span_rows(ext.read_status(json.dumps(raw)).description) == [("x", None, (False,) * 5)]


@pytest.mark.parametrize("form", [dict, json.dumps])
def test_absent_and_null_members_are_none(form):
    for raw in ({}, {"description": None, "players": None, "version": None, "favicon": None}):
        status = ext.read_status(form(raw))
        assert len(status.description) == 0 and status.description.plain_text() == ""
        assert (status.players, status.version, status.favicon) == (None, None, None)
    players = ext.read_status(form({"players": {"online": 1, "max": 2, "sample": None}})).players
    assert players == (1, 2, ())


def test_translations_and_keybinds_reach_the_description():
    lang = ext.Language({"motd": "Welcome, press %s"})
    raw = {"description": {"translate": "motd", "with": [{"keybind": "key.jump"}]}}
    for response in (raw, json.dumps(raw)):
        status = ext.read_status(response, language=lang, keybinds={"key.jump": "Space"})
        assert status.description.plain_text() == "Welcome, press Space"


# (response, message from JSON text, message from a dict)
INVALID = [
    ([1], "the response must be an object, not an array", None),
    ({"players": []}, "players must be an object, not an array",
     "players must be a dict, not a list"),
    ({"players": {"online": 1}}, "players has no 'max'", "players has no 'max'"),
    ({"players": {"max": 1}}, "players has no 'online'", "players has no 'online'"),
    ({"players": {"online": 1.5, "max": 2}}, "players.online must be an integer, not 1.5",
     "players.online must be an int, not 1.5"),
    ({"players": {"online": "1", "max": 2}}, "players.online must be an integer, not a string",
     "players.online must be an int, not a str"),
    ({"players": {"online": True, "max": 2}}, "players.online must be an integer, not true",
     "players.online must be an int, not True"),
    ({"players": {"online": 1, "max": 2, "sample": {}}},
     "players.sample must be an array, not an object", "players.sample must be a list, not a dict"),
    ({"players": {"online": 1, "max": 2, "sample": [{"name": "a"}, None]}},
     "players.sample[1] must be an object, not null", "players.sample[1] must be a dict, not None"),
    ({"players": {"online": 1, "max": 2, "sample": [{"id": "x"}]}},
     "players.sample[0] has no 'name'", "players.sample[0] has no 'name'"),
    ({"version": "1.21"}, "version must be an object, not a string",
     "version must be a dict, not a str"),
    ({"version": {"protocol": 767}}, "version has no 'name'", "version has no 'name'"),
    ({"version": {"name": 5}}, "version.name must be a string, not 5",
     "version.name must be a str, not 5"),
    ({"favicon": 3}, "favicon must be a string, not 3", "favicon must be a str, not 3"),
]


@pytest.mark.parametrize("raw, from_json, from_dict", INVALID)
def test_invalid_responses_name_the_member(raw, from_json, from_dict):
    raises_exactly(lambda: ext.read_status(json.dumps(raw)), ValueError,
                   f"invalid status response: {from_json}")
    if from_dict is not None:
        raises_exactly(lambda: ext.read_status(raw), ValueError,
                       f"invalid status response: {from_dict}")


def test_members_of_other_python_types_are_named():
    raises_exactly(lambda: ext.read_status({"favicon": b"x"}), ValueError,
                   "invalid status response: favicon must be a str, not a value of type 'bytes'")
    with pytest.raises(TypeError, match="of type 'set'"):
        ext.read_status({"description": {"text": {1}}})


@pytest.mark.parametrize("text", ["", "not json", '{"players":', '{"a":1} x'])
def test_invalid_json_raises_read_jsons_error(text):
    with pytest.raises(ValueError) as expected:
        ext.read_json(text)
    raises_exactly(lambda: ext.read_status(text), ValueError, str(expected.value))


@pytest.mark.parametrize("response", [5, [], b"{}", None])
def test_other_response_types_are_refused(response):
    raises_exactly(lambda: ext.read_status(response), TypeError,
                   "read_status() takes a server list ping response, a dict or its JSON text, "
                   f"not '{type(response).__name__}'")


def test_large_counts_and_subclasses_come_back_as_plain_values():
    class Name(str):
        pass

    class Count(int):
        pass

    big = 10 ** 30
    status = ext.read_status({"players": {"online": Count(3), "max": big, "sample": []},
                              "favicon": Name("data:x")})
    assert type(status.players.online) is int and status.players == (3, big, ())
    assert type(status.favicon) is str and status.favicon == "data:x"
    assert ext.read_status('{"players":{"online":-1,"max":%d}}' % big).players == (-1, big, ())
