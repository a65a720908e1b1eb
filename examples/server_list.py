"""Draws a server-list entry, as the game's multiplayer screen shows it, from a status response.

    python examples/server_list.py [-o docs/server_list.png]

The response is what a server answers to a status ping (here a recorded one, favicon included):
the 64 x 64 icon is drawn at 32 x 32, the server's name beside it, the two MOTD lines centred
under the name (9 game pixels apart, as the game's lines are) and the player count at the top
right, all at GUI scale 2: size 24, where every design pixel is a 2 x 2 block and every Unifont
pixel one pixel, as the game draws them.
"""
import argparse
import base64
import io
import json
from pathlib import Path

import vorlet
import vorlet_ext
from PIL import Image, ImageDraw

STATUS = json.loads(r'''
{
  "version": {"name": "Paper 1.21.4", "protocol": 769},
  "players": {"max": 500, "online": 137,
              "sample": [{"name": "Steve", "id": "8667ba71-b85a-4004-af54-457a9734eed7"}]},
  "description": {"text": "", "extra": [
    {"text": "    ", "strikethrough": true, "color": "dark_gray"},
    {"text": " Blockhaven ", "color": "gold", "bold": true},
    {"text": "Network ", "color": "yellow"},
    {"text": "[1.21]", "color": "gray"},
    {"text": " ", "color": "dark_gray"},
    {"text": "    ", "strikethrough": true, "color": "dark_gray"},
    {"text": "\n"},
    {"text": "Survival", "color": "green"}, {"text": " | ", "color": "dark_gray"},
    {"text": "Skyblock", "color": "aqua"}, {"text": " | ", "color": "dark_gray"},
    {"text": "NEW: ", "color": "red", "bold": true},
    {"text": "Winter event", "color": "white", "underlined": true},
    {"text": " ", "color": "white"},
    {"text": "xx", "color": "light_purple", "obfuscated": true}
  ]},
  "enforcesSecureChat": true,
  "favicon": "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAEAAAABACAYAAACqaXHeAAAClElEQVR42u1aMUgbURh+kcaoudCLkJ5DEih0KOLYQVw71U0HlyLooiDi6ORYOnTsUIiLg7g4dujQrXtH6VZaYpYYsBdyUU/BuN7/Bf6fR4YO933bn3v38u7L+773vXcp7H1dHrkM2u3rbOkq8yVRzxaLTsNMaVrU/5Kh8wH2f9VN1PFUg7LTxo9oNudFPeVyDhKQdwKeWRpFjWH7wXXqpTkEanbgUq8HwPtfRIHqSZwBJIAESA9AjeM6bOUCBF73XZfv0nu1PeYC1DxnAAkgAX4eYGnUV/PoIbiuo2bx+63cYI0H1330FPQQSoAE5N0DUJNvfiyI+rIbSw2WZ6XGh7ei7m8+qprGvQRqeum77gHfXkvPqDZljnGtB1G+qlVl7aqcASSABGQ8IDqfkZ9Esuxu3MkPzp3qCf2W9Iz2u4GoV342RN1ZH6qe83dN3t8MpEc8P5W/YaUWqh6F46UESEDOUfi49XakNQgDuU5f/OlKDc7J6/2bVL2OwPYW6obGrf5wPJQACch7Duj0YlUj1nVcV7FGDxmD517D0vzSy0jNFY0o5AwgASQg4wG4rqJmK4m+rh7udkR98AHP6UO1PeJTq65q/PNRora3NM8ZQAJIgJ4DwiBScwB6BgI1enwWTTRA7M8CegZ6GOYISoAE5N0DMDvHSeq1N7Cw8/63V3srJ/ieF1h7EUqABOTdA/CMD4EeMJ4Dkv/6AFZOiY29DCVAAngeEHppDM/sEL+2a6JePOlNNECrP8wxCHoAJUACVIy9G7SyPuYCPHPzfXdoZXlfYPZHD8DnowRIQN5zgKV56328BdS8pXHsHz0Gz/197+/0OANIAAnI5oAv+6ujSbK09T88a12edL/v+96CM4AEkACBJ4iR/66nKNsyAAAAAElFTkSuQmCC"
}
''')
SERVER_NAME = "Blockhaven"   # the name the player saved; the response does not carry it

