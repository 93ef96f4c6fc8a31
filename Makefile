# The README's two commands: `make run` and `make test`. Both install what is missing,
# then build everything; `make build` is the shared part.
BUILD_DIR ?= build
CMAKE_BUILD_TYPE ?= RelWithDebInfo

.PHONY: deps build run test format

deps:
	scripts/install-deps.sh

build: deps
	npm run build
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(CMAKE_BUILD_TYPE)
	cmake --build $(BUILD_DIR)

run: build
	scripts/install-desktop-entry.sh
	scripts/run.sh

test: build
	tests/run-all.sh

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i
