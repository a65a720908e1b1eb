"""The column functions: Arrow arrays in through the PyCapsule interface, equal to the per-row
functions row by row, for any number of threads; bad arrays refused before a byte is read; the
producer's array released exactly once; interrupts that end a long call."""
import copy
import ctypes
import importlib.util
import json
import os
import pathlib
import pickle
import signal
import threading
import time

import pytest
import vorlet
import vorlet_ext as ext

from nbt_encoder import nbt

pa = pytest.importorskip("pyarrow")
pl = pytest.importorskip("polars")

CORPUS = pathlib.Path(__file__).resolve().parent.parent / "bench" / "data" / "components.jsonl"
LANGUAGE = ext.Language({"chat.type.text": "<%s> %s", "multiplayer.player.joined": "%s joined"})
KEYBINDS = {"key.jump": "Space"}


def snbt(value):
    """SNBT of a decoded component: booleans as bytes, lists of one kind."""
    if isinstance(value, bool):
        return "1b" if value else "0b"
    if isinstance(value, (int, float)):
        return repr(value) + ("d" if isinstance(value, float) else "")
    if isinstance(value, str):
        return json.dumps(value)
    if isinstance(value, dict):
        return "{" + ",".join(f"{json.dumps(k)}:{snbt(v)}" for k, v in value.items()) + "}"
    if len({type(v) for v in value}) > 1:
        value = [v if isinstance(v, dict) else {"text": v} for v in value]
    return "[" + ",".join(snbt(v) for v in value) + "]"


@pytest.fixture(scope="module")
def corpus():
    """The benchmark's components in every form the columns read, with some rows null."""
    lines = CORPUS.read_text(encoding="utf-8").splitlines()[:1500]
    objects = [json.loads(line) for line in lines]
    legacy = [ext.to_legacy(ext.read_json(line)) for line in lines]
    forms = {"json": lines, "legacy": legacy, "snbt": [snbt(o) for o in objects],
             "nbt": [nbt(o) for o in objects]}
    for rows in forms.values():
        for i in range(0, len(rows), 11):
            rows[i] = None
    return forms


READERS = {"json": ext.read_json, "nbt": ext.read_nbt, "snbt": ext.read_snbt,
           "legacy": lambda text, **_: ext.read_legacy(text)}


def per_row(rows, write, form="json", **read):
    reader = READERS[form]
    if form == "legacy":
        read = {}
    return [None if r is None else write(reader(r, **read)) for r in rows]


def arrow(rows, form):
    return pa.array(rows, pa.binary() if form == "nbt" else pa.string())


# ---- results equal the per-row functions -----------------------------------------------------

WRITERS = [
    ("plain_text_column", {}, str),
    ("to_html_column", {"classes": True}, lambda v: ext.to_html(v, classes=True)),
    ("to_ansi_column", {"colors": "256"}, lambda v: ext.to_ansi(v, colors="256")),
    ("to_legacy_column", {"code_char": "&"}, lambda v: ext.to_legacy(v, code_char="&")),
    ("to_json_column", {}, lambda v: v.to_json()),
]


@pytest.mark.parametrize("form", ["json", "legacy", "nbt", "snbt"])
@pytest.mark.parametrize("name, options, write", WRITERS, ids=[w[0] for w in WRITERS])
def test_writers_equal_the_per_row_functions(corpus, form, name, options, write):
    rows = corpus[form]
    got = getattr(ext, name)(arrow(rows, form), form=form, language=LANGUAGE, keybinds=KEYBINDS,
                             **options)
    assert got.to_pylist() == per_row(rows, write, form, language=LANGUAGE, keybinds=KEYBINDS)


