// The segment stream engine on the engine sound device over FAudio at the
// pass gate: segments of distinct constant levels in one file, the mixer run
// a pass at a time with the engine thread and the stream players settled in
// between.
#include "game/audio/at_stream_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/core/test_system.h"
#include "platform/file.h"
#include "sound/stream_player_testing.h"
#include "tools/fixtures/link_data.h"
#include "tools/fixtures/sound_streams.h"
#include "tools/testing/temp_dir.h"

namespace {

using orsl_testing::WaitUntil;
namespace fx = talv::fixtures;

constexpr u32 kRate = 48000;

std::vector<u8> ConstantWav(u32 frames, i16 value) {
  return fx::MakeWav(1, kRate, 16, fx::AsBytes(std::vector<i16>(frames, value)));
}

class AtStreamEngineMt : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::MapDrive('T', m_dir.path(), plat::DRIVE_FIXED);
    m_system = std::make_unique<orgl::test::CTestSystem>(orgl::test::kHardDiskOnly);
    ASSERT_NE(m_system->Get(), nullptr);
    ASSERT_EQ(m_system->Get()->FsMount("T:\\", "DATA:"), orgl::eFS_OK);
    const orgl::S_SOUND_DEVICE_DESC desc{reinterpret_cast<u64>(m_gated.device), 0, 0, 0, 0, nullptr};
    m_device = orgl::CreateSoundDeviceResource(0, &desc, Heap());
    ASSERT_NE(m_device, nullptr);
  }
  void TearDown() override {
    if (m_engine) orgl::ReleaseResourceRef(m_engine);
    if (m_file) (void)m_system->Get()->FsClose(&m_file, false);
    if (m_device) orgl::ReleaseResourceRef(m_device);
    m_system.reset();
    plat::test::ResetDrives();
  }
  orgl::IMemoryAllocator* Heap() { return m_system->Get()->GetDeviceHeap(); }

  CAtStreamEngine* MakeEngine(u32 firstBuffer = 65536, u32 otherBuffer = 65536) {
    const S_AT_STREAM_ENGINE_PARAMS params{m_device, 2, 300, firstBuffer, otherBuffer, 0};
    m_engine = CAtStreamEngine::Create(params, Heap());
    return m_engine;
  }
  // The stretches laid one after another in "music.bin", opened.
  std::vector<u64> WriteMusic(const std::vector<std::vector<u8>>& parts) {
    std::vector<u8> all;
    std::vector<u64> offsets;
    for (const auto& p : parts) {
      offsets.push_back(all.size());
      all.insert(all.end(), p.begin(), p.end());
    }
    EXPECT_TRUE(fx::WriteBytes(m_dir.File("music.bin"), all));
    EXPECT_EQ(m_system->Get()->FsOpen("DATA:/music.bin", orgl::eFS_OPEN_READ, 2, &m_file, 0, false), orgl::eFS_OK);
    return offsets;
  }
  void SettlePlayers() {
    for (i32 i = 0; COrslStreamPlayer* p = m_engine->GetChannelPlayer(i); ++i) orsl_testing::SettleStreamPlayer(p);
  }
  // The game frame's device update, then two whole engine passes.
  void SettleEngine() {
    ASSERT_EQ(OrslDeviceUpdate(m_gated.device, kOrslUpdateAll), kOrslOk);
    SettlePlayers();
    const u32 seen = m_engine->GetPassCount();
    ASSERT_TRUE(WaitUntil([&] { return m_engine->GetPassCount() >= seen + 2; }));
    SettlePlayers();
  }
  // One mixer pass; its mean absolute level.
  f64 Pass() {
    const std::vector<f32> out = m_gated.Run(1);
    f64 sum = 0.0;
    for (f32 v : out) sum += std::fabs(v);
    SettleEngine();
    return out.empty() ? 0.0 : sum / static_cast<f64>(out.size());
  }

  talv::testing::TempDir m_dir;
  orsl_testing::GatedDevice m_gated;
  std::unique_ptr<orgl::test::CTestSystem> m_system;
  orgl::CSoundDevice* m_device = nullptr;
  CAtStreamEngine* m_engine = nullptr;
  u64 m_file = 0;
};

