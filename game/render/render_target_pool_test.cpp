// The render-target pool: ids lent once or twice, the order targets come
// back in, the settings that size some of them.
#include <set>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/texture.h"
#include "game/data/fake_file_source.h"
#include "game/render/render_target_pool.h"
#include "game/render/renderer.h"

namespace talv::testing {
namespace {

// The settings the pool reads through the renderer's reader.
u32 g_poolSettings[21] = {};
// A plain function because the reader is installed as a function pointer; that is why the values
// sit in a global.
u32 ReadPoolSetting(u32 index) { return index < 21 ? g_poolSettings[index] : 0; }

// Writes through `config` land in the global array that ReadPoolSetting reads.
struct FakeSettings {
  u32* config = g_poolSettings;
};

class RenderTargetPoolTest : public GfxTest {
 protected:
  // Puts both settings back to 1, where Create adjusts no size, because the global array keeps
  // what an earlier test wrote. Tests that want other values must set them before Make.
  void SetUp() override {
    GfxTest::SetUp();
    settings.config[eSETTING_REFLECTION] = 1;
    settings.config[eSETTING_PARTICLES] = 1;
    SetRendererSettingsReader(&ReadPoolSetting);
  }
  void ReleaseObjects() override {
    DestroyRenderTargetPool();
    SetRendererSettingsReader(nullptr);
  }
  // Each call destroys the previous pool, so targets taken from it must not be used afterwards.
  CRenderTargetPool* Make(u32 width = 64, u32 height = 32) {
    return RecreateRenderTargetPool(device, width, height);
  }

