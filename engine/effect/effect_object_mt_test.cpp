#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/effect/effect_object.h"
#include "engine/effect/effect_test_support.h"
#include "tools/fixtures/effect_files.h"

namespace orgl {
namespace {

// The advancing thread pushes and commits while the render side takes: every
// pushed step reaches the render side exactly once, folded or not.
TEST(EffectObjectRing, StepsPushedOnOneThreadAreAllTakenOnAnother) {
  test::CScopedTestEffectLoader loader;
  test::CTestHeap heap;
  talv::fixtures::XfFile file;
  file.containers.resize(1);
  const std::vector<u8> bytes = talv::fixtures::WriteEffectDataFile(file);
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  CEffectObject* object = CEffectObject::CreateFromStream(&stream, heap.Get(), nullptr);
  ASSERT_NE(object, nullptr);

  constexpr int kPushes = 20000;
  std::atomic<bool> done{false};
  // Small integers keep every partial sum exact in f32.
  std::thread pusher([&] {
    u32 random = 7;
    for (int i = 0; i < kPushes; ++i) {
      random = random * 69069 + 1;
      object->PushTimeStep(f32((random >> 16) % 4 + 1));
      if ((random >> 20) % 3 == 0) object->CommitTimeSteps();
    }
    done.store(true);
  });
  f64 taken = 0;
  auto take = [&] {
    object->TakeTimeSteps();
    for (u32 i = 0; i < object->GetTakenCount(); ++i) taken += object->GetTakenStep(i);
    object->ClearTakenCount();
  };
  while (!done.load()) take();
  pusher.join();
  object->CommitTimeSteps();
  take();

  f64 pushed = 0;
  u32 random = 7;
  for (int i = 0; i < kPushes; ++i) {
    random = random * 69069 + 1;
    pushed += f32((random >> 16) % 4 + 1);
  }
  EXPECT_EQ(taken, pushed);
  ReleaseResourceRef(object);
  EXPECT_EQ(heap.Used(), 0u);
}

}  // namespace
}  // namespace orgl
