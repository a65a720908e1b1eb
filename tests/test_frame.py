"""The module frame and the argument binder."""
import importlib
import subprocess
import sys
import weakref

import numpy as np
import pytest
import vorlet
from conftest import raises_exactly

ALL_NOW = ["Vorlet", "SpanBuilder", "Span", "Color", "Style",
           "strip_codes", "count_visible_chars", "named_colors"]
RENDERING = ["FontSystem", "LayoutOptions", "RenderResult", "render"]
CLASSES = [n for n in ALL_NOW + RENDERING if hasattr(vorlet, n) and isinstance(getattr(vorlet, n), type)]


def test_all_lists_names_in_registration_order():
    assert vorlet.__all__[:8] == ALL_NOW
    assert vorlet.__all__[8:] == [n for n in RENDERING if hasattr(vorlet, n)]
    assert vorlet.__doc__ == ""


def test_second_import_gives_the_same_module():
    again = importlib.import_module("vorlet")
    del sys.modules["vorlet"]
    fresh = importlib.import_module("vorlet")
    assert again is vorlet and fresh is vorlet


def test_sub_interpreter_is_refused():
    code = (
        "import vorlet, _interpreters\n"
        "i = _interpreters.create('legacy')\n"
        "r = _interpreters.exec(i, 'import vorlet')\n"
        "print(r.type.__name__, r.msg)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.startswith("ImportError ") and "sub-interpreters" in out.stdout


@pytest.mark.parametrize("name", CLASSES)
def test_class_properties(name):
    cls = getattr(vorlet, name)
    assert cls.__module__ == "builtins"
    assert cls.__name__ == cls.__qualname__ == name
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert "__dict__" not in dir(cls)
    assert cls.__eq__ is object.__eq__ and cls.__hash__ is object.__hash__


@pytest.mark.parametrize("name", ["SpanBuilder", "Span", "Color", "Style", "FontSystem", "RenderResult"])
def test_classes_without_constructor(name):
    if not hasattr(vorlet, name):
        pytest.skip(f"{name} not registered")
    with pytest.raises(TypeError, match=f"^No constructor defined for {name}$"):
        getattr(vorlet, name)()


def test_instances_refuse_attributes_and_weak_references():
    v = vorlet.Vorlet()
    with pytest.raises(AttributeError):
        v.x = 1
    with pytest.raises(TypeError):
        weakref.ref(v)
    span = vorlet.Vorlet.parse("§ax").spans()[0]
    with pytest.raises(AttributeError):
        span.text = "y"
    with pytest.raises(AttributeError):
        del span.style


def test_module_functions_report_the_module():
    for fn in (vorlet.strip_codes, vorlet.count_visible_chars, vorlet.named_colors):
        assert fn.__module__ == "vorlet"


@pytest.mark.parametrize("obj, signature", [
    (vorlet.Vorlet, "()"),
    (vorlet.Vorlet.parse, "(text)"),
    (vorlet.Vorlet.plain_text, "($self)"),
    (vorlet.Vorlet.to_legacy, "($self)"),
    (vorlet.Vorlet.spans, "($self)"),
    (vorlet.Vorlet.add, "($self, text)"),
    (vorlet.SpanBuilder.color, "($self, color)"),
    (vorlet.SpanBuilder.then, "($self, text)"),
    (vorlet.SpanBuilder.build, "($self)"),
    (vorlet.Color.to_hex, "($self)"),
    (vorlet.strip_codes, "(text)"),
    (vorlet.count_visible_chars, "(text)"),
    (vorlet.named_colors, "()"),
])
def test_text_signatures(obj, signature):
    assert obj.__text_signature__ == signature
    assert not obj.__doc__


@pytest.mark.parametrize("call, message", [
    (lambda: vorlet.Vorlet(1), "Vorlet.__new__() takes 0 positional arguments but 1 was given"),
    (lambda: vorlet.Vorlet(text="x"), "Vorlet.__new__() got an unexpected keyword argument 'text'"),
    (lambda: vorlet.strip_codes(), "strip_codes() missing 1 required positional argument: 'text'"),
    (lambda: vorlet.strip_codes("a", "b"), "strip_codes() takes 1 positional arguments but 2 were given"),
    (lambda: vorlet.strip_codes("a", text="b"), "strip_codes() got multiple values for argument 'text'"),
    (lambda: vorlet.count_visible_chars(txt="a"), "count_visible_chars() got an unexpected keyword argument 'txt'"),
    (lambda: vorlet.Vorlet.parse(), "Vorlet.parse() missing 1 required positional argument: 'text'"),
    (lambda: vorlet.Vorlet().add(), "Vorlet.add() missing 1 required positional argument: 'text'"),
    (lambda: vorlet.Vorlet().add("a").color(), "SpanBuilder.color() missing 1 required positional argument: 'color'"),
    (lambda: vorlet.Vorlet().add("a").then("b", "c"), "SpanBuilder.then() takes 1 positional arguments but 2 were given"),
    (lambda: vorlet.strip_codes(None), "argument 'text': 'NoneType' object cannot be converted to 'str'"),
    (lambda: vorlet.strip_codes(b"x"), "argument 'text': 'bytes' object cannot be converted to 'str'"),
    (lambda: vorlet.Vorlet.parse(text=1), "argument 'text': 'int' object cannot be converted to 'str'"),
    # Passed positionally, an argument goes straight to its conversion, with the same message.
    (lambda: vorlet.Vorlet.parse(1), "argument 'text': 'int' object cannot be converted to 'str'"),
    (lambda: vorlet.Vorlet.parse_json(None), "argument 'json': 'NoneType' object cannot be converted to 'str'"),
    (lambda: vorlet.Vorlet().add(1.5), "argument 'text': 'float' object cannot be converted to 'str'"),
    (lambda: vorlet.Vorlet().add("a").color(vorlet.Vorlet), "argument 'color': 'type' object cannot be converted to 'str'"),
])
def test_binder_messages(call, message):
    raises_exactly(call, TypeError, message)


def test_methods_without_parameters_reject_arguments():
    with pytest.raises(TypeError):
        vorlet.Vorlet().plain_text(1)
    with pytest.raises(TypeError):
        vorlet.named_colors(1)


def test_text_accepts_str_subclasses_and_reports_surrogates():
    class S(str):
        pass

    assert vorlet.strip_codes(S("§ax")) == "x"
    with pytest.raises(UnicodeEncodeError):
        vorlet.strip_codes("\ud800")
    with pytest.raises(UnicodeEncodeError):
        vorlet.Vorlet.parse(text="a\udfff")
    with pytest.raises(UnicodeEncodeError):
        vorlet.Vorlet.parse("a\udfff")


def test_wrong_receiver_through_the_class_is_refused():
    with pytest.raises(TypeError):
        vorlet.Vorlet.plain_text("x")
    with pytest.raises(TypeError):
        vorlet.Color.to_hex(vorlet.Vorlet())


def test_numpy_bool_is_a_recognised_type():
    # The numpy rule of the boolean conversion is reached through LayoutOptions once it exists.
    if not hasattr(vorlet, "LayoutOptions"):
        pytest.skip("no boolean parameter registered")
    assert vorlet.LayoutOptions(8, None, np.True_) is not None


@pytest.mark.parametrize("name, members", [
    ("Vorlet", ["parse", "parse_json", "plain_text", "to_legacy", "to_json", "spans", "add",
                "__new__", "__repr__", "__str__", "__len__"]),
    ("Color", ["r", "g", "b", "rgb", "name", "code", "is_named", "to_hex", "__repr__"]),
    ("Span", ["text", "color", "style", "__repr__"]),
    ("Style", ["bold", "italic", "underlined", "strikethrough", "obfuscated", "__repr__"]),
    ("SpanBuilder", ["color", "bold", "italic", "underlined", "strikethrough", "obfuscated",
                     "then", "build"]),
    ("FontSystem", ["modern", "measure", "ascent_ratio"]),
    ("RenderResult", ["width", "height", "data", "to_bytes"]),
])
def test_members_in_class_order(name, members):
    listed = [k for k in vars(getattr(vorlet, name)) if k in members]
    assert listed == members


# --- instances that no constructor made --------------------------------------------------------
# The classes are mutable, so a replaced __new__ can make an instance with object.__new__: no
# value inside. Every entry refuses it. The rows run in a child process, since a replaced
# __new__ cannot be put back; each class there makes such an instance as `blank`.

NOT_MADE = "'{}' object is not initialised"
UNINITIALISED = [
    ("FontSystem", "blank.ascent_ratio()", None),
    ("FontSystem", "blank.measure('x', 8)", None),
    ("FontSystem", "vorlet.render(blank, V, 4, 4, OPTS)", "font_system"),
    ("Vorlet", "repr(blank)", None),
    ("Vorlet", "str(blank)", None),
    ("Vorlet", "len(blank)", None),
    ("Vorlet", "blank.to_json()", None),
    ("Vorlet", "blank.add('x')", None),
    ("Vorlet", "vorlet.render(FS, blank, 4, 4, OPTS)", "text"),
    ("SpanBuilder", "blank.bold()", None),
    ("SpanBuilder", "blank.color('red')", None),
    ("SpanBuilder", "blank.build()", None),
    ("Span", "blank.text", None),
    ("Span", "repr(blank)", None),
    ("Color", "blank.rgb", None),
    ("Color", "blank.to_hex()", None),
    ("Style", "blank.bold", None),
    ("Style", "repr(blank)", None),
    ("LayoutOptions", "vorlet.render(FS, V, 4, 4, blank)", "options"),
    ("RenderResult", "blank.width", None),
    ("RenderResult", "blank.data()", None),
]

CHILD = """
import gc, sys, vorlet
FS, V, OPTS = vorlet.FontSystem.modern(), vorlet.Vorlet.parse("§ax"), vorlet.LayoutOptions(8)
for i, (cls, expression) in enumerate(eval(sys.stdin.read())):
    klass = getattr(vorlet, cls)
    klass.__new__ = lambda c: object.__new__(c)
    blank = klass()
    try:
        eval(expression)
        outcome = "no error"
    except BaseException as e:
        outcome = f"{type(e).__name__}: {e}"
    del blank  # released without a value
    gc.collect()
    print(i, outcome, flush=True)
"""


@pytest.fixture(scope="module")
def uninitialised_outcomes():
    rows = [(cls, expression) for cls, expression, _ in UNINITIALISED]
    proc = subprocess.run([sys.executable, "-c", CHILD], input=repr(rows), capture_output=True,
                          text=True, timeout=120)
    outcomes = dict(line.split(" ", 1) for line in proc.stdout.splitlines())
    return outcomes, proc


@pytest.mark.parametrize("row", range(len(UNINITIALISED)),
                         ids=[f"{c}: {e}" for c, e, _ in UNINITIALISED])
def test_uninitialised_instances_are_refused(uninitialised_outcomes, row):
    outcomes, proc = uninitialised_outcomes
    cls, _, argument = UNINITIALISED[row]
    message = NOT_MADE.format(cls)
    if argument is not None:
        message = f"argument '{argument}': {message}"
    assert str(row) in outcomes, f"the child died (status {proc.returncode}): {proc.stderr}"
    assert outcomes[str(row)] == f"TypeError: {message}"
