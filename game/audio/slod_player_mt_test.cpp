// The sound layout player on the engine sound device (FAudio at the pass
// gate) with the game sound manager: fades, emitters, areas and ambience
// slots, zones and the manager's stage-layout hooks.
#include "game/audio/slod_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/stream.h"
#include "game/audio/se_manager.h"
#include "game/audio/se_positioned.h"
#include "game/audio/sound_testing.h"
#include "sound/device_core.h"
#include "sound/engine_sound.h"
#include "tools/fixtures/slod_file.h"

namespace {

namespace fx = talv::fixtures;
using game_sound_testing::CSoundRig;
using game_sound_testing::S_SOUND_FILES;
using V4 = orgl::S_FLOAT_VECTOR4;

void ListenAt(const V4& at) { SetListener(0, at, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}); }

std::vector<u8> BoxAt(f32 x, f32 size = 10) { return fx::SlodBoxShape({x, 0, 0}, {0, 0, 0, 0}, {size, size, size}); }

fx::SlodEmitter PointEmitter(u32 flags = 0) {
  fx::SlodEmitter e;
  e.flags = flags;
  e.bank = 0;
  e.wave = 1;
  e.shape = fx::SlodPointShape({0, 0, 0, 1});
  return e;
}

fx::SlodArea AreaAt(f32 x, i32 role, i32 priority, i16 wave, u32 flags = kSlodAreaInside) {
  fx::SlodArea a;
  a.flags = flags;
  a.role = role;
  a.priority = priority;
  a.bank = 0;
  a.wave = wave;
  a.shape = BoxAt(x);
  return a;
}

// A rig with the stage banks in kind 3 and a player made by hand over a layout.
class LayoutRig : public CSoundRig {
 public:
  explicit LayoutRig(S_SOUND_FILES files = {}) : CSoundRig(WithPlayerSlots(&files)), m_memory(8 << 20) {
    m_heap.Initialize(m_memory.data(), m_memory.size(), 4, 4, 16);
    EXPECT_TRUE(RegisterSeBanks());
    EXPECT_EQ(g_pSeManager->LoadStageBanks(0, 0), 1u);
    ListenAt({0, 0, 0, 1});
  }
  ~LayoutRig() {
    if (player) orgl::ReleaseOwnedResource(player);
  }

  CSlodPlayer* Make(const fx::SlodLayout& layout) {
    const std::vector<u8> file = fx::MakeSlodFile(layout);
    orgl::CByteArrayInputStream stream;
    stream.Open(file.data(), 0, file.size());
    CSlodData* data = LoadSlodData(&stream, &m_heap);
    EXPECT_NE(data, nullptr);
    if (player) orgl::ReleaseOwnedResource(player);
    player = CSlodPlayer::Create(orgl::GetSoundDevice(0), g_pSeManager->GetEffectManager(), data, &m_heap);
    orgl::ReleaseOwnedResource(data);
    for (u32 b = 0; player && b < player->GetBankCount(); ++b) {
      EXPECT_TRUE(player->SetBank(static_cast<i32>(b), 3, static_cast<u8>(b)));
    }
    return player;
  }
  // One layout update and the device update that hands its requests on.
  void Step(u32 ms) {
    EXPECT_TRUE(player->Update(ms));
    EXPECT_EQ(OrslDeviceUpdate(Device(), kOrslUpdateAll), kOrslOk);
  }
  // Ends a voice and lets the manager forget it (two ticks clear the repeat guard).
  void End(u32 voice) {
    (void)OrslSeStopVoice(g_pSeManager->GetLibraryManager(), voice, kSeStopNow, 0);
    Frame();
    Frame();
  }

  CSlodPlayer* player = nullptr;

 private:
  // Music and voices hold four stream players; the layout's streams need more.
  static const S_SOUND_FILES& WithPlayerSlots(S_SOUND_FILES* files) {
    files->deviceFlags |= kOrslDeviceEightPlayers;
    return *files;
  }

  std::vector<u8> m_memory;
  orgl::CMemoryAllocator m_heap;
};

