"""Many Python threads parsing, reading JSON, measuring and rendering at once on one shared
FontSystem and shared Vorlet objects: every thread gets the serial results, nothing crashes.

Sharing a FontSystem is safe only because each call holds the interpreter lock throughout (the
faces' glyph slots are shared); a very short switch interval makes threads hand the lock over
between calls as often as possible."""
import sys
import threading

import pytest
import vorlet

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


# Each job reads only shared objects and returns plain values to compare.
JOBS = (
    [lambda t=t: outcome(lambda: vorlet.Vorlet.parse(t).to_json()) for t in TEXTS]
    + [lambda j=j: outcome(lambda: vorlet.Vorlet.parse_json(j).to_legacy()) for j in JSON]
    + [lambda v=v: (v.to_json(), v.plain_text(), repr(v.spans())) for v in SHARED]
    + [lambda t=t: (FS.measure(t, 9.0), FS.measure(t, 31.5), vorlet.strip_codes(t),
                    vorlet.count_visible_chars(t)) for t in TEXTS]
    + [lambda v=v, o=o: vorlet.render(FS, v, 48, 40, o).data() for v in SHARED for o in OPTIONS]
    + [lambda v=v: v.add("x").bold().color("gold").then("y").build().to_json() for v in SHARED]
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
