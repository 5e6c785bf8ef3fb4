#!/usr/bin/env bash
# Builds the game for the browser with Debian's emscripten into build/web/ and lays out the
# site in build/web/site/ (the page, the hashed game files with their brotli and gzip copies,
# the web app manifest, icons and service worker); `--serve [PORT]` then serves it on
# localhost with the compressed copies and cache lifetimes a web host would send.
#
# emscripten's own ports download from outside, so every native library the game links is
# built here for the web from Debian's source packages, fetched with `apt-get source` through
# a private sources list and state folder (build/web-deps/apt) that leave the system's apt
# alone. Only what the game uses is built, and built for size (-Os, as the game is): SDL2
# (video, events, audio, WebGL through emscripten's own backend), SDL2_mixer with no decoders
# (the game's clips are made in memory), SDL2_ttf over FreeType with no compressed-font support,
# Box2D and SQLite. The built libraries are kept in the user's cache and rebuilt only when a pin
# below, their build flags or the compiler changes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${GB_JOBS:-$(nproc)}

# Debian source packages, pinned (the versions Debian 12 ships).
PINS=(
  "libsdl2=2.26.5+dfsg-1"
  "libsdl2-mixer=2.6.2+dfsg-2"
  "libsdl2-ttf=2.20.1+dfsg-2"
  "freetype=2.12.1+dfsg-5+deb12u4"
  "box2d=2.4.1-3"
  "sqlite3=3.40.1-2+deb12u2"
)

serve=0
port=8000
while [ $# -gt 0 ]; do
  case "$1" in
    --serve) serve=1; if [ $# -gt 1 ] && [[ "$2" =~ ^[0-9]+$ ]]; then port=$2; shift; fi ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown argument '$1' (use --serve [PORT])" >&2; exit 2 ;;
  esac
  shift
done

# ---- packages ----
need=(emscripten dpkg-dev tcl cmake ninja-build python3 nlohmann-json3-dev libglm-dev libstb-dev fonts-dejavu-core
      brotli python3-fonttools)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "web: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# emscripten's JavaScript tools use Debian's node modules (node-acorn and friends), which a
# node from elsewhere on PATH does not look for by itself.
export NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs${NODE_PATH:+:$NODE_PATH}
# Debian has checked its emscripten and LLVM; checking again at each compiler call is slow.
export EMCC_SKIP_SANITY_CHECK=1

# The libraries are built once per set of pins, flags and emscripten into the user's cache
# (${XDG_CACHE_HOME:-$HOME/.cache}/gyrobolt/web-deps/KEY/), so that a kept machine never builds
# them again, whichever clone asks; build/web-deps/prefix is this clone's view of them.
deps=$root/build/web-deps
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/gyrobolt/web-deps
mkdir -p "$deps" "$cache_root"
cache_root=$(cd "$cache_root" && pwd)

# ---- sources: deb-src lines for the Debian archives this machine's apt already uses ----
private_sources() {
  python3 - <<'PY'
import glob, re
out = []
def add(uri, suites, comps):
    for s in suites:
        # Only Debian 12's own suites; the libraries come from main.
        if s.startswith("bookworm"):
            line = f"deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] {uri} {s} main"
            if line not in out:
                out.append(line)
for f in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in re.split(r"\n\s*\n", open(f).read()):
        fields = {}
        for l in stanza.splitlines():
            if l.startswith("#") or ":" not in l:
                continue
            k, v = l.split(":", 1)
            fields[k.strip().lower()] = v.split()
        if "deb" in fields.get("types", []) and "debian-archive-keyring" in " ".join(fields.get("signed-by", [])):
            for u in fields.get("uris", []):
                add(u, fields.get("suites", []), fields.get("components", []))
for f in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(f).read().splitlines()
    except OSError:
        continue
    for l in lines:
        w = re.sub(r"\[[^\]]*\]", "", l.split("#", 1)[0]).split()
        if len(w) >= 3 and w[0] == "deb" and "debian" in w[1]:
            add(w[1], [w[2]], w[3:])
print("\n".join(out))
PY
}

fetch_sources() {
  local apt=$cache/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$cache/src"
  private_sources > "$apt/sources.list"
  if [ ! -s "$apt/sources.list" ]; then
    echo "web: no Debian 12 archive found in this machine's apt sources" >&2; exit 1
  fi
  local A=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
           -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o Debug::NoLocking=1
           -qq)
  # As root apt would hand the download to its own user, who cannot write our folders.
  [ "$(id -u)" -eq 0 ] && A+=(-o APT::Sandbox::User=root)
  apt-get "${A[@]}" update
  (cd "$cache/src" && for pin in "${PINS[@]}"; do
     name=${pin%%=*}; dir=$(ls -d "$name"-[0-9]*/ 2>/dev/null | head -1 || true)
     if [ -n "$dir" ] && [ -f "$dir/.pin" ] && [ "$(cat "$dir/.pin")" = "$pin" ]; then continue; fi
     rm -rf "${name:?}"-[0-9]*/ "${name}"_*
     if ! apt-get "${A[@]}" source "$pin" >/dev/null 2>&1; then
       # A point release replaces a package's source in the archive; the newer one of the
       # same release builds the same way, so the build goes on with it and says so.
       echo "web: warning: the pinned source $pin is no longer in the archive; using the archive's $name" >&2
       apt-get "${A[@]}" source "$name" >/dev/null || { echo "web: no source for $name" >&2; exit 1; }
     fi
     dir=$(ls -d "$name"-[0-9]*/ | head -1)
     echo "$pin" > "$dir/.pin"
   done)
}

