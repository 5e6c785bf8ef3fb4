// Colour draws for new bubbles, and the shuffle that swaps the loaded bubble for one of
// another colour at the cost of one shuffle chance.
#include "board/bubble.h"
#include "game/game_manager.h"
#include "services/admob_manager.h"

namespace gb {

int GameManager::PickRandomBubble() {
  const int colour = scene().random().Range(0, bubbleNumRange);
  bubbleNum = colour;
  return colour;
}

void GameManager::ShuffleBalls() {
  // A watched game's advert is the recorded game's (its steps come in the advert's update),
  // whatever the offer and the cooldown show now.
  if (shuffleChance <= 0 && replay.watching) return;
  if (adBlock) return;
  if (shuffleChance <= 0) {
    // With no chance left the rewarded advert is offered, unless the cooldown runs.
    if (!isAdCooldown && admobManager) admobManager->TapAdForShuffle();
    return;
  }
  if (isGun) return;
  Bubble* loaded = nowBubble ? nowBubble->GetComponent<Bubble>() : nullptr;
  int colour = scene().random().Range(0, bubbleNumRange);
  bubbleNum = colour;
  // With one colour in play no other colour exists; the draw would never end.
  while (loaded && colour == loaded->bubbleColor && bubbleNumRange > 1) {
    colour = scene().random().Range(0, bubbleNumRange);
    bubbleNum = colour;
  }
  if (loaded) loaded->ClearBubbleNull();
  LoadBubble(colour);
  UpdateMissionProgress(kindOfMission::USE_CHANGE);
  shuffleChance -= 1;
  UpdateShuffleChance();
}

}  // namespace gb
