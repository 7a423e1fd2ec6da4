// The scene motion bank: table reads and refusals, parsing by magic, on-demand
// reads, phases by cut group.
#include "game/event/scene/scene_motion_bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/scene/motion_data.h"
#include "tools/fixtures/motion_file.h"

namespace {

// The archive file the bank reads in these tests.
std::vector<u8> g_motionArchive;
// The file number of the latest read, by which the tests see which archive file Open chose.
u32 g_motionArchiveId = 0;

bool ReadTestArchive(u32 fileId, void* buffer, u64 offset, u64 size) {
  g_motionArchiveId = fileId;
  // Checking the offset first keeps the unsigned subtraction from wrapping when a table entry
  // starts past the end.
  if (offset > g_motionArchive.size() || size > g_motionArchive.size() - offset) return false;
  std::memcpy(buffer, g_motionArchive.data() + offset, size);
  return true;
}

u64 TestArchiveSize(u32) { return g_motionArchive.size(); }

static_assert(talv::fixtures::kSceneMotionBankHeadSize == CSceneMotionBank::kTableHeadSize);

std::vector<u8> BuildArchive(const std::vector<talv::fixtures::SceneBankFile>& files, i32 count = -1) {
  return talv::fixtures::WriteSceneMotionBank(files, count);
}

std::vector<u8> CharaMotion(u16 frames) {
  talv::fixtures::A2gFile file;
  file.frameCount = frames;
  talv::fixtures::A2gKey key;
  key.c[0] = {0.0f, 0.0f, 1.0f};
  file.tracks = {{2, {talv::fixtures::A2gGroup{0, {0}, {key}}}}};
  return talv::fixtures::WriteA2g(file);
}

std::vector<u8> CameraMotion() {
  talv::fixtures::A1gFile file;
  file.duration = 3.0f;
  talv::fixtures::A1gTrack track;
  track.kind = 4;
  track.curves.assign(orgl::MotionCurveCount(4), talv::fixtures::A1gConstant(1.0f, 1.0f));
  file.sets = {{track}};
  return talv::fixtures::WriteA1g(file);
}

// Gives each test its own 48 MB heap and a bank reading from g_motionArchive. Every test also
// serves as a leak check, since TearDown expects no used block once the bank is closed.
class SceneMotionBankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_memory.resize(48u << 20);
    ASSERT_TRUE(m_heap.Initialize(m_memory.data(), m_memory.size(), 4, 4, 16));
    m_bank.SetAllocator(&m_heap);
    // No size query is given, so an entry that runs past the file is caught by ReadTestArchive and
    // not by the bank beforehand.
    m_bank.SetReader(ReadTestArchive);
  }
  void TearDown() override {
    // The bank's destructor runs only after TearDown, so it must be closed here before the heap's
    // blocks are counted.
    m_bank.Close();
    EXPECT_EQ(m_heap.CountUsedBlocks(), 0u) << "the bank leaked";
  }
  // Members are destroyed in reverse order: the bank goes first, then the heap it allocates from,
  // then the memory under that heap. Keep this order.
  std::vector<u8> m_memory;
  orgl::CMemoryAllocator m_heap;
  CSceneMotionBank m_bank;
};

TEST_F(SceneMotionBankTest, LoadAllParsesEachKindByMagic) {
  std::vector<u8> unknown(64, 7);
  g_motionArchive = BuildArchive({{CharaMotion(60)}, {CameraMotion()}, {unknown}});
  // Source 1 picks the cutscene file, so the set passed to Open plays no part in the file number.
  m_bank.SetSource(1);
  ASSERT_TRUE(m_bank.Open(35, true));
  EXPECT_EQ(g_motionArchiveId, CSceneMotionBank::kCutsceneFile);
  EXPECT_EQ(m_bank.GetCount(), 3);

  const SMotionHolder* chara = m_bank.GetMotion(0);
  ASSERT_NE(chara, nullptr);
  ASSERT_NE(chara->motion, nullptr);
  EXPECT_FLOAT_EQ(chara->length, 2.0f);  // 60 frames at 30
  EXPECT_EQ(chara->blocks, 1);
  EXPECT_EQ(chara->workSize % 16, 0);
  // 87 & ~15 is 80, so together with the line above the work size must be a multiple of 16 and at
  // least 80 bytes.
  EXPECT_GE(chara->workSize, 87 & ~15);

  const SMotionHolder* camera = m_bank.GetMotion(1);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->motion, nullptr);
  ASSERT_NE(camera->camera, nullptr);
  EXPECT_NEAR(camera->length, 3.0f, 1e-4f);

  // A file of unknown kind still gets a holder, so callers must check both pointers and not just
  // the holder.
  const SMotionHolder* other = m_bank.GetMotion(2);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->motion, nullptr);
  EXPECT_EQ(other->camera, nullptr);
  EXPECT_EQ(other->length, 1.0f);

  EXPECT_EQ(m_bank.GetMotion(3), nullptr);  // past the table
}

