"""The CI script against a stand-in for make: it runs its stages in order,
says how long each took, and stops at the first that fails, with its exit
status and the times so far."""
import os
import pathlib
import re
import subprocess

import pytest

CI = pathlib.Path(__file__).resolve().parent.parent / ".ci" / "run"


def run_ci(tmp_path, fail=""):
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir(exist_ok=True)
    log = tmp_path / "make.log"
    log.write_text("")
    make = bin_dir / "make"
    make.write_text('#!/bin/sh\necho "$*" >> "$MAKE_LOG"\n[ "$*" != "$FAIL" ] || exit 3\necho "made $*"\n')
    make.chmod(0o755)
    env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}", MAKE_LOG=str(log), FAIL=fail)
    done = subprocess.run(["bash", CI], env=env, capture_output=True, text=True, timeout=60)
    return done, log.read_text().split("\n")[:-1]


def test_every_stage_runs_in_order_and_says_how_long_it_took(tmp_path):
    done, targets = run_ci(tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    assert targets[0] == "test" and "test-asan" in targets and "test-tsan" in targets
    lines = done.stdout.splitlines()
    for target in targets:
        began = lines.index(f"made {target}")
        assert re.fullmatch(rf"ci: stage 'make {target}' starts at \d\d:\d\d:\d\d UTC", lines[began - 1])
        assert re.fullmatch(rf"ci: stage 'make {target}' took \d+ min \d+ s", lines[began + 1])
    summary = lines[lines.index("ci: stage times") + 1:]
    assert [line.split()[1] for line in summary] == targets


@pytest.mark.parametrize("failing", ["test", "test-asan"])
def test_a_failing_stage_ends_the_run_with_its_status_and_the_times_so_far(tmp_path, failing):
    done, targets = run_ci(tmp_path, fail=failing)
    assert done.returncode == 3
    assert targets[-1] == failing
    summary = done.stdout[done.stdout.index("ci: stage times"):].splitlines()
    assert summary[-2].split()[1] == failing and summary[-2].endswith("FAILED")
    assert summary[-1] == f"ci: stage 'make {failing}' failed (exit 3)"
