// The uniform shadow-map channel with its worker: job preparation, refused
// jobs, caster culling per split, sorting, the fit's output and the mapper.
#include "engine/core/shadow_map_channel.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/channel_test_system.h"

namespace {

using orgl::CShadowMapChannelResult;
using orgl::CUniformShadowMapChannel;
using orgl::S_FLOAT_MATRIX44;
using orgl::S_SHADOW_FIT_BOUNDS;
using orgl::S_SHADOW_MAP_JOB;

// A caster passes split s when its matrix's m[0][s] is positive; its
// distance is m[3][2]. The bounds seen at set-up are kept for the test.
class FakeFitting : public orgl::IShadowFitting {
 public:
  // Copies what it is handed, since the bounds belong to the worker's pass. The copies have no
  // lock, so the tests read them only after Wait has returned for the job that wrote them.
  void BeginFit(u32 mode, S_SHADOW_FIT_BOUNDS* bounds, const S_SHADOW_MAP_JOB& job) override {
    beginMode = mode;
    beginBounds = *bounds;
    beginFirstLight = job.firstLightMatrix;
  }
  bool CullTest(u32, S_SHADOW_FIT_BOUNDS*, u32 split, const S_FLOAT_MATRIX44& caster, f32* distance) override {
    // Counts each caster and split pair, so a test can tell how many the worker tried and that a
    // refused job tried none.
    ++tests;
    *distance = caster.m[3][2];
    return caster.m[0][split] > 0.0f;
  }
  void FinishFit(u32 mode, const S_SHADOW_FIT_BOUNDS*, const orgl::S_SHADOW_JOB_PARAMS& params,
                 orgl::S_SHADOW_FIT_OUTPUT* out) override {
    // Each row carries its own index in x, so row 9 must arrive in the result as 9 and a shifted
    // copy would show.
    for (u32 r = 0; r < orgl::kShadowFitRowCount; ++r) out->rows[r] = {static_cast<f32>(r), 0, 0, 1};
    out->casterCount = params.casterCount;
    out->words[11] = mode * 100;
  }
  u32 beginMode = 0;
  u32 beginFirstLight = 0;
  S_SHADOW_FIT_BOUNDS beginBounds{};
  u32 tests = 0;
};

// Lives on a test's stack, so Destroy must not free anything; it only notes that the count reached
// zero.
class FakeMapper : public orgl::IShadowMapper {
 public:
  // The test's own reference. A channel holding the mapper makes it 2, and letting go brings it
  // back to 1, never to 0.
  FakeMapper() { m_refCount = 1; }
  void Destroy() override { destroyed = true; }
  // PrepareJob otherwise leaves the flags at 0, so 0x5A in a job proves that the mapper has run on
  // it.
  void FitJob(S_SHADOW_MAP_JOB* job) override { job->params.flags = 0x5A; }
  void SetParameterWord(u32 w) override { word = w; }
  u32 word = 0;
  bool destroyed = false;
};

class ShadowMapChannel : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    // The lists hold 100 casters and the ring four jobs. The fitting is only borrowed: as a
    // fixture member it outlives the channel, which TearDown releases.
    channel_ = CUniformShadowMapChannel::Create({100, 4, 3, 0, 0}, &fitting_, nullptr, 0, nullptr);
    ASSERT_NE(channel_, nullptr);
  }
  void TearDown() override {
    orgl::ReleaseResourceRef(channel_);
    ChannelTest::TearDown();
  }
  // A result for `casters` casters of which each split s takes those with bit s of `passes[i]`.
  CShadowMapChannelResult* MakeResult(const std::vector<u32>& passes, const std::vector<f32>& distances,
                                      u32 splits = 1) {
    // Two extra matrices stand behind the casters' own, for the view and the projection;
    // PrepareJob refuses a result with only one.
    CShadowMapChannelResult* r = channel_->CreateResult(2, static_cast<u32>(passes.size()), splits);
    EXPECT_NE(r, nullptr);
    for (u32 i = 0; i < passes.size(); ++i) {
      S_FLOAT_MATRIX44& m = r->m_matrices[i];
      // Passes 0b10 gives m[0][0] = -1 and m[0][1] = 1, so the caster fails split 0 and passes
      // split 1. All four columns are written, whatever the number of splits.
      for (u32 s = 0; s < 4; ++s) m.m[0][s] = (passes[i] >> s) & 1 ? 1.0f : -1.0f;
      m.m[3][2] = distances[i];
      r->m_casters[i] = &casterObjects_[i];
    }
    // The size given to CreateResult is a capacity; the count that PrepareJob copies into the job
    // is set separately.
    r->m_casterCount = static_cast<u32>(passes.size());
    r->m_mode = 1;
    return r;
  }
  // Prepares, posts and waits.
  void Run(CShadowMapChannelResult* r, bool sort) {
    S_SHADOW_MAP_JOB job{};
    ASSERT_TRUE(channel_->PrepareJob(&job, r));
    // These settings belong to the job and not to the result, so they go in between preparing and
    // posting.
    job.sort = sort ? 1 : 0;
    job.firstLightMatrix = 3;
    channel_->PostJob(job);
    // The wait is bounded, so a signal that never comes fails the test instead of hanging it.
    ASSERT_TRUE(r->Wait(10000));
  }
  std::vector<void*> List(CShadowMapChannelResult* r, u32 split) {
    // The splits share one array, each with a start and a length. With offset 2 and count 2, split
    // 1 is entries 2 and 3. The returned vector is a copy and may outlive the result.
    void** first = r->m_lists + r->m_splitOffsets[split];
    return std::vector<void*>(first, first + r->m_splitCounts[split]);
  }
  void* Caster(int i) { return &casterObjects_[i]; }

  FakeFitting fitting_;
  CUniformShadowMapChannel* channel_ = nullptr;
  // Only the addresses matter: they give each caster a distinct non-null pointer by index.
  int casterObjects_[200] = {};
};

