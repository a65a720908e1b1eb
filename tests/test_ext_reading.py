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
    assert lang != dict(lang) and lang.__eq__(1) is NotImplemented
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
])
def test_from_json_errors(text, message):
    with pytest.raises(ValueError) as info:
        ext.Language.from_json(text)
    assert str(info.value).startswith(message)


def test_from_json():
    lang = ext.Language.from_json('{"a": "\\u00a7cx %s", "b": "y", "a": "z"}')
    assert lang.items() == [("a", "z"), ("b", "y")]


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
    assert str(inspect.signature(ext.read_json)) == "(text, *, language=None, keybinds=None)"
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
