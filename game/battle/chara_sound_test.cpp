/*
 * Drives a character's sound component, its voice list and projectile flight sounds against a fake
 * output that writes down what is played, stopped, pitched or moved. The fixture builds one
 * character with a running action record; a test fills the event bytes, binds them with SetEvents
 * and then picks a motion time with Step, which runs one update. Expectations read the recorded
 * calls, the played-event mask and the voice list. The sound output, battle globals, chance table
 * and bound record infos are process-wide, so the fake and the fixture put them back or clear them
 * after a test.
 */
#include "game/battle/battle_services_test_support.h"
#include "game/battle/chara_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "game/audio/emitters.h"
#include "game/battle/action_record_info.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"
#include "game/battle/shot_param.h"

namespace {

// One recorded call. Group calls pack two numbers into id as group * 100 + index, so group 3 with
// index 7 reads 307. The position is filled for ePlay3d and eEmitter and stays zero for the other
// kinds.
struct SoundCall {
  enum Kind { ePlay, ePlay3d, eEmitter, eGroup, eGroup3d, eCharacter } kind;
  u32 id;
  orgl::S_FLOAT_VECTOR4 position;
  bool unpositioned;
};

// Records what the component plays; ids in `listed` go to emitters.
class FakeSoundOutput : public ICharaSoundOutput {
 public:
  // The constructor swaps the fake into the global services and the destructor puts the former
  // output back, so nested fakes must go in the reverse order of their creation.
  FakeSoundOutput() : m_old(g_BattleWorldServices.sound) { g_BattleWorldServices.sound = this; }
  ~FakeSoundOutput() override { g_BattleWorldServices.sound = m_old; }

  u32 Play(u32 id) override {
    calls.push_back({SoundCall::ePlay, id, {}, true});
    // Handles are derived from ids, so a pitch or level can be traced to its sound: 140 is id 40
    // played directly, 540 the same id on an emitter.
    return 100 + id;
  }
  u32 Play3d(u32 id, const orgl::S_FLOAT_VECTOR4& p) override {
    calls.push_back({SoundCall::ePlay3d, id, p, false});
    return 100 + id;
  }
  void SetPitch(u32 handle, f32 octaves) override { pitches.push_back({handle, octaves}); }
  void SetVolume(u32 handle, f32 level) override { levels.push_back({handle, level}); }
  bool IsListed(u32 id) override { return listed.count(id) != 0; }
  S_SE_EMITTER* AcquireEmitter(const orgl::S_FLOAT_VECTOR4& p) override {
    // The pool holds eight emitters and a stop does not give one back, so a ninth request within
    // one test gets null.
    if (used >= 8) return nullptr;
    S_SE_EMITTER* e = &emitters[used++];
    std::memset(e, 0, sizeof *e);
    e->id = 65535;
    e->position = p;
    return e;
  }
  void EmitterPlay(S_SE_EMITTER* e, u32 id, bool unpositioned) override {
    e->id = id;
    e->handle = 500 + id;
    calls.push_back({SoundCall::eEmitter, id, e->position, unpositioned});
  }
  void EmitterStop(S_SE_EMITTER* e, u32 fade) override { stops.push_back({e, fade}); }
  void PlayGroupSe(u32 group, u32 index, u32, f32 pitch) override {
    calls.push_back({SoundCall::eGroup, group * 100 + index, {}, true});
    groupPitches.push_back(pitch);
  }
  void PlayGroupSe3d(u32 group, u32 index, u32, const CCharacter*, f32 pitch) override {
    calls.push_back({SoundCall::eGroup3d, group * 100 + index, {}, false});
    groupPitches.push_back(pitch);
  }
  void PlayCharacterSe(u32 id, const CCharacter*) override { calls.push_back({SoundCall::eCharacter, id, {}, true}); }
  EffectHandle PlayEffect(u32 id) override {
    effectsPlayed.push_back(id);
    return {1, static_cast<u32>(effectsPlayed.size())};
  }
  bool IsEffectAlive(EffectHandle h) override { return h.serial == 1; }
  void SetEffectPosition(EffectHandle, const orgl::S_FLOAT_VECTOR4& p) override { effectPositions.push_back(p); }
  u16 GetWeaponEffectId(u32 kind, u32 variant) override {
    // The effect id spells out its inputs: kind 3 with variant 8 gives 1000 + 30 + 8 = 1038. With
    // weaponEffects off the answer is 65535 whatever the inputs.
    return weaponEffects ? static_cast<u16>(1000 + 10 * kind + variant) : 65535;
  }

  std::vector<SoundCall> calls;
  std::vector<std::pair<u32, f32>> pitches, levels;
  std::vector<f32> groupPitches;
  std::vector<std::pair<S_SE_EMITTER*, u32>> stops;
  std::vector<u32> effectsPlayed;
  std::vector<orgl::S_FLOAT_VECTOR4> effectPositions;
  std::set<u32> listed;
  bool weaponEffects = false;
  S_SE_EMITTER emitters[8] = {};
  u32 used = 0;

