"""Hostile input to every callable: arbitrary text (all planes, lone "§", NUL, surrogates),
integers and floats at and beyond every limit, objects whose conversions raise, and wrong types.
Each call returns a value or raises one of the documented exceptions; the internal-error
exception (derived from BaseException) and SystemError never appear, and the objects involved
keep working."""
import functools
import gc
import math
import os
import re
import subprocess
import sys

import numpy as np
import pytest
import vorlet
import vorlet_ext as ext
from hypothesis import HealthCheck, given, settings, strategies as st

SETTINGS = settings(max_examples=120, deadline=None, suppress_health_check=[HealthCheck.too_slow])
# Drawn once per callable, so fewer each.
PER_CALLABLE = settings(SETTINGS, max_examples=40)

FS = vorlet.FontSystem.modern()
V = vorlet.Vorlet.parse("§cHello §lWorld\nline two")
OPTS = vorlet.LayoutOptions(8.0, 60.0, True)
SPAN = V.spans()[1]
RESULT = vorlet.render(FS, V, 24, 24, OPTS)
PICTURE = ext.render(FS, V, size=8.0)
SAVE = PICTURE.save  # one bound method: each attribute access makes a new one
# Patterns that misuse "%", repeat and reach far past their arguments.
LANG = ext.Language({"chat.type.text": "<%s> %s", "far": "%999999$s", "r": "%1$s%1$s",
                     "bad": "hi %", "k\x00": "§c%s", "sq": "[%s]"})


def snapshot():
    """What the shared objects answer; unchanged by any call, failed or not."""
    return (V.to_json(), V.to_legacy(), FS.measure("§lHi", 12.0), FS.ascent_ratio(),
            vorlet.render(FS, V, 24, 24, OPTS).data(), RESULT.data(), repr(SPAN),
            bytes(memoryview(PICTURE)))


BASELINE = snapshot()


class Index:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


class RaisingIndex:
    def __index__(self):
        raise ValueError("from __index__")


class RaisingFloat:
    def __float__(self):
        raise ValueError("from __float__")


class Str(str):
    pass


# Single characters from every plane, surrogates included, with the ones that matter most to the
# readers drawn often.
chars = st.one_of(st.sampled_from(list("§\x00\n \t\x7f\x85\u202e\ud800\udfff\ufffd\U0010ffff"
                                       "0lLrRk{}[]\"\\:,#")),
                  st.characters(exclude_categories=()))
texts = st.text(chars, max_size=40)
encodable = texts.filter(lambda s: not re.search("[\ud800-\udfff]", s))
hostile_ints = st.one_of(
    st.integers(-2**70, 2**70),
    st.sampled_from([-1, 0, 1, 2**32 - 1, 2**32, 2**63, 2**64, -2**64, True, False]),
    st.builds(Index, st.sampled_from([-1, 3, 2**32, 2**64])),
    st.just(RaisingIndex()),
    st.sampled_from([np.int64(5), np.uint64(2**64 - 1), np.bool_(True)]),
)
hostile_floats = st.one_of(
    st.floats(-200, 200),
    st.sampled_from([math.nan, math.inf, -math.inf, -0.0, 0.0, 1e30, -1e30, 1e300, 5e-324,
                     3.4028235e38, 2**2000, 10**400, np.float32(1.5), np.float64("nan")]),
    st.floats().filter(lambda f: not abs(f) < 1e5),  # refused by the rasterizer's limits
    st.just(RaisingFloat()), st.just(RaisingIndex()), st.builds(Index, st.integers(-9, 99)),
)
wrong_types = st.sampled_from([None, b"x", bytearray(b"x"), [], (), {}, object(), 1j, "x".encode,
                               np.bool_(False), np.array([1.0]), V, FS, OPTS, SPAN, RESULT,
                               SPAN.style, SPAN.color, vorlet.Vorlet, Str("§a"), LANG,
                               {"key.jump": "Space"}, {1: "x"}, {"k": 1}, [{"text": "x"}]])
anything = st.one_of(texts, st.builds(Str, texts), hostile_ints, hostile_floats, wrong_types)

