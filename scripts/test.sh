#!/usr/bin/env bash
# Sets up the machine, then builds the game twice and runs every test: a build under
# AddressSanitizer and UndefinedBehaviorSanitizer compiles and runs them all, and a plain
# debug build runs those that the sanitizers make meaningless (a case that skips itself there,
# such as the peak memory of a long run, which the sanitizer's kept-aside memory inflates).
# The plain build makes the game, its tools and benchmarks, the slow tests' binary (the target
# "programs") and the test binaries of those skipped cases, not the rest a second time; both
# builds compile with warnings as errors. `cmake --build --preset debug` builds the whole of it.
# The slow tests (labelled slow) are left to a step of their own: ctest --preset debug -L slow.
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

# The cases the sanitize build skipped, by their exact names, and the binaries that hold them.
skipped=$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*\*\*\*Skipped.*/\1/p' "$log" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')
binaries=()
if [ -n "$skipped" ]; then
  mapfile -t binaries < <(ctest --preset sanitize -N -V -R "^($skipped)\$" | sed -nE 's#^[0-9]+: Test command: [^ ]*/(test_[a-z_]+) .*#\1#p' | sort -u)
fi

step "debug build"
cmake --preset debug -DGB_WERROR=ON >/dev/null
cmake --build --preset debug -j "$jobs" --target programs "${binaries[@]}"
took "debug build"

step "debug tests"
if [ -n "$skipped" ]; then
  ctest --preset debug -j "$jobs" -LE slow -R "^($skipped)\$"
else
  echo "(none: the sanitize build ran every case)"
fi
took "debug tests"