TEST(SlodPlayerMt, CreationFadesAndLimits) {
  LayoutRig r;
  fx::SlodLayout layout;
  layout.bankCount = 2;
  layout.emitters = {PointEmitter(), PointEmitter(kSlodEmitterSilent)};
  layout.emitters[1].wave = 2;  // another id: the repeat guard holds one id back for two ticks
  layout.areas = {AreaAt(0, 4, 0, -1)};
  layout.hasStreams = true;
  layout.streamChannels = {{-1, 1, 0}, {-1, 1, 0}};
  CSlodPlayer* p = r.Make(layout);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetStreamChannelCount(), 2u);
  EXPECT_EQ(p->GetStreamSlotCount(), 3u);
  EXPECT_FALSE(p->SetBank(2, 3, 0));
  EXPECT_FALSE(p->SetBank(-1, 3, 0));
  EXPECT_EQ(p->GetAreaStatus(0), 0x2u | 0x100u | 0xE00u);
  EXPECT_EQ(p->GetAreaStatus(1), 1u);

  // Silent until FadeIn.
  r.Step(100);
  EXPECT_FALSE(p->IsRunning());
  EXPECT_EQ(p->Emitter(0).voice, 0u);
  ASSERT_TRUE(p->FadeIn(0));
  r.Step(100);
  EXPECT_NE(p->Emitter(0).voice, 0u);
  EXPECT_EQ(p->Emitter(1).voice, 0u);  // flag 1: silent until faded in
  EXPECT_EQ(p->GetAreaStatus(0) & 0xE00u, 0u);
  ASSERT_TRUE(p->FadeInEmitter(1, 0));
  EXPECT_FALSE(p->FadeInEmitter(2, 0));
  r.Step(100);
  EXPECT_NE(p->Emitter(1).voice, 0u);

  // FadeOut(0) stops everything; a second one changes nothing.
  EXPECT_TRUE(p->FadeOut(0));
  EXPECT_FALSE(p->IsRunning());
  EXPECT_EQ(p->Emitter(0).voice, 0u);
  EXPECT_EQ(p->Emitter(1).voice, 0u);
  EXPECT_TRUE(p->FadeOut(0));

  // FadeOut(500) in updates of 100 ms stops on the fifth.
  r.Frame();
  r.Frame();
  ASSERT_TRUE(p->FadeIn(0));
  r.Step(100);
  ASSERT_NE(p->Emitter(0).voice, 0u);
  ASSERT_TRUE(p->FadeOut(500));
  for (int n = 1; n <= 4; ++n) {
    r.Step(100);
    EXPECT_TRUE(p->IsRunning()) << n;
    EXPECT_NE(p->Emitter(0).voice, 0u) << n;
  }
  r.Step(100);
  EXPECT_FALSE(p->IsRunning());
  EXPECT_EQ(p->Emitter(0).voice, 0u);

  // A fade-out from 1.0 over 300 ms.
  ASSERT_TRUE(p->FadeIn(0));
  ASSERT_TRUE(p->FadeOut(300));
  const f32 levels[] = {0.6667f, 0.3333f};
  for (f32 level : levels) {
    r.Step(100);
    EXPECT_NEAR(p->GetLevel(), level, 1e-4f);
  }
  r.Step(100);
  EXPECT_EQ(p->GetLevel(), 0.0f);
  EXPECT_FALSE(p->IsRunning());

  // No stream block: no channels and no slots.
  fx::SlodLayout bare;
  ASSERT_NE(r.Make(bare), nullptr);
  EXPECT_EQ(r.player->GetStreamSlotCount(), 0u);
}

TEST(SlodPlayerMt, RecordsThatCannotBeUsedAreInert) {
  LayoutRig r;
  fx::SlodLayout layout;
  layout.bankCount = 1;
  fx::SlodEmitter badSegment = PointEmitter();
  badSegment.kind = eSLOD_SHAPE_LINE_SET;
  badSegment.shape = fx::SlodLineSetShape({{0, 0, 0, 1}, {1, 0, 0, 1}}, {{0, 2}});
  fx::SlodEmitter noSpan = PointEmitter();
  noSpan.repeatMin = 500;  // a span of 0 adds nothing
  fx::SlodEmitter unmapped = PointEmitter();
  unmapped.bank = 1;  // outside the bank map
  fx::SlodArea badSheet = AreaAt(0, 0, 0, 2);
  badSheet.kind = 1;
  badSheet.shape = fx::SlodSheetShape({{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1}}, 1);
  layout.emitters = {badSegment, noSpan, unmapped};
  layout.areas = {badSheet};
  CSlodPlayer* p = r.Make(layout);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Emitter(0).flags, kSlodStateInvalid);
  EXPECT_EQ(p->Emitter(1).countdown, 500u);
  EXPECT_EQ(p->GetAreaStatus(0), 1u);
  EXPECT_FALSE(p->AreaContains(0, {0, 0, 0, 1}));
  ASSERT_TRUE(p->FadeIn(0));
  for (int n = 0; n < 6; ++n) r.Step(100);
  EXPECT_EQ(p->Emitter(0).voice, 0u);
  EXPECT_NE(p->Emitter(1).voice, 0u);
  EXPECT_EQ(p->Emitter(2).voice, 0u);
  EXPECT_EQ(p->AmbienceSlot(0).voice, 0u);
}

