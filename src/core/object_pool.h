// The object pool: keeps, for each kind of item, a queue of idle inactive copies of a
// template and hands them out and takes them back by item number (0-5 the bubble colours,
// -1 the gun's bullet). Copies are made up front and never destroyed; a kind whose queue
// is empty grows by one copy when asked.
//
// A copy handed out belongs to whoever took it until it is pushed back. Pushing a copy back
// stops its tweens and routines; pushing a copy that is already idle does nothing, so one
// copy is never queued twice (two animations that both send a copy home cannot hand it out
// twice later).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/scene.h"

namespace gb {

struct PooledObject {
  int poolItemNum = 0;
  std::string name;          // for logs and dumps
  Prefab prefab;
  int poolCount = 0;
  std::deque<SceneObject*> poolList;  // idle copies, oldest first
  int made = 0;              // copies made so far

  void Initialize(Scene& scene, SceneObject* parent);
  SceneObject* CreateItem(Scene& scene, SceneObject* parent);
  SceneObject* PopFromPool(Scene& scene, SceneObject* parent);
  void PushToPool(SceneObject* item, SceneObject* parent);
  bool IsIdle(const SceneObject* item) const;
};

class ObjectPool : public Component {
 public:
  explicit ObjectPool(std::vector<PooledObject> entries) : objectPool(std::move(entries)) {}
  ~ObjectPool() override;

  static ObjectPool* Instance() { return instance; }

  void Awake() override;

  // An idle copy of kind itemNum, still inactive; none when no entry has that number.
  // `parent` is used only when a new copy has to be made.
  SceneObject* PopFromPool(int itemNum, SceneObject* parent);
  // Takes `item` back as kind itemNum under `parent` (none = the pool's own object), inactive.
  // False, and the item untouched, when no entry has that number.
  bool PushToPool(int itemNum, SceneObject* item, SceneObject* parent);
  PooledObject* GetPoolItem(int itemNum);

  std::vector<PooledObject> objectPool;

 private:
  static ObjectPool* instance;
};

}  // namespace gb
