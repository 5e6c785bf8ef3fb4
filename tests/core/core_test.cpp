// The notification hub, the object pool and the camera's sizing.
#include <gtest/gtest.h>

#include <memory>

#include "core/notification_hub.h"
#include "core/object_pool.h"
#include "core/screen_scale.h"
#include "engine/scene.h"
#include "engine/scene_tweens.h"

namespace gb {
namespace {

// Counts the calls and ignores what is passed, so the tests can post with a null sender.
struct CountingListener : IListener {
  int calls = 0;
  void OnEvent(EVENT_TYPE, Component*, void*) override { ++calls; }
};

TEST(NotificationHub, PostingAKindNobodyRegisteredDoesNothing) {
  NotificationHub hub;
  hub.PostNotification(EVENT_TYPE::NUCLEAR_BOMB, nullptr);
  // Posting must look the kind up without adding an empty entry for it.
  EXPECT_TRUE(hub.Listeners.empty());
}

TEST(NotificationHub, ListenerRegisteredTwiceIsNotifiedTwiceInOrder) {
  NotificationHub hub;
  CountingListener a, b;
  hub.AddListener(EVENT_TYPE::ANIMATE_DONE, &a);
  hub.AddListener(EVENT_TYPE::ANIMATE_DONE, &b);
  // Registering does not check for duplicates: a is in the list twice and gets two calls per post.
  hub.AddListener(EVENT_TYPE::ANIMATE_DONE, &a);
  hub.PostNotification(EVENT_TYPE::ANIMATE_DONE, nullptr);
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(b.calls, 1);
  hub.PostNotification(EVENT_TYPE::NUCLEAR_BOMB, nullptr);
  EXPECT_EQ(a.calls, 2);
}

TEST(NotificationHub, DestroyedListenersAreSkippedAndCleanedUp) {
  NotificationHub hub;
  CountingListener kept;
  {
    // Registered for two kinds and destroyed at the end of the block, with nobody removing it from
    // the hub. The first kind then has only a dead listener, the second a dead one followed by a
    // live one.
    auto gone = std::make_unique<CountingListener>();
    hub.AddListener(EVENT_TYPE::NUCLEAR_BOMB, gone.get());
    hub.AddListener(EVENT_TYPE::ANIMATE_DONE, gone.get());
  }
  hub.AddListener(EVENT_TYPE::ANIMATE_DONE, &kept);
  // Never called, even before the clean-up (ASan would catch a call on the freed listener).
  hub.PostNotification(EVENT_TYPE::NUCLEAR_BOMB, nullptr);
  hub.PostNotification(EVENT_TYPE::ANIMATE_DONE, nullptr);
  EXPECT_EQ(kept.calls, 1);

  hub.RemoveRedundancies();
  // A kind left without live listeners is removed as a whole, while the other kind keeps its one
  // live entry.
  EXPECT_EQ(hub.Listeners.count(EVENT_TYPE::NUCLEAR_BOMB), 0u);
  ASSERT_EQ(hub.Listeners.count(EVENT_TYPE::ANIMATE_DONE), 1u);
  EXPECT_EQ(hub.Listeners[EVENT_TYPE::ANIMATE_DONE].size(), 1u);

  // After the clean-up the removed kind can be registered again like a new one.
  CountingListener fresh;
  hub.AddListener(EVENT_TYPE::NUCLEAR_BOMB, &fresh);
  hub.PostNotification(EVENT_TYPE::NUCLEAR_BOMB, nullptr);
  EXPECT_EQ(fresh.calls, 1);
}

TEST(NotificationHub, ListenerAddedWhileNotifyingIsReachedInTheSamePost) {
  struct Adder : IListener {
    NotificationHub* hub;
    IListener* other;
    void OnEvent(EVENT_TYPE t, Component*, void*) override {
      // The exchange clears other before the new listener is added, so a second call would not
      // register it again.
      if (other) hub->AddListener(t, std::exchange(other, nullptr));
    }
  };
  NotificationHub hub;
  CountingListener late;
  Adder adder;
  adder.hub = &hub;
  adder.other = &late;
  hub.AddListener(EVENT_TYPE::ANIMATE_DONE, &adder);
  // The list grows while the hub is walking through it, so the walk has to cope with an insertion
  // and also reach the entry added at the end.
  hub.PostNotification(EVENT_TYPE::ANIMATE_DONE, nullptr);
  EXPECT_EQ(late.calls, 1);
}

// ---------------------------------------------------------------- pool

struct PoolFixture : ::testing::Test {
  Scene scene{1};
  SceneObject* poolObject = nullptr;
  ObjectPool* pool = nullptr;
  int made = 0;

