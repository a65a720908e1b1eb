"""vorlet_ext.render on a page of chat, beside vorlet.render and Pillow's ImageDraw.text, and
render_tooltip on an item's lore.

Prints each figure once. The page is 30 lines of chat (colours, bold, italic, underline,
strikethrough and obfuscated text) at size 12 with shadows. vorlet_ext.render lays the page out
by the game's rules, sizes, decorates and draws the picture (every bold glyph twice, italics
sheared); vorlet.render draws the page's glyphs by the contract's rules on the canvas its own
layout needs (lines 12 pixels apart), and its data() copy counts, since that is how its pixels
reach Python. Pillow draws the same spans with the same four faces: a shadow pass and the text,
underline and strikethrough as rectangles. Goals: within 1.25x of vorlet.render (ratio at
least 0.8), at least 20x Pillow, and a tooltip of an item's name and 11 lines of lore under
0.5 ms. Also the peak memory of laying out 10 MiB of text (vorlet.render on a 0 x 0 canvas,
fresh process): the layout hands its glyphs to the renderer one by one, so the goal is a small
constant.
Run: python bench/bench_pictures.py [font directory]
"""
import os
import subprocess
import sys
import textwrap
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

import vorlet
import vorlet_ext

from timing import best_time

ROOT = Path(__file__).resolve().parent.parent
FACES = ("regular", "bold", "italic", "bold_italic")
SIZE = 12
GOAL_RENDER = 0.8
GOAL_PILLOW = 20.0
GOAL_TOOLTIP_MS = 0.5

CHAT = [
    "§eAlex joined the game",
    "§7[§6VIP§7] §bSteve§7: §fanyone up for the §nnether§r§f tonight?",
    "§7[§c§lAdmin§7] §cMira§7: §7§oserver restarts in 5 minutes",
    "§7[§aBuilder§7] §aKai§7: §fgg, the beacon is §l§6finally §r§flit",
    "§7<§dLuna§7> §fwe found a village past the old birch forest, bring emeralds",
    "§6§l[Server] §7Welcome to §a§oBlockhaven§7! Type §e/help§7 to begin.",
    "§7<§bNoor§7> §fprice of diamonds: §m12§r§f 9 emeralds each",
    "§5§kxx§r §dmystery crate§5 §kxx§r §7opened by §bIvo",
    "§7<§aTheo§7> §fwho took my §npickaxe§r§f from the chest at spawn?",
    "§c§lWARNING §r§7PvP is enabled in the §4nether§7 from now on",
]
PAGE = "\n".join(CHAT * 3)

# An enchanted item as the game shows it: its name, enchantments, lore and attributes.
LORE = [
    "§b§oExcalibur",
    "§7Sharpness V",
    "§7Unbreaking III",
    "§7Mending",
    "",
    "§5§oForged in the nether",
    "§5§oby a smith who never slept",
    "",
    "§7When in Main Hand:",
    "§2 9 Attack Damage",
    "§2 1.6 Attack Speed",
    "§9§lLEGENDARY",
]


def faces_dir():
    candidates = [Path(sys.argv[1])] if len(sys.argv) > 1 else []
    if os.environ.get("VORLET_FONTS_DIR"):
        candidates.append(Path(os.environ["VORLET_FONTS_DIR"]))
    candidates += [ROOT / "fonts" / "out", *sorted((ROOT / "build").glob("*/fonts"))]
    for d in candidates:
        if all((d / f"{face}.ttf").exists() for face in FACES):
            return d
    sys.exit("the generated faces were not found: build the module first or set VORLET_FONTS_DIR")


