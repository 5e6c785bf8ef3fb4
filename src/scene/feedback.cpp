// The reactions to play (feedback.h): the sparks of a pop, the flash and trail of a falling
// bubble, the last life's pulse and the spent shuffle button, watched for once a frame.
#include "scene/feedback.h"

#include <cmath>
#include <numbers>

#include "board/bubble.h"
#include "art/raster.h"

namespace gb {

namespace {
using raster::Mix;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr int kSparkOrder = 15;   // over the bubbles, under the board's frame
constexpr Color kSpentButton = Color::Rgb255(96, 106, 140);
constexpr Color kSpentBadge = Color::Rgb255(110, 116, 138);

bool ShowsPopFrame(const Bubble& b) {
  const SpriteRenderer* r = b.object().sprite();
  if (!r) return false;
  for (const Sprite* s : b.popAnim)
    if (r->sprite == s) return true;
  return false;
}
}  // namespace

void Feedback::Awake() {
  sparks_.resize(kSparks);
  for (int i = 0; i < kSparks; ++i) {
    SceneObject& o = scene().Create("Spark", &object());
    o.AddSprite() = SpriteRenderer{looks_.spark, kWhite, Vec2(1, 1), kSparkOrder, true};
    o.SetActive(false);
    sparks_[static_cast<size_t>(i)].object = &o;
  }
}

Color Feedback::ColourOf(int colour) const {
  if (colour >= 0 && static_cast<size_t>(colour) < looks_.colours.size()) return looks_.colours[static_cast<size_t>(colour)];
  return kWhite;
}

// Copies are made by the pool on demand; the list is brought up to date when the scene grew.
void Feedback::FindBubbles() {
  const auto& all = scene().objects();
  if (all.size() == objectsSeen_) return;
  objectsSeen_ = all.size();
  std::vector<Watched> found;
  for (SceneObject* o : all) {
    if (o->tag() != "Bubble") continue;
    Bubble* b = o->GetComponent<Bubble>();
    if (!b) continue;
    Watched w{b, Seen::Idle, 0};
    for (const Watched& old : watched_)
      if (old.bubble == b) w = old;
    found.push_back(w);
  }
  watched_ = std::move(found);
}

void Feedback::Watch(Watched& w) {
  Bubble& b = *w.bubble;
  if (!b.object().activeInHierarchy()) {  // idle in the pool: nothing to show
    w.seen = Seen::Idle;
    w.frames = 0;
    return;
  }
  Seen now = Seen::Resting;
  if (ShowsPopFrame(b)) {
    now = Seen::Popping;
  } else if (b.isFixed && (!b.tile || b.tile->bubble != &b) && gm_.playStatus && !gm_.gameOverStatus) {
    now = Seen::Falling;
  }
  const bool changed = now != w.seen;
  w.frames = changed ? 0 : w.frames + 1;
  w.seen = now;
  if (changed && now == Seen::Popping) Burst(b.object().WorldPosition(), b.bubbleColor);
  // A white flash where it came loose, then a short glowing trail behind it on its way to
  // the shuffle button.
  if (changed && now == Seen::Falling)
    Launch(b.object().WorldPosition(), Vec2(0, 0), looks_.bubbleSize * 1.1f, looks_.bubbleSize * 3.0f, 0.22f,
           Mix(ColourOf(b.bubbleColor), kWhite, 0.6f).WithAlpha(0.9f), looks_.flash);
  if (now == Seen::Falling && w.frames % 3 == 0)
    Launch(b.object().WorldPosition(), Vec2(0, 0), looks_.bubbleSize * 0.45f, -looks_.bubbleSize * 0.9f, 0.3f,
           ColourOf(b.bubbleColor).WithAlpha(0.8f), looks_.spark);
}

Feedback::Spark& Feedback::NextSpark() {
  Spark& s = sparks_[nextSpark_];
  nextSpark_ = (nextSpark_ + 1) % sparks_.size();
  return s;
}

void Feedback::Launch(Vec3 at, Vec2 velocity, float size, float grow, float life, Color c, const Sprite* sprite) {
  if (sparks_.empty()) return;
  Spark& s = NextSpark();
  s.velocity = velocity;
  s.age = 0;
  s.life = life;
  s.size = size;
  s.grow = grow;
  s.color = c;
  SceneObject& o = *s.object;
  o.SetWorldPosition(Vec3(at.x, at.y, 0));
  o.SetLocalScale(Vec3(size, size, 1));
  o.sprite()->sprite = sprite;
  o.sprite()->color = c;
  o.SetActive(true);
}

// Sparks fly out evenly around the bubble, every other one faster, the whole burst turned by
// a fixed step from the last one.
void Feedback::Burst(Vec3 at, int colour) {
  const float turn = static_cast<float>(bursts_++ % 7) * (kTwoPi / 7.0f / kBurst);
  const Color base = ColourOf(colour);
  for (int i = 0; i < kBurst; ++i) {
    const float a = turn + kTwoPi * static_cast<float>(i) / kBurst;
    const float speed = looks_.bubbleSize * (i % 2 ? 3.2f : 4.6f);
    const Color c = i % 2 ? Mix(base, kWhite, 0.45f) : base;
    Launch(at, Vec2(std::cos(a), std::sin(a)) * speed, looks_.bubbleSize * (i % 2 ? 0.55f : 0.75f), 0, 0.45f, c, looks_.spark);
  }
}

void Feedback::MoveSparks(float dt) {
  if (dt <= 0) return;
  const float drag = std::exp(-4.0f * dt);
  for (Spark& s : sparks_) {
    SceneObject& o = *s.object;
    if (!o.activeSelf()) continue;
    s.age += dt;
    if (s.age >= s.life) {
      o.SetActive(false);
      continue;
    }
    const float t = s.age / s.life;
    const Vec3 p = o.WorldPosition();
    o.SetWorldPosition(Vec3(p.x + s.velocity.x * dt, p.y + s.velocity.y * dt, 0));
    s.velocity *= drag;
    const float size = std::max(0.0f, s.size + s.grow * t) * (s.grow > 0 ? 1.0f : 1.0f - 0.5f * t);
    o.SetLocalScale(Vec3(size, size, 1));
    o.sprite()->color = s.color.WithAlpha(s.color.a * (1.0f - t * t));
  }
}

// One life left: the last icon beats, and a cue sounds once as the warning comes on.
void Feedback::LastLife(float dt) {
  const bool on = gm_.playStatus && !gm_.gameOverStatus && gm_.life == 1;
  SceneObject* icon = gm_.lives.empty() ? nullptr : gm_.lives.front();
  if (on && !warning_ && lastLife_ > 1 && looks_.warning) gm_.PlaySound(looks_.warning, 0.8f);
  lastLife_ = gm_.life;
  if (!icon) {
    warning_ = on;
    return;
  }
  if (on) {
    pulse_ += dt;
    const float beat = 0.5f + 0.5f * std::sin(pulse_ * kTwoPi * 1.6f);
    const float s = 1.0f + 0.38f * beat;
    icon->SetLocalScale(Vec3(s, s, 1));
    icon->SetColor(Mix(kWhite, Color::Rgb255(255, 150, 150), beat));
  } else if (warning_) {
    pulse_ = 0;
    icon->SetLocalScale(Vec3(1, 1, 1));
    icon->SetColor(kWhite);
  }
  warning_ = on;
}

// No shuffle chance left: the button and its badge turn grey and the glyph fades.
void Feedback::SpentShuffle() {
  SceneObject* button = gm_.shuffleButton;
  if (!button) return;
  const bool spent = gm_.shuffleChance <= 0;
  if (spent == spent_) return;
  spent_ = spent;
  button->SetColor(spent ? kSpentButton : kWhite);
  for (SceneObject* c : button->children()) {
    if (c->name() == button->name() + "Icon") c->SetColor(kWhite.WithAlpha(spent ? 0.4f : 1.0f));
    if (c->name() == "ShuffleBadge") c->SetColor(spent ? kSpentBadge : kWhite);
  }
}

void Feedback::Update() {
  const float dt = scene().deltaTime();
  FindBubbles();
  for (Watched& w : watched_) Watch(w);
  MoveSparks(dt);
  LastLife(dt);
  SpentShuffle();
}

std::vector<SceneObject*> Feedback::LiveSparks() const {
  std::vector<SceneObject*> out;
  for (const Spark& s : sparks_)
    if (s.object->activeSelf()) out.push_back(s.object);
  return out;
}

Feedback& AddFeedback(Scene& scene, GameManager& gm, FeedbackLooks looks) {
  SceneObject& o = scene.Create("Feedback");
  return o.AddComponent<Feedback>(gm, std::move(looks));
}

}  // namespace gb
