// GPGSIds: the identifiers of the game-services console for this game, one per achievement
// (badges 0 to 15 report achievement_badge1 to achievement_badge16) and the one leaderboard.
// Their values are settings, assigned once while the scene is built and never changed after.
#pragma once

#include <string>

namespace gb {

struct GPGSIds {
  static inline std::string achievement_badge1, achievement_badge2, achievement_badge3, achievement_badge4,
      achievement_badge5, achievement_badge6, achievement_badge7, achievement_badge8, achievement_badge9,
      achievement_badge10, achievement_badge11, achievement_badge12, achievement_badge13, achievement_badge14,
      achievement_badge15, achievement_badge16;
  static inline std::string leaderboard_top_score;

  // The achievement of badge 0..15; nullptr for any other number.
  static std::string* AchievementOfBadge(int badgeNumber) {
    std::string* all[] = {&achievement_badge1,  &achievement_badge2,  &achievement_badge3,  &achievement_badge4,
                          &achievement_badge5,  &achievement_badge6,  &achievement_badge7,  &achievement_badge8,
                          &achievement_badge9,  &achievement_badge10, &achievement_badge11, &achievement_badge12,
                          &achievement_badge13, &achievement_badge14, &achievement_badge15, &achievement_badge16};
    return badgeNumber >= 0 && badgeNumber < 16 ? all[badgeNumber] : nullptr;
  }
};

}  // namespace gb
