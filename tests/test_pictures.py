"""vorlet_ext.measure, vorlet_ext.render and Picture: pictures as the game draws text."""
import gc
import hashlib
import sys

import numpy as np
import pytest

import vorlet

vorlet_ext = pytest.importorskip("vorlet_ext")

WHITE = (255, 255, 255, 255)
SHADOW = (63, 63, 63, 255)  # white's shadow
CLEAR = (0, 0, 0, 0)


@pytest.fixture(scope="module")
def fonts():
    return vorlet.FontSystem.modern()


def draw(fonts, legacy, **options):
    options.setdefault("shadow", False)
    options.setdefault("padding", 0)
    return vorlet_ext.render(fonts, vorlet.Vorlet.parse(legacy), **options)


def pixels(picture):
    return np.asarray(picture)


def row_art(picture, row):
    """One row as text: '#' white, 's' shadow, '.' clear, '?' anything else."""
    names = {WHITE: "#", SHADOW: "s", CLEAR: "."}
    return "".join(names.get(tuple(int(v) for v in px), "?") for px in pixels(picture)[row])


def ink_box(array, empty=CLEAR):
    """(left, top, right, bottom), inclusive, of the pixels that differ from `empty`."""
    ys, xs = np.nonzero(np.any(array != np.array(empty, dtype=np.uint8), axis=2))
    return (int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max())) if len(xs) else None


# ---- decorations ----------------------------------------------------------------------------

# Size 12, one design pixel per pixel: a line is 9 rows, the underline row 8, strikethrough row
# 3; a space advances 4 and "A" 6 (7 in bold); bars start a pixel left of the pen, and shadows
# lie one pixel right and down.
@pytest.mark.parametrize(("text", "options", "rows"), [
    ("§n  ", {}, {7: ".........", 8: "#########"}),
    ("§m ", {}, {2: ".....", 3: "#####", 4: "....."}),
    ("§nA A", {}, {8: "#################"}),
    ("§l§nA", {}, {8: "########"}),
    ("§n ", {"shadow": True}, {8: "#####.", 9: ".sssss"}),
    ("§m ", {"shadow": True}, {3: "#####.", 4: ".sssss"}),
    ("§n ", {"size": 24}, {15: "..........", 16: "##########", 17: "##########"}),
    ("§n§m ", {"decorations": False}, {3: "....", 8: "...."}),
], ids=["underlined spaces", "struck space", "under glyphs and spaces", "bold pixel",
        "underline shadow", "strikethrough shadow", "two rows at size 24", "turned off"])
def test_decorations_are_drawn_as_the_game_draws_them(fonts, text, options, rows):
    picture = draw(fonts, text, **options)
    assert {row: row_art(picture, row) for row in rows} == rows


def test_decorations_take_the_span_colour(fonts):
    array = pixels(draw(fonts, "§c§n §9§n "))
    assert tuple(array[8, 0]) == (255, 85, 85, 255)
    assert tuple(array[8, 6]) == (85, 85, 255, 255)


# ---- what a new user met, now as the game draws it --------------------------------------------

@pytest.mark.parametrize(("size", "offset"), [(12, 1), (24, 2), (36, 3)])
def test_the_shadow_is_one_design_pixel_off(fonts, size, offset):
    # "!" is a column of one design pixel: its shadow starts right after it.
    array = pixels(draw(fonts, "!", size=size, shadow=True))
    top = [tuple(int(v) for v in px) for px in array[offset]]
    assert top[:2 * offset] == [WHITE] * offset + [SHADOW] * offset


def test_lines_wrap_at_spaces(fonts):
    # The README's example: each line is the picture of the words that fit, the space at
    # the break dropped.
    text = "§cred §lbold §rand a line long enough to wrap"
    wrapped = pixels(draw(fonts, text, max_width=120))
    for rows, words in ((slice(0, 9), "§cred §lbold §rand a line"),
                        (slice(9, 18), "long enough to wrap")):
        line = pixels(draw(fonts, words))
        assert np.array_equal(wrapped[rows, :line.shape[1]], line)
        assert not wrapped[rows, line.shape[1]:].any()


@pytest.mark.parametrize("size", [12, 16, 24, 30])
def test_italics_are_sheared_without_grey(fonts, size):
    array = pixels(draw(fonts, "§oItalic §lBold Ж中", size=size, shadow=True))
    assert set(np.unique(array[:, :, 3])) <= {0, 255}


