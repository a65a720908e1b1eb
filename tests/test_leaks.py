"""Every public callable, on its success path and on each of its error paths, called thousands
of times: neither Python memory, live objects, references to its arguments nor the process's
resident memory may grow."""
import gc
import os
import sys
import tracemalloc

import pytest
import vorlet
import vorlet_ext as ext

LONG = "§cHello §lWorld §r" * 40 + "中文😀" * 20
FS = vorlet.FontSystem.modern()
V = vorlet.Vorlet.parse(LONG)
V_JSON = V.to_json()
SPAN = V.spans()[1]
NAMED = SPAN.color
RGB = vorlet.Vorlet().add("x").color("#12AB3F").build().spans()[0].color
STYLE = SPAN.style
OPTS = vorlet.LayoutOptions(12.0, 100.0, True)
RESULT = vorlet.render(FS, V, 64, 64, OPTS)
V_PICTURE = vorlet.Vorlet.parse("§cHello §n§lWorld §kxx\nline two")
PICTURE = ext.render(FS, V_PICTURE, scale=2)
EMPTIED = V.add("a")
EMPTIED.bold()
BAD_JSON = '{"text": "a", "extra": [1, 2,]}'
SURROGATE = "a\ud800b"
SHARED = (FS, V, SPAN, NAMED, RGB, STYLE, OPTS, RESULT, EMPTIED, LONG, V_JSON, BAD_JSON,
          SURROGATE)

# Under ASan freed memory sits in quarantine, so resident memory says nothing there.
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


class RaisingIndex:
    def __index__(self):
        raise ValueError("no index")


RAISING_INDEX = RaisingIndex()
SHARED += (RAISING_INDEX,)

LANG_DICT = {f"key.{i}": f"§c%s {i} %1$s" for i in range(200)} | {"chat.type.text": "<%s> %s"}
LANG = ext.Language(LANG_DICT)
KEYS = {"key.jump": "Space"}
CHAT = ('{"translate":"chat.type.text","with":[{"text":"Steve","color":"aqua"},'
        '{"translate":"key.7","with":["x"]},{"keybind":"key.jump"}]}')
OBJ = {"translate": "chat.type.text", "with": [{"text": "Steve", "bold": 1}, "hi", 2.5],
       "extra": [{"text": "§cx"}] * 20}
BAD_OBJ = {"extra": [{"text": "a"}, {"color": 1j}]}
SNBT = "[{text:'[Font]',color:dark_red},{translate:'chat.type.text',with:['a',1b]}]"
NBT = bytes.fromhex("0a0800047465787400025374010004626f6c640109000565787472610800000001"
                    "00016100")
NBT_BUFFER = bytearray(NBT)
LEGACY_AMP = "&x&f&f&e&f&d&5Kittens! &lbold &#FF8800hex " * 20
MINI = "<red>red <b>bold</b> <gradient:red:blue>gradient</gradient> <unknown> \\<x>" * 10
DEEP = []
for _ in range(130):
    DEEP = [DEEP]
GAME_JSON = '{"text":"a\\ud800b","bold":1,"extra":[1e999999999,{"text":"c","color":"#１２３"}]}'
FLOOD = '[' + ','.join(['{"translate":"key.3","with":["' + 'x' * 100 + '"]}'] * 50) + ']'
NAMED_NBT = b"\x0a\x00\x00" + NBT[1:]
GZIP_NBT = b"\x1f\x8b\x08\x00"
SNBT_ROWS = '{text:"x",bold:TRUE,extra:[uuid("f81d4fae-7dec-11d0-a765-00a0c91e6bf6"),[I;1b,2s]]}'
LONE_OBJ = {"text": "a\ud800", "extra": ["\udfff", {"\ud800": 1}]}
AMPERSANDS = vorlet.Vorlet.parse("§cTom &cJerry &x& §lbold&")
UNCARRIED = vorlet.Vorlet().add("a").then("b\u00a7c").build()
LANG_EQUAL = dict(LANG_DICT)
SHARED += (LANG, KEYS, CHAT, OBJ, BAD_OBJ, SNBT, NBT, NBT_BUFFER, LEGACY_AMP, MINI, DEEP, V_PICTURE,
           PICTURE, GAME_JSON, FLOOD, NAMED_NBT, GZIP_NBT, SNBT_ROWS, LONE_OBJ, AMPERSANDS,
           UNCARRIED, LANG_EQUAL)


