// Builds the game's scene: settings, art, sounds, world objects, the overlay screens and
// the controller's wiring. Layout is in design pixels (720 x 1280, y up from the centre for
// overlay positions relative to their anchor).
#include "scene/game_scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "board/board_rules.h"
#include "board/bubble.h"
#include "core/object_pool.h"
#include "core/screen_scale.h"
#include "game/shot_parts.h"
#include "platform/log.h"
#include "platform/services.h"
#include "services/admob_manager.h"
#include "art/art.h"
#include "art/art_cache.h"
#include "art/art_feedback.h"
#include "art/raster.h"
#include "scene/feedback.h"
#include "scene/overlay_kit.h"
#include "scene/daily_scene.h"
#include "scene/gun_scene.h"
#include "art/sounds.h"
#include "platform/startup_timing.h"

namespace gb {

namespace {

struct SettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads one field of the settings, by its dotted path, checking its type and range.
class SettingsReader {
 public:
  explicit SettingsReader(const nlohmann::json& root) : root_(root) {}
  const nlohmann::json& At(const std::string& path) const {
    const nlohmann::json* j = &root_;
    std::stringstream ss(path);
    for (std::string part; std::getline(ss, part, '.');) {
      if (!j->is_object() || !j->contains(part)) throw SettingsError("field '" + path + "' is missing");
      j = &(*j)[part];
    }
    return *j;
  }
  float Float(const std::string& path, float lo, float hi) const {
    const auto& j = At(path);
    if (!j.is_number()) throw SettingsError("field '" + path + "' must be a number");
    const float v = j.get<float>();
    if (!(v >= lo && v <= hi))
      throw SettingsError("field '" + path + "' must be from " + Num(lo) + " to " + Num(hi) + " (is " + Num(v) + ")");
    return v;
  }
  int Int(const std::string& path, int lo, int hi) const {
    const auto& j = At(path);
    if (!j.is_number_integer()) throw SettingsError("field '" + path + "' must be a whole number");
    const long long v = j.get<long long>();
    if (v < lo || v > hi)
      throw SettingsError("field '" + path + "' must be from " + std::to_string(lo) + " to " + std::to_string(hi) +
                          " (is " + std::to_string(v) + ")");
    return static_cast<int>(v);
  }
  std::vector<int> IntList(const std::string& path, int n, int lo, int hi) const {
    const auto& j = At(path);
    if (!j.is_array() || static_cast<int>(j.size()) != n)
      throw SettingsError("field '" + path + "' must be a list of " + std::to_string(n) + " whole numbers");
    std::vector<int> out;
    for (const auto& e : j) {
      if (!e.is_number_integer()) throw SettingsError("field '" + path + "' must hold whole numbers only");
      const long long v = e.get<long long>();
      if (v < lo || v > hi)
        throw SettingsError("field '" + path + "' values must be from " + std::to_string(lo) + " to " + std::to_string(hi));
      out.push_back(static_cast<int>(v));
    }
    return out;
  }
  Vec3 Vec(const std::string& path, int n, float lo, float hi) const {
    const auto& j = At(path);
    if (!j.is_array() || static_cast<int>(j.size()) != n)
      throw SettingsError("field '" + path + "' must be a list of " + std::to_string(n) + " numbers");
    Vec3 v(0, 0, 0);
    for (int i = 0; i < n; ++i) {
      if (!j[static_cast<size_t>(i)].is_number()) throw SettingsError("field '" + path + "' must hold numbers only");
      const float f = j[static_cast<size_t>(i)].get<float>();
      if (!(f >= lo && f <= hi)) throw SettingsError("field '" + path + "' values must be from " + Num(lo) + " to " + Num(hi));
      v[i] = f;
    }
    return v;
  }

 private:
  static std::string Num(float f) {
    std::ostringstream o;
    o << f;
    return o.str();
  }
  const nlohmann::json& root_;
};

// Colours of the overlay, one palette for every screen.
constexpr Color kTextLight = Color::Rgb255(240, 242, 255);
constexpr Color kTextSoft = Color::Rgb255(184, 184, 216);
constexpr Color kAccent = Color::Rgb255(255, 196, 87);
constexpr Color kButtonBlue = Color::Rgb255(64, 120, 230);
constexpr Color kButtonGreen = Color::Rgb255(58, 186, 120);
constexpr Color kButtonRed = Color::Rgb255(226, 84, 96);
constexpr Color kButtonPurple = Color::Rgb255(128, 92, 214);

// Makes an overlay element breathe gently (the main screen's call to play).
class Pulse : public Component {
 public:
  void Update() override {
    phase_ += scene().deltaTime();
    const float s = 1.0f + 0.05f * std::sin(phase_ * 3.2f);
    object().SetLocalScale(Vec3(s, s, 1));
  }