TEST_F(SceneMotionBankTest, MalformedTablesAndFilesAreRefused) {
  // A table head cut short, a count past the 768 entries, a motion past the file.
  g_motionArchive = std::vector<u8>(100, 0);
  // The head alone takes 16 + 768 * 16 = 12304 bytes, so reading it from a 100-byte file fails.
  EXPECT_FALSE(m_bank.Open(1, true));
  m_bank.Close();
  g_motionArchive = BuildArchive({{CharaMotion(30)}}, 769);
  EXPECT_FALSE(m_bank.Open(1, false));
  EXPECT_EQ(m_bank.GetCount(), 0);
  m_bank.Close();
  g_motionArchive = BuildArchive({{CharaMotion(30)}});
  // Only the tail is cut: the table still reads, but the motion's extent now ends past the file.
  // As loadAll is true, that one failed read makes Open return false.
  g_motionArchive.resize(g_motionArchive.size() - 8);
  EXPECT_FALSE(m_bank.Open(1, true));
  m_bank.Close();

  // A motion whose own size word claims more than its table entry: no motion.
  std::vector<u8> claims = CharaMotion(30);
  const u32 big = static_cast<u32>(claims.size()) + 64;
  std::memcpy(claims.data() + 8, &big, 4);
  std::vector<u8> camera = CameraMotion();
  // Times 16 this is 2^32, which becomes 0 in 32 bits and would then look smaller than the table
  // entry.
  const u32 units = 0x10000000;  // 16-byte units that would overflow 32 bits
  std::memcpy(camera.data() + 8, &units, 4);
  g_motionArchive = BuildArchive({{claims}, {camera}, {{'_', 'A', '2'}}});
  // Open succeeds because the raw bytes can all be read; a motion refused in parsing leaves an
  // empty holder and does not fail the bank. The third file, at three bytes, is too short even for
  // a four-character magic.
  ASSERT_TRUE(m_bank.Open(1, true));
  for (u16 n = 0; n < 3; ++n) {
    const SMotionHolder* h = m_bank.GetMotion(n);
    ASSERT_NE(h, nullptr) << n;
    EXPECT_EQ(h->motion, nullptr) << n;
    EXPECT_EQ(h->camera, nullptr) << n;
  }
}

TEST_F(SceneMotionBankTest, EntriesPastTheFileTakeNoBlock) {
  // A table word asking for 40 MB is refused from the file's size, on every ask.
  g_motionArchive = BuildArchive({{CharaMotion(30)}, {CharaMotion(30)}});
  const u32 huge = 40u << 20;
  // Skips the 16-byte head and the 16 bytes of entry 0, then goes to byte 8 of entry 1, the word
  // for its size.
  std::memcpy(g_motionArchive.data() + 16 + 16 + 8, &huge, 4);
  m_bank.SetReader(ReadTestArchive, TestArchiveSize);
  ASSERT_TRUE(m_bank.Open(2, false));
  (void)m_heap.ResetPeakUsedSize();
  for (int ask = 0; ask < 3; ++ask) EXPECT_EQ(m_bank.GetMotion(1), nullptr);
  // The 48 MB heap could hold a 40 MB block, so a null result alone would not show that none was
  // taken. A peak below 1 MB over the three asks does.
  EXPECT_LT(m_heap.GetPeakUsedSize(), u64{1} << 20);
  // One bad entry must not spoil the others.
  EXPECT_NE(m_bank.GetMotion(0), nullptr);
}