# What each callable may raise on arbitrary arguments: bad arguments (TypeError, OverflowError,
# UnicodeEncodeError for surrogates, and whatever a raising __index__/__float__ raised), JSON
# that does not read (ValueError), canvases that cannot be made (MemoryError).
ARGS = (TypeError, OverflowError, UnicodeEncodeError, ValueError)


def call(f, *args, allowed=ARGS, **kwargs):
    """f's result, or the allowed exception it raised; anything else fails the test."""
    try:
        return f(*args, **kwargs)
    except allowed as e:
        return e
    except BaseException as e:
        pytest.fail(f"{type(e).__module__}.{type(e).__qualname__}: {e}")


@pytest.fixture(autouse=True)
def objects_stay_usable():
    yield
    assert snapshot() == BASELINE


def builder():
    return V.add("b")


# (id, callable, parameter names, exceptions): every public callable with its parameters.
CALLABLES = [
    ("Vorlet", vorlet.Vorlet, [], ARGS),
    ("Vorlet.parse", vorlet.Vorlet.parse, ["text"], ARGS),
    ("Vorlet.parse_json", vorlet.Vorlet.parse_json, ["json"], ARGS),
    ("Vorlet.add", V.add, ["text"], ARGS),
    ("Vorlet.plain_text", V.plain_text, [], ARGS),
    ("Vorlet.to_legacy", V.to_legacy, [], ARGS),
    ("Vorlet.to_json", V.to_json, [], ARGS),
    ("Vorlet.spans", V.spans, [], ARGS),
    ("SpanBuilder.color", lambda *a, **k: builder().color(*a, **k), ["color"], ARGS),
    ("SpanBuilder.then", lambda *a, **k: builder().then(*a, **k), ["text"], ARGS),
    ("SpanBuilder.bold", lambda *a, **k: builder().bold(*a, **k), [], ARGS),
    ("SpanBuilder.build", lambda *a, **k: builder().build(*a, **k), [], ARGS),
    ("Color.to_hex", SPAN.color.to_hex, [], ARGS),
    ("strip_codes", vorlet.strip_codes, ["text"], ARGS),
    ("count_visible_chars", vorlet.count_visible_chars, ["text"], ARGS),
    ("named_colors", vorlet.named_colors, [], ARGS),
    ("FontSystem.modern", vorlet.FontSystem.modern, [], ARGS),
    ("FontSystem.measure", FS.measure, ["text", "size"], ARGS),
    ("FontSystem.ascent_ratio", FS.ascent_ratio, [], ARGS),
    ("LayoutOptions", vorlet.LayoutOptions, ["size", "max_width", "shadow"], ARGS),
    ("RenderResult.data", RESULT.data, [], ARGS),
    # Only canvases of at most 64 KiB can be made here (see safe_dimension).
    ("render", vorlet.render, ["font_system", "text", "width", "height", "options"],
     ARGS + (MemoryError,)),
]
for cls in ("SpanBuilder", "Span", "Color", "Style", "FontSystem", "RenderResult"):
    CALLABLES.append((cls, getattr(vorlet, cls), [], ARGS))
READ_OPTIONS = ["language", "keybinds", "max_chars"]
CALLABLES += [
    ("ext.Language", ext.Language, ["entries"], ARGS),
    ("ext.Language.from_json", ext.Language.from_json, ["text"], ARGS),
    ("ext.Language.from_minecraft_data", ext.Language.from_minecraft_data, ["version"], ARGS),
    ("ext.Language.get", LANG.get, ["key", "default"], ARGS),
    ("ext.Language.keys", LANG.keys, [], ARGS),
    ("ext.Language[]", LANG.__getitem__, [], ARGS + (KeyError,)),
    ("ext.Language in", LANG.__contains__, [], ARGS),
    ("ext.read_json", ext.read_json, ["text", *READ_OPTIONS], ARGS),
    ("ext.read_legacy", ext.read_legacy, ["text", "code_char"], ARGS),
    ("ext.to_legacy", ext.to_legacy, ["text", "code_char", "strict"], ARGS),
    ("ext.to_html", ext.to_html, ["text", "classes"], ARGS),
    ("ext.to_ansi", ext.to_ansi, ["text", "colors"], ARGS),
    ("ext.to_minimessage", ext.to_minimessage, ["text"], ARGS),
    ("ext.read_minimessage", ext.read_minimessage, ["text"], ARGS),
    # A non-contiguous buffer cannot be read in place.
    ("ext.read_nbt", ext.read_nbt, ["data", *READ_OPTIONS], ARGS + (BufferError,)),
    ("ext.read_snbt", ext.read_snbt, ["text", *READ_OPTIONS], ARGS),
    ("ext.read_component", ext.read_component, ["obj", *READ_OPTIONS], ARGS),
    ("ext.measure", ext.measure, ["fonts", "text", "size", "max_width", "shadow",
                                  "line_spacing"], ARGS),
    # Only pictures of a few MiB can be made here (see safe_picture).
    ("ext.render", ext.render, ["fonts", "text", "size", "scale", "max_width", "align", "shadow",
                                "decorations", "obfuscated_seed", "padding", "background",
                                "line_spacing"], ARGS + (MemoryError,)),
    ("ext.Picture.to_pillow", PICTURE.to_pillow, [], ARGS),
    ("ext.Picture.save", SAVE, ["path"], ARGS + (OSError,)),
]
CALLABLES.append(("ext.Picture", ext.Picture, [], ARGS))