 private:
  ICharaSoundOutput* m_old;
};

// A sound event (12 bytes) or a voice event (24 bytes).
void AddSoundEvent(std::vector<u8>* out, i16 bone, u16 id, f32 time, i16 cents = 0, u8 volume = 0, u8 hidden = 0) {
  // Packs the fields by offset: bone at 0, id at 2, time at 4, cents at 8, volume class at 10,
  // hidden flag at 11. The numbers are copied in the machine's own byte order.
  u8 e[12];
  std::memcpy(e, &bone, 2);
  std::memcpy(e + 2, &id, 2);
  std::memcpy(e + 4, &time, 4);
  std::memcpy(e + 8, &cents, 2);
  e[10] = volume;
  e[11] = hidden;
  out->insert(out->end(), e, e + 12);
}
void AddVoiceEvent(std::vector<u8>* out, i16 bone, u16 id, f32 time, f32 duration) {
  // The sign of the bone tells a voice event from a sound event: bone b is stored as ~b, so 0
  // becomes -1 and 3 becomes -4. The second 12 bytes start with the duration in seconds and are
  // otherwise zero, and they count as an entry of their own in the event count.
  AddSoundEvent(out, static_cast<i16>(~bone), id, time);
  u8 second[12] = {};
  std::memcpy(second, &duration, 4);
  out->insert(out->end(), second, second + 12);
}

struct SoundFixture : ::testing::Test {
  void SetUp() override {
    chara = std::make_unique<CCharacter>();
    // Body height 50 and ground height 5 differ, so the y of a recorded call tells at which of the
    // two points the sound was placed.
    chara->m_position = {10.0f, 50.0f, 20.0f, 1.0f};
    chara->m_groundPosition = {10.0f, 5.0f, 20.0f, 1.0f};
    action.id = 30;
    chara->m_action.actionSlots[0].record = &action;
    g_BattleGlobals = SBattleGlobals{};
  }
  void TearDown() override {
    g_BattleGlobals = SBattleGlobals{};
    // The chance table and the record infos are not owned by the character, so they would carry
    // over into the next test if they were not cleared here.
    SetCharaVoiceChanceTable({});
    ReleaseActionRecordInfos();
  }
  // The running record's sound slots are the events, bound as a layout's.
  void SetEvents(u16 count = 0) {
    // Call this after the last event is added: a growing vector can move its bytes and leave this
    // pointer stale. A count of 0 means the count is taken from the bytes, so one sound and one
    // voice event, 36 bytes, give 3; any other count is passed on as it is.
    action.soundEvents = events.data();
    action.soundEventCount = count ? count : static_cast<u16>(events.size() / kSoundEventSize);
    (void)BindActionRecordInfos({&action, 1, events, 0});
  }
  void Step(f32 motionTime) {
    // The motion time is set outright and not advanced by the step, so a test can jump to any
    // point. Voice entries, in contrast, age by the 1/60 second passed to the update.
    chara->m_motionTime = motionTime;
    sound().Update(chara.get(), &voices, 1.0f / 60.0f);
  }
  CCharaSound& sound() { return chara->m_sounds; }

