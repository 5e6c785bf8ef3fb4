#!/usr/bin/env bash
# Runs the game in a real window under Xvfb (Mesa's software GL) and prints what a player's
# machine pays for it: process CPU per drawn frame (all threads), frames per second and memory,
# on the main screen (on a first start, with a home of its own, and on a start from the cache
# that the first start left in that home), over the first game and on each of the gun's large
# weapons' screens, and the time until the main screen is drawn whole.
#
#   scripts/bench-window.sh                      the game alone, 5 rounds
#   scripts/bench-window.sh --peer cavepacker    interleaved with Debian's cavepacker (installed
#                                                here if missing): game, peer, game, peer, ...
#   scripts/bench-window.sh --peer 'CMD ARGS'    interleaved with any other SDL2 program
#   options: --rounds N (default 5), --seconds S (measured per screen, default 6; the first
#            game is measured eight times as long: a new player's first badge is won after
#            about 40 s of it, and its award screen then stays up until it is closed),
#            --bin PATH (default build/release/gyrobolt, built if missing)
#
# How it measures, the same way for every program:
# - a small preloaded library wraps SDL_GL_SwapWindow and SDL_RenderPresent and every 15 frames appends the frame
#   count, the wall clock and the process's CPU time (getrusage RUSAGE_SELF: every thread, user
#   + system) and its peak resident size to a file; CPU per frame and frames per second are the
#   differences over the measured seconds;
# - the main screen drawn whole is the first moment from which Xvfb's screen (kept in a file by
#   Xvfb -fbdir, sampled every 2 ms) stays within a few per cent of what it shows once settled
#   (the arrow turns and the call to play breathes, so not every pixel), counted from the
#   program's launch; the first non-blank frame is printed beside it;
# - memory: proportional set size (PSS) and the heap and anonymous memory (smaps_rollup's
#   Anonymous) at the end of the measured seconds, and the peak resident size;
# - the first game: a click on its board starts it, then a shot every 3 s; its last quarter is
#   also printed alone (for the game, the badge award's screen, up by then). cavepacker is
#   started on its first map (-map gri0001). Another peer is simply run again.
# - each weapon (laser, energy, nuclear): the game started on a save of a game in progress
#   whose gun is charged at that weapon's level (made by a headless run, then set in the save's
#   table), the gun button clicked, then the board; the weapon's seconds are measured. The peer
#   has no such screen: its row stands beside the peer's first game.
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
    -h|--help) sed -n '2,35p' "$0"; exit 0 ;;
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

# A game in progress, saved: the weapons' saves are made from it.
printf '10 tap 360 760\n400 quit\n' > "$work/armed.txt"
mkdir -p "$work/armed"
XDG_CACHE_HOME="$work/armed-cache" "$bin" --headless --seed 3 --frames 500 --script "$work/armed.txt" \
  --save-dir "$work/armed" >/dev/null
rm -rf "$work/armed-cache"

echo "== machine: $(nproc) cores, $(uptime); Xvfb $display 720x1280x24"
DISPLAY=$display SDL_AUDIODRIVER=dummy python3 - "$work" "$(realpath "$bin")" "$peer" "$rounds" "$seconds" <<'EOF'
import mmap, os, shlex, shutil, signal, sqlite3, statistics, struct, subprocess, sys, time

work, game, peer, rounds, seconds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
fbpath = os.path.join(work, "fb", "Xvfb_screen0")
shim = os.path.join(work, "swapcount.so")

def fb_pixels():
    f = open(fbpath, "rb")
    m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    header, = struct.unpack(">I", m[0:4])
    ncolors, = struct.unpack(">I", m[76:80])
    return f, m, header + ncolors * 12

def watch_screen(m, start, t0, proc, limit):
    # Samples of the screen with their times from the launch, for `limit` seconds.
    shots = []
    while time.time() - t0 < limit and proc.poll() is None:
        shots.append(((time.time() - t0) * 1000, m[start::997]))
        time.sleep(0.002)
    return shots

def first_nonblank(shots):
    for t, data in shots:
        if data.count(0) != len(data):
            return t
    return None