def safe_dimension(v):
    """Render widths and heights that could make a real canvas of more than 64 KiB."""
    try:
        n = v.__index__()
    except Exception:
        return v
    return n if n < 128 or n > 2**32 - 1 else 0


# Picture options that could make a real picture of more than a few MiB, and what they become;
# values far beyond are kept, as they fail at once.
PICTURE_LIMITS = {"size": (64, 1e12, 8.0), "scale": (4, 2**20, 1), "padding": (64, 2**28, 0)}


def safe_picture(name, v):
    if name not in PICTURE_LIMITS:
        return v
    small, huge, replacement = PICTURE_LIMITS[name]
    try:
        n = float(v)
    except Exception:
        return v
    return v if not n < huge or n < small else replacement


@pytest.mark.parametrize("f, names, allowed", [c[1:] for c in CALLABLES],
                         ids=[c[0] for c in CALLABLES])
@PER_CALLABLE
@given(data=st.data())
def test_arbitrary_arguments(f, names, allowed, data):
    args = data.draw(st.lists(anything, max_size=len(names) + 1))
    keywords = data.draw(st.dictionaries(st.sampled_from(names + ["bogus"]), anything,
                                         max_size=2))
    if f is vorlet.render:
        args = [safe_dimension(a) if i in (2, 3) else a for i, a in enumerate(args)]
        keywords = {k: safe_dimension(v) if k in ("width", "height") else v
                    for k, v in keywords.items()}
    if f is ext.render:
        keywords = {k: safe_picture(k, v) for k, v in keywords.items()}
    if f is SAVE:  # where the picture would go, never the checkout
        args = [a if not isinstance(a, str) else "/nonexistent/" + a.replace("/", "_")[:50]
                for a in args]
        keywords = {k: v if not isinstance(v, str) else "/nonexistent/x" for k, v in
                    keywords.items()}
    call(f, *args, allowed=allowed, **keywords)


# --- arguments whose last other reference goes while the call runs ----------------------------
# Converting an argument runs Python code (__float__, __index__) that can drop the caller's
# references to the others: clear the keyword dict of a constructor call, or replace the
# arguments of a functools.partial, whose vector calls pass its tuple's items borrowed.

class Converts:
    """A number that runs `action` when it is converted, as a float or as an index."""

    def __init__(self, value, action=lambda: None):
        self.value, self.action = value, action

    def __float__(self):
        self.action()
        return float(self.value)

    def __index__(self):
        self.action()
        return int(self.value)


def clear_dicts_holding(key, holder):
    for d in gc.get_referrers(holder):
        if isinstance(d, dict) and key in d:
            d.clear()


def drop_arguments(p):
    p.__setstate__((p.func, (), {}, None))


def fresh_text():
    """The same text every time, in a new str that nothing else refers to."""
    return "".join(["§lHi", " there"])


def options_from_cleared_keywords():
    size = Converts(16)
    size.action = lambda: clear_dicts_holding("max_width", size)
    return vorlet.LayoutOptions(**{"size": size, "max_width": Converts(100)})