  // Declared before the character, so it is installed first and is still in place while the
  // character is destroyed.
  FakeSoundOutput out;
  std::unique_ptr<CCharacter> chara;
  ActionRecord action{};
  std::vector<u8> events;
  CCharaVoiceList voices;
};

// An event fires in the first update whose motion time has reached it, and its bit in
// playedEventMask keeps it from firing again. The jump from 0.9 to 2.0 still catches the event at
// 1.0, and Restart lets both sound once more, which makes four calls.
TEST_F(SoundFixture, EventsPlayOnceWhenTheirTimeComes) {
  AddSoundEvent(&events, 0, 40, 0.5f, 600, 2);
  AddSoundEvent(&events, 0, 41, 1.0f);
  SetEvents();
  Step(0.2f);
  EXPECT_TRUE(out.calls.empty());
  Step(0.5f);  // exactly at its time
  ASSERT_EQ(out.calls.size(), 1u);
  EXPECT_EQ(out.calls[0].id, 40u);
  EXPECT_EQ(out.calls[0].kind, SoundCall::ePlay3d);
  EXPECT_EQ(out.calls[0].position.y, 50.0f);  // the body position
  ASSERT_EQ(out.pitches.size(), 1u);
  // 600 cents are half an octave, and volume class 2 is a factor of about 0.708, roughly 3 dB
  // down.
  EXPECT_FLOAT_EQ(out.pitches[0].second, 0.5f);
  EXPECT_FLOAT_EQ(out.levels[0].second, 0.707945f);
  Step(0.9f);
  Step(2.0f);
  ASSERT_EQ(out.calls.size(), 2u);
  EXPECT_EQ(out.calls[1].id, 41u);
  EXPECT_EQ(sound().playedEventMask, 3u);
  sound().Restart();  // a new action plays them again
  Step(2.0f);
  EXPECT_EQ(out.calls.size(), 4u);
}

// Position and emitter are separate choices. Being controlled by a player removes the position,
// being listed decides on an emitter, so id 40 takes an emitter that is told to play unpositioned
// while id 41 is a plain Play.
TEST_F(SoundFixture, APlayersOwnSoundsHaveNoPositionAndListedOnesTakeAnEmitter) {
  chara->m_kindFlags = kCharaKindControlled;
  chara->m_playerSlot = 1;
  out.listed = {40};
  AddSoundEvent(&events, 0, 40, 0.0f);
  AddSoundEvent(&events, 0, 41, 0.0f, 0, 7);
  SetEvents();
  Step(0.0f);
  ASSERT_EQ(out.calls.size(), 2u);
  EXPECT_EQ(out.calls[0].kind, SoundCall::eEmitter);
  EXPECT_TRUE(out.calls[0].unpositioned);
  EXPECT_EQ(out.calls[1].kind, SoundCall::ePlay);
  // Index 1 belongs to the second event, so volume class 0 of the first one sets a level as well.
  EXPECT_EQ(out.levels[1].second, 0.0f);  // volume class 7: silent

  // Online, only the local player's character plays without position.
  g_BattleGlobals.flags = u64{1} << 3;
  // The character sits in player slot 1, so with local player 0 it belongs to somebody else and
  // gets a position; with local player 1 it is this machine's own.
  g_BattleGlobals.localPlayer = 0;
  EXPECT_FALSE(CCharaSound::PlaysUnpositioned(chara.get()));
  g_BattleGlobals.localPlayer = 1;
  EXPECT_TRUE(CCharaSound::PlaysUnpositioned(chara.get()));
  // A led character sounds as its leader does.
  CCharacter follower;
  // The follower is not controlled itself. Without a leader it is placed in the world, and with
  // one it takes over the leader's answer.
  follower.m_kindFlags = 1u << 17;
  EXPECT_FALSE(CCharaSound::PlaysUnpositioned(&follower));
  follower.m_leader = chara.get();
  EXPECT_TRUE(CCharaSound::PlaysUnpositioned(&follower));
}

TEST_F(SoundFixture, EventIdsMapByWeaponVariantAndKind) {
  // A row gives the event id, the character's weapon kind, variant and kind flags, then the sound
  // expected and whether it sits at the ground or the body position. Weapon kinds 9 and 10 shift
  // the 157 pair by 2: event 160 becomes 160 for kind 9 but 158 for kind 0.
  struct Case {
    u16 event;
    i8 weaponKind;
    u8 variant;
    u32 kindFlags;
    u32 sound;  // 0: nothing plays
    bool onGround;
  } cases[] = {
      {250, 2, 0, 0, 306, true},       // weapon sounds by the weapon's base
      {250, 12, 0, 0, 437, true},      // weapon kind 12 has one sound
      {250, 16, 0, 0, 0, false},       // no weapon sounds
      {250, -1, 0, 0, 0, false},
      {395, 9, 0, 0, 399, true},       // staffs: +4
      {395, 3, 0, 0, 395, true},
      {395, 16, 0, 0, 0, false},
      {159, 10, 0, 0, 159, true},      // 157 + (2 mod 2) + 2
      {160, 9, 0, 0, 160, true},
      {160, 0, 0, 0, 158, true},
      {375, 0, 2, 0, 385, false},      // variant ids
      {375, 0, 3, 0, 375, false},
      {184, 0, 0, kCharaKindControlled, 184, false},
      {184, 0, 0, 0, 185, false},
      {404, 0, 0, 0, 0, false},        // needs a leader a player controls
      {77, 0, 0, 0, 77, false},
  };
  for (const Case& c : cases) {
    out.calls.clear();
    events.clear();
    AddSoundEvent(&events, 0, c.event, 0.0f);
    SetEvents();
    // The cases share one record and event index 0, so a bit left by the case before would keep
    // this event silent.
    sound().playedEventMask = 0;
    chara->m_weaponKind = c.weaponKind;
    chara->m_soundVariant = c.variant;
    chara->m_kindFlags = c.kindFlags;
    Step(0.0f);
    if (c.sound == 0) {
      EXPECT_TRUE(out.calls.empty()) << c.event;
      continue;
    }
    ASSERT_EQ(out.calls.size(), 1u) << c.event;
    EXPECT_EQ(out.calls[0].id, c.sound) << c.event;
    // The 184 row with a controlled character plays without position, so it has no height to
    // compare.
    if (!out.calls[0].unpositioned) {
      EXPECT_EQ(out.calls[0].position.y, c.onGround ? 5.0f : 50.0f) << c.event;
    }
  }
}

// Event 404 resolves through the leader: the leader's variant 1 gives 375, although the follower's
// own variant is untouched. Event 184 is held back by the display flag until the character is the
// first duel character.
TEST_F(SoundFixture, FollowerSoundTakesItsLeadersVariantAndDuelSoundItsCharacter) {
  CCharacter leader;
  leader.m_kindFlags = kCharaKindControlled;
  leader.m_soundVariant = 1;
  chara->m_leader = &leader;
  chara->m_kindFlags = 1u << 30;
  AddSoundEvent(&events, 0, 404, 0.0f);
  AddSoundEvent(&events, 0, 184, 0.0f);
  SetEvents();
  CBattleWorld world;
  g_pBattleWorld = &world;
  g_BattleGlobals.displayFlags = 1u << 20;  // 184 only for the first duel character
  Step(0.0f);
  ASSERT_EQ(out.calls.size(), 1u);
  EXPECT_EQ(out.calls[0].id, 375u);
  // Clearing the mask makes both events due again, so calls[1] is the follower sound a second time
  // and calls[2] is 184.
  sound().playedEventMask = 0;
  world.m_duelCharacters[0] = chara.get();
  Step(0.0f);
  // The world is a local object, so the global pointer is cleared before it goes out of scope.
  g_pBattleWorld = nullptr;
  ASSERT_EQ(out.calls.size(), 3u);
  EXPECT_EQ(out.calls[2].id, 184u);
}

// A hidden event is dropped and not put off: its bit is set although nothing played, so it does
// not sound when the model comes back later in the same action.
TEST_F(SoundFixture, HiddenEventsStaySilentWhileTheModelIsHidden) {
  CCharaModelSet model;
  model.hiddenWord = 1;
  chara->m_bodyVisual.modelSet = &model;
  AddSoundEvent(&events, 0, 40, 0.0f, 0, 0, 1);
  AddSoundEvent(&events, 0, 41, 0.0f, 0, 0, 0);
  SetEvents();
  Step(0.0f);
  ASSERT_EQ(out.calls.size(), 1u);
  EXPECT_EQ(out.calls[0].id, 41u);
  EXPECT_EQ(sound().playedEventMask, 3u);  // handled all the same
}

// Event 250 queues effect 1030 at the ground point, y 5. Event 158 queues 1038 and also carries
// the facing, which the extra flag and direction[2] = 1 show.
TEST_F(SoundFixture, WeaponEventsQueueTheirEffects) {
  out.weaponEffects = true;
  chara->m_weaponKind = 3;
  chara->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  AddSoundEvent(&events, 0, 250, 0.0f);
  AddSoundEvent(&events, 0, 158, 0.0f);
  SetEvents();
  Step(0.0f);
  const CCharaEffect& effects = chara->m_effects;
  ASSERT_EQ(effects.queueCount, 2u);
  EXPECT_EQ(effects.queue[0].effectId, 1030);
  EXPECT_EQ(effects.queue[0].flags, kJointEffectUsePosition);
  EXPECT_EQ(effects.queue[0].position.y, 5.0f);
  EXPECT_EQ(effects.queue[1].effectId, 1038);
  EXPECT_EQ(effects.queue[1].flags, kJointEffectUsePosition | kJointEffectFaceDirection);
  EXPECT_EQ(effects.queue[1].direction[2], 1.0f);
}

// A voice event on a listed id takes an emitter and enters the voice list with its duration. An
// unlisted one still plays, but has no emitter to keep, so the list holds one entry after two
// calls.
TEST_F(SoundFixture, VoiceEventsKeepTheirSoundAlive) {
  out.listed = {60};
  AddVoiceEvent(&events, 0, 60, 0.0f, 1.0f);
  AddVoiceEvent(&events, 0, 61, 0.0f, 1.0f);  // not listed: nothing to keep
  SetEvents();
  Step(0.0f);
  ASSERT_EQ(voices.count, 1);
  EXPECT_EQ(voices.entries[0].id, 60);
  EXPECT_EQ(out.calls.size(), 2u);
  // Each voice event fills two entries, so the two events sit at indexes 0 and 2; the bits of
  // their second halves, 1 and 3, stay clear.
  EXPECT_EQ(sound().playedEventMask, 0b101u);

  // The next action asks for the same sound: a due event refreshes the
  // entry instead of playing again.
  events.clear();
  AddVoiceEvent(&events, 0, 60, 0.5f, 3.0f);
  SetEvents();
  sound().playedEventMask = 0;
  voices.entries[0].stopFlag = 1;
  Step(0.5f);
  EXPECT_FLOAT_EQ(voices.entries[0].remaining, 3.0f);
  EXPECT_EQ(voices.entries[0].stopFlag, 0);
  EXPECT_EQ(out.calls.size(), 2u);
  // One not yet due counts as handled at once and never refreshes.
  sound().playedEventMask = 0;
  Step(0.1f);
  EXPECT_EQ(sound().playedEventMask, 1u);
  Step(0.5f);
  // Two updates have passed without a refresh, each taking 1/60 second off the entry.
  EXPECT_FLOAT_EQ(voices.entries[0].remaining, 3.0f - 2.0f / 60.0f);
  EXPECT_EQ(out.calls.size(), 2u);

  // Time runs out: stopped with a fade.
  for (int i = 0; i < 200; ++i) voices.Update(1.0f / 60.0f);
  // 200 updates of 1/60 second make about 3.33 seconds, more than the 2.97 left.
  EXPECT_EQ(voices.count, 0);
  ASSERT_EQ(out.stops.size(), 1u);
  EXPECT_EQ(out.stops[0].second, kSoundFadeFrames);
}

// The count of 2 covers event 40 and the first half of a voice event. The second half would be
// index 2, past the list, so the voice event is skipped and one call remains.
TEST_F(SoundFixture, AVoiceEventCutShortIsNotRead) {
  AddSoundEvent(&events, 0, 40, 0.0f);
  AddSoundEvent(&events, static_cast<i16>(~0), 61, 0.0f);  // its second entry is missing
  SetEvents();
  Step(0.0f);
  EXPECT_EQ(out.calls.size(), 1u);
  // A count beyond the action buffer gives the record no sound events.
  SetEvents(50);
  // With the mask cleared, event 40 would sound again if it were still bound. Fifty entries need
  // 600 bytes and the buffer has 24, so the call count stays at 1.
  sound().playedEventMask = 0;
  Step(0.0f);
  EXPECT_EQ(out.calls.size(), 1u);
}

// The mask is 64 bits wide, so an event at index 64 or higher has no bit to remember that it
// played. Ids 1000 to 1063 sound, and 1064 to 1069 stay silent in both updates.
TEST_F(SoundFixture, EventsBeyondTheMaskAreNotPlayed) {
  for (u16 i = 0; i < 70; ++i) AddSoundEvent(&events, 0, static_cast<u16>(1000 + i), 0.0f, 0, i == 0 ? 9 : 0);
  SetEvents();
  Step(0.0f);
  Step(0.1f);  // the 64 the mask holds play once, the rest never
  ASSERT_EQ(out.calls.size(), 64u);
  EXPECT_EQ(out.calls.back().id, 1063u);
  EXPECT_EQ(sound().playedEventMask, ~u64{0});
  EXPECT_EQ(out.levels[0].second, 0.0f);  // volume class 9: none
}

// The list has four places. The fifth Add finds ids 2 and 4 tied at 1 second, stops the earlier
// one and puts id 5 in its place, so the order becomes 1, 5, 3, 4.
TEST(CharaVoiceListTest, AddReplacesTheShortestAndUpdateRemovesExpired) {
  FakeSoundOutput out;
  S_SE_EMITTER e[6] = {};
  CCharaVoiceList list;
  list.Add(3.0f, &e[0], 1);
  list.Add(1.0f, &e[1], 2);
  list.Add(2.0f, &e[2], 3);
  list.Add(1.0f, &e[3], 4);
  list.Add(5.0f, &e[4], 5);  // full: the first of the two shortest goes
  EXPECT_EQ(list.count, 4);
  ASSERT_EQ(out.stops.size(), 1u);
  EXPECT_EQ(out.stops[0].first, &e[1]);
  EXPECT_EQ(list.entries[1].id, 5);

  // The times go from 3, 5, 2, 1 to 2, 4, 1, 0. An entry that reaches exactly 0 is removed, here
  // the last one.
  list.Update(1.0f);  // entry 3 (id 4) at 0: the last entry is not skipped
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.Find(4), nullptr);
  list.Update(1.0f);  // id 3 expires; id 1's entry... still 1 s
  EXPECT_EQ(list.count, 2);
  EXPECT_NE(list.Find(1), nullptr);
  EXPECT_NE(list.Find(5), nullptr);

