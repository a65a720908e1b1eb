#!/usr/bin/env python3
"""Generate the four built-in TrueType faces from pixel sources.

Sources (next to this script):
  glyphs.txt           our own 5x7 designs (one design pixel = 100 units)
  unifont/unifont.hex  GNU Unifont 15 bitmaps for the rest of the BMP
                       (one Unifont pixel = 50 units); read gzipped if
                       unifont.hex.gz is what is present

Every glyph is a bitmap; its outline is the traced boundary of the union of
its pixel squares, so coverage at any size is exact. Bold ORs the bitmap with
itself swept right by 100 units, italic shears the outline by
x' = x + (y - 200) / 4. The output depends only on the sources: same input,
same bytes.

  build_faces.py --face regular --out regular.ttf
  build_faces.py --all --out-dir fonts/out
"""

from __future__ import annotations

import argparse
import gzip
import math
import os
import struct
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path
from typing import NamedTuple

HERE = Path(__file__).resolve().parent
GLYPHS_TXT = HERE / "glyphs.txt"
UNIFONT_DIR = HERE / "unifont"

UPM = 1200
ASCENDER = 900
DESCENDER = -200
DESIGN_UNIT = 100  # one pixel of our own designs
UNIFONT_UNIT = 50  # one Unifont pixel
UNIFONT_BOTTOM = -100  # y of the bottom edge of a 16-row Unifont cell
BOLD_SHIFT_UNITS = 100
SLANT = 0.25  # italic: x' = x + SLANT * (y - SLANT_ORIGIN)
SLANT_ORIGIN = 200
# 2024-01-01T00:00:00Z in seconds since 1904-01-01: a fixed stamp keeps the
# output reproducible.
TIMESTAMP = 3786912000

FAMILY = "Vorlet Chat"
VERSION = "Version 1.000"


class FaceStyle(NamedTuple):
    bold: bool
    italic: bool
    subfamily: str
    fs_selection: int  # OS/2 fsSelection


SLOTS = {
    "regular": FaceStyle(False, False, "Regular", 0x0040),
    "bold": FaceStyle(True, False, "Bold", 0x0020),
    "italic": FaceStyle(False, True, "Italic", 0x0001),
    "bold_italic": FaceStyle(True, True, "Bold Italic", 0x0021),
}

COPYRIGHT = (
    "Copyright (c) 2024 the vorlet developers (Basic Latin, Latin-1 Supplement "
    "and chat punctuation). Other glyphs derived from GNU Unifont 15.0.01, "
    "Copyright (c) 1998-2022 Roman Czyborra, Paul Hardy, Jungshik Shin, "
    "Qianqian Fang, Luis Alejandro Gonzalez Miranda, Andrew Miller, "
    "David Corbett, Johnnie Weaver and other Unifont contributors."
)
LICENSE = (
    "Dual-licensed, as GNU Unifont is: under the SIL Open Font License, "
    "Version 1.1, or under the GNU General Public License, version 2 or (at "
    "your option) any later version, with the GNU font embedding exception: "
    "if you create a document which uses this font, and embed this font or "
    "unaltered portions of this font into the document, this font does not by "
    "itself cause the resulting document to be covered by the GNU General "
    "Public License."
)
LICENSE_URL = "https://openfontlicense.org"


def excluded(cp: int) -> bool:
    """Code points that get no glyph: controls, surrogates, private use, noncharacters."""
    return (
        cp < 0x20
        or 0x7F <= cp <= 0x9F
        or 0xD800 <= cp <= 0xDFFF
        or 0xE000 <= cp <= 0xF8FF
        or 0xFDD0 <= cp <= 0xFDEF
        or (cp & 0xFFFE) == 0xFFFE
    )


# ---------------------------------------------------------------------------
# Bitmaps


class Bitmap(NamedTuple):
    """A glyph's pixels, placed in font units."""

    rows: list[int]  # bottom-up; bit i of a row is column i counted from the left
    unit: int  # pixel size in font units
    y0: int  # y of the bottom row's lower edge
    width: int  # cell width in pixels (ink width for inked glyphs, which are left-aligned)


class SourceError(Exception):
    pass


def _parse_grid(lines, where):
    width = len(lines[0])
    if any(len(row) != width for row in lines):
        raise SourceError(f"{where}: rows of unequal width")
    rows = []
    for row in reversed(lines):
        value = 0
        for i, ch in enumerate(row):
            if ch == "#":
                value |= 1 << i
        rows.append(value)
    return rows, width


