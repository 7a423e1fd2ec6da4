// The event sound table and sound commands over the game's sound manager on
// the engine sound device (FAudio at the pass gate).
#include "game/event/scene/event_sound_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "game/audio/bgm_player.h"
#include "game/audio/se_manager.h"
#include "game/audio/se_positioned.h"
#include "game/audio/sound_testing.h"

namespace {

// Plays the scene's part with plain fields that tests set. An actor missing from `actors` counts
// as having no model. The camera looks along z with 10 units between eye and target, which the
// listener checks rely on.
class EventSoundHost : public IEventSoundHost {
 public:
  u32 GetSkipState() override { return skipState; }
  u32 GetFramesPerSecond() override { return fps; }
  bool GetActorBonePosition(i32 actor, u32, orgl::S_FLOAT_VECTOR4* out) override {
    const auto it = actors.find(actor);
    if (it == actors.end()) return false;
    *out = it->second;
    return true;
  }
  bool GetCameraEyeTarget(orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) override {
    *eye = cameraEye;
    *target = cameraTarget;
    return true;
  }
  u32 skipState = 0;
  u32 fps = 30;
  std::map<i32, orgl::S_FLOAT_VECTOR4> actors;
  orgl::S_FLOAT_VECTOR4 cameraEye{1, 2, 3, 1};
  orgl::S_FLOAT_VECTOR4 cameraTarget{1, 2, 13, 1};
};

struct EventSoundRig : game_sound_testing::CSoundRig {
  // The base rig is built before this body runs, so the sound manager is expected to exist by now.
  EventSoundRig() {
    EXPECT_NE(g_pSeManager, nullptr);
    EXPECT_TRUE(RegisterSeBanks());
    EXPECT_EQ(g_pSeManager->LoadStageBanks(0, 0), 1u);
    g_pSeManager->m_usePositionDirectly = 1;
    table.Init(&host);
  }
  // The switch belongs to the global manager, so it is put back here, before the base rig's
  // destructor runs.
  ~EventSoundRig() { g_pSeManager->m_usePositionDirectly = 0; }

  const S_SE_RECORD* RecordOf(u32 handle) const {
    for (u32 i = 0; i < CSeManager::kRecordCount; ++i) {
      // Handle 0 marks a free record, so a zero handle is never matched. A null result means that
      // no record holds the sound any more, which is how a test sees that it was cut.
      if (handle && g_pSeManager->GetRecord(i).handle == handle) return &g_pSeManager->GetRecord(i);
    }
    return nullptr;
  }
  u32 Busy() const {
    u32 n = 0;
    for (u32 i = 0; i < CSeManager::kRecordCount; ++i) n += g_pSeManager->GetRecord(i).handle != 0;
    return n;
  }
  // `args` is taken by value, so the cells stay alive for as long as the command reads them
  // through the pointer.
  bool Run(u16 code, std::vector<u32> args) {
    EventScriptCall call;
    call.code = code;
    call.args = args.data();
    call.argCount = static_cast<u32>(args.size());
    return RunEventSoundCommand(&table, call);
  }

