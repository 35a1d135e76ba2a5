"""The type stubs describe the built module: mypy's stubtest compares every
name, signature and default of the stub with the module as imported."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

STUB = pathlib.Path(__file__).resolve().parent.parent / "py" / "_tessivor_core.pyi"


def run_mypy_tool(args, tmp_path):
    pytest.importorskip("mypy")
    stubs = tmp_path / "stubs"
    stubs.mkdir()
    shutil.copy(STUB, stubs / "_tessivor_core.pyi")
    env = dict(os.environ, MYPYPATH=str(stubs))
    return subprocess.run([sys.executable, "-m", *args], cwd=tmp_path, env=env, capture_output=True, text=True,
                          timeout=300)


def test_stubtest_finds_the_stub_and_the_module_in_agreement(tmp_path):
    result = run_mypy_tool(["mypy.stubtest", "_tessivor_core"], tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_the_stub_types_a_caller(tmp_path):
    """A type checker using the stub accepts good calls and flags bad ones."""
    (tmp_path / "caller.py").write_text(
        "import _tessivor_core as tc\n"
        "s = tc.Scene(100, 50)\n"
        "s.add_path([(0.0, 0.0), (10.0, 5.0)], stroke_color=(0, 0, 0, 255))\n"
        "png: bytes = s.to_png(dpi=96)\n"
        "layout = tc.solve_layout(100, 50, 1, 1, [])\n"
        "x1: float = layout.axes[0].plot.x1\n"
        "ticks: list[tuple[float, str]] = tc.nice_ticks(0, 1)\n"
        "svg: bytes = s.to_svg()\n"
        "s.add_text(0, 0, 'a', 10, color=(0, 0, 0))\n", encoding="utf-8")
    result = run_mypy_tool(["mypy", "--strict", "--cache-dir", str(tmp_path / "cache"), "caller.py"], tmp_path)
    errors = [line for line in result.stdout.splitlines() if ": error:" in line]
    assert [line.split(":")[1] for line in errors] == ["8", "9"], result.stdout
