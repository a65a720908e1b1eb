"""Vorlet.parse per chat line beside what any native call costs in the same loop.

    python bench/bench_parse_line.py

Each row runs `[f(s) for s in lines]` over the 1 MB chat text of bench_legacy, one fresh str
per line (about 55 characters), and prints nanoseconds per line and the ratio against the
pure-Python reader. The floor rows come from bench/call_floor.c, compiled here into a
temporary directory: a METH_FASTCALL static method with one str argument that returns a cached
object (`empty`), also reads the str's kind, data and length (`read`), or also allocates an
instance as large as a Vorlet's (`alloc`); `object()` is the interpreter's own allocation.
Set PYTHONPATH to a build directory to measure that build instead of the installed module.
"""
import importlib.util
import pathlib
import subprocess
import sys
import sysconfig
import tempfile

BENCH = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))

import bench_goals  # noqa: E402
import bench_legacy  # noqa: E402
import vorlet  # noqa: E402


def load_call_floor(directory):
    """The probe module, compiled from call_floor.c with this interpreter's headers."""
    target = pathlib.Path(directory) / ("call_floor" + sysconfig.get_config_var("EXT_SUFFIX"))
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-I", sysconfig.get_paths()["include"],
                    str(BENCH / "call_floor.c"), "-o", str(target)], check=True)
    spec = importlib.util.spec_from_file_location("call_floor", target)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def per_line(loop, lines, rounds=21):
    """Best seconds per line of loop(batch), a fresh batch of the lines each round."""
    seconds = bench_goals.best_loop(loop, lambda: [bench_goals.fresh(s) for s in lines], rounds)
    return seconds / len(lines)


def calling(fn):
    return lambda b: [fn(s) for s in b]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        probe = load_call_floor(tmp).Probe
        for label, share in (("ASCII-heavy", 0.0), ("30% non-ASCII", 0.3)):
            lines = bench_legacy.chat_text(1_000_000, share).splitlines()
            python = per_line(calling(bench_legacy.py_parse), lines, rounds=3)
            print(f"per chat line ({label}, {len(lines)} lines); ratio: pure Python / row")
            cases = (
                ("Vorlet.parse", calling(vorlet.Vorlet.parse)),
                ("floor: empty static method", calling(probe.empty)),
                ("floor: + read the str", calling(probe.read)),
                ("floor: + allocate an instance", calling(probe.alloc)),
                ("floor: object()", lambda b: [object() for s in b]),
                ("floor: the loop alone", lambda b: [s for s in b]),
            )
            for name, loop in cases:
                t = per_line(loop, lines)
                print(f"  {name:<32} {t * 1e9:7.1f} ns   ratio {python / t:7.1f}x")
            print(f"  {'pure Python reader':<32} {python * 1e9:7.1f} ns")


if __name__ == "__main__":
    main()
