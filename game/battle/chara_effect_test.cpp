/*
 * Drives a character's battle effects through a real effect manager and checks the handles they
 * leave behind. Definition files are built in memory and parsed, and the result is served to the
 * component. A test then changes a condition on the character or in the inputs, runs Update and
 * looks at the slots in the effect state. The character, state, inputs and definitions are shared
 * fixture members, so loops over cases put back what the last case changed. Where a test expects a
 * released effect to be dead, it runs a manager frame first. The later tests call the condition,
 * queue and lookup helpers directly.
 */
#include "game/battle/chara_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string_view>
#include <vector>

#include "game/battle/action_effects.h"
#include "game/battle/battle_services_test_support.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/effect/effect_manager_test_support.h"
#include "tools/fixtures/effect_archive.h"

namespace {

// Record 7 plays an effect that has finished at once; every other record
// plays one that runs 100 s.
constexpr i32 kDyingRecord = 7;

// The leading numbers are what the records below name in their number field, so the two functions
// have to change together.
std::vector<test::EffectFixtureEffect> CharaFxEffects() {
  return {{1, talv::fixtures::SimpleEffectObjectFile(1)}, {2, talv::fixtures::SimpleEffectObjectFile(1, 0.0f)}};
}
// An effect id picks the record at that index. The table therefore has to reach past the highest
// id a test plays, such as 600 in the queue test.
std::vector<talv::fixtures::EffectRecordFixture> CharaFxRecords() {
  std::vector<talv::fixtures::EffectRecordFixture> r(1300);
  for (auto& e : r) e.number = 1;
  r[kDyingRecord].number = 2;
  return r;
}

// The definition file: u32 list count, the list offsets, then each list.
std::vector<u8> WriteDefinitionFile(const std::vector<std::vector<CharaEffectDef>>& lists) {
  // Only the header is sized here; the lists are appended behind it. With 96-byte definitions and
  // lists of one and zero entries, the header takes 12 bytes, list 0 starts at 12 and list 1 at 12
  // + 16 + 96 = 124.
  std::vector<u8> out(4 + 4 * lists.size());
  const u32 count = static_cast<u32>(lists.size());
  std::memcpy(out.data(), &count, 4);
  for (size_t n = 0; n < lists.size(); ++n) {
    // Taken before the list is appended, so the current size is exactly where the list will start,
    // counted from the beginning of the file.
    const u32 at = static_cast<u32>(out.size());
    std::memcpy(out.data() + 4 + 4 * n, &at, 4);
    // A list has a 16-byte header of which just the first four bytes, the definition count, are
    // filled. The rest stays zero.
    std::vector<u8> list(16 + lists[n].size() * sizeof(CharaEffectDef));
    const u32 defs = static_cast<u32>(lists[n].size());
    std::memcpy(list.data(), &defs, 4);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (defs) std::memcpy(list.data() + 16, lists[n].data(), defs * sizeof(CharaEffectDef));
    out.insert(out.end(), list.begin(), list.end());
  }
  return out;
}

// Builds a definition that passes for the fixture's plain character unless a test narrows it. A
// typeFilter of -1 accepts any type, a maskA of 0 asks for no condition, and the unit scale lets
// the character's own scale show unchanged in the instance matrix.
CharaEffectDef MakeEffectDef(u16 effect, u16 joint, u32 maskA, u32 flags = kEffectDefLowRank) {
  CharaEffectDef d{};
  d.typeFilter = -1;
  d.effectId = effect;
  d.endEffectId = 65535;
  d.jointId = joint;
  d.scale[0] = d.scale[1] = d.scale[2] = 1.0f;
  d.maskA = maskA;
  d.flags = flags;
  d.maskB = 65535;
  return d;
}

// Holds a character that is ready to play effects: visible and active, with a pose, bones and a
// running action. Tests take one of these away to see the effects stop.
class CharaEffectTest : public ::testing::Test {
 protected:
  CharaEffectTest() {
    for (u32 b = 0; b < CCharacter::kBoneCount; ++b) {
      bones[b] = orgl::kIdentityMatrix;
      // Gives each bone an x position equal to its index, so a world matrix shows which joint was
      // used: an effect at joint 9 lands at x = 9.
      bones[b].m[3][0] = static_cast<f32>(b);
    }
    model.flags = 1;
    // Without previous joint matrices the character counts as suppressed and its definitions stop,
    // so this has to point at real matrices.
    model.poseView.previousJointMatrices = bones;
    c.m_bodyVisual.modelSet = &model;
    c.SetBoneBuffer(bones, CCharacter::kBoneCount);
    c.m_stateA = kCharaStateAVisible | kCharaStateAActive;
    // The id must not be 0, because the weapon trail queues nothing for action 0.
    action.id = 5;
    c.m_action.actionSlots[0].record = &action;
    c.m_effectStateRecord = &state;
    c.m_effects.Reset();
    inputs.gameMode = 1;
    // The globals outlive a single test, so flags left by an earlier one are cleared here.
    g_BattleGlobals.flags = 0;
    // A constructor cannot use ASSERT macros, so it just leaves early when there is no manager.
    // Tests that play effects check f.ok first.
    if (!f.manager) return;
    f.manager->Limiter(0).Configure(70, 1.0f, FLT_MAX);
    f.manager->Limiter(1).Configure(70, 1.0f, FLT_MAX);
  }

