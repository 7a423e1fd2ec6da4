// The section and clip steps over a fake engine that reports positions the
// test sets and records what is queued.
#include "game/audio/at_schedule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/fixtures/at_pack.h"

namespace {

namespace fx = talv::fixtures;

struct Queued {
  u32 queueFlags;
  u64 offset;
  i32 start;
  u32 fadeIn, fadeOut, previousEnd, tag;
};

class FakeEngine final : public IAtScheduleEngine {
 public:
  i32 GetSegmentPosition(u32) override { return position; }
  bool IsQueued(u32 id) override {
    for (u32 q : live) {
      if (q == id) return true;
    }
    return false;
  }
  bool CanQueue() override { return canQueue; }
  bool IsIdle() override { return live.empty(); }
  u32 QueueSegment(u32 queueFlags, u64 offset, u64, i32 start, u32, u32, u32, u32 fadeIn, u32 fadeOut,
                   u32 previousEnd, u32, u32 tag) override {
    segments.push_back({queueFlags, offset, start, fadeIn, fadeOut, previousEnd, tag});
    live.push_back(++nextId);
    return nextId;
  }
  u32 QueueClip(u64 offset, u64, u32, u32, u32, u32 tag) override {
    clips.push_back({0, offset, 0, 0, 0, 0, tag});
    live.push_back(++nextId);
    return nextId;
  }
  bool ReplaceFollowing(u32 id, u64 offset, u64, u32, u32, u32, u32 tag) override {
    replaced.push_back({id, offset, 0, 0, 0, 0, tag});
    return true;
  }

  i32 position = 0;
  bool canQueue = true;
  u32 nextId = 0;
  std::vector<u32> live;
  std::vector<Queued> segments, clips, replaced;
};

class AtSchedule : public ::testing::Test {
 protected:
  void Load(const std::vector<u8>& bytes, i32 kind) {
    m_bytes = bytes;
    ASSERT_TRUE(m_pack.Open(m_bytes.data(), static_cast<u32>(m_bytes.size()), kind));
    AtScheduleBegin(&m_s, 2);
    m_s.randomSeed = 1;
    m_s.trackOffset = 0;
    m_s.blockFlags = 0x4000;  // start in ms
  }
  // Sections 1 (A) and 2 (B) at 1000 Hz, so samples are ms; A's lists go to B.
  void LoadSections(std::vector<fx::AtRule> rules, u32 loopStart = 0, u32 loopLength = 0, u32 upbeat = 0,
                    u32 lead = 500, u32 extraLead = 100) {
    fx::AtSectionPack p;
    p.lead = lead;
    p.extraLead = extraLead;
    fx::AtSection a;
    a.id = 1;
    a.rate = 1000;
    a.length = 4000;
    a.loopStart = loopStart;
    a.loopLength = loopLength;
    a.audio = {1};
    a.lists = {{1, std::move(rules)}};
    fx::AtSection b;
    b.id = 2;
    b.rate = 1000;
    b.length = 4000;
    b.upbeat = upbeat;
    b.audio = {2};
    p.sections = {a, b};
    Load(fx::MakeAtSectionPack(p), eAT_PACK_SECTIONS);
    m_s.sectionId = 1;
    ASSERT_EQ(AtSectionStep(&m_s, m_pack, m_engine), E_AT_STEP::Continue);
    ASSERT_EQ(m_engine.segments.size(), 1u);
    m_s.sectionId = 2;
  }
  // One step at position `p`; whether B was queued.
  bool StepAt(i32 p) {
    m_engine.position = p;
    const size_t before = m_engine.segments.size();
    EXPECT_EQ(AtSectionStep(&m_s, m_pack, m_engine), E_AT_STEP::Continue);
    return m_engine.segments.size() > before;
  }

