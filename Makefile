# Two entry points for newcomers and CI:
#   make run   install dependencies, build, and run the offline demo extraction
#   make test  install dependencies, build the test configuration, run every test
# one for users:
#   make install PREFIX=~/.local   build and install bin/pinloom and share/pinloom/SKILL.md
#                                  (DESTDIR=... stages the files for packaging)
# and two for the hardening work:
#   make test-sanitize  the whole test suite under AddressSanitizer and UBSan
#   make fuzz           every libFuzzer target for FUZZ_SECONDS seconds each
JOBS ?= 2
# The loopback port of the test trees' padvault stand-in. 0: each tree takes a
# port of its own (see CMakeLists.txt), so `make test` and `make test-sanitize`
# can run at the same time; TEST_PORT=N fixes it.
TEST_PORT ?= 0
BUILD ?= build
TEST_BUILD ?= build-test
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: deps build build-test run install test test-sanitize fuzz clean

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target pinloom

build-test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINLOOM_ASSERTS=ON -DPINLOOM_PADVAULT_URL=http://127.0.0.1:$(TEST_PORT)
	cmake --build $(TEST_BUILD) -j$(JOBS)

run: build
	./examples/run-demo $(BUILD)

# The optimised build with its debug information, as built: nothing stripped.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

test: build-test
	cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS)

# Same tests as `make test`, in a tree (and on a loopback port) of its own.
test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINLOOM_SANITIZE=ON -DPINLOOM_PADVAULT_URL=http://127.0.0.1:$(TEST_PORT)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j$(JOBS)

# Targets run one after another; new inputs stay in $(FUZZ_BUILD)/fuzz-work.
fuzz:
	./scripts/install-deps --fuzz
	CXX=clang++-14 CC=clang-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINLOOM_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_all
	./fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
