"""vorlet_ext's reading: Language, read_json and read_legacy, on the game's own texts with the
English table of minecraft-data, and on hostile tables and patterns."""
import collections.abc
import inspect

import pytest
import vorlet
import vorlet_ext as ext

from conftest import raises_exactly

ENGLISH = ext.Language.from_minecraft_data()


def rows(v):
    """Spans as (text, colour name or '#rrggbb' or None, decoration letters of 'biusk')."""
    out = []
    for s in v.spans():
        color = None if s.color is None else (
            s.color.name if s.color.is_named else s.color.to_hex().lower())
        flags = "".join(m for m, f in zip("biusk", ("bold", "italic", "underlined",
                                                    "strikethrough", "obfuscated"))
                        if getattr(s.style, f))
        out.append((s.text, color, flags))
    return out


# --- Language ---------------------------------------------------------------------------------

def test_language_reads_like_a_mapping():
    lang = ext.Language({"a": "x", "b": "%s!", "a\x00": "nul", "a": "last"})  # noqa: F601
    assert len(lang) == 3 and list(lang) == ["a", "b", "a\x00"] == lang.keys()
    assert lang["a"] == "last" and lang.get("b") == "%s!" and lang.get("z", 5) == 5
    assert lang.values() == ["last", "%s!", "nul"]
    assert lang.items() == [("a", "last"), ("b", "%s!"), ("a\x00", "nul")]
    assert "a" in lang and "z" not in lang and 1 not in lang and "\ud800" not in lang
    assert lang.get(1) is None
    with pytest.raises(KeyError) as info:
        lang["z"]
    assert info.value.args == ("z",)
    assert repr(lang) == "Language(3 entries)"
    assert isinstance(lang, collections.abc.Mapping) and dict(lang) == dict(lang.items())
    assert lang == ext.Language(dict(reversed(lang.items()))) and lang != ext.Language({})
    assert lang.__eq__(1) is NotImplemented and lang.__eq__([("a", "last")]) is NotImplemented
    with pytest.raises(TypeError):
        hash(lang)
    with pytest.raises(AttributeError):
        lang.extra = 1


class Table(collections.abc.Mapping):
    """A Mapping that is not a dict, optionally hostile in its __getitem__."""

    def __init__(self, data, on_get=None):
        self.data, self.on_get = data, on_get

    def __getitem__(self, key):
        if self.on_get:
            self.on_get(self)
        return self.data[key]

    def __iter__(self):
        return iter(self.data)

    def __len__(self):
        return len(self.data)


class StrKey(str):
    def __repr__(self):
        raise AssertionError("a str subclass's own repr must not run")

    def __hash__(self):
        return str.__hash__(self)

    def __eq__(self, other):
        return str.__eq__(self, other)


# Equal to any mapping with the same keys and values, from either side, as a dict compares.
@pytest.mark.parametrize("other, equal", [
    ({"a": "x", "b": "%s"}, True),
    ({"b": "%s", "a": "x"}, True),
    (collections.OrderedDict(b="%s", a="x"), True),
    (Table({"a": "x", "b": "%s"}), True),
    ({"a": "x"}, False),
    ({"a": "x", "b": "%s", "c": ""}, False),
    ({"a": "x", "b": "%d"}, False),
    ({"a": "x", "B": "%s"}, False),
    ({"a": "x", "b": 5}, False),
    ({"a": "x", 1: "%s"}, False),
    ({"a": "x", "b\ud800": "%s"}, False),
    ({"a": "x", "b": "%s\udfff"}, False),
])
def test_language_equals_mappings(other, equal):
    lang = ext.Language({"a": "x", "b": "%s"})
    assert (lang == other) is equal and (other == lang) is equal
    assert (lang != other) is not equal and (other != lang) is not equal


def test_language_compares_with_what_a_mapping_gives_once():
    lang = ext.Language({"a": "x"})
    calls = []
    table = Table({"a": "x"}, on_get=lambda t: calls.append(1))
    assert lang == table and len(calls) == 1
    broken = Table({"a": "x"}, on_get=lambda t: 1 / 0)
    with pytest.raises(ZeroDivisionError):
        lang == broken


