"""Font loading, measuring and glyph drawing: vorlet beside Pillow on the same four faces.

Prints each figure once, with the ratio Pillow time / vorlet time (above 1: vorlet is faster).
Goals: FontSystem.modern() under 10 ms and within 2x of Pillow opening the four files;
measure() at least 5x Pillow's getlength() (aim 20x); drawing through render() at least
Pillow's getmask() rate per glyph, shadow copies counted as glyphs. Whole-canvas drawing
against ImageDraw.text and peak memory are in bench/bench_render.py; the C++ figures without
the Python call come from bench/bench_system.cpp.
Run: python bench/bench_fonts.py [font directory, default fonts/out or $VORLET_FONTS_DIR]
"""
import os
import re
import sys
import time
from pathlib import Path

from PIL import ImageFont

import vorlet

from timing import best_time

CODE = re.compile("§.?", re.S)
FACES = ("regular", "bold", "italic", "bold_italic")
TEXTS = {
    "short": "Hello!",
    "chat line": "<Steve> anyone up for the nether? meet at spawn, bring a pickaxe",
    "codes": "§6[VIP] §lAlex§r§7: §agg wp§r, see you tomorrow " * 4,
    "cjk": "你好世界，今天天气很好。日本語のテキスト。한국어 텍스트" * 2,
}


def font_dir():
    if len(sys.argv) > 1:
        return Path(sys.argv[1])
    env = os.environ.get("VORLET_FONTS_DIR")
    return Path(env) if env else Path(__file__).resolve().parent.parent / "fonts" / "out"


def row(name, ours, theirs, unit, scale):
    print(f"  {name:<32} vorlet {ours * scale:9.3f} {unit}   Pillow {theirs * scale:9.3f} {unit}"
          f"   ratio {theirs / ours:6.2f}x")


def bench_load(paths):
    print("load (four faces)")
    ours = best_time(vorlet.FontSystem.modern, rounds=20)
    theirs = best_time(lambda: [ImageFont.truetype(str(p), 16) for p in paths], rounds=20)
    row("FontSystem.modern()", ours, theirs, "ms", 1e3)
    print(f"  goal: under 10 ms ({'met' if ours < 0.010 else 'MISSED'}), "
          f"within 2x of Pillow ({'met' if ours <= 2 * theirs else 'MISSED'})")


def bench_measure(fs, path):
    print("measure (regular face, size 16)")
    pil = ImageFont.truetype(str(path), 16, layout_engine=ImageFont.Layout.BASIC)
    worst = None
    for name, text in TEXTS.items():
        # Pillow has no legacy codes: it measures the text with them stripped.
        plain = CODE.sub("", text)
        number = 2000
        ours = best_time(lambda: fs.measure(text, 16.0), number=number)
        theirs = best_time(lambda: pil.getlength(plain), number=number)
        row(f"{name} ({len(plain)} chars)", ours, theirs, "us", 1e6)
        worst = theirs / ours if worst is None else min(worst, theirs / ours)
    print(f"  goal: at least 5x ({'met' if worst >= 5 else 'MISSED'}; worst {worst:.1f}x, aim 20x)")


def bench_glyphs(fs, path):
    text = "The quick brown fox jumps over the lazy dog 0123456789"
    glyphs = sum(1 for c in text if c != " ")
    v = vorlet.Vorlet.parse(text)
    print(f"glyph drawing ({glyphs} glyphs, regular face; us per glyph, shadow copies counted)")
    worst = None
    for size in (8, 16, 64):
        pil = ImageFont.truetype(str(path), size, layout_engine=ImageFont.Layout.BASIC)
        theirs = best_time(lambda: pil.getmask(text), number=20) / glyphs
        # Canvas as wide as the line plus the shadow offset, so nothing is clipped away.
        w, h = int(fs.measure(text, size)) + size, size * 2
        for shadow in (False, True):
            opts = vorlet.LayoutOptions(float(size), None, shadow)
            drawn = glyphs * (2 if shadow else 1)
            ours = best_time(lambda: vorlet.render(fs, v, w, h, opts), number=20) / drawn
            label = f"size {size} render{'+shadow' if shadow else ''} / getmask"
            row(label, ours, theirs, "us", 1e6)
            worst = theirs / ours if worst is None else min(worst, theirs / ours)
    print(f"  goal: at least Pillow's rate ({'met' if worst >= 1 else 'MISSED'}; worst {worst:.2f}x)")


def main():
    d = font_dir()
    paths = [d / f"{f}.ttf" for f in FACES]
    missing = [str(p) for p in paths if not p.exists()]
    if missing:
        sys.exit(f"font files not found: {', '.join(missing)} (pass the directory)")
    bench_load(paths)
    fs = vorlet.FontSystem.modern()
    bench_measure(fs, paths[0])
    bench_glyphs(fs, paths[0])


if __name__ == "__main__":
    main()
