#!/usr/bin/env bash
# Builds the desktop package and checks it the way a user meets it: the .desktop entry and the
# AppStream metainfo pass their validators, `cmake --install` lays out the expected files, the
# .deb installs with apt-get, the installed game starts headless and draws a frame from its
# installed assets, and the package removes cleanly. Installing needs root (CI runs as root);
# without it the script stops after the validators and the staged install.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${GB_JOBS:-$(nproc)}

echo "== validators"
desktop-file-validate packaging/org.gyrobolt.Gyrobolt.desktop
appstreamcli validate --no-net packaging/org.gyrobolt.Gyrobolt.metainfo.xml

echo "== package build"
cmake --preset package -DGB_WERROR=OFF >/dev/null
cmake --build --preset package -j "$jobs" --target gyrobolt gb_icons  # what the package installs, not the tools

echo "== staged install"
stage=build/package/stage
rm -rf "$stage"
cmake --install build/package --prefix "$stage/usr" >/dev/null
for f in usr/bin/gyrobolt usr/share/gyrobolt/settings.json usr/share/gyrobolt/DejaVuSans-Bold.ttf \
         usr/share/applications/org.gyrobolt.Gyrobolt.desktop \
         usr/share/metainfo/org.gyrobolt.Gyrobolt.metainfo.xml \
         usr/share/icons/hicolor/48x48/apps/gyrobolt.png usr/share/icons/hicolor/256x256/apps/gyrobolt.png; do
  [ -f "$stage/$f" ] || { echo "package-test: $f is missing from the install" >&2; exit 1; }
done
# The staged binary finds its assets through the installed layout, not the source tree.
out=$(mktemp -d)
export XDG_CACHE_HOME="$out/cache"  # the art the runs keep goes with $out
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$stage/usr/bin/gyrobolt" --headless --frames 30 \
  --save-dir "$out/save" --dump-state "$out/state.json" >"$out/log" 2>&1 \
  || { cat "$out/log" >&2; echo "package-test: the staged game did not run" >&2; exit 1; }

echo "== deb"
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/gyrobolt_*.deb | head -1)
dpkg-deb --field "$deb" Package Version Depends
if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: not root, so the .deb is not installed here (CI installs it)"
  rm -rf "$out"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" >/dev/null
trap 'apt-get remove -y -qq gyrobolt >/dev/null 2>&1 || true' EXIT
[ -x /usr/bin/gyrobolt ] || { echo "package-test: /usr/bin/gyrobolt not installed" >&2; exit 1; }
# Run the installed game from a folder far from the source tree, as a user would.
(cd "$out" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy /usr/bin/gyrobolt --headless --frames 60 \
   --save-dir "$out/save2" --dump-state "$out/state2.json" --screenshot "$out/shot.png" >"$out/log2" 2>&1) \
  || { cat "$out/log2" >&2; echo "package-test: the installed game did not run" >&2; exit 1; }
[ -s "$out/state2.json" ] && [ -s "$out/shot.png" ] || { echo "package-test: no dump or screenshot from the installed game" >&2; exit 1; }
/usr/bin/gyrobolt --help >/dev/null
apt-get remove -y -qq gyrobolt >/dev/null
trap - EXIT
if [ -e /usr/bin/gyrobolt ] || [ -e /usr/share/gyrobolt/settings.json ]; then
  echo "package-test: files left behind after removing the package" >&2; exit 1
fi
rm -rf "$out"
echo "package-test: 1 passed, 0 failed"
