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


def usable_processors():
    """The processors this process may run on (its affinity mask, as a container's cpuset or
    taskset leaves it), which is what the module's pool sizes itself to; os.cpu_count() counts
    the machine's."""
    if hasattr(os, "process_cpu_count"):
        return os.process_cpu_count() or 1
    return len(os.sched_getaffinity(0))


def asan_without_quarantine():
    """ASAN_OPTIONS under which the address sanitizer reuses freed memory at once instead of
    holding it back, where it would count against a memory limit or bound (ignored without the
    sanitizer)."""
    return os.environ.get("ASAN_OPTIONS", "detect_leaks=0") + ":quarantine_size_mb=0"


def run_python(script, *, env=None, unset=(), cwd=None, timeout=60):
    """Runs script in a fresh interpreter that imports this build of the module; returns (result,
    stdout, stderr), where result is the JSON value the script left in `result`. A crash, an abort
    or a timeout fails the test with the child's stderr."""
    environ = {k: v for k, v in os.environ.items() if k not in unset}
    environ.update(env or {})
    environ["PYTHONPATH"] = MODULE_DIR + os.pathsep + environ.get("PYTHONPATH", "")
    environ.setdefault("OPENBLAS_NUM_THREADS", "1")
    marker = "@@RESULT@@"
    script += f"\nsys.stdout.write({marker!r} + json.dumps(result))\n"
    try:
        proc = subprocess.run([sys.executable, "-c", script], env=environ, cwd=cwd, capture_output=True, text=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        pytest.fail(f"child did not finish within {timeout} s")
    assert proc.returncode == 0, f"exit status {proc.returncode}: {proc.stderr[-2000:]}"
    out, _, payload = proc.stdout.rpartition(marker)
    return json.loads(payload), out, proc.stderr


def run_child(code, *, timeout=60, env=None):
    """Runs code after CHILD_PRELUDE in a fresh interpreter; returns the JSON value it left in `result`."""
    return run_python(CHILD_PRELUDE + textwrap.dedent(code), env=env, timeout=timeout)[0]


def run_fresh(code, env=None, unset=(), cwd=None):
    """Runs code in a new interpreter with a process-wide state of its own (fonts, threads);
    returns (result, stdout, stderr)."""
    return run_python("import json, sys\nimport _tessivor_core as tc\nresult = None\n" + code, env=env,
                      unset=unset, cwd=cwd)
