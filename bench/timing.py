"""The one timer of the benchmarks: best seconds per call over several rounds."""
import time


def best_time(fn, rounds=5, number=1, min_time=0.0):
    """Best seconds per call of fn() over `rounds` rounds of `number` calls each.

    With min_time > 0, `number` first doubles until a round lasts at least min_time / 4, so
    that quick calls are not lost in the timer's resolution.
    """
    fn()  # warm up: first-call costs are not what is measured
    if min_time > 0:
        while True:
            t0 = time.perf_counter()
            for _ in range(number):
                fn()
            if time.perf_counter() - t0 >= min_time / 4:
                break
            number *= 2
    times = []
    for _ in range(rounds):
        t0 = time.perf_counter()
        for _ in range(number):
            fn()
        times.append((time.perf_counter() - t0) / number)
    return min(times)