GUI = 2                       # GUI scale: one game pixel is GUI x GUI picture pixels
SIZE = 12 * GUI               # the game's text size at that scale
ROW_WIDTH, ROW_HEIGHT = 305, 36
TEXT_LEFT = 35                # the name and the MOTD start right of the 32 x 32 icon
MARGIN = 6


def text(fonts, v, **options):
    """A vorlet_ext picture of the text at GUI scale, without padding, as a Pillow image."""
    return vorlet_ext.render(fonts, v, size=SIZE, padding=0, **options).to_pillow()


def favicon(status):
    """The server icon (a PNG data URI of 64 x 64), drawn at 32 x 32 game pixels."""
    data = base64.b64decode(status["favicon"].split(",", 1)[1])
    icon = Image.open(io.BytesIO(data)).convert("RGBA")
    return icon.resize((32 * GUI, 32 * GUI), Image.Resampling.NEAREST)


def ping_bars(bars=5):
    """The connection icon: five green bars of rising height, 10 x 8 game pixels."""
    icon = Image.new("RGBA", (10 * GUI, 8 * GUI))
    draw = ImageDraw.Draw(icon)
    for i in range(bars):
        x, top = 2 * i, 8 - 2 * (i + 1) + 1
        draw.rectangle((x * GUI, top * GUI, (x + 1) * GUI - 1, 8 * GUI - 1), fill=(0, 200, 0, 255))
        draw.rectangle((x * GUI, top * GUI, (x + 1) * GUI - 1, (top + 1) * GUI - 1),
                       fill=(0, 255, 0, 255))
    return icon


def backdrop(size):
    """The darkened dirt of the game's menus, in 16 x 16 tiles."""
    w, h = size
    image = Image.new("RGBA", size, (30, 22, 16, 255))
    draw = ImageDraw.Draw(image)
    tile = 16 * GUI
    for y in range(0, h, tile):
        for x in range(0, w, tile):
            if (x // tile + y // tile) % 2:
                draw.rectangle((x, y, x + tile - 1, y + tile - 1), fill=(36, 27, 20, 255))
    return image


def entry(fonts, status, name):
    players = status["players"]
    motd = vorlet.Vorlet.parse_json(json.dumps(status["description"]))
    count = vorlet.Vorlet.parse(f"§7{players['online']}§8/§7{players['max']}")
    text_width = ROW_WIDTH - TEXT_LEFT - 2

    row = Image.new("RGBA", (ROW_WIDTH * GUI, ROW_HEIGHT * GUI))
    # The selected entry: a dark box with a light outline, as the game marks it.
    ImageDraw.Draw(row).rectangle((0, 0, row.width - 1, row.height - 1), fill=(0, 0, 0, 255),
                                  outline=(128, 128, 128, 255), width=GUI)
    row.alpha_composite(favicon(status), (2 * GUI, 2 * GUI))
    row.alpha_composite(text(fonts, vorlet.Vorlet.parse(name)), ((TEXT_LEFT + 2) * GUI, 3 * GUI))
    counted = text(fonts, count)
    bars = ping_bars()
    row.alpha_composite(bars, (row.width - bars.width - 3 * GUI, 3 * GUI))
    row.alpha_composite(counted, (row.width - bars.width - counted.width - 5 * GUI, 3 * GUI))
    lines = text(fonts, motd, align="center")
    left = (TEXT_LEFT + 2) * GUI + max((text_width * GUI - lines.width) // 2, 0)
    row.alpha_composite(lines, (left, 14 * GUI))
    return row


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = Path(__file__).resolve().parent.parent
    p.add_argument("-o", "--output", default=str(here / "docs" / "server_list.png"),
                   help="PNG file to write")
    args = p.parse_args(argv)

    fonts = vorlet.FontSystem.modern()
    row = entry(fonts, STATUS, SERVER_NAME)
    picture = backdrop((row.width + 2 * MARGIN * GUI, row.height + 2 * MARGIN * GUI))
    picture.alpha_composite(row, (MARGIN * GUI, MARGIN * GUI))
    picture.convert("RGB").save(args.output, optimize=True)
    print(f"wrote {args.output} ({picture.width}x{picture.height})")


if __name__ == "__main__":
    main()
