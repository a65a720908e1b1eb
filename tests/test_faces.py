"""Properties of the four generated faces that the font system relies on.

The faces are read from $VORLET_FONTS_DIR or fonts/out (make them with
`python fonts/build_faces.py --all --out-dir fonts/out`).
"""

from __future__ import annotations

import importlib.util
import math
import os
from pathlib import Path

import pytest

ttLib = pytest.importorskip("fontTools.ttLib")

ROOT = Path(__file__).resolve().parent.parent
FONTS_DIR = Path(os.environ.get("VORLET_FONTS_DIR", ROOT / "fonts" / "out"))
SLOTS = ("regular", "bold", "italic", "bold_italic")

# slot: subfamily, fsSelection, macStyle, bold, italic
FACES = {
    "regular": ("Regular", 0x0040, 0, False, False),
    "bold": ("Bold", 0x0020, 1, True, False),
    "italic": ("Italic", 0x0001, 2, False, True),
    "bold_italic": ("Bold Italic", 0x0021, 3, True, True),
}

# Font bounding boxes may not exceed these (xMin, yMin, xMax, yMax).
BBOX_LIMITS = {
    "regular": (0, -200, 900, 1000),
    "bold": (0, -200, 1000, 1000),
    "italic": (-100, -200, 1100, 1000),
    "bold_italic": (-100, -200, 1200, 1000),
}

TEN_TABLES = {"OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"}


def _face_path(slot):
    path = FONTS_DIR / f"{slot}.ttf"
    if not path.exists():
        pytest.skip(f"{path} not built; run python fonts/build_faces.py --all --out-dir fonts/out")
    return path


_cache = {}


def face(slot):
    if slot not in _cache:
        _cache[slot] = ttLib.TTFont(_face_path(slot), lazy=True)
    return _cache[slot]


def gname(font, ch):
    return font.getBestCmap()[ord(ch)]


@pytest.fixture(scope="module")
def generator():
    spec = importlib.util.spec_from_file_location("build_faces", ROOT / "fonts" / "build_faces.py")
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


@pytest.fixture(scope="module")
def bitmaps(generator):
    return generator.collect_bitmaps()


# ---------------------------------------------------------------- structure


@pytest.mark.parametrize("slot", SLOTS)
def test_file_structure(slot):
    path = _face_path(slot)
    with open(path, "rb") as f:
        assert f.read(4) == b"\x00\x01\x00\x00"
    font = face(slot)
    assert set(font.reader.keys()) == TEN_TABLES
    assert font["head"].unitsPerEm == 1200
    assert font["maxp"].numGlyphs == len(font.getGlyphOrder())
    assert font["post"].formatType == 3.0


@pytest.mark.parametrize("slot", SLOTS)
def test_line_metrics(slot):
    font = face(slot)
    hhea, os2 = font["hhea"], font["OS/2"]
    assert (hhea.ascent, hhea.descent, hhea.lineGap) == (900, -200, 0)
    assert (os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap) == (900, -200, 0)
    assert not os2.fsSelection & (1 << 7), "USE_TYPO_METRICS must stay clear"
    head = font["head"]
    assert os2.usWinAscent >= head.yMax and os2.usWinDescent >= -head.yMin


@pytest.mark.parametrize("slot", SLOTS)
def test_style_identity(slot):
    subfamily, fs_selection, mac_style, bold, _ = FACES[slot]
    font = face(slot)
    assert font["OS/2"].fsSelection == fs_selection
    assert font["head"].macStyle == mac_style
    assert font["OS/2"].usWeightClass == (700 if bold else 400)
    assert font["name"].getName(2, 3, 1, 0x409).toUnicode() == subfamily
    copyright_ = font["name"].getName(0, 3, 1, 0x409).toUnicode()
    licence = font["name"].getName(13, 3, 1, 0x409).toUnicode()
    assert "Unifont" in copyright_
    assert "Open Font License" in licence and "font embedding exception" in licence


@pytest.mark.parametrize("slot", SLOTS)
def test_font_bbox_within_limits(slot):
    head = face(slot)["head"]
    x0, y0, x1, y1 = BBOX_LIMITS[slot]
    assert x0 <= head.xMin and y0 <= head.yMin and head.xMax <= x1 and head.yMax <= y1


# ---------------------------------------------------------------- character maps


@pytest.mark.parametrize("slot", SLOTS)
def test_cmap_subtables(slot):
    tables = face(slot)["cmap"].tables
    assert sorted((t.platformID, t.platEncID, t.format) for t in tables) == [(0, 3, 4), (3, 1, 4), (3, 10, 12)]
    first = tables[0].cmap
    assert all(t.cmap == first for t in tables)


