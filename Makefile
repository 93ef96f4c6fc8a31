SHELL := /bin/bash
# The README's two commands: `make run` and `make test`. Both install what is missing,
# then build everything; `make build` is the shared part.
BUILD_DIR ?= build
CMAKE_BUILD_TYPE ?= RelWithDebInfo

.PHONY: deps build run test format

deps:
	scripts/install-deps.sh

# The front end is built again only when its sources or its build-time settings changed:
# a new dist/ would be embedded and the application linked again for nothing.
FRONTEND_SOURCES := $(shell git ls-files web framework/js config vite.config.ts tsconfig.json package.json package-lock.json 2>/dev/null)
FRONTEND_SETTINGS_NAMES := SUPABASE_URL SUPABASE_ANON_KEY LUMVO_WEB_ORIGIN BUCKET_ENDPOINT BUCKET_REGION BUCKET_ACCESS_KEY BUCKET_SECRET_KEY
FRONTEND_SETTINGS := $(BUILD_DIR)/frontend-settings.env
FRONTEND_STAMP := dist/.lumvo-built

.PHONY: FORCE
# Rewritten only when the environment's settings differ from the last build's.
$(FRONTEND_SETTINGS): FORCE
	@mkdir -p $(BUILD_DIR)
	@for name in $(FRONTEND_SETTINGS_NAMES); do printf '%s=%s\n' "$$name" "$${!name-}"; done >$@.new
	@cmp -s $@.new $@ && rm -f $@.new || mv -f $@.new $@

$(FRONTEND_STAMP): $(FRONTEND_SOURCES) $(FRONTEND_SETTINGS)
	@echo "make: building the front end (npm run build)"
	npm run build
	touch $@

build: deps $(FRONTEND_STAMP)
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(CMAKE_BUILD_TYPE)
	cmake --build $(BUILD_DIR)

run: build
	scripts/install-desktop-entry.sh
	scripts/run.sh

test: build
	tests/run-all.sh

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i