def test_spaces_and_bold_unifont_advance_as_in_the_game(fonts):
    assert vorlet_ext.measure(fonts, vorlet.Vorlet.parse(" "), shadow=False) == (4.0, 9.0)
    assert vorlet_ext.measure(fonts, vorlet.Vorlet.parse("§l "), shadow=False) == (5.0, 9.0)
    # "Ж" advances 4.5 design pixels and inks 3.5; bold adds half a pixel to each.
    ink = ink_box(pixels(draw(fonts, "§lЖЖ", size=24)))
    assert ink[2] - ink[0] + 1 == 18


# ---- layout ---------------------------------------------------------------------------------

@pytest.mark.parametrize(("align", "second_line_left"), [("left", 0), ("center", 3), ("right", 6)])
def test_align_places_each_line(fonts, align, second_line_left):
    array = pixels(draw(fonts, "AA\nA", align=align))  # lines 9 pixels apart
    assert array.shape == (18, 12, 4)
    assert ink_box(array[:9])[::2] == (0, 10)
    assert ink_box(array[9:])[::2] == (second_line_left, second_line_left + 4)


def test_a_server_motd_is_centred_line_by_line(fonts):
    motd = vorlet.Vorlet.parse("§6§lA Block Server\n§7survival, since 2011")
    array = pixels(vorlet_ext.render(fonts, motd, align="center", padding=0))
    first, second = ink_box(array[:9]), ink_box(array[9:])
    assert abs((first[0] + first[2]) - (second[0] + second[2])) <= 2


@pytest.mark.parametrize("padding", [0, 1, 3])
def test_padding_surrounds_the_text(fonts, padding):
    picture = draw(fonts, "A", padding=padding)
    assert (picture.width, picture.height) == (6 + 2 * padding, 9 + 2 * padding)
    assert ink_box(pixels(picture)) == (padding, padding, 4 + padding, 6 + padding)


def test_the_first_italic_glyph_keeps_its_left_edge(fonts):
    italic = draw(fonts, "§oW", padding=1)
    assert ink_box(pixels(italic))[0] == 1  # the overhang has its own column


def test_line_spacing_and_max_width(fonts):
    assert draw(fonts, "A\nA", line_spacing=2).height == 20
    assert draw(fonts, "AAA", max_width=12).height == 18


# ---- scale and background -------------------------------------------------------------------

@pytest.mark.parametrize("scale", [2, 3])
def test_scale_enlarges_without_smoothing(fonts, scale):
    one = pixels(draw(fonts, "§nHi §othere", shadow=True, padding=1))
    big = pixels(draw(fonts, "§nHi §othere", shadow=True, padding=1, scale=scale))
    assert np.array_equal(big, one.repeat(scale, axis=0).repeat(scale, axis=1))


@pytest.mark.parametrize(("background", "rgba"), [
    ("#102030", (16, 32, 48, 255)),
    ("dark_blue", (0, 0, 170, 255)),
    ((1, 2, 3, 128), (1, 2, 3, 128)),
])
def test_background_fills_the_canvas(fonts, background, rgba):
    array = pixels(draw(fonts, "§cA", padding=1, background=background))
    assert tuple(array[0, 0]) == rgba
    colours = {tuple(int(v) for v in px) for px in array.reshape(-1, 4)}
    assert rgba in colours and len(colours) >= 2  # the glyph is drawn over it
    assert ink_box(array, rgba) == (1, 1, 5, 7)


# ---- obfuscation ----------------------------------------------------------------------------

OBFUSCATED = "§kHello world, this text is obfuscated!"


def test_obfuscation_is_the_same_for_the_same_seed(fonts):
    a, b = draw(fonts, OBFUSCATED, obfuscated_seed=5), draw(fonts, OBFUSCATED, obfuscated_seed=5)
    assert a == b
    others = {draw(fonts, OBFUSCATED, obfuscated_seed=seed).to_pillow().tobytes()
              for seed in (6, 7, -1, 2**70)}
    assert len(others) == 4 and a.to_pillow().tobytes() not in others


def test_obfuscated_text_keeps_its_advances_and_is_not_drawn_in_clear(fonts):
    # Stand-ins advance as far as the characters they replace; an accent may reach higher.
    scrambled = draw(fonts, OBFUSCATED, obfuscated_seed=1)
    clear = draw(fonts, OBFUSCATED, decorations=False)
    assert scrambled.width == clear.width
    assert scrambled != clear


def test_no_seed_gives_a_fresh_picture(fonts):
    pictures = {draw(fonts, OBFUSCATED * 3, obfuscated_seed=None).to_pillow().tobytes()
                for _ in range(3)}
    assert len(pictures) == 3


# ---- the box --------------------------------------------------------------------------------

