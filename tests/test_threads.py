"""Many Python threads parsing, reading JSON, measuring and rendering at once on one shared
FontSystem and shared Vorlet objects: every thread gets the serial results, nothing crashes.

Sharing a FontSystem is safe only because each call holds the interpreter lock throughout (the
faces' glyph slots are shared); a very short switch interval makes threads hand the lock over
between calls as often as possible."""
import sys
import threading

import pytest
import vorlet
import vorlet_ext as ext

FS = vorlet.FontSystem.modern()
TEXTS = ["§cHello §lWorld", "§x§k中文😀\nline", "plain " * 30, "a§", "§6§lgold§r §o§9it"]
SHARED = [vorlet.Vorlet.parse(t) for t in TEXTS]
JSON = [v.to_json() for v in SHARED] + ['{"text":"x","extra":[1,', '[' * 200]
OPTIONS = [vorlet.LayoutOptions(8.0), vorlet.LayoutOptions(12.0, 40.0, True),
           vorlet.LayoutOptions(float("nan"), float("inf"), True)]


def outcome(f, *args):
    try:
        return f(*args)
    except ValueError as e:
        return ("ValueError", str(e))


LANG = ext.Language({"chat.type.text": "<%s> %s", "r": "%1$s%1$s", "bad": "%"})
EXT_JSON = JSON + ['{"translate":"chat.type.text","with":[{"text":"a","color":"red"},'
                   '{"translate":"r","with":["§lb"]}]}', '{"translate":"bad"}']
SNBT = ["[{text:'x',color:gold},'y',1b]", "{translate:'r',with:[{text:'z',bold:1b}]}", "{a:"]
NBT = [bytes.fromhex("0800026869"), bytes.fromhex("0a0800047465787400025374010004626f6c6401"
                                                 "0900056578747261080000000100016100"), b"\x0a"]
OBJECTS = [{"translate": "chat.type.text", "with": ["a", {"text": "b", "bold": 1}]},
           ["x", {"text": "y", "color": "#123456"}], {"extra": [1j]}]


def ext_outcome(f, *args, **kwargs):
    try:
        return f(*args, **kwargs).to_json()
    except (ValueError, TypeError) as e:
        return (type(e).__name__, str(e))


# Each job reads only shared objects and returns plain values to compare.
JOBS = (
    [lambda t=t: outcome(lambda: vorlet.Vorlet.parse(t).to_json()) for t in TEXTS]
    + [lambda j=j: outcome(lambda: vorlet.Vorlet.parse_json(j).to_legacy()) for j in JSON]
    + [lambda v=v: (v.to_json(), v.plain_text(), repr(v.spans())) for v in SHARED]
    + [lambda t=t: (FS.measure(t, 9.0), FS.measure(t, 31.5), vorlet.strip_codes(t),
                    vorlet.count_visible_chars(t)) for t in TEXTS]
    + [lambda v=v, o=o: vorlet.render(FS, v, 48, 40, o).data() for v in SHARED for o in OPTIONS]
    + [lambda v=v: v.add("x").bold().color("gold").then("y").build().to_json() for v in SHARED]
    # vorlet_ext on the same shared objects and one shared Language
    + [lambda j=j: ext_outcome(ext.read_json, j, language=LANG, keybinds={"k": "v"})
       for j in EXT_JSON]
    + [lambda t=t: ext_outcome(ext.read_snbt, t, language=LANG) for t in SNBT]
    + [lambda b=b: ext_outcome(ext.read_nbt, memoryview(b), language=LANG) for b in NBT]
    + [lambda o=o: ext_outcome(ext.read_component, o, language=LANG) for o in OBJECTS]
    + [lambda t=t: (ext_outcome(ext.read_legacy, t, code_char="&"), ext.read_minimessage(t).to_json())
       for t in TEXTS]
    + [lambda v=v: (ext.to_legacy(v, code_char="&"), ext.to_html(v, classes=True), ext.to_ansi(v),
                    ext.to_minimessage(v)) for v in SHARED]
    + [lambda: (LANG["r"], LANG.get("x"), "bad" in LANG, LANG.items(), LANG == LANG)]
    + [lambda v=v: (ext.measure(FS, v, size=9.0, max_width=40.0),
                    bytes(memoryview(ext.render(FS, v, size=12.0, scale=2, align="center",
                                                obfuscated_seed=3))))
       for v in SHARED]
)


@pytest.fixture
def fast_switching():
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(old)


def test_threads_match_serial(fast_switching):
    expected = [job() for job in JOBS]
    threads_n, rounds = 8, 6
    start = threading.Barrier(threads_n)
    results = [None] * threads_n
    errors = []

    def worker(k):
        try:
            start.wait()
            got = []
            for r in range(rounds):
                # Each thread walks the jobs from its own offset so different calls overlap.
                order = [(i + k * 7 + r) % len(JOBS) for i in range(len(JOBS))]
                got.append({i: JOBS[i]() for i in order})
            results[k] = got
        except BaseException as e:  # the internal error derives from BaseException
            errors.append(e)

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(threads_n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    for got in results:
        for round_results in got:
            assert [round_results[i] for i in range(len(JOBS))] == expected


def test_shared_builder_moves_once(fast_switching):
    """Threads racing on one builder: exactly one call takes its state, the rest get empties."""
    b = SHARED[0].add("z")
    out = []
    barrier = threading.Barrier(8)

    def worker():
        barrier.wait()
        out.append(b.build().to_json())

    threads = [threading.Thread(target=worker) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    full = SHARED[0].add("z").build().to_json()
    assert sorted(out) == sorted([full] + [vorlet.Vorlet().to_json()] * 7)
