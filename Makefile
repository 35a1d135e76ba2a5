# The two commands of the README: `make demo` renders the gallery into out/,
# `make test` runs the whole suite (C++ unit tests, then pytest). Each installs
# what is missing first.
PYTHON ?= python3
BUILD_DIR ?= build/release
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(shell nproc)

.PHONY: deps build demo test test-asan bench

deps:
	bash scripts/install-deps

build: deps
	$(PYTHON) -m pip install --no-build-isolation --no-deps -q \
	  -Cbuild-dir=$(BUILD_DIR) -Ccmake.define.TESSIVOR_TESTS=ON .

demo: build
	$(PYTHON) examples/gallery.py out

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(CMAKE_BUILD_PARALLEL_LEVEL)
	TESSIVOR_BUILD_DIR=$(abspath $(BUILD_DIR)) $(PYTHON) -m pytest -q tests

# The suite under AddressSanitizer and UndefinedBehaviorSanitizer, from a
# build of its own (nothing is installed).
test-asan: deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVOR_TESTS=ON -DTESSIVOR_SANITIZE=ON
	cmake --build build/asan
	ctest --test-dir build/asan --output-on-failure -j $(CMAKE_BUILD_PARALLEL_LEVEL)
	ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$$($(CXX) -print-file-name=libasan.so) $$($(CXX) -print-file-name=libubsan.so)" \
	  PYTHONPATH=$(abspath build/asan/py) TESSIVOR_BUILD_DIR=$(abspath build/asan) \
	  $(PYTHON) -m pytest -q -p no:cacheprovider tests

bench: build
	for b in bench/*.py; do $(PYTHON) $$b; done
