"""render() beside Pillow's ImageDraw.text on the same regular face, and the peak memory of a render.

Prints each figure once. Glyphs per second count every drawn glyph, shadow copies included, and
the ratio is vorlet's rate / Pillow's (above 1: vorlet is faster). Both sides build their canvas
inside the timed call. Pillow draws the same plain text (and, for the shadowed line, the same
shadow as a second pass) onto an RGBA image of the same size.
Goals: at least Pillow's glyph rate in every row; a 4096 x 4096 render peaking at the 64 MiB
canvas plus a small constant (data() then adds its one copy).
Run: python bench/bench_render.py [font directory]
"""
import os
import subprocess
import sys
import textwrap
import time
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

import vorlet

from timing import best_time

ROOT = Path(__file__).resolve().parent.parent
CHAT = "<Steve> anyone up for the nether tonight? meet at spawn at 9"
WORDS = ("creeper diamond nether portal village redstone torch pickaxe spawn beacon "
         "elytra shulker enchant anvil obsidian emerald trident lantern").split()
GOAL_RATIO = 1.0


def regular_face():
    candidates = [Path(sys.argv[1]) / "regular.ttf"] if len(sys.argv) > 1 else []
    if os.environ.get("VORLET_FONTS_DIR"):
        candidates.append(Path(os.environ["VORLET_FONTS_DIR"]) / "regular.ttf")
    candidates += [ROOT / "fonts" / "out" / "regular.ttf", ROOT / "build" / "dev" / "fonts" / "regular.ttf"]
    for path in candidates:
        if path.exists():
            return path
    sys.exit("regular.ttf not found; generate the faces with\n"
             "  python fonts/build_faces.py --all --out-dir fonts/out\n"
             "or pass their directory / set VORLET_FONTS_DIR")


def block_text(lines=40, glyphs=2000):
    """`lines` lines of words holding `glyphs` non-space characters in all."""
    per_line = glyphs // lines
    out, i = [], 0
    for _ in range(lines):
        line, count = [], 0
        while count < per_line:
            word = WORDS[i % len(WORDS)][: per_line - count]
            i += 1
            line.append(word)
            count += len(word)
        out.append(" ".join(line))
    return "\n".join(out)


def glyph_count(text):
    return sum(1 for c in text if not c.isspace())


def compare(name, fs, path, text, size, shadow):
    v = vorlet.Vorlet.parse(text)
    lines = text.split("\n")
    width = int(max(fs.measure(line, size) for line in lines)) + int(size) + 4
    height = len(lines) * (int(size) + 2) + int(size)
    opts = vorlet.LayoutOptions(float(size), None, shadow)
    font = ImageFont.truetype(str(path), size, layout_engine=ImageFont.Layout.BASIC)
    offset = max(size / 8, 1)

    def ours():
        vorlet.render(fs, v, width, height, opts)

    def theirs():
        image = Image.new("RGBA", (width, height))
        draw = ImageDraw.Draw(image)
        if shadow:
            draw.multiline_text((offset, offset), text, font=font, fill=(63, 63, 63, 255), spacing=2)
        draw.multiline_text((0, 0), text, font=font, fill=(255, 255, 255, 255), spacing=2)

    glyphs = glyph_count(text) * (2 if shadow else 1)
    t_ours, t_theirs = best_time(ours, rounds=7, min_time=0.2), best_time(theirs, rounds=7, min_time=0.2)
    ratio = t_theirs / t_ours
    print(f"  {name:<34} {glyphs:5d} glyphs  vorlet {glyphs / t_ours / 1e6:6.2f} M glyphs/s "
          f"({t_ours * 1e3:7.3f} ms)  Pillow {glyphs / t_theirs / 1e6:6.2f} M glyphs/s "
          f"({t_theirs * 1e3:7.3f} ms)  ratio {ratio:5.2f}x")
    return ratio


MEMORY = textwrap.dedent("""
    import sys, vorlet

    def status(key):
        for line in open("/proc/self/status"):
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024

    def reset_peak():
        # Writing 5 to clear_refs resets VmHWM to the current RSS (Linux 4.0+).
        try:
            with open("/proc/self/clear_refs", "w") as f:
                f.write("5")
            return True
        except OSError:
            return False

    fs = vorlet.FontSystem.modern()
    text = vorlet.Vorlet.parse(sys.argv[1])
    opts = vorlet.LayoutOptions(float(sys.argv[2]), 4096.0, sys.argv[3] == "1")
    vorlet.render(fs, text, 64, 64, opts).data()  # first-use costs out of the figure
    exact = reset_peak()
    before = status("VmRSS")
    result = vorlet.render(fs, text, 4096, 4096, opts)
    after_render = status("VmHWM")
    data = result.data()
    after_data = status("VmHWM")
    print(exact, before, after_render - before, after_data - before)
""")


def peak_memory(label, text, size, shadow):
    out = subprocess.run([sys.executable, "-c", MEMORY, text, str(size), "1" if shadow else "0"],
                         capture_output=True, text=True, check=True)
    exact, before, render_delta, data_delta = out.stdout.split()
    mib = 1024 * 1024
    canvas = 4096 * 4096 * 4
    note = "" if exact == "True" else "  (peak not reset: figures are upper bounds)"
    print(f"  {label:<34} render +{int(render_delta) / mib:6.1f} MiB "
          f"(canvas {canvas / mib:.0f} MiB; over it {(int(render_delta) - canvas) / mib:+6.1f} MiB)   "
          f"with data() +{int(data_delta) / mib:6.1f} MiB (2 x canvas {2 * canvas / mib:.0f} MiB){note}")
    return int(render_delta) - canvas


def main():
    path = regular_face()
    fs = vorlet.FontSystem.modern()
    print(f"render vs Pillow ImageDraw.text ({path})")
    ratios = [compare(f"chat line, size 16, shadows ({len(CHAT)} chars)", fs, path, CHAT, 16, True)]
    block = block_text()
    for size in (8, 16, 32):
        ratios.append(compare(f"40-line block, size {size}", fs, path, block, size, False))
    worst = min(ratios)
    print(f"  goal: at least Pillow's rate ({'met' if worst >= GOAL_RATIO else 'MISSED'}; worst {worst:.2f}x)")

    print("peak memory of a 4096 x 4096 render (fresh process, VmHWM)")
    # A short line touches few canvas pages; a canvas-filling text touches all of them.
    fill = "\n".join(block_text(1, 600).split("\n") * 120)
    over = [peak_memory("one short line", "§6Hello, world", 16, True),
            peak_memory("canvas-filling text, size 32", fill, 32, True)]
    limit = 8 * 1024 * 1024
    print(f"  goal: canvas plus a small constant, here under 8 MiB over "
          f"({'met' if max(over) <= limit else 'MISSED'}; worst {max(over) / 1024 / 1024:+.1f} MiB)")


if __name__ == "__main__":
    main()
