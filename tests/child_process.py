"""Test code run in a fresh interpreter, for faults that would take the test
process down: a crash, an abort, a hang or memory without bound. The child may
cap its own address space (limit_address_space) and hands back a JSON value."""
import json
import os
import subprocess
import sys
import textwrap

import pytest

from text_fixtures import MODULE_DIR

CHILD_PRELUDE = """
import json, math, os, resource, sys, time
import _tessivor_core as tc

def vm_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")

def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

def limit_address_space(extra_mb):
    # Room for extra_mb more of address space than the process holds now.
    cap = vm_bytes() + extra_mb * 2**20
    resource.setrlimit(resource.RLIMIT_AS, (cap, cap))

result = None
"""


def asan_without_quarantine():
    """ASAN_OPTIONS under which the address sanitizer reuses freed memory at once instead of
    holding it back, where it would count against a memory limit or bound (ignored without the
    sanitizer)."""
    return os.environ.get("ASAN_OPTIONS", "detect_leaks=0") + ":quarantine_size_mb=0"


def run_child(code, *, timeout=60, env=None):
    """Runs code after CHILD_PRELUDE in a fresh interpreter; returns the JSON value it left in `result`.
    A crash, an abort or a timeout fails the test with the child's stderr."""
    environ = dict(os.environ)
    environ.update(env or {})
    environ["PYTHONPATH"] = MODULE_DIR + os.pathsep + environ.get("PYTHONPATH", "")
    environ.setdefault("OPENBLAS_NUM_THREADS", "1")
    script = CHILD_PRELUDE + textwrap.dedent(code) + "\nsys.stdout.write('@@' + json.dumps(result))\n"
    try:
        proc = subprocess.run([sys.executable, "-c", script], env=environ, capture_output=True, text=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        pytest.fail(f"child did not finish within {timeout} s")
    assert proc.returncode == 0, f"exit status {proc.returncode}: {proc.stderr[-2000:]}"
    return json.loads(proc.stdout.rpartition("@@")[2])
