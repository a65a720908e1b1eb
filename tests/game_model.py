"""An independent model of how the game draws text, for comparing vorlet_ext's pictures with.

It reads the glyphs from the faces' own sources (our designs in fonts/glyphs.txt, Unifont's hex
data) through the face generator's readers, and draws them by the game's rules in exact
arithmetic: every coordinate is a fraction, scaled to integers, so that a picture pixel takes
the colour of the glyph pixel its centre falls in without any rounding.

The rules (one design pixel is size / 12 picture pixels; positions are in half design pixels):
- advances: a design glyph its grid width plus 1, a Unifont glyph half its ink width plus 1
  (half its cell when blank), a space 4, the missing glyph 6; bold adds the copy's offset;
- a line's top lies 7 design pixels above the baseline; lines are 9 apart (a tooltip's 10,
  with 2 more after the first), plus line_spacing picture pixels;
- shadow: the glyph one offset right and down (1 for designs, 0.5 for Unifont), in the colour
  at a quarter of its brightness, before the glyph; bold: a second copy one offset right;
- italic: at y design pixels below the line's top, the glyph moves 1 - y/4 design pixels right;
- underline: row 8 below the top, strikethrough: [3.5, 4.5), from 1 left of the pen to the
  advance's end, each copy (the shadow's at its offset) with its own bar;
- wrapping: after the last space that fits (dropped), else before the character that does not
  fit, never before a line's first character with room;
- obfuscated: a stand-in of the same advance, by splitmix64 of the seed and the character's
  index, from the game's page of characters first.
"""
from __future__ import annotations

import functools
import math
import importlib.util
from dataclasses import dataclass
from fractions import Fraction
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parent.parent


