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

# Digests of whole pictures (size and pixels), recorded from the game's rules once the model of
# them (test_game_rules.py) found no pixel differing: any change of a single byte in any
# option's path shows here by name.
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
    ("chat", {}, "200c9c4324238a70704b06b11e08266d53109e91c5edbd53fb48d41770663d6b"),
    ("chat", {"shadow": False}, "d2b475ec4947971393b680b20538f9a622630dc34fb91247b92a5bcf3a54d40d"),
    ("chat", {"size": 7.5}, "111645fe032887114cab48a486d7046af9d83f0e9e0f9cbf8ed9e5a6558ccafa"),
    ("chat", {"size": 16}, "db43a3234ac9ea0f4ad6ab4c7e9c3031c8d33106e9b3501dfd3262e0279fa152"),
    ("chat", {"size": 24, "scale": 2},
     "51d45cd5217590e4e0e08ceea6d8f33cd86548f9431e4ca012ba47d880ace8ee"),
    ("chat", {"size": 3.3}, "5d2a97be4cd352514119d39c0e5e4b0ae41b29b0b3a37908023da7dc5cdf6af7"),
    ("chat", {"size": 48, "padding": 0},
     "ccddefdc54e06dd2e6d27511e1d8d8784ee40c29fcd62a982e0ea60b41411ef5"),
    ("chat", {"max_width": 60}, "749400a8f2e2b0e1d2facce8e831ccd27bfbced5c949df98f1615972f4b211ae"),
    ("chat", {"max_width": 0}, "506d107741542b187f68aa66b76de74c5465a6a4cc24bf5ea70e5ed4ad1d8821"),
    ("chat", {"max_width": -5}, "506d107741542b187f68aa66b76de74c5465a6a4cc24bf5ea70e5ed4ad1d8821"),
    ("chat", {"max_width": 1000000000.0, "align": "right"},
     "200c9c4324238a70704b06b11e08266d53109e91c5edbd53fb48d41770663d6b"),
    ("decor", {}, "74c39b62cdd8dd4a2ca17f88efdb057d8a00567b77ada2650e962e842d935337"),
    ("decor", {"shadow": False},
     "fb914db5cea719e3a95d533d7c28f1285cbea629ca49793808e53a27199ec061"),
    ("decor", {"decorations": False},
     "3a71050e8763efe85823f753dc9eacd711e3bbae128acd4c06c75e95c84ca218"),
    ("decor", {"size": 24, "shadow": True},
     "c71a84a088c503c21851d41d56967a3c91523b0fbc0d892436375062195e7db7"),
    ("decor", {"size": 10.7, "max_width": 50, "align": "center"},
     "2b051d114b8ed05a821ab1db68add84f09fff8f85b47be71f75b3e84b46494c5"),
    ("decor", {"scale": 3, "background": "#102030"},
     "17845878cfc2a175d7b5d503f210f879fa4917a825837b9dcd9558b3902cc007"),
    ("obf", {}, "2d0985907ac8b7c3fd8716fdb3bd10c22466e07813758dafa78650f7b5b50adc"),
    ("obf", {"obfuscated_seed": 1},
     "4e881aa84c3faca7d5e930734b2517c4ccb9e53976b9ee689dddeae6e0fa5fa0"),
    ("obf", {"obfuscated_seed": 18446744073709551615},
     "38d4cf92f6bf4e9f4924ee852fdfb229cb6e7bb91eb43d4f63faac2eedf6b818"),
    ("obf", {"obfuscated_seed": -1},
     "38d4cf92f6bf4e9f4924ee852fdfb229cb6e7bb91eb43d4f63faac2eedf6b818"),
    ("obf", {"decorations": False},
     "e811eee1585cc68abd9137e97c5391e0c6f843806c21e034c634922eb1092bd1"),
    ("obf", {"size": 16, "shadow": False, "obfuscated_seed": 99},
     "723e595ab689585c3e6ead601b1e88aaa527a1f8df1c4d3d6ddef8da6238b2cd"),
    ("lines", {}, "45b785428c92a439004e84c9051c223a74f02c8369f6115f2b86a1a90da750aa"),
    ("lines", {"align": "center"},
     "c6396f1e774d679fe3241563f440aec3194c3db51046fd691e0edd53d95b3e28"),
    ("lines", {"align": "right", "shadow": False},
     "3a281322c62588fe6c4c9809b286842d6dbe103bbc73ee3d0517b127b4c77c48"),
    ("lines", {"line_spacing": 2},
     "eec84cf9cbc11b2b8d7ffec3ee6ebd1cbc23bcc47a292e1a2d5b1381c8bd3a89"),
    ("lines", {"line_spacing": -5.5, "align": "center"},
     "2558e6dc0044928a45b973804471ab4b811838fb5fdeab390984009e44cddfed"),
    ("lines", {"line_spacing": 0.3, "size": 9.3},
     "7630b47d21da0651a62cd687a9f20ce052d05988d62c39e632d943baf4c9eb7a"),
    ("lines", {"padding": 5, "background": "gold"},
     "6ad7ec148f1aa3ec2cadce230f1b057c6d7f982fdadec0caf2168967763e0694"),
    ("lines", {"background": (10, 20, 30, 128), "scale": 2},
     "e448c503884a8c3f84ec9b4cd72eb6b1e685a04c5cbd33634126e95b66dee52b"),
    ("lines", {"line_spacing": -20, "size": 13.7, "align": "right", "padding": 3},
     "813ee93c47f85ab1b401218708d50fba00ee80116a16958eb47e69bfaaa3613e"),
    ("italic", {}, "a04d6cbea5cafbbb1df785d95f093bd7ead3bfca87e70847e7c7c2978010b14c"),
    ("italic", {"size": 6.149, "line_spacing": -8.86, "align": "right", "padding": 3},
     "2cc1230e10bac4e989e4a1766fb12a006f1d9fe7cd6719ca0fe0c748ff2a7259"),
    ("italic", {"size": 24, "padding": 0, "shadow": False},
     "102900dafc8ef7852dd8b2fefa39804d973f2a61255675f5f0c777ad783eea07"),
    ("controls", {}, "ec47abd5be47298654f340b7b52d129ef00b6ef727f5f32b88fa3e0a46670b83"),
    ("controls", {"max_width": 10},
     "2e7bfe8b00098c07f76ecd6980439be4d77a8df75e7ce45222cf32bf6ccaa750"),
    ("empty", {}, "b5929cf2944ebdeb27f333edff877a8c1343107af18bfa34de62329b7ea09b9f"),
    ("empty", {"scale": 3, "padding": 0},
     "21f71a65e0373e585aa56f0e5ee6281786f84f5424a16f2e7d60d9c38884f4ac"),
    ("empty", {"padding": 0}, "2a71c07134f724860cfe4e078e0aae673bc26252ae82e1fea203356bbdf445ec"),
    ("long", {"size": 4, "max_width": 400},
     "78ba027c868c2e655f7da35384ca8860551ed6a80ffc8ab386e49bc5d2990782"),
    ("long", {"size": 4, "max_width": 300, "align": "center", "obfuscated_seed": 5, "line_spacing": 1},
     "e52d5cfef6a37ef1392c396b33f4369d389f4a01265825bb67f39b6f85cc2e9f"),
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


def test_save_refuses_a_path_with_a_null_byte(fonts, tmp_path):
    with pytest.raises(ValueError, match="embedded null byte"):
        draw(fonts, "Hi").save(str(tmp_path / "a\0b.png"))
    assert not any(tmp_path.iterdir())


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


def test_glyphs_too_large_to_draw_leave_the_line_boxes(fonts):
    # Beyond 2^16 pixels a side a glyph draws nothing, as the faces' glyphs do: measuring such
    # sizes costs nothing per pixel.
    assert vorlet_ext.measure(fonts, vorlet.Vorlet.parse("A"), size=1e7, shadow=False) == (
        5000000.0, 7500000.0)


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
