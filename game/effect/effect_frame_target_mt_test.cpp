// The real frame target on the CPU device: a played effect is advanced and
// registered into its display list through the effect channels, and the
// worker's frame ends with every list built.
#include <gtest/gtest.h>

#include "engine/effect/effect_container.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_test_support.h"
#include "engine/gfx/stream_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/effect/effect_bank.h"
#include "game/effect/effect_frame_target.h"
#include "game/effect/effect_manager_test_support.h"
#include "tools/fixtures/effect_files.h"
#include "tools/testing/wait.h"

namespace effect_frame_target_test {
namespace {

using talv::fixtures::EffectRecordFixture;
using talv::fixtures::SimpleEffectObjectFile;

// Compared with GetFrameState as a plain number, so it has to follow the display list's own state
// numbering.
constexpr u32 kBuilt = 2;

// One container of 100 s with one GPU-updated test effect.
std::vector<u8> GpuTestEffectFile() {
  talv::fixtures::XfFile file;
  file.containers.resize(1);
  // Far longer than the 1.0 s that two rounds of 0.5 s add up to, so the container is still
  // running when the elapsed times are checked.
  file.containers[0].length = 100.0f;
  talv::fixtures::XfEffect e;
  e.body = orgl::test::TestEffectBody(orgl::test::kTestGPU);
  file.containers[0].effects.push_back(e);
  return talv::fixtures::WriteEffectDataFile(file);
}

// Gives each test a manager on the stream test's device. Record 0 plays effect 1 and record 1
// plays effect 2, so the record index passed to PlayEffect is one less than the effect number.
class EffectFrameTargetTest : public talv::testing::OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // fixture would be built on a device that may not exist.
    if (HasFatalFailure()) return;
    std::vector<EffectRecordFixture> records(2);
    records[0].number = 1;
    records[1].number = 2;
    // Effect 1 is GPU-updated, so its registration keeps it in the frame.
    fixture = std::make_unique<::test::CEffectManagerFixture>(
        std::vector<::test::EffectFixtureEffect>{{1, GpuTestEffectFile()},
                                                 {2, SimpleEffectObjectFile(2)}},
        std::vector<u32>(1400, 0u), records, device, 64u << 20);
  }
  // The fixture owns the manager and so the lists and channels made on the device; it is dropped
  // here, when the base class asks, and not left to the destructor.
  void ReleaseListObjects() override { fixture.reset(); }

  // Every list's frame of this round built by both channels.
  static bool Built(const CEffectFrameTarget* t, const u32* frames) {
    // Each list has its own frame index, so the caller collects them right after the frame and
    // passes one per list.
    for (u32 n = 0; n < kEffectDisplayListCount; ++n)
      if (t->List(n)->GetFrameState(frames[n]) != kBuilt) return false;
    return true;
  }

  ::orgl::test::CScopedTestEffectLoader loader;
  // Declared after the loader, so it is destroyed first and the loader outlives the effects it
  // loaded.
  std::unique_ptr<::test::CEffectManagerFixture> fixture;
};

TEST_F(EffectFrameTargetTest, PlayedEffectIsAdvancedAndRegistered) {
  ASSERT_NE(fixture->manager, nullptr);
  ASSERT_TRUE(fixture->ok);
  CEffectFrameTarget* t = fixture->manager->FrameTarget();
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->System(), nullptr);
  EXPECT_NE(t->Channel(0), nullptr);
  EXPECT_NE(t->Channel(1), nullptr);
  // List 8 is even but is bound to camera 1, the exception to the rule that odd lists use the
  // screen camera.
  EXPECT_EQ(fixture->controller->GetDisplayListBinding(8).camera, 1u);
  EXPECT_EQ(fixture->controller->GetDisplayListBinding(5).shadow, 2u);

  const EffectHandle a = PlayEffect(fixture->manager, nullptr, 0);
  const EffectHandle b = PlayEffect(fixture->manager, nullptr, 1);
  EffectInstance* ia = fixture->controller->GetValidInstance(a);
  EffectInstance* ib = fixture->controller->GetValidInstance(b);
  ASSERT_NE(ia, nullptr);
  ASSERT_NE(ib, nullptr);
  // The counts at the end of each round expect the effect in list 0, so a different choice of list
  // should stop the test here.
  ASSERT_EQ(ia->displayList, 0u);
  orgl::CEffectObject* oa = ia->Object();
  orgl::CEffectObject* ob = ib->Object();

  // The second round shows that time adds up over frames: elapsed is 0.5 after the first and 1.0
  // after the second.
  for (u32 round = 1; round <= 2; ++round) {
    fixture->Frame(0.5f);
    u32 frames[kEffectDisplayListCount];
    for (u32 n = 0; n < kEffectDisplayListCount; ++n) frames[n] = t->List(n)->GetCurrentFrameIndex();
    EXPECT_TRUE(Built(t, frames));  // before the worker went idle
    // Advanced on the posting thread, by the step of each frame.
    EXPECT_FLOAT_EQ(oa->GetContainer(0)->GetElapsed(), 0.5f * static_cast<f32>(round));
    // Effect 2 has two containers, and both must advance by the full step.
    for (u32 c = 0; c < 2; ++c) EXPECT_FLOAT_EQ(ob->GetContainer(c)->GetElapsed(), 0.5f * static_cast<f32>(round));
    // Registered for drawing: its effect was asked, and list 0's frame keeps
    // the GPU one; no other list got anything.
    EXPECT_EQ(static_cast<orgl::test::CTestEffect*>(oa->GetContainer(0)->GetEffect(0))->registrations, round);
    // Two effects are playing but one object is kept: the second effect has no GPU-updated part to
    // hold it in the frame.
    EXPECT_EQ(t->List(0)->GetKeptObjectCount(frames[0]), 1u);
    for (u32 n = 1; n < kEffectDisplayListCount; ++n) EXPECT_EQ(t->List(n)->GetKeptObjectCount(frames[n]), 0u) << n;
  }
}

