// The talk motion sets (packs, face data, the shared list) and the face
// part's lip packages, over fixture files.
#include "game/event/talk/talk_motion_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "engine/scene/face_data.h"
#include "engine/scene/motion_data.h"
#include "game/data/fake_file_source.h"
#include "game/event/scene/talk_tables.h"
#include "tools/fixtures/motion_file.h"
#include "tools/fixtures/talk_motion_files.h"
#include "tools/fixtures/talk_tables.h"

namespace {

namespace fx = ::talv::fixtures;

// The frame count doubles as a tag: the tests tell which pack entry they got back by its length.
std::vector<u8> SetsMotion(u16 frames) {
  fx::A2gFile file = fx::A2gTwoBoneMotion();
  file.frameCount = frames;
  return fx::WriteA2g(file);
}

// A pack whose motion i lasts 10 + i frames (or is empty where `empty` says).
std::vector<u8> SetsPack(u32 count = fx::kTalkPackSlots, std::set<u32> empty = {}) {
  // Entry i gets 10 + i frames, so entry 0 lasts 10 and entry 47 lasts 57. The tags start at 10 so
  // that none equals the 0 SetsFrames gives for a missing motion.
  std::vector<std::vector<u8>> entries;
  for (u32 i = 0; i < count; ++i) entries.push_back(empty.count(i) ? std::vector<u8>{} : SetsMotion(u16(10 + i)));
  return fx::WriteTalkMotionPack(entries);
}

// A person's four pack numbers follow the motion states 0 to 3, and 999 marks a state without a
// pack. The face number is written into the finished record at byte 10.
fx::ParamRecord SetsPerson(u16 id, std::array<u16, 4> packs, u16 face) {
  fx::ParamRecord r = fx::TalkPersonRecord(id, packs);
  r.Put<u16>(10, face);
  return r;
}

// Two persons cover the branches: 5 has pack 1 for state 0, pack 2 for state 2 and face data 3,
// while 7 has just pack 4 and no face. Files exist for precisely these numbers, so a test can
// remove one and expect the load to fail.
struct SetsFixture {
  SetsFixture() {
    persons = fx::WriteTalkTable({SetsPerson(5, {1, 999, 2, 999}, 3), SetsPerson(7, {4, 999, 999, 999}, 999)});
    EXPECT_TRUE(table.BindTable(CTalkPersonTable::ePERSONS, persons.data(), persons.size()));
    env.source.Set(CTalkMotionSets::kPackFileBase + 1, SetsPack());
    env.source.Set(CTalkMotionSets::kPackFileBase + 2, SetsPack(20));
    env.source.Set(CTalkMotionSets::kPackFileBase + 4, SetsPack(3, {1}));
    env.source.Set(CTalkMotionSets::kFaceFileBase + 3, fx::TalkFaceDataStub());
    sets.Init(&env.mainHeap);
    requests[0].person = 5;
    // The pack of state 2 must be asked for by its own flag; state 0 is loaded here without one.
    requests[0].loadFlags[2] = 1;
    requests[1].person = 7;
  }
  // Declared first so that it is destroyed last: the motion sets hold blocks from its heap. The
  // person bytes likewise outlive the table bound to them.
  CGameDataTestEnvironment env;
  std::vector<u8> persons;
  CTalkPersonTable table;
  CTalkMotionSets sets;
  std::array<STalkMotionRequest, CTalkMotionSets::kEntries> requests{};
};

u32 SetsFrames(const orgl::CMotionData2* m) { return m ? m->GetFrameCount() : 0; }

// The number 24 is the last index of the table, so 24 and 25 test both sides of its end. Number 5
// lies inside the table but has no mapping, which gives the same -1 as a number outside it.
TEST(TalkMotionRemap, MapsTheListedNumbersOnly) {
  EXPECT_EQ(TalkMotionRemap(17), 3);
  EXPECT_EQ(TalkMotionRemap(5), -1);
  EXPECT_EQ(TalkMotionRemap(24), 14);
  EXPECT_EQ(TalkMotionRemap(25), -1);  // past the table
  EXPECT_EQ(TalkMotionRemap(-1), -1);
}

TEST(TalkMotionSets, LoadsPacksFaceDataAndRemapsStatesTwoAndThree) {
  SetsFixture f;
  // Load works from the copied requests, so the copy has to come first. Entries keep the request
  // order, which is why person 5 lands in entry 0 and person 7 in entry 1.
  f.sets.CopyRequests(f.requests);
  ASSERT_TRUE(f.sets.Load(f.table));
  const i32 e5 = f.sets.FindEntry(5), e7 = f.sets.FindEntry(7);
  ASSERT_EQ(e5, 0);
  ASSERT_EQ(e7, 1);
  EXPECT_EQ(SetsFrames(f.sets.GetMotion(0, 0)), 10u);
  EXPECT_EQ(SetsFrames(f.sets.GetMotion(0, 47)), 57u);
  EXPECT_EQ(f.sets.GetMotion(1, 1), nullptr);  // an empty entry
  EXPECT_EQ(f.sets.GetMotion(1, 3), nullptr);  // past the pack's count
  EXPECT_NE(f.sets.GetDefaultMotion(5), nullptr);
  EXPECT_EQ(f.sets.GetDefaultMotion(7), nullptr);  // face 999
  EXPECT_EQ(f.sets.GetVariant(5), 0);
  EXPECT_EQ(f.sets.GetVariant(6), -1);

  // State 2: motion numbers go through the remap.
  f.sets.SetVariant(5, 2);
  EXPECT_EQ(f.sets.GetPersonState(5), 2u);
  // Pack 2 does hold a motion 5, but in state 2 the number is remapped first, and 5 has no
  // mapping.
  EXPECT_EQ(f.sets.GetMotion(0, 5), nullptr);
  EXPECT_EQ(SetsFrames(f.sets.GetMotion(0, 17)), 13u);  // index 3 of the second pack
  f.sets.Release();
  EXPECT_EQ(f.sets.FindEntry(5), -1);
  EXPECT_EQ(f.env.mainHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(f.env.fileHeap.CountUsedBlocks(), 0u);
}

TEST(TalkMotionSets, MissingFilesAndStopRequestsFailTheLoad) {
  struct Case {
    const char* what;
    u32 removed;
    i16 person;
  };
  // A fixture is built anew for each case because a removed file stays removed. The stop case
  // removes nothing; its 999 in request 2 alone makes Load fail, although the two persons before
  // it could be loaded.
  for (const Case c : {Case{"pack", CTalkMotionSets::kPackFileBase + 1, 5},
                       Case{"state-2 pack", CTalkMotionSets::kPackFileBase + 2, 5},
                       Case{"face data", CTalkMotionSets::kFaceFileBase + 3, 5}, Case{"stop", 0, 999}}) {
    SetsFixture f;
    if (c.removed) f.env.source.Remove(c.removed);
    f.requests[2].person = c.person;
    f.sets.CopyRequests(f.requests);
    EXPECT_FALSE(f.sets.Load(f.table)) << c.what;
    // Load may fail after some packs are already in memory, so Release has to free a half-loaded
    // set too; the two block counts prove it.
    f.sets.Release();
    EXPECT_EQ(f.env.mainHeap.CountUsedBlocks(), 0u) << c.what;
    EXPECT_EQ(f.env.fileHeap.CountUsedBlocks(), 0u) << c.what;
  }
}

TEST(TalkMotionSets, MalformedPacksAreRefusedBeforeAnyStreamIsMade) {
  CTestHeap heap;
  std::array<orgl::CMotionData2*, CTalkMotionSets::kPackMotions> out{};
  const std::vector<u8> good = SetsPack(4);
  ASSERT_TRUE(CTalkMotionSets::ParsePack(good.data(), good.size(), &heap, out));
  // The array is emptied here so that the loop over the bad packs can read a non-null entry as
  // something a refused parse left behind.
  for (auto*& m : out)
    if (m) orgl::ReleaseResourceRef(m), m = nullptr;

  struct Case {
    const char* what;
    std::vector<u8> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"short table", std::vector<u8>(good.begin(), good.begin() + 20)});
  std::vector<u8> offset = good;
  // Offsets are four bytes each and start at byte 4, so byte 8 holds entry 1's. Pointing it four
  // bytes before the end leaves no room for a motion there.
  PutField<u32>(offset, 8, static_cast<u32>(good.size() - 4));  // entry 1 near the end
  cases.push_back({"offset", offset});
  std::vector<u8> length = good;
  u32 at;
  std::memcpy(&at, good.data() + 4, 4);
  // The length word sits eight bytes into entry 0. A value this close to the 32-bit limit could
  // wrap if the bounds check added it to the offset in 32 bits, and a wrapped sum would pass.
  PutField<u32>(length, at + 8, 0xFFFFFF00u);
  cases.push_back({"length word", length});
  cases.push_back({"empty", {}});
  for (const Case& c : cases) {
    EXPECT_FALSE(CTalkMotionSets::ParsePack(c.bytes.data(), c.bytes.size(), &heap, out)) << c.what;
    for (auto* m : out) EXPECT_EQ(m, nullptr) << c.what;
    EXPECT_EQ(heap.CountUsedBlocks(), 0u) << c.what;
  }
}

TEST(TalkMotionSets, TheSharedListKeepsAtMost128Motions) {
  CGameDataTestEnvironment env;
  // Two more than the limit: entries 128 and 129 are dropped, and the load still succeeds.
  std::vector<std::vector<u8>> entries(130, SetsMotion(4));
  env.source.Set(CTalkMotionSets::kSharedFileBase + 2, fx::WriteTalkSharedList(entries));
  std::vector<u8> bad = fx::WriteTalkSharedList({SetsMotion(4)});
  PutField<u32>(bad, 4, 0x7FFFFFF0u);
  env.source.Set(CTalkMotionSets::kSharedFileBase + 3, bad);
  // The count word claims 500 motions while the file carries one, so the offset table itself would
  // run past the end.
  env.source.Set(CTalkMotionSets::kSharedFileBase + 4, fx::WriteTalkSharedList({SetsMotion(4)}, 500));
  CTalkMotionSets sets;
  sets.Init(&env.mainHeap);
  ASSERT_TRUE(sets.LoadShared(2));
  EXPECT_NE(sets.GetSharedMotion(127), nullptr);
  EXPECT_EQ(sets.GetSharedMotion(128), nullptr);
  EXPECT_FALSE(sets.LoadShared(3));  // an offset past the file
  EXPECT_FALSE(sets.LoadShared(4));  // a count whose offsets are not in the file
  EXPECT_FALSE(sets.LoadShared(9));  // missing
  // Motion 0 was there after the first load. The refused loads that followed must not leave the
  // old list in place.
  EXPECT_EQ(sets.GetSharedMotion(0), nullptr);
  sets.Release();
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);
}