def drawn_whole(shots, final, share=0.97):
    # The first moment from which every sample stays within `share` of the settled screen.
    def close(a, b):
        n = min(len(a), len(b))
        same = sum(1 for i in range(0, n, 3) if abs(a[i] - b[i]) <= 16)
        return same >= share * ((n + 2) // 3)
    t_whole = None
    for t, data in shots:
        if close(data, final):
            if t_whole is None:
                t_whole = t
        else:
            t_whole = None
    return t_whole

def memory_of(pid):
    try:
        d = {}
        for line in open(f"/proc/{pid}/smaps_rollup"):
            p = line.split()
            if len(p) >= 2 and p[0].endswith(":"):
                d[p[0][:-1]] = int(p[1])
        return d.get("Pss", 0) / 1024, d.get("Anonymous", 0) / 1024
    except (FileNotFoundError, ProcessLookupError, ValueError):
        return float("nan"), float("nan")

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

WEAPONS = {"laser": 2, "energy": 3, "nuclear": 4}  # the gun's level that fires each

def armed_save(level, where):
    # The saved game with its gun charged at `level`, in a folder of its own for one run.
    shutil.rmtree(where, ignore_errors=True)
    os.makedirs(where)
    shutil.copy(os.path.join(work, "armed", "save.db"), where)
    db = sqlite3.connect(os.path.join(where, "save.db"))
    db.execute("UPDATE kv SET value = ? WHERE key = 'gunLevel'", (str(level),))
    db.execute("UPDATE kv SET value = 'true' WHERE key = 'bulletChance'")
    db.commit()
    db.close()
    return where

def run(argv, screen, is_game, home):
    out = os.path.join(work, "swaps.txt")
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ, LD_PRELOAD=shim, SWAPCOUNT_OUT=out, HOME=home)
    env.pop("XDG_CACHE_HOME", None)
    env.pop("XDG_DATA_HOME", None)
    env.pop("XDG_CONFIG_HOME", None)
    os.makedirs(home, exist_ok=True)
    f, m, start = fb_pixels()
    t0 = time.time()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work)
    shots, first, whole, geo = [], None, None, None
    if screen == "main":
        shots = watch_screen(m, start, t0, proc, 3.0)
    settle = 0.0 if screen == "main" else 2.0
    if screen == "play" and is_game:
        time.sleep(1.0)
        geo = window_of(proc.pid)
        if geo:
            x, y, w, h = geo
            board = (x + w // 2, y + int(h * 760 / 1280))
            click(*board)
            settle = 6.0  # the opening rings are laid
    if screen in WEAPONS:
        time.sleep(2.5)  # the saved game is rebuilt and the gun button comes in
        geo = window_of(proc.pid)
        if geo:
            x, y, w, h = geo
            click(x + w * 90 // 720, y + h * 1180 // 1280)  # the gun button
            time.sleep(0.5)
            click(x + w // 2, y + int(h * 760 / 1280))  # fired at the board
        settle = 0.1
    time.sleep(settle)
    if shots:
        first = first_nonblank(shots)
        whole = drawn_whole(shots, m[start::997])
    span = seconds * 8 if screen == "play" else (max(2, seconds * 2 // 3) if screen in WEAPONS else seconds)
    t_start = time.time() * 1000
    next_shot = time.time()
    while time.time() * 1000 - t_start < span * 1000:
        if screen == "play" and is_game and time.time() >= next_shot and geo:
            click(*board)
            next_shot = time.time() + 3.0
        time.sleep(0.02)
    t_end = time.time() * 1000
    pss, anon = memory_of(proc.pid)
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
    # The last quarter of the span on its own: in the first game, the badge award's screen.
    late = [s for s in inside if s[1] >= t_end - (t_end - t_start) / 4]
    late_cpu = ((late[-1][2] - late[0][2]) / max(late[-1][0] - late[0][0], 1)) if len(late) >= 2 else float("nan")
    return {"cpu": cpu / max(frames, 1), "fps": frames * 1000 / max(wall, 1), "cores": cpu / max(wall, 1),
            "mem": max(s[3] for s in b) / 1024, "first": first, "whole": whole, "pss": pss, "anon": anon,
            "late": late_cpu}

progs = [("Gyrobolt", [game], [game], True)]
if peer:
    argv = shlex.split(peer)
    if argv[0] == "cavepacker":
        argv[0] = "/usr/games/cavepacker"
        progs.append(("cavepacker", argv, argv + ["-map", "gri0001"], False))
    else:
        progs.append((os.path.basename(argv[0]), argv, argv, False))

kinds = (("main", "first start"), ("main", "from the cache"), ("play", "first game"),
         ("laser", "laser"), ("energy", "energy"), ("nuclear", "nuclear"))
results = {name: {k: [] for k in kinds} for name, *_ in progs}
for r in range(rounds):
    for name, main_argv, play_argv, is_game in progs:
        # A fresh home for the first start; the start from the cache and the first game keep it.
        home = os.path.join(work, f"home-{name}-{r}")
        for kind in kinds:
            screen = kind[0]
            if screen in WEAPONS:
                if not is_game:
                    continue  # the peer has no weapons
                argv = main_argv + ["--save-dir", armed_save(WEAPONS[screen], os.path.join(home, "armed-" + screen))]
            else:
                argv = main_argv if screen == "main" else play_argv
            res = run(argv, screen, is_game, home)
            results[name][kind].append(res)
            if res:
                extra = f", last quarter {res['late']:.2f} ms CPU/frame" if screen == "play" else ""
                if screen == "main":
                    extra = (", drawn whole " + (f"{res['whole']:.0f} ms" if res['whole'] is not None else "never") +
                             " (first non-blank " + (f"{res['first']:.0f} ms" if res['first'] is not None else "never") + ")")
                print(f"  round {r + 1} {name:<11} {kind[1]:<14}: {res['cpu']:6.2f} ms CPU/frame, {res['fps']:5.1f} fps, "
                      f"{res['cores']:4.2f} cores, PSS {res['pss']:6.1f} MB, anonymous {res['anon']:6.1f} MB" + extra, flush=True)
            else:
                print(f"  round {r + 1} {name:<11} {kind[1]:<14}: no frames counted", flush=True)
        shutil.rmtree(home, ignore_errors=True)

def med(name, kind, key):
    v = [x[key] for x in results[name][kind] if x and x[key] is not None and x[key] == x[key]]
    return statistics.median(v) if v else float("nan")

first, cached, play, laser, energy, nuclear = kinds
rows = [
    ("CPU per drawn frame, main screen, first start (ms)", first, "cpu"),
    ("CPU per drawn frame, main screen, from the cache (ms)", cached, "cpu"),
    ("CPU per drawn frame, the first game (ms)", play, "cpu"),
    ("CPU per drawn frame, its last quarter: the badge award for the game (ms)", play, "late"),
    ("CPU per drawn frame, the laser (the peer: its first game) (ms)", laser, "cpu"),
    ("CPU per drawn frame, the energy burst (the peer: its first game) (ms)", energy, "cpu"),
    ("CPU per drawn frame, the nuclear blast (the peer: its first game) (ms)", nuclear, "cpu"),
    ("frames per second, main screen", first, "fps"),
    ("frames per second, the first game", play, "fps"),
    ("main screen drawn whole, first start (ms)", first, "whole"),
    ("main screen drawn whole, from the cache (ms)", cached, "whole"),
    ("first non-blank frame, first start (ms)", first, "first"),
    ("PSS, main screen (MB)", cached, "pss"),
    ("heap and anonymous memory, main screen (MB)", cached, "anon"),
    ("peak resident size, the first game (MB)", play, "mem"),
]
names = [p[0] for p in progs]
print()
print(f"median of {rounds} interleaved rounds, {seconds} s measured on the main screen, {seconds * 8} s over the first game, "
      f"{max(2, seconds * 2 // 3)} s from each weapon's firing")
head = "| median | " + " | ".join(names) + (" | ratio |" if len(names) == 2 else " |")
print(head)
print("|---" * (len(names) + 1 + (len(names) == 2)) + "|")
for label, screen, key in rows:
    # The peer has no weapons: beside them stands its first game.
    vals = [med(n, screen if (n == names[0] or screen[0] not in WEAPONS) else play, key) for n in names]
    line = f"| {label} | " + " | ".join(f"{v:.1f}" for v in vals)
    if len(names) == 2:
        line += f" | {vals[0] / vals[1]:.2f}" if vals[1] else " | -"
    print(line + " |")
EOF
