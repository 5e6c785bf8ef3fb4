#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test twice: a debug build, and a build
# under AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are errors here. The slow
# tests (labelled slow) are left to a step of their own: ctest --preset debug -L slow.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${GB_JOBS:-$(nproc)}  # GB_JOBS limits parallel build and test jobs
for preset in debug sanitize; do
  echo "== $preset build"
  cmake --preset "$preset" -DGB_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$jobs" -LE slow  # the slow tests: .ci/run, or ctest -L slow
done