CLICK = ext.ClickEvent("custom", {"id": "x", "payload": {"a": [1, 2.5, True, None, "s" * 50]}})
HOVER = ext.HoverEvent("show_entity", {"id": "minecraft:pig", "uuid": [1, 2, 3, 4], "name": "Pig"})
COMP = ext.Component.text(
    "Hello §cthere ", color="#12AB3F", shadow_color=(1, 2, 3, 4), bold=True, italic=False,
    font="minecraft:uniform", insertion="ins", click_event=CLICK, hover_event=HOVER,
    children=["a" * 40, ext.Component.translatable("chat.type.text", ["x", "y"], fallback="f"),
              ext.Component.nbt("p", entity="@s", separator=", "),
              ext.Component.object(player={"name": "Steve"})] * 5)
COMP_STATE = COMP.__reduce__()[1][0]
CYCLE = []
CYCLE.append(CYCLE)
REGEX = __import__("re").compile("[ae]+")
COMP_DEEP = ext.Component.text("x")
for _ in range(511):
    COMP_DEEP = ext.Component.text("", children=[COMP_DEEP])
SHARED += (CLICK, HOVER, COMP, COMP_STATE, CYCLE, REGEX, COMP_DEEP)
COMPONENT_ATTRIBUTES = (
    "kind", "content", "key", "args", "fallback", "name", "objective", "pattern", "separator",
    "path", "block", "entity", "storage", "interpret", "atlas", "sprite", "player", "hat",
    "color", "shadow_color", "bold", "italic", "underlined", "strikethrough", "obfuscated",
    "font", "insertion", "click_event", "hover_event", "children")


def component_attributes(c):
    return [getattr(c, a) for a in COMPONENT_ATTRIBUTES]


def component_kinds():
    C = ext.Component
    return (C.translatable("k", ["a", COMP], fallback="f", bold=True), C.keybind("key.jump"),
            C.score("n", "o", color="red"), C.selector("@a", separator=COMP),
            C.nbt("p", block="1 2 3", interpret=True), C.object(sprite="s", atlas="a"),
            C.object(player={"name": "x", "properties": [{"a": 1}]}, hat=False))


def events():
    return (ext.ClickEvent("open_url", "https://x.y"), ext.ClickEvent("change_page", 3),
            ext.ClickEvent("show_dialog", {"type": "notice"}), ext.ClickEvent("other", {"a": 1}),
            ext.HoverEvent("show_text", COMP),
            ext.HoverEvent("show_item", {"id": "a", "count": 2, "components": {"x": [1]},
                                         "tag": "{}"}),
            ext.HoverEvent("show_entity", {"id": "a", "uuid": "u", "name": COMP}))


class HostileMapping(dict):
    def items(self):
        raise ValueError("no items")


def full_chain():
    return (V.add("abc").color("gold").bold().italic().underlined().strikethrough()
            .obfuscated().color("#FF8000").color("nonsense").then("def").build())