@pytest.mark.parametrize("entries, error, message", [
    ({1: "x"}, TypeError, "keys must be str, not 'int'"),
    ({"k": 2}, TypeError, "the value of 'k' must be str, not 'int'"),
    ({StrKey("k"): None}, TypeError, "the value of 'k' must be str, not 'NoneType'"),
    ([("a", "b")], TypeError, "expected a mapping of str to str, not 'list'"),
    ("ab", TypeError, "expected a mapping of str to str, not 'str'"),
    (None, TypeError, "expected a mapping of str to str, not 'NoneType'"),
    ({"\ud800": "x"}, UnicodeEncodeError, None),
    ({"k": "\udfff"}, UnicodeEncodeError, None),
    (Table({"a": "b"}, on_get=lambda t: t.data.clear()), (KeyError, RuntimeError), None),
    (Table({"a": "b", "c": "d"}, on_get=lambda t: t.data.update({"z": "y"})), RuntimeError,
     None),
])
def test_hostile_mappings(entries, error, message):
    with pytest.raises(error) as info:
        ext.Language(entries)
    if message:
        assert str(info.value) == f"argument 'entries': {message}"


@pytest.mark.parametrize("entries", [
    {"k": "v"},
    Table({"k": "v", "k2": "%s"}),
    collections.OrderedDict(k="v"),
    {StrKey("k"): StrKey("v")},
    type("Items", (), {"items": lambda self: [("k", "v")]})(),
])
def test_any_mapping_of_str(entries):
    lang = ext.Language(entries)
    assert lang["k"] == "v" and type(lang["k"]) is str


def test_a_mutating_getitem_sees_a_snapshot():
    calls = []
    table = Table({"a": "x", "b": "y"}, on_get=lambda t: calls.append(1))
    lang = ext.Language(table)
    table.data["a"] = "changed"
    assert lang["a"] == "x" and len(calls) == 2


@pytest.mark.parametrize("text, message", [
    ('{"a": 1}', "invalid JSON: expected a string at line 1 column 7"),
    ('["a"]', "invalid JSON: expected an object at line 1 column 1"),
    ('{"a": "b",}', "invalid JSON: "),
    # Columns count characters, as Python indexes the text.
    ('{"日本": 1}', "invalid JSON: expected a string at line 1 column 8"),
    ('{"😀": "x" "b"}', "invalid JSON: expected `,` or `}` at line 1 column 11"),
])
def test_from_json_errors(text, message):
    with pytest.raises(ValueError) as info:
        ext.Language.from_json(text)
    assert str(info.value).startswith(message)


def test_from_json():
    lang = ext.Language.from_json('{"a": "\\u00a7cx %s", "b": "y", "a": "z"}')
    assert lang.items() == [("a", "z"), ("b", "y")]
    # JSON as the game reads it: a lone surrogate escape is U+FFFD.
    lone = ext.Language.from_json('{"k\\udc00": "\\ud800x", "p": "\\ud83d\\ude00"}')
    assert lone == {"k\ufffd": "\ufffdx", "p": "😀"}


def test_minecraft_data_tables():
    assert ENGLISH["chat.type.text"] == "<%s> %s" and len(ENGLISH) > 5000
    old = ext.Language.from_minecraft_data("1.8")
    assert old["chat.type.text"] == "<%s> %s" and len(old) < len(ENGLISH)
    assert ext.Language.from_minecraft_data(version=None) == ENGLISH
    with pytest.raises(ValueError) as info:
        ext.Language.from_minecraft_data("9.99")
    assert str(info.value).startswith("minecraft-data has no English table for version '9.99'")
    raises_exactly(lambda: ext.Language.from_minecraft_data(1), TypeError,
                   "argument 'version': 'int' object cannot be converted to 'str'")


MISSING = """
import importlib.util, vorlet_ext
real = importlib.util.find_spec
importlib.util.find_spec = lambda name, *a: None if name == "minecraft_data" else real(name, *a)
try:
    vorlet_ext.Language.from_minecraft_data()
except ModuleNotFoundError as e:
    print(e)
"""


