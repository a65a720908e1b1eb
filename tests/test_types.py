"""The type stub: checked against the module by stubtest, used by a strictly typed example, and
its return annotations checked against the values the module actually returns."""
import ast
import os
import pathlib
import subprocess
import sys
import types
import typing

import pytest
import vorlet
import vorlet_ext

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_STUB = ROOT / "python" / "vorlet.pyi"
MODULES = {"vorlet": vorlet, "vorlet_ext": vorlet_ext}


def source_stub(name="vorlet"):
    return ROOT / "python" / f"{name}.pyi"


def installed_stub(name):
    """Where an installed module's stub lives: its one copy, in the stub package beside it."""
    return pathlib.Path(MODULES[name].__file__).parent / f"{name}-stubs" / "__init__.pyi"


def stub(name="vorlet"):
    """The stub installed with the module being tested, else the one in the source tree."""
    installed = installed_stub(name)
    return installed if installed.exists() else source_stub(name)


@pytest.mark.parametrize("name", MODULES)
def test_installed_stub_is_current(name):
    if stub(name) == source_stub(name):
        pytest.skip("the module under test has no stub package beside it (a development build)")
    assert stub(name).read_text() == source_stub(name).read_text(), "reinstall: the stub is stale"
    assert not installed_stub(name).parent.with_name(f"{name}.pyi").exists(), \
        "a second copy of the stub beside the module"


def mypy(tmp_path, *args):
    pytest.importorskip("mypy", reason="mypy is not installed (pip install mypy)")
    # mypy refuses site-packages as a stub directory, so check a copy of the stubs in use.
    for name in MODULES:
        (tmp_path / f"{name}.pyi").write_text(stub(name).read_text())
    env = dict(os.environ, MYPYPATH=str(tmp_path), MYPY_CACHE_DIR=str(tmp_path / "cache"),
               PYTHONPATH=os.pathsep.join([str(pathlib.Path(vorlet.__file__).parent),
                                           os.environ.get("PYTHONPATH", "")]))
    return subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True,
                          env=env, cwd=tmp_path, timeout=600)  # cwd: where mypy leaves its cache


@pytest.mark.parametrize("name", MODULES)
def test_stubtest_finds_no_difference(tmp_path, name):
    proc = mypy(tmp_path, "mypy.stubtest", name)
    assert proc.returncode == 0, proc.stdout + proc.stderr


def test_typed_example_passes_strict_mypy(tmp_path):
    proc = mypy(tmp_path, "mypy", "--strict", str(ROOT / "examples" / "typed_usage.py"),
                str(ROOT / "python" / "vorlet_cli.py"))
    assert proc.returncode == 0, proc.stdout + proc.stderr


FRONT_DOOR_USE = """\
import vorlet
import vorlet_ext

def motd(response: str | dict[str, object]) -> tuple[str, int, list[str], str]:
    status: vorlet_ext.Status = vorlet_ext.read_status(response)
    players = status.players
    names = [] if players is None else [n.plain_text() for n in players.sample]
    online = 0 if players is None else players.online
    version = "" if status.version is None else status.version.plain_text()
    description, _, _, favicon = status
    return description.plain_text() + (favicon or ""), online, names, version

shown: vorlet.Vorlet = vorlet_ext.read(b"\\x08\\x00\\x01x", language=vorlet_ext.Language({}))
shown = vorlet_ext.read({"text": "x", "extra": [1, 2.5, None]})
"""


def test_front_door_passes_strict_mypy(tmp_path):
    (tmp_path / "front_door_use.py").write_text(FRONT_DOOR_USE)
    proc = mypy(tmp_path, "mypy", "--strict", "front_door_use.py")
    assert proc.returncode == 0, proc.stdout + proc.stderr


# --- return annotations against runtime values ------------------------------------------------

def load_stub():
    """The stub executed as Python, so its annotations can be evaluated."""
    namespace = {"__name__": "vorlet_stub"}
    code = "from __future__ import annotations\n" + SOURCE_STUB.read_text()
    exec(compile(code, str(SOURCE_STUB), "exec"), namespace)
    return namespace


STUB = load_stub()


def conforms(value, hint):
    origin, args = typing.get_origin(hint), typing.get_args(hint)
    if origin in (typing.Union, types.UnionType):
        return any(conforms(value, a) for a in args)
    if hint is None or hint is type(None):
        return value is None
    if origin is list:
        return type(value) is list and all(conforms(v, args[0]) for v in value)
    if origin is tuple:
        return (type(value) is tuple and len(value) == len(args)
                and all(conforms(v, a) for v, a in zip(value, args)))
    if isinstance(hint, type) and hint.__module__ == "vorlet_stub":
        return type(value) is getattr(vorlet, hint.__name__)
    return type(value) is hint


def returns(owner, name):
    """The return annotation of a stub function or method, or the type of a stub property."""
    target = STUB[owner] if name is None else getattr(STUB[owner], name)
    if isinstance(target, property):
        target = target.fget
    if isinstance(target, staticmethod):
        target = target.__func__
    return typing.get_type_hints(target, STUB)["return"]


def samples():
    fonts = vorlet.FontSystem.modern()
    texts = [vorlet.Vorlet(), vorlet.Vorlet.parse("§6§lGold §r§7gray §zx"),
             vorlet.Vorlet.parse_json('{"text":"a","color":"#12ab34","extra":["b"]}')]
    spans = [s for t in texts for s in t.spans()]
    return {
        "Vorlet": texts,
        "Span": spans,
        "Color": [s.color for s in spans if s.color is not None],
        "Style": [s.style for s in spans],
        "FontSystem": [fonts],
        "RenderResult": [vorlet.render(fonts, texts[1], 20, 10, vorlet.LayoutOptions(8))],
        "SpanBuilder": [texts[1].add("x")],
    }