 private:
  float phase_ = 0;
};

// One of the main screen's pictures (or a run of frames), its name in the start-up cache and
// its maker.
struct ArtPiece {
  std::string name;
  std::function<std::vector<Image>()> make;
  long long pixels = 0;  // what it makes, to start the largest first
  int popColour = -1;    // a bubble colour's burst frames, kept under one name ("<name>_<i>" each)
};
// The main screen's pictures, in the order they are kept.
std::vector<ArtPiece> MainScreenArt(int boardSize) {
  constexpr int bubblePx = 128, popFrameCount = 5;
  const int rings = boardSize;
  std::vector<ArtPiece> pieces;
  auto one = [&pieces](std::string name, int w, int h, std::function<Image()> make) {
    pieces.push_back({std::move(name),
                      [make = std::move(make)] {
                        std::vector<Image> v;
                        v.push_back(make());  // moved in: a list made from braces would copy it
                        return v;
                      },
                      static_cast<long long>(w) * h});
  };
  for (int c = 0; c < art::kBubbleColors; ++c) {
    one("bubble" + std::to_string(c), bubblePx, bubblePx, [c] { return art::Bubble(c, bubblePx); });
    pieces.push_back({"pop" + std::to_string(c), [c] { return art::BubblePop(c, bubblePx, popFrameCount); },
                      static_cast<long long>(bubblePx) * bubblePx * popFrameCount, c});
  }
  one("white", 4, 4, [] { return art::WhitePixel(); });
  one("arrow", 64, 256, [] { return art::Arrow(64, 256); });
  one("launcher", 160, 160, [] { return art::Launcher(160); });
  one("boardBack", 512, 584, [rings] { return art::BoardBackground(512, 584, rings); });
  one("boardFrame", 512, 584, [] { return art::BoardFrame(512, 584, 10); });
  one("panel", 560, 640, [] { return art::Panel(560, 640, 48); });
  one("panelSmall", 560, 480, [] { return art::Panel(560, 480, 48); });
  one("roundBlue", 128, 128, [] { return art::RoundButton(128, kButtonBlue); });
  one("roundPurple", 128, 128, [] { return art::RoundButton(128, kButtonPurple); });
  one("roundGreen", 128, 128, [] { return art::RoundButton(128, kButtonGreen); });
  one("pillGreen", 320, 112, [] { return art::PillButton(320, 112, kButtonGreen); });
  one("pillRed", 320, 112, [] { return art::PillButton(320, 112, kButtonRed); });
  one("pillBlue", 320, 112, [] { return art::PillButton(320, 112, kButtonBlue); });
  one("lifeAlive", 64, 64, [] { return art::LifeAlive(64); });
  one("lifeDead", 64, 64, [] { return art::LifeDead(64); });
  one("glow", 128, 128, [] { return art::SoftGlow(128, kWhite); });
  one("spark", 48, 48, [] { return art::Spark(48); });
  using art::Icon;
  const std::pair<const char*, Icon> icons[] = {
      {"iconSettings", Icon::Settings}, {"iconShuffle", Icon::Shuffle}, {"iconHome", Icon::Home},
      {"iconClose", Icon::Close},       {"iconReplay", Icon::Replay},   {"iconSoundOn", Icon::SoundOn},
      {"iconSoundOff", Icon::SoundOff}, {"iconExit", Icon::Exit},       {"iconTrophy", Icon::Trophy},
      {"iconStar", Icon::Star},         {"iconCheck", Icon::Check},     {"iconBadge", Icon::Badge},
      {"iconRanking", Icon::Ranking},   {"iconShare", Icon::Share}};
  for (const auto& entry : icons) {
    const Icon icon = entry.second;  // a plain name: the browser's compiler cannot capture a binding
    one(entry.first, 96, 96, [icon] { return art::IconImage(icon, 96); });
  }
  return pieces;
}

// The main screen's pictures made on workers before the scene is built (MakeArtAhead), for the
// board size they were made for; taken by the build of that size.
struct ArtAhead {
  int boardSize = 0;
  std::vector<std::vector<Image>> made;
};
// What MakeArtAhead started: the pictures, then the sounds (one a name of GameSoundNames, in its
// order), each taken by the next build.
struct Ahead {
  std::future<ArtAhead> art;
  std::vector<std::future<SoundClip>> sounds;
  std::future<void> worker;  // makes both; waited for before the process ends
};
Ahead& PendingAhead() {
  static Ahead pending;
  return pending;
}

}  // namespace

// Everything the build needs while it runs; the finished objects stay in the scene.
struct SceneBuilder {
  GameScene& gs;
  Scene& scene;
  Renderer& renderer;
  SettingsReader cfg;

  // ---- sprites ----
  const Sprite* Upload(const std::string& name, Image img) {
    auto s = std::make_unique<Sprite>();
    s->name = name;
    s->pixelSize = Vec2(static_cast<float>(img.width), static_cast<float>(img.height));
    s->texture = renderer.CreateTexture(std::move(img));
    const Sprite* raw = s.get();
    gs.sprites_[name] = std::move(s);
    return raw;
  }
  // A picture from its maker: read from the start-up cache when it holds it, else made (and
  // kept there for the next start). While `later` holds, it is made after the first frame, or
  // when it is first drawn (its maker is kept until then, so it must hold no reference to
  // anything of the build).
  const Sprite* Upload(const std::string& name, const std::function<Image()>& make) {
    if (later) return UploadLater(name, make);
    if (cache) return Upload(name, cache->TakePicture(name, make));  // no copy of a kept picture
    return Upload(name, make());
  }
  const Sprite* UploadLater(const std::string& name, std::function<Image()> make) {
    auto s = std::make_unique<Sprite>();
    s->name = name;
    s->later = true;
    Sprite* raw = s.get();
    gs.sprites_[name] = std::move(s);
    GameScene* g = &gs;
    gs.startupWork_.Add({"picture " + name, [g, raw, make = std::move(make)] { g->MakePicture(*raw, make); }, {}});
    return raw;
  }
  bool later = false;
  const Sprite* Get(const std::string& name) const { return gs.sprite(name); }
  StartupCache* cache = nullptr;

  // ---- overlay helpers: the kit that the screens built in files of their own use too ----
  OverlayKit kit{scene, [this](const std::string& n, const std::function<Image()>& make) { return Upload(n, make); },
                 [this](const std::string& n) { return Get(n); },
                 [this](const std::string& f, SceneObject* o) { gs.labels_.emplace_back(f, o); }};
  SceneObject& Root(const std::string& name, Vec2 anchor) { return kit.Root(name, anchor); }
  SceneObject& Node(SceneObject& parent, const std::string& name, Vec2 pos) { return kit.Node(parent, name, pos); }
  SceneObject& Picture(SceneObject& parent, const std::string& name, Vec2 pos, Vec2 size, const Sprite* sprite,
                       Color color = kWhite) {
    return kit.Picture(parent, name, pos, size, sprite, color);
  }
  SceneObject& Label(SceneObject& parent, const std::string& name, Vec2 pos, const std::string& text, float size,
                     Color color = kTextLight, const std::string& field = "") {
    return kit.Label(parent, name, pos, text, size, color, field);
  }
  // A button: a base picture that takes the press, with an optional glyph and caption on it.
  SceneObject& MakeButton(SceneObject& parent, const std::string& name, Vec2 pos, Vec2 size, const Sprite* base,
                          const std::string& handler, std::function<void()> fn, const Sprite* glyph = nullptr,
                          float glyphSize = 0) {
    return kit.MakeButton(parent, name, pos, size, base, handler, std::move(fn), glyph, glyphSize);
  }
  SceneObject& Dim(SceneObject& parent, const std::string& name, float alpha) { return kit.Dim(parent, name, alpha); }

  // One of a confirmation's two buttons: its name, its handler and the word on it.
  struct Choice {
    std::string button, handler;
    std::function<void()> fn;
    std::string labelName, label;
  };
  // A confirmation over the dimmed screen under it, its parts named after `prefix`
  // ("<prefix>Dim", "<prefix>Panel", "<prefix>Title"): the title, what `body` lays under it,
  // then the red button that goes on (left) and the green one that stays (right) at height
  // `buttonsY`. The root is returned for its handlers to show and hide.
  SceneObject& Confirmation(const std::string& root, const std::string& prefix, const std::string& title, float titleSize,
                            const std::function<void(SceneObject& panel)>& body, float buttonsY, Choice yes, Choice no) {
    SceneObject& ui = Root(root, Vec2(0.5f, 0.5f));
    Dim(ui, prefix + "Dim", 0.35f);
    SceneObject& panel = Picture(ui, prefix + "Panel", Vec2(0, 0), Vec2(560, 480), Get("panelSmall"));
    panel.image()->blocksPointer = true;
    Label(panel, prefix + "Title", Vec2(0, 155), title, titleSize, kWhite);
    body(panel);
    SceneObject& yesButton = MakeButton(panel, yes.button, Vec2(-130, buttonsY), Vec2(220, 96), Get("pillRed"), yes.handler,
                                        std::move(yes.fn));
    Label(yesButton, yes.labelName, Vec2(0, 0), yes.label, 38, kWhite);
    SceneObject& noButton = MakeButton(panel, no.button, Vec2(130, buttonsY), Vec2(220, 96), Get("pillGreen"), no.handler,
                                       std::move(no.fn));
    Label(noButton, no.labelName, Vec2(0, 0), no.label, 38, kWhite);
    return ui;
  }

