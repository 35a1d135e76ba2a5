"""Timing shared by the benchmarks."""
import time


def best(fn, repeat=3):
    """The fastest of `repeat` runs of fn(), and the last result."""
    times, out = [], None
    for _ in range(repeat):
        t0 = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t0)
    return min(times), out
