#!/usr/bin/env bash
# Builds the release preset and runs every benchmark program in it (physics_bench,
# timing_bench, render_bench, draw_bench, weapons_bench, game_bench: whichever exist), printing their figures.
# Figures are reported, never checked. Drawing runs headless (SDL offscreen driver), which
# on a machine without a GPU means Mesa's llvmpipe software rasteriser.
#
#   scripts/bench.sh                 build build/release, run everything
#   GB_BENCH_DIR=/tmp/b scripts/bench.sh
#                                    build and run in another folder (RelWithDebInfo, Ninja),
#                                    e.g. while someone else is building build/release
# Extra arguments go to game_bench (e.g. --draw-frames 1000 --runs 5).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
if [ -n "${GB_BENCH_DIR:-}" ]; then
  dir=$GB_BENCH_DIR
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$jobs"
else
  dir=build/release
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs"
fi
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(uname -srm)"
ran=0
for b in physics_bench timing_bench render_bench draw_bench weapons_bench; do
  if [ -x "$dir/$b" ]; then
    echo
    echo "== $b"
    "$dir/$b"
    ran=$((ran + 1))
  fi
done
if [ -x "$dir/game_bench" ]; then
  echo
  echo "== game_bench"
  "$dir/game_bench" --gyrobolt "$dir/gyrobolt" "$@"
  ran=$((ran + 1))
fi
if [ "$ran" -eq 0 ]; then
  echo "bench: no benchmark programs in $dir (is GB_BENCH off?)" >&2
  exit 1
fi
