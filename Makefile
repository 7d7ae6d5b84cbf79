# Two entry points for newcomers and CI:
#   make run   install dependencies, build, and run the offline demo extraction
#   make test  install dependencies, build the test configuration, run every test
JOBS ?= 2
TEST_PORT ?= 47613
BUILD ?= build
TEST_BUILD ?= build-test

.PHONY: deps build build-test run test clean

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target pinloom

build-test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINLOOM_PADVAULT_URL=http://127.0.0.1:$(TEST_PORT)
	cmake --build $(TEST_BUILD) -j$(JOBS)

run: build
	./examples/run-demo $(BUILD)

test: build-test
	cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
