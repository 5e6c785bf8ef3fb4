// Builds the gauge's, the gun's and the weapons' scene objects. World sizes are in world
// units (100 design pixels each); overlay positions in design pixels from the screen centre.
// Sorting orders in the world: bubbles 10, bullet 12, board frame 20, darkening 30, charge
// circles and particles 31-33, laser 35-36, blast 43-56, the gauge's flying copy 60.
#include "scene/gun_scene.h"

#include <cmath>

#include "art/art.h"
#include "art/art_weapons.h"
#include "scoring/weapons.h"
#include "scene/overlay_kit.h"

namespace gb {

namespace {

constexpr Color kHitsGold = Color::Rgb255(255, 214, 92);
constexpr Color kLaserPink = Color::Rgb255(255, 60, 130);
constexpr Color kEnergyBlue = Color::Rgb255(90, 170, 255);

SceneObject& WorldSprite(Scene& s, const std::string& name, SceneObject* parent, const Sprite* sprite, Vec2 size, int order,
                         Vec3 pos = Vec3(0, 0, 0), Color color = kWhite) {
  SceneObject& o = s.Create(name, parent);
  o.SetLocalPosition(pos);
  SpriteRenderer& r = o.AddSprite();
  r.sprite = sprite;
  r.size = size;
  r.sortingOrder = order;
  r.color = color;
  return o;
}

SceneObject& OverlayPicture(Scene& s, SceneObject& parent, const std::string& name, Vec2 pos, Vec2 size, const Sprite* sprite,
                            Color color = kWhite) {
  SceneObject& o = s.Create(name, &parent);
  o.SetLocalPosition(Vec3(pos, 0));
  ImageElement& im = o.AddImage();
  im.sprite = sprite;
  im.size = size;
  im.color = color;
  return o;
}

// A contact circle of a beam: a moving body that pops bubbles (LaserHit), switched on by BeamContact.
SceneObject& BeamCircleBody(Scene& s, SceneObject& parent, const std::string& name, Vec2 local) {
  SceneObject& o = s.Create(name, &parent);
  o.SetLocalPosition(Vec3(local, 0));
  o.AddCircleBody(BodyType::Kinematic, 0.05f);
  o.AddComponent<LaserHit>();
  return o;
}

}  // namespace

void MakeWeaponArt(WeaponSceneParts& p) {
  using namespace art;
  p.upload("gaugeTrack", [&] { return Gauge(380, 34); });
  p.upload("gaugeFill", [&] { return GaugeFill(380, 34); });
  p.upload("gaugeFillHot", [&] { return GaugeFillHot(380, 34); });
  p.upload("gaugeRing", [&] { return GaugeRing(430, 84); });
  for (int level = 1; level <= 4; ++level) p.upload("gunIcon" + std::to_string(level), [level] { return GunIcon(level, 96); });
  p.upload("roundRed", [&] { return RoundButton(128, Color::Rgb255(226, 84, 96)); });
  p.upload("levelPill", [&] { return PillButton(112, 44, Color::Rgb255(40, 36, 96)); });
  p.upload("gun", [&] { return Gun(64, 112); });
  p.upload("aim", [&] { return AimGuide(24, 320); });
  p.upload("laserBeam", [&] { return BeamStripe(16, 64, kLaserPink); });
  p.upload("laserCircle", [&] { return ChargeRing(128, kLaserPink); });
  p.upload("laserSpark", [&] { return Orb(96, kLaserPink); });
  p.upload("energyCircle", [&] { return ChargeRing(160, kEnergyBlue); });
  p.upload("energyParticle", [&] { return Orb(64, kEnergyBlue); });
  p.upload("energyBeam", [&] { return EnergyBeam(96, 512); });
  p.upload("energyGlow", [&] { return Orb(192, Color::Rgb255(140, 150, 255)); });
  p.upload("darkness", [&] { return Darkness(90, 160); });
  p.upload("redAlarm", [&] { return RedAlarm(180, 320); });
  p.upload("missile", [&] { return Missile(72, 192); });
  p.upload("flame", [&] { return Flame(64, 128); });
  p.upload("targetSpot", [&] { return TargetSpot(160); });
  p.upload("flare", [&] { return Flare(256); });
  p.upload("cross", [&] { return Cross(256); });
  p.upload("rainbow", [&] { return RainbowRing(256); });
  p.upload("explosion", [&] { return Explosion(320); });
}

void BuildWeaponWorld(WeaponSceneParts& p, GameManager& gm, SceneObject& boardRoot, SceneObject& arrow) {
  Scene& s = p.scene;
  const float b = p.bubbleSize;

  // The gun on the launcher and its aiming guide, both turning with the arrow.
  SceneObject& gun = WorldSprite(s, "Gun", &arrow, p.get("gun"), Vec2(b * 1.05f, b * 1.85f), 11, Vec3(0, b * 0.45f, 0));
  SceneObject& aim = WorldSprite(s, "Aim", &arrow, p.get("aim"), Vec2(0.12f, 3.2f), 8, Vec3(0, b * 0.9f + 1.6f, 0));
  gun.SetActive(false);
  aim.SetActive(false);

  // The laser: the beam's origin at the muzzle (carrying Laser and its line), the impact
  // object under the board's root so that its local origin is the launcher point.
  SceneObject& laser = s.Create("Laser", &arrow);
  laser.SetLocalPosition(Vec3(0, b * 0.7f, 0));
  LineRenderer& line = laser.AddLine();
  line.width = 0.42f;
  line.sprite = p.get("laserBeam");
  line.sortingOrder = 35;
  SceneObject& laserHit = WorldSprite(s, "LaserHit", &boardRoot, p.get("laserSpark"), Vec2(1.3f, 1.3f), 36);
  laserHit.AddCircleBody(BodyType::Kinematic, 0.12f);
  laserHit.AddComponent<LaserHit>();
  Laser& laserScript = laser.AddComponent<Laser>();
  laserScript.laserHit = &laserHit;
  SceneObject& laserCircle = WorldSprite(s, "LaserCircle", &boardRoot, p.get("laserCircle"), Vec2(2.2f, 2.2f), 31);
  laser.SetActive(false);
  laserHit.SetActive(false);
  laserCircle.SetActive(false);

  // The energy burst: the darkening over the board, the charge circle, eight particles in
  // four opposite pairs, the beam (standing on the launcher, grown across by its x scale) and
  // its glow.
  SceneObject& black = WorldSprite(s, "BlackScreenEffect", nullptr, p.get("darkness"), Vec2(16, 20), 30);
  SceneObject& energyCircle = WorldSprite(s, "EnergyCircle", &boardRoot, p.get("energyCircle"), Vec2(2.6f, 2.6f), 31);
  std::vector<SceneObject*> around;
  for (int i = 0; i < 8; ++i) {
    const int pair = i / 2;
    const float a = glm::radians(90.0f + 45.0f * static_cast<float>(pair) + (i % 2 ? 180.0f : 0.0f));
    const float r = 2.4f + 0.3f * static_cast<float>(pair % 2);
    around.push_back(&WorldSprite(s, "EnergyCircleAround" + std::to_string(i), &boardRoot, p.get("energyParticle"),
                                  Vec2(1.4f, 1.4f), 32, Vec3(r * std::cos(a), r * std::sin(a), 0)));
  }
  const float L = p.energyBeamLength, W = p.energyBeamWidth;
  SceneObject& energy = WorldSprite(s, "Energy", &arrow, p.get("energyBeam"), Vec2(W, L), 40, Vec3(0, L * 0.5f + b * 0.3f, 0));
  BeamContact& beamContact = energy.AddComponent<BeamContact>();
  // Circles along the centre line, 0.2 apart, from the launcher to past the board's corners;
  // each as wide as the beam's bright part (0.45 of the picture's width) at x scale 1.
  for (float y = 0; y <= p.energyReach; y += 0.2f) {
    const Vec2 local(0, y - L * 0.5f);
    beamContact.circles.push_back({&BeamCircleBody(s, energy, "EnergyContact", local), local, W * 0.45f});
  }
  SceneObject& energySub = WorldSprite(s, "EnergySub", &arrow, p.get("energyGlow"), Vec2(2.6f, 2.6f), 41, Vec3(0, b * 0.3f, 0));
  BeamContact& glowContact = energySub.AddComponent<BeamContact>();
  glowContact.uniform = true;
  glowContact.circles.push_back({&BeamCircleBody(s, energySub, "EnergySubContact", Vec2(0, 0)), Vec2(0, 0), 2.6f * 0.17f});
  black.SetActive(false);
  energyCircle.SetActive(false);
  for (SceneObject* o : around) o->SetActive(false);
  energy.SetActive(false);
  energySub.SetActive(false);

  // The nuclear blast. The missile falls in its parent's coordinates, which are scaled so that
  // its start (y 220) is above the screen and its landing (y 7.4) just over the launcher.
  const float missileScale = 0.035f;
  SceneObject& missileRoot = s.Create("MissileRoot", &boardRoot);
  missileRoot.SetLocalScale(Vec3(missileScale, missileScale, 1));
  SceneObject& missile = s.Create("Missile", &missileRoot);
  const float mh = 1.5f / missileScale, mw = 0.56f / missileScale;
  SceneObject& flame = WorldSprite(s, "Flame", &missile, p.get("flame"), Vec2(mw * 0.9f, mh * 0.7f), 44, Vec3(0, mh * 1.05f, 0));
  WorldSprite(s, "MissileBody", &missile, p.get("missile"), Vec2(mw, mh), 45, Vec3(0, mh * 0.5f, 0));
  SceneObject& redSpot = WorldSprite(s, "RedSpot", &boardRoot, p.get("targetSpot"), Vec2(1.8f, 1.8f), 43);
  SceneObject& flare = WorldSprite(s, "Flare", &boardRoot, p.get("flare"), Vec2(4.2f, 4.2f), 50);
  SceneObject& rainbow = WorldSprite(s, "RainbowEffect", &boardRoot, p.get("rainbow"), Vec2(7.0f, 7.0f), 51);
  SceneObject& cross = WorldSprite(s, "CrossEffect", &boardRoot, p.get("cross"), Vec2(6.0f, 6.0f), 52);
  SceneObject& explosion = WorldSprite(s, "ExplosionEffect", &boardRoot, p.get("explosion"), Vec2(3.4f, 3.4f), 56);
  for (SceneObject* o : {&missile, &redSpot, &flare, &rainbow, &cross, &explosion}) o->SetActive(false);

  // The gauge's flying copy and the three max-combo rings, in the world where the gauge is.
  SceneObject& gaugeFx = s.Create("GaugeEffects");
  gaugeFx.SetLocalPosition(Vec3(0, 362 / p.pixelsToUnits, 0));
  std::vector<SceneObject*> effects;
  effects.push_back(&WorldSprite(s, "GaugeEffect0", &gaugeFx, p.get("gaugeFill"), Vec2(3.8f, 0.34f), 60));
  for (int i = 1; i <= 3; ++i)
    effects.push_back(&WorldSprite(s, "GaugeEffect" + std::to_string(i), &gaugeFx, p.get("gaugeRing"), Vec2(4.3f, 0.84f), 59));
  for (SceneObject* o : effects) o->SetActive(false);

  gm.gun = &gun;
  gm.aim = &aim;
  gm.laser = &laser;
  gm.laserScript = &laserScript;
  gm.laserHit = &laserHit;
  gm.laserCircle = &laserCircle;
  gm.blackScreenEffect = &black;
  gm.energyCircle = &energyCircle;
  gm.energyCircleAround = around;
  gm.energy = &energy;
  gm.energySub = &energySub;
  gm.missile = &missile;
  gm.flame = &flame;
  gm.redSpot = &redSpot;
  gm.redSpotSpriteRenderer = redSpot.sprite();
  gm.flare = &flare;
  gm.crossEffect = &cross;
  gm.rainbowEffect = &rainbow;
  gm.explosionEffect = &explosion;
  gm.gaugeEffect = effects;
  gm.gaugeSprite = {p.get("gaugeFill"), p.get("gaugeFillHot")};
}

void BuildWeaponOverlay(WeaponSceneParts& p, GameManager& gm, SceneObject& gameUI, SceneObject& score, SceneObject& topScore,
                        SceneObject& settingsButton) {
  Scene& s = p.scene;
  // The gauge under the lives, and the hits label in the lives' place.
  SceneObject& gaugeRoot = s.Create("GaugeRoot", &gameUI);
  gaugeRoot.SetLocalPosition(Vec3(0, 362, 0));
  gaugeRoot.set_edge(edge::kTop);
  OverlayPicture(s, gaugeRoot, "GaugeTrack", Vec2(0, 0), Vec2(380, 34), p.get("gaugeTrack"), kWhite.WithAlpha(0.55f));
  SceneObject& gauge = OverlayPicture(s, gaugeRoot, "Gauge", Vec2(0, 0), Vec2(380, 34), p.get("gaugeFill"), kWhite.WithAlpha(0));
  gauge.image()->fill = FillMethod::Horizontal;
  gauge.image()->fillAmount = 0;
  SceneObject& hits = s.Create("HitsText", &gameUI);
  hits.SetLocalPosition(Vec3(0, 420, 0));
  hits.set_edge(edge::kTop);
  TextLabel& t = hits.AddText();
  t.text = "3 Hits";
  t.fontSize = 44;
  t.color = kHitsGold;
  p.label("hitsText", &hits);

  // The gun button on the left, mirroring the shuffle button: icon, level pill, highlight.
  SceneObject& button = OverlayPicture(s, gameUI, "GunButton", Vec2(-270, -540), Vec2(132, 132), p.get("roundRed"));
  button.set_edge(edge::kBottomLeft);
  Button& bt = button.AddButton();
  bt.handler = "TapGunButton";
  bt.onClick = [] {
    if (GameManager* m = GameManager::Instance()) m->TapGunButton();
  };
  SceneObject& icon = OverlayPicture(s, button, "GunIconImage", Vec2(0, 6), Vec2(80, 80), p.get("gunIcon1"));
  SceneObject& fx = OverlayPicture(s, button, "LeftButtonEffect", Vec2(0, 0), Vec2(190, 190), p.get("glow"), kWhite.WithAlpha(0));
  OverlayPicture(s, button, "GunLevelPill", Vec2(0, -70), Vec2(112, 44), p.get("levelPill"));
  SceneObject& level = s.Create("GunLevelText", &button);
  level.SetLocalPosition(Vec3(0, -70, 0));
  TextLabel& lt = level.AddText();
  lt.text = "Lv 1";
  lt.fontSize = 28;
  lt.color = kWhite;
  p.label("gunLevelText", &level);

  // The red alarm over everything.
  SceneObject& alarm = s.Create("RedScreenEffect", nullptr, Space::Overlay);
  alarm.set_anchor(Vec2(0.5f, 0.5f));
  ImageElement& im = alarm.AddImage();
  im.sprite = p.get("redAlarm");
  im.size = Vec2(s.designWidth() * 1.3f, s.designHeight() * 1.1f);
  im.color = kWhite.WithAlpha(0);
  alarm.SetActive(false);

  gm.gauge = &gauge;
  gm.hitsText = &hits;
  gm.gunButton = &button;
  gm.gunIconImage = &icon;
  gm.gunLevelText = &level;
  gm.leftButtonEffect = &fx;
  gm.gunIconSprite = {p.get("gunIcon1"), p.get("gunIcon2"), p.get("gunIcon3"), p.get("gunIcon4")};
  gm.redScreenEffect = &alarm;
  SceneObject* settingsIcon = settingsButton.children().empty() ? nullptr : settingsButton.children()[0];
  gm.gameUIObjects = {&topScore, &score, &gaugeRoot, &settingsButton, settingsIcon};
}

}  // namespace gb
