#!/usr/bin/env bash
# Runs the random-input harness for FRAMES frames, shared out over seeds and worker processes,
# and prints the frames run, frames per second, how deep the games went, and every failing
# seed with the script and the headless runner command that reproduce it. Builds the release
# preset's `monkey` tool first. Exit status 1 when a seed failed.
#
#   scripts/monkey.sh 1000000                    a million frames from seed 1, GB_JOBS workers
#   scripts/monkey.sh 200000 --seed 500          other seeds
#   scripts/monkey.sh 100000 --player aiming     only the aiming player
#   scripts/monkey.sh 100000 --run-frames 5000   shorter runs (more seeds)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -lt 1 || ! "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/monkey.sh FRAMES [--seed S] [--run-frames F] [--player random|aiming|both] [--out DIR]" >&2
  exit 2
fi
frames=$1
shift
jobs=${GB_JOBS:-$(nproc)}
cmake --preset release >/dev/null
cmake --build --preset release --target monkey gyrobolt -j "$jobs" >/dev/null
exec build/release/monkey --frames "$frames" --jobs "$jobs" --out build/monkey "$@"