  list.Add(9.0f, &e[5], 6);
  // Id 1 still sits in entry 0, so this flags that one; StopFlagged removes it and leaves ids 5
  // and 6.
  list.entries[0].stopFlag = 1;
  list.StopFlagged();
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.Find(1), nullptr);
  list.FlagAllForStop();
  list.StopFlagged();
  EXPECT_EQ(list.count, 0);
  list.Add(1.0f, &e[0], 7);
  list.StopAll();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.entries[0].id, kSoundNone);
  EXPECT_EQ(list.entries[0].emitter, nullptr);
}

// A voice table with one record: voice set 2, category `category`.
std::vector<u8> VoiceChanceTable(u32 category, const u8 (&record)[13]) {
  // The table is a 16-byte header followed by 16-byte rows, kVoiceCategoryCount rows to a voice
  // set. It ends right behind the one filled row, so the next category already lies outside its
  // bytes.
  std::vector<u8> table(16 + (2 * kVoiceCategoryCount + category + 1) * 16, 0);
  std::memcpy(table.data() + 16 + (2 * kVoiceCategoryCount + category) * 16, record, 13);
  return table;
}

// The state x whose next generator step gives `next`.
u32 SoundStateBefore(u32 next) {
  // Undoes x * 1103515245 + 12345 modulo 2^32. The multiplier is odd and so has an inverse;
  // starting from the multiplier itself 3 low bits are right, and each round doubles that, so five
  // rounds more than cover 32.
  u32 inverse = 1103515245u;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 1103515245u * inverse;
  return (next - 12345u) * inverse;
}