# (id, call, exception expected or None, calls): the calls go up for cheap ones so that a leak
# of one small object per call stands well above allocator noise.
CASES = [
    ("Vorlet()", lambda: vorlet.Vorlet(), None, 5000),
    ("Vorlet(1)", lambda: vorlet.Vorlet(1), TypeError, 5000),
    ("Vorlet(text=)", lambda: vorlet.Vorlet(text="x"), TypeError, 5000),
    ("parse", lambda: vorlet.Vorlet.parse(LONG), None, 3000),
    ("parse(None)", lambda: vorlet.Vorlet.parse(None), TypeError, 5000),
    ("parse()", lambda: vorlet.Vorlet.parse(), TypeError, 5000),
    ("parse(a, b)", lambda: vorlet.Vorlet.parse("a", "b"), TypeError, 5000),
    ("parse(surrogate)", lambda: vorlet.Vorlet.parse(SURROGATE), UnicodeEncodeError, 5000),
    ("parse_json", lambda: vorlet.Vorlet.parse_json(V_JSON), None, 2000),
    ("parse_json(bad)", lambda: vorlet.Vorlet.parse_json(BAD_JSON), ValueError, 5000),
    ("parse_json(deep)", lambda: vorlet.Vorlet.parse_json("[" * 200), ValueError, 3000),
    ("parse_json(1)", lambda: vorlet.Vorlet.parse_json(1), TypeError, 5000),
    ("parse_json(json=)", lambda: vorlet.Vorlet.parse_json(jsn="x"), TypeError, 5000),
    ("plain_text", lambda: V.plain_text(), None, 3000),
    ("to_legacy", lambda: V.to_legacy(), None, 3000),
    ("to_json", lambda: V.to_json(), None, 3000),
    ("spans", lambda: V.spans(), None, 1000),
    ("repr/str/len", lambda: (repr(V), str(V), len(V)), None, 3000),
    ("add", lambda: V.add(LONG), None, 2000),
    ("add(1)", lambda: V.add(1), TypeError, 5000),
    ("add unbound", lambda: vorlet.Vorlet.add(1, "x"), TypeError, 5000),
    ("builder chain", full_chain, None, 2000),
    ("builder color(1)", lambda: EMPTIED.color(1), TypeError, 5000),
    ("builder then(None)", lambda: V.add("a").then(None), TypeError, 5000),
    ("emptied builder", lambda: (EMPTIED.bold(), EMPTIED.color("red"), EMPTIED.then("x"),
                                 EMPTIED.build()), None, 5000),
    ("SpanBuilder()", lambda: vorlet.SpanBuilder(), TypeError, 5000),
    ("span getters", lambda: (SPAN.text, SPAN.color, SPAN.style, repr(SPAN)), None, 5000),
    ("Span()", lambda: vorlet.Span(), TypeError, 5000),
    ("named colour", lambda: (NAMED.r, NAMED.g, NAMED.b, NAMED.rgb, NAMED.name, NAMED.code,
                              NAMED.is_named, NAMED.to_hex(), repr(NAMED)), None, 5000),
    ("rgb colour", lambda: (RGB.rgb, RGB.name, RGB.code, RGB.to_hex(), repr(RGB)), None, 5000),
    ("Color()", lambda: vorlet.Color(), TypeError, 5000),
    ("style", lambda: (STYLE.bold, STYLE.italic, STYLE.underlined, STYLE.strikethrough,
                       STYLE.obfuscated, repr(STYLE)), None, 5000),
    ("setattr", lambda: setattr(V, "x", 1), AttributeError, 5000),
    ("strip_codes", lambda: vorlet.strip_codes(LONG), None, 3000),
    ("strip_codes(b'')", lambda: vorlet.strip_codes(b"x"), TypeError, 5000),
    ("strip_codes(surrogate)", lambda: vorlet.strip_codes(SURROGATE), UnicodeEncodeError, 5000),
    ("count_visible_chars", lambda: vorlet.count_visible_chars(LONG), None, 3000),
    ("count_visible_chars()", lambda: vorlet.count_visible_chars(), TypeError, 5000),
    ("count_visible_chars(x=)", lambda: vorlet.count_visible_chars("a", text="b"), TypeError,
     5000),
    ("named_colors", lambda: vorlet.named_colors(), None, 2000),
    ("FontSystem.modern", lambda: vorlet.FontSystem.modern(), None, 300),
    ("FontSystem()", lambda: vorlet.FontSystem(), TypeError, 5000),
    ("measure", lambda: FS.measure(LONG, 12.0), None, 1000),
    ("measure(size=str)", lambda: FS.measure("x", "1"), TypeError, 5000),
    ("measure(text=int)", lambda: FS.measure(1, 1.0), TypeError, 5000),
    ("measure(size=2**2000)", lambda: FS.measure("x", 2**2000), OverflowError, 5000),
    ("ascent_ratio", lambda: FS.ascent_ratio(), None, 5000),
    ("LayoutOptions", lambda: vorlet.LayoutOptions(12, max_width=50.0, shadow=True), None, 5000),
    ("LayoutOptions(str)", lambda: vorlet.LayoutOptions("12"), TypeError, 5000),
    ("LayoutOptions(shadow=1)", lambda: vorlet.LayoutOptions(12, shadow=1), TypeError, 5000),
    ("LayoutOptions()", lambda: vorlet.LayoutOptions(), TypeError, 5000),
    ("render", lambda: vorlet.render(FS, V, 64, 64, OPTS), None, 300),
    ("render(text=str)", lambda: vorlet.render(FS, "x", 8, 8, OPTS), TypeError, 5000),
    ("render(width=-1)", lambda: vorlet.render(FS, V, -1, 8, OPTS), OverflowError, 5000),
    ("render(width=index raises)", lambda: vorlet.render(FS, V, RAISING_INDEX, 8, OPTS),
     ValueError, 5000),
    ("render(capacity)", lambda: vorlet.render(FS, V, 2**32 - 1, 2**32 - 1, OPTS), MemoryError,
     5000),
    ("render(physical)", lambda: vorlet.render(FS, V, 2**26, 2**26, OPTS), MemoryError, 5000),
    ("render(options=None)", lambda: vorlet.render(FS, V, 8, 8, None), TypeError, 5000),
    ("result", lambda: (RESULT.data(), RESULT.to_bytes(), RESULT.width, RESULT.height), None,
     2000),
    ("RenderResult()", lambda: vorlet.RenderResult(), TypeError, 5000),
    # vorlet_ext
    ("Language", lambda: ext.Language(LANG_DICT), None, 500),
    ("Language(mapping)", lambda: ext.Language(HostileMapping(a="b")), ValueError, 5000),
    ("Language(bad value)", lambda: ext.Language({"a": 1}), TypeError, 5000),
    ("Language(surrogate)", lambda: ext.Language({"a": SURROGATE}), UnicodeEncodeError, 5000),
    ("Language.from_json", lambda: ext.Language.from_json('{"a":"b","c":"%s"}'), None, 5000),
    ("Language.from_json(bad)", lambda: ext.Language.from_json('{"a":1}'), ValueError, 5000),
    ("Language.from_minecraft_data", lambda: ext.Language.from_minecraft_data("1.8"), None, 50),
    ("Language.from_minecraft_data(unknown)", lambda: ext.Language.from_minecraft_data("0"),
     ValueError, 500),
    ("Language lookups", lambda: (LANG["key.1"], LANG.get("x"), "key.2" in LANG, len(LANG),
                                  repr(LANG), LANG == LANG), None, 5000),
    ("Language listings", lambda: (LANG.keys(), LANG.values(), LANG.items(), list(LANG)),
     None, 500),
    ("Language[missing]", lambda: LANG["missing"], KeyError, 5000),
    ("Language == dict", lambda: (LANG == LANG_DICT, LANG_DICT != LANG, LANG == KEYS), None, 500),
    ("Language == mapping(raises)", lambda: LANG == HostileMapping(a="b"), ValueError, 5000),
    ("read_json", lambda: ext.read_json(CHAT, language=LANG, keybinds=KEYS), None, 3000),
    ("read_json(bad)", lambda: ext.read_json(BAD_JSON, language=LANG), ValueError, 5000),
    ("read_json(keybinds=1)", lambda: ext.read_json(CHAT, keybinds=1), TypeError, 5000),
    ("read_json(as the game)", lambda: ext.read_json(GAME_JSON, max_chars=None), None, 5000),
    ("read_json(past max_chars)", lambda: ext.read_json(FLOOD, language=LANG, max_chars=4000),
     ValueError, 3000),
    ("read_json(max_chars=-1)", lambda: ext.read_json(CHAT, max_chars=-1), ValueError, 5000),
    ("read_legacy", lambda: ext.read_legacy(LEGACY_AMP, code_char="&"), None, 2000),
    ("read_legacy(code_char)", lambda: ext.read_legacy("x", code_char="$"), ValueError, 5000),
    ("to_legacy", lambda: ext.to_legacy(V, code_char="&"), None, 3000),
    ("to_legacy(ampersands, strict)", lambda: ext.to_legacy(AMPERSANDS, code_char="&",
                                                            strict=True), None, 5000),
    ("to_legacy(strict, uncarried)", lambda: ext.to_legacy(UNCARRIED, strict=True), ValueError,
     5000),
    ("to_html", lambda: (ext.to_html(V), ext.to_html(V, classes=True)), None, 2000),
    ("to_html(str)", lambda: ext.to_html(LONG), TypeError, 5000),
    ("to_ansi", lambda: (ext.to_ansi(V), ext.to_ansi(V, colors="16")), None, 2000),
    ("to_ansi(colors)", lambda: ext.to_ansi(V, colors="8"), ValueError, 5000),
    ("to_minimessage", lambda: ext.to_minimessage(V), None, 3000),
    ("read_minimessage", lambda: ext.read_minimessage(MINI), None, 2000),
    ("read_nbt", lambda: (ext.read_nbt(NBT), ext.read_nbt(NBT_BUFFER, language=LANG)), None,
     5000),
    ("read_nbt(bad)", lambda: ext.read_nbt(NBT[:-1]), ValueError, 5000),
    ("read_nbt(named root)", lambda: ext.read_nbt(NAMED_NBT), None, 5000),
    ("read_nbt(gzip)", lambda: ext.read_nbt(GZIP_NBT), ValueError, 5000),
    ("read_nbt(named root cut)", lambda: ext.read_nbt(NAMED_NBT[:-3]), ValueError, 5000),
    ("read_nbt(memoryview, bad option)", lambda: ext.read_nbt(memoryview(NBT_BUFFER),
                                                              language=1), TypeError, 5000),
    ("read_snbt", lambda: ext.read_snbt(SNBT, language=LANG), None, 3000),
    ("read_snbt(bad)", lambda: ext.read_snbt("{a:"), ValueError, 5000),
    ("read_snbt(1.21.5 rows)", lambda: ext.read_snbt(SNBT_ROWS), None, 5000),
    ("read_snbt(bad operation)", lambda: ext.read_snbt("uuid(bool(1))"), ValueError, 5000),
    ("read_component", lambda: ext.read_component(OBJ, language=LANG, keybinds=KEYS), None,
     3000),
    ("read_component(bad)", lambda: ext.read_component(BAD_OBJ), TypeError, 5000),
    ("read_component(lone surrogates)", lambda: ext.read_component(LONE_OBJ), None, 5000),
    ("read_component(deep)", lambda: ext.read_component(DEEP), ValueError, 2000),
    ("measure", lambda: ext.measure(FS, V, size=16.0, max_width=100.0), None, 500),
    ("render", lambda: ext.render(FS, V_PICTURE, scale=2, align="center", background="#202020",
                                  obfuscated_seed=None), None, 500),
    ("render(align)", lambda: ext.render(FS, V_PICTURE, align="middle"), ValueError, 5000),
    ("render(background)", lambda: ext.render(FS, V_PICTURE, background=(1, 2, 3)), ValueError,
     5000),
    ("render(memory)", lambda: ext.render(FS, V_PICTURE, size=4096.0, scale=64,
                                          max_pixels=None), MemoryError, 1000),
    ("render(max_pixels)", lambda: ext.render(FS, V_PICTURE, max_pixels=100), ValueError, 2000),
    ("render_tooltip", lambda: ext.render_tooltip(FS, [V_PICTURE, V_PICTURE], scale=2), None,
     500),
    ("render_tooltip(lines)", lambda: ext.render_tooltip(FS, [V_PICTURE, "x"]), TypeError, 5000),
    ("Picture views", lambda: (memoryview(PICTURE).shape, bytes(memoryview(PICTURE))[:4],
                               PICTURE == PICTURE, repr(PICTURE), PICTURE.width), None, 3000),
    ("Picture.to_pillow", lambda: PICTURE.to_pillow().size, None, 1000),
    ("Picture.save(path)", lambda: PICTURE.save(3), TypeError, 5000),
    ("Picture()", lambda: ext.Picture(), TypeError, 5000),
    ("Component.text", lambda: ext.Component.text(
        "x", color="gold", shadow_color=-16777216, bold=False, font="f", insertion="i",
        click_event=CLICK, hover_event=HOVER, children=[COMP, "y"]), None, 3000),
    ("Component kinds", component_kinds, None, 2000),
    ("Component(bad colour)", lambda: ext.Component.text("x", color="golden"), ValueError, 5000),
    ("Component(bad shadow)", lambda: ext.Component.text("x", shadow_color=(1, 2)), ValueError,
     5000),
    ("Component(bad child)", lambda: ext.Component.text("x", children=[COMP, 1]), TypeError, 5000),
    ("Component(bad keyword)", lambda: ext.Component.text("x", colour="red"), TypeError, 5000),
    ("Component(surrogate)", lambda: ext.Component.text(SURROGATE, bold=True), UnicodeEncodeError,
     5000),
    ("Component.nbt(no source)", lambda: ext.Component.nbt("p", bold=True), ValueError, 5000),
    ("Component(too deep)", lambda: ext.Component.text("", children=[COMP_DEEP]), ValueError,
     3000),
    ("Component attributes", lambda: (component_attributes(COMP),
                                      [component_attributes(c) for c in COMP.children]), None,
     1000),
    ("Component edits", lambda: (COMP.with_style(color=None, bold=True, click_event=None),
                                 COMP.append("x", COMP), ext.Component.join(", ", [COMP, "a"]),
                                 COMP.compact(), COMP.walk()), None, 1000),
    ("Component.replace_text", lambda: (COMP.replace_text("e", "E"),
                                        COMP.replace_text(REGEX, lambda m: COMP, count=3)),
     None, 500),
    ("Component.replace_text(bad)", lambda: COMP.replace_text("e", lambda m: 1), TypeError, 3000),
    ("Component.append(too deep)", lambda: ext.Component.text("").append(COMP_DEEP), ValueError,
     3000),
    ("Component values", lambda: (repr(COMP), hash(COMP), COMP == COMP.with_style(),
                                  COMP != COMP_DEEP), None, 500),
    ("Component pickle", lambda: (__import__("pickle").loads(__import__("pickle").dumps(COMP)),
                                  __import__("copy").deepcopy(COMP)), None, 500),
    ("Component(bad state)", lambda: ext._restore(COMP_STATE[:-3]), ValueError, 3000),
    ("events", lambda: [(e.action, e.value, repr(e), hash(e), e == e, e.__reduce__())
                        for e in events()], None, 1000),
    ("ClickEvent(bad)", lambda: ext.ClickEvent("custom", {"id": 1}), TypeError, 5000),
    ("ClickEvent(cycle)", lambda: ext.ClickEvent("custom", {"id": "x", "payload": CYCLE}),
     ValueError, 3000),
    ("HoverEvent(bad)", lambda: ext.HoverEvent("show_item", {"id": "a", "x": 1}), ValueError,
     5000),
]


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def run(call, expected, n):
    for _ in range(n):
        try:
            call()
        except BaseException as e:
            if expected is None or type(e) is not expected:
                raise
        else:
            assert expected is None, f"no {expected.__name__} raised"