TEST_F(EffectFrameTargetTest, FrozenLayerPostsNothing) {
  ASSERT_TRUE(fixture->ok);
  CEffectFrameTarget* t = fixture->manager->FrameTarget();
  ASSERT_NE(t, nullptr);
  const EffectHandle a = PlayEffect(fixture->manager, nullptr, 0);
  orgl::CEffectObject* oa = fixture->controller->GetValidInstance(a)->Object();
  // The effect was played on layer 0 while that layer was on; this preset leaves only layer 2 on,
  // so the instance exists but its layer is frozen.
  SetEffectLayersOnly2(fixture->manager);
  fixture->Frame(0.5f);
  u32 frames[kEffectDisplayListCount];
  for (u32 n = 0; n < kEffectDisplayListCount; ++n) frames[n] = t->List(n)->GetCurrentFrameIndex();
  // The lists are still begun and built when nothing is posted to them, so the wait ends even for
  // an empty frame.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return Built(t, frames); }));
  // Exact zero is intended: no step, not even a small one, may reach the frozen effect.
  EXPECT_EQ(oa->GetContainer(0)->GetElapsed(), 0.0f);
  EXPECT_EQ(t->List(0)->GetKeptObjectCount(frames[0]), 0u);
}

TEST_F(EffectFrameTargetTest, BankZeroHasItsTextureAndMeshOnADevice) {
  ASSERT_TRUE(fixture->ok);
  const CEffectBank* bank = fixture->controller->GetBank(0);
  EXPECT_NE(bank->GetTexture(0), nullptr);
  EXPECT_NE(bank->GetMesh(0), nullptr);
  // Effects loaded into the bank draw with texture 0.
  EXPECT_EQ(bank->GetEffect(1)->GetDrawResource(), bank->GetTexture(0));
}

TEST_F(EffectFrameTargetTest, AnEventEffectsVariantOneDrawsWithTheEventBanksExtraTexture) {
  ASSERT_TRUE(fixture->ok);
  // The files have to be in the source before LoadEventEffectBank asks for event 0's bank; file 99
  // is used by the explicit LoadTexture call.
  fixture->Source().Set(70, talv::fixtures::WriteEffectListFile({{0, SimpleEffectObjectFile(3), {}}}));
  fixture->Source().Set(98, talv::fixtures::WriteEffectTextureFile());
  fixture->Source().Set(99, talv::fixtures::WriteEffectTextureFile());
  fixture->Source().Set(126, talv::fixtures::WriteEffectBankMeshFile());
  ASSERT_TRUE(LoadEventEffectBank(fixture->manager, 0));
  // Bank 3 is the one CreateEffect takes its effects from.
  CEffectBank* bank = fixture->controller->GetBank(3);
  ASSERT_TRUE(bank->LoadTexture(99, nullptr, 1));  // the extra texture
  ASSERT_NE(bank->GetTexture(1), nullptr);
  ASSERT_NE(bank->GetEffect(0), nullptr);
  struct Case {
    u32 variant;
    bool extra;
  } cases[] = {{0, false}, {1, true}, {6, false}};
  // Variant 6 lies past the last texture variant, so CreateEffect turns it into 0 and the effect
  // must not get the extra texture.
  for (const Case& c : cases) {
    const EffectHandle h = CreateEffect(fixture->manager, nullptr, {0, c.variant});
    EffectInstance* i = fixture->controller->GetValidInstance(h);
    ASSERT_NE(i, nullptr) << c.variant;
    ASSERT_NE(i->Object(), nullptr);
    // Comparing the equality with the expected flag checks both directions: variant 1 must have
    // the texture, 0 and 6 must not.
    EXPECT_EQ(i->Object()->GetDrawResource() == bank->GetTexture(1), c.extra) << c.variant;
  }
  UnloadEventEffectBank(fixture->manager);
}