def test_measure_is_the_canvas_without_padding(fonts):
    text = vorlet.Vorlet.parse("§6Hello §b§lworld§r, §oitalic\n§nunderlined")
    for options in ({}, {"shadow": False}, {"size": 24.0, "line_spacing": 2.0},
                    {"max_width": 40.0}):
        width, height = vorlet_ext.measure(fonts, text, **options)
        picture = vorlet_ext.render(fonts, text, padding=0, **options)
        assert (width, height) == (float(picture.width), float(picture.height))


def test_measure_covers_what_a_bold_line_draws(fonts):
    # FontSystem.measure skips the code and measures regular advances, by its contract;
    # vorlet_ext counts each bold character's extra design pixel.
    assert fonts.measure("§lHello", 16) == 32.0
    width, height = vorlet_ext.measure(fonts, vorlet.Vorlet.parse("§lHello"), size=16)
    drawn = ink_box(pixels(draw(fonts, "§lHello", size=16, shadow=True)))
    assert width >= drawn[2] + 1 >= 36 and height == 12.0


def designed_characters():
    """Every character with a pixel design of its own, from the glyph list of the faces."""
    import pathlib
    listing = pathlib.Path(__file__).resolve().parent.parent / "fonts" / "glyphs.txt"
    out = []
    for line in listing.read_text(encoding="utf-8").splitlines():
        if line.startswith("U+"):
            out.append(chr(int(line[2:].split()[0], 16)))
    return "".join(out)


# Unifont glyphs across the planes' scripts, every 61st code point of the BMP that the faces map.
UNIFONT_SAMPLE = "".join(chr(c) for c in range(0x100, 0xFFFE, 61)
                         if not 0xD800 <= c <= 0xDFFF and not 0xE000 <= c <= 0xF8FF)


@pytest.mark.parametrize("size", [12.0, 16.0, 24.0])
@pytest.mark.parametrize("code", ["", "§l", "§o", "§l§o"], ids=["regular", "bold", "italic",
                                                                 "bold italic"])
def test_every_glyph_of_the_faces_stays_inside_the_measured_box(fonts, size, code):
    # One character per line, so that each one's ink meets the box on every side it can.
    characters = designed_characters() + UNIFONT_SAMPLE
    text = vorlet.Vorlet.parse("\n".join(code + c for c in characters))
    width, height = vorlet_ext.measure(fonts, text, size=size)
    picture = vorlet_ext.render(fonts, text, size=size, padding=1)
    assert (picture.width, picture.height) == (width + 2, height + 2)
    array = pixels(picture)
    border = np.concatenate([array[0], array[-1], array[:, 0], array[:, -1]])
    assert not border.any()


# ---- recorded pictures ----------------------------------------------------------------------

# Digests of whole pictures (size and pixels) recorded before the drawing code was reshaped:
# any change of a single byte in any option's path shows here by name.
RECORDED_TEXTS = {
    "chat": "§6<Steve> §lanyone§r up for the §bnether§r tonight? 日本語 Привет",
    "decor": "§nunder§r §mstruck§r §n§mboth§r §l§nbold under§r §o§mitalic struck§r §c§n red §r",
    "obf": "§kHello§r world §k§lbold magic§r §k§o日本§r and §kspaces  here",
    "lines": "§e§lTitle\n§7§osubtitle line\n§aété ä中文 §9§lbold blue §r§k?!\n\n§ntrailing ",
    "italic": "§oW§lWj\n§o§ngy§r q\n§o§l§m\u00c5\u00e7",
    "controls": "a\tb\x00c\x7fd\u0085e\u00a0f",
    "empty": "",
    # More marks than a picture keeps from measuring: drawn from a second layout.
    "long": "AB§nC§kD§mE §r" * 40000,
}


