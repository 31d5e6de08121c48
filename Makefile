# The commands the README documents: `make test`, `make demo` and `make install`. Each sets itself up.
BUILD ?= build
BENCH_BUILD ?= build-bench
# The desktop tests run here a second time, optimised and without sanitizers: timing faults that
# the sanitizers' slowness hides show up in this build. -O1 without debug information compiles a
# quarter faster than -O2 -g and is free of the sanitizers' slowness all the same.
OPT_BUILD ?= build-opt
OPT_FLAGS = '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG'
# Line tables are all the sanitizers' reports need; full debug information costs a tenth of the
# test build's compile time. A debugging session configures its own folder with -g.
TEST_FLAGS = -DCMAKE_CXX_FLAGS_DEBUG=-g1
# The demo and installs use optimised builds too, each building only the programs it needs.
DEMO_BUILD ?= build-demo
INSTALL_BUILD ?= build-release
PREFIX ?= $(HOME)/.local
# When set, the relay base URL the installed Info.json names.
RELAY_URL ?=
DEMO_PROGRAMS = tarvo-ai tarvo-demo-signin tarvo-test-window tarvo-local-relay
JOBS ?= $(shell nproc)

# $(call optimised,FOLDER,TARGETS[,CMAKE_ARGS]): configures FOLDER RelWithDebInfo without sanitizers
# and builds only TARGETS.
define optimised
	@cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_SANITIZE=OFF $(3) >/dev/null
	@# Qt's moc step can miss files added since it last ran in an existing build folder; let it rescan.
	@find $(1) -path '*_autogen/timestamp' -delete 2>/dev/null || true
	@cmake --build $(1) -j $(JOBS) --target $(2)
endef

.PHONY: setup configure build build-opt test demo install bench screenshots clean format

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON $(TEST_FLAGS) >/dev/null

build: configure
	@# Qt's moc step can miss files added since it last ran in an existing build folder; let it rescan.
	@find $(BUILD) -path '*_autogen/timestamp' -delete 2>/dev/null || true
	@cmake --build $(BUILD) -j $(JOBS)

build-opt: setup
	$(call optimised,$(OPT_BUILD),integration_tests,$(OPT_FLAGS))

test: build build-opt
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	@cd $(OPT_BUILD) && ctest -L integration --output-on-failure -j $(JOBS) --timeout 300

demo: setup
	$(call optimised,$(DEMO_BUILD),$(DEMO_PROGRAMS))
	@scripts/demo $(DEMO_BUILD)

# The desktop entry names the installed program by its full path, so the prefix is set when configuring.
install: setup
	$(call optimised,$(INSTALL_BUILD),tarvo-ai tarvo-mcp,-DCMAKE_INSTALL_PREFIX=$(PREFIX) $(if $(RELAY_URL),-DTARVO_RELAY_BASE_URL=$(RELAY_URL)))
	@cmake --install $(INSTALL_BUILD) --component app

bench: setup
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_SANITIZE=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks
	@# Every benchmark runs, one failing or not; then the run fails naming those that did.
	@failed=; for b in $(BENCH_BUILD)/bench/bench_*; do echo "== $$b"; TARVO_BUILD_DIR=$(CURDIR)/$(BENCH_BUILD) TARVO_RESOURCES_DIR=$(CURDIR)/$(BENCH_BUILD)/share/tarvo scripts/with-desktop $$b || failed="$$failed $${b##*/}"; done; \
	if [ -n "$$failed" ]; then echo "benchmarks that failed:$$failed"; exit 1; fi

# A PNG of every window state in light and dark, in $(BUILD)/screenshots/.
screenshots: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tarvo-screenshots
	@rm -rf $(BUILD)/screenshots
	@TARVO_RESOURCES_DIR=$(CURDIR)/$(BUILD)/share/tarvo $(BUILD)/bin/tarvo-screenshots $(BUILD)/screenshots

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(OPT_BUILD) $(DEMO_BUILD) $(INSTALL_BUILD)