// ---- lip packages

class CSetsFaceTarget final : public ITalkFaceTarget {
 public:
  bool HasActor(u32 person) const override { return expressions.count(person) != 0; }
  i32 GetActorExpression(u32 person) const override {
    auto it = expressions.find(person);
    return it == expressions.end() ? -1 : it->second;
  }
  void SetFaceSequence(u32 person, orgl::CFaceSequenceData* sequence, bool hold) override {
    given.push_back({person, sequence, hold});
  }
  struct Given {
    u32 person;
    orgl::CFaceSequenceData* sequence;
    bool hold;
  };
  std::map<u32, i32> expressions;
  std::vector<Given> given;
};

std::vector<fx::FaceKey> LipKeys(std::initializer_list<u8> poses) {
  std::vector<fx::FaceKey> keys;
  for (u8 p : poses) keys.push_back({p, 127, 3});
  return keys;
}

// Talk file 4 gets one good package and one whose stated length is too short; the shared file gets
// a single package. The cast is set before Load and starts empty, so each test adds the persons it
// needs.
struct SetsLipFixture {
  SetsLipFixture() {
    std::vector<u8> first = fx::TalkLipPackage(LipKeys({3, 14, 25}), LipKeys({50, 70}), 30);
    std::memset(first.data(), 0, 8);  // the build writes the magic
    std::vector<u8> cut = fx::TalkLipPackage(LipKeys({1, 2}), LipKeys({60}));
    env.source.Set(CTalkFacePart::kTalkFileBase + 4, fx::WriteTalkLipFile({first, cut}));
    // Package 1's length holds its header but not its keys.
    std::vector<u8>& file = env.source.Get(CTalkFacePart::kTalkFileBase + 4);
    // The stated length becomes 38 bytes: the 32-byte header and two keys of three bytes. The
    // package has three keys and needs 32 + 9 = 41. The edit goes through a reference, so it
    // changes the file the source will serve.
    PutField<u32>(file, 16, 32 + 3 * 2);
    env.source.Set(CTalkFacePart::kSharedFile, fx::WriteTalkLipFile({fx::TalkLipPackage(LipKeys({4}), LipKeys({55}))}));
    part.Init(&env.mainHeap);
    part.SetCast(&cast);
    EXPECT_TRUE(part.Load(4, 0));
  }
  // Collects the first byte of successive three-byte keys after the 32-byte header. The length is
  // not checked, so the count must not exceed the keys the package has.
  std::vector<u8> FirstKeys(u32 slot, u32 count) const {
    u32 length = 0;
    const u8* p = part.GetTalkPackage(slot, &length);
    std::vector<u8> out;
    for (u32 i = 0; i < count; ++i) out.push_back(p[32 + 3 * i]);
    return out;
  }
  CGameDataTestEnvironment env;
  CSetsFaceTarget cast;
  CTalkFacePart part;
};