def test_minecraft_data_missing_names_the_extra():
    # A new process: the package's folder, once found, is kept for the process.
    import subprocess
    import sys
    proc = subprocess.run([sys.executable, "-c", MISSING], capture_output=True, text=True,
                          timeout=60)
    assert "pip install 'vorlet[lang]'" in proc.stdout, proc.stdout + proc.stderr


# --- read_json --------------------------------------------------------------------------------

STEVE = '{"text":"Steve","color":"aqua","insertion":"Steve","clickEvent":{"action":' \
        '"suggest_command","value":"/tell Steve "},"hoverEvent":{"action":"show_entity",' \
        '"contents":{"type":"minecraft:player","id":"f84c6a79-0a4e-45e0-879b-cd49ebd4c4e2"}}}'


# The game's own lines, with the real English table.
@pytest.mark.parametrize("json, expected", [
    ('{"translate":"chat.type.text","with":[' + STEVE + ',"hello"]}',
     [("<", None, ""), ("Steve", "aqua", ""), ("> hello", None, "")]),
    ('{"translate":"multiplayer.player.joined","color":"yellow","with":["Alex"]}',
     [("Alex joined the game", "yellow", "")]),
    ('{"translate":"multiplayer.player.left","color":"yellow","with":[{"text":"Alex"}]}',
     [("Alex left the game", "yellow", "")]),
    ('{"translate":"multiplayer.player.joined.renamed","color":"yellow","with":["Al","Alex"]}',
     [("Al (formerly known as Alex) joined the game", "yellow", "")]),
    ('{"translate":"death.attack.arrow","with":[{"text":"Steve"},{"translate":'
     '"entity.minecraft.skeleton","color":"red"}]}',
     [("Steve was shot by ", None, ""), ("Skeleton", "red", "")]),
    ('{"translate":"death.attack.player.item","with":["Steve","Alex",{"translate":'
     '"chat.square_brackets","with":[{"translate":"item.minecraft.diamond_sword",'
     '"italic":true}],"color":"aqua"}]}',
     [("Steve was slain by Alex using ", None, ""), ("[", "aqua", ""),
      ("Diamond Sword", "aqua", "i"), ("]", "aqua", "")]),
    ('{"translate":"chat.type.advancement.task","with":["Steve",{"translate":'
     '"chat.square_brackets","color":"green","with":[{"text":"Stone Age"}]}]}',
     [("Steve has made the advancement ", None, ""), ("[Stone Age]", "green", "")]),
    ('{"translate":"chat.type.announcement","with":["Server",{"text":"restart","bold":true}]}',
     [("[Server] ", None, ""), ("restart", None, "b")]),
    ('{"translate":"sleep.players_sleeping","with":[1,2]}', [("1/2 players sleeping", None, "")]),
    # The game's own test patterns: orders, escapes, and bad patterns shown as they are.
    ('{"translate":"translation.test.complex","with":["a","b","c","d"]}',
     [("Prefix, ab again b and a lastly c and also a again!", None, "")]),
    ('{"translate":"translation.test.invalid","with":["a"]}', [("hi %", None, "")]),
    ('{"translate":"no.such.key","fallback":"Hi %s","with":["x"]}', [("Hi x", None, "")]),
    ('{"translate":"no.such.key","with":["x"]}', [("no.such.key", None, "")]),
    ('{"translate":"%999999$s","with":["x"]}', [("%999999$s", None, "")]),
    ('{"translate":"%2$s %1$s %%","with":[{"text":"a","color":"red"},"b"]}',
     [("b ", None, ""), ("a", "red", ""), (" %", None, "")]),
    # Arrays: the first element is the parent of the rest.
    ('[{"text":"[Font]","color":"dark_red","bold":true}," rest",{"text":"x","bold":false}]',
     [("[Font] rest", "dark_red", "b"), ("x", "dark_red", "")]),
    ('[1, true, 2.50, null, "§cred"]', [("1true2.50", None, ""), ("red", "red", "")]),
    ('{"keybind":"key.jump","color":"gold"}', [("Jump", "gold", "")]),
    ('{"score":{"name":"@p","objective":"kills","value":"12"}}', [("12", None, "")]),
    ('{"selector":"@a[tag=x]"}', [("@a[tag=x]", None, "")]),
    ('{"nbt":"Inventory[0]","entity":"@s"}', [("Inventory[0]", None, "")]),
    ('{"text":"§cRed §lbold§r back","italic":true}',
     [("Red ", "red", ""), ("bold", "red", "b"), (" back", None, "i")]),
    ('{"text":"x","color":"#FFEFD5","shadow_color":-1,"font":"uniform"}',
     [("x", "#ffefd5", "")]),
    ('{"text":"x","color":"nonsense","extra":[{"text":"y","color":"GOLD"}]}',
     [("xy", None, "")]),
])
def test_real_texts(json, expected):
    v = ext.read_json(json, language=ENGLISH)
    assert type(v) is vorlet.Vorlet and rows(v) == expected
    # vorlet's own objects: its methods work on them.
    assert vorlet.Vorlet.parse_json(v.to_json()).to_json() == v.to_json()


