"""Draws the tooltip the game shows for an item, from the item's components.

    python examples/item_tooltip.py [-o docs/tooltip.png]

An item stack carries its look in data components (what /give, NBT editors and server plugins
write): a custom name, enchantments, lore and a rarity. The tooltip's lines are built from them
the way the game builds them (a custom name in italics and the rarity's colour, each
enchantment as a grey line, the lore in dark purple italics), read by vorlet_ext.read_json with
a small English table for the translated parts, and drawn by vorlet_ext.render_tooltip over a
few inventory slots at GUI scale 3: size 36, where every design pixel is a 3 x 3 block and every
Unifont pixel 1.5 pixels, as the game draws them (size 12 with scale=3 would enlarge the Unifont
glyphs from half their pixels).
"""
import argparse
import json
from pathlib import Path

import vorlet
import vorlet_ext
from PIL import Image, ImageDraw

# An item as a server sends it: the stack's components.
ITEM = {
    "id": "minecraft:diamond_sword",
    "components": {
        "minecraft:custom_name": {"text": "Frostbite", "extra": [
            {"text": " \u2744", "color": "aqua"}]},
        "minecraft:rarity": "epic",
        "minecraft:enchantments": {"minecraft:sharpness": 5, "minecraft:unbreaking": 3,
                                   "minecraft:mending": 1},
        "minecraft:lore": [
            {"text": "Forged in the ice caves of the north,"},
            {"text": "it never melts."},
            {"text": ""},
            {"text": "Found by ", "extra": [{"text": "Alex", "color": "gold", "italic": False},
                                            " on day 214"]},
        ],
    },
}

ENGLISH = {
    "enchantment.minecraft.sharpness": "Sharpness",
    "enchantment.minecraft.unbreaking": "Unbreaking",
    "enchantment.minecraft.mending": "Mending",
    "enchantment.level.1": "I", "enchantment.level.2": "II", "enchantment.level.3": "III",
    "enchantment.level.4": "IV", "enchantment.level.5": "V",
    "item.minecraft.diamond_sword": "Diamond Sword",
}
RARITY = {"common": "white", "uncommon": "yellow", "rare": "aqua", "epic": "light_purple"}
SINGLE_LEVEL = {"minecraft:mending"}  # enchantments whose level the game does not show

GUI = 3


def tooltip_lines(item):
    """The tooltip's lines as the game builds them, each a JSON text component."""
    components = item["components"]
    rarity = RARITY[components.get("minecraft:rarity", "common")]
    name = components.get("minecraft:custom_name")
    if name is None:
        lines = [{"translate": "item." + item["id"].replace(":", "."), "color": rarity}]
    else:
        lines = [{"text": "", "color": rarity, "italic": True, "extra": [name]}]
    for key, level in components.get("minecraft:enchantments", {}).items():
        line = {"translate": "enchantment." + key.replace(":", "."), "color": "gray"}
        if key not in SINGLE_LEVEL:
            line = {"text": "", "color": "gray", "extra": [
                line, " ", {"translate": f"enchantment.level.{level}"}]}
        lines.append(line)
    for part in components.get("minecraft:lore", []):
        lines.append({"text": "", "color": "dark_purple", "italic": True, "extra": [part]})
    return lines


def inventory(width, height):
    """A patch of the game's inventory at least width x height: a grey panel of whole 18 x 18
    slots with a margin of 4."""
    slot, margin = 18 * GUI, 4 * GUI
    columns, rows = -(-(width - 2 * margin) // slot), -(-(height - 2 * margin) // slot)
    image = Image.new("RGBA", (columns * slot + 2 * margin, rows * slot + 2 * margin),
                      (198, 198, 198, 255))
    draw = ImageDraw.Draw(image)
    for y in range(margin, margin + rows * slot, slot):
        for x in range(margin, margin + columns * slot, slot):
            draw.rectangle((x, y, x + slot - 1, y + slot - 1), fill=(55, 55, 55, 255))
            draw.rectangle((x + GUI, y + GUI, x + slot - 1, y + slot - 1),
                           fill=(255, 255, 255, 255))
            draw.rectangle((x + GUI, y + GUI, x + slot - 1 - GUI, y + slot - 1 - GUI),
                           fill=(139, 139, 139, 255))
    return image


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = Path(__file__).resolve().parent.parent
    p.add_argument("-o", "--output", default=str(here / "docs" / "tooltip.png"),
                   help="PNG file to write")
    args = p.parse_args(argv)

    fonts = vorlet.FontSystem.modern()
    english = vorlet_ext.Language(ENGLISH)
    lines = [vorlet_ext.read_json(json.dumps(line), language=english)
             for line in tooltip_lines(ITEM)]
    tip = vorlet_ext.render_tooltip(fonts, lines, size=12 * GUI).to_pillow()
    # The game puts the tooltip's text 12 game pixels right of the mouse and 12 above it; the
    # box reaches 4 further out. Here the mouse rests on the second slot of the top row.
    mouse = (30 * GUI, 24 * GUI)
    left, top = mouse[0] + 8 * GUI, mouse[1] - 16 * GUI
    picture = inventory(left + tip.width + 6 * GUI, top + tip.height + 6 * GUI)
    picture.alpha_composite(tip, (left, top))
    picture.convert("RGB").save(args.output, optimize=True)
    print(f"wrote {args.output} ({picture.width}x{picture.height})")


if __name__ == "__main__":
    main()