  int boardSize = 7;

  // The main screen's pictures: read from the start-up cache when it holds them; else made, side
  // by side on workers where there are threads (each maker is pure, so the pictures, and the
  // cache's order and file, are the same as made one after another), one after another where
  // there are none.
  void MakeArt() {
    const std::vector<ArtPiece> pieces = MainScreenArt(boardSize);
    std::vector<std::vector<Image>> made;
    if (std::future<ArtAhead>& ahead = PendingAhead().art; ahead.valid()) {
      ArtAhead a = ahead.get();
      if (a.boardSize == boardSize && a.made.size() == pieces.size()) made = std::move(a.made);
    }
    if constexpr (kWorkerLaunch == std::launch::async) {
      if (made.empty() && (!cache || !cache->loaded())) {
        std::vector<std::function<std::vector<Image>()>> makers;
        std::vector<long long> pixels;
        for (const ArtPiece& p : pieces) {
          makers.push_back(p.make);
          pixels.push_back(p.pixels);
        }
        made = art::MakeSideBySide(makers, pixels);
      }
    }
    for (size_t k = 0; k < pieces.size(); ++k) {
      const ArtPiece& p = pieces[k];
      // What was made above, handed over once; else made here if the cache does not hold it.
      auto make = [&]() -> std::vector<Image> { return made.empty() || made[k].empty() ? p.make() : std::move(made[k]); };
      if (p.popColour < 0 && made.empty()) {
        Upload(p.name, [&] { return std::move(make().front()); });  // a kept picture is handed over
        continue;
      }
      // Made: the cache keeps it for its file and the GPU gets one copy.
      std::vector<Image> own;
      const std::vector<Image>& pictures = cache ? cache->Pictures(p.name, make) : (own = make());
      if (p.popColour < 0) {
        if (pictures.size() == 1) Upload(p.name, pictures.front());
        else Upload(p.name, std::move(make().front()));  // a kept list of another length under its name
        continue;
      }
      for (size_t i = 0; i < pictures.size(); ++i) Upload(p.name + "_" + std::to_string(i), pictures[i]);
      popFrames[p.popColour] = pictures.size();
    }
  }

  // Every clip named and silent in the scene's list, made on a worker and taken in its own
  // job after the first frame (a clip is a sizeable job where there are no threads).
  // Each clip is made on a worker; where there are none (a browser page without threads) it is
  // made a slice at a time after the frames instead, so that no frame waits for a whole clip.
  void StartSounds() {
    const auto& names = GameSoundNames();
    gs.sounds_.reserve(names.size());
    gs.soundsMaking_.reserve(names.size());
    GameScene* g = &gs;
    for (size_t i = 0; i < names.size(); ++i) {
      SoundClip silent;
      silent.name = names[i];
      gs.sounds_.push_back(std::move(silent));
      if constexpr (kWorkerLaunch == std::launch::deferred) {
        auto making = std::make_shared<SoundMaking>(names[i]);
        gs.startupWork_.Add({"sound " + names[i], [g, i, making] { g->sounds_[i] = making->Take(); }, {},
                             [making] { return making->Step(); }});
        continue;
      }
      std::vector<std::future<SoundClip>>& ahead = PendingAhead().sounds;
      gs.soundsMaking_.push_back(ahead.size() == names.size() && ahead[i].valid() ? std::move(ahead[i])
                                                                                  : StartGameSound(names[i]));
      gs.startupWork_.Add({"sound " + names[i], [g, i] { g->sounds_[i] = g->soundsMaking_[i].get(); },
                           [g, i] { return g->soundsMaking_[i].wait_for(std::chrono::seconds(0)) != std::future_status::timeout; }});
    }
    PendingAhead().sounds.clear();
  }

  size_t popFrames[art::kBubbleColors] = {};
  float bubbleSize = 0.56f, bubbleRadius = 0.26f;

  // ---- templates ----
  Prefab BubblePrefab(int colour) {
    const Sprite* def = Get("bubble" + std::to_string(colour));
    std::vector<const Sprite*> pops;
    for (size_t i = 0; i < popFrames[colour]; ++i) pops.push_back(Get("pop" + std::to_string(colour) + "_" + std::to_string(i)));
    const float size = bubbleSize, radius = bubbleRadius;
    return [colour, def, pops, size, radius](Scene& s, SceneObject* parent) {
      SceneObject& o = s.Create("Bubble" + std::to_string(colour), parent);
      o.set_tag("Bubble");
      SpriteRenderer& r = o.AddSprite();
      r.sprite = def;
      r.size = Vec2(size, size);
      r.sortingOrder = 10;
      o.AddCircleBody(BodyType::Kinematic, radius);
      auto b = std::make_unique<Bubble>(colour);
      b->defaultSprite = def;
      b->popAnim = pops;
      o.AttachComponent(std::move(b));
      return &o;
    };
  }
  Prefab BulletPrefab() {
    const Sprite* glow = Get("glow");
    const float radius = bubbleRadius * 0.5f;
    return [glow, radius](Scene& s, SceneObject* parent) {
      SceneObject& o = s.Create("Bullet", parent);
      o.set_tag("Bullet");
      SpriteRenderer& r = o.AddSprite();
      r.sprite = glow;
      r.size = Vec2(radius * 3, radius * 3);
      r.color = Color::Rgb255(255, 236, 150);
      r.sortingOrder = 12;
      o.AddCircleBody(BodyType::Kinematic, radius);
      o.AddComponent<Bullet>();
      return &o;
    };
  }