def test_keybinds():
    keys = {"key.jump": "Space", "key.sneak": "§lShift"}
    assert rows(ext.read_json('[{"keybind":"key.jump"}," ",{"keybind":"key.sneak"}]',
                              keybinds=keys)) == [("Space ", None, ""), ("Shift", None, "b")]
    assert rows(ext.read_json('{"keybind":"key.jump"}', language=ENGLISH,
                              keybinds=Table({}))) == [("Jump", None, "")]
    assert rows(ext.read_json('{"keybind":"key.jump"}')) == [("key.jump", None, "")]


def test_deep_and_huge_arguments():
    nested = '{"translate":"<%s>","with":[' * 42 + '"x"' + "]}" * 42
    assert rows(ext.read_json(nested)) == [("<" * 42 + "x" + ">" * 42, None, "")]
    n = 100_000
    many = '{"translate":"' + "%s" * 3 + '","with":[' + ",".join(['"a"'] * n) + "]}"
    assert ext.read_json(many).plain_text() == "aaa"
    bomb = '{"translate":"%1$s%1$s%1$s%1$s","with":[' * 40 + '"x"' + "]}" * 40
    with pytest.raises(ValueError, match="component too large"):
        ext.read_json(bomb)


# JSON that Gson reads and the game shows.
@pytest.mark.parametrize("json, expected", [
    ('"\\ud800"', [("\ufffd", None, "")]),
    ('"\\udc00"', [("\ufffd", None, "")]),
    ('{"text":"a\\ud800\\u0041\\udc00\\ud83d\\ude00"}', [("a\ufffdA\ufffd😀", None, "")]),
    ('{"translate":"%s","with":["\\udbff"],"color":"red"}', [("\ufffd", "red", "")]),
    ("1e999999999", [("1e999999999", None, "")]),
    ('{"text":1e999999999,"extra":[-1e400," ",' + "9" * 400 + "]}",
     [("1e999999999-1e400 " + "9" * 400, None, "")]),
    # Numbers as flags, as NBT reads them: by the low byte of the integer part.
    ('{"text":"x","bold":1}', [("x", None, "b")]),
    ('{"text":"x","bold":0}', [("x", None, "")]),
    ('{"text":"x","bold":256}', [("x", None, "")]),
    ('{"text":"x","bold":-1,"italic":1.5,"underlined":0.5,"obfuscated":2.57e2}',
     [("x", None, "bik")]),
    ('{"text":"x","bold":true,"extra":[{"text":"y","bold":0},{"text":"z","bold":1e999}]}',
     [("x", None, "b"), ("yz", None, "")]),
    # Colour digits as Java's Character.digit reads them.
    ('{"text":"x","color":"#１２３"}', [("x", "#000123", "")]),
    ('{"text":"x","color":"#ＦＦｆｆ"}', [("x", "#00ffff", "")]),
    ('{"text":"x","color":"#𝟏"}', [("x", None, "")]),
])
def test_json_as_the_game_reads_it(json, expected):
    assert rows(ext.read_json(json)) == expected


def test_vorlets_contract_reader_is_unchanged():
    for text in ['"\\ud800"', "1e999999999", '"é" x']:
        with pytest.raises(ValueError):
            vorlet.Vorlet.parse_json(text)
    with pytest.raises(ValueError, match="column 6$"):
        vorlet.Vorlet.parse_json('"é" x')
    assert vorlet.Vorlet.parse_json('{"text":"x","bold":1}').spans()[0].style.bold is False


