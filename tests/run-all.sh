#!/usr/bin/env bash
# Every test: the C++ units and integration tests registered with CTest, then the
# front-end and backend tests run by Vitest, all inside one throwaway desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."
tests/with-session.sh bash -c '
  set -e
  ctest --test-dir build --output-on-failure -j "$(nproc)"
  npx vitest run --passWithNoTests
'
