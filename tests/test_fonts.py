"""FontSystem from Python: the built-in faces, measuring legacy text, and argument errors."""
import math

import pytest
import vorlet
from conftest import raises_exactly

INF = float("inf")
NAN = float("nan")


@pytest.fixture(scope="module")
def fs():
    return vorlet.FontSystem.modern()


def test_ascent_ratio(fs):
    assert fs.ascent_ratio() == 0.75


@pytest.mark.parametrize("text, size, width", [
    ("", 10, 0.0),
    ("", 0, 0.0),
    ("", NAN, 0.0),
    ("", INF, 0.0),
    (" ", 10, 4.0),
    ("A", 12, 6.0),
    ("A", 16, 8.0),
    ("Hello", 16, 32.0),
    # Codes are skipped, not applied: "§l" does not switch to the wider bold face.
    ("§lA", 12, 6.0),
    ("§", 12, 0.0),
    ("A§", 12, 6.0),
    ("§§A", 12, 6.0),
    ("§\n", 12, 0.0),
    ("§", 1e300, 0.0),
    # Control characters take no room and break nothing.
    ("A\nA", 12, 12.0),
    ("\tA", 12, 6.0),
    ("\x80A", 12, 6.0),
    ("A\x7f\x9f", 12, 6.0),
    # No-break space is an ordinary glyph (400 units), not the space rule (0.4 x size).
    ("\xa0", 12, 4.0),
    ("\xa0", 16, 16 * 400 / 1200),
    # Unmapped characters measure as the missing glyph, 600 units.
    ("\ue000", 12, 6.0),
    ("\ue000", 16, 8.0),
    ("\U0001F600", 16, 8.0),
    # Unifont glyphs: ink width plus one 100-unit design pixel.
    ("你", 12, 8.5),
    ("中", 12, 6.5),
    ("한", 12, 8.0),
    ("A", 1, 0.5),
    ("A", -12, -6.0),
    ("A", 0, 0.0),
])
def test_measure(fs, text, size, width):
    assert fs.measure(text, size) == pytest.approx(width, rel=1e-6)


@pytest.mark.parametrize("size, check", [
    (1, lambda w: w == 0.5),           # an int converts to a float
    (True, lambda w: w == 0.5),        # so does anything with __index__
    (1e300, lambda w: w == INF),       # beyond the 32-bit range: infinity
    (INF, lambda w: w == INF),
    (NAN, math.isnan),
])
def test_size_conversion(fs, size, check):
    assert check(fs.measure("A", size))


def test_measure_returns_the_single_precision_width_widened(fs):
    # 400 units at size 16 is 5.333...; the result is the nearest 32-bit float, not the double.
    assert fs.measure("\xa0", 16) == 5.333333492279053


@pytest.mark.parametrize("call, exc, message", [
    (lambda f: f.measure(), TypeError,
     "FontSystem.measure() missing 2 required positional arguments: 'text' and 'size'"),
    (lambda f: f.measure("a"), TypeError,
     "FontSystem.measure() missing 1 required positional argument: 'size'"),
    (lambda f: f.measure("a", 1, 2), TypeError,
     "FontSystem.measure() takes 2 positional arguments but 3 were given"),
    (lambda f: f.measure("a", sz=1), TypeError,
     "FontSystem.measure() got an unexpected keyword argument 'sz'"),
    (lambda f: f.measure("a", 1, text="b"), TypeError,
     "FontSystem.measure() got multiple values for argument 'text'"),
    (lambda f: f.measure(None, 1), TypeError,
     "argument 'text': 'NoneType' object cannot be converted to 'str'"),
    (lambda f: f.measure(b"a", 1), TypeError,
     "argument 'text': 'bytes' object cannot be converted to 'str'"),
    (lambda f: f.measure("a", "1"), TypeError, "argument 'size': must be real number, not str"),
    (lambda f: f.measure("a", None), TypeError, "argument 'size': must be real number, not NoneType"),
    (lambda f: f.measure("a", 2 ** 2000), OverflowError, "int too large to convert to float"),
])
def test_measure_argument_errors(fs, call, exc, message):
    raises_exactly(lambda: call(fs), exc, message)


def test_measure_by_keyword(fs):
    assert fs.measure(text="A", size=12) == fs.measure("A", size=12) == 6.0


def test_measure_reports_surrogates(fs):
    with pytest.raises(UnicodeEncodeError):
        fs.measure("\ud800", 12)


@pytest.mark.parametrize("call", [
    lambda: vorlet.FontSystem.modern(1),
    lambda: vorlet.FontSystem.modern().ascent_ratio(1),
    lambda: vorlet.FontSystem.measure(1, "a", 1),
])
def test_wrong_arguments_and_receivers_are_refused(call):
    with pytest.raises(TypeError):
        call()


def test_no_constructor():
    with pytest.raises(TypeError, match=r"^No constructor defined for FontSystem$"):
        vorlet.FontSystem()


def test_modern_gives_independent_objects():
    a, b = vorlet.FontSystem.modern(), vorlet.FontSystem.modern()
    assert a is not b
    del a
    assert b.measure("A", 12) == 6.0


def test_no_attributes(fs):
    with pytest.raises(AttributeError):
        fs.size = 12


@pytest.mark.parametrize("obj, signature", [
    (vorlet.FontSystem.modern, "()"),
    (vorlet.FontSystem.measure, "($self, text, size)"),
    (vorlet.FontSystem.ascent_ratio, "($self)"),
])
def test_text_signatures(obj, signature):
    assert obj.__text_signature__ == signature
    assert not obj.__doc__