  void UseDefinitions(const std::vector<std::vector<CharaEffectDef>>& lists) {
    // The byte vector is a temporary that is gone after this statement, so the parsed object must
    // hold its own copy of the lists. It is kept in a member because the served pointer refers to
    // it for the rest of the test.
    defs = CCharaEffectDefinitions::Read(WriteDefinitionFile(lists));
    ASSERT_TRUE(defs.has_value());
    served.Serve(&*defs);
  }
  // Passes the fixture's inputs in directly instead of having them gathered from the character, so
  // a test can set values such as charge levels or the other player's position by hand.
  void Update(f32 step = 1.0f / 60) { UpdateEffectComponent(&c, &state, step, inputs); }
  bool Alive(EffectHandle h) { return IsEffectAlive(f.manager, h) != 0; }
  EffectInstance* Instance(EffectHandle h) { return f.controller->GetValidInstance(h); }

  test::CEffectManagerFixture f{CharaFxEffects(), std::vector<u32>(1400, 0), CharaFxRecords()};
  orgl::S_FLOAT_MATRIX44 bones[CCharacter::kBoneCount];
  CCharaModelSet model;
  ActionRecord action{};
  CCharacter c;
  CCharaEffectState state;
  CharaEffectInputs inputs;
  std::optional<CCharaEffectDefinitions> defs;
  // Declared after defs, so it is destroyed first, while the definitions it serves still exist.
  test::CServedEffectDefinitions served;
};

TEST(CharaEffectDefinitions, ReadsListsAndTurnsDegreesIntoRadians) {
  CharaEffectDef a = MakeEffectDef(3, 5, 0);
  a.rotation[1] = 90.0f;
  const auto defs = CCharaEffectDefinitions::Read(WriteDefinitionFile({{a}, {}, {a, a}}));
  ASSERT_TRUE(defs.has_value());
  EXPECT_EQ(defs->GetListCount(), 3u);
  EXPECT_EQ(defs->GetList(1).size(), 0u);
  ASSERT_EQ(defs->GetList(2).size(), 2u);
  EXPECT_NEAR(defs->GetList(2)[1].rotation[1], 1.5707964f, 1e-6f);
  // An index past the last list gives an empty list, so callers need no range check of their own.
  EXPECT_TRUE(defs->GetList(7).empty());
  // Types 0 and 66 use the list numbered type + 1, but 79 goes to 72 and 70 has no list of its
  // own, reported as -1. A plain addition would therefore not do.
  EXPECT_EQ(GetOwnEffectListIndex(0), 1);
  EXPECT_EQ(GetOwnEffectListIndex(66), 67);
  EXPECT_EQ(GetOwnEffectListIndex(79), 72);
  EXPECT_EQ(GetOwnEffectListIndex(70), -1);
}

TEST(CharaEffectDefinitions, RefusesFilesThatPointOutsideThemselves) {
  // One list of two definitions: 4 + 4 + 16 + 2 * 96 = 216 bytes. The words patched below are the
  // list count at 0, the list offset at 4 and the definition count at 8.
  const std::vector<u8> good = WriteDefinitionFile({{MakeEffectDef(3, 5, 0), MakeEffectDef(4, 5, 0)}});
  // Patches a fresh copy, so a case differs from the accepted file in one word and its refusal can
  // be put down to that word.
  auto withU32 = [&](size_t at, u32 value) {
    std::vector<u8> out = good;
    std::memcpy(out.data() + at, &value, 4);
    return out;
  };
  const std::vector<std::vector<u8>> bad = {
      {},                                                    // no list count
      withU32(0, 0x40000000),                                // more lists than offsets fit
      withU32(4, static_cast<u32>(good.size())),             // list at the end
      withU32(4, 0xFFFFFFF0u),                               // offset wraps
      withU32(8, 3),                                         // one definition too many
      std::vector<u8>(good.begin(), good.end() - 1),         // last definition cut short
      [&] {  // 64 lists naming the same two definitions
        // Each offset here is valid on its own, yet 64 lists of two definitions would need 64 * 2
        // * 96 = 12288 bytes, copied out of a file of 468. Range checks on single lists do not
        // catch this; the total has to be bounded by the file size as well.
        std::vector<u8> out = good;
        const u32 lists = 64;
        std::memcpy(out.data(), &lists, 4);
        std::vector<u8> offsets(4 * 63);
        for (u32 n = 0; n < 63; ++n) std::memcpy(offsets.data() + 4 * n, out.data() + 4, 4);
        out.insert(out.begin() + 8, offsets.begin(), offsets.end());
        // The 63 added offsets push the list from byte 8 to 8 + 252 = 260, so all 64 entries are
        // rewritten to point there. Otherwise they would be refused for a wrong offset and not for
        // sharing.
        for (u32 n = 0; n < 64; ++n) {
          const u32 at = 8 + 4 * 63;
          std::memcpy(out.data() + 4 + 4 * n, &at, 4);
        }
        return out;
      }(),
  };
  for (size_t n = 0; n < bad.size(); ++n) EXPECT_FALSE(CCharaEffectDefinitions::Read(bad[n]).has_value()) << n;
}

TEST_F(CharaEffectTest, MatchingDefinitionPlaysAtItsJointAndRestartsOnEveryChange) {
  ASSERT_TRUE(f.ok);
  CharaEffectDef d = MakeEffectDef(3, 5, 0x4000000);  // buff word bit 0x4
  d.offset[1] = 10.0f;
  UseDefinitions({{d}});
  c.m_scale = 2.0f;
  // The buff word is still 0, so the definition is evaluated without a match and its slot stays
  // empty.
  Update();
  EXPECT_FALSE(Alive(state.definitions[0]));

  c.m_figureBuff.buffWord = 0x4;
  Update();
  const EffectHandle first = state.definitions[0];
  ASSERT_TRUE(Alive(first));
  EXPECT_EQ(Instance(first)->matrixSource, &bones[5]);
  EXPECT_FLOAT_EQ(Instance(first)->local.m[3][1], 20.0f);  // offset times the character's scale
  EXPECT_FLOAT_EQ(Instance(first)->local.m[0][0], 2.0f);

  Update();  // nothing changed: not evaluated again
  EXPECT_EQ(state.definitions[0].serial, first.serial);

  c.m_figureBuff.buffWord = 0x4 | 0x1;  // another condition: still matching, restarted
  Update();
  const EffectHandle second = state.definitions[0];
  EXPECT_NE(second.serial, first.serial);
  f.Frame();
  EXPECT_FALSE(Alive(first));
  EXPECT_TRUE(Alive(second));

  c.m_figureBuff.buffWord = 0;  // no match: it ends through the fading list
  Update();
  EXPECT_FALSE(Alive(state.definitions[0]));
  EXPECT_EQ(state.fading[0].serial, second.serial);
  // Moving to the fading list keeps the same effect running; only the definition slot lets go of
  // it.
  EXPECT_TRUE(Alive(second));
}

TEST_F(CharaEffectTest, DefinitionsPastTheThirtyTwoSlotsAreIgnored) {
  ASSERT_TRUE(f.ok);
  std::vector<CharaEffectDef> shared(20, MakeEffectDef(3, 5, 0));
  std::vector<CharaEffectDef> own(20, MakeEffectDef(3, 6, 0));
  UseDefinitions({shared, own});  // type 0 reads list 1 after list 0
  // 20 shared and 20 own definitions make 40 for 32 slots. The shared ones take slots 0 to 19, the
  // own ones 20 to 31, and the last eight are dropped. Joints 5 and 6 tell the two lists apart.
  Update();
  for (u32 k = 0; k < kCharaDefinitionSlots; ++k) ASSERT_TRUE(Alive(state.definitions[k])) << k;
  EXPECT_EQ(Instance(state.definitions[19])->matrixSource, &bones[5]);
  EXPECT_EQ(Instance(state.definitions[20])->matrixSource, &bones[6]);
  EXPECT_EQ(f.controller->GetLayerUsedCount(0), kCharaDefinitionSlots);
}

TEST_F(CharaEffectTest, FailingLevelsLetTheRunningEffectFadeInsteadOfReleasingIt) {
  ASSERT_TRUE(f.ok);
  CharaEffectDef d = MakeEffectDef(3, 5, 0);
  // The low bits choose the value to test, here charge level A, and 0x10 << n allows level n. The
  // result is 0x61, so level 0, whose bit is 0x10, fails.
  d.levelTest = 0x1 | (0x10 << 1) | (0x10 << 2);  // level A must be 1 or 2
  UseDefinitions({{d}});
  inputs.chargeLevelA = 1;
  Update();
  const EffectHandle h = state.definitions[0];
  ASSERT_TRUE(Alive(h));
  inputs.chargeLevelA = 0;
  Update();
  f.Frame();
  EXPECT_TRUE(Alive(h));
  EXPECT_EQ(state.fading[0].serial, h.serial);
  EXPECT_FALSE(Alive(state.definitions[0]));
}

TEST_F(CharaEffectTest, TargetChecksPickPlayersRanksAndTypes) {
  ASSERT_TRUE(f.ok);
  CharaEffectDef typed = MakeEffectDef(3, 5, 0, kEffectDefLowRank);
  typed.typeFilter = 4;
  UseDefinitions({{MakeEffectDef(3, 5, 0, kEffectDefPlayerControlled), MakeEffectDef(3, 5, 0, kEffectDefPlayerUncontrolled),
                   MakeEffectDef(3, 5, 0, kEffectDefLowRank), MakeEffectDef(3, 5, 0, kEffectDefHighRankOtherModes), typed}});
  struct Case {
    u32 kind;
    i8 rank;
    u16 type;
    bool expected[5];
  };
  // The columns follow the order of the definitions above, and the last one needs both low rank
  // and type 4. Players have rank 0 here and still miss the low rank definitions, so rank decides
  // only for characters that are not players.
  const Case cases[] = {
      {kCharaKindPlayer | kCharaKindControlled, 0, 0, {true, false, false, false, false}},
      {kCharaKindPlayer, 0, 0, {false, true, false, false, false}},
      {0, 2, 0, {false, false, true, false, false}},
      {0, 3, 0, {false, false, false, true, false}},  // game mode 1
      {0, 1, 4, {false, false, true, false, true}},
  };
  for (const Case& k : cases) {
    // Clears the slots first, or an effect started by the previous case would still count as alive
    // in this one.
    ReleaseAllStateEffects(&state);
    c.m_kindFlags = k.kind;
    c.m_stats.rankClass = k.rank;
    c.m_spawnRecord.type = k.type;
    state.dirty = 1;
    c.m_stateB |= u64{1} << 24;  // forces an evaluation
    Update();
    for (u32 n = 0; n < 5; ++n) EXPECT_EQ(Alive(state.definitions[n]), k.expected[n]) << k.kind << " " << n;
  }
}

TEST_F(CharaEffectTest, FullFadingListLeavesTheEffectRunningDetached) {
  ASSERT_TRUE(f.ok);
  // The slots must hold live effects for the list to be full, since a dead entry counts as free,
  // as the end of this test shows.
  for (EffectHandle& h : state.fading) h = PlayEffect(f.manager, nullptr, 0);
  const EffectHandle extra = PlayEffect(f.manager, nullptr, 0);
  // Gives the effect a matrix source so that detaching it can be seen: the pointer becomes null
  // while the effect goes on running.
  SetEffectMatrixSource(f.manager, extra, &bones[3]);
  AddFadingEffect(&state, extra);
  for (const EffectHandle& h : state.fading) EXPECT_NE(h.serial, extra.serial);
  ASSERT_TRUE(Alive(extra));
  EXPECT_EQ(Instance(extra)->matrixSource, nullptr);

  // A dead fading effect frees its slot for the next one.
  ReleaseEffect(f.manager, state.fading[4]);
  f.Frame();
  // Slot 4 is the one slot whose effect has died, so the effect that found no room before now
  // lands exactly there.
  AddFadingEffect(&state, extra);
  EXPECT_EQ(state.fading[4].serial, extra.serial);
}

TEST_F(CharaEffectTest, SlotsStayUsableWhenTheirEffectsDie) {
  ASSERT_TRUE(f.ok);
  UseDefinitions({{MakeEffectDef(kDyingRecord, 5, 0x4000000)}});
  c.m_figureBuff.buffWord = 0x4;
  Update();
  const EffectHandle dying = state.definitions[0];
  ASSERT_TRUE(Alive(dying));
  state.fading[2] = PlayEffect(f.manager, nullptr, kDyingRecord);
  f.Frame();
  ASSERT_FALSE(Alive(dying));
  Update();  // the dead fading entry is cleared
  EXPECT_EQ(state.fading[2].index, kInvalidEffectHandle.index);
  c.m_figureBuff.buffWord = 0;  // stopping a dead effect touches nothing
  Update();
  // The dead handle stays in its slot, neither cleared nor moved to the fading list. The next
  // match simply overwrites it with a new effect.
  EXPECT_EQ(state.definitions[0].serial, dying.serial);
  c.m_figureBuff.buffWord = 0x4;
  Update();
  EXPECT_TRUE(Alive(state.definitions[0]));
  ReleaseAllStateEffects(&state);
  for (const EffectHandle& h : state.definitions) EXPECT_EQ(h.serial, 0u);
}

TEST_F(CharaEffectTest, StoppingUsesTheEndEffectOrTheFadeTime) {
  ASSERT_TRUE(f.ok);
  CharaEffectDef withEnd = MakeEffectDef(3, 5, 0x4000000);
  withEnd.endEffectId = 9;
  CharaEffectDef fading = MakeEffectDef(3, 6, 0x4000000, kEffectDefLowRank | kEffectDefFadeOut);
  // Fade times are given in frames at 60 per second: 30 frames become the 0.5 s checked below.
  fading.fadeFrames = 30.0f;
  UseDefinitions({{withEnd, fading, MakeEffectDef(3, 64, 0x4000000)}});
  c.m_figureBuff.buffWord = 0x4;
  Update();
  const EffectHandle a = state.definitions[0], b = state.definitions[1];
  ASSERT_TRUE(Alive(a) && Alive(b));
  c.m_figureBuff.buffWord = 0;
  Update();
  f.Frame();
  EXPECT_FALSE(Alive(a));  // released, the end effect plays instead
  EXPECT_FALSE(Alive(state.definitions[2]));  // no bone array holds joint 64
  ASSERT_TRUE(Alive(b));
  EXPECT_FLOAT_EQ(Instance(b)->fadeTime, 0.5f);
  // The fading effect takes the first entry although it came from the second definition, because
  // the one with an end effect was released and used no entry.
  EXPECT_EQ(state.fading[0].serial, b.serial);
}

TEST_F(CharaEffectTest, QueueTakesFourEntriesAndEmptiesWhetherOrNotItPlays) {
  ASSERT_TRUE(f.ok);
  CCharaEffectComponent& comp = c.m_effects;
  CharaJointEffect e;
  e.effectId = 3;
  e.jointId = 9;
  e.flags = kJointEffectAddOffset;
  e.offset[1] = 4.0f;
  // The queue holds four entries. A fifth is refused with false and leaves the count as it was.
  for (u32 n = 0; n < 4; ++n) EXPECT_TRUE(comp.QueueJointEffect(e));
  EXPECT_FALSE(comp.QueueJointEffect(e));
  EXPECT_EQ(comp.queueCount, 4u);

  c.m_stateA &= ~kCharaStateAVisible;  // not visible: nothing plays, the queue empties
  const u32 before = f.manager->Limiter(0).GetActive();
  PlayQueuedJointEffects(&c);
  EXPECT_EQ(comp.queueCount, 0u);
  EXPECT_EQ(f.manager->Limiter(0).GetActive(), before);

  c.m_stateA |= kCharaStateAVisible;
  ASSERT_TRUE(comp.QueueJointEffect(e));
  CharaJointEffect placed;
  placed.effectId = 600;
  // With this flag the effect goes to the given position, so no joint has to be named.
  placed.flags = kJointEffectUsePosition;
  placed.position = {7.0f, 8.0f, 9.0f, 1.0f};
  ASSERT_TRUE(comp.QueueJointEffect(placed));
  PlayQueuedJointEffects(&c);
  EXPECT_EQ(comp.queueCount, 0u);
  EXPECT_EQ(f.manager->Limiter(0).GetActive(), before + 1);  // ids below 500
  EXPECT_EQ(f.manager->Limiter(1).GetActive(), 1u);
  EXPECT_TRUE(comp.QueueJointEffect(e));
}

TEST_F(CharaEffectTest, QueuedEffectIsPlacedAtItsJointWithTheOffset) {
  ASSERT_TRUE(f.ok);
  CharaJointEffect e;
  e.effectId = 3;
  e.jointId = 9;
  e.flags = kJointEffectAddOffset | kJointEffectFaceDirection;
  e.offset[1] = 4.0f;
  e.direction[1] = 1.0f;  // straight up: the other up hint
  ASSERT_TRUE(c.m_effects.QueueJointEffect(e));
  PlayQueuedJointEffects(&c);
  bool found = false;
  // Playing the queue hands back no handle, so the instance is found by scanning all slots. The
  // ASSERT inside makes sure there is just one.
  for (u32 n = 0; n < kEffectInstanceCount; ++n) {
    const EffectInstance* i = f.controller->GetSlot(n);
    if (!i || !i->inUse) continue;
    ASSERT_FALSE(found);  // the one played
    found = true;
    // The x value comes from bone 9 itself, and y is the bone's 0 plus the offset of 4.
    EXPECT_FLOAT_EQ(i->world.m[3][0], 9.0f);
    EXPECT_FLOAT_EQ(i->world.m[3][1], 4.0f);
    EXPECT_NEAR(i->world.m[2][1], 1.0f, 1e-6f);  // facing the direction
  }
  EXPECT_TRUE(found);
}

TEST_F(CharaEffectTest, AuraBurstPlaysFromOneTenthAndStopsAfterPointFiveFive) {
  ASSERT_TRUE(f.ok);
  // Zero starts the burst clock, and -1 means that no burst runs. The steps bring it to 0.05,
  // where nothing plays, then to 0.1, where the aura starts, then to 0.6, past the end at 0.55.
  c.m_effects.auraBurstTime = 0.0f;
  Update(0.05f);
  for (const EffectHandle& h : state.aura) EXPECT_FALSE(Alive(h));
  Update(0.05f);
  for (u32 i = 0; i < kCharaAuraSlots; ++i) EXPECT_EQ(Alive(state.aura[i]), i < kCharaAuraJointsUsed) << i;
  EXPECT_EQ(Instance(state.aura[4])->matrixSource, &bones[12]);
  Update(0.5f);
  EXPECT_FLOAT_EQ(c.m_effects.auraBurstTime, -1.0f);
  EXPECT_FLOAT_EQ(Instance(state.aura[0])->fadeTime, 0.05f);
  // A frame of 0.1 s outlasts the 0.05 s fade, so the aura effects are gone. The update that
  // follows must not start them again, as the clock is back at -1.
  f.Frame(0.1f);
  Update(0.2f);
  for (const EffectHandle& h : state.aura) EXPECT_FALSE(Alive(h));

  ReleaseAllStateEffects(&state);
  c.m_spawnRecord.type = 58;
  // Starting the clock at 0.2 with a zero step shows that the aura begins at any time inside the
  // window, not just when 0.1 is crossed. Type 58 uses five joints.
  c.m_effects.auraBurstTime = 0.2f;
  Update(0.0f);
  for (u32 i = 0; i < kCharaAuraSlots; ++i) EXPECT_EQ(Alive(state.aura[i]), i < 5) << i;
}

TEST_F(CharaEffectTest, ConditionWordAReadsTheCharactersWords) {
  struct Case {
    u32 kind;
    u32 buff;
    u64 status;
    u64 stats;
    u32 expected;
  };
  // Bit 0x2000 is the resting value. For a player, buff 0x260 replaces it with 0x8000 and buff
  // 0x800 with 0x10000. Status bit 4 adds 0x20000 and also keeps status 0x1000 from adding 0x800.
  // The last kind yields 0x400000 alone, whatever the buffs say.
  const Case cases[] = {
      {0, 0, 0, 0, 0x2000},
      {0, 0x260, 0, 0, 0x2000},  // the buff bits count only for players
      {kCharaKindPlayer, 0x260, 0, 0, 0x8000},
      {kCharaKindPlayer, 0x800, u64{1} << 4, 0, 0x10000 | 0x20000},
      {kCharaKindPlayer, 0, 0x1000, 0, 0x2000 | 0x800},
      {kCharaKindPlayer, 0, 0x1000 | (u64{1} << 4), 0, 0x2000 | 0x20000},
      {0, 0x5, 0, kCharaStatsLevelled, 0x2000 | 0x2 | 0x4000000 | 0x8000000},
      {0, 0, 0, kCharaStatsBound, 0x2000 | 0x20},
      {kCharaKindNoGroundStep, 0x5, 0, 0, 0x400000},
  };
  for (const Case& k : cases) {
    c.m_kindFlags = k.kind;
    c.m_figureBuff.buffWord = k.buff;
    c.m_status.flags = k.status;
    c.m_stats.flags = k.stats;
    EXPECT_EQ(ComputeConditionWordA(c, inputs), k.expected) << std::hex << k.expected;
  }
  // Both values are needed for the skip: the field's special mode and game mode 3. Without it,
  // buff 0x260 on a player would give 0x8000, as in the table above.
  inputs.fieldSpecialMode = true;
  inputs.gameMode = 3;
  c.m_kindFlags = kCharaKindPlayer;
  c.m_figureBuff.buffWord = 0x260;
  c.m_stats.flags = 0;
  c.m_status.flags = 0;
  EXPECT_EQ(ComputeConditionWordA(c, inputs), 0x2000u);  // the player bits are skipped
}

// The unit record, the linked entry and the field's special mode: one case
// per bit of condition word A they decide.
TEST_F(CharaEffectTest, ConditionWordAReadsTheUnitRecordTheLinkedEntryAndTheSpecialMode) {
  struct Case {
    const char* name;
    void (*set)(CharaEffectInputs&);
    u32 kind;
    u32 expected;
  };
  // Stages 2 and 4 have a bit each and stage 1 has none. The timer must be clearly above zero, so
  // 1e-6 counts as run out. Stage and timer are ignored without a unit record, and the linked
  // entry's flags without a link back.
  const Case cases[] = {
      {"no unit record", [](CharaEffectInputs& in) { in.unitStage = 4; in.unitTimer = 1.0f; }, 0, 0x2000},
      {"stage 1", [](CharaEffectInputs& in) { in.hasUnitRecord = true; in.unitStage = 1; }, 0, 0x2000},
      {"stage 2", [](CharaEffectInputs& in) { in.hasUnitRecord = true; in.unitStage = 2; }, 0, 0x2000 | 0x4},
      {"stage 4", [](CharaEffectInputs& in) { in.hasUnitRecord = true; in.unitStage = 4; }, 0, 0x2000 | 0x8},
      {"timer 0", [](CharaEffectInputs& in) { in.hasUnitRecord = true; in.unitTimer = 0.0f; }, 0, 0x2000},
      {"timer 1e-6", [](CharaEffectInputs& in) { in.hasUnitRecord = true; in.unitTimer = 1e-6f; }, 0, 0x2000},
      {"timer 1", [](CharaEffectInputs& in) { in.hasUnitRecord = true; in.unitTimer = 1.0f; }, 0, 0x2000 | 0x10},
      {"linked entry without a back link",
       [](CharaEffectInputs& in) { in.linkedEntryFlags = u64{7} << 35; }, 0, 0x2000},
      {"linked entry linking back",
       [](CharaEffectInputs& in) {
         // Sets bits 35 to 37 of the entry's flags, which together give the three condition bits
         // expected below.
         in.linkedEntryLinksBack = true;
         in.linkedEntryFlags = u64{7} << 35;
       },
       0, 0x2000 | 0x400000 | 0x800000 | 0x1000000},
      {"full gauge outside the story mode", [](CharaEffectInputs& in) { in.gameMode = 3; }, 0, 0x2000 | 0x1},
      {"full gauge in the field's special mode",
       [](CharaEffectInputs& in) {
         in.gameMode = 3;
         in.fieldSpecialMode = true;
       },
       0, 0x2000},
      {"special mode outside game mode 3",
       [](CharaEffectInputs& in) {
         in.gameMode = 1;
         in.fieldSpecialMode = true;
       },
       0, 0x2000 | 0x1},
  };
  // The gauge is full in all cases, yet those that leave gameMode at its default expect no 0x1. A
  // full gauge counts only together with the right game mode.
  c.m_stats.gauge2.value = c.m_stats.gauge2.max = 100.0f;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CharaEffectInputs in;
    k.set(in);
    c.m_kindFlags = k.kind;
    c.m_figureBuff.buffWord = 0;
    c.m_status.flags = 0;
    c.m_stats.flags = 0;
    EXPECT_EQ(ComputeConditionWordA(c, in), k.expected) << std::hex << k.expected;
  }
}