TEST(SlodPlayerMt, EmittersRestartAfterTheirIntervalAndHoldOutOfRange) {
  LayoutRig r;
  fx::SlodLayout layout;
  layout.bankCount = 1;
  fx::SlodEmitter every = PointEmitter();
  fx::SlodEmitter interval = PointEmitter();
  interval.wave = 2;
  interval.repeatMin = 500;
  interval.repeatSpan = 1;
  layout.emitters = {every, interval};
  CSlodPlayer* p = r.Make(layout);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->FadeIn(0));
  r.Step(100);
  EXPECT_NE(p->Emitter(0).voice, 0u);
  for (int n = 0; n < 4; ++n) r.Step(100);
  ASSERT_NE(p->Emitter(1).voice, 0u);  // the first start after 500 ms too

  r.End(p->Emitter(0).voice);
  r.End(p->Emitter(1).voice);
  r.Step(100);
  EXPECT_NE(p->Emitter(0).voice, 0u);  // (0, 0): the first update after the end
  for (int n = 2; n <= 4; ++n) {
    r.Step(100);
    EXPECT_EQ(p->Emitter(1).voice, 0u) << n;
  }
  r.Step(100);
  EXPECT_NE(p->Emitter(1).voice, 0u);  // (500, 1): the fifth

  // Flag 64 with range 10: hold 1000 plays on for 1000 ms out of range, hold 0 stops at once.
  for (i16 hold : {i16{1000}, i16{0}}) {
    fx::SlodLayout ranged;
    ranged.bankCount = 1;
    fx::SlodEmitter e = PointEmitter(kSlodEmitterRangeCut);
    e.audibleRange = 10;
    e.holdMs = hold;
    ranged.emitters = {e};
    ListenAt({5, 0, 0, 1});
    r.Frame();
    r.Frame();
    ASSERT_NE(r.Make(ranged), nullptr);
    ASSERT_TRUE(r.player->FadeIn(0));
    r.Step(100);
    ASSERT_NE(r.player->Emitter(0).voice, 0u) << hold;
    ListenAt({20, 0, 0, 1});
    if (hold) {
      for (int n = 0; n < 5; ++n) r.Step(100);
      ListenAt({5, 0, 0, 1});  // back in range: the timer starts again
      r.Step(100);
      ListenAt({20, 0, 0, 1});
      for (int n = 0; n < 10; ++n) {
        r.Step(100);
        ASSERT_NE(r.player->Emitter(0).voice, 0u) << n;
      }
    }
    r.Step(100);
    EXPECT_EQ(r.player->Emitter(0).voice, 0u) << hold;
    r.Step(100);
    EXPECT_EQ(r.player->Emitter(0).voice, 0u) << "out of range: no new start";
  }
}