  void Build(const std::string& settingsPath) {
    // Settings first: a broken file stops here with the field's name.
    const float designW = cfg.Float("design.width", 100, 10000);
    const float designH = cfg.Float("design.height", 100, 10000);
    const float ppu = cfg.Float("design.pixelsToUnits", 1, 10000);
    auto gm = std::make_unique<GameManager>();
    gm->spinningSpeed = cfg.Float("game.spinningSpeed", 1, 2000);
    gm->fireSpeed = cfg.Float("game.fireSpeed", 0.5f, 200);
    gm->bubbleFiringSize = cfg.Vec("game.bubbleFiringSize", 3, 0.05f, 10);
    gm->initShuffleChance = cfg.Int("game.initShuffleChance", 0, 999);
    gm->badgeCount = cfg.Int("badges.count", 1, 64);
    gm->highlightAnimationTermNum = cfg.Float("game.highlightAnimationTermNum", 0.01f, 5);
    gm->boardSize = cfg.Int("board.boardSize", 5, 12);
    boardSize = gm->boardSize;
    gm->xDistance = cfg.Float("board.xDistance", 0.05f, 5);
    gm->yDistance = cfg.Float("board.yDistance", 0.05f, 5);
    const Vec3 centre = cfg.Vec("board.centre", 2, -50, 50);
    bubbleSize = cfg.Float("board.bubbleSize", 0.05f, 5);
    bubbleRadius = cfg.Float("board.bubbleRadius", 0.01f, 5);
    const float framePad = cfg.Float("board.framePadding", 0, 5);
    gm->airBubbleDownDistance = cfg.Vec("bubbleAnimation.airBubbleDownDistance", 3, -20, 20);
    const float arrowLen = cfg.Float("arrow.length", 0.1f, 20);
    const float targetDist = cfg.Float("arrow.targetDistance", 0.1f, 50);
    const int bubbleCopies = cfg.Int("pool.bubbleCopies", 0, 1000);
    const int bulletCopies = cfg.Int("pool.bulletCopies", 0, 100);
    // The gun: four levels, each needing its own number of counted popping shots.
    gm->gunMaxExp = cfg.IntList("gun.gunMaxExp", 4, 1, 500);
    gm->gunExp.assign(gm->gunMaxExp.size(), 0);
    gm->energyShakeStrength = cfg.Float("gun.energyShakePixels", 0, 200) / ppu;
    gm->nuclearShakeStrength = cfg.Float("gun.nuclearShakePixels", 0, 200) / ppu;
    weapons = std::make_unique<WeaponSceneParts>(WeaponSceneParts{
        scene, [this](const std::string& n, const std::function<Image()>& make) { return Upload(n, make); },
        [this](const std::string& n) { return Get(n); },
        [this](const std::string& field, SceneObject* o) { gs.labels_.emplace_back(field, o); }});
    weapons->pixelsToUnits = ppu;
    weapons->energyBeamLength = cfg.Float("gun.energyBeamLength", 1, 50);
    weapons->energyBeamWidth = cfg.Float("gun.energyBeamWidth", 0.05f, 10);
    weapons->energyReach = cfg.Float("gun.energyReach", 0.2f, 50);
    (void)settingsPath;
    if (const std::string e = ReadProgressAndServiceSettings(*gs.settings_, *gm); !e.empty()) throw SettingsError(e);
    // One badge per mission: the saved badge list is as long as the chain of missions.
    if (gm->badgeCount != static_cast<int>(gm->missionMaxValue.size()))
      throw SettingsError("field 'badges.count' must be " + std::to_string(gm->missionMaxValue.size()) +
                          ", one badge per mission (is " + std::to_string(gm->badgeCount) + ")");

    scene.SetDesignSize(designW, designH);
    // The sounds are synthesised on workers while the art is drawn (where there are no threads,
    // in the frames after the first), and taken in the frames after the first; a sound played
    // before then is made at once. Both are pure and deterministic, so the game does not depend
    // on which finishes first. Both are read from the start-up cache instead when it holds them.
    gs.cache_ = std::make_unique<StartupCache>(gs.settings_->dump());
    StartupCache& startupCache = *gs.cache_;
    cache = &startupCache;
    StartupMark("art cache read");
    const bool keptSounds = startupCache.HasSounds();
    if (keptSounds) gs.sounds_ = startupCache.TakeSounds();
    else StartSounds();
    StartupMark("sounds started");
    MakeArt();
    StartupMark("art made and uploaded");
    weapons->bubbleSize = bubbleSize;
    // What the main screen does not show is made after the first frame: the gun's pictures,
    // the badge, service and daily screens' (a picture drawn before then is made as it is drawn).
    later = true;
    MakeWeaponArt(*weapons);
    StartupMark("weapon art");

    // Camera.
    SceneObject& cam = scene.Create("Main Camera");
    gs.screenScale_ = &cam.AddComponent<ScreenScale>(designW, designH, ppu);

    // ---- world ----
    const int n = gm->boardSize;
    const float halfW = (n - 1) * gm->xDistance + framePad;           // to the flat sides
    const float halfH = 2 * (n - 1) * gm->yDistance + framePad * 1.1547f;  // to the top vertex
    SceneObject& sky = scene.Create("Sky");
    sky.AddSprite() = SpriteRenderer{nullptr, kWhite, Vec2(designW / ppu * 1.6f, designH / ppu * 1.6f), -100, true};
    SceneObject& boardRoot = scene.Create("Board");
    boardRoot.SetLocalPosition(Vec3(centre.x, centre.y, 0));
    SceneObject& back = scene.Create("BoardBackground", &boardRoot);
    back.AddSprite() = SpriteRenderer{Get("boardBack"), kWhite, Vec2(halfW * 2, halfH * 2), -50, true};
    SceneObject& frame = scene.Create("BoardFrame", &boardRoot);
    frame.set_tag("GameManager");
    frame.AddSprite() = SpriteRenderer{Get("boardFrame"), kWhite.WithAlpha(0.52f), Vec2(halfW * 2, halfH * 2), 20, true};
    {
      // The frame's body: a closed hexagon just outside the outer ring, wound so its solid
      // side faces the board.
      const float r = halfH;
      std::vector<Vec2> pts;
      for (int i = 0; i < 6; ++i) {
        const float a = glm::radians(90.0f + 60.0f * static_cast<float>(i));
        pts.emplace_back(r * std::cos(a), r * std::sin(a));
      }
      // On a child of its own, so the weapons can switch the body off and leave the picture.
      SceneObject& collider = scene.Create("FrameCollider", &frame);
      collider.set_tag("GameManager");
      collider.AddChainBody(pts);
      collider.AddComponent<Frame>();
      gm->frameCollider = &collider;
    }
    SceneObject& startPos = scene.Create("BubbleStartingPos", &boardRoot);
    SceneObject& launcher = scene.Create("Launcher", &boardRoot);
    launcher.AddSprite() = SpriteRenderer{Get("launcher"), kWhite, Vec2(bubbleSize * 1.6f, bubbleSize * 1.6f), 5, true};
    SceneObject& arrow = scene.Create("Arrow", &boardRoot);
    SceneObject& arrowSprite = scene.Create("ArrowSprite", &arrow);
    arrowSprite.SetLocalPosition(Vec3(0, arrowLen * 0.5f + bubbleSize * 0.3f, 0));
    arrowSprite.AddSprite() = SpriteRenderer{Get("arrow"), kWhite, Vec2(arrowLen * 0.25f, arrowLen), 8, true};
    SceneObject& target = scene.Create("TargetPoint", &arrow);
    target.SetLocalPosition(Vec3(0, targetDist, 0));
    SceneObject& veil = scene.Create("GameOverBackground");
    veil.AddSprite() = SpriteRenderer{nullptr, kWhite.WithAlpha(0), Vec2(designW / ppu * 1.6f, designH / ppu * 1.6f), 100, true};

    StartupMark("world");
    BuildWeaponWorld(*weapons, *gm, boardRoot, arrow);
    StartupMark("weapon world");

    // ---- overlay ----
    BuildOverlay(*gm);
    // The sky is drawn once the overlay stands, so that no glint sits under its icons.
    later = false;
    MakeSky(designW, designH, {gm->mainUI, gm->gameUI});
    later = true;
    sky.sprite()->sprite = veil.sprite()->sprite = Get("sky");
    BuildDailyScreens(kit, *gm);  // after the sky, which keeps the screens it was drawn for
    later = false;
    FillEveryScreen(sky, veil);
    StartupMark("overlay");
    // Once everything before it is made, the cache is packed and written beside the frames.
    cache = nullptr;
    GameScene* g = &gs;
    gs.startupWork_.Add({"art cache written", [g, keptSounds] {
                           if (!keptSounds) g->cache_->KeepSounds(g->sounds_);
                           g->cache_->SaveLater();
                           g->cache_.reset();
                         }, {}});

    // ---- the controller, then the pool (whose copies register with the controller) ----
    gm->bubbleStartingPos = &startPos;
    gm->arrow = &arrow;
    gm->arrowSprite = &arrowSprite;
    gm->targetPoint = &target;
    gm->frameRenderer = &frame;
    gm->gameOverBackground = &veil;
    for (int c = 0; c < art::kBubbleColors; ++c) gm->bubbleSprites.push_back(Get("bubble" + std::to_string(c)));
    gm->alive = Get("lifeAlive");
    gm->dead = Get("lifeDead");
    gm->soundOnSprite = Get("iconSoundOn");
    gm->soundOffSprite = Get("iconSoundOff");
    auto clip = [&](const char* name) { return FindSound(gs.sounds_, name); };
    gm->soundNeeded = [g](const SoundClip& c) { g->startupWork_.Finish("sound " + c.name); };
    scene.SetPictureNeeded([g](const Sprite& s) { g->startupWork_.Finish("picture " + s.name); });
    gm->popSound = clip("popSound");
    gm->shootSound = clip("shootSound");
    gm->adhereSound = clip("adhereSound");
    gm->airBubbleSound = clip("airBubbleSound");
    gm->addShuffleSound = clip("addShuffleSound");
    gm->buttonSound = clip("buttonSound");
    gm->lastSound = clip("lastSound");
    gm->gameOverSound = clip("gameOverSound");
    gm->addLineSound = clip("addLineSound");
    gm->missionCompleteSound = clip("missionCompleteSound");
    gm->fillGaugeSound = clip("fillGaugeSound");
    gm->comboCompleteSound = clip("comboCompleteSound");
    gm->getGunSound = clip("getGunSound");
    gm->maxComboSound = clip("maxComboSound");
    gm->gunSound = clip("gunSound");
    gm->laserSound = clip("laserSound");
    gm->energySound = clip("energySound");
    gm->nuclearSound = clip("nuclearSound");
    SceneObject& controller = scene.Create("GameManager");
    controller.set_tag("GameManager");
    GameManager& manager = controller.AttachComponent(std::move(gm));
    if (GameManager::Instance() != &manager) throw SettingsError("a game controller already exists");
    gs.manager_ = &manager;

    SceneObject& poolObject = scene.Create("ObjectPool", &boardRoot);
    std::vector<PooledObject> entries;
    for (int c = 0; c < art::kBubbleColors; ++c) {
      PooledObject e;
      e.poolItemNum = c;
      e.name = "Bubble" + std::to_string(c);
      e.prefab = BubblePrefab(c);
      e.poolCount = bubbleCopies;
      entries.push_back(std::move(e));
    }
    PooledObject bullet;
    bullet.poolItemNum = -1;
    bullet.name = "Bullet";
    bullet.prefab = BulletPrefab();
    bullet.poolCount = bulletCopies;
    entries.push_back(std::move(bullet));
    poolObject.AddComponent<ObjectPool>(std::move(entries));
    manager.objectPool = &poolObject;

    // The reactions to play (sparks, flashes, the last life's warning), after the controller.
    FeedbackLooks looks{Get("spark"), Get("glow"), clip("warningSound"), bubbleSize, {}};
    for (int c = 0; c < art::kBubbleColors; ++c) {
      const Color base = art::BubbleBaseColor(c);
      looks.colours.push_back(Color{base.r + (1 - base.r) * 0.15f, base.g + (1 - base.g) * 0.15f, base.b + (1 - base.b) * 0.15f, 1});
    }
    AddFeedback(scene, manager, std::move(looks));
  }