TEST_F(AtStreamEngineMt, APreRolledSegmentTakesOverWhenItsPredecessorHasThePreRollLeft) {
  const std::vector<u64> at = WriteMusic({ConstantWav(kRate, 6000), ConstantWav(kRate, 12000)});
  const u64 sizeA = at[1];
  const u64 sizeB = ConstantWav(kRate, 12000).size();
  ASSERT_NE(MakeEngine(), nullptr);
  const u32 a = m_engine->QueueSegment(0, m_file, at[0], sizeA, nullptr, 0, 0, kRate, 0, 0, 0, 0, 0, 0, 1);
  ASSERT_NE(a, 0u);
  SettleEngine();
  const u32 b = m_engine->QueueSegment(0, m_file, at[1], sizeB, nullptr, 0, -250, kRate, 0, 0, 0, 0, 1000, 0, 2);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);

  // Passes of A's level, then B's, with nothing between.
  std::vector<f64> levels;
  std::vector<i32> positionsA;  // A's position as the engine saw it after each pass
  for (u32 i = 0; i < 200 && (levels.size() < 2 || levels.back() < 0.01 || levels.size() < 90); ++i) {
    levels.push_back(Pass());
    positionsA.push_back(m_engine->GetSegmentPosition(a));
  }
  size_t firstA = 0;
  while (firstA < levels.size() && levels[firstA] < 0.01) ++firstA;
  ASSERT_LT(firstA + 1, levels.size());
  // A pass may come out short when the loaded machine lets a voice's reads
  // fall behind; the level is taken from the best of A's first passes.
  f64 levelA = 0.0;
  for (size_t i = firstA; i < std::min(levels.size(), firstA + 8); ++i) levelA = std::max(levelA, levels[i]);
  size_t firstB = firstA;
  while (firstB < levels.size() && levels[firstB] < 1.5 * levelA) ++firstB;
  ASSERT_LT(firstB + 1, levels.size());
  // The engine's thread runs free of the pass gate and each player carries
  // out its part of the switch on its own thread: on a loaded machine B's
  // start can reach the mixer one pass before A's stop, and that one pass
  // holds both. The pass after it is B alone.
  const bool alone = std::fabs(levels[firstB] - 2.0 * levelA) <= 0.1 * levelA;
  const bool both = std::fabs(levels[firstB] - 3.0 * levelA) <= 0.1 * levelA;
  EXPECT_TRUE(alone || both) << levels[firstB] << " at B's first pass, A's level " << levelA;
  EXPECT_NEAR(levels[firstB + 1], 2.0 * levelA, 0.1 * levelA);
  // B is resumed once A has at most 250 + 13 ms left (at 737 ms): at the first
  // pass boundary where the engine sees A there (A's voice publishes what it
  // played from its own thread, so that may be a pass or so later), never
  // before. The engine's thread may take that look after the test's sample
  // of the pass before B is heard, so the bound is read at B's first pass.
  ASSERT_GE(firstB, firstA + 2);
  EXPECT_GE(positionsA[firstB], 737);
  EXPECT_LT(positionsA[firstB - 2], 737);
  EXPECT_GE(firstB - firstA, 74u);
  // A, stopped at the switch, keeps its place in the queue's time.
  for (size_t i = firstB; i < levels.size(); ++i) EXPECT_GE(positionsA[i], positionsA[firstB - 1]) << "pass " << i;
}

TEST_F(AtStreamEngineMt, LeadTimeBelow100IsRefused) {
  ASSERT_NE(MakeEngine(), nullptr);
  EXPECT_FALSE(m_engine->SetLeadTime(99));
  EXPECT_TRUE(m_engine->SetLeadTime(100));
}

TEST_F(AtStreamEngineMt, CreationChecksItsArguments) {
  S_AT_STREAM_ENGINE_PARAMS params{m_device, 1, 300, 65536, 65536, 0};
  EXPECT_EQ(CAtStreamEngine::Create(params, Heap()), nullptr);
  params.channelCount = 5;
  EXPECT_EQ(CAtStreamEngine::Create(params, Heap()), nullptr);
  params.channelCount = 4;
  CAtStreamEngine* engine = CAtStreamEngine::Create(params, Heap());
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(engine->GetChannelPlayer(3), nullptr);
  EXPECT_TRUE(engine->IsIdle());
  orgl::ReleaseResourceRef(engine);
}

TEST_F(AtStreamEngineMt, WithUnequalBuffersOnlyChannelZeroIsLent) {
  for (const bool unequal : {false, true}) {
    SCOPED_TRACE(unequal ? "unequal" : "equal");
    ASSERT_NE(MakeEngine(65536, unequal ? 32768 : 65536), nullptr);
    COrslStreamPlayer* first = m_engine->AcquireChannel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_engine->QueueClip(0, 0, 0, 0, 100, 0, 0), 0u);  // lent: nothing queues
    m_engine->ReleaseChannel(false, nullptr);                    // to the back of the free list
    COrslStreamPlayer* second = m_engine->AcquireChannel();
    EXPECT_EQ(second == first, unequal);
    EXPECT_EQ(first, m_engine->GetChannelPlayer(0));
    m_engine->ReleaseChannel(false, nullptr);
    orgl::ReleaseResourceRef(m_engine);
    m_engine = nullptr;
  }
}

TEST_F(AtStreamEngineMt, AFileThatDoesNotOpenIsNotQueued) {
  WriteMusic({ConstantWav(4800, 1000)});
  ASSERT_NE(MakeEngine(), nullptr);
  EXPECT_EQ(m_engine->QueueSegment(0, m_file, 1u << 30, 100, nullptr, 0, 0, kRate, 0, 0, 0, 0, 0, 0, 1), 0u);
  EXPECT_TRUE(m_engine->CanQueue());
  EXPECT_TRUE(m_engine->IsIdle());
}

}  // namespace
