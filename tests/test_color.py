"""Colours as Python sees them: Color objects and named_colors()."""
import pytest
import vorlet

NAMED = [
    ("black", "0", (0, 0, 0)), ("dark_blue", "1", (0, 0, 170)), ("dark_green", "2", (0, 170, 0)),
    ("dark_aqua", "3", (0, 170, 170)), ("dark_red", "4", (170, 0, 0)),
    ("dark_purple", "5", (170, 0, 170)), ("gold", "6", (255, 170, 0)),
    ("gray", "7", (170, 170, 170)), ("dark_gray", "8", (85, 85, 85)), ("blue", "9", (85, 85, 255)),
    ("green", "a", (85, 255, 85)), ("aqua", "b", (85, 255, 255)), ("red", "c", (255, 85, 85)),
    ("light_purple", "d", (255, 85, 255)), ("yellow", "e", (255, 255, 85)),
    ("white", "f", (255, 255, 255)),
]


def color_of(spec):
    return vorlet.Vorlet().add("x").color(spec).build().spans()[0].color


def test_named_colors_table():
    assert vorlet.named_colors() == NAMED
    assert vorlet.named_colors() is not vorlet.named_colors()


@pytest.mark.parametrize("name, code, rgb", NAMED)
def test_legacy_codes_give_named_colours(name, code, rgb):
    c = vorlet.Vorlet.parse(f"§{code}x").spans()[0].color
    assert (c.name, c.code, c.rgb, c.is_named) == (name, code, rgb, True)
    assert c.to_hex() == "#%02X%02X%02X" % rgb


def test_named_colour_members():
    c = color_of("aqua")
    assert (c.r, c.g, c.b, c.rgb) == (85, 255, 255, (85, 255, 255))
    assert (c.name, c.code, c.is_named, c.to_hex()) == ("aqua", "b", True, "#55FFFF")
    assert repr(c) == "Color(name='aqua')"


def test_rgb_colour_is_not_named_even_with_a_named_triple():
    c = color_of("#FFAA00")
    assert (c.name, c.code, c.is_named, c.rgb) == (None, None, False, (255, 170, 0))
    assert repr(c) == "Color(r=255, g=170, b=0)"
    assert c.to_hex() == "#FFAA00"


@pytest.mark.parametrize("spec, expected", [
    ("Gold", "Color(name='gold')"), ("DARK_GREY", "Color(name='dark_gray')"),
    ("blac\u212a", "Color(name='black')"), ("#aBcDeF", "Color(r=171, g=205, b=239)"),
    ("#010203", "Color(r=1, g=2, b=3)"),
])
def test_colour_strings(spec, expected):
    assert repr(color_of(spec)) == expected


def test_each_read_gives_a_new_colour_object():
    span = vorlet.Vorlet.parse("§6x").spans()[0]
    a, b = span.color, span.color
    assert a is not b and a != b and a.name == b.name == "gold"
