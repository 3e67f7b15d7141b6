# Thin entry points over the presets in CMakePresets.json.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
SOURCES = $(shell git ls-files --cached --others --exclude-standard '*.c' '*.cpp' '*.h')
LINTED = $(filter dataprocess/%.cpp platform/%.cpp,$(SOURCES))

# $(call build,preset[,target]) and $(call run-tests,preset)
build = cmake --preset $(1) >/dev/null && \
        cmake --build build/$(1) --parallel $(JOBS) $(if $(2),--target $(2))
run-tests = $(call build,$(1)) && ctest --preset $(1) --parallel $(JOBS)

.PHONY: all demo test install-check bench fuzz check format format-check lint asan tsan setup setup-checks clean
.NOTPARALLEL:

all:
	$(call build,release)

demo: setup
	$(call build,release,qef_demo)
	build/release/bin/qef_demo build/demo $(ONLY)

test: setup
	$(call run-tests,release)

install-check: setup
	$(call build,release)
	tests/install/check.sh build/release

bench: setup
	$(call build,release,qef_benchmarks)
	build/release/bin/qef_benchmarks $(if $(ONLY),'--benchmark_filter=yardstick|$(ONLY)')

fuzz: setup-checks
	$(call build,fuzz,$(if $(ONLY),qef_fuzz_$(ONLY),qef_fuzzers))
	scripts/fuzz.sh $(FUZZ_SECONDS) $(ONLY)

check: format-check lint asan tsan

format: setup-checks
	@clang-format -i $(SOURCES)

format-check: setup-checks
	@clang-format --dry-run --Werror $(SOURCES)

lint: setup-checks
	cmake --preset asan >/dev/null
	@printf '%s\n' $(LINTED) | grep -E '$(ONLY)' | xargs -P $(JOBS) -n 1 clang-tidy --quiet -p build/asan

asan tsan: setup-checks
	$(call run-tests,$@)

setup:
	@scripts/setup.sh

setup-checks:
	@scripts/setup.sh --checks

clean:
	rm -rf build
