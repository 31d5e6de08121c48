# The two commands the README documents: `make test` and `make demo`. Each sets itself up.
BUILD ?= build
BENCH_BUILD ?= build-bench
# The desktop tests run here a second time, optimised and without sanitizers: timing faults that
# the sanitizers' slowness hides show up in this build.
OPT_BUILD ?= build-opt
JOBS ?= $(shell nproc)

.PHONY: setup configure build build-opt test demo bench clean format

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON >/dev/null

build: configure
	@# Qt's moc step can miss files added since it last ran in an existing build folder; let it rescan.
	@find $(BUILD) -path '*_autogen/timestamp' -delete 2>/dev/null || true
	@cmake --build $(BUILD) -j $(JOBS)

build-opt: setup
	@cmake -S . -B $(OPT_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_SANITIZE=OFF >/dev/null
	@find $(OPT_BUILD) -path '*_autogen/timestamp' -delete 2>/dev/null || true
	@cmake --build $(OPT_BUILD) -j $(JOBS) --target integration_tests

test: build build-opt
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	@cd $(OPT_BUILD) && ctest -L integration --output-on-failure -j $(JOBS) --timeout 300

demo: build
	@scripts/demo $(BUILD)

bench: setup
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_SANITIZE=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BENCH_BUILD)/bench/bench_*; do echo "== $$b"; TARVO_BUILD_DIR=$(CURDIR)/$(BENCH_BUILD) TARVO_RESOURCES_DIR=$(CURDIR)/$(BENCH_BUILD)/share/tarvo scripts/with-desktop $$b || exit 1; done

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(OPT_BUILD)