def render_with_dropped_text():
    p = functools.partial(vorlet.render, FS, vorlet.Vorlet.parse(fresh_text()))
    return p(Converts(24, lambda: drop_arguments(p)), 24, OPTS)


def measure_with_dropped_receiver():
    p = functools.partial(vorlet.FontSystem.measure, vorlet.FontSystem.modern(), fresh_text())
    return p(Converts(16, lambda: drop_arguments(p)))


@pytest.mark.parametrize("hostile, plain", [
    (lambda: vorlet.render(FS, V, 60, 40, options_from_cleared_keywords()).data(),
     lambda: vorlet.render(FS, V, 60, 40, vorlet.LayoutOptions(16.0, 100.0)).data()),
    (lambda: render_with_dropped_text().data(),
     lambda: vorlet.render(FS, vorlet.Vorlet.parse(fresh_text()), 24, 24, OPTS).data()),
    (measure_with_dropped_receiver, lambda: FS.measure(fresh_text(), 16.0)),
], ids=["keyword dict cleared", "vector call: argument dropped",
        "vector call: receiver dropped"])
def test_arguments_live_for_the_whole_call(hostile, plain):
    assert hostile() == plain()


# --- memory running out while the faces load --------------------------------------------------
# A child process limits its address space, fills what is left, frees k small blocks and loads
# the faces; over a range of k the memory runs out at every step of loading, inside FreeType
# too. Every such failure is a MemoryError, never the internal error.

RUNS_OUT = """
import collections, os, resource, vorlet
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
outcomes = collections.Counter()
for k in range(1, 1024):
    blocks, frees = [], iter(range(k))
    with open("/proc/self/statm") as f:
        mapped = int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    resource.setrlimit(resource.RLIMIT_AS, (mapped + (1 << 20), hard))
    try:
        try:
            while True:
                blocks.append(bytes(200))
        except MemoryError:
            pass
        for _ in frees:
            blocks.pop()
        try:
            vorlet.FontSystem.modern()
            outcome = "made"
        except MemoryError:
            outcome = "MemoryError"
        except BaseException as e:
            outcome = f"{type(e).__name__}: {e}"
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    del blocks
    outcomes[outcome] += 1
print(dict(outcomes))
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer runtime cannot run under an address-space limit")
def test_loading_faces_out_of_memory_raises_memory_error():
    env = dict(os.environ, PYTHONMALLOC="malloc")  # Python's objects in the same heap
    proc = subprocess.run([sys.executable, "-c", RUNS_OUT], capture_output=True, text=True,
                          env=env, timeout=300)
    assert proc.returncode == 0, proc.stderr
    outcomes = eval(proc.stdout)
    assert set(outcomes) == {"made", "MemoryError"}, outcomes


@SETTINGS
@given(texts)
def test_text_functions(s):
    encodable = not re.search("[\ud800-\udfff]", s)
    results = [call(f, s) for f in (vorlet.strip_codes, vorlet.count_visible_chars,
                                    vorlet.Vorlet.parse, V.add, lambda t: builder().then(t),
                                    lambda t: builder().color(t), lambda t: FS.measure(t, 9.0))]
    for r in results:
        assert isinstance(r, UnicodeEncodeError) != encodable
    if not encodable:
        return
    stripped, count, parsed = results[:3]
    assert count == len(stripped)
    plain = parsed.plain_text()
    assert plain == stripped or plain == stripped + "§"
    assert not isinstance(results[-1], Exception)


COMPONENT_CHARS = list('{}[]":,tex0"\\u§\n \'') + ["translate", "with", "far", "r", "bad", "%s",
                                                    "extra", "1b", ":[B;"]


def valid_text(v):
    """Every span's text is valid Unicode: it encodes as UTF-8, surrogates refused."""
    for span in v.spans():
        span.text.encode("utf-8")
    v.to_json().encode("utf-8")
    return v.plain_text()


COMPONENT_CHARS += ["\\ud800", "\\udc00", "1e999999", "bool(", "uuid(", "TRUE", "[I;", "2s", ")"]
BUDGET = 200


@SETTINGS
@given(st.one_of(texts, st.lists(st.sampled_from(COMPONENT_CHARS), max_size=40).map("".join)))
def test_ext_readers_read_or_report(s):
    encodable = not re.search("[\ud800-\udfff]", s)
    budget = {"max_chars": BUDGET}
    readers = [lambda t: ext.read_json(t, language=LANG, keybinds={"key.jump": t[:3]}, **budget),
               lambda t: ext.read_snbt(t, language=LANG, **budget), ext.read_minimessage,
               ext.read_legacy, lambda t: ext.read_legacy(t, code_char="&")]
    for read in readers:
        r = call(read, s)
        if not encodable:
            assert isinstance(r, UnicodeEncodeError)
        elif isinstance(r, ValueError):
            assert re.fullmatch(r"invalid (JSON|SNBT): .+ at line \d+ column \d+|component too "
                                r"large: .+", str(r), re.S), str(r)
        else:
            plain = valid_text(r)
            assert read in readers[2:] or len(plain) <= BUDGET
            for write in (ext.to_legacy, ext.to_html, ext.to_ansi, ext.to_minimessage):
                assert isinstance(write(r), str)
    # Decoded objects read lone surrogates as U+FFFD.
    r = call(ext.read_component, [s, {"translate": s}, {"text": s}], language=LANG, **budget)
    assert not isinstance(r, Exception) or "component too large" in str(r), str(r)
    if not isinstance(r, Exception):
        assert len(valid_text(r)) <= BUDGET


@SETTINGS
@given(st.binary(max_size=64))
def test_read_nbt_reads_or_names_a_byte(data):
    r = call(ext.read_nbt, data, language=LANG, max_chars=BUDGET)
    if isinstance(r, ValueError):
        if str(r).startswith("component too large: "):
            return
        m = re.fullmatch(r"invalid NBT: .+? at byte (\d+)(; .+\?.+| \(.+\))?", str(r), re.S)
        assert m and int(m[1]) <= len(data), str(r)
    else:
        assert len(valid_text(r)) <= BUDGET


# A writer process flips the bytes of a shared mapping while read_nbt reads it: whatever it
# reads, every string it returns is valid Unicode.
FLIPPED_TEXT = ("héllo wörld ✓ " * 20).encode()
FLIPPED = b"\x0a\x08\x00\x04text" + len(FLIPPED_TEXT).to_bytes(2, "big") + FLIPPED_TEXT + b"\x00"
# Flips lead and continuation bytes, the sequences of surrogates and NUL into the text, and puts
# it back; it stops by itself after a while.
FLIP_BYTES = """
import mmap, random, sys, time
with open(sys.argv[1], "r+b") as f:
    m = mmap.mmap(f.fileno(), 0)
original, start, r = bytes(m), int(sys.argv[2]), random.Random(7)
end = time.monotonic() + 30
while time.monotonic() < end:
    for _ in range(32):
        m[start + r.randrange(len(original) - start - 1)] = r.choice(
            (0xFF, 0xC3, 0x80, 0xED, 0xA0, 0xF4, 0xC0, ord("a"), 0x00))
    m[:] = original
"""


def test_read_nbt_of_a_mapping_another_process_writes(tmp_path):
    import mmap
    import time
    path = tmp_path / "shared.nbt"
    path.write_bytes(FLIPPED)
    with open(path, "r+b") as f:
        mapping = mmap.mmap(f.fileno(), 0)
    start = FLIPPED.index(b"h\xc3")
    writer = subprocess.Popen([sys.executable, "-c", FLIP_BYTES, str(path), str(start)])
    reads = 0
    view = memoryview(mapping)
    try:
        time.sleep(0.2)
        end = time.monotonic() + 3
        while time.monotonic() < end:
            for data in (mapping, view):
                r = call(ext.read_nbt, data)
                if isinstance(r, ValueError):
                    assert str(r).startswith("invalid NBT: "), str(r)
                    continue
                valid_text(r)
                reads += 1
    finally:
        writer.kill()
        writer.wait()
        view.release()
        mapping.close()
    assert reads > 100