@pytest.mark.parametrize("code_char", ["§", "&"])
def test_strip_and_count_equal_the_per_row_functions(corpus, code_char):
    rows = [r if r is None else r.replace("§", code_char) for r in corpus["legacy"]]
    rows += ["§", "a§", "§§x", "&", "&&c", "é§lü😀", "&#ff0000red &x&1&2&3&4&5&6hex"]
    if code_char == "§":
        strip, count = vorlet.strip_codes, vorlet.count_visible_chars
    else:
        def strip(r):
            return str(ext.read_legacy(r, code_char="&"))

        def count(r):
            return len(strip(r))
    array = pa.array(rows)
    assert ext.strip_codes_column(array, code_char=code_char).to_pylist() == [
        None if r is None else strip(r) for r in rows]
    counts = ext.count_visible_column(array, code_char=code_char)
    assert counts.to_pylist() == [None if r is None else count(r) for r in rows]
    assert pa.array(counts).type == pa.int64()


# ---- what arrays are read ---------------------------------------------------------------------

ROWS = ["§cred §lbold", None, "plain", "", "日本語 §x😀", None, "§"]
STRIPPED = [None if r is None else vorlet.strip_codes(r) for r in ROWS]


@pytest.mark.parametrize("make, out_type", [
    (lambda: pa.array(ROWS), pa.string()),
    (lambda: pa.array(ROWS, pa.large_string()), pa.large_string()),
    (lambda: pa.array(ROWS, pa.string_view()), pa.large_string()),
    (lambda: pa.chunked_array([ROWS[:3], ROWS[3:3], ROWS[3:]]), pa.string()),
    (lambda: pl.Series(ROWS), pa.large_string()),
    (lambda: pa.table({"chat": ROWS})["chat"], pa.string()),
], ids=["string", "large_string", "string_view", "chunked", "polars", "table column"])
def test_every_string_layout(make, out_type):
    got = ext.strip_codes_column(make())
    assert got.to_pylist() == STRIPPED
    assert pa.array(got).type == out_type
    assert len(got) == len(ROWS)


def test_long_views_and_slices():
    # Views longer than 12 bytes point into data buffers; slices keep their offsets.
    rows = [f"§{i % 10}row number {i} of a long chat log" if i % 3 else None
            for i in range(5000)]
    for array in (pa.array(rows, pa.string_view()), pa.array(rows), pa.array(rows, pa.large_string())):
        for begin, end in ((0, 5000), (1, 4999), (1003, 1010), (2500, 2500)):
            sliced = array.slice(begin, end - begin)
            assert ext.strip_codes_column(sliced, threads=4).to_pylist() == [
                None if r is None else vorlet.strip_codes(r) for r in rows[begin:end]]


@pytest.mark.parametrize("rows", [[], [None], [None] * 100], ids=["empty", "one null", "all null"])
def test_empty_and_all_null(rows):
    for function in (ext.strip_codes_column, ext.count_visible_column, ext.to_json_column):
        got = function(pa.array(rows, pa.string()))
        assert got.to_pylist() == rows
        assert pa.array(got).null_count == len(rows)


def test_results_are_arrow_arrays_everywhere():
    got = ext.plain_text_column(pa.array(['{"text":"a"}', None, '"b"']))
    assert pa.array(got).to_pylist() == ["a", None, "b"]
    assert pa.chunked_array(got).to_pylist() == ["a", None, "b"]
    assert pl.Series(got).to_list() == ["a", None, "b"]
    # Exports share the buffers and outlive the column.
    first, second = pa.array(got), pa.array(got)
    del got
    assert first.equals(second) and first.to_pylist() == ["a", None, "b"]
    assert repr(ext.count_visible_column(pa.array(["§ca", None]))) == (
        "<ArrowColumn format='l' length=2 nulls=1>")


# ---- threads ----------------------------------------------------------------------------------

@pytest.mark.parametrize("form", ["json", "legacy", "nbt", "snbt"])
def test_same_result_for_any_thread_count(corpus, form):
    rows = corpus[form] * 8  # blocks enough for eight threads
    array = arrow(rows, form)
    for function in (ext.plain_text_column, ext.to_html_column, ext.to_json_column):
        results = [pa.array(function(array, form=form, language=LANGUAGE, threads=t))
                   for t in (1, 2, 8)]
        assert results[0].equals(results[1]) and results[0].equals(results[2])
    if form == "legacy":
        results = [pa.array(ext.strip_codes_column(array, threads=t)) for t in (1, 2, 8)]
        assert results[0].equals(results[1]) and results[0].equals(results[2])