def members():
    """Every stub method without arguments and every property, as (class, name)."""
    out = []
    for name, node in ((n.name, n) for n in ast.parse(SOURCE_STUB.read_text()).body
                       if isinstance(n, ast.ClassDef)):
        for item in node.body:
            if isinstance(item, ast.FunctionDef) and not item.name.startswith("__"):
                params = [a.arg for a in item.args.args]
                if params in (["self"], []):
                    out.append((name, item.name))
    return out


@pytest.mark.parametrize("owner, name", members())
def test_member_values_match_their_annotations(owner, name):
    hint = returns(owner, name)
    objects = samples()[owner]
    assert objects
    for obj in objects:
        value = getattr(obj, name)
        if callable(value):
            value = value()
        assert conforms(value, hint), f"{owner}.{name} gave {value!r}, stub says {hint}"


@pytest.mark.parametrize("function, args", [
    ("strip_codes", ("§cx",)),
    ("count_visible_chars", ("§cx",)),
    ("named_colors", ()),
    ("render", None),
])
def test_function_values_match_their_annotations(function, args):
    if args is None:
        args = (vorlet.FontSystem.modern(), vorlet.Vorlet(), 1, 1, vorlet.LayoutOptions(8))
    value = getattr(vorlet, function)(*args)
    assert conforms(value, returns(function, None))


@pytest.mark.parametrize("owner, name, args", [
    ("Vorlet", "parse", ("§cx",)),
    ("Vorlet", "parse_json", ('"x"',)),
    ("Vorlet", "add", None),
    ("FontSystem", "measure", None),
    ("SpanBuilder", "color", ("gold",)),
    ("SpanBuilder", "then", ("y",)),
])
def test_methods_with_arguments_match_their_annotations(owner, name, args):
    receiver = {"Vorlet": vorlet.Vorlet.parse("§cx"), "FontSystem": vorlet.FontSystem.modern(),
                "SpanBuilder": vorlet.Vorlet().add("x")}[owner]
    if args is None:
        args = {"add": ("z",), "measure": ("§lhi", 16)}[name]
    value = getattr(receiver, name)(*args)
    assert conforms(value, returns(owner, name))


class StructSeq:
    """Stands in for typeshed's structseq, which exists for type checkers only."""

    def __class_getitem__(cls, item):
        return cls


def load_ext_stub():
    namespace = {"__name__": "vorlet_ext_stub", "structseq": StructSeq}
    code = "from __future__ import annotations\n" + source_stub("vorlet_ext").read_text()
    code = code.replace("from _typeshed import structseq\n", "")
    exec(compile(code, str(source_stub("vorlet_ext")), "exec"), namespace)
    return namespace


EXT_STUB = load_ext_stub()
TEXT = vorlet_ext.read_legacy("§6gold §lbold")
LANG = vorlet_ext.Language({"k": "v"})


@pytest.mark.parametrize("owner, name, args", [
    (None, "read_json", ('{"text":"x"}',)),
    (None, "read_legacy", ("&cx",)),
    (None, "to_legacy", (TEXT,)),
    (None, "to_html", (TEXT,)),
    (None, "to_ansi", (TEXT,)),
    (None, "to_minimessage", (TEXT,)),
    (None, "read_minimessage", ("<red>x",)),
    (None, "read_nbt", (b"\x08\x00\x01x",)),
    (None, "read_snbt", ("{text:x}",)),
    (None, "read_component", ({"text": "x"},)),
    ("Language", "from_json", ('{"a":"b"}',)),
    ("Language", "from_minecraft_data", ()),
    ("Language", "keys", ()),
    ("Language", "values", ()),
    ("Language", "items", ()),
    ("Language", "__len__", ()),
    ("Language", "__getitem__", ("k",)),
    ("Language", "__contains__", ("k",)),
    (None, "read", ('{"text":"x"}',)),
    (None, "read", (b"\x08\x00\x01x",)),
    (None, "read_status", ('{"players":{"online":1,"max":2,"sample":[{"name":"a"}]}}',)),
])
def test_ext_values_match_their_annotations(owner, name, args):
    if owner is None:
        target, call = EXT_STUB[name], getattr(vorlet_ext, name)
    else:
        target = getattr(EXT_STUB[owner], name)
        call = getattr(LANG, name) if not isinstance(target, staticmethod) else \
            getattr(vorlet_ext.Language, name)
        target = target.__func__ if isinstance(target, staticmethod) else target
    # Only the return annotation: parameters may use the stub's string aliases in unions.
    hint = eval(target.__annotations__["return"], {**EXT_STUB, "Vorlet": vorlet.Vorlet})
    value = call(*args)
    origin, hint_args = typing.get_origin(hint), typing.get_args(hint)
    if origin is list:
        assert type(value) is list and all(
            conforms(v, hint_args[0]) if typing.get_origin(hint_args[0]) else
            type(v) is hint_args[0] for v in value)
    elif isinstance(hint, type) and hint.__module__ == "vorlet_ext_stub":
        assert type(value) is getattr(vorlet_ext, hint.__name__)
    else:
        assert type(value) is hint, (name, value, hint)