  void BuildOverlay(GameManager& gm);
  std::unique_ptr<WeaponSceneParts> weapons{};

  // The backgrounds that fill the screen whatever its shape, sized now and whenever the screen
  // changes: the sky and the game-over veil over the whole visible world (with room for the
  // camera's shakes), the house advert's sky over the whole overlay, keeping their pictures'
  // shape; the energy burst's darkening over the world, the dimmers, flashes and the red alarm
  // over the whole overlay. On the design's
  // shape they keep the sizes they were made with.
  void FillEveryScreen(SceneObject& sky, SceneObject& veil) {
    struct Fill {
      SceneObject* o;
      Vec2 size;        // as made
      bool world;       // a world sprite (else an overlay image)
      bool keepShape;   // a picture grown evenly (else each side as far as needed)
    };
    std::vector<Fill> fills{{&sky, sky.sprite()->size, true, true}, {&veil, veil.sprite()->size, true, true}};
    if (SceneObject* dark = scene.FindByName("BlackScreenEffect"); dark && dark->sprite())  // the energy burst's darkening
      fills.push_back({dark, dark->sprite()->size, true, false});
    for (SceneObject* o : scene.objects()) {
      const ImageElement* im = o->space() == Space::Overlay ? o->image() : nullptr;
      if (!im) continue;
      if (o->name() == "HouseAdSky") fills.push_back({o, im->size, false, true});
      else if (o->name() == "RedScreenEffect" || (im->size.x >= 4000 && im->size.y >= 4000)) fills.push_back({o, im->size, false, false});
    }
    Scene* sc = &scene;
    auto fit = [sc, fills] {
      const Vec2 overlay = sc->OverlaySize();
      const float worldH = 2 * sc->camera().orthoSize;
      const Vec2 world(worldH * static_cast<float>(sc->screenWidth()) / static_cast<float>(std::max(sc->screenHeight(), 1)), worldH);
      for (const Fill& f : fills) {
        const Vec2 need = f.world ? world * 1.1f : overlay;
        Vec2 size = glm::max(f.size, need);
        if (f.keepShape) size = f.size * std::max({1.0f, need.x / f.size.x, need.y / f.size.y});
        if (f.world) f.o->sprite()->size = size;
        else f.o->image()->size = size;
      }
    };
    fit();
    scene.OnScreenChange(fit);
  }