# Every reader names the column in characters, counted from 1, as the text is indexed.
@pytest.mark.parametrize("read, text", [
    (ext.read_json, '["日本😀", x]'),
    (ext.read_snbt, '["日本😀", @]'),
    (ext.Language.from_json, '{"日本😀": 1, x}'),
])
def test_error_columns_count_characters(read, text):
    with pytest.raises(ValueError) as info:
        read(text)
    column = int(str(info.value).rsplit(" column ", 1)[1])
    assert text[column - 1] in "x@1", str(info.value)


# The output budget: every character a reader gives, whatever its source.
LANG_1K = ext.Language({"k": "x" * 1000, "é": "é" * 1000})
BUDGET_CASES = [
    (ext.read_json, '[{"translate":"k"},{"translate":"k"},{"translate":"k"}]'),
    (ext.read_snbt, '[{translate:"k"},{translate:"k"},{translate:"k"}]'),
    (ext.read_component, [{"translate": "k"}, {"translate": "k"}, {"translate": "k"}]),
]


@pytest.mark.parametrize("read, component", BUDGET_CASES)
def test_max_chars_charges_patterns_and_arguments(read, component):
    assert len(read(component, language=LANG_1K, max_chars=3000).plain_text()) == 3000
    with pytest.raises(ValueError) as info:
        read(component, language=LANG_1K, max_chars=2999)
    assert str(info.value) == "component too large: its text passes max_chars=2999 characters"
    assert len(read(component, language=LANG_1K, max_chars=None).plain_text()) == 3000


def test_max_chars_counts_characters_and_keybinds():
    assert ext.read_json('{"translate":"é"}', language=LANG_1K, max_chars=1000).plain_text() == \
        "é" * 1000
    with pytest.raises(ValueError, match="max_chars=5 "):
        ext.read_json('{"keybind":"key.jump"}', keybinds={"key.jump": "Space!"}, max_chars=5)
    with pytest.raises(ValueError, match="max_chars=0 "):
        ext.read_nbt(b"\x08\x00\x01x", max_chars=0)
    assert ext.read_json('""', max_chars=0).plain_text() == ""


def test_default_max_chars_stops_a_translation_flood():
    # 40 KB of JSON against one 1 MB entry: two billion characters without a budget.
    flood = "[" + ",".join(['{"translate":"k"}'] * 2000) + "]"
    with pytest.raises(ValueError, match="max_chars=67108864 characters"):
        ext.read_json(flood, language=ext.Language({"k": "x" * (1 << 20)}))


@pytest.mark.parametrize("value, error, message", [
    (-1, ValueError, "max_chars must be an int >= 0 or None, not -1"),
    (1.5, TypeError, "argument 'max_chars': max_chars must be an int >= 0 or None, not 1.5"),
    (True, TypeError, "argument 'max_chars': max_chars must be an int >= 0 or None, not True"),
    ("10", TypeError, "argument 'max_chars': max_chars must be an int >= 0 or None, not '10'"),
])
def test_max_chars_errors(value, error, message):
    for read, component in BUDGET_CASES:
        raises_exactly(lambda: read(component, max_chars=value), error, message)


def test_max_chars_past_any_str():
    assert ext.read_json('"ab"', max_chars=2**100).plain_text() == "ab"