def load_designs(path: Path = GLYPHS_TXT):
    """Read glyphs.txt into {cp: (rows, bottom_row, width)} in design pixels."""
    blocks = []  # (header tokens, grid lines, line number)
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line and set(line) <= {"#", "."}:
                if not blocks:
                    raise SourceError(f"{path}:{number}: grid row before any header")
                blocks[-1][1].append(line)
                continue
            head = line.split(";", 1)[0].strip()
            if head:
                blocks.append((head.split(), [], number))

    marks = {}
    glyphs = {}
    composed = []
    for tokens, grid, number in blocks:
        where = f"{path}:{number}"
        if tokens[0] == "mark":
            if len(tokens) != 2 or not grid:
                raise SourceError(f"{where}: expected 'mark NAME' and a grid")
            marks[tokens[1]] = _parse_grid(grid, where)
            continue
        if not tokens[0].startswith("U+"):
            raise SourceError(f"{where}: unknown header {tokens[0]!r}")
        cp = int(tokens[0][2:], 16)
        if cp in glyphs or any(c[0] == cp for c in composed):
            raise SourceError(f"{where}: U+{cp:04X} defined twice")
        rest = tokens[1:]
        if rest and rest[0] == "=":
            if grid:
                raise SourceError(f"{where}: a composed glyph has no grid")
            composed.append((cp, rest[1:], where))
            continue
        bottom = -1
        for tok in rest:
            if tok.startswith("@"):
                bottom = int(tok[1:])
            else:
                raise SourceError(f"{where}: unexpected {tok!r}")
        if not grid:
            raise SourceError(f"{where}: U+{cp:04X} has no grid")
        rows, width = _parse_grid(grid, where)
        glyphs[cp] = (rows, bottom, width)

    for cp, spec, where in composed:
        # spec: BASE [+ MARK @ROW]...
        if not spec or not spec[0].startswith("U+"):
            raise SourceError(f"{where}: composition needs a base code point")
        base_cp = int(spec[0][2:], 16)
        if base_cp not in glyphs:
            raise SourceError(f"{where}: base U+{base_cp:04X} is not drawn")
        parts = [(glyphs[base_cp][0], glyphs[base_cp][1], glyphs[base_cp][2])]
        i = 1
        while i < len(spec):
            if spec[i] != "+" or i + 2 >= len(spec) or not spec[i + 2].startswith("@"):
                raise SourceError(f"{where}: expected '+ MARK @ROW'")
            name = spec[i + 1]
            if name not in marks:
                raise SourceError(f"{where}: unknown mark {name!r}")
            mrows, mwidth = marks[name]
            parts.append((mrows, int(spec[i + 2][1:]), mwidth))
            i += 3
        glyphs[cp] = _compose(parts)
    return glyphs


def _compose(parts):
    """Stack grids, each centred horizontally on the widest one."""
    width = max(w for _, _, w in parts)
    bottom = min(b for _, b, _ in parts)
    top = max(b + len(r) for r, b, _ in parts)
    rows = [0] * (top - bottom)
    for prow, pbottom, pwidth in parts:
        dx = (width - pwidth) // 2
        for k, value in enumerate(prow):
            rows[pbottom - bottom + k] |= value << dx
    return rows, bottom, width


_REV8 = bytes(int(f"{i:08b}"[::-1], 2) for i in range(256))


def load_unifont(directory: Path = UNIFONT_DIR):
    """Read unifont.hex into {cp: (rows, cell_width)}, rows bottom-up, LSB leftmost."""
    plain = directory / "unifont.hex"
    if plain.exists():
        data = plain.read_bytes()
    else:
        data = gzip.decompress((directory / "unifont.hex.gz").read_bytes())
    rev = _REV8
    out = {}
    for line in data.decode("ascii").splitlines():
        if not line:
            continue
        code, bits = line.split(":")
        cp = int(code, 16)
        if excluded(cp):
            continue
        raw = bytes.fromhex(bits)
        if len(raw) == 16:
            rows = [rev[b] for b in reversed(raw)]
            out[cp] = (rows, 8)
        elif len(raw) == 32:
            rows = [rev[raw[k]] | rev[raw[k + 1]] << 8 for k in range(30, -1, -2)]
            out[cp] = (rows, 16)
        else:
            raise SourceError(f"unifont.hex: U+{cp:04X} is neither 8 nor 16 pixels wide")
    return out