def slow_rows(n):
    """Rows of a few milliseconds each: translations that use their argument twice, nested
    until they pass the reader's budget, so each row fails (null) after the same work."""
    component = "x"
    for _ in range(25):
        component = {"translate": "twice", "with": [component]}
    return pa.array([json.dumps(component)] * n)


TWICE = ext.Language({"twice": "%1$s%1$s"})


def test_the_interpreter_runs_other_threads_meanwhile():
    array = slow_rows(60)
    ticks = 0
    done = threading.Event()

    def count():
        nonlocal ticks
        while not done.is_set():
            ticks += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        start, before = time.perf_counter(), ticks
        assert ext.to_html_column(array, language=TWICE, errors="null", threads=1).to_pylist() == [
            None] * 60
        elapsed, ran = time.perf_counter() - start, ticks - before
    finally:
        done.set()
        counter.join()
    assert elapsed > 0.05 and ran > 1000  # with the lock held, the counter would stand still


def native_threads():
    return len(os.listdir("/proc/self/task"))


@pytest.mark.skipif(not os.path.isdir("/proc/self/task"), reason="needs /proc")
@pytest.mark.parametrize("threads", [1, 4])
def test_interrupt_ends_a_long_call(threads):
    array = slow_rows(2000)  # seconds of work
    before = native_threads()
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    start = time.perf_counter()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        ext.to_html_column(array, language=TWICE, errors="null", threads=threads)
    elapsed = time.perf_counter() - start
    timer.join()
    assert elapsed < 1.5
    assert native_threads() == before


# ---- row errors -------------------------------------------------------------------------------

def test_row_errors_name_the_row():
    rows = ['"fine"', None, '{"text":', '"also fine"', "[1,"]
    with pytest.raises(ValueError, match=r"^row 2: invalid JSON: .* at line 1 column 8$"):
        ext.plain_text_column(pa.array(rows))
    assert ext.plain_text_column(pa.array(rows), errors="null").to_pylist() == [
        "fine", None, None, "also fine", None]
    with pytest.raises(ValueError, match=r"^row 0: invalid NBT: "):
        ext.plain_text_column(pa.array([b"\x08\x00"]), form="nbt")
    with pytest.raises(ValueError, match=r"^row 1: invalid SNBT: "):
        ext.to_json_column(pa.array(['"a"', "{"]), form="snbt")


def test_rows_that_are_not_utf8():
    # pyarrow does not check bytes cast to string without validation.
    array = pa.array([b"ok", b"\xff\xfe", b"\xc3\xa9"], pa.binary()).view(pa.string())
    with pytest.raises(ValueError, match=r"^row 1: not valid UTF-8$"):
        ext.strip_codes_column(array)
    assert ext.strip_codes_column(array, errors="null").to_pylist() == ["ok", None, "é"]


# ---- refused arrays and arguments -------------------------------------------------------------

@pytest.mark.parametrize("value, call, message", [
    (pa.array([1, 2]), ext.strip_codes_column,
     "expected an Arrow array of strings (format 'u', 'U' or 'vu'), not one of format 'l'"),
    (pa.array([b"x"]), ext.plain_text_column,
     "expected an Arrow array of strings (format 'u', 'U' or 'vu'), not one of format 'z'"),
    (pa.array(["x"]).dictionary_encode(), ext.strip_codes_column,
     "expected an Arrow array of strings (format 'u', 'U' or 'vu'), not a dictionary-encoded "
     "one (indices of format 'i')"),
    (pa.array([["x"]]), ext.strip_codes_column,
     "expected an Arrow array of strings (format 'u', 'U' or 'vu'), not one of format '+l'"),
    (["x"], ext.strip_codes_column,
     "expected an Arrow array (an object with __arrow_c_array__ or __arrow_c_stream__), not "
     "'list'"),
])
def test_wrong_types(value, call, message):
    with pytest.raises(TypeError) as info:
        call(value)
    assert str(info.value) == message


