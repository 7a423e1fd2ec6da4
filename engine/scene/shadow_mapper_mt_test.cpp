// The shadow-map channel's worker fits a mapper's light setup on its own
// thread; the result applied to a mapper equals the fit on the caller's.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/channel_test_system.h"
#include "engine/scene/shadow_channel_fitting.h"
#include "engine/scene/shadow_fitting_test_support.h"
#include "engine/scene/shadow_mapper.h"

namespace {

namespace o = orgl;
using ::test::Box;

// Fits three lights twice from the same inputs, once by calling the mapper's bounds functions here
// and once through a channel job, and requires the two outputs to match. SetUpLight gives both
// mappers the same view, light and filter radius, so only the route differs. The local route must
// run in order: reset, receivers, finish, casters, projection. The channel route packs the same
// boxes into a result, posts the job, waits, then applies the result to the second mapper. The
// fixture releases the mappers at teardown, while the test releases each result and the channel.
struct LightCase {
  const char* name;
  u32 mode;
  o::S_FLOAT_VECTOR4 light[6];
};

// The fitting inputs of one mapper.
void SetUpLight(o::CShadowMapper* mapper, const LightCase& c) {
  mapper->m_view = ::test::ShadowViewLooking({0, 10, 20, 1}, {0, 0, 0, 1});
  mapper->m_view.mode = c.mode;
  // Copies all six vectors; those a case leaves out are zero from aggregate initialisation, so no
  // earlier light value survives.
  std::memcpy(mapper->m_view.light, c.light, sizeof c.light);
  mapper->m_directional.stabilise = 1;
  mapper->m_directional.mapWidth = mapper->m_directional.mapHeight = 1024;
  mapper->SetFilterRadius(1.5f);
}

class ShadowChannelFit : public ChannelTest {
 protected:
  void TearDown() override {
    for (o::CResource* r : owned_) o::ReleaseResourceRef(r);
    ChannelTest::TearDown();
  }
  o::CShadowMapper* Mapper() {
    o::CShadowMapper* m = o::CShadowMapper::Create(nullptr);
    EXPECT_NE(m, nullptr);
    // EXPECT_NE does not stop the test, so this check keeps null out of the release loop.
    if (m) owned_.push_back(m);
    return m;
  }
  std::vector<o::CResource*> owned_;
};

TEST_F(ShadowChannelFit, AppliedResultEqualsTheFitOnTheCallersThread) {
  const LightCase cases[] = {
      {"directional", o::kShadowModeDirectional, {{0.2f, -0.95f, 0.24f, 0}}},
      {"point", o::kShadowModePoint, {{2, 15, 3, 1}, {}, {}, {0, 0, 0, 60 * 60}}},
      {"spot", o::kShadowModeSpot, {{0, 20, 0, 1}, {0, -1, 0, 0}, {}, {}, {0, 0, 0, 50 * 50}, {0, 0, 1.2f, 0}}},
  };
  const o::S_FLOAT_MATRIX44 receivers[2] = {Box({0, -1, 0}, {20, 1, 20}), Box({6, 1, 4}, {2, 2, 2})};
  const o::S_FLOAT_MATRIX44 casters[4] = {Box({1, 3, 1}, {1, 1, 1}), Box({-3, 2, 2}, {0.5f, 2, 0.5f}),
                                          Box({400, 3, 0}, {1, 1, 1}), Box({2, 5, -2}, {1, 1, 1})};
  int casterObjects[4] = {};

  o::CShadowChannelFitting fitting;
  o::CUniformShadowMapChannel* channel = o::CUniformShadowMapChannel::Create({100, 4, 3, 0, 0}, &fitting, nullptr, 0, nullptr);
  ASSERT_NE(channel, nullptr);
  for (const LightCase& c : cases) {
    // On this thread.
    o::CShadowMapper* local = Mapper();
    SetUpLight(local, c);
    ASSERT_TRUE(local->ResetBounds()) << c.name;
    o::S_FLOAT_MATRIX44 volumes[2];
    local->SetReceiverVolumes(volumes, 2);
    for (const o::S_FLOAT_MATRIX44& r : receivers) ASSERT_TRUE(local->AddReceiverVolume(r));
    local->FinishBounds();
    const o::ShadowCasterFunction add = local->GetBoundsFunction(c.mode, nullptr, 1);
    ASSERT_NE(add, nullptr) << c.name;
    u32 taken = 0;
    // With one cascade the function returns 0 or 1 for a box, so the sum counts the accepted
    // casters.
    for (const o::S_FLOAT_MATRIX44& box : casters) taken += add(local, box);
    local->ComputeLightProjection();
    ASSERT_EQ(local->m_casterMask, 1u) << c.name;

    // On the worker.
    o::CShadowMapper* remote = Mapper();
    SetUpLight(remote, c);
    // Raised so that the zero expected after applying the result proves that the call cleared it.
    remote->m_recomputeLightDepth = 1;
    ASSERT_TRUE(channel->SetShadowMapper(nullptr, remote));
    o::CShadowMapChannelResult* result = channel->CreateResult(2 + 2, 4);
    ASSERT_NE(result, nullptr);
    for (u32 i = 0; i < 4; ++i) {
      result->m_matrices[i] = casters[i];
      result->m_casters[i] = &casterObjects[i];
    }
    result->m_casterCount = 4;
    // Receivers start two entries past the caster capacity, so a capacity of 4 puts them at 6 and
    // 7.
    result->m_matrices[result->m_casterCapacity + 2] = receivers[0];
    result->m_matrices[result->m_casterCapacity + 3] = receivers[1];
    o::S_SHADOW_MAP_JOB job{};
    ASSERT_TRUE(channel->PrepareJob(&job, result));
    EXPECT_EQ(job.params.mode, c.mode);
    channel->PostJob(job);
    // The worker may still be writing the result until this returns true, so no field is read
    // earlier.
    ASSERT_TRUE(result->Wait(10000));
    EXPECT_EQ(result->m_splitCounts[0], taken) << c.name;
    EXPECT_EQ(result->m_fit.casterCount, taken) << c.name;
    // Wiped so that the mode checked below can only have come from the result.
    remote->m_view.mode = 0;
    remote->ApplyChannelResult(*result);

    EXPECT_EQ(remote->m_view.mode, c.mode) << c.name;
    EXPECT_EQ(remote->m_casterMask, local->m_casterMask) << c.name;
    EXPECT_EQ(remote->m_recomputeLightDepth, 0) << c.name;
    // Compares bits rather than values, so even 0 against -0 would fail.
    EXPECT_EQ(std::memcmp(&remote->m_lightViewProjection, &local->m_lightViewProjection,
                          sizeof local->m_lightViewProjection), 0) << c.name;
    EXPECT_EQ(std::memcmp(&remote->m_lightView, &local->m_lightView, sizeof local->m_lightView), 0) << c.name;
    EXPECT_EQ(std::memcmp(remote->m_depthParameters, local->m_depthParameters, sizeof local->m_depthParameters), 0)
        << c.name;
    EXPECT_EQ(std::memcmp(&remote->m_filterAxisA, &local->m_filterAxisA, sizeof local->m_filterAxisA), 0) << c.name;
    o::ReleaseResourceRef(result);
  }
  ASSERT_TRUE(channel->SetShadowMapper(nullptr, nullptr) == false);
  o::ReleaseResourceRef(channel);
}

}  // namespace
