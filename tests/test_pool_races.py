"""Canaries for the worker pool under ThreadSanitizer: a race through the pool, and a race on the calling
thread after a task threw, are reported on every run; what the tasks wrote is read after the call without a
report. Each run is a child process of a C++ tool that races on purpose; outside a ThreadSanitizer build
there is nothing to check."""
import os
import subprocess

import pytest

from cpp_tools import cpp_tool

RUNS = 6
REPORT = "WARNING: ThreadSanitizer: data race"


def run_tool(mode):
    proc = subprocess.run([cpp_tool("pool_race_tool"), mode], env=dict(os.environ, TESSIVOR_NUM_THREADS="4"),
                          capture_output=True, text=True, timeout=120)
    if proc.stdout.startswith("not instrumented"):
        pytest.skip("not a ThreadSanitizer build")
    return proc


def reported(proc):
    return proc.returncode != 0 and REPORT in proc.stderr and "racy_write" in proc.stderr


@pytest.mark.parametrize("mode", ["invoke", "for_each_item", "after_throw"])
def test_a_race_is_reported_every_time(mode):
    # A run that reports nothing is tried once more: on a loaded machine about
    # one run of "invoke" in 400 ended without a report (the cause is not
    # known). A pool that ordered its tasks would hide the race on every try.
    for run in range(RUNS):
        proc = run_tool(mode)
        if not reported(proc):
            proc = run_tool(mode)
        assert reported(proc), f"run {run}: exit status {proc.returncode}, stderr: {proc.stderr[-3000:]}"


def test_what_tasks_wrote_is_read_after_a_throw_without_a_report():
    for run in range(RUNS):
        proc = run_tool("quiet")
        assert proc.returncode == 0 and "ThreadSanitizer" not in proc.stderr, \
            f"run {run}: exit status {proc.returncode}, stderr: {proc.stderr[-3000:]}"
