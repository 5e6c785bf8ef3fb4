// The object pool's queues: first in, first out, growing by one copy when asked while empty.
#include "core/object_pool.h"

#include <algorithm>

namespace gb {

ObjectPool* ObjectPool::instance = nullptr;

namespace {
// Tweens and routines are stopped by object id, so the walk visits the children too; stopping the
// root alone would leave theirs running.
void StopAnimations(SceneObject* o) {
  o->scene().tweens().KillTarget(o->id());
  o->scene().scheduler().StopOwner(o->id());
  for (SceneObject* c : o->children()) StopAnimations(c);
}
}  // namespace

void PooledObject::Initialize(Scene& scene, SceneObject* parent) {
  for (int i = 0; i < poolCount; ++i) poolList.push_back(CreateItem(scene, parent));
}

SceneObject* PooledObject::CreateItem(Scene& scene, SceneObject* parent) {
  SceneObject* copy = prefab(scene, nullptr);
  copy->SetActive(false);
  copy->SetParent(parent, true);
  ++made;
  return copy;
}

SceneObject* PooledObject::PopFromPool(Scene& scene, SceneObject* parent) {
  // Guarantees that front() below has an element. The new copy passes through the queue like the
  // others, so one path serves both cases.
  if (poolList.empty()) poolList.push_back(CreateItem(scene, parent));
  SceneObject* item = poolList.front();
  poolList.pop_front();
  return item;
}

bool PooledObject::IsIdle(const SceneObject* item) const {
  return std::find(poolList.begin(), poolList.end(), item) != poolList.end();
}

void PooledObject::PushToPool(SceneObject* item, SceneObject* parent) {
  // Must come first: an idle copy queued again could later be given to two takers at once. The
  // test searches the whole queue, so its cost grows with the number of idle copies.
  if (IsIdle(item)) return;
  // Done before the copy is queued, so nothing begun by the last holder carries over to the next
  // one.
  StopAnimations(item);
  item->SetParent(parent, true);
  item->SetActive(false);
  poolList.push_back(item);
}

ObjectPool::~ObjectPool() {
  // A duplicate pool being destroyed must not clear the pointer to the pool that is in use.
  if (instance == this) instance = nullptr;
}

void ObjectPool::Awake() {
  // The first pool to wake stays the shared one; a later one destroys its own object and returns
  // before making copies.
  if (instance && instance != this) {
    scene().Destroy(object());
    return;
  }
  instance = this;
  for (PooledObject& entry : objectPool) entry.Initialize(scene(), &object());
}

PooledObject* ObjectPool::GetPoolItem(int itemNum) {
  for (PooledObject& e : objectPool)
    if (e.poolItemNum == itemNum) return &e;
  return nullptr;
}

SceneObject* ObjectPool::PopFromPool(int itemNum, SceneObject* parent) {
  PooledObject* e = GetPoolItem(itemNum);
  return e ? e->PopFromPool(scene(), parent) : nullptr;
}

bool ObjectPool::PushToPool(int itemNum, SceneObject* item, SceneObject* parent) {
  // The number alone picks the queue, so the caller must pass the one the copy was popped with.
  PooledObject* e = GetPoolItem(itemNum);
  if (!e || !item) return false;
  e->PushToPool(item, parent ? parent : &object());
  return true;
}

}  // namespace gb