TEST_F(SceneMotionBankTest, UnregisteredMotionsAreReadOnDemand) {
  g_motionArchive = BuildArchive({{CharaMotion(30)}, {CharaMotion(45)}});
  // Only motion 1 is registered, so Open reads it with phase 0 and leaves motion 0 to the first
  // GetMotion.
  m_bank.Register(1, 0, 0);
  ASSERT_TRUE(m_bank.Open(9, false));
  EXPECT_EQ(g_motionArchiveId, 9u + 35u);
  EXPECT_TRUE(m_bank.IsResident(1));
  EXPECT_FALSE(m_bank.IsResident(0));  // never registered: phase 64
  EXPECT_EQ(m_bank.GetPhase(0), CSceneMotionBank::kGroups);
  const SMotionHolder* h = m_bank.GetMotion(0);
  ASSERT_NE(h, nullptr);
  EXPECT_FLOAT_EQ(h->length, 1.0f);
  EXPECT_TRUE(m_bank.IsResident(0));
}

// The total of 15 MB is over kPhasedBytes (14 MB), which turns phasing on. Two groups together
// would be 10 MB, over the 7 MB of kChunkBytes, and the test expects each group in a phase of its
// own.
TEST_F(SceneMotionBankTest, PhasesSplitLargeEventsByCutGroup) {
  // Three groups of 5 MB: 15 MB in all, so phased.
  const u32 fiveMb = 5u << 20;
  g_motionArchive = BuildArchive({{CharaMotion(30), fiveMb}, {CharaMotion(30), fiveMb}, {CharaMotion(30), fiveMb}});
  m_bank.Register(0, 0, 0);  // cut 0 registers as group 1
  m_bank.Register(1, 0, 2);
  m_bank.Register(2, 0, 3);
  ASSERT_TRUE(m_bank.Open(4, false));
  EXPECT_TRUE(m_bank.IsPhased());
  EXPECT_EQ(m_bank.GetPhase(0), 0u);
  EXPECT_EQ(m_bank.GetPhase(1), 1u);
  EXPECT_EQ(m_bank.GetPhase(2), 2u);
  EXPECT_TRUE(m_bank.IsResident(0));
  // Open brings in phase 0 only; motion 1 has to wait for SetPhase(1).
  EXPECT_FALSE(m_bank.IsResident(1));

  ASSERT_NE(m_bank.GetMotion(0), nullptr);  // used at phase 0 < its group: kept
  ASSERT_TRUE(m_bank.SetPhase(1));
  EXPECT_TRUE(m_bank.IsResident(0));
  EXPECT_TRUE(m_bank.IsResident(1));
  // The current phase has now reached the motion's group, 1, so this ask counts as its last use.
  // The record stays resident until the next SetPhase, which keeps the returned holder usable for
  // the rest of this phase.
  ASSERT_NE(m_bank.GetMotion(0), nullptr);  // now used up
  ASSERT_TRUE(m_bank.SetPhase(2));
  EXPECT_FALSE(m_bank.IsResident(0));  // freed after its last use
  EXPECT_TRUE(m_bank.IsResident(2));
  EXPECT_TRUE(m_bank.SetPhase(7));  // no motion has phase 7
}

// The bytes are zero here, so the number of registrations alone decides: 767 leaves the event
// unphased and 768 makes it phased. AssignPhases is called directly, without Open, so no allocator
// or reader is needed.
TEST_F(SceneMotionBankTest, RegistrationCountDecidesPhasingOfSmallEvents) {
  for (u32 registrations : {767u, 768u}) {
    CSceneMotionBank bank;
    for (u32 i = 0; i < registrations; ++i) bank.Register(static_cast<u16>(i % CSceneMotionBank::kEntries), 0, 1);
    bank.AssignPhases();
    EXPECT_EQ(bank.IsPhased(), registrations == 768u);
    EXPECT_EQ(bank.GetPhase(5), 0u);  // no sizes: every entry keeps phase 0
    EXPECT_EQ(bank.GetRegistrations(), registrations);
  }
}

}  // namespace
