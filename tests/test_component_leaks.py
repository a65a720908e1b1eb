"""Component's readers, writers and page writers, on their success and error paths, called
thousands of times under the leak checks of test_leaks.py."""
import pytest
import vorlet_ext as ext

import test_leaks
from test_leaks import KEYS, LANG, traced  # noqa: F401 (the fixture)

C = ext.Component
LINE = ('{"translate":"chat.type.text","with":[{"text":"Steve","color":"#12AB34","clickEvent":'
        '{"action":"open_url","value":"https://x.y"},"hoverEvent":{"action":"show_text",'
        '"contents":"tip"},"insertion":"i"},{"keybind":"key.jump"}],"extra":["§cx",1,true]}')
TREE = C.from_json(LINE)
NBT = TREE.to_nbt()
SNBT = TREE.to_snbt()
BOMB = C.text("x", insertion="i")
for _ in range(12):
    BOMB = C.translatable("%1$s%1$s%1$s%1$s", (BOMB,))

CASES = [
    ("Component readers", lambda: (C.from_json(LINE), C.from_nbt(NBT), C.from_nbt(bytearray(NBT)),
                                   C.from_snbt(SNBT), C.from_legacy("&cred &lbold", code_char="&"),
                                   C.from_json(LINE.replace("tip", "tipé"))), None, 2000),
    ("Component MiniMessage", lambda: (C.from_minimessage("<red>a<click:run_command:/x>b"),
                                       TREE.to_minimessage()), None, 2000),
    ("Component.from_minimessage(deep)", lambda: C.from_minimessage("<b>" * 9000), ValueError,
     50),
    ("Component.from_json(bad)", lambda: C.from_json('{"text":'), ValueError, 5000),
    ("Component.from_nbt(bad)", lambda: C.from_nbt(NBT[:-3]), ValueError, 5000),
    ("Component.from_snbt(surrogate)", lambda: C.from_snbt("\ud800"), UnicodeEncodeError, 5000),
    ("Component.resolve", lambda: (TREE.resolve(language=LANG, keybinds=KEYS),
                                   TREE.plain_text(keybinds=KEYS)), None, 2000),
    ("Component.resolve(budget)", lambda: BOMB.resolve(), ValueError, 50),
    ("Component writers", lambda: (TREE.to_json(), TREE.to_json(version="1.8"), TREE.to_nbt(),
                                   TREE.to_snbt(version="1.20.3"), TREE.to_object(),
                                   TREE.to_legacy(code_char="&", language=LANG)), None, 2000),
    ("Component.to_nbt(old)", lambda: TREE.to_nbt(version="1.20.2"), ValueError, 5000),
    ("Component.to_json(bad version)", lambda: TREE.to_json(version="1.7"), ValueError, 5000),
    ("to_html/to_ansi(Component)", lambda: (ext.to_html(TREE, classes=True, language=LANG),
                                            ext.to_ansi(TREE, links=True, keybinds=KEYS)),
     None, 2000),
    ("to_html(Component, bad)", lambda: ext.to_html(TREE, classes=1), TypeError, 5000),
    ("to_html(budget)", lambda: ext.to_html(BOMB), ValueError, 50),
]


@pytest.mark.parametrize("call, expected, n", [pytest.param(*c[1:], id=c[0]) for c in CASES])
def test_no_growth_of_components(traced, call, expected, n):  # noqa: F811
    test_leaks.test_no_growth(traced, call, expected, n)