@functools.cache
def _faces():
    spec = importlib.util.spec_from_file_location("build_faces_for_model",
                                                  ROOT / "fonts" / "build_faces.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@dataclass(frozen=True)
class Glyph:
    """A glyph's ink in half design pixels: cells (column, row) right of the pen and below the
    line's top; its kind and advance."""
    cells: tuple[tuple[int, int], ...]
    design: bool
    advance: int  # half design pixels, without bold
    units: int    # the regular face's advance in font units (obfuscation groups by it)


def _design_glyph(rows, bottom, width):
    cells = []
    for m, bits in enumerate(rows):
        top = 2 * (6 - bottom - m)  # design row bottom + m, below the line's top
        for c in range(width):
            if bits >> c & 1:
                cells += [(2 * c + dx, top + dy) for dx in (0, 1) for dy in (0, 1)]
    return Glyph(tuple(cells), True, 2 * (width + 1), 100 * (width + 1))


def _unifont_glyph(rows, cell):
    ink = 0
    for r in rows:
        ink |= r
    if not ink:
        return Glyph((), False, cell, 50 * cell)
    shift = (ink & -ink).bit_length() - 1
    width = (ink >> shift).bit_length()
    cells = [(c, 15 - m) for m, bits in enumerate(rows) for c in range(width)
             if bits >> (c + shift) & 1]
    return Glyph(tuple(cells), False, width + 2, 50 * width + 100)


@functools.cache
def glyphs() -> dict[int, Glyph]:
    faces = _faces()
    out = {cp: _unifont_glyph(rows, cell) for cp, (rows, cell) in faces.load_unifont().items()}
    for cp, (rows, bottom, width) in faces.load_designs().items():
        out[cp] = _design_glyph(rows, bottom, width)
    return out


NOTDEF = _design_glyph([0b11111] + [0b10001] * 6 + [0b11111], 0, 5)
SPACE_ADVANCE = 8


def glyph_of(ch: str) -> Glyph:
    return glyphs().get(ord(ch), NOTDEF)


def is_control(ch: str) -> bool:
    return ord(ch) <= 0x1F or 0x7F <= ord(ch) <= 0x9F


def offset(g: Glyph) -> int:
    return 2 if g.design else 1


def advance(ch: str, bold: bool) -> tuple[Glyph, int]:
    g = glyph_of(ch)
    base = SPACE_ADVANCE if ch == " " else g.advance
    kind = g if ch != " " else NOTDEF  # the space moves as a design glyph
    return g, base + (offset(kind) if bold else 0)


# ---- obfuscation ------------------------------------------------------------------------------

PREFERRED = ((0x21, 0x7E), (0xA1, 0xAC), (0xAE, 0xFF))
BLANK = ((0x20, 0x20), (0xA0, 0xA0), (0xAD, 0xAD), (0x34F, 0x34F), (0x115F, 0x1160),
         (0x180E, 0x180E), (0x2000, 0x200F), (0x2028, 0x202F), (0x205F, 0x206F),
         (0x3000, 0x3000), (0x3164, 0x3164), (0xFEFF, 0xFEFF), (0xFFA0, 0xFFA0))


def _within(cp, ranges):
    return any(a <= cp <= b for a, b in ranges)


@functools.cache
def _stand_ins():
    groups: dict[tuple[int, bool], list[int]] = {}
    for cp, g in glyphs().items():
        if is_control(chr(cp)) or _within(cp, BLANK):
            continue
        groups.setdefault((g.units, _within(cp, PREFERRED)), []).append(cp)
    return {k: sorted(v) for k, v in groups.items()}


def stand_in(ch: str, seed: int, index: int) -> str:
    units = glyph_of(ch).units
    group = _stand_ins().get((units, True)) or _stand_ins().get((units, False))
    if not group:
        return ch
    mask = (1 << 64) - 1
    z = (seed + (index + 1) * 0x9E3779B97F4A7C15) & mask
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
    return chr(group[(z ^ (z >> 31)) % len(group)])


# ---- layout -----------------------------------------------------------------------------------

@dataclass
class Span:
    text: str
    rgb: tuple[int, int, int]
    bold: bool = False
    italic: bool = False
    underlined: bool = False
    strikethrough: bool = False
    obfuscated: bool = False


def spans_of(vorlet_text) -> list[Span]:
    """A Vorlet's spans as the model takes them (white where they have no colour)."""
    out = []
    for s in vorlet_text.spans():
        st = s.style
        out.append(Span(s.text, s.color.rgb if s.color else (255, 255, 255), st.bold, st.italic,
                        st.underlined, st.strikethrough, st.obfuscated))
    return out


@dataclass
class Placed:
    ch: str
    span: Span
    x: int        # half design pixels
    advance: int  # with bold
    line: int
    index: int


def _lines(chars, max_width, size):
    """The game's line breaks over (ch, span) pairs: lists of pairs per line."""
    lines, start = [], 0
    n = len(chars)
    while True:
        width, had_room, space, end, nxt, last = 0, False, None, n, n, True
        for k in range(start, n):
            ch, span = chars[k]
            if ch == "\n":
                end, nxt = k, k + 1
                last = nxt == n
                break
            if is_control(ch):
                continue
            if ch == " ":
                space = (k, width)
            w = advance(ch, span.bold)[1]
            width += w
            if max_width is not None and had_room and width * size > 24 * max_width:
                if space is not None:
                    end, nxt = space[0], space[0] + 1
                    last = nxt == n
                else:
                    end, nxt, last = k, k, False
                break
            had_room = had_room or w != 0
        lines.append(chars[start:end])
        if last:
            return lines
        start = nxt


def layout(paragraphs, max_width, size, align):
    """Placed characters and the widest line, for paragraphs of spans."""
    lines = []
    for spans in paragraphs:
        chars = [(ch, s) for s in spans for ch in s.text]
        lines += _lines(chars, max_width, size)
    visible = [[(c, s) for c, s in line if not is_control(c)] for line in lines]
    widths = [sum(advance(c, s.bold)[1] for c, s in line) for line in visible]
    widest = max(widths, default=0)
    placed, index = [], 0
    for n, (line, width) in enumerate(zip(visible, widths)):
        room = (widest + 1) // 2 - (width + 1) // 2
        x = {"left": 0, "right": 2 * room, "center": 2 * (room // 2)}[align]
        for ch, span in line:
            w = advance(ch, span.bold)[1]
            placed.append(Placed(ch, span, x, w, n, index))
            index += 1
            x += w
    return placed, widest, len(lines)


# ---- pixels -----------------------------------------------------------------------------------

class Grid:
    """Exact positions: a half design pixel is size / 24 picture pixels. Coordinates are kept
    as integers over one denominator M, so that every test below is exact."""

    def __init__(self, size: Fraction, line_spacing: Fraction):
        self.size = size
        self.ls = line_spacing
        self.M = size.numerator * line_spacing.denominator * 4
        self.q = size.denominator

    def centre(self, i):
        """Half design pixels from the origin to the centres of pixels i, times M."""
        # (i + 1/2) * 24 / size
        return (2 * np.asarray(i, dtype=np.int64) + 1) * 12 * self.q * (self.M // self.size.numerator)

    def half(self, h):
        return h * self.M

    def line_top(self, half, n):
        """The top of line n: `half` half design pixels plus n line spacings, times M."""
        return half * self.M + int(24 * n * self.ls * self.M / self.size)

    def first_at(self, threshold):
        """The first pixel whose centre lies at or past threshold (times M)."""
        i = int(Fraction(int(threshold), self.M) * self.size / 24 - Fraction(1, 2))
        while self.centre(i - 1) >= threshold:
            i -= 1
        while self.centre(i) < threshold:
            i += 1
        return i


def _copy_pixels(grid, glyph, x, top, italic):
    """The pixels (rows, cols) whose centres fall in the glyph's ink, its pen at x (half
    design pixels) and its line's top at `top` (times M)."""
    if not glyph.cells:
        return np.empty(0, np.int64), np.empty(0, np.int64)
    M = grid.M
    cols = [c for c, _ in glyph.cells]
    rows = [r for _, r in glyph.cells]
    j0 = grid.first_at(top + (min(rows)) * M) - 1
    j1 = grid.first_at(top + (max(rows) + 1) * M) + 1
    lean = 3 * M  # the italic lean reaches 1.5 design pixels past the rows the glyph fills
    i0 = grid.first_at(x * M + min(cols) * M - lean) - 1
    i1 = grid.first_at(x * M + (max(cols) + 1) * M + lean) + 1
    jj, ii = np.meshgrid(np.arange(j0, j1), np.arange(i0, i1), indexing="ij")
    y = grid.centre(jj) - top                       # half px below the top, times M
    sx = grid.centre(ii) - x * M
    if italic:
        sx = sx - (2 * M - y // 4)                  # 2 - y/4 half px: exact, y is a multiple of 4
    c0, r0 = min(cols), min(rows)
    col, row = np.floor_divide(sx, M) - c0, np.floor_divide(y, M) - r0
    ink = np.zeros((max(rows) - r0 + 1, max(cols) - c0 + 1), bool)
    ink[np.array(rows) - r0, np.array(cols) - c0] = True
    inside = (col >= 0) & (col < ink.shape[1]) & (row >= 0) & (row < ink.shape[0])
    hit = np.zeros_like(inside)
    hit[inside] = ink[row[inside], col[inside]]
    return jj[hit], ii[hit]


def _bar_pixels(grid, x0, x1, top, y):
    """The pixels whose centres lie in a bar from x0 to x1 and from y to y + 2 (half design
    pixels below the top)."""
    i0, i1 = grid.first_at(x0 * grid.M), grid.first_at(x1 * grid.M)
    j0, j1 = grid.first_at(top + y * grid.M), grid.first_at(top + (y + 2) * grid.M)
    jj, ii = np.meshgrid(np.arange(j0, j1), np.arange(i0, i1), indexing="ij")
    return jj.ravel(), ii.ravel()


def _marks(placed, grid, *, line_top, shadow, decorations, seed, left=0):
    """(rows, cols, rgba) of every mark in drawing order."""
    out = []
    for p in placed:
        g = glyph_of(p.ch)
        kind = g if p.ch != " " else NOTDEF
        d = offset(kind)
        drawn = g
        if decorations and p.span.obfuscated and p.ch != " ":
            drawn = glyph_of(stand_in(p.ch, seed, p.index))
        top = line_top(p.line)
        r, gg, b = p.span.rgb
        copies = [(d, (r >> 2, gg >> 2, b >> 2, 255))] if shadow else []
        copies.append((0, (r, gg, b, 255)))
        for shift, rgba in copies:
            x, t = p.x + left + shift, top + shift * grid.M
            if p.ch != " ":
                out.append((*_copy_pixels(grid, drawn, x, t, p.span.italic), rgba))
                if p.span.bold:
                    out.append((*_copy_pixels(grid, drawn, x + d, t, p.span.italic), rgba))
            if decorations and p.span.underlined:
                out.append((*_bar_pixels(grid, x - 2, x + p.advance, t, 16), rgba))
            if decorations and p.span.strikethrough:
                out.append((*_bar_pixels(grid, x - 2, x + p.advance, t, 7), rgba))
    return out


def _enlarge(a, scale):
    return a.repeat(scale, axis=0).repeat(scale, axis=1)


def picture(spans, *, size=12, scale=1, max_width=None, align="left", shadow=True,
            decorations=True, obfuscated_seed=0, padding=1, background=None, line_spacing=0):
    """The picture vorlet_ext.render should make, as a (height, width, 4) uint8 array."""
    grid = Grid(Fraction(size), Fraction(line_spacing))
    placed, widest, lines = layout([spans], max_width, Fraction(size), align)
    line_top = lambda n: grid.line_top(18 * n, n)  # noqa: E731
    marks = _marks(placed, grid, line_top=line_top, shadow=shadow, decorations=decorations,
                   seed=obfuscated_seed)
    # The box: every mark, and the line boxes.
    x0, y0 = 0, min(0, grid.first_at(line_top(lines - 1)))
    x1 = grid.first_at(widest * grid.M)
    y1 = max(grid.first_at(line_top(n) + 18 * grid.M) for n in (0, lines - 1))
    for rows, cols, _ in marks:
        if len(rows):
            x0, x1 = min(x0, cols.min()), max(x1, cols.max() + 1)
            y0, y1 = min(y0, rows.min()), max(y1, rows.max() + 1)
    out = np.zeros((y1 - y0 + 2 * padding, x1 - x0 + 2 * padding, 4), np.uint8)
    if background is not None:
        out[:, :] = background
    for rows, cols, rgba in marks:
        out[rows - y0 + padding, cols - x0 + padding] = rgba
    return _enlarge(out, scale)


# ---- tooltips ---------------------------------------------------------------------------------

def blend(dst, rgba):
    """Straight-alpha source-over of an opaque-coverage colour onto one pixel, in integers."""
    sa = rgba[3]
    if sa == 255 or dst[3] == 0:
        return tuple(rgba)
    t = (255 - sa) * dst[3]
    oa = sa + t // 255
    return tuple(min((rgba[k] * sa + dst[k] * t // 255) // oa, 255) for k in range(3)) + (oa,)


def argb(value):
    return (value >> 16 & 255, value >> 8 & 255, value & 255, value >> 24)


BACKGROUND, FRAME_TOP, FRAME_BOTTOM = argb(0xF0100010), argb(0x505000FF), argb(0x5028007F)


def tooltip(paragraphs, *, size=12, scale=1, max_width=None, obfuscated_seed=0):
    """The picture vorlet_ext.render_tooltip should make."""
    grid = Grid(Fraction(size), Fraction(0))
    placed, widest, lines = layout(paragraphs, max_width, Fraction(size), "left")
    w = (widest + 1) // 2
    h = 8 if lines == 1 else 10 * lines
    M = grid.M
    width, height = grid.first_at(2 * (w + 8) * M), grid.first_at(2 * (h + 8) * M)
    out = np.zeros((height, width, 4), np.uint8)

    def box(x0, y0, x1, y1):  # design pixels
        return (slice(grid.first_at(2 * y0 * M), grid.first_at(2 * y1 * M)),
                slice(grid.first_at(2 * x0 * M), grid.first_at(2 * x1 * M)))

    def paint(region, rgba):
        rows, cols = region
        for j in range(rows.start, rows.stop):
            for i in range(cols.start, cols.stop):
                out[j, i] = blend(tuple(int(v) for v in out[j, i]), rgba)

    for x0, y0, x1, y1 in ((1, 1, w + 7, h + 7), (1, 0, w + 7, 1), (1, h + 7, w + 7, h + 8),
                           (0, 1, 1, h + 7), (w + 7, 1, w + 8, h + 7)):
        paint(box(x0, y0, x1, y1), BACKGROUND)
    paint(box(1, 1, w + 7, 2), FRAME_TOP)
    paint(box(1, h + 6, w + 7, h + 7), FRAME_BOTTOM)
    rows = box(0, 2, 0, h + 6)[0]
    for j in range(rows.start, rows.stop):
        # Where the row's centre lies between the gradient's top edge (2) and bottom (h + 6).
        t = (Fraction(2 * j + 1, 2) * 12 / grid.size - 2) / (h + 4)
        rgba = tuple(math.floor(a + (b - a) * t + Fraction(1, 2))
                     for a, b in zip(FRAME_TOP, FRAME_BOTTOM))
        for x in (1, w + 6):
            paint((slice(j, j + 1), box(x, 0, x + 1, 0)[1]), rgba)
    line_top = lambda n: (20 * n + (4 if n else 0) + 8) * M  # noqa: E731
    for r, c, rgba in _marks(placed, grid, line_top=line_top, shadow=True, decorations=True,
                             seed=obfuscated_seed, left=8):
        keep = (r >= 0) & (r < height) & (c >= 0) & (c < width)
        out[r[keep], c[keep]] = rgba
    return _enlarge(out, scale)
