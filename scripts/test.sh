#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(bash "$root/scripts/setup.sh" -DQUILLMIRE_FUZZ=ON | tail -n 1)"
cmake --build "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"

# The whole suite once more, built with the address and undefined-behaviour sanitizers
# and no recovery, in a build folder of their own: the first fault fails. Leaks in the
# libraries under Qt are suppressed (tests/support/lsan.supp).
sanitized="$(QUILLMIRE_BUILD="$root/build-sanitize" bash "$root/scripts/setup.sh" \
  -DQUILLMIRE_SANITIZE=ON -DQUILLMIRE_BENCH=OFF | tail -n 1)"
cmake --build "$sanitized"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$sanitized" --output-on-failure -j "$(nproc)"
