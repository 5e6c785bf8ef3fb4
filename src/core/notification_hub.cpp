// The notification hub's four operations.
#include "core/notification_hub.h"

namespace gb {

void NotificationHub::AddListener(EVENT_TYPE eventType, IListener* listener) {
  // The entry pairs the raw pointer with a weak reference to the listener's life_, so a destroyed
  // listener can be recognised without touching its memory.
  Listeners[eventType].push_back(Entry{listener, listener->life_});
}

void NotificationHub::PostNotification(EVENT_TYPE eventType, Component* sender, void* param) {
  auto it = Listeners.find(eventType);
  if (it == Listeners.end()) return;
  for (size_t i = 0; i < it->second.size(); ++i) {
    Entry e = it->second[i];  // a copy: the reaction may add listeners and move the list
    if (e.live()) e.listener->OnEvent(eventType, sender, param);
    // The reaction may have called RemoveEvent or RemoveRedundancies, which would leave the old
    // iterator dangling, so the kind is looked up afresh before the loop reads its size.
    it = Listeners.find(eventType);
    if (it == Listeners.end()) return;
  }
}

void NotificationHub::RemoveEvent(EVENT_TYPE eventType) { Listeners.erase(eventType); }

void NotificationHub::RemoveRedundancies() {
  std::map<EVENT_TYPE, std::vector<Entry>> kept;
  for (auto& [kind, list] : Listeners) {
    // Going backwards means an erase shifts only entries that were already checked.
    for (size_t i = list.size(); i-- > 0;)
      if (!list[i].live()) list.erase(list.begin() + static_cast<long>(i));
    if (!list.empty()) kept[kind] = std::move(list);
  }
  Listeners = std::move(kept);
}

}  // namespace gb