TEST_F(ShadowMapChannel, ResultCapsItsCastersAtTheListCapacity) {
  EXPECT_EQ(channel_->GetListCapacity(), 100u);
  CShadowMapChannelResult* r = channel_->CreateResult(2, 150);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_casterCapacity, 100u);
  EXPECT_EQ(r->m_extraMatrixCount, 2u);
  EXPECT_EQ(r->m_splitCount, 1u);
  // The extra matrices follow the capped capacity and not the 150 asked for: casters take 0-99,
  // the extras 100 and 101.
  r->m_matrices[101].m[3][3] = 1.0f;  // the last extra matrix is there
  orgl::ReleaseResourceRef(r);
}

TEST_F(ShadowMapChannel, PrepareCopiesTheResultsInputsByMode) {
  CShadowMapChannelResult* r = MakeResult({1, 1, 1}, {1, 2, 3});
  r->m_matrices[3].m[0][0] = 11.0f;  // view
  r->m_matrices[4].m[2][1] = 22.0f;  // projection
  r->m_rows[1] = {5, 6, 7, 8};
  // Row i starts with i + 1, so no source row has x = 0 and a zero in the job means the row was
  // not copied.
  for (u32 i = 0; i < orgl::kShadowModeRowCount; ++i) r->m_modeRows[i] = {static_cast<f32>(i + 1), 0, 0, 0};
  // Mode 1 takes two mode rows, mode 2 four and mode 3 six. In mode 2 row 4 also gets w = 1,
  // although the source row's w is 0.
  const struct {
    u32 mode;
    f32 firstX[6];
    f32 row4w;
  } cases[] = {{1, {1, 2, 0, 0, 0, 0}, 0}, {2, {1, 2, 3, 4, 0, 0}, 1}, {3, {1, 2, 3, 4, 5, 6}, 0}};
  for (const auto& c : cases) {
    r->m_mode = c.mode;
    S_SHADOW_MAP_JOB job{};
    // Stale flags, which PrepareJob must clear when the channel has no mapper.
    job.params.flags = 0xFFFF;
    ASSERT_TRUE(channel_->PrepareJob(&job, r));
    EXPECT_EQ(job.params.view.m[0][0], 11.0f);
    EXPECT_EQ(job.params.projection.m[2][1], 22.0f);
    EXPECT_EQ(job.params.rows[1].z, 7.0f);
    EXPECT_EQ(job.params.casterCount, 3u);
    EXPECT_EQ(job.params.splitCount, 1u);
    EXPECT_EQ(job.params.flags, 0u);
    EXPECT_EQ(job.result, r);
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(job.params.modeRows[i].x, c.firstX[i]) << "mode " << c.mode << " row " << i;
    EXPECT_EQ(job.params.modeRows[4].w, c.row4w);
  }
  // Without the view and projection matrices there is nothing to prepare from.
  CShadowMapChannelResult* bare = channel_->CreateResult(1, 3);
  S_SHADOW_MAP_JOB job{};
  EXPECT_FALSE(channel_->PrepareJob(&job, bare));
  for (CShadowMapChannelResult* x : {r, bare}) orgl::ReleaseResourceRef(x);
}

