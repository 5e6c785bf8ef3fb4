#!/usr/bin/env bash
# Every parameterised test prints its parameter readably, so that a failing case can be read:
# lists the tests of each binary given and fails on a parameter shown as raw bytes.
set -uo pipefail
bad=0
for binary in "$@"; do
  if ! listing=$("$binary" --gtest_list_tests 2>&1); then
    echo "$binary: cannot list its tests"
    bad=1
    continue
  fi
  raw=$(printf '%s\n' "$listing" | grep -- '-byte object <' || true)
  if [ -n "$raw" ]; then
    echo "$(basename "$binary"): parameters printed as bytes (give the type a PrintTo):"
    printf '%s\n' "$raw" | sed 's/  # GetParam() = .*//' | head -20
    bad=1
  fi
done
exit $bad
