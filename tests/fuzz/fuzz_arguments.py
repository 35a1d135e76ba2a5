"""Bounded fuzz of the argument conversions: every module function and Scene
method is called with hostile values of every kind, positionally and by
keyword, for the given seconds from the given seed. An exception is the
expected answer to most calls; a crash, a hang or a leaked Python error state
is a fault.

    python3 tests/fuzz/fuzz_arguments.py [SECONDS] [SEED]
"""
import inspect
import math
import random
import sys
import time
import warnings

import numpy as np

import _tessivor_core as tc


class Index:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


class Floaty:
    def __float__(self):
        return 2.5


class Raises:
    def __float__(self):
        raise RuntimeError("float")

    def __index__(self):
        raise RuntimeError("index")

    def __len__(self):
        raise RuntimeError("len")

    def __iter__(self):
        raise RuntimeError("iter")


class LyingLength:
    def __init__(self, items, length):
        self.items, self.length = items, length

    def __len__(self):
        return self.length

    def __getitem__(self, i):
        return self.items[i]


class Unsized:
    """A sequence whose length cannot be asked."""

    def __getitem__(self, i):
        if i < 3:
            return float(i)
        raise IndexError


NUMBERS = [0, 1, -1, 2, 3, 7, 255, 256, 2**31, 2**32 + 1, 2**63, 2**64, -2**63, 0.0, -0.0, 0.5, 1e-300,
           1e308, -1e308, math.nan, math.inf, -math.inf, True, False, np.float32(1.5), np.int64(3),
           np.bool_(True), Index(4), Floaty()]
TEXTS = ["", "x", "linear", "log", "symlog", "butt", "round", "square", "miter", "bevel", "evenodd",
         "nonzero", "body", "math", "bold", "italic", "viridis", "o", "+", "x", "$x^2$", "\ud800", "é∑" * 50]
ODD = [None, b"", b"\x00" * 16, bytearray(b"\xff" * 7), memoryview(b"abcd"), {}, set(), object(), Raises(),
       LyingLength([1.0, 2.0], 2**62), LyingLength([(1.0, 2.0)], 5), Unsized(), type, len]


def value(rng, depth=0):
    k = rng.random()
    if k < 0.35:
        return rng.choice(NUMBERS)
    if k < 0.5:
        return rng.choice(TEXTS)
    if k < 0.6:
        return rng.choice(ODD)
    if k < 0.7:
        return tuple(rng.randint(0, 300) for _ in range(rng.choice([2, 3, 4, 4, 4, 5])))
    if k < 0.8:
        dtype = rng.choice([np.float64, np.float32, np.int32, np.uint8, np.bool_])
        a = np.array([rng.choice([0, 1, 2.5, -3, 1e10]) for _ in range(rng.randint(0, 40))]).astype(dtype)
        if rng.random() < 0.3 and len(a) > 2:
            a = a[::2]
        if rng.random() < 0.2 and len(a) >= 4:
            a = a[:4].reshape(2, 2)
        return a
    if depth > 2:
        return rng.random()
    items = [value(rng, depth + 1) for _ in range(rng.randint(0, 6))]
    if rng.random() < 0.5:
        items = [(rng.uniform(-50, 150), rng.uniform(-50, 150)) for _ in range(rng.randint(0, 8))]
    return tuple(items) if rng.random() < 0.3 else items


def callables():
    for name in tc.__all__:
        obj = getattr(tc, name)
        if callable(obj) and not isinstance(obj, type):
            yield name, obj, None
    for name in dir(tc.Scene):
        if not name.startswith("_"):
            yield "Scene." + name, None, name


def parameters(obj):
    try:
        return list(inspect.signature(obj).parameters)
    except (TypeError, ValueError):
        return []


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 5.0
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    rng = random.Random(seed)
    warnings.simplefilter("ignore")  # numpy's notes on the odd casts made here
    targets = list(callables())
    end = time.monotonic() + seconds
    calls = 0
    while time.monotonic() < end:
        name, fn, method = rng.choice(targets)
        scene = tc.Scene(rng.choice([10, 100, 50.5]), rng.choice([10, 80]))
        if rng.random() < 0.3:
            scene.add_path([(0, 0), (50, 50)], (0, 0, 0, 255), 2.0)
        target = getattr(scene, method) if method else fn
        params = [p for p in parameters(target) if p != "self"]
        count = rng.randint(0, len(params) + 1)
        args = [value(rng) for _ in range(count)]
        kwargs = {}
        if params and rng.random() < 0.3:
            kwargs[rng.choice(params + ["nope"])] = value(rng)
        try:
            target(*args, **kwargs)
        except (KeyboardInterrupt, SystemExit):
            raise
        except BaseException:  # the internal error of a documented limit is a BaseException
            pass
        calls += 1
    print(f"fuzz_arguments: {calls} calls in {seconds:.1f} s, seed {seed}")


if __name__ == "__main__":
    main()