TEST(PickCharaVoiceTest, ChancesOfTheLocalOrOtherColumn) {
  // local chances 10, 20, 30, 40; others 50, 0, 0, 0; picks 3, 4, 5, 6, 7.
  const u8 record[13] = {10, 50, 3, 20, 0, 4, 30, 0, 5, 40, 0, 6, 7};
  const std::vector<u8> table = VoiceChanceTable(5, record);
  SetCharaVoiceChanceTable(table);
  struct Case {
    u32 r;
    bool local;
    u32 pick;
  } cases[] = {{0, true, 3},   {9, true, 3},   {10, true, 4},  {29, true, 4}, {30, true, 5},
               {60, true, 6},  {99, true, 6},  {49, false, 3}, {50, false, 7}, {99, false, 7}};
  for (const Case& c : cases) {
    // The next step puts r in the upper half of the state, where the roll comes from. In the local
    // column 0 to 9 gives pick 3, 10 to 29 pick 4 and 30 to 59 pick 5. In the other column 50 is
    // past the single chance of 50, so the last byte, 7, is used.
    g_sharedRandomState = SoundStateBefore(c.r << 16);
    EXPECT_EQ(PickCharaVoice(2, 5, c.local), c.pick) << c.r << " " << c.local;
  }
  const u32 before = g_sharedRandomState;
  EXPECT_EQ(PickCharaVoice(2, 27, true), kVoicePickNone);
  EXPECT_EQ(g_sharedRandomState, before);  // no step for a category outside the table
  EXPECT_EQ(PickCharaVoice(2, 6, true), kVoicePickNone);   // beyond the table's bytes
  EXPECT_EQ(PickCharaVoice(86, 0, true), kVoicePickNone);
  SetCharaVoiceChanceTable({});
  EXPECT_EQ(PickCharaVoice(2, 5, true), kVoicePickNone);
}