TEST(SlodPlayerMt, AreasChooseTheAmbienceSlots) {
  LayoutRig r;
  fx::SlodLayout layout;
  layout.bankCount = 1;
  layout.slotDefaults = {{-1, -1}, {-1, -1}, {0, 9}};
  // Role 1: priorities 5 and 3 (the 3 wins), then 4 and 4 (the earlier wins).
  // (Waves 5 and 6 of the first stage bank start only in environment 2.)
  layout.areas = {AreaAt(0, 1, 5, 2), AreaAt(0, 1, 3, 3), AreaAt(100, 1, 4, 4), AreaAt(100, 1, 4, 7)};
  CSlodPlayer* p = r.Make(layout);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->FadeIn(0));
  r.Step(100);
  EXPECT_EQ(p->AmbienceSlot(1).area, 1);
  EXPECT_EQ(p->AmbienceSlot(1).wave, 3);
  EXPECT_NE(p->AmbienceSlot(1).voice, 0u);
  EXPECT_NE(p->GetAreaStatus(1) & 0x10u, 0u);
  EXPECT_EQ(p->AmbienceSlot(2).wave, 9);  // no area: the slot's default
  EXPECT_NE(p->AmbienceSlot(2).voice, 0u);
  EXPECT_EQ(p->AmbienceSlot(3).voice, 0u);  // neither: silent
  ListenAt({100, 0, 0, 1});
  r.Step(100);
  EXPECT_EQ(p->AmbienceSlot(1).area, 2);

  // Moving between areas of one sound keeps the voice; another sound cuts it.
  fx::SlodLayout same;
  same.bankCount = 1;
  same.areas = {AreaAt(0, 0, 0, 7), AreaAt(100, 0, 0, 7), AreaAt(200, 0, 0, 8)};
  ListenAt({0, 0, 0, 1});
  ASSERT_NE(r.Make(same), nullptr);
  p = r.player;
  ASSERT_TRUE(p->FadeIn(0));
  r.Step(100);
  const u32 first = p->AmbienceSlot(0).voice;
  ASSERT_NE(first, 0u);
  ListenAt({100, 0, 0, 1});
  r.Step(100);
  EXPECT_EQ(p->AmbienceSlot(0).voice, first);
  EXPECT_EQ(p->AmbienceSlot(0).area, 1);
  ListenAt({200, 0, 0, 1});
  r.Step(100);
  EXPECT_NE(p->AmbienceSlot(0).voice, first);
  EXPECT_NE(p->AmbienceSlot(0).voice, 0u);
  u32 state = 1;
  EXPECT_NE(OrslSeGetVoiceState(g_pSeManager->GetLibraryManager(), first, &state), kOrslOk);

  // Flag 2 with hold 2000: active for 2000 ms after the listener leaves.
  fx::SlodLayout held;
  held.bankCount = 1;
  held.areas = {AreaAt(0, 4, 0, -1)};
  held.areas[0].holdMs = 2000;
  ListenAt({0, 0, 0, 1});
  ASSERT_NE(r.Make(held), nullptr);
  p = r.player;
  ASSERT_TRUE(p->FadeIn(0));
  r.Step(100);
  EXPECT_NE(p->GetAreaStatus(0) & 0x10u, 0u);
  EXPECT_NE(p->GetAreaStatus(0) & 0x100u, 0u);
  ListenAt({50, 0, 0, 1});
  for (int n = 0; n < 20; ++n) {
    r.Step(100);
    ASSERT_NE(p->GetAreaStatus(0) & 0x10u, 0u) << n;
  }
  EXPECT_EQ(p->GetAreaStatus(0) & 0x100u, 0u);
  r.Step(100);
  EXPECT_EQ(p->GetAreaStatus(0) & 0x10u, 0u);
}

TEST(SlodPlayerMt, ZonesReachAndAttenuateTheirChannels) {
  LayoutRig r;
  fx::SlodLayout layout;
  layout.hasStreams = true;
  layout.streamSources = 1;
  layout.streamChannels = {{-1, 1, 0}, {-1, 1, 0}};
  fx::SlodZone source;
  source.falloff = 100;
  source.items = {{kSlodItemFalloff, 0, 0, 1, 10, 10}};
  source.shape = fx::SlodPointShape({0, 0, 0, 1});
  fx::SlodZone attenuator;
  attenuator.falloff = 50;
  attenuator.items = {{kSlodItemFalloff | kSlodItemAttenuator, 1, 0, 0.2f, 0, 0}};
  attenuator.shape = fx::SlodPointShape({0, 0, 0, 1});
  layout.zones = {source, attenuator};
  CSlodPlayer* p = r.Make(layout);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->FadeIn(0));
  struct Case {
    f32 x;
    i32 chosen;
    f32 gain;
  };
  const Case cases[] = {{100.0f, 0, 1.0f}, {100.5f, -1, 1.0f}, {25.0f, 0, 0.6f}, {50.0f, 0, 1.0f}};
  for (const Case& c : cases) {
    ListenAt({c.x, 0, 0, 1});
    r.Step(100);
    EXPECT_FLOAT_EQ(p->Zone(0).distance, c.x);
    EXPECT_EQ(p->ChosenZone(0), c.chosen) << c.x;
    EXPECT_NEAR(p->ChannelGain(1), c.gain, 1e-5f) << c.x;
  }
}