@pytest.mark.parametrize(("text", "options", "recorded"), [
    ("chat", {}, "50e74e2593b896405923320422fd21cbfe0b45bab76206903912a88ceffd4e30"),
    ("chat", {"shadow": False}, "472413f173bde21319b9713d54c5b1e52871bd775ce0ce580e7b84e073e30834"),
    ("chat", {"size": 7.5}, "ab1fdac68dc56c1b1afe67e032acf19823ae5a6cb93dcc15acb52ed3527d3fe8"),
    ("chat", {"size": 16}, "d60e76bce93ef5bc27fb78d56ca436ff823a85c53601b591bcac800746a884e4"),
    ("chat", {"size": 24, "scale": 2},
     "7875588271aa87f1b3f2dec3b932e1faf7b4157c2b46c6015e6d17275c810e00"),
    ("chat", {"size": 3.3}, "99515827784b96125f345b49730f1c187eef57872e3df3733b85afde6e7a8675"),
    ("chat", {"size": 48, "padding": 0},
     "9e348ed96e8521bd2319f297fdde60186506529f44e46998dfe19a62ccbbd95f"),
    ("chat", {"max_width": 60}, "1c9567350ca53540ad4d0ede88e717a3c60fc999f8721dab59b5b52bb8e9ea90"),
    ("chat", {"max_width": 0}, "cab4e695d5a98a6b285be62c545cc2c8f76bb17a318f8061f2a180c1acca8471"),
    ("chat", {"max_width": -5}, "cab4e695d5a98a6b285be62c545cc2c8f76bb17a318f8061f2a180c1acca8471"),
    ("chat", {"max_width": 1000000000.0, "align": "right"},
     "50e74e2593b896405923320422fd21cbfe0b45bab76206903912a88ceffd4e30"),
    ("decor", {}, "379aef06883952b531b529e395519c9e648c6a60788564f2d2af361c97e47a43"),
    ("decor", {"shadow": False},
     "825fd80ab3201198cc4e372ca6b06e0c3fff68514895a0fb89b87b178cc0029b"),
    ("decor", {"decorations": False},
     "bb00adbc89b443ccf0829773e0fa1ecbce7eb3a8eaaf4375d09d5be08b0feb70"),
    ("decor", {"size": 24, "shadow": True},
     "ebc911185a4edfdece47882144dcbcc9a79d6b5b84098713424e3a011b915150"),
    ("decor", {"size": 10.7, "max_width": 50, "align": "center"},
     "e377f1511aade830cdfef6ba8a984eaaf6fe37495bc5c9bd5db54a470c8f8bb8"),
    ("decor", {"scale": 3, "background": "#102030"},
     "0d4c364d798ddf9732367024894eda5eea2ebbd6b4f3e02b0eb9e3d10f979b5b"),
    ("obf", {}, "a30e2958914d750e52a0504b40e03e63a9df5c022f5e6ab29e68bd6823a8d6ca"),
    ("obf", {"obfuscated_seed": 1},
     "4afb430f28cb2354ba7adc0ea75a373e071d93b8541356ca8c689d1b4c55b438"),
    ("obf", {"obfuscated_seed": 18446744073709551615},
     "cc0dca5488d0f63bae687e920797d91bbe76d547ad353df0bdf8f253a309cac4"),
    ("obf", {"obfuscated_seed": -1},
     "cc0dca5488d0f63bae687e920797d91bbe76d547ad353df0bdf8f253a309cac4"),
    ("obf", {"decorations": False},
     "2f4dca065c377bbb76155614917224b0f035d1f752d9738ed0820616b081d9bf"),
    ("obf", {"size": 16, "shadow": False, "obfuscated_seed": 99},
     "fee5d2b877ee991be5bffa5bb651faffc58bfa02c8b2e1a019b44c86fecd1651"),
    ("lines", {}, "4f3d0a6d0bbf10bffb2dcfee13f673c1c2237d10e47178f440bc22684ba60572"),
    ("lines", {"align": "center"},
     "7cc25cd839febeeab42b5dd7ed322363da45ca536e76d119f8aca2f4e4d1bb51"),
    ("lines", {"align": "right", "shadow": False},
     "cced1ad378e5d38257dbdddcc5711209e379929eb03b6a5afac694233ddac8ef"),
    ("lines", {"line_spacing": 2},
     "c1de81d530076cbfdeca0c8b5541bc12a213c2d93abda10e305f48015e59b5c0"),
    ("lines", {"line_spacing": -5.5, "align": "center"},
     "055e74bcda12ffd0a048d7dcc8d9b5c2bc4e98be94500e8d12b84db8f46e92c8"),
    ("lines", {"line_spacing": 0.3, "size": 9.3},
     "3ab0ab8409ff79a3fa674bf11c3503bbd4152cbdf240af060196b16d217ff500"),
    ("lines", {"padding": 5, "background": "gold"},
     "443339b2171e2dd37cbe962a3907461131de3746b9716497c209603d3820a3fd"),
    ("lines", {"background": (10, 20, 30, 128), "scale": 2},
     "b62212556d4790636e4c8befcd82237d14b51e39846058ecb94113518d4830eb"),
    ("lines", {"line_spacing": -20, "size": 13.7, "align": "right", "padding": 3},
     "9c5976708698b24d003b1fe1053ab7559d810eb8e93ea705b2953151b4c78878"),
    ("italic", {}, "10fd1c88db5b000559ba8f5335ca5e2db6d8b0f2da9ba767c43fda1b8003bc23"),
    ("italic", {"size": 6.149, "line_spacing": -8.86, "align": "right", "padding": 3},
     "985093ab9654986cc370f3be82dfff14a4e0f1a688da0247bedb8828e7d369f6"),
    ("italic", {"size": 24, "padding": 0, "shadow": False},
     "02cf652e634f3061286d7ee06e85b152cce99fcc28ae24bc2c8357707c4eb02e"),
    ("controls", {}, "a7115bf754369a3c26631d6d3f85119df2fb6e7eb26275e95b101db7460455ad"),
    ("controls", {"max_width": 10},
     "93bd122b559c9520d77b530f34d8fb67cba50d5f077844ccd5a1383e91734717"),
    ("empty", {}, "13a4baea9678c47e450f9b5a0dcab196606c01f092d589f78c97d44c9d9cdc62"),
    ("empty", {"scale": 3, "padding": 0},
     "1eacbb6542d01d07c963b67b341c69eb195f55d3c0dfff1caeebe346becda923"),
    ("empty", {"padding": 0}, "e510565edf6b49f97b29611b0b032b1a9ddacbff7484141a886c312ae298eaf9"),
    ("long", {"size": 4, "max_width": 400},
     "5b112c7eff5bc7a1e8932f72dc150a5d8f85db72d963272357e3a94b2e685359"),
    ("long", {"size": 4, "max_width": 300, "align": "center", "obfuscated_seed": 5, "line_spacing": 1},
     "c345a8f374cf5adc89832f2a63bab8729f97d8de85151ae1e4ba875a3671231c"),
])
def test_pictures_are_the_recorded_ones(fonts, text, options, recorded):
    picture = vorlet_ext.render(fonts, vorlet.Vorlet.parse(RECORDED_TEXTS[text]), **options)
    drawn = f"{picture.width}x{picture.height}:".encode() + bytes(memoryview(picture))
    assert hashlib.sha256(drawn).hexdigest() == recorded