// No record places an action's voice category: an action voices nothing
// and counts as voiced.
TEST_F(SoundFixture, NoActionVoiceWhileNoRecordPlacesIt) {
  const u8 record[13] = {100, 100, 7, 0, 0, 1, 0, 0, 2, 0, 0, 3, 4};  // always pick 7
  const std::vector<u8> table = VoiceChanceTable(9, record);
  SetCharaVoiceChanceTable(table);
  // Voice set 2 is the one the table fills, and its category 9 row gives pick 7 at any roll, so
  // the silence checked below cannot come from the chances.
  chara->m_voiceSet = 2;
  Step(0.5f);
  EXPECT_TRUE(out.calls.empty());
  EXPECT_EQ(sound().lastVoiced, &action);
}

// The AI command behind a character: its distance to the nearest player
// and its unit record's voice pitch.
struct CommandDistance {
  f32 distanceSq;
  i32 pitch;
};

TEST_F(SoundFixture, FarCharactersFallSilent) {
  ::test::AiCommandFake ai;
  ai.InstallTargets();
  // The pointer stored as a CAiCommand really leads to the small struct above, and this hook casts
  // it back. Code that read real command fields through it would see unrelated bytes.
  ai.nearestPlayerDistanceSq = [](const CAiCommand* c) { return reinterpret_cast<const CommandDistance*>(c)->distanceSq; };
  // Distances are compared squared. 2600 is silent and 2400 is heard, so the limit lies between
  // them.
  CommandDistance command{2600.0f * 2600.0f, -25};
  chara->m_stats.aiCommand = reinterpret_cast<CAiCommand*>(&command);
  AddSoundEvent(&events, 0, 40, 0.5f);
  SetEvents();
  ASSERT_TRUE(sound().QueueOneShot(&chara->m_position, 0, 77));

  Step(0.6f);  // 2600 from the nearest player: nothing, and the queue is dropped
  EXPECT_TRUE(out.calls.empty());

  command.distanceSq = 2400.0f * 2400.0f;
  Step(0.6f);
  ASSERT_EQ(out.calls.size(), 1u);  // the event, not the old one-shot
  EXPECT_EQ(out.calls[0].id, 40u);

  // A player's own character is never cut.
  ActionRecord next = action;
  chara->m_action.actionSlots[0].record = &next;
  sound().Restart();
  chara->m_kindFlags = kCharaKindControlled;
  command.distanceSq = 1e9f;
  (void)BindActionRecordInfos({&next, 1, events, 0});
  Step(0.6f);
  EXPECT_EQ(out.calls.size(), 2u);
  // The command is a local while the character belongs to the fixture and lives longer, so the
  // pointer is taken out here.
  chara->m_stats.aiCommand = nullptr;
  ::test::AiCommandFake::Remove();
}

