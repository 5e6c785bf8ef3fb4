// The controller's side of the outside services: the dependency check at creation, the
// top-score display's tap and the rating button.
#include "game/game_manager.h"
#include "platform/log.h"
#include "platform/services.h"

namespace gb {

// Its answer arrives on a worker thread and only writes a log line.
void GameManager::CheckAppServices() {
  Services* s = scene().services();
  if (!s || !s->app) return;
  s->app->CheckAndFixDependenciesAsync([](DependencyStatus status) {
    if (status != DependencyStatus::Available)
      LogLine(std::string("Could not resolve all app-services dependencies: ") + ToString(status));
  });
}

void GameManager::TapTopScore() {
  if (inputAllowed) PlayButtonSound();
}

void GameManager::Rating() {
  if (!inputAllowed) return;
  PlayButtonSound();
  if (Services* s = scene().services(); s && s->links) s->links->Open("market://details?id=" + packageIdentifier);
}

}  // namespace gb