@pytest.mark.parametrize("call, error, message", [
    (lambda: ext.read_json("[1 2]"), ValueError,
     "invalid JSON: expected `,` or `]` at line 1 column 4"),
    (lambda: ext.read_json("[" * 128), ValueError,
     "invalid JSON: recursion limit exceeded at line 1 column 128"),
    (lambda: ext.read_json(b"{}"), TypeError,
     "argument 'text': 'bytes' object cannot be converted to 'str'"),
    (lambda: ext.read_json("{}", ENGLISH), TypeError,
     "read_json() takes 1 positional arguments but 2 were given"),
    (lambda: ext.read_json("{}", language={}), TypeError,
     "argument 'language': 'dict' object cannot be converted to 'Language'"),
    (lambda: ext.read_json("{}", keybinds=[1]), TypeError,
     "argument 'keybinds': expected a mapping of str to str, not 'list'"),
    (lambda: ext.read_json("{}", lang=ENGLISH), TypeError,
     "read_json() got an unexpected keyword argument 'lang'"),
    (lambda: ext.read_legacy("x", code_char="$"), ValueError,
     "code_char must be '§' or '&', not '$'"),
    (lambda: ext.read_legacy("x", code_char="&&"), ValueError,
     "code_char must be '§' or '&', not '&&'"),
    (lambda: ext.read_legacy("x", code_char=38), ValueError,
     "code_char must be '§' or '&', not 38"),
    (lambda: ext.read_legacy(), TypeError,
     "read_legacy() missing 1 required positional argument: 'text'"),
])
def test_argument_errors(call, error, message):
    raises_exactly(call, error, message)


def test_version_is_the_distributions():
    import importlib.metadata
    import pathlib
    try:
        installed = pathlib.Path(importlib.metadata.distribution("vorlet").locate_file(""))
    except importlib.metadata.PackageNotFoundError:
        installed = None
    if installed is None or not pathlib.Path(ext.__file__).is_relative_to(installed):
        pytest.skip("a development build: no installed distribution to compare with")
    assert ext.__version__ == importlib.metadata.version("vorlet")


def test_signatures_and_documentation():
    for name in ext.__all__:
        obj = getattr(ext, name)
        if callable(obj):
            assert obj.__doc__, name
            # A class that cannot be made from Python (Picture) has no signature to show.
            if not isinstance(obj, type) or obj.__text_signature__ is not None:
                assert inspect.signature(obj), name
    for name in ("read_json", "read_nbt", "read_snbt", "read_component"):
        parameters = inspect.signature(getattr(ext, name)).parameters
        assert str(parameters["max_chars"]) == "max_chars=67108864", name
        assert "max_chars" in getattr(ext, name).__doc__, name
    first = next(iter(inspect.signature(ext.read_json).parameters))
    assert str(inspect.signature(ext.read_json)) == \
        f"({first}, *, language=None, keybinds=None, max_chars=67108864)"
    assert str(inspect.signature(ext.read_legacy)) == "(text, *, code_char='§')"
    assert str(inspect.signature(ext.Language)) == "(entries)"
    assert str(inspect.signature(ext.Language.get)) == "(self, /, key, default=None)"
    assert ext.__version__ and ext.Language.from_json.__doc__


# --- read_legacy ------------------------------------------------------------------------------

@pytest.mark.parametrize("text, code_char, expected", [
    ("§x§f§f§e§f§d§5Kittens!", "§", [("Kittens!", "#ffefd5", "")]),
    ("&x&f&f&e&f&d&5Kittens!", "&", [("Kittens!", "#ffefd5", "")]),
    ("§#FF8800orange", "§", [("orange", "#ff8800", "")]),
    ("&#ff8800orange &lbold", "&", [("orange ", "#ff8800", ""), ("bold", "#ff8800", "b")]),
    ("&cred &rplain", "&", [("red ", "red", ""), ("plain", None, "")]),
    # The game's own "§" codes stay codes.
    ("&cstill §lbold", "&", [("still ", "red", ""), ("bold", "red", "b")]),
    ("&cred", "§", [("&cred", None, "")]),
    # A colour ends the decorations; cut or malformed hex forms read as the codes they hold.
    ("§l§cx", "§", [("x", "red", "")]),
    ("§x§f§fcut", "§", [("cut", "white", "")]),
    ("§#12345z", "§", [("12345z", None, "")]),
    ("&x&g&f&e&f&d&5k", "&", [("&g", None, ""), ("k", "dark_purple", "")]),
    ("§", "§", []),
    ("", "&", []),
    ("&", "&", [("&", None, "")]),
])
def test_read_legacy(text, code_char, expected):
    assert rows(ext.read_legacy(text, code_char=code_char)) == expected


def test_read_legacy_agrees_with_vorlet_where_both_read():
    text = "§6§lGold §r§7and §kgray§r 日本語 😀"
    assert rows(ext.read_legacy(text)) == rows(vorlet.Vorlet.parse(text))