@pytest.mark.parametrize("json, plain", [
    ('{"translate":"far","with":["a"]}', "%999999$s"),
    ('{"translate":"bad","with":["a"]}', "hi %"),
    ('{"translate":"k\\u0000","with":["a"]}', "a"),
    # Too few arguments: the pattern is shown as it is.
    ('{"translate":"chat.type.text","with":["x"]}', "<%s> %s"),
    ('{"translate":"sq","with":[' * 63 + '"x"' + "]}" * 63, "[" * 63 + "x" + "]" * 63),
    ('{"translate":"%s","with":[' + ",".join(['"a"'] * 200_000) + "]}", "a"),
])
def test_hostile_patterns(json, plain):
    assert ext.read_json(json, language=LANG).plain_text() == plain


def test_repeating_patterns_stop_at_the_budget():
    bomb = '{"translate":"r","with":[' * 45 + '"x"' + "]}" * 45
    with pytest.raises(ValueError, match="component too large"):
        ext.read_json(bomb, language=LANG)
    with pytest.raises(ValueError, match="component too large"):
        ext.read_snbt(bomb.replace('"translate"', "translate").replace('"with"', "with"),
                      language=LANG)


@SETTINGS
@given(st.one_of(texts, st.text(st.sampled_from(list('{}[]":,tex0"\\u§\n ')), max_size=40)))
def test_parse_json_reads_or_reports_a_position(s):
    r = call(vorlet.Vorlet.parse_json, s)
    if isinstance(r, UnicodeEncodeError):
        assert re.search("[\ud800-\udfff]", s)
    elif isinstance(r, ValueError):
        m = re.fullmatch(r"invalid JSON: .+ at line (\d+) column (\d+)", str(r), re.S)
        assert m, str(r)
        line, column = int(m[1]), int(m[2])
        lines = s.encode().split(b"\n")
        assert 1 <= line <= len(lines) and column <= len(lines[line - 1])
    else:
        assert isinstance(vorlet.Vorlet.parse_json(r.to_json()), vorlet.Vorlet)


dimensions = st.one_of(st.tuples(st.integers(0, 40), st.integers(0, 40)),
                       st.tuples(st.sampled_from([2**32 - 1, 2**31, 2**20]), st.just(0)),
                       st.tuples(st.integers(2**21, 2**32 - 1), st.integers(2**21, 2**32 - 1)))


@SETTINGS
@given(text=texts, size=hostile_floats,
       max_width=st.one_of(st.none(), hostile_floats), shadow=st.booleans(), wh=dimensions)
def test_render_any_size(text, size, max_width, shadow, wh):
    v = call(vorlet.Vorlet.parse, text)
    if isinstance(v, Exception):
        return
    opts = call(vorlet.LayoutOptions, size, max_width, shadow)
    if isinstance(opts, Exception):
        assert isinstance(opts, (TypeError, OverflowError, ValueError))
        return
    w, h = wh
    r = call(vorlet.render, FS, v, w, h, opts, allowed=(MemoryError,))
    if isinstance(r, MemoryError):
        assert w * h > 2**40
    else:
        assert (r.width, r.height, len(r.data())) == (w, h, w * h * 4)


@SETTINGS
@given(st.lists(st.tuples(st.sampled_from(["color", "then", "bold", "italic", "underlined",
                                             "strikethrough", "obfuscated", "reuse"]),
                          anything), max_size=12))
def test_builder_chains_with_stale_references(steps):
    """A builder whose state moved on stays empty; failed calls move nothing."""
    b = vorlet.Vorlet().add("a")
    stale = []
    expected = [["a", None, set()]]
    for op, arg in steps:
        if op == "reuse":
            if stale:
                assert call(stale[-1].build).spans() == []
            continue
        method = getattr(b, op)
        r = call(method, arg) if op in ("color", "then") else method()
        if isinstance(r, Exception):
            assert op in ("color", "then")
            continue  # the receiver keeps its state
        stale.append(b)
        b = r
        if op == "then":
            expected.append([arg, None, set()])
        elif op == "color":
            c = vorlet.Vorlet().add("x").color(arg).build().spans()[0].color
            if c is not None:
                expected[-1][1] = c.to_hex()
        else:
            expected[-1][2].add(op)
    got = [(s.text, s.color and s.color.to_hex(),
            {f for f in ("bold", "italic", "underlined", "strikethrough", "obfuscated")
             if getattr(s.style, f)}) for s in b.build().spans()]
    assert got == [tuple(e) for e in expected]
    assert b.build().spans() == []