def pillow_page(v, fonts, width, height):
    """The spans of `v` drawn line by line with Pillow: shadow pass, then text and strokes."""
    image = Image.new("RGBA", (width, height))
    draw = ImageDraw.Draw(image)
    lines = [[]]
    for span in v.spans():
        parts = span.text.split("\n")
        for k, part in enumerate(parts):
            if k:
                lines.append([])
            if part:
                lines[-1].append((part, span))
    offset = SIZE / 8
    for shadow in (True, False):
        for row, line in enumerate(lines):
            x, y = 0.0, row * SIZE
            for part, span in line:
                s = span.style
                font = fonts[2 * s.italic + s.bold]
                r, g, b = span.color.rgb if span.color else (255, 255, 255)
                fill = (r // 4, g // 4, b // 4, 255) if shadow else (r, g, b, 255)
                dx = offset if shadow else 0
                draw.text((x + dx, y + dx), part, font=font, fill=fill)
                advance = font.getlength(part)
                if s.underlined:
                    draw.rectangle((x + dx, y + dx + 10, x + dx + advance, y + dx + 10), fill=fill)
                if s.strikethrough:
                    draw.rectangle((x + dx, y + dx + 6, x + dx + advance, y + dx + 6), fill=fill)
                x += advance
    return image


MEMORY = textwrap.dedent("""
    import vorlet

    def status(key):
        for line in open("/proc/self/status"):
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024

    fs = vorlet.FontSystem.modern()
    text = vorlet.Vorlet.parse(("§6gold §lbold§r and plain words " * 64 + "\\n") * 5461)
    size = len(text.plain_text().encode())
    options = vorlet.LayoutOptions(16.0, None, True)
    vorlet.render(fs, vorlet.Vorlet.parse("x"), 0, 0, options)
    try:  # writing 5 to clear_refs resets VmHWM to the current RSS (Linux 4.0+)
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass
    before = status("VmRSS")
    vorlet.render(fs, text, 0, 0, options)
    print(size, status("VmHWM") - before)
""")
GOAL_LAYOUT_MIB = 8


def layout_memory():
    out = subprocess.run([sys.executable, "-c", MEMORY], capture_output=True, text=True,
                         check=True).stdout.split()
    size, delta = int(out[0]), int(out[1])
    mib = 1024 * 1024
    print(f"peak memory of laying out {size / mib:.1f} MiB of text (0 x 0 canvas, shadows)")
    print(f"  render +{delta / mib:.1f} MiB, {delta / size:.2f} bytes per byte of text")
    print(f"  goal: under {GOAL_LAYOUT_MIB} MiB ({'met' if delta < GOAL_LAYOUT_MIB * mib else 'MISSED'})")


def main():
    faces = faces_dir()
    fs = vorlet.FontSystem.modern()
    v = vorlet.Vorlet.parse(PAGE)
    glyphs = sum(1 for c in v.plain_text() if not c.isspace()) * 2  # shadows included
    # The canvas vorlet.render's own layout needs: its lines are `size` apart.
    width = int(max(fs.measure(line, SIZE) for line in PAGE.split("\n"))) + 2
    height = len(PAGE.split("\n")) * SIZE + 2
    options = vorlet.LayoutOptions(float(SIZE), None, True)

    def ours():
        vorlet_ext.render(fs, v, size=SIZE, padding=0, shadow=True)

    def render_and_copy():
        vorlet.render(fs, v, width, height, options).data()

    fonts = [ImageFont.truetype(str(faces / f"{face}.ttf"), SIZE,
                                layout_engine=ImageFont.Layout.BASIC) for face in FACES]

    def theirs():
        pillow_page(v, fonts, width, height)

    t_ours = best_time(ours, rounds=7, min_time=0.2)
    t_render = best_time(render_and_copy, rounds=7, min_time=0.2)
    t_pillow = best_time(theirs, rounds=7, min_time=0.2)
    case = f"chat page, {len(PAGE.splitlines())} lines, size {SIZE}, decorated"
    picture = vorlet_ext.render(fs, v, size=SIZE, padding=0, shadow=True)
    print(f"pictures vs vorlet.render ({picture.width} x {picture.height} pixels; vorlet.render "
          f"{width} x {height})")
    ratio = t_render / t_ours
    print(f"  {case:<40} {glyphs:5d} glyphs  vorlet {t_ours * 1e3:7.3f} ms  "
          f"vorlet.render {t_render * 1e3:7.3f} ms  ratio {ratio:5.2f}x")
    print(f"  goal: within 1.25x of vorlet.render with data() "
          f"({'met' if ratio >= GOAL_RENDER else 'MISSED'}; {1 / ratio:.2f}x its time)")
    print("pictures vs Pillow ImageDraw.text (the same four faces)")
    ratio = t_pillow / t_ours
    print(f"  {case:<40} {glyphs:5d} glyphs  vorlet {t_ours * 1e3:7.3f} ms  "
          f"Pillow {t_pillow * 1e3:7.3f} ms  ratio {ratio:5.2f}x")
    print(f"  goal: at least {GOAL_PILLOW:g}x Pillow ({'met' if ratio >= GOAL_PILLOW else 'MISSED'};"
          f" {ratio:.1f}x)")
    lore = [vorlet.Vorlet.parse(line) for line in LORE]
    tip = vorlet_ext.render_tooltip(fs, lore)
    t_tip = best_time(lambda: vorlet_ext.render_tooltip(fs, lore), rounds=7, min_time=0.2)
    print(f"render_tooltip, a name and {len(LORE) - 1} lines of lore ({tip.width} x {tip.height} "
          f"pixels): {t_tip * 1e3:.3f} ms")
    print(f"  goal: under {GOAL_TOOLTIP_MS} ms ({'met' if t_tip * 1e3 < GOAL_TOOLTIP_MS else 'MISSED'})")
    layout_memory()


if __name__ == "__main__":
    main()