def test_all_faces_map_the_same_code_points():
    reference = set(face("regular").getBestCmap())
    for slot in SLOTS[1:]:
        assert set(face(slot).getBestCmap()) == reference, slot


def test_coverage():
    cps = set(face("regular").getBestCmap())
    assert len(cps) > 56000
    assert {0x20, 0x41, 0xA0, 0xA7, 0x4E2D, 0xFFFD} <= cps
    excluded = [
        ("controls", range(0x00, 0x20)),
        ("delete and C1 controls", range(0x7F, 0xA0)),
        ("surrogates", range(0xD800, 0xE000)),
        ("private use", range(0xE000, 0xF900)),
        ("noncharacters", list(range(0xFDD0, 0xFDF0)) + [0xFFFE, 0xFFFF]),
    ]
    for what, block in excluded:
        assert not cps.intersection(block), what
    assert max(cps) <= 0xFFFF


# ---------------------------------------------------------------- advances and boxes


@pytest.mark.parametrize(
    "slot, space, a, notdef",
    [
        ("regular", 400, 600, 600),
        ("bold", 500, 700, 700),
        ("italic", 400, 600, 600),
        ("bold_italic", 500, 700, 700),
    ],
)
def test_key_advances(slot, space, a, notdef):
    font = face(slot)
    hmtx = font["hmtx"]
    assert hmtx[gname(font, " ")][0] == space
    assert hmtx[gname(font, "A")][0] == a
    assert hmtx[font.getGlyphOrder()[0]][0] == notdef


@pytest.mark.parametrize("slot, extra", [("bold", 100), ("italic", 0), ("bold_italic", 100)])
def test_every_advance_follows_regular(slot, extra):
    regular = face("regular")
    other = face(slot)
    assert other.getGlyphOrder() == regular.getGlyphOrder()
    rm, om = regular["hmtx"].metrics, other["hmtx"].metrics
    wrong = [n for n in regular.getGlyphOrder() if om[n][0] != rm[n][0] + extra]
    assert not wrong[:10]


ASCII_ADVANCES = {2: "!',.:;|i", 3: "`l", 4: ' "()*[]{}It', 5: "<>fk", 7: "@~"}


def _ascii_advance(ch):
    for adv, chars in ASCII_ADVANCES.items():
        if ch in chars:
            return adv
    return 6


@pytest.mark.parametrize("ch", [chr(c) for c in range(0x20, 0x7F)])
def test_ascii_advance_and_ink_width(ch):
    font = face("regular")
    name = gname(font, ch)
    adv, lsb = font["hmtx"][name]
    assert adv == _ascii_advance(ch) * 100
    glyph = font["glyf"][name]
    if ch == " ":
        assert glyph.numberOfContours == 0
    else:
        assert (lsb, glyph.xMin, glyph.xMax) == (0, 0, adv - 100)


@pytest.mark.parametrize(
    "chars, y_min, y_max",
    [
        ("ABCDEFGHIKLMNOPRSTUVWXYZ", 0, 700),
        ("J", 0, 700),
        ("acemnorsuvwxz", 0, 500),
        ("gpqy", -100, 500),
        ("j", -100, 700),
        ("bdhkl", 0, 700),
        ("0123456789", 0, 700),
        ("ÀÁÂÃÉÓÚÝ", 0, 1000),
        ("Çç", -200, None),
    ],
)
def test_vertical_extents(chars, y_min, y_max):
    font = face("regular")
    for ch in chars:
        g = font["glyf"][gname(font, ch)]
        assert g.yMin == y_min, ch
        if y_max is not None:
            assert g.yMax == y_max, ch


@pytest.mark.parametrize(
    "slot, box",
    [
        ("regular", (0, 0, 500, 800)),
        ("bold", (0, 0, 600, 800)),
    ],
)
def test_missing_glyph_is_a_hollow_box(slot, box):
    font = face(slot)
    g = font["glyf"][font.getGlyphOrder()[0]]
    assert (g.xMin, g.yMin, g.xMax, g.yMax) == box
    assert g.numberOfContours == 2


@pytest.mark.parametrize("slot", SLOTS)
@pytest.mark.parametrize("cp", [0x20, 0xA0, 0x2000, 0x200A, 0x3000])
def test_blank_glyphs_have_no_contours(slot, cp):
    font = face(slot)
    name = font.getBestCmap()[cp]
    assert font["glyf"][name].numberOfContours == 0
    assert font["hmtx"][name][0] > 0