  // The night sky, with the design's edges and every small picture of `screens` (icons and
  // buttons) kept clear of glints. The sky spans 1.6 times the design, centred on it.
  void MakeSky(float designW, float designH, const std::vector<SceneObject*>& screens) {
    const int w = 360, h = 640;
    const Vec2 span(designW * 1.6f, designH * 1.6f);  // design pixels
    auto toSky = [&](Vec2 design) {  // design pixels from the top-left -> sky pixels
      return Vec2((design.x - designW * 0.5f) / span.x + 0.5f, (design.y - designH * 0.5f) / span.y + 0.5f) *
             Vec2(static_cast<float>(w), static_cast<float>(h));
    };
    std::vector<art::Area> clear;
    auto add = [&](Vec2 a, Vec2 b) { clear.push_back({toSky(a), toSky(b)}); };
    add(Vec2(0, 0), Vec2(0, designH));
    add(Vec2(designW, 0), Vec2(designW, designH));
    add(Vec2(0, 0), Vec2(designW, 0));
    add(Vec2(0, designH), Vec2(designW, designH));
    std::vector<SceneObject*> todo(screens.begin(), screens.end());
    while (!todo.empty()) {
      SceneObject* o = todo.back();
      todo.pop_back();
      if (!o) continue;
      for (SceneObject* c : o->children()) todo.push_back(c);
      const ImageElement* im = o->image();
      if (!im || im->size.x > 300 || im->size.y > 300) continue;
      const SceneObject* root = o;
      while (root->parent()) root = root->parent();
      const Vec3 p = o->WorldPosition();
      const Vec2 at(designW * root->anchor().x + p.x, designH * (1 - root->anchor().y) - p.y);
      add(at - im->size * 0.5f, at + im->size * 0.5f);
    }
    gs.skyGlints_ = art::SkyGlints(w, h, clear);
    Upload("sky", [&] { return art::SkyBackground(w, h, clear); });
  }
};

void SceneBuilder::BuildOverlay(GameManager& gm) {
  auto call = [](void (GameManager::*fn)()) {
    return [fn] {
      if (GameManager* m = GameManager::Instance()) (m->*fn)();
    };
  };

  // Main screen: title, top score, settings, a hint to tap.
  SceneObject& mainUI = Root("MainUI", Vec2(0.5f, 0.5f));
  // The title and the buttons keep to the top of the screen, the call to play to its bottom.
  Label(mainUI, "Title", Vec2(0, 500), "GYROBOLT", 76, kAccent).set_edge(edge::kTop);
  Label(mainUI, "Subtitle", Vec2(0, 432), "time the shot, pop the board", 28, kTextSoft).set_edge(edge::kTop);
  SceneObject& topMain = Label(mainUI, "TopScoreMain", Vec2(0, 376), "Top 0", 36, kTextSoft, "topScoreTextMain");
  topMain.set_edge(edge::kTop);
  MakeButton(mainUI, "SettingsButtonMain", Vec2(290, 570), Vec2(96, 96), Get("roundPurple"), "Settings", call(&GameManager::Settings),
             Get("iconSettings"), 60)
      .set_edge(edge::kTopRight);
  SceneObject& tapToPlay = Label(mainUI, "TapToPlay", Vec2(0, -520), "TAP TO PLAY", 44, kTextLight);
  tapToPlay.AddComponent<Pulse>();
  tapToPlay.set_edge(edge::kBottom);

  // Game screen: score, top score, lives, shuffle and settings buttons.
  SceneObject& gameUI = Root("GameUI", Vec2(0.5f, 0.5f));
  SceneObject& scoreLabel = Label(gameUI, "Score", Vec2(0, 560), "0", 84, kTextLight, "score");
  SceneObject& topPlay = Label(gameUI, "TopScorePlay", Vec2(0, 490), "Top 0", 32, kTextSoft, "topScoreTextPlay");
  SceneObject& plus = Label(gameUI, "PlusScore", Vec2(150, 560), "+5", 44, kAccent.WithAlpha(0), "plusScore");
  SceneObject& settingsGame = MakeButton(gameUI, "SettingsButtonGame", Vec2(290, 570), Vec2(96, 96), Get("roundPurple"), "Settings", call(&GameManager::Settings),
             Get("iconSettings"), 60);
  SceneObject& lifeRow = Node(gameUI, "LifeObject", Vec2(0, 420));
  // The score, the lives and the settings are the top bar; the shuffle button the bottom's.
  for (SceneObject* o : {&scoreLabel, &topPlay, &plus, &lifeRow}) o->set_edge(edge::kTop);
  settingsGame.set_edge(edge::kTopRight);
  std::vector<SceneObject*> lives;
  for (int i = 0; i < 5; ++i)
    lives.push_back(&Picture(lifeRow, "Life" + std::to_string(i), Vec2(-120.0f + 60.0f * i, 0), Vec2(48, 48), Get("lifeAlive")));
  SceneObject& shuffle = MakeButton(gameUI, "ShuffleButton", Vec2(270, -540), Vec2(132, 132), Get("roundBlue"), "TapShuffleButton",
                                    call(&GameManager::TapShuffleButton), Get("iconShuffle"), 76);
  shuffle.set_edge(edge::kBottomRight);
  SceneObject& shuffleFx = Picture(shuffle, "RightButtonEffect", Vec2(0, 0), Vec2(190, 190), Get("glow"), kWhite.WithAlpha(0));
  Picture(shuffle, "ShuffleBadge", Vec2(44, 44), Vec2(52, 52), Get("roundGreen"));
  SceneObject& shuffleCount = Label(shuffle, "ShuffleChanceText", Vec2(44, 44), "0", 30, kTextLight, "shuffleChanceText");
  BuildWeaponOverlay(*weapons, gm, gameUI, scoreLabel, topPlay, settingsGame);

  // Game over: panel objects slide in from below.
  SceneObject& overUI = Root("GameOverUI", Vec2(0.5f, 0.5f));
  SceneObject& overPanel = Picture(overUI, "GameOverPanel", Vec2(0, 60), Vec2(560, 680), Get("panel"));
  SceneObject& overTitle = Label(overPanel, "GameOverTitle", Vec2(0, 250), "GAME OVER", 64, kWhite);
  SceneObject& scoreCaption = Label(overPanel, "ScoreCaption", Vec2(0, 160), "SCORE", 30, kTextSoft);
  SceneObject& overScore = Label(overPanel, "GameOverScore", Vec2(0, 90), "0", 96, kTextLight, "gameOverScore");
  // The top score's own label says what it is ("Top N"): no caption above it.
  SceneObject& overTop = Label(overPanel, "TopScoreGameOver", Vec2(0, -25), "Top 0", 44, kTextLight, "topScoreTextGameOver");
  SceneObject& trophy = Picture(overPanel, "TrophyIcon", Vec2(-205, -25), Vec2(64, 64), Get("iconTrophy"));
  SceneObject& star = Picture(overPanel, "StarIcon", Vec2(205, -25), Vec2(64, 64), Get("iconStar"));
  SceneObject& replay = MakeButton(overUI, "ReplayButton", Vec2(0, -175), Vec2(320, 112), Get("pillGreen"), "ReplayButton",
                                   call(&GameManager::ReplayButton));
  SceneObject& replayCaption = Label(replay, "ReplayCaption", Vec2(28, 0), "REPLAY", 40, kWhite);
  SceneObject& replayIcon = Picture(replay, "ReplayIcon", Vec2(-98, 0), Vec2(56, 56), Get("iconReplay"));
  SceneObject& replayFx = Picture(replay, "ReplayButtonEffect", Vec2(0, 0), Vec2(340, 130), Get("pillBlue"), kWhite.WithAlpha(0));
  MakeButton(overUI, "SettingsButtonOver", Vec2(290, 570), Vec2(96, 96), Get("roundPurple"), "Settings", call(&GameManager::Settings),
             Get("iconSettings"), 60)
      .set_edge(edge::kTopRight);

  // Settings dialog.
  SceneObject& settingsUI = Root("SettingsUI", Vec2(0.5f, 0.5f));
  Dim(settingsUI, "SettingsDim", 0.35f);
  SceneObject& setPanel = Picture(settingsUI, "SettingsPanel", Vec2(0, 0), Vec2(560, 720), Get("panel"));
  setPanel.image()->blocksPointer = true;
  Label(setPanel, "SettingsTitle", Vec2(0, 285), "SETTINGS", 56, kWhite);
  // No row of bubbles here: it showed one random colour and meant nothing.
  Label(setPanel, "SoundCaption", Vec2(-80, 175), "SOUND", 36, kTextLight);
  SceneObject& soundBtn = MakeButton(setPanel, "SoundButton", Vec2(140, 175), Vec2(100, 100), Get("roundBlue"), "SetSound",
                                     call(&GameManager::SetSound));
  SceneObject& soundImg = Picture(soundBtn, "SoundImage", Vec2(0, 0), Vec2(62, 62), Get("iconSoundOn"));
  // The vibration switch (only where the machine can vibrate) and the softer flashes.
  auto toggle = [&](const std::string& name, float y, const char* caption, const char* handler, void (GameManager::*fn)()) {
    Label(setPanel, name + "Caption", Vec2(-80, y), caption, 30, kTextLight);
    SceneObject& b = MakeButton(setPanel, name + "Button", Vec2(140, y), Vec2(100, 100), Get("roundBlue"), handler, call(fn));
    return &Label(b, name + "Text", Vec2(0, 0), "ON", 30, kWhite);
  };
  const bool vibrates = scene.services() && scene.services()->haptics;
  if (vibrates) gm.vibrationText = toggle("Vibration", 65, "VIBRATION", "SetVibration", &GameManager::SetVibration);
  gm.flashingText = toggle("Flashing", vibrates ? -45 : 65, "FEWER FLASHES", "SetReducedFlashing", &GameManager::SetReducedFlashing);
  MakeButton(setPanel, "HomeButton", Vec2(-110, -268), Vec2(112, 112), Get("roundGreen"), "TapHomeButton",
             call(&GameManager::TapHomeButton), Get("iconHome"), 66);
  MakeButton(setPanel, "CloseSettingsButton", Vec2(110, -268), Vec2(112, 112), Get("roundPurple"), "CloseSettings",
             call(&GameManager::CloseSettings), Get("iconClose"), 62);

  // Quit-game confirmation.
  SceneObject& quitUI = Confirmation(
      "QuitGameUI", "Quit", "LEAVE THIS GAME?", 44,
      [&](SceneObject& panel) { Label(panel, "QuitText", Vec2(0, 80), "This board and its score will be lost.", 24, kTextSoft); },
      -115, {"QuitGameButton", "QuitGame", call(&GameManager::QuitGame), "QuitYes", "LEAVE"},
      {"CloseQuitGameButton", "TapCloseQuitGameButton", call(&GameManager::TapCloseQuitGameButton), "QuitNo", "STAY"});

  // Exit-app confirmation.
  SceneObject& exitUI = Confirmation(
      "ExitAppUI", "Exit", "EXIT GYROBOLT?", 48,
      [&](SceneObject& panel) { Picture(panel, "ExitIcon", Vec2(0, 50), Vec2(72, 72), Get("iconExit"), kTextSoft); }, -120,
      {"ExitAppButton", "ExitApp", call(&GameManager::ExitApp), "ExitYes", "EXIT"},
      {"CloseExitAppButton", "TapCloseExitAppButton", call(&GameManager::TapCloseExitAppButton), "ExitNo", "PLAY"});

  // The black screen of the way home, over everything.
  SceneObject& black = Root("BlackScreenEffectUI", Vec2(0.5f, 0.5f));
  // A black picture, so that any tint of it (the way home's black, the award's white) is black.
  Image blackPixel = art::WhitePixel();
  for (size_t i = 0; i < blackPixel.rgba.size(); i += 4) blackPixel.rgba[i] = blackPixel.rgba[i + 1] = blackPixel.rgba[i + 2] = 0;
  black.AddImage() = ImageElement{Upload("blackPixel", blackPixel), kBlack.WithAlpha(0), Vec2(4000, 4000), FillMethod::None, 1, true};

  // Badges and the outside services, over the screens above.
  const ScreenRefs refs{&mainUI, &gameUI, &overUI, &setPanel, &shuffle, &topMain};
  BuildBadgeScreens(kit, gm, refs);
  BuildServiceScreens(kit, gm, refs, *gs.settings_);

  gameUI.SetActive(false);
  overUI.SetActive(false);
  settingsUI.SetActive(false);
  quitUI.SetActive(false);
  exitUI.SetActive(false);
  black.SetActive(false);

  gm.mainUI = &mainUI;
  gm.gameUI = &gameUI;
  gm.gameOverUI = &overUI;
  gm.settingsUI = &settingsUI;
  gm.quitGameUI = &quitUI;
  gm.exitAppUI = &exitUI;
  gm.blackScreenEffectUI = &black;
  gm.soundImage = &soundImg;
  gm.score = &scoreLabel;
  gm.plusScore = &plus;
  gm.topScoreTextMain = &topMain;
  gm.topScoreTextPlay = &topPlay;
  gm.lives = lives;
  gm.lifeObject = &lifeRow;
  gm.shuffleButton = &shuffle;
  gm.shuffleChanceText = &shuffleCount;
  gm.rightButtonEffect = &shuffleFx;
  gm.gameOverScore = &overScore;
  gm.topScoreTextGameOver = &overTop;
  gm.gameOverObjects = {&overPanel, &replay};
  gm.gameOverTexts = {&scoreCaption, &overScore, &overTitle};
  gm.gameOverIconImages = {&trophy, &star};
  // The caption fades in with its button, after it, never before.
  gm.gameOverButtonImages = {&replay, &replayIcon, &replayCaption};
  gm.replayButtonEffect = &replayFx;
}

std::unique_ptr<GameScene> GameScene::Build(Scene& scene, Renderer& renderer, const std::string& settingsPath,
                                            std::string* error) {
  nlohmann::json root;
  {
    std::ifstream f(settingsPath, std::ios::binary);
    if (!f) {
      *error = "cannot read the settings file " + settingsPath;
      return nullptr;
    }
    try {
      root = nlohmann::json::parse(f);
    } catch (const std::exception& e) {
      *error = "the settings file " + settingsPath + " is not valid JSON: " + e.what();
      return nullptr;
    }
  }
  auto gs = std::make_unique<GameScene>();
  gs->scene_ = &scene;
  gs->renderer_ = &renderer;
  if (!scene.services()) {
    // Without services from the application (tests), the scripted ones answer.
    gs->ownServices_ = MakeTestServices(ServiceAnswers{});
    scene.SetServices(gs->ownServices_.get());
  }
  gs->settings_ = std::make_unique<nlohmann::json>(root);
  SceneBuilder b{*gs, scene, renderer, SettingsReader(*gs->settings_)};
  try {
    b.Build(settingsPath);
  } catch (const SettingsError& e) {
    *error = "settings file " + settingsPath + ": " + e.what();
    WaitForArtAhead();
    return nullptr;
  }
  return gs;
}

void GameScene::WaitForArtAhead() {
  if (PendingAhead().worker.valid()) PendingAhead().worker.wait();
}

namespace {

// The board size the main screen's pictures are to be made ahead for, or 0 when they are not:
// the settings cannot be read (the build says why), or the start-up cache will most likely hold
// them (nothing is made twice).
int BoardSizeToMakeAhead(const std::string& settingsPath) {
  nlohmann::json root;
  {
    std::ifstream f(settingsPath, std::ios::binary);
    if (!f) return 0;
    root = nlohmann::json::parse(f, nullptr, false);
  }
  // A file the build will refuse, or a board size out of range: the build says why.
  const nlohmann::json* size = root.is_object() && root.contains("board") && root["board"].is_object() &&
                                       root["board"].contains("boardSize")
                                   ? &root["board"]["boardSize"]
                                   : nullptr;
  if (!size || !size->is_number_integer()) return 0;
  const int boardSize = size->get<int>();
  if (boardSize < 5 || boardSize > 12) return 0;
  if (!StartupCacheDir().empty()) {
    const StartupCache::Identity id = StartupCache::IdentityFor(root.dump());
    std::error_code ec;
    if (!id.key.empty() && std::filesystem::exists(std::filesystem::path(StartupCacheDir()) / id.fileName, ec)) return 0;
  }
  return boardSize;
}

}  // namespace

bool GameScene::StepArtAhead(const std::string& settingsPath, double budgetMs) {
  struct Steps {
    bool started = false;
    int boardSize = 0;
    std::vector<ArtPiece> pieces;
    std::vector<std::vector<Image>> made;
  };
  static Steps steps;  // between the calls of one start
  if (!steps.started) {
    if (PendingAhead().art.valid()) return false;  // made ahead already, and not yet taken
    const int boardSize = BoardSizeToMakeAhead(settingsPath);
    if (boardSize == 0) return false;
    steps.started = true;
    steps.boardSize = boardSize;
    steps.pieces = MainScreenArt(boardSize);
  }
  const auto start = std::chrono::steady_clock::now();
  while (steps.made.size() < steps.pieces.size()) {
    steps.made.push_back(steps.pieces[steps.made.size()].make());
    if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budgetMs) break;
  }
  if (steps.made.size() < steps.pieces.size()) return true;
  std::promise<ArtAhead> done;
  done.set_value(ArtAhead{steps.boardSize, std::move(steps.made)});
  PendingAhead().art = done.get_future();
  steps = Steps{};  // a later start begins afresh
  return false;
}

