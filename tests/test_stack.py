"""Documents as deep as the reader accepts, read on the smallest thread stack Python allows: the
component walk keeps its own stack, so nesting cannot exhaust the machine's."""
import threading

import pytest
import vorlet
from conftest import span_rows

SMALLEST_STACK = 32768
NONE = (False,) * 5
BOLD = (True,) + (False,) * 4

DEEP = [
    # 63 components nested through "extra" spend 126 levels.
    ('{"color":"red","extra":[' * 63 + '"x"' + "]}" * 63, [("x", "red", NONE)]),
    # 127 arrays: the deepest document there is.
    ("[" * 127 + '"x"' + "]" * 127, [("x", None, NONE)]),
    # 125 arrays, a component and its "extra": 127 levels, text on the way down and at the bottom.
    ("[" * 125 + '{"text":"a","bold":true,"extra":["b"]}' + "]" * 125,
     [("a", None, BOLD), ("b", None, BOLD)]),
]


def on_small_stack(call):
    """call()'s result or exception, from a thread with the smallest stack."""
    outcome = {}

    def run():
        try:
            outcome["result"] = call()
        except BaseException as e:  # handed back to the test thread
            outcome["error"] = e

    previous = threading.stack_size(SMALLEST_STACK)
    try:
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    if "error" in outcome:
        raise outcome["error"]
    return outcome["result"]


@pytest.mark.parametrize("text, spans", DEEP)
def test_deepest_documents_read_on_the_smallest_stack(text, spans):
    assert span_rows(on_small_stack(lambda: vorlet.Vorlet.parse_json(text))) == spans
