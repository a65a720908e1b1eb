"""Draws a few lines of chat in an in-game style chat box and saves them as a PNG.

    python examples/chat_picture.py [-o docs/chat.png]

Renders at 24 px per em, where a design pixel is 2 x 2 canvas pixels and a Unifont pixel exactly
one, so nothing is smoothed and the picture stays crisp without rescaling.
"""
import argparse
import random
from pathlib import Path

import vorlet
from PIL import Image, ImageDraw

SIZE = 24
LINE = SIZE + 2            # render() puts lines size + 2 pixels apart
PAD = 8                    # chat box padding around the text
BOX_WIDTH = 760            # text width inside the box; the long message wraps at it
MARGIN = 24                # world visible left of and below the chat box
SKY = 120                  # world visible above it
BLOCK = 32                 # one terrain block of the backdrop

MESSAGES = [
    ("legacy", "§eAlex joined the game"),
    ("legacy", "§7[§6VIP§7] §bSteve§7: §fanyone up for the nether tonight?"),
    ("legacy", "§7[§c§lAdmin§7] §cMira§7: §7§oserver restarts in 5 minutes"),
    ("legacy", "§7[§aBuilder§7] §aKai§7: §fgg, the beacon is §l§6finally §r§flit"),
    ("legacy", "§7<§dLuna§7> §fwe found a village past the old birch forest, bring emeralds "
               "and bread, the iron golem is grumpy"),
    ("legacy", "§7[§dMVP§7] §b小明§7: §f你好！今天一起去挖矿吗？"),
    ("json", '{"text":"","extra":[{"text":"[Server] ","color":"gold","bold":true},'
             '{"text":"Welcome to ","color":"gray"},{"text":"Blockhaven","color":"#55FFAA",'
             '"italic":true},{"text":"! Type ","color":"gray"},{"text":"/help","color":"yellow"},'
             '{"text":" to begin.","color":"gray"}]}'),
]


def render_message(fonts, v):
    """One message as an RGBA image exactly as many lines tall as it wraps to."""
    opts = vorlet.LayoutOptions(SIZE, BOX_WIDTH, True)
    # Room for more lines than any message wraps to; what falls below is cut off anyway.
    result = vorlet.render(fonts, v, BOX_WIDTH + SIZE, 8 * LINE, opts)
    image = Image.frombytes("RGBA", (result.width, result.height), result.data())
    box = image.getbbox()
    lines = (box[3] - 1) // LINE + 1 if box else 1  # box[3] is one past the last inked row
    return image.crop((0, 0, BOX_WIDTH + SIZE // 4, lines * LINE))


def backdrop(size, seed=7):
    """A blocky landscape under a sky with clouds, to show the chat box's translucency."""
    rng = random.Random(seed)
    w, h = size
    image = Image.new("RGBA", size, (120, 167, 255, 255))
    draw = ImageDraw.Draw(image)
    for _ in range(4):
        x, y = rng.randrange(0, w), rng.randrange(BLOCK // 2, SKY)
        for part in range(rng.randint(2, 4)):
            cx = x + part * BLOCK * 2 - BLOCK
            draw.rectangle((cx, y - (part % 2) * BLOCK // 2, cx + BLOCK * 3, y + BLOCK // 2),
                           fill=(245, 248, 255, 255))
    cols = w // BLOCK + 1
    ground = [h // 2 + BLOCK * rng.choice((-1, 0, 0, 1))]
    for _ in range(cols - 1):
        ground.append(min(max(ground[-1] + BLOCK * rng.choice((-1, 0, 0, 0, 1)), BLOCK * 3), h - BLOCK))
    for c, top in enumerate(ground):
        x = c * BLOCK
        for y in range(top, h, BLOCK):
            depth = (y - top) // BLOCK
            base = (95, 159, 53) if depth == 0 else (134, 96, 67) if depth < 3 else (125, 125, 125)
            tint = rng.randint(-10, 10)
            draw.rectangle((x, y, x + BLOCK - 1, y + BLOCK - 1), fill=tuple(min(max(v + tint, 0), 255)
                                                                           for v in base) + (255,))
    return image


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = Path(__file__).resolve().parent.parent
    p.add_argument("-o", "--output", default=str(here / "docs" / "chat.png"), help="PNG file to write")
    args = p.parse_args(argv)

    fonts = vorlet.FontSystem.modern()
    images = [render_message(fonts, vorlet.Vorlet.parse_json(t) if kind == "json" else vorlet.Vorlet.parse(t))
              for kind, t in MESSAGES]
    text_h = sum(i.height for i in images)
    box_w, box_h = BOX_WIDTH + SIZE // 4 + 2 * PAD, text_h + 2 * PAD
    picture = backdrop((box_w + 5 * MARGIN, box_h + SKY + MARGIN))

    chat = Image.new("RGBA", picture.size, (0, 0, 0, 0))
    ImageDraw.Draw(chat).rectangle((MARGIN, SKY, MARGIN + box_w - 1, SKY + box_h - 1),
                                   fill=(0, 0, 0, 128))
    y = SKY + PAD
    for image in images:
        chat.alpha_composite(image, (MARGIN + PAD, y))
        y += image.height
    picture = Image.alpha_composite(picture, chat)
    picture.convert("RGB").save(args.output, optimize=True)
    print(f"wrote {args.output} ({picture.width}x{picture.height})")


if __name__ == "__main__":
    main()