// Texture and mesh files from outside bytes: a clear failure, and a texture
// slot that fails unloads its bank.
class EffectBankDeviceTest : public talv::testing::OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    if (HasFatalFailure()) return;
    SetGameDataFileSource(&source, &heap);
  }
  // The banks unload before the file source is cleared, and both happen before the members they
  // point to are destroyed.
  void ReleaseListObjects() override {
    for (CEffectBank& b : banks) b.Unload();
    SetGameDataFileSource(nullptr, nullptr);
  }
  // The heap comes first because the source and the banks hold its address; members are destroyed
  // in reverse order, so it goes last.
  CTestHeap heap;
  CFakeFileSource source{&heap};
  CEffectBank banks[kEffectBankCount] = {{&heap, &heap, nullptr}, {&heap, &heap, nullptr}, {&heap, &heap, nullptr},
                                         {&heap, &heap, nullptr}};
  CEffectBank* bankPointers[kEffectBankCount] = {&banks[0], &banks[1], &banks[2], &banks[3]};
};

TEST_F(EffectBankDeviceTest, TextureAndMeshFilesAreCheckedAndAFailedTextureUnloadsTheBank) {
  const std::vector<u8> good = talv::fixtures::WriteEffectTextureFile();
  std::vector<u8> cut = good;
  cut.resize(good.size() / 2);
  // As long as the good file but with every byte 0xEE, so it must fail on content and not on
  // length.
  std::vector<u8> notBlocks(good.size(), 0xEE);
  // A well-formed outer file around 64 bytes that are no texture, so the failure has to come from
  // the inner data.
  std::vector<u8> notTexture = talv::fixtures::WriteEffectTextureFile(std::vector<u8>(64, 7));
  source.Set(1, good);
  source.Set(2, cut);
  source.Set(3, notBlocks);
  source.Set(4, notTexture);
  source.Set(5, {1, 2});
  source.Set(6, talv::fixtures::WriteEffectBankMeshFile());
  std::vector<u8> mesh = talv::fixtures::WriteEffectBankMeshFile();
  mesh.resize(mesh.size() - 3);
  source.Set(7, mesh);
  CEffectBank& bank = banks[3];
  struct Case {
    u32 file;
    bool ok;
  } cases[] = {{1, true}, {2, false}, {3, false}, {4, false}, {5, false}, {99, false}};
  // Every case loads into slot 2, the good file first, so the later failures also show what
  // happens to a texture already there. File 99 was not set and stands for a missing file.
  for (const Case& c : cases) EXPECT_EQ(bank.LoadTexture(c.file, nullptr, 2), c.ok) << c.file;
  EXPECT_EQ(bank.GetTexture(2), nullptr);  // the failed loads dropped the good one
  // The slot equals the slot count, one past the last valid index, so even the good file is
  // refused.
  EXPECT_FALSE(bank.LoadTexture(1, nullptr, kEffectBankTextureSlots));
  EXPECT_FALSE(bank.LoadMesh(7, nullptr, 1, false));
  EXPECT_TRUE(bank.LoadMesh(6, nullptr, 1, false));
  // File 7 is the cut mesh that failed on the empty slot; it succeeds now because slot 1 already
  // holds file 6's mesh.
  EXPECT_TRUE(bank.LoadMesh(7, nullptr, 1, false));  // a loaded slot is kept

  CEffectBankLoader2 loader(bankPointers);
  ASSERT_TRUE(bank.CreateSlots(4));
  // No file counts as success and leaves the slot empty, which is why the next load into slot 0
  // works.
  EXPECT_TRUE(loader.LoadTextureSlot(kNoEffectFile, 0));
  EXPECT_TRUE(loader.LoadTextureSlot(1, 0));
  EXPECT_FALSE(loader.LoadTextureSlot(1, 0));  // taken
  EXPECT_FALSE(loader.LoadTextureSlot(3, 1));
  // The failed slot 1 took the whole bank with it: the four slots, the texture in slot 0 and the
  // mesh loaded earlier.
  EXPECT_EQ(bank.GetSlotCount(), 0u);
  EXPECT_EQ(bank.GetTexture(0), nullptr);
  EXPECT_EQ(bank.GetMesh(1), nullptr);
}

TEST(EffectFrameTargetCreate, NeedsADeviceAndAnAllocator) {
  EXPECT_EQ(CEffectFrameTarget::Create(nullptr, nullptr, orgl::kBattleEffectSystemParam, nullptr), nullptr);
}

}  // namespace
}  // namespace effect_frame_target_test