def test_nbt_reads_bytes_only():
    with pytest.raises(TypeError, match=r"bytes for form='nbt' .*not one of format 'u'"):
        ext.plain_text_column(pa.array(["x"]), form="nbt")
    for binary in (pa.binary(), pa.large_binary(), pa.binary_view()):
        assert ext.plain_text_column(pa.array([nbt("hi")], binary), form="nbt").to_pylist() == ["hi"]


@pytest.mark.parametrize("call, message", [
    (lambda a: ext.plain_text_column(a, form="xml"),
     "form must be 'json', 'legacy', 'nbt' or 'snbt', not 'xml'"),
    (lambda a: ext.strip_codes_column(a, errors="ignore"), "errors must be 'raise' or 'null', not 'ignore'"),
    (lambda a: ext.strip_codes_column(a, threads=0), "threads must be a positive int or None, not 0"),
    (lambda a: ext.strip_codes_column(a, threads=2.0), "threads must be a positive int or None, not 2.0"),
    (lambda a: ext.to_json_column(a, version="1.21.5"),
     "version must be None, today's writer (no writer of another version exists yet), not '1.21.5'"),
    (lambda a: ext.to_legacy_column(a, version=765),
     "version must be None, today's writer (no writer of another version exists yet), not 765"),
])
def test_bad_arguments(call, message):
    with pytest.raises(ValueError) as info:
        call(pa.array(["x"]))
    assert str(info.value) == message


# ---- producers written by hand: malformed arrays and the release callback ---------------------

class ArrowSchema(ctypes.Structure):
    pass


class ArrowArray(ctypes.Structure):
    pass


RELEASE_SCHEMA = ctypes.CFUNCTYPE(None, ctypes.POINTER(ArrowSchema))
RELEASE_ARRAY = ctypes.CFUNCTYPE(None, ctypes.POINTER(ArrowArray))
ArrowSchema._fields_ = [
    ("format", ctypes.c_char_p), ("name", ctypes.c_char_p), ("metadata", ctypes.c_char_p),
    ("flags", ctypes.c_int64), ("n_children", ctypes.c_int64), ("children", ctypes.c_void_p),
    ("dictionary", ctypes.c_void_p), ("release", RELEASE_SCHEMA), ("private_data", ctypes.c_void_p)]
ArrowArray._fields_ = [
    ("length", ctypes.c_int64), ("null_count", ctypes.c_int64), ("offset", ctypes.c_int64),
    ("n_buffers", ctypes.c_int64), ("n_children", ctypes.c_int64),
    ("buffers", ctypes.POINTER(ctypes.c_void_p)), ("children", ctypes.c_void_p),
    ("dictionary", ctypes.c_void_p), ("release", RELEASE_ARRAY), ("private_data", ctypes.c_void_p)]

capsule_new = ctypes.pythonapi.PyCapsule_New
capsule_new.restype = ctypes.py_object
capsule_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]


class HandMade:
    """A producer of one array from raw buffers, counting the releases of what it gave."""

    def __init__(self, fmt, length, buffers, offset=0):
        self.releases = 0
        self.keep = [b if isinstance(b, (bytes, type(None))) else b for b in buffers]
        self.pointers = (ctypes.c_void_p * len(buffers))(
            *[None if b is None else ctypes.cast(ctypes.c_char_p(b), ctypes.c_void_p).value
              for b in buffers])

        def release_array(pointer):
            self.releases += 1
            pointer.contents.release = RELEASE_ARRAY()

        def release_schema(pointer):
            pointer.contents.release = RELEASE_SCHEMA()

        self.release_array, self.release_schema = RELEASE_ARRAY(release_array), RELEASE_SCHEMA(release_schema)
        self.schema = ArrowSchema(format=fmt, name=b"", release=self.release_schema)
        self.array = ArrowArray(length=length, null_count=0, offset=offset, n_buffers=len(buffers),
                                buffers=ctypes.cast(self.pointers, ctypes.POINTER(ctypes.c_void_p)),
                                release=self.release_array)

    def __arrow_c_array__(self, requested_schema=None):
        return (capsule_new(ctypes.addressof(self.schema), b"arrow_schema", None),
                capsule_new(ctypes.addressof(self.array), b"arrow_array", None))


