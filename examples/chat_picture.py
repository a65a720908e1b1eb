"""Draws a page of chat as the game's chat box shows it, from the components a server sends.

    python examples/chat_picture.py [-o docs/chat.png]

Every vanilla chat line is a `translate` component: a key such as chat.type.text and its `with`
arguments, each styled on its own. vorlet_ext.read_json fills them in from a language table
(here the few English patterns the page uses; Language.from_minecraft_data() loads the game's
whole table when the `vorlet[lang]` extra is installed), and vorlet_ext.render draws the lines
as the game does: shadows, bold, italics, underline, strikethrough and obfuscated text, wrapped
at spaces to the chat box's width, 9 game pixels apart.
Size 24 is the game at GUI scale 2 with every glyph crisp: each design pixel of the Latin
glyphs a 2 x 2 block, each pixel of the CJK (Unifont) glyphs one pixel, as the game draws them.
(Size 12 with scale=2 gives the same size, but draws Unifont glyphs at half their resolution.)
"""
import argparse
import json
import random
from pathlib import Path

import vorlet
import vorlet_ext
from PIL import Image, ImageDraw

ENGLISH = {
    "chat.type.text": "<%s> %s",
    "chat.type.announcement": "[%s] %s",
    "chat.type.emote": "* %s %s",
    "chat.type.advancement.task": "%s has made the advancement %s",
    "multiplayer.player.joined": "%s joined the game",
    "death.attack.arrow": "%1$s was shot by %2$s",
    "commands.message.display.incoming": "%s whispers to you: %s",
    "advancements.nether.find_fortress.title": "A Terrible Fortress",
}

# What a server sends, one component per chat line.
MESSAGES = [
    {"translate": "multiplayer.player.joined", "color": "yellow", "with": [{"text": "Alex"}]},
    {"translate": "chat.type.text", "with": [
        {"text": "Steve", "color": "aqua"}, "anyone up for the nether tonight?"]},
    {"translate": "chat.type.advancement.task", "with": [
        {"text": "Steve"},
        {"text": "[", "color": "green", "extra": [
            {"translate": "advancements.nether.find_fortress.title"}, "]"]}]},
    {"translate": "death.attack.arrow", "with": [
        {"text": "Kai", "color": "green"}, {"text": "Skeleton", "color": "red"}]},
    {"translate": "chat.type.announcement", "color": "light_purple", "with": [
        {"text": "Server", "bold": True},
        {"text": "", "color": "white", "extra": [
            "restart in ", {"text": "5 minutes", "underlined": True},
            ", spawn is ", {"text": "closed", "strikethrough": True, "color": "gray"},
            " open again, and the nether portal is being rebuilt"]}]},
    {"translate": "chat.type.emote", "color": "gray", "italic": True, "with": [
        "Luna", "hides the treasure map behind the waterfall"]},
    {"translate": "commands.message.display.incoming", "color": "gray", "italic": True,
     "with": [{"text": "Mira"}, {"text": "the code is ", "extra": [
         {"text": "secret", "obfuscated": True, "color": "gold"}]}]},
    {"translate": "chat.type.text", "with": [
        {"text": "小明", "color": "gold"}, "你好！今天一起去挖矿吗？"]},
]

GUI = 2                    # GUI scale: picture pixels per game pixel
SIZE = 12 * GUI            # the game's text size at that scale
CHAT_WIDTH = 320           # the chat box's width at its default setting, in game pixels
PAD = 2                    # chat box padding around the text, in game pixels
MARGIN, SKY, BLOCK = 12 * GUI, 60 * GUI, 16 * GUI


def chat(fonts, english):
    """Every message, one per line and wrapped at the chat box's width."""
    page = {"text": "", "extra": [part for m in MESSAGES for part in ("\n", m)][1:]}
    v = vorlet_ext.read_json(json.dumps(page), language=english)
    return vorlet_ext.render(fonts, v, size=SIZE, max_width=(CHAT_WIDTH - 2 * PAD) * GUI,
                             padding=PAD * GUI).to_pillow()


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
    ground = [h // 2 + BLOCK * rng.choice((-1, 0, 0, 1))]
    for _ in range(w // BLOCK):
        step = BLOCK * rng.choice((-1, 0, 0, 0, 1))
        ground.append(min(max(ground[-1] + step, BLOCK * 3), h - BLOCK))
    for c, top in enumerate(ground):
        for y in range(top, h, BLOCK):
            depth = (y - top) // BLOCK
            base = (95, 159, 53) if depth == 0 else (134, 96, 67) if depth < 3 else (125, 125, 125)
            tint = rng.randint(-10, 10)
            fill = tuple(min(max(v + tint, 0), 255) for v in base) + (255,)
            draw.rectangle((c * BLOCK, y, c * BLOCK + BLOCK - 1, y + BLOCK - 1), fill=fill)
    return image


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = Path(__file__).resolve().parent.parent
    p.add_argument("-o", "--output", default=str(here / "docs" / "chat.png"),
                   help="PNG file to write")
    args = p.parse_args(argv)

    fonts = vorlet.FontSystem.modern()
    text = chat(fonts, vorlet_ext.Language(ENGLISH))
    picture = backdrop((text.width + 2 * MARGIN + 6 * BLOCK, text.height + SKY + MARGIN))
    box = Image.new("RGBA", picture.size)
    ImageDraw.Draw(box).rectangle((MARGIN, SKY, MARGIN + text.width - 1, SKY + text.height - 1),
                                  fill=(0, 0, 0, 128))
    box.alpha_composite(text, (MARGIN, SKY))
    picture = Image.alpha_composite(picture, box)
    picture.convert("RGB").save(args.output, optimize=True)
    print(f"wrote {args.output} ({picture.width}x{picture.height})")


if __name__ == "__main__":
    main()
