#!/usr/bin/env bash
# The layer check passes on src/ and refuses an include that runs back up: a copy of src/
# with one planted upward include per layer boundary must fail, naming the file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check() { cmake -DROOT="$1" -P "$root/cmake/include_layers.cmake" 2>&1; }
check "$root/src" >/dev/null || { echo "FAIL: src/ does not pass the layer check"; check "$root/src"; exit 1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
fail=0
while read -r folder include; do
  rm -rf "$tmp/src"; mkdir -p "$tmp/src"
  for d in "$root"/src/*/; do mkdir -p "$tmp/src/$(basename "$d")"; done
  printf '#include "%s"\n' "$include" > "$tmp/src/$folder/planted.cpp"
  if out=$(check "$tmp/src"); then
    echo "FAIL: $folder/ including $include passed the layer check"; fail=1
  elif ! grep -q "src/$folder/planted.cpp includes" <<<"$out"; then
    echo "FAIL: the refusal of $folder/ including $include does not name the file:"; echo "$out"; fail=1
  fi
done <<'CASES'
platform engine/scene.h
engine art/art.h
engine core/screen_scale.h
art engine/scene.h
core board/bubble.h
board scene/game_scene.h
scene app/app.h
CASES
# A folder that no layer names is refused too.
rm -rf "$tmp/src"; mkdir -p "$tmp/src/newfolder"
if check "$tmp/src" >/dev/null; then echo "FAIL: a folder in no layer passed"; fail=1; fi
[ "$fail" -eq 0 ] && echo "include layers: every planted upward include refused"
exit "$fail"
