# The two commands a developer needs: `make run` and `make test`.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
# The developer build allows WebDriver to drive its windows when a run asks (TUMBLORA_AUTOMATION=1),
# so `make test` runs the real-window tests; release builds leave the option off.
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUMBLORA_AUTOMATION=ON

# What install and package take: an optimised build without the test-only automation.
RELEASE_DIR ?= build-release
RELEASE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUMBLORA_AUTOMATION=OFF -DTUMBLORA_BUILD_BENCH=OFF \
	$(if $(UPDATE_PUBKEY),-DTUMBLORA_UPDATE_PUBKEY=$(UPDATE_PUBKEY))

FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: setup build build-asan build-release run test test-main test-asan bench format clean install uninstall package fuzz

setup:
	@bash tools/setup.sh

build: setup
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: setup
	@# The sanitizer run leaves out the window tests and the benchmarks: it builds neither.
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTUMBLORA_SANITIZE=ON \
		-DTUMBLORA_BUILD_GUI=OFF -DTUMBLORA_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)

build-release: setup
	@cmake -S . -B $(RELEASE_DIR) $(RELEASE_FLAGS) >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target tumblora engine_standin tumblora_resources release_sign release_icons

run: build
	@bash tools/run.sh $(BUILD_DIR)

test-main: build
	@bash tools/run-tests.sh $(BUILD_DIR) ""

test-asan: build-asan
	@bash tools/run-tests.sh $(ASAN_DIR) "gui|page|e2e"

test: test-main test-asan

# The measurement programs, each against its anchor measured beside it (not part of `make test`):
# fails when any misses its target. The windowed ones run under a virtual X server of their own.
bench: build
	@bash tools/run-benches.sh $(BUILD_DIR)

# Each libFuzzer harness for FUZZ_SECONDS (the test suite replays them in the builds above).
fuzz: setup
	@FUZZ_DIR=$(FUZZ_DIR) FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) bash tools/fuzz.sh

# Per-user install (no root): the version folders under ${XDG_DATA_HOME:-~/.local/share}/tumblora-app,
# the launcher ~/.local/bin/tumblora, a desktop entry and icons. See tools/release/layout.sh.
install: build-release
	@bash tools/release/install.sh $(RELEASE_DIR)

uninstall:
	@bash tools/release/uninstall.sh

# The signed update package and manifest, in $(RELEASE_DIR)/package:
#   make package SIGNING_KEY=/path/to/secret.key [PACKAGE_URL=https://host/path]
package: build-release
	@bash tools/release/package.sh $(RELEASE_DIR) "$(SIGNING_KEY)" $(RELEASE_DIR)/package $(PACKAGE_URL)

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(RELEASE_DIR)