void GameScene::MakeArtAhead(const std::string& settingsPath) {
  if constexpr (kWorkerLaunch != std::launch::async) return;  // no workers: made as the scene is built
  if (PendingAhead().art.valid() || !PendingAhead().sounds.empty()) return;  // started and not yet taken
  const int boardSize = BoardSizeToMakeAhead(settingsPath);
  if (boardSize == 0) return;
  // One worker, which leaves a core to the window's opening: the pictures (the first frame waits
  // for them), then the sounds (wanted only after it).
  auto art = std::make_shared<std::promise<ArtAhead>>();
  auto sounds = std::make_shared<std::vector<std::promise<SoundClip>>>(GameSoundNames().size());
  Ahead& ahead = PendingAhead();
  try {
    ahead.worker = std::async(std::launch::async, [boardSize, art, sounds] {
      constexpr int kSpare = 1;
      std::vector<std::function<std::vector<Image>()>> makers;
      std::vector<long long> pixels;
      for (ArtPiece& p : MainScreenArt(boardSize)) {
        makers.push_back(std::move(p.make));
        pixels.push_back(p.pixels);
      }
      art->set_value(ArtAhead{boardSize, art::MakeSideBySide(makers, pixels, kSpare)});
      const auto& names = GameSoundNames();
      raster::SideBySide(static_cast<int>(names.size()),
                         [&](int i) { (*sounds)[static_cast<size_t>(i)].set_value(SynthesizeGameSound(names[static_cast<size_t>(i)])); },
                         kSpare);
    });
  } catch (const std::system_error&) {
    return;  // no thread to be had: everything is made as the scene is built
  }
  ahead.art = art->get_future();
  ahead.sounds.clear();
  for (auto& p : *sounds) ahead.sounds.push_back(p.get_future());
}

