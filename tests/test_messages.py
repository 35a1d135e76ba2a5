"""The module's texts are its own: no diagnostic it can print or raise is
worded in another language runtime's vocabulary."""
import pathlib

import _tessivor_core as tc

FOREIGN = [b"Box<dyn Any>", b"explicit panic", b"panicked at", b"RUST_BACKTRACE", b"called `Option::unwrap()`",
           b"called `Result::unwrap()`"]


def test_no_message_text_comes_from_another_runtime():
    data = pathlib.Path(tc.__file__).read_bytes()
    assert [text for text in FOREIGN if text in data] == []