// The defeat voice is tried once, and the flag is set even when voice set 87 yields nothing.
// Giving the character set 2 afterwards therefore changes nothing until Reset clears the flag;
// then pick 9 comes out as sound 209, and the second step adds no call.
TEST_F(SoundFixture, DefeatVoiceOnceAndNeverWithoutVoices) {
  const u8 record[13] = {100, 100, 9, 0, 0, 1, 0, 0, 2, 0, 0, 3, 4};
  const std::vector<u8> table = VoiceChanceTable(17, record);
  SetCharaVoiceChanceTable(table);
  chara->m_stateA = u64{1} << 50;
  Step(0.0f);  // voice set 87
  EXPECT_TRUE(out.calls.empty());
  EXPECT_EQ(sound().defeatVoicePlayed, 1);
  chara->m_voiceSet = 2;
  Step(0.0f);
  EXPECT_TRUE(out.calls.empty());  // never asks again
  sound().Reset();
  Step(0.0f);
  Step(0.0f);
  ASSERT_EQ(out.calls.size(), 1u);
  EXPECT_EQ(out.calls[0].id, 209u);
}

// The queue takes four one-shots and answers null for the fifth. One update plays them in order
// and empties it. A null position is stored with w = 1, as a point.
TEST_F(SoundFixture, OneShotQueueAndTheActionStartSound) {
  for (u16 id = 1; id <= 5; ++id) {
    const bool queued = sound().QueueOneShot(nullptr, 0, id) != nullptr;
    EXPECT_EQ(queued, id <= 4);
  }
  EXPECT_EQ(sound().queue[0].position.w, 1.0f);
  Step(0.0f);
  ASSERT_EQ(out.calls.size(), 4u);
  EXPECT_EQ(out.calls[3].id, 4u);
  EXPECT_EQ(sound().queueCount, 0);

  // The start of an action from the idle one rings weapon kind 10's bell.
  out.calls.clear();
  ActionRecord idle{};
  ActionRecord next{};
  next.id = 5;
  chara->m_action.actionSlots[0].record = &idle;
  chara->m_weaponKind = 10;
  // The request bit stays set until a requested record exists, so the first update leaves it alone
  // and the second one uses it up and plays.
  chara->m_requestWord = 1u << 11;
  Step(0.0f);
  EXPECT_EQ(chara->m_requestWord, 1u << 11);  // waits for the requested record
  chara->m_action.requestedRecord = &next;
  Step(0.0f);
  EXPECT_EQ(chara->m_requestWord, 0u);
  ASSERT_EQ(out.calls.size(), 1u);
  EXPECT_EQ(out.calls[0].id, 347u);
  EXPECT_EQ(out.calls[0].position.y, 5.0f);
}

// With the facing along +z the two effects sit 150 behind the character and 50 to either side: x
// is -40 and 60, z is -130. While they are alive an update only moves them, which adds two
// positions and no new effects.
TEST_F(SoundFixture, SideEffectsFollowBehindTheCharacter) {
  out.weaponEffects = true;
  chara->m_kindFlags = 1u << 24;
  chara->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  Step(0.0f);
  ASSERT_EQ(out.effectsPlayed.size(), 2u);
  EXPECT_EQ(out.effectsPlayed[0], 1000u);
  ASSERT_EQ(out.effectPositions.size(), 2u);
  EXPECT_FLOAT_EQ(out.effectPositions[0].x, 10.0f - 50.0f);
  EXPECT_FLOAT_EQ(out.effectPositions[0].z, 20.0f - 150.0f);
  EXPECT_FLOAT_EQ(out.effectPositions[1].x, 10.0f + 50.0f);
  Step(0.0f);  // alive: only moved
  EXPECT_EQ(out.effectsPlayed.size(), 2u);
  EXPECT_EQ(out.effectPositions.size(), 4u);
}

// Runs through the character's own update and not the component's. The first row meets the
// conditions, and each other row changes one thing: not visible, no joint matrices, or one of two
// kind flags. Any of these keeps the due event silent.
TEST_F(SoundFixture, OnlyShownPosedCharactersUpdateTheirSounds) {
  AddSoundEvent(&events, 0, 40, 0.0f);
  SetEvents();
  CCharaModelSet model;
  orgl::S_FLOAT_MATRIX44 bones[2] = {};
  chara->m_bodyVisual.modelSet = &model;
  chara->m_voiceRecord = &voices;
  struct Case {
    u64 stateA;
    bool bones;
    u32 kindFlags;
    bool plays;
  } cases[] = {
      {kCharaStateAVisible | kCharaStateAActive, true, 0, true},
      {kCharaStateAActive, true, 0, false},
      {kCharaStateAVisible | kCharaStateAActive, false, 0, false},
      {kCharaStateAVisible | kCharaStateAActive, true, kCharaKindMimic, false},
      {kCharaStateAVisible | kCharaStateAActive, true, kCharaKindNoGroundStep, false},
  };
  for (const Case& c : cases) {
    out.calls.clear();
    sound().playedEventMask = 0;
    chara->m_stateA = c.stateA;
    model.poseView.jointMatrices = c.bones ? bones : nullptr;
    chara->m_kindFlags = c.kindFlags;
    chara->UpdateEffectsAndSounds(1.0f / 60.0f);
    EXPECT_EQ(out.calls.size(), c.plays ? 1u : 0u) << c.stateA << " " << c.bones << " " << c.kindFlags;
  }
}

