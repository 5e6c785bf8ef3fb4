#!/usr/bin/env bash
# Sets up the machine, then builds the game twice and runs every test: a build under
# AddressSanitizer and UndefinedBehaviorSanitizer runs them all, and a plain debug build runs
# those that the sanitizers make meaningless (a case that skips itself there, such as the peak
# memory of a long run, which the sanitizer's kept-aside memory inflates). Both builds compile
# everything with warnings as errors (the benchmarks only in the debug build). The slow tests
# (labelled slow) are left to a step of their own: ctest --preset debug -L slow.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${GB_JOBS:-$(nproc)}  # GB_JOBS limits parallel build and test jobs
step() { echo "== $1"; t_step=$SECONDS; }
took() { echo "== $1: $((SECONDS - t_step)) s"; }

step "sanitize build"
cmake --preset sanitize -DGB_WERROR=ON >/dev/null
cmake --build --preset sanitize -j "$jobs"
took "sanitize build"

step "sanitize tests"
log=build/sanitize/ctest.log
ctest --preset sanitize -j "$jobs" -LE slow 2>&1 | tee "$log"  # the slow tests: .ci/run, or ctest -L slow
took "sanitize tests"

step "debug build"
cmake --preset debug -DGB_WERROR=ON >/dev/null
cmake --build --preset debug -j "$jobs"
took "debug build"

# The cases the sanitize build skipped, by their exact names.
skipped=$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*\*\*\*Skipped.*/\1/p' "$log" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')
step "debug tests"
if [ -n "$skipped" ]; then
  ctest --preset debug -j "$jobs" -LE slow -R "^($skipped)\$"
else
  echo "(none: the sanitize build ran every case)"
fi
took "debug tests"
