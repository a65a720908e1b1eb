"""The stub's names for reading, writing and showing components: a strictly typed example that
uses each of them passes mypy --strict, and each returns what its annotation says."""
import textwrap
import typing

import pytest
import vorlet
import vorlet_ext as ext

from test_types import EXT_STUB, mypy

EXAMPLE = '''
from vorlet import Vorlet
from vorlet_ext import ClickEvent, Component, Language, to_ansi, to_html

language = Language({"chat.type.text": "<%s> %s"})
keys = {"key.jump": "Space"}
line: Component = Component.from_json('{"translate":"chat.type.text","with":["Al","hi"]}')
binary: Component = Component.from_nbt(line.to_nbt(version="1.21.5"))
data: Component = Component.from_snbt(line.to_snbt())
legacy: Component = Component.from_legacy("&cred", code_char="&")
shown: Vorlet = line.resolve(language=language, keybinds=keys)
plain: str = line.plain_text(language=language)
text: str = line.to_json(version="1.16") + line.to_json(version=None)
nbt: bytes = binary.to_nbt() + bytes(memoryview(data.to_nbt()))
obj = line.to_object(version="26.1")
if isinstance(obj, dict):
    print(sorted(obj))
codes: str = legacy.to_legacy(code_char="&", language=language, keybinds=keys)
link = Component.text("go", click_event=ClickEvent("open_url", "https://x.y"))
page: str = to_html(link, classes=True, language=language) + to_html(shown)
terminal: str = to_ansi(link, colors="256", links=True, keybinds=keys) + to_ansi(shown)
print(plain, text, nbt, codes, page, terminal, Component.from_nbt(bytearray(nbt)))
'''


def test_an_example_using_every_new_name_passes_strict_mypy(tmp_path):
    example = tmp_path / "component_usage.py"
    example.write_text(textwrap.dedent(EXAMPLE))
    proc = mypy(tmp_path, "mypy", "--strict", str(example))
    assert proc.returncode == 0, proc.stdout + proc.stderr


LINE = ext.Component.from_json('{"text":"a","bold":true}')


@pytest.mark.parametrize("name, call", [
    ("from_json", lambda: ext.Component.from_json('"x"')),
    ("from_nbt", lambda: ext.Component.from_nbt(b"\x08\x00\x01x")),
    ("from_snbt", lambda: ext.Component.from_snbt('"x"')),
    ("from_legacy", lambda: ext.Component.from_legacy("§cx")),
    ("resolve", LINE.resolve),
    ("plain_text", LINE.plain_text),
    ("to_json", LINE.to_json),
    ("to_nbt", LINE.to_nbt),
    ("to_snbt", LINE.to_snbt),
    ("to_legacy", LINE.to_legacy),
])
def test_values_match_their_annotations(name, call):
    target = getattr(EXT_STUB["Component"], name)
    target = target.__func__ if isinstance(target, staticmethod) else target
    hint = typing.get_type_hints(target, {**EXT_STUB, "Vorlet": vorlet.Vorlet})["return"]
    expected = ext.Component if hint is EXT_STUB["Component"] else hint
    assert type(call()) is expected


def test_to_object_gives_what_the_stub_names():
    hint = typing.get_type_hints(EXT_STUB["Component"].to_object, EXT_STUB)["return"]
    allowed = {typing.get_origin(a) or a for a in typing.get_args(hint)}
    for c in (LINE, ext.Component.text("x")):
        assert type(c.to_object()) in allowed


@pytest.mark.parametrize("write", ["to_html", "to_ansi"])
def test_the_page_writers_return_str_for_both(write):
    for text in (LINE, LINE.resolve()):
        assert type(getattr(ext, write)(text)) is str