# ---- Picture --------------------------------------------------------------------------------

def test_picture_exports_its_pixels_without_a_copy(fonts):
    picture = draw(fonts, "§cHi", padding=1)
    unviewed = sys.getrefcount(picture)
    view = memoryview(picture)
    assert (view.shape, view.format, view.itemsize, view.readonly) == (
        (picture.height, picture.width, 4), "B", 1, True)
    assert view.strides == (picture.width * 4, 4, 1) and view.c_contiguous
    a, b = np.asarray(picture), np.asarray(picture)
    assert a.dtype == np.uint8 and not a.flags.writeable
    assert np.shares_memory(a, b)
    with pytest.raises(ValueError, match="read-only"):
        a[0, 0, 0] = 1
    assert sys.getrefcount(picture) > unviewed  # the views keep the picture alive
    del a, b, view
    gc.collect()
    assert sys.getrefcount(picture) == unviewed


def test_picture_members(fonts, tmp_path):
    picture = draw(fonts, "§cHi", padding=1, scale=2)
    assert repr(picture) == f"<Picture {picture.width}x{picture.height}>"
    assert picture == draw(fonts, "§cHi", padding=1, scale=2)
    assert picture != draw(fonts, "§cHo", padding=1, scale=2)
    assert picture != "a picture"
    with pytest.raises(TypeError):
        hash(picture)

    PIL = pytest.importorskip("PIL.Image")
    image = picture.to_pillow()
    assert (image.mode, image.size) == ("RGBA", (picture.width, picture.height))
    assert image.tobytes() == bytes(memoryview(picture))
    path = tmp_path / "hi.png"
    picture.save(path)
    with PIL.open(path) as saved:
        assert saved.format == "PNG" and saved.convert("RGBA").tobytes() == image.tobytes()
    picture.save(str(tmp_path / "again.png"))
    assert (tmp_path / "again.png").exists()


def test_to_pillow_names_the_extra_when_pillow_is_missing(fonts, monkeypatch):
    monkeypatch.setitem(sys.modules, "PIL", None)
    monkeypatch.setitem(sys.modules, "PIL.Image", None)
    with pytest.raises(ImportError, match=r"vorlet\[cli\]"):
        draw(fonts, "Hi").to_pillow()


@pytest.mark.parametrize("name", ["a.png", "b.PNG", "c.d.png"])
def test_save_writes_png_without_pillow(fonts, tmp_path, monkeypatch, name):
    picture = draw(fonts, "§cHi §9there", padding=1, scale=2, shadow=True)
    monkeypatch.setitem(sys.modules, "PIL", None)
    monkeypatch.setitem(sys.modules, "PIL.Image", None)
    picture.save(tmp_path / name)
    monkeypatch.undo()
    PIL = pytest.importorskip("PIL.Image")
    with PIL.open(tmp_path / name) as saved:
        assert saved.format == "PNG" and saved.mode == "RGBA"
        assert saved.tobytes() == bytes(memoryview(picture))
    assert sorted(p.name for p in tmp_path.iterdir()) == [name]


