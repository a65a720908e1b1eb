"""vorlet_ext's pictures against an independent model of the game's drawing rules
(tests/game_model.py): for each rule, both glyph kinds, sizes 12 to 48 (the game at GUI scales
1 to 4) and a few between, pixel for pixel."""
import numpy as np
import pytest

import vorlet

import game_model as model

vorlet_ext = pytest.importorskip("vorlet_ext")

# Our designs (Latin) and Unifont glyphs (Cyrillic, CJK, symbols) in every text.
RULES = {
    "advances": ("Hi, \u0416\u0436 \u4e2d\u6587 x\u00a0y \u2665\U0001F600", {}),
    "shadow": ("\u00a76Gold \u00a7b\u4e2d\u6587 \u00a7cred \u0416", {"shadow": True}),
    "bold": ("\u00a7lBold \u0416\u4e2d \u00a7r\u00a7lx y \u00a7r\u00a7e\u00a7lW", {}),
    "italic": ("\u00a7oItalic WA\u0416\u4e2d \u00a7l\u00a7oboth\u00c5", {}),
    "underline": ("\u00a7nunder \u0416\u00a7r \u00a7n\u00a7l\u4e2d x", {}),
    "strikethrough": ("\u00a7mstruck \u4e2d\u00a7r \u00a7m\u00a7o\u0416 a", {}),
    "lines": ("first line\nsecond \u00a7lline\n\n\u0416 after empty\n", {"line_spacing": 2}),
    "wrap": ("\u00a7cred \u00a7lbold \u00a7rand a line long enough to wrap, \u0416\u0436\u0436 "
             "\u4e2d\u6587\u4e2d\u6587 averyverylongwordthatmustsplit", {"max_width": 60}),
    "align": ("\u00a76\u00a7lA Block Server\n\u00a77survival, \u0416\u4e2d\nx",
              {"align": "center"}),
    "obfuscated": ("\u00a7kHello \u0416\u4e2d \u00a7lmagic\u00a7r and \u00a7kspaces  here",
                   {"obfuscated_seed": 5}),
}
SIZES = [12, 24, 36, 48]  # one design pixel is 1 to 4 picture pixels
BETWEEN = [10.5, 16, 18]  # and sizes where it is not a whole number


def differing(ours, theirs):
    """Pixels that differ, or the sizes when the pictures differ in size."""
    if ours.shape != theirs.shape:
        return f"{ours.shape} against {theirs.shape}"
    return int(np.any(ours != theirs, axis=2).sum())


@pytest.fixture(scope="module")
def fonts():
    return vorlet.FontSystem.modern()


@pytest.mark.parametrize("size", SIZES + BETWEEN)
@pytest.mark.parametrize("rule", list(RULES))
def test_pictures_equal_the_models(fonts, rule, size):
    text, options = RULES[rule]
    v = vorlet.Vorlet.parse(text)
    for variant in ({"shadow": False, "padding": 0}, {"shadow": True, "padding": 2}):
        drawn = {**variant, **options}
        ours = np.asarray(vorlet_ext.render(fonts, v, size=size, **drawn))
        assert differing(ours, model.picture(model.spans_of(v), size=size, **drawn)) == 0


@pytest.mark.parametrize("scale", [2, 3])
@pytest.mark.parametrize("rule", ["italic", "wrap"])
def test_enlarged_pictures_equal_the_models(fonts, rule, scale):
    text, options = RULES[rule]
    v = vorlet.Vorlet.parse(text)
    ours = np.asarray(vorlet_ext.render(fonts, v, scale=scale, **options))
    assert differing(ours, model.picture(model.spans_of(v), scale=scale, **options)) == 0


TOOLTIPS = {
    "item": ["\u00a7bDiamond Sword", "\u00a77Sharpness V", "", "\u00a79+7 Attack Damage"],
    "one line": ["\u00a7eGolden Apple"],
    "lore": ["\u00a75\u00a7oA map to \u0416\u4e2d\nsecond line", "\u00a7n\u00a7munder struck"],
}


@pytest.mark.parametrize("size", SIZES + BETWEEN)
@pytest.mark.parametrize("name", list(TOOLTIPS))
def test_tooltips_equal_the_models(fonts, name, size):
    lines = [vorlet.Vorlet.parse(t) for t in TOOLTIPS[name]]
    ours = np.asarray(vorlet_ext.render_tooltip(fonts, lines, size=size))
    theirs = model.tooltip([model.spans_of(v) for v in lines], size=size)
    assert differing(ours, theirs) == 0


def test_wrapped_tooltips_equal_the_models(fonts):
    lines = [vorlet.Vorlet.parse("\u00a7bA rather long item name"),
             vorlet.Vorlet.parse("\u00a77lore that wraps at a width, \u4e2d\u6587")]
    ours = np.asarray(vorlet_ext.render_tooltip(fonts, lines, max_width=80, scale=2))
    theirs = model.tooltip([model.spans_of(v) for v in lines], max_width=80, scale=2)
    assert differing(ours, theirs) == 0