def test_regular_a_box_at_size_12_with_freetype():
    Image = pytest.importorskip("PIL.Image")
    ImageDraw = pytest.importorskip("PIL.ImageDraw")
    ImageFont = pytest.importorskip("PIL.ImageFont")
    font = ImageFont.truetype(str(_face_path("regular")), 12)
    canvas = Image.new("L", (20, 20), 0)
    ImageDraw.Draw(canvas).text((4, 12), "A", font=font, fill=255, anchor="ls")
    # Ink from the pen position to 5 pixels right, 7 pixels up from the baseline.
    assert canvas.getbbox() == (4, 5, 9, 12)
    assert font.getlength("A") == 6


# ---------------------------------------------------------------- outlines


def _winding_rows(glyph, glyf, unit, y0, n_rows, n_cols):
    """Winding number at every pixel centre of a unit-sized grid, rows bottom-up."""
    coords, ends, _ = glyph.getCoordinates(glyf)
    edges = []
    start = 0
    for end in ends:
        pts = list(coords[start:end + 1])
        edges += zip(pts, pts[1:] + pts[:1])
        start = end + 1
    grid = []
    for r in range(n_rows):
        yc = y0 + (r + 0.5) * unit
        crossings = []
        for (xa, ya), (xb, yb) in edges:
            if (ya <= yc) != (yb <= yc):
                x = xa + (yc - ya) * (xb - xa) / (yb - ya)
                crossings.append((x, 1 if yb > ya else -1))
        row = []
        for c in range(n_cols):
            xc = (c + 0.5) * unit
            row.append(sum(d for x, d in crossings if x > xc))
        grid.append(row)
    return grid


def _sample(bitmaps):
    designed = [cp for cp, b in bitmaps.items() if b[1] == 100]
    unifont = sorted(cp for cp, b in bitmaps.items() if b[1] == 50)[::211]
    return designed + unifont


@pytest.mark.parametrize("slot", ["regular", "bold"])
def test_outlines_cover_exactly_the_pixels(slot, generator, bitmaps):
    """Winding is -1 (clockwise, no overlap) on ink and 0 elsewhere."""
    font = face(slot)
    glyf = font["glyf"]
    cmap = font.getBestCmap()
    bold = slot == "bold"
    sources = [(".notdef", generator.notdef_bitmap())]
    sources += [(cmap[cp], bitmaps[cp]) for cp in _sample(bitmaps)]
    bad = []
    for name, (rows, unit, y0, _width) in sources:
        if bold:
            # Swept 100 units right: one design pixel, two Unifont pixels.
            reach = 100 // unit
            rows = [r | r << 1 | (r << 2 if reach == 2 else 0) for r in rows]
        n_cols = max((r.bit_length() for r in rows), default=0) + 1
        got = _winding_rows(glyf[name], glyf, unit, y0, len(rows), n_cols)
        want = [[-((r >> c) & 1) for c in range(n_cols)] for r in rows]
        if got != want:
            bad.append(name)
    assert not bad


@pytest.mark.parametrize("upright, slanted", [("regular", "italic"), ("bold", "bold_italic")])
def test_italic_is_the_sheared_upright_outline(upright, slanted, bitmaps):
    up, it = face(upright), face(slanted)
    cmap = up.getBestCmap()
    names = [up.getGlyphOrder()[0]] + [cmap[cp] for cp in _sample(bitmaps)]
    for name in names:
        a, b = up["glyf"][name], it["glyf"][name]
        assert a.numberOfContours == b.numberOfContours, name
        if not a.numberOfContours:
            continue
        ca, ea, _ = a.getCoordinates(up["glyf"])
        cb, eb, _ = b.getCoordinates(it["glyf"])
        assert list(ea) == list(eb), name
        sheared = [(x + math.floor((y - 200) / 4 + 0.5), y) for x, y in ca]
        assert list(cb) == sheared, name
        assert it["hmtx"][name][1] == b.xMin, name


# ---------------------------------------------------------------- coverage


@pytest.fixture(scope="module")
def check_faces():
    path = ROOT / "scripts" / "check-faces.py"
    spec = importlib.util.spec_from_file_location("check_faces", path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    try:
        mod.probe()
    except mod.ProbeUnavailable as e:
        pytest.skip(str(e))
    return mod


def test_sample_coverage_is_as_recorded(check_faces):
    """Every sampled glyph draws as recorded, in every face and size: a change of the faces
    that moves a single coverage value shows here."""
    for slot in SLOTS:
        _face_path(slot)
    recorded = (ROOT / "tests" / "data" / "face_coverage.txt").read_text().splitlines()
    want = [line for line in recorded if not line.startswith("#")]
    got = check_faces.sample_digests(FONTS_DIR)
    assert len(got) == len(want)
    changed = [w.rsplit(" ", 1)[0] for w, g in zip(want, got) if w != g]
    assert not changed, f"coverage changed for (face, size, code points): {changed[:8]}"