@pytest.mark.parametrize(("name", "format", "mode"), [
    ("x.jpg", "JPEG", "RGB"), ("x.JPEG", "JPEG", "RGB"), ("x.webp", "WEBP", "RGBA"),
    ("x.gif", "GIF", "P"), ("x.bmp", "BMP", "RGBA"),
])
def test_save_writes_the_format_its_suffix_names(fonts, tmp_path, name, format, mode):
    PIL = pytest.importorskip("PIL.Image")
    picture = draw(fonts, "§cHi", padding=1)
    picture.save(tmp_path / name)
    with PIL.open(tmp_path / name) as saved:
        assert (saved.format, saved.mode, saved.size) == (format, mode,
                                                           (picture.width, picture.height))
    assert [p.name for p in tmp_path.iterdir()] == [name]


def test_save_without_pillow_says_what_needs_it(fonts, tmp_path, monkeypatch):
    monkeypatch.setitem(sys.modules, "PIL", None)
    monkeypatch.setitem(sys.modules, "PIL.Image", None)
    with pytest.raises(ImportError, match=r"Picture.save\(\) writes '.jpg' files through "
                       r"Pillow: .*vorlet\[cli\].*\.png, which needs nothing"):
        draw(fonts, "Hi").save(tmp_path / "x.jpg")
    assert not any(tmp_path.iterdir())


@pytest.mark.parametrize("name", ["x.nosuchformat", "x", ".png"])
def test_save_refuses_a_suffix_that_names_no_format(fonts, tmp_path, name):
    pytest.importorskip("PIL.Image")
    with pytest.raises(ValueError, match="cannot tell the format from"):
        draw(fonts, "Hi").save(tmp_path / name)
    assert not any(tmp_path.iterdir())


@pytest.mark.parametrize("text", ["", "§l", "\n", "§r§n"])
def test_an_empty_picture_leaves_the_target_as_it_was(fonts, tmp_path, text):
    target = tmp_path / "old.png"
    target.write_bytes(b"the old picture")
    picture = vorlet_ext.render(fonts, vorlet.Vorlet.parse(text), padding=0)
    assert picture.width == 0
    with pytest.raises(ValueError, match=r"a 0x9 picture has no pixels to save: .*old.png"
                                         r"' is left as it was"):
        picture.save(target)
    assert target.read_bytes() == b"the old picture"
    assert [p.name for p in tmp_path.iterdir()] == ["old.png"]


def test_save_replaces_the_target_whole_or_not_at_all(fonts, tmp_path):
    import os
    import stat
    target = tmp_path / "out.png"
    target.write_bytes(b"old")
    target.chmod(0o640)
    link = tmp_path / "link.png"
    link.symlink_to(target)
    picture = draw(fonts, "Hi")
    picture.save(link)  # the link's target is replaced, and keeps its permissions
    assert link.is_symlink() and target.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o640
    # A failed write leaves neither a half-written file nor a temporary one.
    with pytest.raises(FileNotFoundError):
        picture.save(tmp_path / "missing" / "x.png")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link.png", "out.png"]


def test_save_failing_in_pillow_leaves_nothing_behind(fonts, tmp_path, monkeypatch):
    image = pytest.importorskip("PIL.Image")
    target = tmp_path / "x.webp"
    target.write_bytes(b"old")

    def broken(self, fp, format=None, **params):
        with open(fp, "wb") as f:
            f.write(b"half")
        raise OSError("disk full")

    monkeypatch.setattr(image.Image, "save", broken)
    with pytest.raises(OSError, match="disk full"):
        draw(fonts, "Hi").save(target)
    assert target.read_bytes() == b"old"
    assert [p.name for p in tmp_path.iterdir()] == ["x.webp"]


def test_picture_refuses_a_fortran_ordered_view(fonts):
    import ctypes

    class Buffer(ctypes.Structure):
        _fields_ = [("buf", ctypes.c_void_p), ("obj", ctypes.py_object), ("len", ctypes.c_ssize_t),
                    ("itemsize", ctypes.c_ssize_t), ("readonly", ctypes.c_int),
                    ("ndim", ctypes.c_int), ("format", ctypes.c_char_p),
                    ("shape", ctypes.c_void_p), ("strides", ctypes.c_void_p),
                    ("suboffsets", ctypes.c_void_p), ("internal", ctypes.c_void_p)]

    get = ctypes.pythonapi.PyObject_GetBuffer
    get.argtypes = [ctypes.py_object, ctypes.POINTER(Buffer), ctypes.c_int]
    release = ctypes.pythonapi.PyBuffer_Release
    release.argtypes = [ctypes.POINTER(Buffer)]
    STRIDES, C, F, ANY = 0x0008 | 0x0010, 0x0020, 0x0040, 0x0080
    picture = draw(fonts, "Hi")
    for flags in (STRIDES | C, STRIDES | ANY):
        view = Buffer()
        assert get(picture, ctypes.byref(view), flags) == 0
        release(ctypes.byref(view))
    with pytest.raises(BufferError, match="C-contiguous .*no Fortran-ordered view"):
        get(picture, ctypes.byref(Buffer()), STRIDES | F)
    # A picture of at most one pixel is in both orders, as numpy has it.
    tiny = vorlet_ext.render(fonts, vorlet.Vorlet.parse(""), padding=0)
    view = Buffer()
    assert get(tiny, ctypes.byref(view), STRIDES | F) == 0
    release(ctypes.byref(view))