# ---------------------------------------------------------------------------
# Tracing


def trace(rows):
    """Boundary of the union of the set pixels as closed rectilinear contours.

    Returns (xs, ys, ends): the corner points of all contours as lattice
    coordinates in pixels (y up) and the index of each contour's last point.
    Outer contours run clockwise and holes counter-clockwise (ink on the right
    of travel), no point is collinear with its neighbours, and pixels that
    touch only at a corner get separate contours, so no contour crosses or
    overlaps another.
    """
    height = len(rows)
    segs = []  # horizontal runs: (x_start, y, x_end, eastward)
    start_at = {}  # key x*128+y -> run index; a corner shared by two runs -> (east, west)
    prev = 0
    for y in range(height + 1):
        cur = rows[y] if y < height else 0
        m = prev & ~cur  # top edges: ink below, run eastward
        while m:
            low = m & -m
            t = m + low
            m &= t
            start_at[(low.bit_length() - 1) * 128 + y] = len(segs)
            segs.append((low.bit_length() - 1, y, (t & -t).bit_length() - 1, True))
        m = cur & ~prev  # bottom edges: ink above, run westward
        while m:
            low = m & -m
            t = m + low
            m &= t
            key = ((t & -t).bit_length() - 1) * 128 + y
            if key in start_at:
                start_at[key] = (start_at[key], len(segs))
            segs.append(((t & -t).bit_length() - 1, y, low.bit_length() - 1, False))
            if key not in start_at:
                start_at[key] = len(segs) - 1
        prev = cur

    used = bytearray(len(segs))
    xs = []
    ys = []
    ends = []
    for first in range(len(segs)):
        if used[first]:
            continue
        j = first
        while not used[j]:
            used[j] = 1
            x0, y, x1, east = segs[j]
            xs += (x0, x1)
            ys += (y, y)
            # Turn at the run's end: left (concave) if the pixel ahead on the
            # ink side is set, otherwise right.
            key = x1 * 128 + y
            if east:
                step = 1 if y >= 1 and (rows[y - 1] >> x1) & 1 else -1
            else:
                step = -1 if x1 >= 1 and y < height and (rows[y] >> (x1 - 1)) & 1 else 1
            key += step
            while key not in start_at:
                key += step
            j = start_at[key]
            if j.__class__ is tuple:
                # Two runs start at a corner where pixels touch diagonally:
                # turn right, keeping the pixels' contours apart.
                j = j[0] if step > 0 else j[1]
        ends.append(len(xs) - 1)
    return xs, ys, ends


# ---------------------------------------------------------------------------
# Glyph records


# Italic x offset by y. Half units round up: y - 200 is a multiple of 50, so
# the exact offset is a multiple of 12.5.
_SHEAR = {y: math.floor(SLANT * (y - SLANT_ORIGIN) + 0.5) for y in range(-2000, 2001, 50)}


# Simple-glyph encoding tables: per coordinate delta, the flag bits and the
# bytes that encode it (nothing for zero, one byte plus sign flag when short).
_ON_CURVE, _X_SHORT, _Y_SHORT, _X_SAME, _Y_SAME = 0x01, 0x02, 0x04, 0x10, 0x20
_DELTA_RANGE = 1 << 13
_XFLAG, _YFLAG, _DBYTES = {}, {}, {}
for _d in range(-_DELTA_RANGE, _DELTA_RANGE + 1):
    if _d == 0:
        _XFLAG[_d], _YFLAG[_d], _DBYTES[_d] = _X_SAME, _Y_SAME, b""
    elif -256 < _d < 256:
        pos = _d > 0
        _XFLAG[_d] = _X_SHORT | (_X_SAME if pos else 0)
        _YFLAG[_d] = _Y_SHORT | (_Y_SAME if pos else 0)
        _DBYTES[_d] = bytes((abs(_d),))
    else:
        _XFLAG[_d] = _YFLAG[_d] = 0
        _DBYTES[_d] = struct.pack(">h", _d)
del _d


def embolden(rows, unit):
    """The glyph united with itself swept 100 units to the right.

    For design pixels that is the glyph plus a copy one pixel right. Unifont
    pixels are 50 units: a copy two pixels right alone would split every
    one-pixel stroke in two, so the pixel between is filled as well.
    """
    s = BOLD_SHIFT_UNITS // unit
    out = rows
    for k in range(1, s + 1):
        out = [a | (r << k) for a, r in zip(out, rows)]
    return out


