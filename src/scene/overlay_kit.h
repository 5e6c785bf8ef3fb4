// The overlay building blocks the scene builder uses, for the screens built in files of their
// own (badge screens, advert overlay, leaderboard screens, share and rating buttons): roots,
// pictures, labels (registered for the state dump), buttons and dimmers, in design pixels.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "game/game_manager.h"
#include "engine/scene.h"
#include "platform/types.h"

namespace gb {

// The edges a control keeps to on a screen of another shape than the design (see
// SceneObject::set_edge): the top bar, the corners' buttons and the bottom row.
namespace edge {
constexpr Vec2 kTop{0.5f, 1}, kTopLeft{0, 1}, kTopRight{1, 1};
constexpr Vec2 kBottom{0.5f, 0}, kBottomLeft{0, 0}, kBottomRight{1, 0};
}  // namespace edge

struct OverlayKit {
  Scene& scene;
  // A picture under a name from its maker, which the start-up cache may spare.
  std::function<const Sprite*(const std::string& name, const std::function<Image()>& make)> upload;
  std::function<const Sprite*(const std::string& name)> get;
  std::function<void(const std::string& field, SceneObject* label)> registerLabel;

  SceneObject& Root(const std::string& name, Vec2 anchor = Vec2(0.5f, 0.5f)) {
    SceneObject& o = scene.Create(name, nullptr, Space::Overlay);
    o.set_anchor(anchor);
    return o;
  }
  SceneObject& Node(SceneObject& parent, const std::string& name, Vec2 pos) {
    SceneObject& o = scene.Create(name, &parent);
    o.SetLocalPosition(Vec3(pos, 0));
    return o;
  }
  SceneObject& Picture(SceneObject& parent, const std::string& name, Vec2 pos, Vec2 size, const Sprite* sprite,
                       Color color = kWhite) {
    SceneObject& o = Node(parent, name, pos);
    ImageElement& im = o.AddImage();
    im.sprite = sprite;
    im.size = size;
    im.color = color;
    return o;
  }
  SceneObject& Label(SceneObject& parent, const std::string& name, Vec2 pos, const std::string& text, float size,
                     Color color, const std::string& field = "") {
    SceneObject& o = Node(parent, name, pos);
    TextLabel& t = o.AddText();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    if (registerLabel) registerLabel(field.empty() ? name : field, &o);
    return o;
  }
  SceneObject& MakeButton(SceneObject& parent, const std::string& name, Vec2 pos, Vec2 size, const Sprite* base,
                          const std::string& handler, std::function<void()> fn, const Sprite* glyph = nullptr,
                          float glyphSize = 0) {
    SceneObject& o = Picture(parent, name, pos, size, base);
    Button& b = o.AddButton();
    b.handler = handler;
    b.onClick = std::move(fn);
    if (glyph) Picture(o, name + "Icon", Vec2(0, 0), Vec2(glyphSize, glyphSize), glyph);
    return o;
  }
  SceneObject& Dim(SceneObject& parent, const std::string& name, float alpha) {
    SceneObject& o = Picture(parent, name, Vec2(0, 0), Vec2(4000, 4000), get("white"), kBlack.WithAlpha(alpha));
    o.image()->blocksPointer = true;
    return o;
  }
};

// The screens and objects of the outside services and of the badges, built after the base
// screens. `refs` are the places they join: the game, main and game-over screens, the settings
// panel and the shuffle button.
struct ScreenRefs {
  SceneObject* mainUI = nullptr;
  SceneObject* gameUI = nullptr;
  SceneObject* gameOverUI = nullptr;
  SceneObject* settingsPanel = nullptr;
  SceneObject* shuffleButton = nullptr;
  SceneObject* topScoreMain = nullptr;
};

// Reads the missions, the advert and the service settings into the controller (and the
// identifiers); an error message naming the field, or empty when all is well.
std::string ReadProgressAndServiceSettings(const nlohmann::json& root, GameManager& gm);
// The badge screen, the badge-won screen and the in-game badge and ranking buttons.
void BuildBadgeScreens(OverlayKit& kit, GameManager& gm, const ScreenRefs& refs);
// The advert overlay and offer, the leaderboard and achievement screens, the share and rating
// buttons, and the scene objects of AdmobManager, GooglePlayManager and Share.
void BuildServiceScreens(OverlayKit& kit, GameManager& gm, const ScreenRefs& refs, const nlohmann::json& root);

}  // namespace gb
