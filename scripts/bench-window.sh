#!/usr/bin/env bash
# Runs the game in a real window under Xvfb (Mesa's software GL) and prints what a player's
# machine pays for it: process CPU per drawn frame (all threads), frames per second and peak
# memory, on the main screen and during play, and the time to the first non-blank frame.
#
#   scripts/bench-window.sh                      the game alone, 5 rounds
#   scripts/bench-window.sh --peer cavepacker    interleaved with Debian's cavepacker (installed
#                                                here if missing): game, peer, game, peer, ...
#   scripts/bench-window.sh --peer 'CMD ARGS'    interleaved with any other SDL2 program
#   options: --rounds N (default 5), --seconds S (measured per screen, default 6),
#            --bin PATH (default build/release/gyrobolt, built if missing)
#
# How it measures, the same way for every program:
# - a small preloaded library wraps SDL_GL_SwapWindow and SDL_RenderPresent and every 15 frames appends the frame
#   count, the wall clock and the process's CPU time (getrusage RUSAGE_SELF: every thread, user
#   + system) and its peak resident size to a file; CPU per frame and frames per second are the
#   differences over the measured seconds;
# - the first non-blank frame is the first moment any pixel of Xvfb's screen (kept in a file by
#   Xvfb -fbdir, polled every 2 ms) is not black, counted from the program's launch;
# - play: the game gets a click on its board to start, then a shot every 0.7 s, and the figure
#   is taken after the opening rings are laid; cavepacker is started on its first map
#   (-map gri0001). Another peer is simply run again.
# The figures are medians over the rounds.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5 seconds=6 peer="" bin=build/release/gyrobolt
while [ $# -gt 0 ]; do
  case "$1" in
    --peer) peer=${2:?--peer needs a command}; shift 2 ;;
    --rounds) rounds=${2:?--rounds needs a number}; shift 2 ;;
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    --bin) bin=${2:?--bin needs a path}; shift 2 ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    *) echo "bench-window: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
case "$rounds$seconds" in *[!0-9]*) echo "bench-window: --rounds and --seconds take whole numbers" >&2; exit 2 ;; esac

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xdotool >/dev/null || need+=(xdotool)
command -v cc >/dev/null || need+=(gcc)
command -v python3 >/dev/null || need+=(python3)
if [ "${peer%% *}" = cavepacker ] && [ ! -x /usr/games/cavepacker ]; then need+=(cavepacker); fi
if [ ${#need[@]} -gt 0 ]; then
  echo "bench-window: installing ${need[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

if [ ! -x "$bin" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target gyrobolt
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/swapcount.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

static long frames;
static FILE* out;

static double WallMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec * 1e-6;
}

static void Count(void) {
  ++frames;
  if (frames != 1 && frames % 15 != 0) return;
  if (!out) {
    const char* path = getenv("SWAPCOUNT_OUT");
    out = path ? fopen(path, "w") : NULL;
    if (!out) return;
  }
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  const double cpu = (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
                     (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-3;
  fprintf(out, "%ld %.3f %.3f %ld\n", frames, WallMs(), cpu, ru.ru_maxrss);
  fflush(out);
}

/* A program presents either through GL directly or through SDL's 2D renderer. */
void SDL_GL_SwapWindow(void* window) {
  static void (*real)(void*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  real(window);
  Count();
}

void SDL_RenderPresent(void* renderer) {
  static void (*real)(void*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "SDL_RenderPresent");
  real(renderer);
  Count();
}
EOF
cc -O2 -shared -fPIC -o "$work/swapcount.so" "$work/swapcount.c" -ldl

display=:$((90 + RANDOM % 400))
mkdir -p "$work/fb"
Xvfb "$display" -screen 0 720x1280x24 -br -nolisten tcp -fbdir "$work/fb" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "$work/fb/Xvfb_screen0" ] && break; sleep 0.05; done
sleep 0.3

echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); Xvfb $display 720x1280x24"
DISPLAY=$display SDL_AUDIODRIVER=dummy python3 - "$work" "$(realpath "$bin")" "$peer" "$rounds" "$seconds" <<'EOF'
import mmap, os, shlex, signal, statistics, struct, subprocess, sys, time

work, game, peer, rounds, seconds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
fbpath = os.path.join(work, "fb", "Xvfb_screen0")
shim = os.path.join(work, "swapcount.so")

def fb_pixels():
    f = open(fbpath, "rb")
    m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    header, = struct.unpack(">I", m[0:4])
    ncolors, = struct.unpack(">I", m[76:80])
    return f, m, header + ncolors * 12

def first_nonblank(m, start, t0, proc, limit=15.0):
    # The moment some pixel of the screen is not black, counted from the launch.
    # A sparse sample of the screen is enough: a window's first picture is large.
    while time.time() - t0 < limit and proc.poll() is None:
        data = m[start::997]
        if data.count(0) != len(data):
            return (time.time() - t0) * 1000
        time.sleep(0.002)
    return None

def samples(path):
    rows = []
    try:
        for line in open(path):
            p = line.split()
            if len(p) == 4:
                rows.append((int(p[0]), float(p[1]), float(p[2]), int(p[3])))
    except FileNotFoundError:
        pass
    return rows

def window_of(pid):
    for _ in range(100):
        r = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True, timeout=10)
        ids = r.stdout.split()
        if ids:
            g = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[-1]], capture_output=True, text=True).stdout
            d = dict(l.split("=", 1) for l in g.split() if "=" in l)
            return int(d["X"]), int(d["Y"]), int(d["WIDTH"]), int(d["HEIGHT"])
        time.sleep(0.05)
    return None