TEST(SlodPlayerMt, TheSoundManagerLoadsStartsAndStopsTheStageLayout) {
  constexpr u32 kStage = 5;
  fx::SlodLayout layout;
  layout.bankCount = 3;
  layout.emitters = {PointEmitter(), PointEmitter()};
  fx::SlodArea calm = AreaAt(0, 4, 0, -1);
  calm.group = 0;
  calm.oneShots = {{1, 0, 5, 6, 2}, {2, 0, 5, 9, 2}};
  fx::SlodArea wide = AreaAt(100, 4, 0, -1);
  wide.group = 1;
  wide.oneShots = {{3, 0, 5, 9, 1}, {}};
  fx::SlodArea odd = AreaAt(200, 4, 0, -1);
  odd.oneShots = {{4, 0, 6, 5, 1}, {}};  // a maximum below the minimum adds nothing
  layout.areas = {calm, wide, odd};
  S_SOUND_FILES files;
  files.archiveFiles[kSlodArchiveFileBase + kStage] = fx::MakeSlodFile(layout);
  LayoutRig r(files);
  CSeManager& m = *g_pSeManager;
  EXPECT_EQ(m.LoadStageLayout(kStage + 1), 0u);  // no such file
  ASSERT_EQ(m.LoadStageLayout(kStage), 1u);
  CSlodPlayer* p = m.GetLayoutPlayer();
  ASSERT_NE(p, nullptr);
  for (u32 b = 0; b < 3; ++b) {
    EXPECT_EQ(p->GetBank(b).kind, 3u);
    EXPECT_EQ(p->GetBank(b).slot, b);
  }
  for (u32 e = 0; e < 2; ++e) {
    EXPECT_EQ(p->Emitter(e).fadeTarget, 1.0f);
    EXPECT_EQ(p->Emitter(e).fadeTimeLeft, 1000u);
  }
  // Frames run the layout through the manager's update.
  m.StartStageLayout(0);
  EXPECT_TRUE(p->IsRunning());
  r.Frame();
  EXPECT_NE(p->Emitter(0).voice, 0u);
  EXPECT_TRUE(m.AreaMatchesListener({500, 0, 0, 1}, 0));  // neither in a grouped area yet

  // The area's one-shots: 5-6 s after exactly 300 frames.
  auto frame = [&] {
    r.Frame();
    m.UpdateAreaOneShots();
  };
  frame();
  EXPECT_EQ(m.GetListenerArea(0), 0);
  EXPECT_EQ(m.GetListenerArea(1), -1);
  EXPECT_EQ(m.GetAreaOneShot(0, 0).framesLeft, 300u);
  const u32 second = m.GetAreaOneShot(0, 1).framesLeft;
  EXPECT_TRUE(second >= 300 && second <= 480 && second % 60 == 0) << second;
  EXPECT_NE(m.GetAreaOneShot(0, 0).directions, m.GetAreaOneShot(0, 1).directions);
  EXPECT_FALSE(m.AreaMatchesListener({500, 0, 0, 1}, 0));  // the listener is in a grouped area
  EXPECT_TRUE(m.AreaMatchesListener({1, 0, 0, 1}, 0));
  for (int n = 0; n < 299; ++n) frame();
  EXPECT_EQ(m.GetAreaOneShot(0, 0).framesLeft, 1u);
  frame();
  EXPECT_EQ(m.GetAreaOneShot(0, 0).framesLeft, 0u);
  bool played = false;
  for (u32 i = 0; i < CSeManager::kRecordCount; ++i) played |= m.GetRecord(i).handle && m.GetRecord(i).id == m.GetAreaOneShot(0, 0).id;
  EXPECT_TRUE(played);

  // Entering a new area clears both countdowns; the new pair arms.
  ListenAt({100, 0, 0, 1});
  frame();
  EXPECT_EQ(m.GetListenerArea(0), 1);
  const u32 armed = m.GetAreaOneShot(0, 0).framesLeft;
  EXPECT_TRUE(armed >= 300 && armed <= 480 && armed % 60 == 0) << armed;
  EXPECT_EQ(m.GetAreaOneShot(0, 1).framesLeft, 0u);
  ListenAt({200, 0, 0, 1});
  frame();
  EXPECT_EQ(m.GetListenerArea(0), 2);
  EXPECT_EQ(m.GetAreaOneShot(0, 0).framesLeft, 360u);

  m.SetReverbPreset(1, 0.1f);
  ASSERT_EQ(r.Device()->m_environment.room, se::kReverbPresets[1].room);
  m.StopStageLayout(0);
  EXPECT_EQ(r.Device()->m_environment.room, se::kReverbOff.room);  // the off row
  EXPECT_EQ(r.Device()->m_reverbLevel, 0.0f);
  EXPECT_FALSE(p->IsRunning());
  EXPECT_EQ(m.IsLayoutRunning(), 0u);
  EXPECT_EQ(p->Emitter(0).voice, 0u);
  m.UnloadStageLayout();
  EXPECT_EQ(m.GetLayoutPlayer(), nullptr);
  EXPECT_TRUE(m.AreaMatchesListener({500, 0, 0, 1}, 0));
}

}  // namespace
