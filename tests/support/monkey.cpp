// The random-input harness and the invariants it checks after every frame.
#include "support/monkey.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "services/admob_manager.h"

namespace gb::testing {

namespace {

bool IsDialog(gameStatus s) {
  return s == gameStatus::SETTINGS || s == gameStatus::QUIT_GAME || s == gameStatus::EXIT_APP ||
         s == gameStatus::BADGES || s == gameStatus::GET_BADGE;
}

// The button that closes each dialog (the back key closes them too, through the same gate).
const char* CloseHandler(gameStatus s) {
  switch (s) {
    case gameStatus::SETTINGS: return "CloseSettings";
    case gameStatus::QUIT_GAME: return "TapCloseQuitGameButton";
    case gameStatus::EXIT_APP: return "TapCloseExitAppButton";
    default: return nullptr;
  }
}

std::string TileName(const Tile& t) { return "(" + std::to_string(t.x) + "," + std::to_string(t.y) + ")"; }

std::string PoolName(int item) { return item >= 0 ? "Bubble" + std::to_string(item) : std::string("Bullet"); }

// The longest the input gate may stay closed while no dialog is up: the longest animation
// (the nuclear blast) takes about seven seconds.
constexpr int kMaxClosedFrames = 60 * 30;
// The launcher in play with nothing holding it fires again within this many frames of its
// last shot (the longest pop sequence of a shot takes about three seconds).
constexpr int kMaxLauncherDeadFrames = 60 * 6;
// The badge award keeps the gate closed for 3.4 s of scaled time (a little more for frame
// rounding); a growth or an advert's reward (2 s) takes less.
constexpr int kMaxAwardFrames = 60 * 4;

}  // namespace

std::optional<std::string> Invariants::Check(GameWorld& w) {
  GameManager& gm = *w.gm;
  Scene& s = w.scene;
  std::ostringstream why;

  // A bubble is on the board exactly when a tile refers to it, and then its tile is that tile.
  for (auto& row : gm.board)
    for (Tile& t : row) {
      if (!t.bubble) continue;
      if (!t.bubble->object().activeInHierarchy()) return "tile " + TileName(t) + " holds a bubble that is not in play";
      if (t.bubble->tile != &t) return "the bubble on tile " + TileName(t) + " thinks it is elsewhere";
    }
  // (A bubble off the board may still name the tile it left; only tiles decide.)
  const std::vector<SceneObject*> active = s.FindActiveWithTag("Bubble");

  // Every copy is idle in the pool or in exactly one place.
  ObjectPool& pool = *ObjectPool::Instance();
  int made = 0;
  for (const PooledObject& e : pool.objectPool) made += e.made;
  if (made != copiesMade_) {
    // The pool made copies since the last frame: find them all again (by name).
    copies_.clear();
    for (const PooledObject& e : pool.objectPool) {
      const std::string name = PoolName(e.poolItemNum);
      for (SceneObject* o : s.objects())
        if (o->name() == name) copies_.emplace_back(e.poolItemNum, o);
    }
    copiesMade_ = made;
  }
  for (const PooledObject& e : pool.objectPool) {
    std::set<const SceneObject*> idle;
    for (const SceneObject* o : e.poolList) {
      if (!idle.insert(o).second) return e.name + ": a copy is queued twice in the pool";
      if (o->activeInHierarchy()) return e.name + ": an idle copy is in play";
    }
    int inPlay = 0;
    for (const auto& [item, o] : copies_)
      if (item == e.poolItemNum && o->activeInHierarchy()) ++inPlay;
    if (inPlay + static_cast<int>(idle.size()) != e.made)
      return e.name + ": " + std::to_string(inPlay) + " in play and " + std::to_string(idle.size()) + " idle, but " +
             std::to_string(e.made) + " made";
  }
  const bool homeDone = !gm.goingHome;
  // (In gun mode and while a weapon runs the gun takes the launcher's place.)
  const bool gunInPlace = gm.isGun || gm.isLaser || gm.isEnergy || gm.isNuclear;
  const bool loadedShown = homeDone && !gunInPlace && ((gm.nowGameStatus == gameStatus::PLAY && gm.playStatus) ||
                                        (gm.nowGameStatus == gameStatus::MAIN && gm.isMain));
  if (loadedShown) {
    if (!gm.nowBubble || !gm.nowBubble->activeInHierarchy()) return "no bubble is loaded at the launcher";
    for (const auto& row : gm.board)
      for (const Tile& t : row)
        if (t.bubble && &t.bubble->object() == gm.nowBubble) return "the loaded bubble is also on tile " + TileName(t);
  }

  // No detached bubble stays once a shot that popped has resolved (its drop-off has run).
  const bool resolved = gm.isShootable && !wasShootable_;
  wasShootable_ = gm.isShootable;
  if (resolved && gm.playStatus && !gm.isAddBubbles && gm.hits > 0) {
    board::Occupancy occ(gm.boardSize);
    for (const auto& row : gm.board)
      for (const Tile& t : row)
        if (t.bubble) occ.at(board::TileIndex{t.x, t.y}) = t.bubble->bubbleColor;
    const auto detached = board::CollectDetached(occ);
    if (!detached.empty())
      return std::to_string(detached.size()) + " bubbles hang on nothing after the shot resolved, e.g. (" +
             std::to_string(detached[0].x) + "," + std::to_string(detached[0].y) + ")";
  }

  // The main screen shows no bubbles once the way home is done: only the loaded one.
  if (gm.nowGameStatus == gameStatus::MAIN && gm.isMain && !gm.playStatus && homeDone) {
    int onBoard = 0;
    for (const auto& row : gm.board)
      for (const Tile& t : row) onBoard += t.bubble != nullptr;
    if (onBoard != 0) return "the main screen shows " + std::to_string(onBoard) + " bubbles on the board";
    if (active.size() != 1) return "the main screen shows " + std::to_string(active.size()) + " bubbles";
  }

  // The input gate is open exactly when no hold on it remains, and no hold of a game outlives
  // the game.
  if (gm.inputAllowed != !gm.holds.ClosesGate()) {
    why << "the input gate is " << (gm.inputAllowed ? "open" : "closed") << " with holds:";
    for (const InputHolds::Entry& e : gm.holds.entries()) why << " " << ToString(e.hold);
    return why.str();
  }
  if (!gm.playStatus && gm.holds.HoldsOwner(HoldOwner::GAME)) {
    why << "no game is in progress but holds of a game remain:";
    for (const InputHolds::Entry& e : gm.holds.entries())
      if (OwnerOf(e.hold) == HoldOwner::GAME) why << " " << ToString(e.hold);
    return why.str();
  }
  // The launcher lives: in play with no hold, it can fire again within a few seconds.
  const bool inPlay = gm.playStatus && gm.nowGameStatus == gameStatus::PLAY && !gm.goingHome && !gm.gameOverStatus;
  const bool gunReady = gm.isGun && gm.bulletChance;
  const bool bubbleReady = !gm.isGun && gm.nowBubble && gm.nowBubble->activeInHierarchy();
  const bool canFire = gm.LauncherFree() && (gunReady || bubbleReady);
  launcherDeadFrames_ = inPlay && gm.holds.Empty() && !canFire ? launcherDeadFrames_ + 1 : 0;
  if (launcherDeadFrames_ > kMaxLauncherDeadFrames)
    return "the launcher has not been able to fire for 6 s in play with nothing holding it (isShootable " +
           std::to_string(gm.isShootable) + ", isGun " + std::to_string(gm.isGun) + ")";

  // Lives stay within 0 to 5.
  if (gm.life < 0 || gm.life > 5) return "life is " + std::to_string(gm.life);
  if (gm.shuffleChance < 0) return "shuffle chances are " + std::to_string(gm.shuffleChance);

  // An open dialog can always be closed: its close button is shown and the gate is open. The
  // badge-won screen keeps the gate closed while its award plays (3.4 s from when it came up,
  // whatever closed the gate before it, a weapon say), and the badge screen leaves the game
  // running under it, so a growth or an advert's reward closes the gate there for as long as
  // it takes.
  const SceneObject* advertScreen = s.FindByName("HouseAdUI");
  const bool watching = advertScreen && advertScreen->activeInHierarchy();
  // (The advert holds the gate for as long as it is watched.)
  closedFrames_ = gm.inputAllowed || watching ? 0 : closedFrames_ + 1;
  if (gm.nowGameStatus != screen_) closedOnScreen_ = 0;
  screen_ = gm.nowGameStatus;
  closedOnScreen_ = gm.inputAllowed ? 0 : closedOnScreen_ + 1;
  const bool advertUp = watching;
  // A watched replay stands still where the recorded game stood under its settings or its
  // advert, with neither shown.
  const bool watchedStandstill =
      gm.replay.watching && (gm.replay.dialogFrozen || (gm.admobManager && gm.admobManager->adOnScreen));
  if (IsDialog(gm.nowGameStatus)) {
    // (A game that ends under the award adds its game-over animation, about 2.5 s.)
    const int awardLimit = kMaxAwardFrames + (gm.playStatus ? 0 : kMaxAwardFrames);
    const bool awarding = gm.nowGameStatus == gameStatus::GET_BADGE && gm.nowGetBadge && closedOnScreen_ <= awardLimit;
    const bool busyUnder = gm.nowGameStatus == gameStatus::BADGES && closedOnScreen_ <= kMaxAwardFrames;
    if (!gm.inputAllowed && !awarding && !busyUnder)
      return std::string("the dialog ") + ToString(gm.nowGameStatus) + " is up with the input gate closed";
    if (const char* close = CloseHandler(gm.nowGameStatus); close && s.ShownButtons(close).empty())
      return std::string("the dialog ") + ToString(gm.nowGameStatus) + " shows no " + close + " button";
    const bool frozen = gm.nowGameStatus == gameStatus::SETTINGS || gm.nowGameStatus == gameStatus::QUIT_GAME;
    if (frozen != (s.timeScale() == 0.0f)) {
      why << "the dialog " << ToString(gm.nowGameStatus) << " is up with time scale " << s.timeScale();
      return why.str();
    }
  } else if (advertUp) {
    // The advert stands the game still while it is on screen, and can always be skipped.
    if (s.ShownButtons("CloseAdvert").empty()) return "the advert shows no button to close it";
  } else if (s.timeScale() == 0.0f && !watchedStandstill) {
    return std::string("time stands still on ") + ToString(gm.nowGameStatus);
  }
  if (closedFrames_ > kMaxClosedFrames) return std::string("the input gate has been closed for 30 s on ") + ToString(gm.nowGameStatus);

  // A watched replay saves only into its store in memory; the lasting one is back when it ends.
  if (gm.replay.watching && s.store() != gm.replay.memory.get()) return std::string("a watched replay saves into the lasting store");
  if (!gm.replay.watching && gm.replay.memory) return std::string("a watch ended with its store in memory still in place");

  // The score shown is the score; once the game-over screen is up, it shows the final score
  // and the store kept a top score at least as high.
  if (gm.playStatus && gm.score && gm.score->text() && gm.score->text()->text != std::to_string(gm.nowScore))
    return "the score label shows " + gm.score->text()->text + " for a score of " + std::to_string(gm.nowScore);
  if (gm.nowGameStatus == gameStatus::GAME_OVER && gm.inputAllowed && gm.gameOverScore && gm.gameOverScore->text()) {
    if (gm.gameOverScore->text()->text != std::to_string(gm.nowScore))
      return "the game-over screen shows " + gm.gameOverScore->text()->text + " for a score of " + std::to_string(gm.nowScore);
    // (A daily game's score is kept as its day's best instead; a watched replay's is kept nowhere.)
    const std::string kept = gm.daily.isDaily ? gb::daily::BestKey(gm.daily.day) : "topScore";
    if (SaveStore* store = s.store(); store && !gm.replay.justWatched && store->GetInt(kept).value_or(0) < gm.nowScore)
      return "the stored " + kept + " " + std::to_string(store->GetInt(kept).value_or(0)) + " is below the final score " +
             std::to_string(gm.nowScore);
  }
  return std::nullopt;
}

Monkey::Monkey(GameWorld& world, const MonkeyOptions& options)
    : w_(world), opt_(options), rng_(options.seed * 2654435761u + 12345u) {}

bool Monkey::quit() const { return w_.scene.quitRequested(); }

void Monkey::TapAt(int x, int y) {
  w_.Tap(static_cast<float>(x), static_cast<float>(y));
  script_ += std::to_string(frame_) + " tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// As the runner presses: the last shown button with that handler.
void Monkey::Press(const std::string& handler) {
  auto shown = w_.scene.ShownButtons(handler);
  if (shown.empty()) return;
  w_.Click(*shown.back());
  script_ += std::to_string(frame_) + " press " + handler + "\n";
}

void Monkey::Act() {
  const float kind = Uniform();
  if (kind < 0.45f) {
    // Mostly on the board, sometimes anywhere on the screen.
    if (Uniform() < 0.6f) {
      TapAt(60 + Below(600), 360 + Below(800));
    } else {
      TapAt(Below(720), Below(1280));
    }
  } else if (kind < 0.80f) {
    // An advert covers the screen: its close button is the only one a player can reach.
    if (const SceneObject* advert = w_.scene.FindByName("HouseAdUI"); advert && advert->activeInHierarchy()) {
      Press("CloseAdvert");
      return;
    }
    std::vector<std::string> handlers;
    for (SceneObject* o : w_.scene.objects()) {
      const Button* b = o->button();
      if (!b || !b->interactable || b->handler.empty() || !o->activeInHierarchy()) continue;
      if (std::find(handlers.begin(), handlers.end(), b->handler) == handlers.end()) handlers.push_back(b->handler);
    }
    if (handlers.empty()) return;
    const std::string h = handlers[static_cast<size_t>(Below(static_cast<int>(handlers.size())))];
    if (h == "ExitApp" && (Uniform() > 0.05f || opt_.stayIn)) return;  // leaving ends the run: rarely
    Press(h);
  } else if (kind < 0.92f) {
    if (opt_.stayIn && w_.gm->nowGameStatus == gameStatus::EXIT_APP) return;  // back there leaves
    w_.Back();
    script_ += std::to_string(frame_) + " back\n";
  } else {
    // Background now, foreground in the next frame, as the runner's pause does.
    w_.pending.push_back({InputEvent::Kind::Background, {}});
    foregroundNext_ = true;
    script_ += std::to_string(frame_) + " pause\n";
  }
}

std::optional<std::string> Monkey::Step() {
  if (foregroundNext_) {
    w_.pending.push_back({InputEvent::Kind::Foreground, {}});
    foregroundNext_ = false;
  }
  GameManager& gm = *w_.gm;
  const bool playing = gm.playStatus && gm.nowGameStatus == gameStatus::PLAY;
  float rate = opt_.actionsPerSecond;
  if (opt_.aiming && playing) {
    switch (aiming_.Next(gm)) {
      case PlayerMove::Fire: TapAt(360, 760); break;
      case PlayerMove::Shuffle: Press("TapShuffleButton"); break;
      case PlayerMove::Wait: break;
    }
    // The charge is kept up to a level drawn for each game (so that every weapon is reached),
    // then the gun is armed, and an armed one fired by a tap at random moments.
    if (gm.bulletChance && !gm.isGun && gm.gunLevel >= holdLevel_ && Uniform() < 0.5f / 60.0f) Press("TapGunButton");
    // The aiming player plays; now and then the player does something else.
    rate = gm.isGun ? 2.0f : 0.15f;
  }
  const bool gunArmed = gm.isGun && playing;
  const size_t scriptBefore = script_.size();
  if (Uniform() < rate / 60.0f) Act();
  w_.Step();
  ++frame_;
  if (gunArmed && script_.size() != scriptBefore && script_.find(" tap ", scriptBefore) != std::string::npos) ++stats_.gunShots;
  const bool dialog = IsDialog(gm.nowGameStatus);
  const bool weapon = gm.isLaser || gm.isEnergy || gm.isNuclear;
  if (gm.playStatus && !wasPlaying_) holdLevel_ = 1 + Below(4);
  stats_.games += gm.playStatus && !wasPlaying_ && gm.nowGameStatus == gameStatus::PLAY;
  stats_.dailyGames += gm.playStatus && !wasPlaying_ && gm.daily.isDaily && !gm.replay.watching;
  stats_.watches += gm.replay.watching && !wasWatching_;
  stats_.badgeWatches += gm.replay.watching && !wasWatching_ && gm.replay.setAside;
  stats_.gameOvers += gm.nowGameStatus == gameStatus::GAME_OVER && lastStatus_ != gameStatus::GAME_OVER && !dialog &&
                      !IsDialog(lastStatus_);
  stats_.waysHome += gm.goingHome && !wasGoingHome_;
  stats_.dialogs += dialog && !wasDialog_;
  stats_.weapons += weapon && !wasWeapon_;
  stats_.maxScore = std::max(stats_.maxScore, gm.nowScore);
  wasPlaying_ = gm.playStatus;
  wasGoingHome_ = gm.goingHome;
  wasDialog_ = dialog;
  wasWeapon_ = weapon;
  wasWatching_ = gm.replay.watching;
  lastStatus_ = gm.nowGameStatus;
  return inv_.Check(w_);
}

MonkeyRun RunMonkey(const MonkeyOptions& options, int frames) {
  MonkeyRun run;
  run.aiming = options.aiming;
  // When the game quits (the exit dialog's confirm) the run goes on in a new game under the
  // next episode's seed; a failure is reported with its episode's seed and script.
  for (std::uint32_t episode = 0; run.frames < frames; ++episode) {
    MonkeyOptions o = options;
    o.seed = options.seed + episode * kEpisodeSeedStep;
    run.seed = o.seed;
    GameWorld world(o.seed);
    std::string error;
    if (!world.Build(&error)) {
      run.failure = "the game could not be built: " + error;
      return run;
    }
    Monkey monkey(world, o);
    while (run.frames < frames && !monkey.quit()) {
      const int f = monkey.frame();
      ++run.frames;
      if (auto broken = monkey.Step()) {
        run.failure = broken;
        run.failedFrame = f;
        break;
      }
    }
    run.script = monkey.script();
    run.stats.Add(monkey.stats());
    if (run.failure) break;
  }
  return run;
}

std::string ReplayCommand(const MonkeyRun& run, const std::string& scriptPath, const std::string& saveDir,
                          const std::string& binary) {
  const int frames = run.failedFrame >= 0 ? run.failedFrame + 1 : run.frames + 1;
  return binary + " --headless --seed " + std::to_string(run.seed) + " --frames " + std::to_string(frames) + " --script " +
         scriptPath + " --save-dir " + saveDir + " --dump-state monkey-state.json";
}

}  // namespace gb::testing