TEST_F(ShadowMapChannel, RefusedJobSignalsItsEventAndLeavesTheResult) {
  CShadowMapChannelResult* r = MakeResult({1, 1}, {1, 2});
  // Marker values that a processed job would overwrite; finding them afterwards shows the worker
  // left the result alone.
  r->m_splitCounts[0] = 77;
  r->m_fit.casterCount = 88;
  // The modes just outside the accepted 1-3. PrepareJob still succeeds for them; the refusal comes
  // after posting, and the event is signalled all the same so that a waiting thread goes on.
  for (u32 mode : {0u, 4u}) {
    r->m_mode = mode;
    Run(r, false);
    EXPECT_EQ(r->m_splitCounts[0], 77u);
    EXPECT_EQ(r->m_fit.casterCount, 88u);
    EXPECT_EQ(r->m_fitMode, 0u);
  }
  // A job that names more casters than the result holds is refused too.
  r->m_mode = 1;
  S_SHADOW_MAP_JOB job{};
  channel_->PrepareJob(&job, r);
  // Changed in the job alone: the result was created for two casters.
  job.params.casterCount = 3;
  channel_->PostJob(job);
  ASSERT_TRUE(r->Wait(10000));
  EXPECT_EQ(r->m_splitCounts[0], 77u);
  // None of the three refused jobs got as far as culling.
  EXPECT_EQ(fitting_.tests, 0u);
  orgl::ReleaseResourceRef(r);
}

TEST_F(ShadowMapChannel, SplitsListPassingNonNullCastersInOrder) {
  // Bits: split 0, split 1. Caster 2 passes both but is null.
  CShadowMapChannelResult* r = MakeResult({0b01, 0b10, 0b11, 0b11, 0b00}, {5, 4, 3, 2, 1}, 3);
  r->m_casters[2] = nullptr;
  Run(r, false);
  EXPECT_EQ(List(r, 0), (std::vector<void*>{Caster(0), Caster(3)}));
  EXPECT_EQ(List(r, 1), (std::vector<void*>{Caster(1), Caster(3)}));
  // Split 1 starts behind the two entries of split 0, and split 2 at 2 + 2 = 4 even though it is
  // empty.
  EXPECT_EQ(r->m_splitOffsets[1], 2u);
  EXPECT_EQ(r->m_splitCounts[2], 0u) << "every caster fails the third split";
  EXPECT_EQ(r->m_splitOffsets[2], 4u);
  // Five casters times three splits: the null caster is tested like the others and just not
  // listed.
  EXPECT_EQ(fitting_.tests, 15u);
  orgl::ReleaseResourceRef(r);
}

TEST_F(ShadowMapChannel, SortedSplitsComeOutAscending) {
  // Split 0 takes casters 0, 1, 2, 4 and 5 at distances 9, 3, 7, 2 and 5, which sort to 4, 1, 5,
  // 2, 0. Split 1 takes 2, 3 and 4 at 7, 1 and 2, which sort to 3, 4, 2.
  CShadowMapChannelResult* r = MakeResult({1, 1, 3, 2, 3, 1}, {9, 3, 7, 1, 2, 5}, 2);
  Run(r, true);
  EXPECT_EQ(List(r, 0), (std::vector<void*>{Caster(4), Caster(1), Caster(5), Caster(2), Caster(0)}));
  EXPECT_EQ(List(r, 1), (std::vector<void*>{Caster(3), Caster(4), Caster(2)}));

  // Two casters in a split are put in order too.
  CShadowMapChannelResult* two = MakeResult({1, 1}, {8, 4});
  Run(two, true);
  EXPECT_EQ(List(two, 0), (std::vector<void*>{Caster(1), Caster(0)}));
  for (CShadowMapChannelResult* x : {r, two}) orgl::ReleaseResourceRef(x);
}