srcdir() { ls -d "$cache/src/$1"-[0-9]*/ | head -1; }

ecmake() {  # ecmake NAME SRC [cmake args...]: configure, build and install into the prefix
  local name=$1 src=$2; shift 2
  echo "web: building $name"
  emcmake cmake -S "$src" -B "$cache/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$cache/build-$name.log" 2>&1 \
    || { tail -30 "$cache/build-$name.log" >&2; exit 1; }
  cmake --build "$cache/build/$name" -j "$jobs" >>"$cache/build-$name.log" 2>&1 \
    && cmake --install "$cache/build/$name" >>"$cache/build-$name.log" 2>&1 \
    || { tail -30 "$cache/build-$name.log" >&2; exit 1; }
}

build_deps() {
  rm -rf "$prefix" "$cache/build"
  mkdir -p "$prefix/include" "$prefix/lib"
  local t0=$SECONDS
  # Box2D and SQLite need nothing of the others: they build beside the SDL libraries, whose
  # configure steps run one compiler call at a time.
  (ecmake box2d "$(srcdir box2d)" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
   build_sqlite) &
  local side=$!
  ecmake sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=ON -DSDL_JOYSTICK=OFF \
    -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_HIDAPI=OFF -DSDL_POWER=OFF -DSDL_FILESYSTEM=ON \
    -DSDL_LOCALE=OFF -DSDL_MISC=ON -DSDL_CPUINFO=ON
  ecmake freetype "$(srcdir freetype)" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  ecmake sdl2_ttf "$(srcdir libsdl2-ttf)" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_INSTALL=ON
  ecmake sdl2_mixer "$(srcdir libsdl2-mixer)" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS= \
    -DSDL2MIXER_WAVE=ON
  wait "$side" || exit 1
  printf '%s\n' "${PINS[@]}" > "$prefix/.pins"
  echo "web: dependencies built in $((SECONDS - t0)) s"
}

build_sqlite() {
  # The amalgamation is generated from the source tree with the host's compiler and tclsh,
  # then compiled for the web. Threads and extensions are off: the browser runs one thread.
  echo "web: building sqlite"
  local src b=$cache/build/sqlite
  src=$(srcdir sqlite3)
  mkdir -p "$b"
  (cd "$b" && "$src/configure" --disable-tcl >"$cache/build-sqlite.log" 2>&1 && make -j "$jobs" sqlite3.c >>"$cache/build-sqlite.log" 2>&1) \
    || { tail -30 "$cache/build-sqlite.log" >&2; exit 1; }
  emcc -Os -c "$b/sqlite3.c" -o "$b/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_OMIT_DEPRECATED -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DQS=0 >>"$cache/build-sqlite.log" 2>&1 \
    || { tail -30 "$cache/build-sqlite.log" >&2; exit 1; }
  emar rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$prefix/include/"
}

t_start=$SECONDS
# The key: the pins, the building code above with its flags, and the compiler's version.
key=$( { printf '%s\n' "${PINS[@]}"; declare -f fetch_sources ecmake build_deps build_sqlite; emcc --version | sed -n 1p; } \
      | sha256sum | cut -c1-16)
cache=$cache_root/$key
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9  # another clone building the same libraries: wait for it, then use them
if [ ! -f "$cache/.done" ]; then
  prefix=$cache/prefix
  fetch_sources
  build_deps
  touch "$cache/.done"
  rm -rf "${cache:?}/build" "$cache/src" "$cache/apt"
else
  echo "web: dependencies already built in $cache"
fi
exec 9>&-
# This clone's prefix links the cached files one by one, so that what is added to it below
# leaves the cache as it is. (Folders of the layout before the cache go.)
rm -rf "$deps/prefix" "$deps/src" "$deps/apt" "$deps/build"
cp -as "$cache/prefix" "$deps/prefix"
prefix=$deps/prefix

# Header-only libraries the game uses, copied from the system's packages so that no system
# include folder is seen by the web compiler.
mkdir -p "$prefix/include" "$prefix/share/cmake"
# (Copied with their times, so that an unchanged header rebuilds nothing.)
for d in nlohmann glm stb; do rm -rf "${prefix:?}/include/$d"; cp -a "/usr/include/$d" "$prefix/include/"; done
rm -rf "$prefix/share/cmake/nlohmann_json"; cp -a /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

# ---- the game ----
echo "web: building the game"
out=$root/build/web
emcmake cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >"$deps/configure-game.log" 2>&1 \
  || { tail -30 "$deps/configure-game.log" >&2; exit 1; }
cmake --build "$out" -j "$jobs" --target gb_web_site
echo "web: built build/web/site/ in $((SECONDS - t_start)) s"
for f in index.html sw.js manifest.webmanifest build.json; do
  [ -f "$out/site/$f" ] || { echo "web: $f is missing from build/web/site/" >&2; exit 1; }
done

if [ "$serve" = 1 ]; then
  echo "web: serving build/web/site/ on http://localhost:$port/ (Ctrl+C stops)"
  exec python3 "$root/web/tools/serve.py" "$out/site" "$port"
fi