def settle():
    """Frees what is garbage, and the names the interpreter's type cache holds: it keeps a
    reference to the last name looked up in each of its slots (a bounded cache, no leak), so
    names made afresh per call, by Python code or by the C API's *String calls, would otherwise
    count as growth in whatever copies the cache happens to hold."""
    gc.collect()
    sys._clear_internal_caches()


@pytest.fixture(scope="module")
def traced():
    tracemalloc.start()
    yield
    tracemalloc.stop()


# Pillow's own allocations grow by about 29 bytes a call under the sanitizer's allocator (not
# outside it, where the row runs); the row is left to the plain run.
PLAIN_RUN_ONLY = {"Picture.to_pillow"}


@pytest.mark.parametrize("call, expected, n", [
    pytest.param(*c[1:], id=c[0], marks=pytest.mark.skipif(
        SANITIZED and c[0] in PLAIN_RUN_ONLY, reason="Pillow grows under the sanitizer"))
    for c in CASES])
def test_no_growth(traced, call, expected, n):
    run(call, expected, max(n // 10, 10))  # warm-up: caches, free lists, interned names
    settle()
    refs = [sys.getrefcount(o) for o in SHARED]
    objects = len(gc.get_objects())
    traced_before = tracemalloc.get_traced_memory()[0]
    rss_before = rss_bytes()

    run(call, expected, n)
    settle()

    # Each bound is far below one leaked object per call.
    assert [sys.getrefcount(o) for o in SHARED] == refs
    assert len(gc.get_objects()) - objects < 50
    assert tracemalloc.get_traced_memory()[0] - traced_before < 16 * 1024
    if not SANITIZED:
        # Core (C++) allocations are invisible to tracemalloc; a leaked string or canvas per
        # call shows here instead (the smallest leak, a span of LONG, is several KiB per call).
        assert rss_bytes() - rss_before < 2 * 1024 * 1024
