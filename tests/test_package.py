"""What the module says about its package."""
import pathlib
import tomllib

import _tessivor_core as tc

PYPROJECT = pathlib.Path(__file__).resolve().parent.parent / "pyproject.toml"


def test_version_is_the_package_version_and_stays_out_of_all():
    with PYPROJECT.open("rb") as f:
        version = tomllib.load(f)["project"]["version"]
    assert tc.__version__ == version
    assert "__version__" not in tc.__all__
