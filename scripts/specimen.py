#!/usr/bin/env python3
"""Render a specimen sheet of the generated faces.

    python scripts/specimen.py [--fonts fonts/out] [--out docs/specimen.png]

Each sample line is drawn in all four faces at 24 px per em, where a design
pixel is 2 x 2 screen pixels and a Unifont pixel exactly one, then enlarged
without smoothing. (At 12 px the rasterizer's auto-hinter, which Pillow
always applies, nudges small glyphs off the grid; the module renders
unhinted.)
"""

from __future__ import annotations

import argparse
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

ROOT = Path(__file__).resolve().parent.parent
SLOTS = ("regular", "bold", "italic", "bold_italic")

SAMPLES = [
    ("ASCII", " !\"#$%&'()*+,-./0123456789:;<=>?@"),
    ("", "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"),
    ("", "abcdefghijklmnopqrstuvwxyz{|}~"),
    ("Sentence", "The quick brown fox jumps over the lazy dog."),
    ("Latin-1", "\u00a0¡¢£¤¥¦§¨©ª«¬\u00ad®¯°±²³´µ¶·¸¹º»¼½¾¿"),
    ("", "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß"),
    ("", "àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ"),
    ("Chat", "‘quoted’ “quoted” – — • … € ← ↑ → ↓ ♥ ı"),
    ("Greek", "Αλφάβητο: Ξεσκεπάζω την ψυχοφθόρα βδελυγμία"),
    ("Cyrillic", "Съешь же ещё этих мягких французских булок"),
    ("CJK", "日本語のテキスト 中文文本 한국어 텍스트"),
    ("Missing", "PUA:\ue000 end"),
]

SIZE = 24  # pixels per em
SCALE = 2
LINE = 28  # pixels per line at SIZE
LABEL_WIDTH = 130
GAP = 12


def render(fonts_dir: Path, out: Path):
    faces = {slot: ImageFont.truetype(str(fonts_dir / f"{slot}.ttf"), SIZE) for slot in SLOTS}
    label_font = faces["regular"]
    width = 0
    for _, text in SAMPLES:
        for face in faces.values():
            width = max(width, int(face.getlength(text)))
    width += LABEL_WIDTH + 2 * GAP
    row_height = LINE * len(SLOTS) + GAP
    height = row_height * len(SAMPLES) + GAP
    img = Image.new("L", (width, height), 255)
    draw = ImageDraw.Draw(img)
    ascent = faces["regular"].getmetrics()[0]
    y = GAP
    for label, text in SAMPLES:
        if label:
            draw.line([(0, y - GAP // 2), (width, y - GAP // 2)], fill=200)
        draw.text((GAP, y + 2), label, font=label_font, fill=120)
        for i, slot in enumerate(SLOTS):
            baseline = y + i * LINE + ascent
            # A faint baseline makes vertical placement errors visible.
            draw.line([(LABEL_WIDTH, baseline), (width - GAP, baseline)], fill=235)
            draw.text((LABEL_WIDTH + GAP, baseline), text, font=faces[slot], fill=0, anchor="ls")
        y += row_height
    img = img.resize((width * SCALE, height * SCALE), Image.NEAREST)
    out.parent.mkdir(parents=True, exist_ok=True)
    img.save(out, optimize=True)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--fonts", type=Path, default=ROOT / "fonts" / "out")
    ap.add_argument("--out", type=Path, default=ROOT / "docs" / "specimen.png")
    args = ap.parse_args()
    print(render(args.fonts, args.out))


if __name__ == "__main__":
    main()