  std::vector<u8> m_bytes;
  CAtPack m_pack;
  S_AT_SCHEDULE m_s{};
  FakeEngine m_engine;
};

TEST_F(AtSchedule, TheFirstSectionStartsAtTheBlocksPosition) {
  LoadSections({});
  EXPECT_EQ(m_engine.segments[0].start, 0);
  EXPECT_EQ(m_engine.segments[0].previousEnd, 0u);
  EXPECT_EQ(m_engine.segments[0].tag, 0u);

  AtScheduleBegin(&m_s, 2);
  m_s.sectionId = 2;
  m_s.blockFlags = 0x8000;
  const f32 quarter = 0.25f;
  std::memcpy(&m_s.startPosition, &quarter, 4);
  ASSERT_EQ(AtSectionStep(&m_s, m_pack, m_engine), E_AT_STEP::Continue);
  EXPECT_EQ(m_engine.segments.back().start, 1000);  // a quarter of 4000 samples at 1000 Hz
  EXPECT_EQ(m_engine.segments.back().tag, 1u);
}

TEST_F(AtSchedule, ASyncRuleFiresOnlyOnceItsPointIsWithinLeadPlusExtraLeadPlus300) {
  // Sync point 2000, lead 500, extra 100: due once 2000 - 500 - P <= 400.
  LoadSections({{0, 0, 2000, 100, 50, 60, 0}});
  EXPECT_FALSE(StepAt(1099));
  EXPECT_TRUE(StepAt(1100));
  const Queued& q = m_engine.segments.back();
  EXPECT_EQ(q.previousEnd, 2000u);
  EXPECT_EQ(q.start, 100);
  EXPECT_EQ(q.queueFlags & 1, 0u);
  EXPECT_EQ(q.fadeOut, 50u);
  EXPECT_EQ(q.fadeIn, 60u);
  EXPECT_EQ(q.tag, 1u);
}

TEST_F(AtSchedule, ALoopingSectionFindsTheNextSyncPointByAddingTheLoopEnd) {
  // Loop 1000-3000 (end 3000); sync point 500 already passed at 2900: the next
  // one is 500 + 3000 = 3500, due at 3500 - 500 - 400 = 2600 or later.
  LoadSections({{0, 0, 500, 200, 0, 0, 0}}, 1000, 2000);
  EXPECT_FALSE(StepAt(2000));
  EXPECT_TRUE(StepAt(2900));
  EXPECT_EQ(m_engine.segments.back().previousEnd, 500u);  // a position; the engine takes the next round
}

TEST_F(AtSchedule, ASyncRuleWithoutEntryStartsTheUpbeatEarly) {
  LoadSections({{0, 0, 2000, 0, 0, 0, 0}}, 0, 0, 300);
  EXPECT_FALSE(StepAt(799));  // 2000 - 300 - 500 - P <= 400
  EXPECT_TRUE(StepAt(800));
  EXPECT_EQ(m_engine.segments.back().start, -300);
}

TEST_F(AtSchedule, AnAtOnceRuleFiresInsideItsRangeWithTheFadeDelay) {
  LoadSections({{0x100 | 0x2000, 1000, 2000, 0, 250, 0, 0}});
  EXPECT_FALSE(StepAt(999));
  EXPECT_FALSE(StepAt(2000));
  EXPECT_TRUE(StepAt(1500));
  EXPECT_EQ(m_engine.segments.back().previousEnd, 250u);
  EXPECT_EQ(m_engine.segments.back().queueFlags, 0x20u | 1u);
}

TEST_F(AtSchedule, AMatchedRuleEntersTheTargetAtTheSameDistance) {
  LoadSections({{0x200, 1000, 2000, 50, 0, 0, 0}});
  EXPECT_TRUE(StepAt(1200));
  // 50 + 500 + 100 - 1000 + 1200
  EXPECT_EQ(m_engine.segments.back().start, 850);
  EXPECT_EQ(m_engine.segments.back().previousEnd, 600u);
}

TEST_F(AtSchedule, RandomRuleThresholds) {
  // b is bits 16-23 of seed x 214013 + 2531011.
  auto draw = [](u32 seed) { return ((seed * 214013u + 2531011u) >> 16) & 0xFF; };
  const u32 b = draw(1);
  ASSERT_NE(b, 0u);
  struct Case {
    u8 first, second;
    bool fires;
    i32 start;
  };
  const Case cases[] = {
      {255, 0, true, 10},                       // always kept
      {0, static_cast<u8>(b), true, 20},        // replaced by the next reaching b
      {0, static_cast<u8>(b - 1), false, 0},    // none reaches b
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    m_engine = {};
    LoadSections({{0x100 | 0x4000, 0, 4000, 10, 0, 0, c.first}, {0x100, 0, 4000, 20, 0, 0, c.second}});
    m_s.randomSeed = 1;
    EXPECT_EQ(StepAt(100), c.fires);
    if (c.fires) {
      EXPECT_EQ(m_engine.segments.back().start, c.start);
    }
  }
  // Threshold 0 is kept for b = 0: find a seed that draws it.
  u32 seed = 0;
  while (draw(seed) != 0) ++seed;
  m_engine = {};
  LoadSections({{0x100 | 0x4000, 0, 4000, 10, 0, 0, 0}});
  m_s.randomSeed = seed;
  EXPECT_TRUE(StepAt(100));
}

TEST_F(AtSchedule, AWantedIdWithoutSectionKeepsTheCurrentOne) {
  LoadSections({{0x100, 0, 4000, 10, 0, 0, 0}});
  m_s.sectionId = 77;
  EXPECT_FALSE(StepAt(100));
}

TEST_F(AtSchedule, ASecondTransitionWaitsForAFreeLayer) {
  fx::AtSectionPack p;
  for (u32 id = 1; id <= 3; ++id) {
    fx::AtSection s;
    s.id = id;
    s.rate = 1000;
    s.audio = {static_cast<u8>(id)};
    s.lists = {{0xFFFFFFFF, {{0x100, 0, 4000, 10, 0, 0, 0}}}};
    p.sections.push_back(s);
  }
  Load(fx::MakeAtSectionPack(p), eAT_PACK_SECTIONS);
  for (u32 id : {1u, 2u}) {
    m_s.sectionId = id;
    ASSERT_EQ(AtSectionStep(&m_s, m_pack, m_engine), E_AT_STEP::Continue);
  }
  ASSERT_EQ(m_engine.segments.size(), 2u);
  m_s.sectionId = 3;
  EXPECT_EQ(AtSectionStep(&m_s, m_pack, m_engine), E_AT_STEP::Continue);
  EXPECT_EQ(m_engine.segments.size(), 2u);
  // The first section leaves the engine: its layer is free again.
  m_engine.live.erase(m_engine.live.begin());
  AtFreeLeftLayers(&m_s, m_engine);
  EXPECT_EQ(AtSectionStep(&m_s, m_pack, m_engine), E_AT_STEP::Continue);
  ASSERT_EQ(m_engine.segments.size(), 3u);
  EXPECT_EQ(m_engine.segments.back().tag, 2u);
  // Everything left: the music has ended.
  m_engine.live.clear();
  AtFreeLeftLayers(&m_s, m_engine);
  EXPECT_EQ(AtSectionStep(&m_s, m_pack, m_engine), E_AT_STEP::Ended);
}

TEST_F(AtSchedule, ASectionAtRateZeroEndsThePlay) {
  fx::AtSectionPack p;
  fx::AtSection s;
  s.id = 1;
  s.rate = 0;
  s.audio = {1};
  p.sections = {s};
  Load(fx::MakeAtSectionPack(p), eAT_PACK_SECTIONS);
  m_s.sectionId = 1;
  EXPECT_EQ(AtSectionStep(&m_s, m_pack, m_engine), E_AT_STEP::Ended);
  EXPECT_TRUE(m_engine.segments.empty());
}

// ---- clip graphs ----

TEST_F(AtSchedule, ClipWalks) {
  constexpr u16 kLink = 0xFFFF;
  struct Case {
    const char* name;
    std::vector<fx::AtNode> nodes;
    u32 wanted;
    i32 reached;
  };
  const Case cases[] = {
      // 0 -> 1 (clip 0) -> 2 (clip 1)
      {"plain", {{0, kLink, 1, -1}, {1, 0, 2, -1}, {2, 1, -1, -1}}, 9, 1},
      // link nodes are passed through
      {"link", {{0, kLink, 1, -1}, {1, kLink, 2, -1}, {2, 1, -1, -1}}, 9, 2},
      // node 1 has an alternative link with id 7 leading to 3
      {"alternative link",
       {{0, kLink, 1, -1}, {1, kLink, 2, 4}, {2, 0, -1, -1}, {3, 1, -1, -1}, {7, kLink, 3, -1}},
       7,
       3},
      // the same alternative carrying a clip does not redirect
      {"alternative clip",
       {{0, kLink, 1, -1}, {1, kLink, 2, 4}, {2, 0, -1, -1}, {3, 1, -1, -1}, {7, 0, 3, -1}},
       7,
       2},
      // a circle of links: nothing
      {"circle", {{0, kLink, 1, -1}, {1, kLink, 2, -1}, {2, kLink, 1, -1}}, 9, -1},
      // a circle of alternatives that never matches
      {"alternative circle", {{0, kLink, 1, 1}, {1, kLink, -1, 2}, {2, kLink, -1, 1}}, 9, -1},
      {"no successor", {{0, kLink, -1, -1}}, 9, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx::AtClipPack p;
    p.nodes = c.nodes;
    p.clips = {{{1}, 0, 100}, {{2}, 0, 100}};
    const std::vector<u8> bytes = fx::MakeAtClipPack(p);
    CAtPack pack;
    ASSERT_TRUE(pack.Open(bytes.data(), static_cast<u32>(bytes.size()), eAT_PACK_CLIPS));
    EXPECT_EQ(AtWalkClips(pack, 0, c.wanted), c.reached);
  }
}

TEST_F(AtSchedule, ClipStepQueuesReroutesAndEnds) {
  constexpr u16 kLink = 0xFFFF;
  fx::AtClipPack p;
  // 0 -> 1 (id 7, clip 0) -> 2 (link, alternative 4 with id 7 -> 3) -> 5 (clip 1); 3 has clip 2
  p.nodes = {{0, kLink, 1, -1}, {7, 0, 2, -1}, {2, kLink, 5, 4}, {3, 2, -1, -1}, {7, kLink, 3, -1}, {5, 1, -1, -1}};
  p.clips = {{{1}, 0, 100}, {{2}, 10, 100}, {{3}, 20, 100}};
  Load(fx::MakeAtClipPack(p), eAT_PACK_CLIPS);
  m_s.sectionId = 9;
  ASSERT_EQ(AtClipStep(&m_s, m_pack, m_engine), E_AT_STEP::Continue);
  ASSERT_EQ(AtClipStep(&m_s, m_pack, m_engine), E_AT_STEP::Continue);
  ASSERT_EQ(m_engine.clips.size(), 2u);  // nodes 1 and 5
  EXPECT_EQ(m_s.walkNode, 5);
  // The game now wants 7: the sounding clip (node 1) is it; the one queued
  // after it is re-routed to node 3.
  m_s.sectionId = 7;
  ASSERT_EQ(AtClipStep(&m_s, m_pack, m_engine), E_AT_STEP::Continue);
  ASSERT_EQ(m_engine.replaced.size(), 1u);
  EXPECT_EQ(m_engine.replaced[0].queueFlags, m_engine.live[1]);  // the second layer's segment
  EXPECT_EQ(m_s.walkNode, 3);
  // Past the end and idle: the play ends.
  m_engine.live.clear();
  AtFreeLeftLayers(&m_s, m_engine);
  EXPECT_EQ(AtClipStep(&m_s, m_pack, m_engine), E_AT_STEP::Continue);  // the walk from 3 finds nothing
  EXPECT_EQ(m_s.walkNode, kAtWalkEnd);
  EXPECT_EQ(AtClipStep(&m_s, m_pack, m_engine), E_AT_STEP::Ended);
}

}  // namespace