def int32s(*values):
    return b"".join(v.to_bytes(4, "little", signed=True) for v in values)


@pytest.mark.parametrize("fmt, length, buffers, offset, message", [
    (b"u", 2, [None, int32s(0, 6, 3), b"abcdef"], 0, "row 1 reaches outside its buffers"),
    (b"u", 2, [None, int32s(-4, 2, 3), b"abcdef"], 0, "row 0 reaches outside its buffers"),
    (b"u", 2, [None, int32s(0, 2, 3, 1), b"abcdef"], 1, "row 1 reaches outside its buffers"),
    (b"u", 1, [None, int32s(0, 3), None], 0, "row 0 reaches outside its buffers"),
    (b"u", 1, [None, None, b"abc"], 0, "its offsets buffer is missing"),
    (b"u", 1, [None, int32s(0, 3)], 0, "it does not have 3 buffers"),
    (b"u", -1, [None, int32s(0), b""], 0, "its length or offset is negative or too large"),
    # A view of 20 bytes in buffer 0 (of 8 bytes), then one in buffer 3 (there is one).
    (b"vu", 1, [None, int32s(20, 0, 0, 0), b"12345678", (8).to_bytes(8, "little")], 0,
     "row 0 reaches outside its buffers"),
    (b"vu", 1, [None, int32s(13, 0, 3, 0), b"1234567890abcdef", (16).to_bytes(8, "little")], 0,
     "row 0 reaches outside its buffers"),
    (b"vu", 1, [None, int32s(-1, 0, 0, 0), b"", (0).to_bytes(8, "little")], 0,
     "row 0 reaches outside its buffers"),
])
def test_malformed_arrays_are_refused_and_released(fmt, length, buffers, offset, message):
    producer = HandMade(fmt, length, buffers, offset)
    with pytest.raises(ValueError) as info:
        ext.strip_codes_column(producer)
    assert str(info.value) == "malformed Arrow array: " + message
    assert producer.releases == 1


def test_release_is_called_after_the_call_only():
    producer = HandMade(b"u", 2, [None, int32s(0, 5, 8), b"\xc2\xa7chi!!!"])
    assert ext.strip_codes_column(producer, threads=1).to_pylist() == ["hi", "!!!"]
    assert producer.releases == 1
    # The arrays of a refused type are left to the producer: no release from here.
    refused = HandMade(b"i", 1, [None, int32s(7)])
    with pytest.raises(TypeError):
        ext.strip_codes_column(refused)
    assert refused.releases == 0


# ---- Language travels -------------------------------------------------------------------------

def test_language_pickles_and_copies_by_value():
    for language in (LANGUAGE, ext.Language({}), ext.Language({"a": "%1$s%1$s", "é": "😀"})):
        for made in (pickle.loads(pickle.dumps(language)), copy.copy(language),
                     copy.deepcopy(language)):
            assert made == language and made is not language
            assert list(made.items()) == list(language.items())


def test_a_dask_cluster_gives_the_single_process_result(tmp_path):
    pytest.importorskip("dask.dataframe")
    distributed = pytest.importorskip("distributed")
    path = pathlib.Path(__file__).resolve().parent.parent / "examples" / "dask_columns.py"
    spec = importlib.util.spec_from_file_location("dask_columns", path)
    example = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(example)
    log = example.write_log(tmp_path / "log", 6000, files=3)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            got = example.on_cluster(client, log)
    single = example.in_one_process(log)
    assert got.to_pylist() == single.to_pylist()
    # The table reached the workers: translated rows read as the patterns say.
    assert any(line.startswith("<") and "> " in line for line in single.to_pylist())
