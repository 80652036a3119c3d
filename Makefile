# Velloram: set-up, build, run and test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run current-rclone test bench clean format

all: build

deps:
	@./scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the program's own target: the test suite and the benchmarks are built by `make test`.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target velloram
	@"$(abspath $(BUILD_DIR))/velloram"

# The current rclone release (Debian unstable's package), unpacked into the build folder beside the
# system's engine: the engine-facing tests run once more with it. A failed fetch fails the run.
current-rclone: deps
	@./scripts/fetch-current-rclone $(BUILD_DIR)/rclone-current

test: build current-rclone
	@./scripts/run-tests $(BUILD_DIR)

bench: deps
	@cmake -S . -B $(BUILD_DIR)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORAM_BENCH=ON -DBUILD_TESTING=OFF
	@cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	@for b in $(BUILD_DIR)-bench/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench
