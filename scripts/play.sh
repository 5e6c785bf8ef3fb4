#!/usr/bin/env bash
# Sets up the machine, builds the game (release) and starts it. Extra arguments go to the
# game, e.g. --headless --frames 120 --screenshot shot.png. Without a display the game runs
# headless for a few seconds and writes a screenshot to build/release/shot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target gyrobolt
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display found; running headless and writing build/release/shot.png"
  exec ./build/release/gyrobolt --headless --frames 300 --screenshot build/release/shot.png \
       --dump-state build/release/state.json --save-dir build/release/save
fi
exec ./build/release/gyrobolt "$@"
