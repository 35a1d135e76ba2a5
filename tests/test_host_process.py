"""The module is a guest in the host's process: an export changes none of the allocator's settings (each export
is watched through a shim over mallopt preloaded into a child), a host's freed memory goes back to the system
as it would without the module, and the pool's thread-count setting bounds the module's own work only."""
import json
import os
import shutil
import subprocess

import pytest

from child_process import run_python, usable_processors
from cpp_tools import cpp_tool

UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")

# Every export, the raster ones large enough to be banded and to use the kept buffers.
EXPORTS = """
import json, math, os, sys
import _tessivor_core as tc
result = None
s = tc.Scene(864, 648)
s.add_path([(i * 864 / 5000, 324 + 300 * math.sin(i * 0.37)) for i in range(5001)], stroke_color=(31, 119, 180, 255),
           stroke_width=0.8)
s.add_image(bytes(range(256)) * 3 * 256, 256, 256, 10, 10, 400, 300)
s.add_text(20, 40, "Guest", 24)
small = tc.Scene(200, 150)
small.add_path([(0, 0), (200, 150)], stroke_color=(0, 0, 0, 255))
for _ in range(2):
    s.to_png(dpi=200)
    s.to_pdf()
    s.to_svg()
    tc.scenes_to_gif([small, small], 1.0, 10)
    tc.scenes_to_apng([small, small], 72, 1, 10)
"""

SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
int mallopt(int param, int value) {
    int (*next)(int, int) = (int (*)(int, int))dlsym(RTLD_NEXT, "mallopt");
    fprintf(stderr, "mallopt(%d, %d)\n", param, value);
    return next ? next(param, value) : 0;
}
__attribute__((constructor)) static void loaded(void) { fprintf(stderr, "mallopt shim loaded\n"); }
"""


def test_no_export_calls_mallopt(tmp_path):
    compiler = shutil.which(os.environ.get("CC", "cc"))
    if not compiler:
        pytest.skip("no C compiler for the shim")
    (tmp_path / "shim.c").write_text(SHIM)
    shim = tmp_path / "mallopt_shim.so"
    subprocess.run([compiler, "-shared", "-fPIC", "-o", str(shim), str(tmp_path / "shim.c"), "-ldl"], check=True)
    # The shim first, so that it sees the calls even where a sanitizer's runtime is preloaded too.
    env = {"LD_PRELOAD": " ".join([str(shim), os.environ.get("LD_PRELOAD", "")]).strip(),
           "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "detect_leaks=0") + ":verify_asan_link_order=0"}
    _, _, stderr = run_python(EXPORTS, env=env, timeout=300)
    assert "mallopt shim loaded" in stderr
    assert "mallopt(" not in stderr, stderr[-2000:]


HOST_FREES = """
import ctypes
libc = ctypes.CDLL(None)
libc.malloc.restype = ctypes.c_void_p
libc.malloc.argtypes = [ctypes.c_size_t]
libc.free.argtypes = [ctypes.c_void_p]

def rss_mib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20

# The host's own buffers, three of 20 MiB, written and freed.
before = rss_mib()
blocks = [libc.malloc(20 << 20) for _ in range(3)]
for b in blocks:
    ctypes.memset(b, 1, 20 << 20)
for b in blocks:
    libc.free(b)
result = rss_mib() - before
"""


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's allocator keeps freed memory by its own rules")
def test_a_host_gets_its_freed_memory_back_after_an_export():
    kept, _, _ = run_python(EXPORTS + HOST_FREES, timeout=300)
    assert kept < 5, kept


@pytest.mark.parametrize("threads", ["1", "2"])
def test_the_pool_setting_leaves_a_host_arena_unbounded(threads):
    wanted = min(usable_processors(), 4)
    if wanted <= int(threads):
        pytest.skip("too few processors to tell")
    proc = subprocess.run([cpp_tool("pool_host_tool"), str(wanted)], env=dict(os.environ, TESSIVOR_NUM_THREADS=threads),
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    seen = json.loads(proc.stdout)
    assert seen["module_threads"] == int(threads)
    assert seen["host_threads"] == wanted
    assert seen["limit"] >= usable_processors()
