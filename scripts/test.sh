#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(bash "$root/scripts/setup.sh" -DQUILLMIRE_FUZZ=ON | tail -n 1)"
cmake --build "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"

# The codec and file tests once more, built with the address and undefined-behaviour
# sanitizers and no recovery, in a build folder of their own: the first fault fails.
sanitized="$(QUILLMIRE_BUILD="$root/build-sanitize" bash "$root/scripts/setup.sh" \
  -DQUILLMIRE_SANITIZE=ON -DQUILLMIRE_BENCH=OFF | tail -n 1)"
cmake --build "$sanitized" --target sanitized_tests
QT_QPA_PLATFORM=offscreen ctest --test-dir "$sanitized" -L sanitized --output-on-failure -j "$(nproc)"
