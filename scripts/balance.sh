#!/usr/bin/env bash
# Plays many seeded games headlessly with two stand-in players, one tapping at random moments
# and one that fires when the arrow points at a group of the loaded bubble's colour, and
# prints for each the median and spread of a game's shots, pushes survived, game minutes and
# score. Builds the release preset's `balance` tool first.
#
#   scripts/balance.sh                          40 games per player from seed 1
#   scripts/balance.sh --games 200 --jobs 8     more games, more worker processes
#   scripts/balance.sh --set board.boardSize=9  try a settings value without editing the file
#   scripts/balance.sh --each                   also one line per game
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target balance -j "${GB_JOBS:-4}" >/dev/null
exec build/release/balance "$@"
