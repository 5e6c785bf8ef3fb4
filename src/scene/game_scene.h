// The game's scene: reads assets/settings.json, makes the art and the sounds, and builds
// every scene object and overlay element (board, launcher, arrow, bubble and bullet
// templates in the pool, the controller, every screen and dialog), wiring the controller's
// settings and the buttons' handlers. The badge screens, the services' screens and the gun's
// parts are built by badge_scene.cpp, services_scene.cpp and gun_scene.cpp; the game's state
// for the headless dump is written by state_dump.cpp.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // the whole header is heavy, and most includers never read json

#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/renderer.h"
#include "engine/scene.h"
#include "engine/startup_work.h"
#include "art/art.h"

namespace gb {

struct Services;
class ScreenScale;
class StartupCache;

class GameScene {
 public:
  // Builds the whole game into `scene`, uploading textures to `renderer`. On a missing or
  // broken settings file returns nullptr and an error naming the file and the field.
  static std::unique_ptr<GameScene> Build(Scene& scene, Renderer& renderer, const std::string& settingsPath,
                                          std::string* error);
  ~GameScene();
  // Starts making the main screen's pictures on workers now, before the scene is built (while
  // the window and its GL context open), unless the start-up cache will hold them or there are
  // no workers; the next build of the same board size takes them. A settings file that cannot be
  // read leaves everything to the build, which says why.
  static void MakeArtAhead(const std::string& settingsPath);
  // The same without workers (a browser page), a few pictures a call, for about `budgetMs`, so
  // that the page's thread is never held long before the first frame; true while some are left
  // to make. The next build of the same board size takes them once all are made.
  static bool StepArtAhead(const std::string& settingsPath, double budgetMs);
  // Waits for what MakeArtAhead started to be made, so that its worker never outlives what it
  // uses (a start that ends before its scene is built calls it; the scene's build and its end do).
  static void WaitForArtAhead();

  GameManager& manager() { return *manager_; }
  Scene& scene() { return *scene_; }
  // Every run-time field of the controller, the arrow's angle, the occupied tiles, the settings
  // in force, the pool's counts and the text of every shown label.
  nlohmann::json DumpState() const;
  const nlohmann::json& settings() const;
  const std::vector<SoundClip>& sounds() const { return sounds_; }  // every clip, as synthesised
  // What the start-up leaves for the frames after the first (the sounds, the pictures of what
  // the main screen does not show, then the start-up cache's write): a few milliseconds of it after each frame, until it is done. Nothing of it
  // changes what the game does, only how soon.
  void RunStartupWork(double budgetMs) { startupWork_.RunFor(budgetMs); }
  void FinishStartupWork() { startupWork_.FinishAll(); }
  bool startupWorkDone() const { return startupWork_.done(); }
  const Sprite* sprite(const std::string& name) const;
  // The sky's glints, in pixels of the sky picture.
  const std::vector<art::Glint>& skyGlints() const { return skyGlints_; }

  GameScene();

 private:
  friend struct SceneBuilder;
  Scene* scene_ = nullptr;
  GameManager* manager_ = nullptr;
  std::unique_ptr<nlohmann::json> settings_;
  std::map<std::string, std::unique_ptr<Sprite>> sprites_;
  std::vector<SoundClip> sounds_;  // never resized once built: the controller points into it
  std::vector<std::future<SoundClip>> soundsMaking_;  // the clips on their workers, by index
  std::unique_ptr<StartupCache> cache_;  // open until the work after the first frame is done
  Renderer* renderer_ = nullptr;  // for the pictures made after the first frame
  void MakePicture(Sprite& s, const std::function<Image()>& make);
  StartupWork startupWork_;
  std::vector<std::pair<std::string, SceneObject*>> labels_;
  std::vector<art::Glint> skyGlints_;  // field name -> label, for the dump
  const ScreenScale* screenScale_ = nullptr;  // the camera's sizing, for the dump's view
  std::unique_ptr<Services> ownServices_;  // the scripted services, when the caller gave none
};

}  // namespace gb
