"""Every public callable, on its success path and on each of its error paths, called thousands
of times: neither Python memory, live objects, references to its arguments nor the process's
resident memory may grow."""
import gc
import os
import sys
import tracemalloc

import pytest
import vorlet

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


@pytest.fixture(scope="module")
def traced():
    tracemalloc.start()
    yield
    tracemalloc.stop()


@pytest.mark.parametrize("call, expected, n", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_no_growth(traced, call, expected, n):
    run(call, expected, max(n // 10, 10))  # warm-up: caches, free lists, interned names
    gc.collect()
    refs = [sys.getrefcount(o) for o in SHARED]
    objects = len(gc.get_objects())
    traced_before = tracemalloc.get_traced_memory()[0]
    rss_before = rss_bytes()

    run(call, expected, n)
    gc.collect()

    # Each bound is far below one leaked object per call.
    assert [sys.getrefcount(o) for o in SHARED] == refs
    assert len(gc.get_objects()) - objects < 50
    assert tracemalloc.get_traced_memory()[0] - traced_before < 16 * 1024
    if not SANITIZED:
        # Core (C++) allocations are invisible to tracemalloc; a leaked string or canvas per
        # call shows here instead (the smallest leak, a span of LONG, is several KiB per call).
        assert rss_bytes() - rss_before < 2 * 1024 * 1024
