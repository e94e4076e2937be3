# Front door: `make` builds into build/, `make test` runs every test, `make demo` runs the system.
# Each target installs the Debian packages it needs when they are missing.

BUILD ?= build
PYTHON := /usr/bin/python3
CMAKE_FLAGS ?=

.PHONY: all build deps configure test unit e2e demo bench fuzz clean

all: build

deps:
	./scripts/install-deps.sh build vdm

$(BUILD)/CMakeCache.txt: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j2

# Unit tests (GoogleTest through ctest), then end-to-end tests (pytest) on the real programs.
test: build
	./scripts/install-deps.sh test
	cd $(BUILD) && ctest --output-on-failure -j2
	$(PYTHON) -m pytest -q tests

unit: build
	cd $(BUILD) && ctest --output-on-failure -j2

e2e: build
	./scripts/install-deps.sh test
	$(PYTHON) -m pytest -q tests

demo: build
	./scripts/demo.sh

bench: build
	./scripts/install-deps.sh test
	./bench/run.sh

# Fuzzing of the host's readers (clang, libFuzzer, sanitizers) in its own
# build; each harness runs FUZZ_SECONDS.
FUZZ_SECONDS ?= 180
fuzz:
	./scripts/install-deps.sh build fuzz
	cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j2
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run.sh

clean:
	rm -rf $(BUILD) build-fuzz
