// The notification hub: lets the controller tell every bubble at once that something
// happened (the end of a board growth, the nuclear blast) without keeping its own list.
// The controller inherits it, so AddListener and PostNotification are its operations.
// Main thread only; a listener's reaction runs inside PostNotification.
#pragma once

#include <map>
#include <memory>
#include <vector>

namespace gb {

class Component;

enum class EVENT_TYPE { ANIMATE_DONE = 0, NUCLEAR_BOMB = 1 };

// Implemented by whoever listens. A destroyed listener is seen as absent by the hub:
// it is skipped when notifying and dropped by RemoveRedundancies.
class IListener {
 public:
  IListener() = default;
  IListener(const IListener&) : IListener() {}
  IListener& operator=(const IListener&) { return *this; }
  virtual ~IListener() = default;
  virtual void OnEvent(EVENT_TYPE eventType, Component* sender, void* param) = 0;

 private:
  friend class NotificationHub;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

class NotificationHub {
 public:
  struct Entry {
    IListener* listener;
    std::weak_ptr<int> life;
    bool live() const { return !life.expired(); }
  };

  // Registers a listener for one kind; registering twice means being notified twice.
  void AddListener(EVENT_TYPE eventType, IListener* listener);
  // Notifies every live listener of the kind, in registration order. Listeners added while
  // notifying are reached too (the list's length is re-read each step).
  void PostNotification(EVENT_TYPE eventType, Component* sender, void* param = nullptr);
  // Removes the kind and its whole list.
  void RemoveEvent(EVENT_TYPE eventType);
  // Drops destroyed listeners and kinds left with none.
  void RemoveRedundancies();

  std::map<EVENT_TYPE, std::vector<Entry>> Listeners;
};

}  // namespace gb