def make_glyph_data(bitmap: Bitmap, bold: bool, italic: bool):
    """Encoded simple glyph and its box (xMin, yMin, xMax, yMax); b"" and None if blank.

    The encoding is written here rather than by the font library: it is the
    hot path (millions of points per face) and rectilinear outlines need only
    one byte per point beside the flag.
    """
    unit, y0 = bitmap.unit, bitmap.y0
    rows = embolden(bitmap.rows, unit) if bold else bitmap.rows
    px, py, ends = trace(rows)
    if not ends:
        return b"", None
    xs = [x * unit for x in px]
    ys = [y * unit + y0 for y in py]
    if italic:
        sh = _SHEAR
        xs = [x + sh[y] for x, y in zip(xs, ys)]
    box = (min(xs), min(ys), max(xs), max(ys))
    dx = [b - a for a, b in zip([0] + xs, xs)]
    dy = [b - a for a, b in zip([0] + ys, ys)]
    xf, yf = _XFLAG, _YFLAG
    flags = bytes([xf[a] | yf[b] | _ON_CURVE for a, b in zip(dx, dy)])
    db = _DBYTES.__getitem__
    data = b"".join((
        struct.pack(f">5h{len(ends)}HH", len(ends), *box, *ends, 0),
        flags,
        b"".join(map(db, dx)),
        b"".join(map(db, dy)),
    ))
    return data, box


def notdef_bitmap():
    """The missing-glyph symbol: a hollow 5 x 8 design-pixel box on the baseline."""
    rows = [0b11111] + [0b10001] * 6 + [0b11111]
    return Bitmap(rows, DESIGN_UNIT, 0, 5)


def collect_bitmaps():
    """{cp: Bitmap} for every mapped code point."""
    out = {}
    for cp, (rows, cell) in load_unifont().items():
        out[cp] = _left_align(rows, UNIFONT_UNIT, UNIFONT_BOTTOM, cell)
    for cp, (rows, bottom, width) in load_designs().items():
        if excluded(cp):
            raise SourceError(f"glyphs.txt draws excluded U+{cp:04X}")
        # Our designs keep their grid width: blank columns are spacing.
        out[cp] = Bitmap(rows, DESIGN_UNIT, bottom * DESIGN_UNIT, width)
    return out


def _left_align(rows, unit, y0, cell):
    ink = 0
    for r in rows:
        ink |= r
    if not ink:
        return Bitmap([], unit, y0, cell)  # blank: keeps the cell width
    shift = (ink & -ink).bit_length() - 1
    if shift:
        rows = [r >> shift for r in rows]
    return Bitmap(rows, unit, y0, (ink >> shift).bit_length())


def advance_of(bitmap: Bitmap, bold: bool):
    """Ink width plus one design pixel of spacing (100 units); bold adds 100."""
    rows, unit, width = bitmap.rows, bitmap.unit, bitmap.width
    adv = width * unit + DESIGN_UNIT if any(rows) or unit == DESIGN_UNIT else width * unit
    return adv + (BOLD_SHIFT_UNITS if bold else 0)


# ---------------------------------------------------------------------------
# Font assembly
#
# Every table is computed from the glyph records alone, one function per table.


class GlyphRecord(NamedTuple):
    name: str
    data: bytes  # encoded simple glyph, b"" when blank
    box: tuple[int, int, int, int] | None  # (xMin, yMin, xMax, yMax), None when blank
    advance: int

    @property
    def lsb(self):
        return self.box[0] if self.box else 0


def glyph_name(cp: int) -> str:
    return f"uni{cp:04X}"


def glyph_records(bitmaps, style: FaceStyle):
    """.notdef, then one record per mapped code point in code point order."""
    named = [(".notdef", notdef_bitmap())]
    named += [(glyph_name(cp), bitmaps[cp]) for cp in sorted(bitmaps)]
    records = []
    for name, bitmap in named:
        data, box = make_glyph_data(bitmap, style.bold, style.italic)
        records.append(GlyphRecord(name, data, box, advance_of(bitmap, style.bold)))
    return records


def inked(records):
    return [r for r in records if r.box is not None]


def font_box(records):
    """The union of all glyph boxes."""
    boxes = [r.box for r in inked(records)]
    return (min(b[0] for b in boxes), min(b[1] for b in boxes),
            max(b[2] for b in boxes), max(b[3] for b in boxes))


