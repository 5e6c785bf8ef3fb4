#!/usr/bin/env bash
# Renders a screenshot of every screen headlessly into build/shots/ (or the folder given), in
# every screen shape the game is checked in: the design's 720x1280 straight into the folder,
# the others into a folder each named after the shape (390x844/, 844x390/, ...). Each screen is
# reached by a short script of taps and button presses under a fixed seed; taps are in design
# pixels, so the same script reaches the same screen in every shape.
#   screenshots.sh [OUTDIR] [SHAPE...]   (default: all seven shapes)
set -euo pipefail
cd "$(dirname "$0")/.."
top="${1:-build/shots}"
shift $(( $# > 0 ? 1 : 0 ))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(720x1280 390x844 360x800 412x915 768x1024 844x390 1280x720)
bin=build/release/gyrobolt
wbin=build/release/weapon_shots
if [ ! -x "$bin" ] || [ ! -x "$wbin" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target gyrobolt weapon_shots
fi
# The runs share one cache of the art in a folder of their own, removed at the end.
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
export XDG_CACHE_HOME="$cache"
size=720x1280
out=$top
run() {  # name, frames, script lines...
  local name=$1 frames=$2; shift 2
  local script; script=$(mktemp)
  printf '%s\n' "$@" > "$script"
  local save; save=$(mktemp -d)
  "$bin" --headless --seed 3 --size "$size" --frames "$frames" --script "$script" --save-dir "$save" >/dev/null
  rm -rf "$script" "$save"
  echo "shot: $out/$name"
}
for size in "${shapes[@]}"; do
out=$top
[ "$size" = 720x1280 ] || out=$top/$size
mkdir -p "$out"
run main.png 70            "60 screenshot $out/main.png"
run settings-main.png 80   "60 press Settings" "70 screenshot $out/settings-main.png"
run exit-app.png 80        "60 back" "70 screenshot $out/exit-app.png"
run opening.png 210        "10 tap 360 760" "200 screenshot $out/opening.png"
run pop.png 280            "10 tap 360 760" "260 tap 360 760" "275 screenshot $out/pop.png"
run settings-game.png 320  "10 tap 360 760" "300 press Settings" "310 screenshot $out/settings-game.png"
run quit-game.png 330      "10 tap 360 760" "300 press Settings" "310 press TapHomeButton" "320 screenshot $out/quit-game.png"
run going-home.png 350     "10 tap 360 760" "300 press Settings" "310 press TapHomeButton" "320 press QuitGame" "345 screenshot $out/going-home.png"
# A pop's burst of sparks, just after the first shot's group starts popping.
run pop-burst.png 285      "10 tap 360 760" "260 tap 360 760" "284 screenshot $out/pop-burst.png"
# The shuffle button with every chance spent.
run shuffle-empty.png 300  "10 tap 360 760" "262 press TapShuffleButton" "266 press TapShuffleButton" \
                           "270 press TapShuffleButton" "290 screenshot $out/shuffle-empty.png"
# A bubble cut loose by a pop flashes and trails on its way to the shuffle button.
drop=(); for f in $(seq 320 40 780); do drop+=("$f tap 360 760"); done
run drop.png 810           "10 tap 360 760" "260 tap 360 760" "${drop[@]}" "710 press CloseGetBadge" "800 screenshot $out/drop.png"
# Tapping on, the replayed game is down to its last life by frame 1380: the icon beats.
long=(); for f in $(seq 320 40 1380); do long+=("$f tap 360 760"); done
run last-life.png 1420     "10 tap 360 760" "260 tap 360 760" "${long[@]}" "710 press CloseGetBadge" "1412 screenshot $out/last-life.png"
# Under this seed the tenth pop wins the first badge at about frame 490 (its screen takes
# input at 700); the taps after it lose the game at about frame 870, the screen is in by 1040.
btaps=(); for f in $(seq 320 40 680); do btaps+=("$f tap 360 760"); done
more=(); for f in $(seq 740 40 860); do more+=("$f tap 360 760"); done
run badge-won.png 710      "10 tap 360 760" "260 tap 360 760" "${btaps[@]}" "700 screenshot $out/badge-won.png"
run badges.png 750         "10 tap 360 760" "260 tap 360 760" "${btaps[@]}" "710 press CloseGetBadge" "720 press TapBadgeButton" "740 screenshot $out/badges.png"
run game-over.png 1060     "10 tap 360 760" "260 tap 360 760" "${btaps[@]}" "710 press CloseGetBadge" "${more[@]}" "1050 screenshot $out/game-over.png"
run settings-over.png 1080 "10 tap 360 760" "260 tap 360 760" "${btaps[@]}" "710 press CloseGetBadge" "${more[@]}" "1050 press Settings" "1070 screenshot $out/settings-over.png"
run leaderboard.png 1080   "10 tap 360 760" "260 tap 360 760" "${btaps[@]}" "710 press CloseGetBadge" "${more[@]}" "1050 press ShowTopScoreLeaderboardUI" "1070 screenshot $out/leaderboard.png"
run achievements.png 1080  "10 tap 360 760" "260 tap 360 760" "${btaps[@]}" "710 press CloseGetBadge" "${more[@]}" "1050 press ShowAchievementUI" "1070 screenshot $out/achievements.png"
# That game watched from its game-over screen: the replay in progress under its veil.
run replay.png 1410        "10 tap 360 760" "260 tap 360 760" "${btaps[@]}" "710 press CloseGetBadge" "${more[@]}" "1060 press WatchReplay" "1400 screenshot $out/replay.png"
# A second game after that one (its replay button), its badge screen opened at 1620: Watch plays
# the top score's game, with the second game set aside until the watch ends.
again=(); for f in $(seq 1300 40 1500); do again+=("$f tap 360 $(( (f / 40) % 2 ? 760 : 1000 ))"); done
run badges-watch.png 1690  "10 tap 360 760" "260 tap 360 760" "${btaps[@]}" "710 press CloseGetBadge" "${more[@]}" "1060 press ReplayButton" "${again[@]}" "1620 press TapBadgeButton" "1680 screenshot $out/badges-watch.png"
run badges-replay.png 2010 "10 tap 360 760" "260 tap 360 760" "${btaps[@]}" "710 press CloseGetBadge" "${more[@]}" "1060 press ReplayButton" "${again[@]}" "1620 press TapBadgeButton" "1681 press WatchReplayFromBadges" "2000 screenshot $out/badges-replay.png"
# The day's board (the headless clock's day) in play: "Daily" and the date in the top bar.
run daily.png 410          "30 press TapDailyButton" "400 screenshot $out/daily.png"
# The three chances of a new game spent: the advert offer; tapped after its first 3 s: the
# house advert (the game frozen behind it); watched: ten chances, then the cooldown label.
spend=("400 press TapShuffleButton" "404 press TapShuffleButton" "408 press TapShuffleButton")
rest=(); for f in $(seq 1210 4 1246); do rest+=("$f press TapShuffleButton"); done
run advert-offer.png 460   "10 tap 360 760" "${spend[@]}" "450 screenshot $out/advert-offer.png"
run advert.png 800         "10 tap 360 760" "${spend[@]}" "600 press TapShuffleButton" "780 screenshot $out/advert.png"
run cooldown.png 1320      "10 tap 360 760" "${spend[@]}" "600 press TapShuffleButton" "${rest[@]}" "1300 screenshot $out/cooldown.png"
# The gauge and every weapon of the gun at its most spectacular moments (tools/weapon_shots.cpp).
"$wbin" --out "$out" --size "$size"
done
