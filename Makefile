# Front door: `make` builds into build/, `make test` runs every test, `make demo` runs the system.
# Each target installs the Debian packages it needs when they are missing.

BUILD ?= build
PYTHON := /usr/bin/python3
CMAKE_FLAGS ?=

.PHONY: all build deps configure test unit e2e demo bench reliability clean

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

# Load and fault scenarios on whole nodes, with a table of the results.
reliability: build
	./scripts/install-deps.sh test
	$(PYTHON) tests/reliability/run.py

clean:
	rm -rf $(BUILD)