def outline_size(data: bytes):
    """(points, contours) of an encoded simple glyph."""
    contours, = struct.unpack_from(">h", data)
    last_point, = struct.unpack_from(">H", data, 8 + 2 * contours)
    return last_point + 1, contours


def new_table(tag: str, **fields):
    from fontTools.ttLib import newTable

    table = newTable(tag)
    for field, value in fields.items():
        setattr(table, field, value)
    return table


def head_table(box, style: FaceStyle):
    x_min, y_min, x_max, y_max = box
    return new_table(
        "head", tableVersion=1.0, fontRevision=1.0, checkSumAdjustment=0, magicNumber=0x5F0F3CF5,
        flags=0x0003,  # baseline at y=0, lsb point at x=0 (lsb == xMin)
        unitsPerEm=UPM, created=TIMESTAMP, modified=TIMESTAMP,
        xMin=x_min, yMin=y_min, xMax=x_max, yMax=y_max,
        macStyle=(1 if style.bold else 0) | (2 if style.italic else 0),
        lowestRecPPEM=8, fontDirectionHint=2, indexToLocFormat=1, glyphDataFormat=0,
    )


def hhea_table(records, style: FaceStyle):
    ink = inked(records)
    return new_table(
        "hhea", tableVersion=0x00010000, ascent=ASCENDER, descent=DESCENDER, lineGap=0,
        advanceWidthMax=max(r.advance for r in records),
        minLeftSideBearing=min(r.box[0] for r in ink),
        minRightSideBearing=min(r.advance - r.box[2] for r in ink),
        xMaxExtent=max(r.box[2] for r in ink),
        caretSlopeRise=4 if style.italic else 1, caretSlopeRun=1 if style.italic else 0,
        caretOffset=0, reserved0=0, reserved1=0, reserved2=0, reserved3=0, metricDataFormat=0,
        numberOfHMetrics=len(records),
    )


# maxp limits that only hinting and composite glyphs use; these faces have neither.
_MAXP_UNUSED = dict.fromkeys((
    "maxCompositePoints", "maxCompositeContours", "maxTwilightPoints", "maxStorage",
    "maxFunctionDefs", "maxInstructionDefs", "maxStackElements", "maxSizeOfInstructions",
    "maxComponentElements", "maxComponentDepth",
), 0)


def maxp_table(records):
    sizes = [outline_size(r.data) for r in inked(records)]
    return new_table(
        "maxp", tableVersion=0x00010000, numGlyphs=len(records),
        maxPoints=max(points for points, _ in sizes),
        maxContours=max(contours for _, contours in sizes),
        maxZones=2, **_MAXP_UNUSED,
    )


def hmtx_table(records):
    return new_table("hmtx", metrics={r.name: (r.advance, r.lsb) for r in records})


def glyf_table(records):
    from fontTools.ttLib.tables._g_l_y_f import Glyph

    return new_table("glyf", glyphs={r.name: Glyph(r.data) for r in records},
                     glyphOrder=[r.name for r in records])


def cmap_table(cps):
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

    mapping = {cp: glyph_name(cp) for cp in cps}
    subtables = []
    # Each subtable gets its own dict: a shared one can make the writer fold
    # the format 12 subtable into format 4.
    for fmt, pid, eid in ((4, 0, 3), (4, 3, 1), (12, 3, 10)):
        sub = CmapSubtable.newSubtable(fmt)
        sub.platformID, sub.platEncID, sub.language = pid, eid, 0
        sub.cmap = dict(mapping)
        subtables.append(sub)
    return new_table("cmap", tableVersion=0, tables=subtables)


# OS/2 fields that are the same in every face.
_OS2_FIXED = dict(
    version=4, usWidthClass=5, fsType=0,
    ySubscriptXSize=780, ySuperscriptXSize=780, ySubscriptYSize=720, ySuperscriptYSize=720,
    ySubscriptXOffset=0, ySuperscriptXOffset=0, ySubscriptYOffset=140, ySuperscriptYOffset=480,
    yStrikeoutSize=100, yStrikeoutPosition=300, sFamilyClass=0,
    achVendID="NONE", sTypoAscender=ASCENDER, sTypoDescender=DESCENDER, sTypoLineGap=0,
    ulCodePageRange1=1,  # Latin 1
    ulCodePageRange2=0, sxHeight=500, sCapHeight=700, usDefaultChar=0, usBreakChar=0x20,
    usMaxContext=0,
)


