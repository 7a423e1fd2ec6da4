#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/environment/vegetation_shaders.h"
#include "engine/shader/shader_test_fixture.h"

namespace test {
namespace {

class GrassWindThreadTest : public talv::testing::ShaderObjectTest {};

// A writer thread posts whole wind records while the render thread commits:
// every commit applies one posted record whole (power and direction agree).
TEST_F(GrassWindThreadTest, PostedWindsArriveWholeAtCommits) {
  auto* grass = static_cast<orgl::CGrassShader*>(Make<orgl::CGrassShader>(talv::testing::SimpleSpec()));
  ASSERT_NE(grass, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<u32> posted{0};
  std::thread writer([&] {
    for (u32 i = 1; !stop.load(); i = i % (1u << 20) + 1) {  // values stay exact in floats
      orgl::S_GRASS_WIND wind{};
      wind.power = f32(i);
      wind.direction = {f32(i), f32(2 * i), 0, 0};
      wind.phase = f32(3 * i);
      grass->PostWind(wind);
      posted.store(i);
    }
  });
  while (posted.load() == 0) std::this_thread::yield();
  for (u32 frame = 0; frame < 200; ++frame) {
    ASSERT_TRUE(grass->Begin());
    ASSERT_TRUE(grass->BeginPass(0));
    grass->CommitChanges();
    grass->EndPass();
    grass->End();
    const f32 power = grass->m_ownTable->Slot(orgl::eGRS_WIND_CURRENT_POWER).value.floats[0];
    const f32* direction = grass->m_ownTable->Slot(orgl::eGRS_WIND_CURRENT_DIR).value.floats;
    const f32 phase = grass->m_ownTable->Slot(orgl::eGRS_PHASE).value.floats[0];
    EXPECT_EQ(direction[0], power);
    EXPECT_EQ(direction[1], 2 * power);
    EXPECT_EQ(phase, 3 * power);
  }
  stop.store(true);
  writer.join();
}

}  // namespace
}  // namespace test
