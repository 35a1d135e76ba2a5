"""Fixtures shared by several test files."""
import pytest

import _tessivor_core as tc


@pytest.fixture
def builtin_body_face():
    """The body faces are the built-in Liberation Sans, whatever the host has,
    and math uses the default "sans" set; both settings are restored after."""
    tc.set_sans_serif(["No Such Family"])
    tc.set_mathtext_fontset("sans")
    yield
    tc.set_sans_serif([])
    tc.set_mathtext_fontset("sans")
