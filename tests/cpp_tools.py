"""The C++ test tools that some Python tests drive as subprocesses."""
import os
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent


def cpp_tool(name):
    """Path of a tool built under tests/cpp; fails when TESSIVOR_BUILD_DIR names
    a build without it, skips when no build tree holds it."""
    build = os.environ.get("TESSIVOR_BUILD_DIR")
    candidates = [pathlib.Path(build)] if build else [ROOT / "build" / "release", ROOT / "build" / "dev"]
    for folder in candidates:
        path = folder / "tests" / "cpp" / name
        if path.exists():
            return path
    if build:
        pytest.fail(f"{name} not built in {build}")
    pytest.skip("the C++ test tools are not built")