// A slot counts as playing only if the slot and the id both match. Giving a slot another emitter
// stops the old one, and Reset stops what is left and clears the defeat flag.
TEST_F(SoundFixture, SlotsStopWithAFade) {
  S_SE_EMITTER a{}, b{};
  a.id = 70;
  sound().SetSlotEmitter(1, &a);
  EXPECT_TRUE(sound().IsSlotPlaying(1, 70));
  EXPECT_FALSE(sound().IsSlotPlaying(1, 71));
  EXPECT_FALSE(sound().IsSlotPlaying(0, 70));
  sound().SetSlotEmitter(1, &b);  // the old one is stopped
  ASSERT_EQ(out.stops.size(), 1u);
  EXPECT_EQ(out.stops[0].first, &a);
  sound().defeatVoicePlayed = 1;
  sound().Reset();
  ASSERT_EQ(out.stops.size(), 2u);
  EXPECT_EQ(out.stops[1].first, &b);
  EXPECT_EQ(out.stops[1].second, kSoundFadeFrames);
  EXPECT_EQ(sound().slots[1], nullptr);
  EXPECT_EQ(sound().defeatVoicePlayed, 0);
}

// The high byte of the code is the group and the low byte an offset into it: 0x0105 is group 1,
// offset 5, sound 109. ePlay can mark the silent row because no other row expects an unpositioned
// Play. A fresh projectile per row starts without a sound, and the second call must add nothing.
TEST(ProjectileSoundTest, FlightSoundByGroupOnce) {
  FakeSoundOutput out;
  CCharacter owner;
  ShotParam shot;
  struct Case {
    u16 code;
    u32 listed;
    bool playerOwner;
    SoundCall::Kind kind;  // ePlay: nothing
    u32 id;
  } cases[] = {
      {0x0005, 0, false, SoundCall::ePlay3d, 88},      // group 0: 83 + 5
      {0x0105, 0, true, SoundCall::ePlay3d, 109},      // a player's shot is placed too
      {0x0400, 0, false, SoundCall::eCharacter, 179},  // 179-196: the owner's
      {0x0203, 140, false, SoundCall::eEmitter, 140},  // listed: an emitter in slot 0
      {0x0600, 0, false, SoundCall::ePlay, 0},         // no group 6
  };
  for (const Case& c : cases) {
    out.calls.clear();
    out.listed = {c.listed};
    owner.m_kindFlags = c.playerOwner ? kCharaKindControlled : 0;
    shot.flightSound = c.code;
    CProjectile projectile;
    projectile.shot = &shot;
    projectile.owner = &owner;
    StartProjectileSound(&projectile);
    StartProjectileSound(&projectile);  // once
    if (c.kind == SoundCall::ePlay) {
      EXPECT_TRUE(out.calls.empty()) << c.code;
      continue;
    }
    ASSERT_EQ(out.calls.size(), 1u) << c.code;
    EXPECT_EQ(out.calls[0].kind, c.kind) << c.code;
    EXPECT_EQ(out.calls[0].id, c.id) << c.code;
    if (c.kind == SoundCall::eEmitter) {
      EXPECT_TRUE(projectile.sound.IsSlotPlaying(0, static_cast<u16>(c.id)));
    }
  }
}

// The expected ids fit three runs of ten, 363-372, 373-382 and 383-392, one per variant: 370 is
// offset 7, so variant 2 gives 390, and 392 goes to 382 for variant 1. Id 362 lies before the runs
// and stays as it is.
TEST(SoundTablesTest, VariantAndWeaponIds) {
  EXPECT_EQ(GetVariantSoundId(363, 0), 363);
  EXPECT_EQ(GetVariantSoundId(392, 1), 382);
  EXPECT_EQ(GetVariantSoundId(370, 2), 390);
  EXPECT_EQ(GetVariantSoundId(362, 2), 362);
  u16 effect = 0, sound = 0;
  GetWeaponSoundAndEffect(250, 16, &effect, &sound);
  EXPECT_EQ(sound, kSoundNone);
  EXPECT_EQ(effect, kSoundNone);
  GetWeaponSoundAndEffect(250, 10, &effect, &sound);
  EXPECT_EQ(sound, 348);
}

}  // namespace