TEST(TalkFacePart, BuildsPackagesInTheSpeakersFaceAndRebuildsThemTheSame) {
  SetsLipFixture f;
  ASSERT_EQ(f.part.GetTalkPackageCount(), 2u);
  EXPECT_EQ(f.part.GetSharedPackageCount(), 1u);
  f.cast.expressions[5] = 3;  // face 3
  f.part.ApplySlot(5, 0, 1, true);
  ASSERT_NE(f.part.GetCurrentSequence(), nullptr);
  ASSERT_EQ(f.cast.given.size(), 1u);
  EXPECT_TRUE(f.cast.given[0].hold);
  EXPECT_NEAR(f.part.GetRemaining(0), 1.0f, 1e-6f);  // 30 frames at 30 a second
  // Key 0 takes the expression's face 3, the others face 1; the second
  // group keeps its remainder about 55 in steps of 16 (face 1: + 16).
  const std::vector<u8> once = f.FirstKeys(0, 5);
  // In the first group a face spans 11 poses: 3, 14 and 25 all leave remainder 3 and then gain 11
  // per face number. In the second group 50 is 5 below 55 and 70 is 15 above it.
  EXPECT_EQ(once, (std::vector<u8>{3 + 33, 3 + 11, 3 + 11, 55 - 5 + 16, 55 + 15 + 16}));
  f.part.ApplySlot(5, 0, 1, true);
  const std::vector<u8> again = f.FirstKeys(0, 5);
  // Rebuilding changes nothing in the first group, because a rewritten key keeps its remainder: 36
  // mod 11 is 3 again, and so is 14 mod 11.
  EXPECT_EQ(std::vector<u8>(again.begin(), again.begin() + 3), std::vector<u8>(once.begin(), once.begin() + 3));
  // The second group's remainder is taken afresh: 66 lies above 55, so the
  // key rewritten from 50 moves once more (to 55 + 11 + 16) and then stays.
  EXPECT_EQ(again[3], 82);
  EXPECT_EQ(again[4], 86);

  // Face 2 (from expression 2 when no face is given), from the rewritten bytes.
  f.cast.expressions[5] = 2;
  f.part.ApplySlot(5, 0, -1, false);
  const std::vector<u8> two = f.FirstKeys(0, 5);
  EXPECT_EQ(two[1], 3 + 22);
  // Key 3 now holds 82, which is 27 above 55; the remainder 11 plus two faces of 16 gives 98.
  EXPECT_EQ(two[3], 55 + 11 + 32);
  f.part.Unload();
  EXPECT_EQ(f.env.mainHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(f.env.fileHeap.CountUsedBlocks(), 0u);
}

TEST(TalkLipPackage, SecondGroupKeysKeepTheirSignedRemainderAbout55) {
  std::vector<u8> package = fx::TalkLipPackage(LipKeys({7, 30}), LipKeys({50, 40, 90}));
  ASSERT_TRUE(BuildTalkLipPackage(package.data(), package.size(), 2, -1));
  EXPECT_EQ(std::memcmp(package.data(), "PAC02_00", 8), 0);
  // First group: 30 mod 11 is 8, plus 22 for face 2. Second group: 50, 40 and 90 lie -5, -15 and
  // +35 from 55; the sign is kept, and 35 mod 16 is 3.
  const u8 expected[5] = {7 + 22, 8 + 22, 55 - 5 + 32, 55 - 15 + 32, 55 + 3 + 32};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(package[32 + 3 * i], expected[i]) << i;
  // Faces other than 1 and 2 put the second group about 55 itself.
  ASSERT_TRUE(BuildTalkLipPackage(package.data(), package.size(), 4, 0));
  EXPECT_EQ(package[32], 7);  // key 0 takes the alternate face 0
  EXPECT_EQ(package[35], 8 + 44);
  EXPECT_EQ(package[38], 55 + 11);  // 82: 27 mod 16
  // Each size is one byte short: 31 misses the end of the header, and 46 misses the last of the
  // five keys. The buffer itself stays whole, so a change to byte 38 would show up.
  EXPECT_FALSE(BuildTalkLipPackage(package.data(), 31, 1, -1));
  EXPECT_FALSE(BuildTalkLipPackage(package.data(), 32 + 3 * 5 - 1, 1, -1));
  EXPECT_EQ(package[38], 55 + 11);  // untouched
}

TEST(TalkFacePart, APackageShorterThanItsKeysIsLeftAsItIs) {
  SetsLipFixture f;
  f.cast.expressions[5] = 0;
  // Two keys are read because that is as many as the shortened package still covers.
  const std::vector<u8> before = f.FirstKeys(1, 2);
  f.part.ApplySlot(5, 1, 1, false);
  EXPECT_EQ(f.part.GetCurrentSequence(), nullptr);
  EXPECT_TRUE(f.cast.given.empty());
  EXPECT_EQ(f.FirstKeys(1, 2), before);
  f.part.ApplySlot(5, 7, 1, false);  // past the count
  EXPECT_TRUE(f.cast.given.empty());
}

TEST(TalkFacePart, DefaultWaitsForTheLipAndResetHandsTheSharedPackage) {
  SetsLipFixture f;
  f.cast.expressions[5] = 1;
  f.part.ApplySlot(5, 0, 0, true);
  ASSERT_EQ(f.cast.given.size(), 1u);
  f.part.ApplyDefault(5);  // the lip still runs
  EXPECT_EQ(f.cast.given.size(), 1u);
  // The lip lasts 30 frames at 30 a second, thus 1.0. After one update 0.4 is left and the default
  // must still wait; after the second the lip has run out.
  f.part.Update(0.6f);
  f.part.ApplyDefault(5);
  EXPECT_EQ(f.cast.given.size(), 1u);
  f.part.Update(0.6f);
  f.part.ApplyDefault(5);
  ASSERT_EQ(f.cast.given.size(), 2u);
  EXPECT_EQ(f.cast.given[1].sequence, f.part.GetSharedSequence());
  EXPECT_FALSE(f.cast.given[1].hold);

  // Person 5 still holds an entry, so the reset hands over the shared package once more and then
  // frees the entry.
  f.part.ResetAll();
  EXPECT_EQ(f.cast.given.size(), 3u);
  EXPECT_EQ(f.part.GetEntryActor(0), -1);
  f.part.ApplySlot(9, 0, 0, false);  // not in the cast: takes an entry, plays nothing
  EXPECT_EQ(f.part.GetEntryActor(0), 9);
  EXPECT_EQ(f.cast.given.size(), 3u);
}

TEST(TalkFacePart, MissingFilesLeaveNoPackages) {
  CGameDataTestEnvironment env;
  CTalkFacePart part;
  part.Init(&env.mainHeap);
  // Missing files do not fail the load; they just leave the counts at zero. The list of reads pins
  // the order, the talk's own file before the shared one.
  EXPECT_TRUE(part.Load(3, 1));
  EXPECT_EQ(part.GetTalkPackageCount(), 0u);
  EXPECT_EQ(part.GetSharedPackageCount(), 0u);
  EXPECT_EQ(env.source.TakeReads(), (std::vector<u32>{3, CTalkFacePart::kSharedFile}));
}

}  // namespace
