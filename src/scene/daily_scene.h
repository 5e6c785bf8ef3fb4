// The daily board's screen pieces: the main screen's daily button (beside the leaderboard and
// achievement buttons), the top bar's "Daily" and date, and the game-over screen's run of days.
#pragma once

#include "scene/overlay_kit.h"

namespace gb {

// Built once the base screens stand (gm.mainUI, gm.gameUI, gm.gameOverUI and the game-over
// texts are set), after the sky is drawn.
void BuildDailyScreens(OverlayKit& kit, GameManager& gm);

}  // namespace gb
