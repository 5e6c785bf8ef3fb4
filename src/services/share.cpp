/*
 * Turns a tap into a routine that captures the screen, writes it to disk and passes the file's
 * path to the share service, whose result arrives through the Poll calls in Update. A failed
 * capture or write ends the routine before the sheet opens.
 */
#include "services/share.h"

#include <filesystem>

#include "game/game_manager.h"
#include "platform/log.h"
#include "platform/png.h"
#include "platform/services.h"

namespace gb {

void Share::Update() {
  if (Services* s = scene().services(); s && s->share) s->share->Poll();
}

void Share::TapShareButton() {
  GameManager* gm = GameManager::Instance();
  if (!gm || !gm->inputAllowed) return;
  scene().StartRoutine(object(), TakeScreenshotAndShare());
}

Routine Share::TakeScreenshotAndShare() {
  co_await EndOfFrame();  // the screen is fully drawn
  Services* s = scene().services();
  if (!s) co_return;
  Image screen;
  if (!s->captureScreen || !s->captureScreen(screen)) {
    LogLine("Share: the screen could not be read; nothing was shared");
    co_return;
  }
  std::error_code ec;
  // Passing ec keeps a failure here from throwing; the WriteBytes check below is what stops the
  // share.
  std::filesystem::create_directories(s->temporaryCachePath, ec);
  const std::string path = (std::filesystem::path(s->temporaryCachePath) / "screenshot.png").string();
  LogLine(path);
  if (!WriteBytes(path, EncodePngRgb(screen))) co_return;
  screen = Image{};  // the picture is freed once it is on disk
  if (!s->share) co_return;
  // The text is empty without a GameManager too, and either way TEXT is sent.
  const std::string daily = GameManager::Instance() ? GameManager::Instance()->ShareText() : std::string();
  if (!daily.empty()) LogLine("Share text: " + daily);
  s->share->Share(path, TITLE, daily.empty() ? TEXT : daily, [](ShareResult r, const std::string& app) {
    LogLine(std::string("Share result: ") + ToString(r) + ", selected app: " + app);
  });
}

}  // namespace gb
