#!/usr/bin/env bash
# Builds the browser version (scripts/web.sh) and tests it in Debian's Chromium, headless,
# with a phone's viewport and touch: web/test/browser-test.mjs taps to start, plays to the
# game over, turns the sound off, reloads and checks that the top score and the sound switch
# came back; then the web app: it installs, opens offline with its save, takes a new build
# whole, keeps the screen awake in play and holds its sound while hidden; and it prints the
# figures of a first visit over a slow network and of the frames at CPU 4x and 6x, with the
# canvas's sharpness the page chose. Screenshots and the browser's console go to
# build/web-test/ (or the folder given). GB_WEB_DPR=N pins the sharpness for the frame figures,
# GB_WEB_FRAMES_ONLY=1 runs only those, GB_WEB_LOAD_ONLY=N only the slow first visit and N visits
# from the service worker after it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-$root/build/web-test}
mkdir -p "$out"
out=$(cd "$out" && pwd)

missing=()
for p in chromium; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v npm >/dev/null || missing+=(npm)
command -v node >/dev/null || missing+=(nodejs)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "web-test: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash scripts/web.sh

# The DevTools client, pinned in web/test/package.json; it drives the system's Chromium.
tools=$root/build/web-test-tools
mkdir -p "$tools"
cp web/test/package.json web/test/browser-test.mjs "$tools/"
if [ ! -d "$tools/node_modules/puppeteer-core" ] || ! cmp -s web/test/package.json "$tools/.installed"; then
  (cd "$tools" && PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund --loglevel=error)
  cp web/test/package.json "$tools/.installed"
fi

# A local server on a free port, stopped when the script ends. It serves the folder the link
# $out/served points to, which the test turns to a new build or to nothing (offline).
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ln -sfn "$root/build/web/site" "$out/served"
python3 web/tools/serve.py "$out/served" "$port" >"$out/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$out/served" "$out/site-next" "$out/site-none"' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
  sleep 0.1
done

# Chromium's software GL on a busy machine can stall a run; one more try tells a slow machine
# from a broken game, which fails both.
export GB_SITE_LINK=$out/served GB_SITE=$root/build/web/site
if ! node "$tools/browser-test.mjs" "http://127.0.0.1:$port/index.html?seed=3" "$out"; then
  echo "web-test: the browser run failed; trying once more"
  ln -sfn "$root/build/web/site" "$out/served"
  node "$tools/browser-test.mjs" "http://127.0.0.1:$port/index.html?seed=3" "$out"
fi
