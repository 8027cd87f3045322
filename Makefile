# Thin wrapper over CMake + Ninja.
#   make run   installs what is missing, builds (release with debug info) and runs the demo
#   make package  builds the .deb (build/release/vistaloom_*.deb)
#   make test  installs what is missing and runs every test through CTest twice: built with
#              sanitizers, and built optimised as users get it (without debug information)
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
OPTIMISED_TEST_DIR := build/test-optimised
TSAN_DIR := build/tsan
# The tests that run work on worker threads, under ThreadSanitizer.
TSAN_TESTS := test_platform test_stitch

.PHONY: run test deps release test-build optimised-test-build tsan bench package clean

deps:
	bash scripts/install-deps.sh

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTALOOM_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release
	bash scripts/run-demo.sh $(RELEASE_DIR)

test-build: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVISTALOOM_SANITIZE=ON -DVISTALOOM_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(TEST_DIR) -j $(JOBS)

# The release build's flags without -g: the code users run, built faster.
optimised-test-build: deps
	cmake -S . -B $(OPTIMISED_TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTALOOM_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O3 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O3 -DNDEBUG"
	cmake --build $(OPTIMISED_TEST_DIR) -j $(JOBS)

test: test-build optimised-test-build
	bash scripts/check-layers.sh
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)
	ctest --test-dir $(OPTIMISED_TEST_DIR) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory tsan

tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVISTALOOM_TSAN=ON -DVISTALOOM_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	for t in $(TSAN_TESTS); do \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(TSAN_DIR)/tests/$$t --gtest_brief=1 || exit 1; \
	done

# The .deb of the desktop application and the command-line tool, in build/release.
package: release
	cd $(RELEASE_DIR) && cpack -G DEB

bench: release
	@echo "Benchmarks are in $(RELEASE_DIR)/bench/"

clean:
	rm -rf build