def os2_table(font, records, cps, box, style: FaceStyle):
    """The Unicode ranges are derived from the font's cmap, which must be in place."""
    from fontTools.ttLib.tables.O_S_2f_2 import Panose

    advances = [r.advance for r in records if r.advance]
    os2 = new_table(
        "OS/2", **_OS2_FIXED,
        xAvgCharWidth=round(sum(advances) / len(advances)),
        usWeightClass=700 if style.bold else 400, panose=Panose(),
        ulUnicodeRange1=0, ulUnicodeRange2=0, ulUnicodeRange3=0, ulUnicodeRange4=0,
        fsSelection=style.fs_selection, usFirstCharIndex=cps[0], usLastCharIndex=cps[-1],
        usWinAscent=max(ASCENDER, box[3]), usWinDescent=max(-DESCENDER, -box[1]),
    )
    os2.recalcUnicodeRanges(font)
    return os2


def name_table(style: FaceStyle):
    name = new_table("name", names=[])
    ps_name = FAMILY.replace(" ", "") + "-" + style.subfamily.replace(" ", "")
    for name_id, text in (
        (0, COPYRIGHT),
        (1, FAMILY),
        (2, style.subfamily),
        (3, f"1.000;NONE;{ps_name}"),
        (4, f"{FAMILY} {style.subfamily}"),
        (5, VERSION),
        (6, ps_name),
        (13, LICENSE),
        (14, LICENSE_URL),
    ):
        name.setName(text, name_id, 3, 1, 0x409)
    return name


def post_table(style: FaceStyle):
    return new_table(
        "post", formatType=3.0,
        italicAngle=-math.degrees(math.atan(SLANT)) if style.italic else 0.0,
        underlinePosition=-100, underlineThickness=100, isFixedPitch=0,
        minMemType42=0, maxMemType42=0, minMemType1=0, maxMemType1=0,
    )


def build_face(slot: str):
    from fontTools.ttLib import TTFont, newTable

    style = SLOTS[slot]
    bitmaps = collect_bitmaps()
    cps = sorted(bitmaps)
    records = glyph_records(bitmaps, style)
    box = font_box(records)

    font = TTFont(recalcBBoxes=False, recalcTimestamp=False)
    font.setGlyphOrder([r.name for r in records])
    font["head"] = head_table(box, style)
    font["hhea"] = hhea_table(records, style)
    font["maxp"] = maxp_table(records)
    font["hmtx"] = hmtx_table(records)
    font["loca"] = newTable("loca")
    font["glyf"] = glyf_table(records)
    font["cmap"] = cmap_table(cps)
    font["OS/2"] = os2_table(font, records, cps, box, style)
    font["name"] = name_table(style)
    font["post"] = post_table(style)
    return font


def write_face(slot: str, out: Path):
    font = build_face(slot)
    out = Path(out)
    out.parent.mkdir(parents=True, exist_ok=True)
    tmp = out.with_name(out.name + ".tmp")
    font.save(tmp, reorderTables=True)
    os.replace(tmp, out)
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    group = ap.add_mutually_exclusive_group(required=True)
    group.add_argument("--face", choices=list(SLOTS), help="build one face")
    group.add_argument("--all", action="store_true", help="build all four faces")
    ap.add_argument("--out", type=Path, help="output file (with --face)")
    ap.add_argument("--out-dir", type=Path, help="output directory (with --all)")
    ap.add_argument("-j", "--jobs", type=int, default=0, help="parallel faces with --all (default: CPU count)")
    args = ap.parse_args(argv)
    try:
        import fontTools  # noqa: F401
    except ImportError:
        sys.exit(f"{ap.prog}: fontTools is required (pip install fonttools)")

    if args.face:
        if not args.out:
            ap.error("--face needs --out")
        write_face(args.face, args.out)
        return 0
    if not args.out_dir:
        ap.error("--all needs --out-dir")
    jobs = args.jobs or min(len(SLOTS), os.cpu_count() or 1)
    outs = [args.out_dir / f"{slot}.ttf" for slot in SLOTS]
    if jobs == 1:
        for slot, out in zip(SLOTS, outs):
            write_face(slot, out)
    else:
        with ProcessPoolExecutor(max_workers=jobs) as pool:
            for f in [pool.submit(write_face, slot, out) for slot, out in zip(SLOTS, outs)]:
                f.result()
    return 0


if __name__ == "__main__":
    sys.exit(main())
