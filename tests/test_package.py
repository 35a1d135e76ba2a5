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


def test_installed_distribution_carries_stubs_licences_and_metadata():
    """The wheel pip installed (make demo and make test install one)."""
    import importlib.metadata

    import pytest
    try:
        dist = importlib.metadata.distribution("tessivor-core")
    except importlib.metadata.PackageNotFoundError:
        pytest.skip("tessivor-core is not installed in this environment (the module comes from a build tree)")
    files = {str(f) for f in dist.files}
    assert {"_tessivor_core.pyi", "_tessivor_core-stubs/__init__.pyi"} <= files
    licences = {f.rsplit("/", 1)[-1] for f in files if "/licenses/" in f}
    assert licences == {"LICENSE", "DejaVuSans-LICENSE.txt", "FiraMath-LICENSE.txt", "LiberationSans-LICENSE.txt",
                        "STIXTwoMath-LICENSE.txt"}
    meta = dist.metadata
    assert meta["License"] == "MIT"
    assert meta["Requires-Python"] == ">=3.11"
    assert "License :: OSI Approved :: MIT License" in meta.get_all("Classifier")
    assert meta["Description-Content-Type"] == "text/markdown" and "make demo" in meta["Description"]