GameScene::GameScene() = default;

const nlohmann::json& GameScene::settings() const {
  static const nlohmann::json none;
  return settings_ ? *settings_ : none;
}

// Nothing of the scene may reach the services after this: the advert is dropped and the
// overlay screens are no longer the services' presenters.
GameScene::~GameScene() {
  // A start that ends before its work after the first frame is done still keeps its art whole
  // for the next start; without a folder to keep it in, what is left is dropped.
  if (cache_ && !StartupCacheDir().empty()) startupWork_.FinishAll();
  startupWork_.Drop();
  WaitForArtAhead();
  if (!scene_) return;
  scene_->SetPictureNeeded({});
  if (manager_ && manager_->admobManager) manager_->admobManager->rewardedAd.reset();
  if (Services* s = scene_->services()) {
    if (s->ads) s->ads->SetPresenter(nullptr);
    if (s->games) s->games->SetPresenter(nullptr);
    if (s == ownServices_.get()) scene_->SetServices(nullptr);
  }
}

void GameScene::MakePicture(Sprite& s, const std::function<Image()>& make) {
  Image img = cache_ ? cache_->TakePicture(s.name, make) : make();
  s.pixelSize = Vec2(static_cast<float>(img.width), static_cast<float>(img.height));
  s.texture = renderer_->CreateTexture(std::move(img));
  s.later = false;
}

const Sprite* GameScene::sprite(const std::string& name) const {
  auto it = sprites_.find(name);
  return it == sprites_.end() ? nullptr : it->second.get();
}

}  // namespace gb
