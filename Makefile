# Thin wrapper over CMake + Ninja.
#   make run   installs what is missing, builds (release with debug info) and runs the demo
#   make test  installs what is missing, builds with sanitizers and runs every test through CTest
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test

.PHONY: run test deps release test-build bench clean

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

test: test-build
	bash scripts/check-layers.sh
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

bench: release
	@echo "Benchmarks are in $(RELEASE_DIR)/bench/"

clean:
	rm -rf build