# A replaced __new__ cannot be put back, so the bare instance is made in a child process.
BARE = """
import vorlet_ext
vorlet_ext.Picture.__new__ = lambda c: object.__new__(c)
blank = vorlet_ext.Picture()
for use in ("blank.width", "memoryview(blank)", "blank.to_pillow()", "blank == blank",
            "blank.save('x.png')"):
    try:
        eval(use)
        print("no error")
    except BaseException as e:
        print(f"{type(e).__name__}: {e}")
"""


def test_picture_has_no_constructor_and_refuses_bare_instances(tmp_path):
    import subprocess
    with pytest.raises(TypeError, match="No constructor defined for Picture"):
        vorlet_ext.Picture()
    done = subprocess.run([sys.executable, "-c", BARE], capture_output=True, text=True,
                          timeout=60, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["TypeError: 'Picture' object is not initialised"] * 5


# ---- arguments ------------------------------------------------------------------------------

@pytest.mark.parametrize(("options", "error", "message"), [
    ({"size": 0}, ValueError, "size must be a positive finite number, not 0.0"),
    ({"size": float("nan")}, ValueError, "size must be a positive finite number"),
    ({"size": float("inf")}, ValueError, "size must be a positive finite number"),
    ({"size": "12"}, TypeError, "argument 'size'"),
    ({"scale": 0}, ValueError, "scale must be at least 1, not 0"),
    ({"scale": 1.5}, TypeError, "argument 'scale'"),
    ({"padding": -1}, OverflowError, "out of range"),
    ({"max_width": float("nan")}, ValueError, "max_width must be a number or None"),
    ({"line_spacing": float("inf")}, ValueError, "line_spacing must be a finite number"),
    ({"align": "middle"}, ValueError, "align must be 'left', 'center' or 'right', not 'middle'"),
    ({"align": 1}, TypeError, "argument 'align'"),
    ({"shadow": 1}, TypeError, "argument 'shadow'"),
    ({"obfuscated_seed": 1.0}, TypeError, "argument 'obfuscated_seed'"),
    ({"background": "blurple"}, ValueError, "background must be a colour name or '#RRGGBB'"),
    ({"background": "#12345"}, ValueError, "background must be a colour name or '#RRGGBB'"),
    ({"background": (1, 2, 3)}, ValueError, "four integers from 0 to 255"),
    ({"background": (1, 2, 3, 256)}, ValueError, "four integers from 0 to 255"),
    ({"background": [1, 2, 3, 4]}, TypeError, "argument 'background'"),
    ({"colour": "red"}, TypeError, "unexpected keyword argument 'colour'"),
])
def test_render_refuses_bad_options(fonts, options, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(").replace(")", r"\)")
                       .replace("[", r"\[").replace("$", r"\$")):
        vorlet_ext.render(fonts, vorlet.Vorlet.parse("Hi"), **options)


def test_arguments_are_vorlets_own_objects(fonts):
    text = vorlet.Vorlet.parse("Hi")
    with pytest.raises(TypeError, match="argument 'text': 'str' object cannot be converted"):
        vorlet_ext.render(fonts, "Hi")
    with pytest.raises(TypeError, match="argument 'fonts'"):
        vorlet_ext.measure(text, text)
    with pytest.raises(TypeError, match="takes 2 positional arguments but 3 were given"):
        vorlet_ext.render(fonts, text, 16)
    with pytest.raises(TypeError, match="takes 2 positional arguments but 3 were given"):
        vorlet_ext.measure(fonts, text, 16)


def test_signatures_show_the_defaults():
    import inspect
    assert str(inspect.signature(vorlet_ext.measure)) == (
        "(fonts, text, *, size=12.0, max_width=None, shadow=True, line_spacing=0.0)")
    assert str(inspect.signature(vorlet_ext.render)) == (
        "(fonts, text, *, size=12.0, scale=1, max_width=None, align='left', shadow=True, "
        "decorations=True, obfuscated_seed=0, padding=1, background=None, line_spacing=0.0, "
        "max_pixels=67108864)")
    assert str(inspect.signature(vorlet_ext.render_tooltip)) == (
        "(fonts, lines, *, size=12.0, scale=1, max_width=None, obfuscated_seed=0, "
        "max_pixels=67108864)")