TEST_F(ShadowMapChannel, FitStartsFromResetBoundsAndLandsInTheResult) {
  CShadowMapChannelResult* r = MakeResult({1, 1, 0}, {1, 2, 3});
  for (u32 mode : {1u, 2u, 3u}) {
    r->m_mode = mode;
    Run(r, false);
    EXPECT_EQ(fitting_.beginMode, mode);
    EXPECT_EQ(fitting_.beginFirstLight, 3u);
    // The bounds start inside out, minimum huge and maximum hugely negative, so the first point
    // merged in replaces both.
    EXPECT_EQ(fitting_.beginBounds.minimum.x, 3.3e33f);
    EXPECT_EQ(fitting_.beginBounds.maximum.z, -3.3e33f);
    EXPECT_EQ(fitting_.beginBounds.maximum.w, 1.0f);
    EXPECT_EQ(fitting_.beginBounds.tolerance, mode == 1 ? 0.0f : 1e-5f);
    EXPECT_EQ(r->m_fitMode, mode);
    EXPECT_EQ(r->m_fit.rows[9].x, 9.0f);
    // The fit is told of all three casters, while the split count below covers only the two that
    // passed.
    EXPECT_EQ(r->m_fit.casterCount, 3u);
    EXPECT_EQ(r->m_fit.words[11], mode * 100);
    EXPECT_EQ(r->m_splitCounts[0], 2u);
  }
  orgl::ReleaseResourceRef(r);
}

TEST_F(ShadowMapChannel, ManyJobsPostedAtOnceAllSignal) {
  std::vector<CShadowMapChannelResult*> results;
  // Three times what the ring holds. Each job has a result and an event of its own, so they can be
  // waited for one by one after all are posted.
  for (int i = 0; i < 12; ++i) results.push_back(MakeResult({1, 1, 1}, {3, 2, 1}));
  for (CShadowMapChannelResult* r : results) {
    S_SHADOW_MAP_JOB job{};
    channel_->PrepareJob(&job, r);
    job.sort = 1;
    channel_->PostJob(job);  // the ring holds four: posting waits for room
  }
  for (CShadowMapChannelResult* r : results) {
    ASSERT_TRUE(r->Wait(10000));
    EXPECT_EQ(List(r, 0), (std::vector<void*>{Caster(2), Caster(1), Caster(0)}));
    orgl::ReleaseResourceRef(r);
  }
}

TEST_F(ShadowMapChannel, MapperIsHeldAndGetsItsParameterWord) {
  FakeMapper first, second;
  std::vector<u32> params(400, 0);
  // The other words are zero, so 0xBEEF in the mapper shows that this entry was the one picked.
  params[orgl::kShadowMapperWordIndex] = 0xBEEF;
  EXPECT_TRUE(channel_->SetShadowMapper(params.data(), &first));
  EXPECT_EQ(first.GetRefCount(), 2u);
  EXPECT_EQ(first.word, 0xBEEFu);
  CShadowMapChannelResult* r = MakeResult({1}, {1});
  S_SHADOW_MAP_JOB job{};
  // The mapper runs during preparation; this job is never posted.
  channel_->PrepareJob(&job, r);
  EXPECT_EQ(job.params.flags, 0x5Au) << "the mapper fits the prepared job";

  EXPECT_TRUE(channel_->SetShadowMapper(params.data(), &second));
  EXPECT_EQ(first.GetRefCount(), 1u);
  EXPECT_EQ(second.GetRefCount(), 2u);
  // A null mapper drops the held one and returns false.
  EXPECT_FALSE(channel_->SetShadowMapper(nullptr, nullptr));
  EXPECT_EQ(second.GetRefCount(), 1u);
  orgl::ReleaseResourceRef(r);

  // A channel lets its mapper go when it goes.
  CUniformShadowMapChannel* other = CUniformShadowMapChannel::Create({8, 2, 3, 0, 0}, &fitting_, nullptr, 0, nullptr);
  // A mapper is held even when no parameter block comes with it.
  other->SetShadowMapper(nullptr, &second);
  EXPECT_EQ(second.GetRefCount(), 2u);
  orgl::ReleaseResourceRef(other);
  EXPECT_EQ(second.GetRefCount(), 1u);
  EXPECT_FALSE(first.destroyed || second.destroyed);
}

TEST_F(ShadowMapChannel, ExtraBytesFollowTheChannel) {
  void* extra = nullptr;
  CUniformShadowMapChannel* other = CUniformShadowMapChannel::Create({8, 2, 3, 0, 0}, &fitting_, nullptr, 64, &extra);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(reinterpret_cast<uptr>(extra) % 16, 0u);
  // Writes the last of the 64 bytes asked for.
  static_cast<u8*>(extra)[63] = 1;
  orgl::ReleaseResourceRef(other);
  // A ring without room for a single job is refused.
  EXPECT_EQ(CUniformShadowMapChannel::Create({8, 0, 3, 0, 0}, &fitting_, nullptr, 0, nullptr), nullptr);
}

}  // namespace