def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], capture_output=True)

def run(argv, screen, is_game):
    out = os.path.join(work, "swaps.txt")
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ, LD_PRELOAD=shim, SWAPCOUNT_OUT=out, HOME=os.path.join(work, "home"))
    os.makedirs(env["HOME"], exist_ok=True)
    f, m, start = fb_pixels()
    t0 = time.time()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work)
    first = first_nonblank(m, start, t0, proc)
    settle = 2.0
    if screen == "play" and is_game:
        geo = window_of(proc.pid)
        if geo:
            x, y, w, h = geo
            board = (x + w // 2, y + int(h * 760 / 1280))
            click(*board)
            settle = 6.0  # the opening rings are laid
    time.sleep(settle)
    a = samples(out)
    t_start = time.time() * 1000
    next_shot = time.time()
    while time.time() * 1000 - t_start < seconds * 1000:
        if screen == "play" and is_game and time.time() >= next_shot and geo:
            click(*board)
            next_shot = time.time() + 0.7
        time.sleep(0.02)
    t_end = time.time() * 1000
    b = samples(out)
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    m.close(); f.close()
    inside = [s for s in b if t_start - 200 <= s[1] <= t_end]
    if len(inside) < 2:
        return None
    s0, s1 = inside[0], inside[-1]
    frames = s1[0] - s0[0]
    wall = s1[1] - s0[1]
    cpu = s1[2] - s0[2]
    return {"cpu": cpu / max(frames, 1), "fps": frames * 1000 / max(wall, 1), "cores": cpu / max(wall, 1),
            "mem": max(s[3] for s in b) / 1024, "first": first}

progs = [("Gyrobolt", [game], [game], True)]
if peer:
    argv = shlex.split(peer)
    if argv[0] == "cavepacker":
        argv[0] = "/usr/games/cavepacker"
        progs.append(("cavepacker", argv, argv + ["-map", "gri0001"], False))
    else:
        progs.append((os.path.basename(argv[0]), argv, argv, False))

results = {name: {"main": [], "play": []} for name, *_ in progs}
for r in range(rounds):
    for name, main_argv, play_argv, is_game in progs:
        for screen, argv in (("main", main_argv), ("play", play_argv)):
            res = run(argv, screen, is_game)
            results[name][screen].append(res)
            if res:
                print(f"  round {r + 1} {name:<11} {screen:<4}: {res['cpu']:6.2f} ms CPU/frame, {res['fps']:5.1f} fps, "
                      f"{res['cores']:4.2f} cores, {res['mem']:6.1f} MB, first non-blank frame "
                      + (f"{res['first']:.0f} ms" if res['first'] is not None else "never"), flush=True)
            else:
                print(f"  round {r + 1} {name:<11} {screen:<4}: no frames counted", flush=True)

def med(name, screen, key):
    v = [x[key] for x in results[name][screen] if x and x[key] is not None]
    return statistics.median(v) if v else float("nan")

rows = [
    ("CPU per drawn frame, main screen (ms)", "main", "cpu"),
    ("CPU per drawn frame, playing (ms)", "play", "cpu"),
    ("cores busy, main screen", "main", "cores"),
    ("frames per second, main screen", "main", "fps"),
    ("frames per second, playing", "play", "fps"),
    ("peak memory, playing (MB)", "play", "mem"),
    ("first non-blank frame (ms)", "main", "first"),
]
names = [p[0] for p in progs]
print()
print(f"median of {rounds} interleaved rounds, {seconds} s measured per screen")
head = "| median | " + " | ".join(names) + (" | ratio |" if len(names) == 2 else " |")
print(head)
print("|---" * (len(names) + 1 + (len(names) == 2)) + "|")
for label, screen, key in rows:
    vals = [med(n, screen, key) for n in names]
    line = f"| {label} | " + " | ".join(f"{v:.1f}" if key != "cores" else f"{v:.2f}" for v in vals)
    if len(names) == 2:
        line += f" | {vals[0] / vals[1]:.2f}" if vals[1] else " | -"
    print(line + " |")
EOF