  // Returns a prefab that counts its copies in made and numbers them, such as a1 and a2. It
  // captures this, so it must not be used after the fixture is gone. Both entries share the one
  // counter.
  Prefab Counter(const std::string& name) {
    return [this, name](Scene& s, SceneObject* parent) {
      ++made;
      return &s.Create(name + std::to_string(made), parent);
    };
  }
  void MakePool(int count0, int count1) {
    poolObject = &scene.Create("Pool");
    poolObject->SetLocalPosition(Vec3(5, 0, 0));
    std::vector<PooledObject> entries(2);
    entries[0].poolItemNum = 0;
    entries[0].prefab = Counter("a");
    entries[0].poolCount = count0;
    entries[1].poolItemNum = -1;
    entries[1].prefab = Counter("b");
    entries[1].poolCount = count1;
    // The starting copies are made inside this call, so made is already count0 + count1 when it
    // returns.
    pool = &poolObject->AddComponent<ObjectPool>(std::move(entries));
  }
  void TearDown() override {
    // There is one pool instance at a time, and a second pool destroys itself. The pool therefore
    // has to go at the end of each test, or the next test's pool would be the second one.
    if (poolObject && scene.Alive(poolObject->id())) scene.Destroy(*poolObject);
    scene.EndFrame();
  }
};

TEST_F(PoolFixture, MakesStartingCopiesInactiveUnderThePool) {
  MakePool(3, 1);
  EXPECT_EQ(made, 4);
  for (SceneObject* o : pool->GetPoolItem(0)->poolList) {
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(o->parent(), poolObject);
  }
}

TEST_F(PoolFixture, AnEmptyQueueMakesExactlyOneCopyUnderTheGivenParent) {
  MakePool(0, 0);
  SceneObject& elsewhere = scene.Create("Elsewhere");
  SceneObject* a = pool->PopFromPool(0, &elsewhere);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(a->parent(), &elsewhere);
  EXPECT_FALSE(a->activeSelf());
  // The first copy was not returned, so the queue is still empty and another copy has to be made.
  SceneObject* b = pool->PopFromPool(0, &elsewhere);
  EXPECT_NE(a, b);
  EXPECT_EQ(made, 2);
}

TEST_F(PoolFixture, QueueIsFirstInFirstOut) {
  MakePool(2, 0);
  SceneObject* first = pool->PopFromPool(0, nullptr);
  SceneObject* second = pool->PopFromPool(0, nullptr);
  first->SetActive(true);
  second->SetActive(true);
  // Returned in the reverse order of taking, so the pops below show that the order of return
  // counts: second went in first and comes out first.
  EXPECT_TRUE(pool->PushToPool(0, second, nullptr));
  EXPECT_TRUE(pool->PushToPool(0, first, nullptr));
  EXPECT_EQ(pool->PopFromPool(0, nullptr), second);
  EXPECT_EQ(pool->PopFromPool(0, nullptr), first);
}

TEST_F(PoolFixture, UnknownItemNumberLeavesTheCopyUntouched) {
  MakePool(1, 0);
  SceneObject& free = scene.Create("Free");
  // No entry has number 7. Taking gives null, and returning gives false without switching the
  // object off or moving it.
  EXPECT_EQ(pool->PopFromPool(7, nullptr), nullptr);
  EXPECT_FALSE(pool->PushToPool(7, &free, nullptr));
  EXPECT_TRUE(free.activeSelf());
  EXPECT_EQ(free.parent(), nullptr);
}

TEST_F(PoolFixture, ReturnedCopyIsQueuedOnceAndItsAnimationsStop) {
  MakePool(1, 0);
  SceneObject* a = pool->PopFromPool(0, nullptr);
  a->SetActive(true);
  bool completed = false;
  // A move of one second whose end would set completed. Returning the copy must cancel it,
  // callback included.
  MoveTo(*a, Vec3(10, 0, 0), 1.0f, TweenOpts{Ease::Linear, {}, [&] { completed = true; }});
  EXPECT_TRUE(pool->PushToPool(0, a, nullptr));
  // The second return also reports success but must not queue the copy again, or two later pops
  // would hand out the same object.
  EXPECT_TRUE(pool->PushToPool(0, a, nullptr));  // a second animation sends it home too
  EXPECT_EQ(pool->GetPoolItem(0)->poolList.size(), 1u);
  // 90 steps of 1/60 s are 1.5 s, well past the end of the one-second move.
  for (int i = 0; i < 90; ++i) scene.StepScene(1.0f / 60, {});
  EXPECT_FALSE(completed);
  SceneObject* again = pool->PopFromPool(0, nullptr);
  SceneObject* next = pool->PopFromPool(0, nullptr);
  EXPECT_EQ(again, a);
  EXPECT_NE(next, a);  // never handed out twice
}

TEST_F(PoolFixture, SecondPoolDestroysItself) {
  MakePool(1, 0);
  SceneObject& other = scene.Create("Pool2");
  std::vector<PooledObject> entries(1);
  entries[0].prefab = Counter("c");
  entries[0].poolCount = 5;
  // The id is read beforehand because adding the component destroys the object, and the reference
  // can't be used after that.
  const auto id = other.id();
  other.AddComponent<ObjectPool>(std::move(entries));
  EXPECT_FALSE(scene.Alive(id));
  EXPECT_EQ(ObjectPool::Instance(), pool);
  // Still the one copy of the first pool: the second pool gave up before making any of its five.
  EXPECT_EQ(made, 1);
}

// ---------------------------------------------------------------- screen scale

TEST(ScreenScale, KeepsTheDesignWidthOrHeight) {
  struct Case {
    float screenW, screenH;
    ScreenScale::ScalePolicy policy;
    float size;
  };
  // Design 720 x 1280 (aspect 0.5625) at 100 pixels per unit: half height 6.4.
  const Case cases[] = {
      {1080, 1920, ScreenScale::ScalePolicy::FIXED_WIDTH, 6.4f},        // the same aspect
      {450, 1000, ScreenScale::ScalePolicy::FIXED_WIDTH, 6.4f * 1.25f},  // aspect 0.45: narrower
      {750, 1000, ScreenScale::ScalePolicy::FIXED_HEIGHT, 6.4f},         // aspect 0.75: wider
  };
  for (const Case& c : cases) {
    ScreenScale::ScalePolicy p{};
    const float size = ScreenScale::OrthoSize(720, 1280, 100, c.screenW, c.screenH, p);
    EXPECT_EQ(p, c.policy) << c.screenW << "x" << c.screenH;
    EXPECT_NEAR(size, c.size, 1e-4f) << c.screenW << "x" << c.screenH;
  }
  Scene scene;
  // Set before the component is added, since the camera's size is checked straight afterwards,
  // with no frame run in between.
  scene.SetScreenSize(450, 1000);
  SceneObject& cam = scene.Create("Camera");
  auto& ss = cam.AddComponent<ScreenScale>(720.0f, 1280.0f, 100.0f);
  EXPECT_NEAR(scene.camera().orthoSize, 8.0f, 1e-4f);
  EXPECT_EQ(ss.scalePolicy, ScreenScale::ScalePolicy::FIXED_WIDTH);
}

}  // namespace
}  // namespace gb