@pytest.mark.parametrize("options", [
    {"size": 4096.0, "scale": 64},
    {"padding": 2**31},
    {"scale": 2**32 - 1, "padding": 2**32 - 1},
])
def test_pictures_beyond_memory_raise_memory_error(fonts, options):
    with pytest.raises(MemoryError):
        vorlet_ext.render(fonts, vorlet.Vorlet.parse("W" * 64), max_pixels=None, **options)


def test_max_pixels_caps_the_finished_picture(fonts):
    text = vorlet.Vorlet.parse("W" * 64)
    picture = vorlet_ext.render(fonts, text, scale=2)
    pixels_drawn = picture.width * picture.height
    assert vorlet_ext.render(fonts, text, scale=2, max_pixels=pixels_drawn) == picture
    with pytest.raises(ValueError, match=rf"^a picture of {picture.width}x{picture.height} "
                                         rf"pixels is more than max_pixels \({pixels_drawn - 1}\)$"):
        vorlet_ext.render(fonts, text, scale=2, max_pixels=pixels_drawn - 1)
    # The default refuses what would take gigabytes; None lifts it.
    huge = vorlet.Vorlet.parse("W" * 100000)
    with pytest.raises(ValueError, match=r"more than max_pixels \(67108864\)"):
        vorlet_ext.render(fonts, huge, scale=8)
    assert vorlet_ext.render(fonts, huge, size=1, max_pixels=None).height == 3
    with pytest.raises(ValueError, match="max_pixels must be an int of at least 0 or None"):
        vorlet_ext.render(fonts, text, max_pixels=-1)
    with pytest.raises(TypeError, match="argument 'max_pixels'"):
        vorlet_ext.render(fonts, text, max_pixels=1.5)


# ---- tooltips -------------------------------------------------------------------------------

def test_a_tooltip_is_the_games_box(fonts):
    lines = [vorlet.Vorlet.parse("§bDiamond Sword"), vorlet.Vorlet.parse("§7Sharpness V")]
    picture = vorlet_ext.render_tooltip(fonts, lines)
    array = pixels(picture)
    width = vorlet_ext.measure(fonts, lines[0], shadow=False)[0]
    assert (picture.width, picture.height) == (width + 8, 20 + 8)
    corners = array[[0, 0, -1, -1], [0, -1, 0, -1]]
    assert not corners.any()
    assert tuple(array[0, 1]) == tuple(array[5, 2]) == (16, 0, 16, 240)
    assert tuple(array[4, 4]) != (16, 0, 16, 240)  # the name's first pixel
    # One Vorlet is one tooltip too; a break in it starts a line.
    assert vorlet_ext.render_tooltip(fonts, lines[0]).height == 16
    assert vorlet_ext.render_tooltip(fonts, vorlet.Vorlet.parse("a\nb")).height == 28
    big = vorlet_ext.render_tooltip(fonts, lines, size=24, scale=2)
    assert (big.width, big.height) == (4 * picture.width, 4 * picture.height)


@pytest.mark.parametrize(("lines", "error", "message"), [
    ("Hi", TypeError, "lines must be a Vorlet or a list of Vorlets, not 'str'"),
    ([vorlet.Vorlet.parse("a"), "b"], TypeError, r"lines\[1\] must be a Vorlet, not 'str'"),
    ([], ValueError, "lines is empty: a tooltip has at least one line"),
])
def test_render_tooltip_refuses_what_is_not_lines(fonts, lines, error, message):
    with pytest.raises(error, match=message):
        vorlet_ext.render_tooltip(fonts, lines)


def test_render_tooltip_takes_the_pictures_options(fonts):
    line = vorlet.Vorlet.parse("§kmagic")
    assert vorlet_ext.render_tooltip(fonts, (line,), obfuscated_seed=1) == \
        vorlet_ext.render_tooltip(fonts, [line], obfuscated_seed=1)
    with pytest.raises(ValueError, match="size must be a positive finite number"):
        vorlet_ext.render_tooltip(fonts, line, size=0)
    with pytest.raises(ValueError, match="scale must be at least 1"):
        vorlet_ext.render_tooltip(fonts, line, scale=0)
    with pytest.raises(ValueError, match="more than max_pixels"):
        vorlet_ext.render_tooltip(fonts, line, max_pixels=10)
    wrapped = vorlet_ext.render_tooltip(fonts, vorlet.Vorlet.parse("one two three"),
                                        max_width=30)
    assert wrapped.height == 38