  FakeSettings settings;
};

TEST(RenderTargetDescList, TheGamesDescriptions) {
  CTestHeap heap;
  const CRenderTargetDescList list(1920, 1080, &heap);
  // Fatal on mismatch, since the checks below index up to 36 and Get does no range check.
  ASSERT_EQ(list.GetCount(), 37u);
  u32 targets = 0;
  std::set<u32> ids;
  for (u32 i = 0; i < list.GetCount(); ++i) {
    targets += list.Get(i).count;
    ids.insert(list.Get(i).id);
  }
  // 32 ids with one target and 5 with two: 32 + 10 = 42.
  EXPECT_EQ(targets, 42u);
  for (u32 missing : {12u, 13u, 33u, 35u}) EXPECT_EQ(ids.count(missing), 0u) << missing;
  // The 2024-wide target stays as the game has it.
  EXPECT_EQ(list.Get(16).id, 30u);
  EXPECT_EQ(list.Get(16).width, 2024u);
  EXPECT_EQ(list.Get(10).width, 960u);
  // Get takes a position, not an id: ids 12 and 13 are absent, so position 12 holds id 14, at half
  // of 1080.
  EXPECT_EQ(list.Get(12).height, 540u);
  EXPECT_EQ(list.Get(36).id, 38u);
}

TEST_F(RenderTargetPoolTest, IdsLentOnceOrTwice) {
  CRenderTargetPool* pool = Make();
  ASSERT_NE(pool, nullptr);
  // The ids whose description has a count of 2.
  for (u32 id : {0u, 1u, 2u, 3u, 39u}) {
    orgl::CDX11Texture* a = pool->Acquire(id);
    orgl::CDX11Texture* b = pool->Acquire(id);
    ASSERT_TRUE(a && b) << id;
    EXPECT_NE(a, b);
    EXPECT_EQ(pool->Acquire(id), nullptr) << id;
    pool->Release(a);
    // With its twin still lent, `a` is the only free target of the id, so it must be the one
    // returned.
    EXPECT_EQ(pool->Acquire(id), a);
  }
  // 41 lies past the highest id, so the scan runs to the end of the free set; the others stop at a
  // larger id.
  for (u32 id : {12u, 13u, 33u, 35u, 41u}) EXPECT_EQ(pool->Acquire(id), nullptr) << id;
  orgl::CDX11Texture* post = pool->Acquire(27);
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->m_binding.width, 64u);
  pool->Release(post);
  EXPECT_EQ(pool->Acquire(27), post);
}

// `second` is returned first and so is lent first, which tells a queue from a stack.
TEST_F(RenderTargetPoolTest, TargetsComeBackInTheOrderTheyReturn) {
  CRenderTargetPool* pool = Make();
  ASSERT_NE(pool, nullptr);
  orgl::CDX11Texture* first = pool->Acquire(0);
  orgl::CDX11Texture* second = pool->Acquire(0);
  pool->Release(second);
  pool->Release(first);
  EXPECT_EQ(pool->Acquire(0), second);
  // Releasing what is not lent changes nothing.
  const u32 free = pool->GetFreeCount();
  pool->Release(nullptr);
  pool->Release(second);
  pool->Release(second);
  // Only `second` was lent at this point: null is ignored, its first release adds one, and the
  // repeat adds nothing.
  EXPECT_EQ(pool->GetFreeCount(), free + 1);
}

TEST_F(RenderTargetPoolTest, DestroyReleasesLentTargets) {
  CRenderTargetPool* pool = Make();
  ASSERT_NE(pool, nullptr);
  orgl::CDX11Texture* lent = pool->Acquire(38);
  ASSERT_NE(lent, nullptr);
  // The one reference is the pool's own; lending did not add another.
  EXPECT_EQ(lent->GetRefCount(), 1u);
  EXPECT_EQ(pool->GetLentCount(), 1u);
  // The teardown checks that every byte and GPU object is gone.
}

// A 66x34 screen has halves of 33x17, and the odd numbers show the rounding. Full reflection
// doubles them to 66x34 with 7 mips, while reduced particles round up to 17x9.
TEST_F(RenderTargetPoolTest, SettingsSizeReflectionAndParticles) {
  settings.config[eSETTING_REFLECTION] = 0;
  settings.config[eSETTING_PARTICLES] = 2;
  CRenderTargetPool* pool = Make(66, 34);
  ASSERT_NE(pool, nullptr);
  const orgl::CDX11Texture* reflection = pool->Acquire(15);
  ASSERT_NE(reflection, nullptr);
  EXPECT_EQ(reflection->m_binding.width, 66u);
  EXPECT_EQ(reflection->m_binding.height, 34u);
  EXPECT_EQ(reflection->GetMipCount(), 7u);
  const orgl::CDX11Texture* particles = pool->Acquire(39);
  ASSERT_NE(particles, nullptr);
  EXPECT_EQ(particles->m_binding.width, 17u);
  EXPECT_EQ(particles->m_binding.height, 9u);

  // The new values count only from the next Make, which also ends the life of the two targets
  // above.
  settings.config[eSETTING_REFLECTION] = 1;
  settings.config[eSETTING_PARTICLES] = 1;
  pool = Make(66, 34);
  ASSERT_NE(pool, nullptr);
  reflection = pool->Acquire(15);
  EXPECT_EQ(reflection->m_binding.width, 33u);
  EXPECT_EQ(reflection->GetMipCount(), 6u);
  EXPECT_EQ(pool->Acquire(39)->m_binding.width, 33u);
}

TEST_F(RenderTargetPoolTest, TargetsTheDeviceCannotMakeAreNotLent) {
  CRenderTargetDescList descs(8, 8);
  // Position 38 of 57 reserved, so the list does not have to grow.
  ASSERT_TRUE(descs.Add({50, 1, 8, 8, 1, 127, 0, 0, 0}));  // no such format
  CRenderTargetPool* pool = CRenderTargetPool::Create(nullptr, device, descs);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->Acquire(50), nullptr);
  // A failed target does not stop the others from being made and lent.
  EXPECT_NE(pool->Acquire(38), nullptr);
  // This pool was never published in the global pointer, so the fixture's DestroyRenderTargetPool
  // would not reach it.
  pool->Destroy();
}

}  // namespace
}  // namespace talv::testing