  EventSoundHost host;
  CEventSoundTable table;
};

// Script cells are 32-bit words, so a float argument is passed as its bit pattern, not converted
// to an integer.
u32 SoundBits(f32 value) {
  u32 bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

constexpr u32 kMinus1 = 0xFFFFFFFFu;

}  // namespace

TEST(EventSoundTableMt, SoundIdsByCategory) {
  struct Case {
    u32 category, number;
    u16 id;
  };
  // Each id is base plus number after both are cut to 16 bits: 542 + 2 = 544 for category 19, and
  // 53 + 4 = 57 for category 1 with number 0x10004. Category 20 is one past the last.
  const Case cases[] = {{3, 5, 78},          {0, 0, 0},        {19, 2, 544}, {20, 1, CEventSoundTable::kNoSound},
                        {0, 0xFFFF, 0xFFFF}, {0x10003, 5, 78}, {16, 0, 415}, {1, 0x10004, 57}};
  for (const Case& c : cases) EXPECT_EQ(CEventSoundTable::SoundId(c.category, c.number), c.id) << c.category;
}

TEST(EventSoundTableMt, SlotsKeepTheFirstSoundAndStopFadesByFrameRate) {
  EventSoundRig r;
  // The cells are number 5, slot 0, volume 0.5, an ignored cell and category 0.
  ASSERT_TRUE(r.Run(200, {5, 0, SoundBits(0.5f), 0, 0}));
  const u32 first = r.table.GetEntry(0).handle;
  ASSERT_NE(first, 0u);
  ASSERT_NE(r.RecordOf(first), nullptr);
  EXPECT_EQ(r.RecordOf(first)->volume, 0.5f);
  r.Frame();
  r.Frame();
  // A taken slot: the new sound plays untracked.
  const u32 before = r.Busy();
  // The sixth cell, 99, is optional and must make no difference.
  ASSERT_TRUE(r.Run(200, {6, 0, SoundBits(0.25f), 0, 0, 99}));
  EXPECT_EQ(r.table.GetEntry(0).handle, first);
  EXPECT_EQ(r.Busy(), before + 1);
  // Slots outside -1..127 play nothing; -1 plays untracked.
  ASSERT_TRUE(r.Run(200, {7, 128, SoundBits(1.0f), 0, 0}));
  EXPECT_EQ(r.Busy(), before + 1);
  ASSERT_TRUE(r.Run(200, {7, kMinus1, SoundBits(1.0f), 0, 0}));
  EXPECT_EQ(r.Busy(), before + 2);

  // 0.5 s at 30 frames a second: a 15-frame fade; the slot is free at once.
  ASSERT_TRUE(r.Run(110, {0, SoundBits(0.5f)}));
  EXPECT_EQ(r.table.GetEntry(0).handle, 0u);
  ASSERT_NE(r.RecordOf(first), nullptr);
  // The fade length is read from bits 10 to 17 of the record's flags. The record still exists
  // because the sound is only fading, although its slot is already free.
  EXPECT_EQ((r.RecordOf(first)->flags >> 10) & 0xFF, 15u);

  // While skipping the stop cuts the sound.
  ASSERT_TRUE(r.Run(200, {8, 3, SoundBits(1.0f), 0, 0}));
  const u32 third = r.table.GetEntry(3).handle;
  ASSERT_NE(third, 0u);
  r.host.skipState = 1;
  // Two seconds would otherwise be a 60-frame fade, but with the skip state set the record is gone
  // right after the command.
  ASSERT_TRUE(r.Run(110, {3, SoundBits(2.0f)}));
  EXPECT_EQ(r.RecordOf(third), nullptr);

  // Too few cells stop the pass.
  EXPECT_FALSE(r.Run(200, {5, 0, 0, 0}));
  EXPECT_FALSE(r.Run(110, {0}));
  r.table.StopAll();
  for (u32 slot = 0; slot < CEventSoundTable::kSlots; ++slot) ASSERT_EQ(r.table.GetEntry(slot).handle, 0u);
}

TEST(EventSoundTableMt, ActorSoundsFollowTheirActorAndTheListenerTheCamera) {
  EventSoundRig r;
  // Actor 4 has no model yet: nothing plays.
  const u32 before = r.Busy();
  // The cells are actor 4, bone 2, number 5, slot 10, fixed flag 0, category 0 and two unused
  // ones.
  ASSERT_TRUE(r.Run(100, {4, 2, 5, 10, 0, 0, 0, 0}));
  EXPECT_EQ(r.Busy(), before);
  r.host.actors[4] = {5, 0, 0, 1};
  ASSERT_TRUE(r.Run(100, {4, 2, 5, 10, 0, 0, 0, 0}));  // follows (fixed 0)
  ASSERT_TRUE(r.Run(100, {4, 2, 6, 11, 1, 0, 0, 0}));  // stays
  EXPECT_NE(r.table.GetEntry(10).handle, 0u);
  EXPECT_EQ(r.table.GetEntry(10).actor, 4);
  EXPECT_EQ(r.table.GetEntry(10).bone, 2u);
  EXPECT_EQ(r.table.GetEntry(11).actor, -1);
  // Sound 7 goes into slot 12 at (100, -50, 3). The mask makes -50 an unsigned value, because a
  // negative constant in the braces would be a narrowing error.
  ASSERT_TRUE(r.Run(330, {7, 12, 100, -50 & 0xFFFFFFFF, 3, 0}));
  EXPECT_NE(r.table.GetEntry(12).handle, 0u);
  EXPECT_EQ(r.table.GetEntry(12).actor, -1);
  // One cell short of the eight this command requires, even though the last two are not used.
  EXPECT_FALSE(r.Run(100, {4, 2, 5, 10, 0, 0, 0}));

  // Listener at the eye (mode 0) or the target (mode 1), facing along the view.
  EXPECT_TRUE(r.table.Update());
  EXPECT_EQ(g_SeListeners[0].position.z, 3.0f);
  // Target minus eye along z: 13 - 3.
  EXPECT_EQ(g_SeListeners[0].front.z, 10.0f);
  // Only the low 16 bits count, so this selects mode 1.
  ASSERT_TRUE(r.Run(210, {0x10001}));
  EXPECT_EQ(r.table.GetListenerMode(), 1u);
  EXPECT_TRUE(r.table.Update());
  EXPECT_EQ(g_SeListeners[0].position.z, 13.0f);
  ASSERT_TRUE(r.Run(210, {2}));
  // Moved away so that the listener would visibly jump if mode 2 were handled like mode 0.
  r.host.cameraEye = {50, 50, 50, 1};
  EXPECT_TRUE(r.table.Update());
  EXPECT_EQ(g_SeListeners[0].position.z, 13.0f);  // mode 2 leaves the listener

  // Pan on a kept slot; the music level from thousandths.
  EXPECT_TRUE(r.Run(340, {10, 500, 0}));
  EXPECT_FALSE(r.Run(340, {10, 500}));
  ASSERT_NE(g_pBgmPlayer, nullptr);
  EXPECT_TRUE(r.Run(190, {500, 0}));
  EXPECT_FLOAT_EQ(g_pBgmPlayer->GetLevel(), 0.35f);
  EXPECT_TRUE(r.Run(190, {1000, 0}));
  EXPECT_FLOAT_EQ(g_pBgmPlayer->GetLevel(), 0.7f);
  r.table.StopAll();
}