// Each definition tests one input that GatherEffectInputs reads from the
// character itself; it starts once the character's own state matches.
TEST_F(CharaEffectTest, DefinitionsFollowTheCharactersOwnState) {
  ASSERT_TRUE(f.ok);
  constexpr u32 kAnyTarget = kEffectDefPlayerControlled | kEffectDefPlayerUncontrolled | kEffectDefLowRank;
  auto levelDef = [&](u8 test) {
    CharaEffectDef d = MakeEffectDef(3, 5, 0, kAnyTarget);
    d.levelTest = test;
    return d;
  };
  struct Case {
    const char* name;
    CharaEffectDef def;
    void (*match)(CCharacter&);
  };
  // Charge 25 lies between the thresholds 20 and 30, so it is level 2. For charge B, 5 is below
  // the first threshold and still matches level 0, while a charge of 0 does not: level 0 means
  // charging has begun. The timed case has level 1 at 1.5 s but not at 0.25 s.
  const Case cases[] = {
      {"charge A at level 2", levelDef(0x1 | (0x10 << 2)),
       [](CCharacter& ch) { ch.m_action.chargeAmount[0] = 25.0f; }},
      {"charge B charging", levelDef(0x2 | (0x10 << 0)),
       [](CCharacter& ch) { ch.m_action.chargeAmount[1] = 5.0f; }},
      {"a second into the action", levelDef(0x4 | (0x10 << 1)), [](CCharacter& ch) { ch.m_motionTime = 1.5f; }},
      {"charge level 3", MakeEffectDef(3, 5, 0x400, kAnyTarget),
       [](CCharacter& ch) { ch.m_action.chargeAmount[0] = 40.0f; }},
      {"action phase 3", MakeEffectDef(3, 5, 0x200, kAnyTarget), [](CCharacter& ch) { ch.m_frame.actionPhase = 3; }},
      {"the resource manager stops loading", MakeEffectDef(3, 5, 0, kAnyTarget),
       [](CCharacter&) { g_BattleGlobals.displayFlags = 0; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Thresholds 10/20 (first), 10/20 (second), level 3 at 30.
    const f32 levels[6] = {10.0f, 20.0f, 10.0f, 20.0f, 30.0f, 0.0f};
    std::copy(std::begin(levels), std::end(levels), c.m_action.chargeLevels);
    c.m_action.chargeAmount[0] = c.m_action.chargeAmount[1] = 0.0f;
    c.m_motionTime = 0.25f;
    c.m_frame.actionPhase = 0;
    c.m_kindFlags = kCharaKindPlayer | kCharaKindControlled;
    // Bits 8-9 of the manager's flag word: a load runs.
    g_BattleGlobals.displayFlags = std::string_view(k.name) == "the resource manager stops loading" ? 0x300u : 0u;
    // The release needs the handles still stored in the state, so it comes before the reset.
    // Together they let the next case start without effects or remembered conditions.
    ReleaseAllStateEffects(&state);
    ResetEffectState(&state);
    UseDefinitions({{k.def}});
    // This overload takes no inputs and gathers them from the character, which is what the test is
    // about; the fixture's Update would bypass that step.
    UpdateEffectComponent(&c, &state, 1.0f / 60);
    EXPECT_FALSE(Alive(state.definitions[0])) << "before its input matches";
    k.match(c);
    UpdateEffectComponent(&c, &state, 1.0f / 60);
    EXPECT_TRUE(Alive(state.definitions[0])) << "once its input matches";
  }
  // The flag word is global, and a load left marked as running would suppress effects in later
  // tests.
  g_BattleGlobals.displayFlags = 0;
}

TEST_F(CharaEffectTest, PlayerCameraAndOtherPlayerComeFromTheWorld) {
  IBattleWorldPlayers* const saved = g_BattleWorldServices.players;
  ::test::BattleWorldPlayersFake players;
  // Gives different cameras for the two players, so the result shows which player slot was asked
  // for.
  players.cameraMode = [](u32 player) { return player == 1 ? 13 : 2; };
  g_BattleWorldServices.players = &players;
  c.m_playerSlot = 1;
  CharaEffectInputs in;
  GatherEffectInputs(c, &in);
  EXPECT_EQ(in.playerCameraType, 13u);
  EXPECT_FALSE(in.hasOtherPlayerPosition);  // no world
  c.m_playerSlot = 0;
  GatherEffectInputs(c, &in);
  EXPECT_EQ(in.playerCameraType, 2u);
  // The fake lives on this test's stack, so the global pointer must be put back before the
  // function returns.
  g_BattleWorldServices.players = saved;
}

TEST_F(CharaEffectTest, SuppressedCharacterClearsItsConditionsAndStopsItsDefinitions) {
  ASSERT_TRUE(f.ok);
  UseDefinitions({{MakeEffectDef(3, 5, 0x4000000)}});
  c.m_figureBuff.buffWord = 0x4;
  Update();
  ASSERT_TRUE(Alive(state.definitions[0]));
  model.poseView.previousJointMatrices = nullptr;
  EXPECT_TRUE(AreEffectsSuppressed(c, false, inputs));
  Update();
  EXPECT_EQ(state.conditionA, 0u);
  EXPECT_FALSE(Alive(state.definitions[0]));
  model.poseView.previousJointMatrices = bones;
  inputs.viewFade[0] = 0.0f;
  EXPECT_TRUE(AreEffectsSuppressed(c, false, inputs));
  // With the second argument true, a zero in viewFade[0] no longer suppresses the character as
  // long as viewFade[1] is above zero.
  inputs.viewFade[1] = 0.5f;
  EXPECT_FALSE(AreEffectsSuppressed(c, true, inputs));
}

TEST_F(CharaEffectTest, DetachLetsDefinitionsRunOutAndReleaseEndsEverything) {
  ASSERT_TRUE(f.ok);
  UseDefinitions({{MakeEffectDef(3, 5, 0)}});
  Update();
  const EffectHandle def = state.definitions[0];
  state.partnerIndicator = PlayEffect(f.manager, nullptr, 0);
  const EffectHandle partner = state.partnerIndicator;
  // Detaching treats the two effects differently: the definition's effect loses its matrix source
  // and plays on, while the partner indicator ends. The handles in the state are cleared, so a
  // later release cannot reach the detached effect.
  DetachAllStateEffects(&c.m_effects, &state);
  f.Frame();
  ASSERT_TRUE(Alive(def));
  EXPECT_EQ(Instance(def)->matrixSource, nullptr);
  EXPECT_FALSE(Alive(partner));
  EXPECT_EQ(state.definitions[0].serial, 0u);

  ResetEffectState(&state);
  Update();
  const EffectHandle again = state.definitions[0];
  ASSERT_TRUE(Alive(again));
  ReleaseAllStateEffects(&state);
  f.Frame();
  EXPECT_FALSE(Alive(again));
  EXPECT_TRUE(Alive(def));  // the detached one was left alone
}

TEST_F(CharaEffectTest, PartnerIndicatorShowsOnlyWhileThePlayersAreFarApart) {
  ASSERT_TRUE(f.ok);
  c.m_kindFlags = kCharaKindPlayer | kCharaKindControlled;
  c.m_position = {0.0f, 100.0f, 0.0f, 1.0f};
  inputs.partnerIndicatorOption = true;
  inputs.hasOtherPlayerPosition = true;
  // 700 units apart shows the indicator, and the 500 set further down ends it, so the limit lies
  // between the two.
  inputs.otherPlayerPosition = {700.0f, 100.0f, 0.0f, 1.0f};
  Update();
  const EffectHandle h = state.partnerIndicator;
  ASSERT_TRUE(Alive(h));
  EXPECT_FLOAT_EQ(Instance(h)->world.m[3][1], 30.0f);
  EXPECT_NEAR(Instance(h)->world.m[2][0], 1.0f, 1e-5f);  // facing the other player
  Update();
  EXPECT_EQ(state.partnerIndicator.serial, h.serial);  // kept, not replayed

  inputs.otherPlayerPosition = {500.0f, 100.0f, 0.0f, 1.0f};
  Update();
  EXPECT_EQ(state.partnerIndicator.serial, h.serial);  // told to end, still reachable

  ReleaseAllStateEffects(&state);
  // Without the player kind there is no indicator, even at 900 units.
  c.m_kindFlags = 0;
  inputs.otherPlayerPosition = {900.0f, 100.0f, 0.0f, 1.0f};
  Update();
  EXPECT_FALSE(Alive(state.partnerIndicator));
}

TEST_F(CharaEffectTest, WeaponTrailQueuesTwoEntriesBehindTheCharacter) {
  c.m_actionKind = 36;
  c.m_groundPosition = {0.0f, 0.0f, 0.0f, 1.0f};
  c.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  inputs.weaponEffectId = 510;
  Update();
  // Update only queues the trail. The entries can still be read here because
  // PlayQueuedJointEffects has not been called.
  ASSERT_EQ(c.m_effects.queueCount, 2u);
  const auto& a = c.m_effects.queue[0].position;
  const auto& b = c.m_effects.queue[1].position;
  // The character stands at the origin facing +z, so 150 units behind is z = -150. The two entries
  // lie 100 units apart sideways.
  EXPECT_NEAR(a.z, -150.0f, 1e-3f);
  EXPECT_NEAR(b.z, -150.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(a.x - b.x), 100.0f, 1e-3f);
  EXPECT_EQ(c.m_effects.queue[0].flags, kJointEffectUsePosition);
  action.id = 0;
  c.m_effects.queueCount = 0;
  Update();
  EXPECT_EQ(c.m_effects.queueCount, 0u);
}

TEST(CharaEffectHelpers, PlayerSlotsAndLocalIndex) {
  const u32 players[2] = {1, 0};
  // The result is the position in the array, not the player number: player 0 is stored second and
  // gives 1. A player who is not listed gives 2, one past the last index.
  EXPECT_EQ(FindLocalPlayerIndex(0, players), 1u);
  EXPECT_EQ(FindLocalPlayerIndex(1, players), 0u);
  EXPECT_EQ(FindLocalPlayerIndex(2, players), 2u);
  const u32 single[2] = {0, 0};
  EXPECT_EQ(FindLocalPlayerIndex(1, single), 2u);
  CCharacter c;
  // A new character belongs to no player, which is also reported as 2, and without an action
  // record its action id reads as 0xFFFFFFFF.
  EXPECT_EQ(GetPlayerSlot(c), 2u);
  c.m_playerSlot = 1;
  EXPECT_EQ(GetPlayerSlot(c), 1u);
  EXPECT_EQ(GetCurrentActionIdOrNone(c), 0xFFFFFFFFu);
}

}  // namespace

namespace {

// The action word: the slot keys below 16 of the action's effect records.
TEST(ActionEffectClassesTest, TheRangesRecordsGiveTheirClassesWithinTheTable) {
  EffectParamHeader headers[5]{};
  const u16 keys[5] = {2, 15, 16, 2, 0};
  for (u32 i = 0; i < 5; ++i) headers[i].slotKey = keys[i];
  // Records reach their headers through this index. Record 5 points at header 9 although there are
  // only five, so it has to be skipped, not read.
  const u16 index[6] = {0, 1, 2, 3, 4, 9};  // the last record's entry lies past the entries
  const ActionEffectTable table{index, 6, headers, 5};
  CCharaActionEffects effects;
  effects.characterTable = &table;
  struct Case {
    const char* name;
    u32 action, first, count;
    u16 classes;
  };
  // The result has bit n set for slot key n, so a repeated key changes nothing. The range from 3
  // with 40 records is cut to records 3, 4 and 5: keys 2 and 0 give 0x4 | 0x1 = 0x5, and record 5
  // adds nothing.
  const Case cases[] = {
      {"two records", 10, 0, 2, (1u << 2) | (1u << 15)},
      {"a class of 16 or more sets nothing", 10, 1, 2, 1u << 15},
      {"one class twice", 10, 0, 4, (1u << 2) | (1u << 15)},
      {"class 0", 10, 4, 1, 1u << 0},
      {"a range past the table stops at its end", 10, 3, 40, (1u << 2) | (1u << 0)},
      {"a record past the entries is skipped", 10, 5, 1, 0},
      {"a range that starts past the table", 10, 7, 3, 0},
      {"no records", 10, 0, 0, 0},
      {"actions from 1000 read the shared table (none here)", 1000, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ActionEffectClasses(effects, c.action, c.first, c.count), c.classes);
  }
  effects.characterTable = nullptr;
  EXPECT_EQ(ActionEffectClasses(effects, 10, 0, 2), 0u) << "no table";
}

}  // namespace
