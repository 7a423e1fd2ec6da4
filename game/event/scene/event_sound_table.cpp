/*
 * Carries out the event script's sound and music commands on the game's sound-effect and music
 * players. Sound commands check their cell count and then mostly act on a slot table, which keeps
 * a sound's handle so that later commands can stop or pan it, and Update moves followed sounds and
 * the listener. Music commands act at once through IEventMusicPlayer or, in the skip-check pass,
 * are recorded in the context for ApplyEventMusicRequest. The context also carries the saved music
 * and the next stream channel from one command to the next, so command order matters.
 */
#include "game/event/scene/event_sound_table.h"

#include <cassert>

#include "game/audio/bgm_player.h"
#include "game/audio/se_manager.h"
#include "game/audio/se_positioned.h"
#include "platform/saturate.h"

namespace {

// First sound id of each category, indexed by category. The bases do not rise throughout: those of
// 16, 17 and 18 lie between the bases of 12 and 13, so the next entry does not tell where a
// category ends.
constexpr u16 kCategoryBase[CEventSoundTable::kCategories] = {0,   53,  56,  73,  83,  104, 137, 172, 179, 197,
                                                              244, 363, 393, 456, 478, 500, 415, 438, 447, 542};
constexpr f32 kNormalMusicLevel = 0.7f;

bool IsSlot(i32 slot) { return slot >= 0 && slot < static_cast<i32>(CEventSoundTable::kSlots); }

}  // namespace

u16 CEventSoundTable::SoundId(u32 category, u32 number) {
  // Both values are cut to 16 bits before the check. Category 0x10003 counts as 3, so number 5
  // gives 73 + 5 = 78, while number 0xFFFF becomes -1 and is refused. The largest possible sum,
  // 542 + 32767, stays below kNoSound.
  const u16 cat = static_cast<u16>(category);
  const i16 num = static_cast<i16>(number);
  if (cat >= kCategories || num < 0) return kNoSound;
  return static_cast<u16>(kCategoryBase[cat] + num);
}

void CEventSoundTable::Init(IEventSoundHost* owner) {
  m_owner = owner;
  // Handles are forgotten here without stopping their sounds, so StopAll has to come first if
  // slots may still be in use.
  for (Entry& entry : m_entries) entry = Entry{};
  m_listenerMode = 0;
}

// FadeLayoutSound divides by this value, so the host must not return 0.
u32 CEventSoundTable::FramesPerSecond() const { return m_owner ? m_owner->GetFramesPerSecond() : 30; }

// Overwrites whatever the slot holds. Callers check first that it is free, because a replaced
// handle could no longer be stopped or panned through the table.
void CEventSoundTable::Keep(i32 slot, u32 handle, i32 actor, u32 bone) {
  assert(IsSlot(slot));
  m_entries[slot] = {handle, actor, bone};
}

// Slot -1 plays the sound without keeping it; other values outside 0 to 127 play nothing.
void CEventSoundTable::Play(i32 slot, u32 number, f32 volume, u32, u32 category) {
  if (!g_pSeManager || (slot != -1 && !IsSlot(slot))) return;
  const u16 id = SoundId(category, number);
  if (id == kNoSound) return;
  u32 handle = 0;
  g_pSeManager->Play(id, &handle);
  if (!handle) return;
  // A taken slot leaves the new sound untracked at its default volume.
  if (IsSlot(slot)) {
    if (m_entries[slot].handle) return;
    Keep(slot, handle, -1, 0);
  }
  g_pSeManager->SetVolume(handle, volume, true);
}

// The position is fetched before playing, so an actor without one makes no sound. `follow` only
// decides what the slot stores: the actor, which Update then tracks, or -1. With a taken slot the
// sound still plays, but nothing tracks it and it stays where it started.
void CEventSoundTable::PlayAtActor(i32 slot, u32 bone, u32 number, i32 actor, bool follow, u32 category) {
  if (!g_pSeManager || !m_owner || (slot != -1 && !IsSlot(slot))) return;
  if (actor < 0 || actor >= static_cast<i32>(kMaxActors)) return;
  orgl::S_FLOAT_VECTOR4 position;
  if (!m_owner->GetActorBonePosition(actor, bone, &position)) return;
  position.w = 1.0f;
  const u16 id = SoundId(category, number);
  if (id == kNoSound) return;
  u32 handle = 0;
  g_pSeManager->PlayWithPosition(id, position, &handle, false);
  if (handle && IsSlot(slot) && !m_entries[slot].handle) Keep(slot, handle, follow ? actor : -1, bone);
}

void CEventSoundTable::PlayAtPoint(i32 slot, u32 number, i32 x, i32 y, i32 z, u32 category) {
  if (!g_pSeManager || (slot != -1 && !IsSlot(slot))) return;
  const u16 id = SoundId(category, number);
  if (id == kNoSound) return;
  const orgl::S_FLOAT_VECTOR4 position{static_cast<f32>(x), static_cast<f32>(y), static_cast<f32>(z), 1.0f};
  u32 handle = 0;
  g_pSeManager->PlayWithPosition(id, position, &handle, false);
  // Kept with actor -1, so Update does not move it.
  if (handle && IsSlot(slot) && !m_entries[slot].handle) Keep(slot, handle, -1, 0);
}

void CEventSoundTable::Stop(i32 slot, f32 seconds) {
  if (!IsSlot(slot) || !m_entries[slot].handle) return;
  const u32 handle = m_entries[slot].handle;
  // Freed before the sound has ended, so another sound can take the slot during the fade. This
  // happens even when there is no sound manager.
  m_entries[slot] = Entry{};
  if (!g_pSeManager) return;
  if (m_owner && m_owner->GetSkipState() != 0) {
    g_pSeManager->StopSe(handle);
    return;
  }
  const f32 frames = seconds * static_cast<f32>(FramesPerSecond());
  // Half a second at 30 frames a second gives 15 frames. The conversion saturates because a plain
  // cast of a float outside the u32 range is undefined.
  g_pSeManager->FadeOutSe(handle, SaturateToInt<u32>(frames));
}

void CEventSoundTable::SetPan(i32 slot, f32 pan) {
  if (!IsSlot(slot) || !m_entries[slot].handle || !g_pSeManager) return;
  (void)g_pSeManager->SetPan(m_entries[slot].handle, pan);
}

// Reaches only sounds held in slots. Those started with slot -1 or into a taken slot are not
// stopped here.
void CEventSoundTable::StopAll() {
  for (Entry& entry : m_entries) {
    if (!entry.handle) continue;
    if (g_pSeManager) {
      g_pSeManager->FadeOutSe(entry.handle, 1);
      g_pSeManager->StopSe(entry.handle);
    }
    entry = Entry{};
  }
}

void CEventSoundTable::FadeLayoutSound(bool on, u32 frames) {
  if (!g_pSeManager) return;
  // Frames to milliseconds: 30 frames are about 1000 ms at 30 frames a second and about 500 ms at
  // 60.
  const u32 ms = SaturateToInt<u32>(static_cast<f32>(frames) * (1.0f / static_cast<f32>(FramesPerSecond())) * 1000.0f);
  if (on) {
    g_pSeManager->StartStageLayout(ms);
  } else {
    g_pSeManager->StopStageLayout(ms);
  }
}

bool CEventSoundTable::Update() {
  if (!m_owner) return true;
  // Done before the listener checks below, so sounds keep following their actors when there is no
  // camera or the listener mode is above 1.
  for (const Entry& entry : m_entries) {
    if (!entry.handle || entry.actor == -1) continue;
    orgl::S_FLOAT_VECTOR4 position;
    // A sound whose actor is gone stays where it was.
    if (g_pSeManager && m_owner->GetActorBonePosition(entry.actor, entry.bone, &position)) {
      (void)g_pSeManager->SetPosition(entry.handle, position.x, position.y, position.z);
    }
  }
  orgl::S_FLOAT_VECTOR4 eye, target;
  if (m_listenerMode > 1 || !m_owner->GetCameraEyeTarget(&eye, &target)) return true;
  // Runs from eye to target in both listener modes and is not normalized: an eye at z 3 and a
  // target at z 13 give a z of 10.
  const orgl::S_FLOAT_VECTOR4 direction{target.x - eye.x, target.y - eye.y, target.z - eye.z, target.w - eye.w};
  SetListener(0, m_listenerMode == 0 ? eye : target, {0, 0, 1, 0}, direction, {0, 1, 0, 0});
  return true;
}

// Each case checks its cells before it looks at the table, so a short command stops the pass even
// without a table. With enough cells, a missing table only skips the action.
bool RunEventSoundCommand(CEventSoundTable* table, const EventScriptCall& call) {
  const auto i = [&call](u32 n) { return static_cast<i32>(call.args[n]); };
  const auto needs = [&call](u32 cells) { return call.argCount >= cells; };
  switch (call.code) {
    case 100:  // sound at an actor; cells 7 and 8 are read and not used
      if (!needs(8)) return false;
      // Cell 4 is a "fixed" flag: 0 makes the sound follow the actor, any other value leaves it in
      // place.
      if (table) table->PlayAtActor(i(3), call.args[1], call.args[2], i(0), i(4) == 0, call.args[5] & 0xFFFF);
      return true;
    case 110:
      if (!needs(2)) return false;
      if (table) table->Stop(i(0), call.FloatArg(1));
      return true;
    case 190:
      if (!needs(2)) return false;
      if (g_pBgmPlayer) {
        // The cell is in thousandths of the normal level: 500 gives 0.5 * 0.7 = 0.35.
        g_pBgmPlayer->SetVolume(static_cast<f32>(i(0)) / 1000.0f * kNormalMusicLevel, call.args[1]);
      }
      return true;
    case 200:  // a sixth cell (a frame) is read when present and not used
      if (!needs(5)) return false;
      if (table) table->Play(i(1), call.args[0], call.FloatArg(2), call.args[3], call.args[4] & 0xFFFF);
      return true;
    case 210:
      if (!needs(1)) return false;
      if (table) table->SetListenerMode(call.args[0] & 0xFFFF);
      return true;
    case 330:
      if (!needs(6)) return false;
      if (table) table->PlayAtPoint(i(1), call.args[0], i(2), i(3), i(4), call.args[5]);
      return true;
    case 340:
      // The third cell must be present although it is not used.
      if (!needs(3)) return false;
      if (table) table->SetPan(i(0), static_cast<f32>(i(1)) / 1000.0f);
      return true;
    case 540:
      if (!needs(2)) return false;
      // 0 in the low 16 bits starts the layout sound, any other value stops it.
      if (table) table->FadeLayoutSound((call.args[0] & 0xFFFF) == 0, call.args[1]);
      return true;
    default:
      return true;
  }
}

namespace {

constexpr u32 kMusicRequestPlay = 16;  // command indexes of 170 and 180
constexpr u32 kMusicRequestStop = 17;
constexpr u16 kSavedMusicTrack = 255;

}  // namespace

void RunEventChannelMusic(CEventScriptContext* context, IEventMusicHost* host, u32 track) {
  assert(context);
  if (!host || !host->IsMusicReady()) return;
  if (g_pBgmPlayer) g_pBgmPlayer->PlayPackEntry(track, context->musicChannel, false);
  host->WaitForMusic(context->musicChannel);
  // Switched last, because playing and waiting must name the same channel. 2 is followed by 1 and
  // any other value by 2. The early return above leaves the channel as it was for the next
  // command.
  context->musicChannel = context->musicChannel == 2 ? 1 : 2;
}

namespace {

constexpr u32 kMusicRequestStream = 49;  // command index of 700

// Holds no state of its own and passes calls on to the game's music player. Where it checks for a
// missing player, actions do nothing and the track queries return -1.
class CGameMusicPlayer final : public IEventMusicPlayer {
 public:
  void Play(u32 track, u32 variant, bool fromStart) override { PlayBgm(track, variant, fromStart); }
  void PlayRequest(u32 track, u32 variant, bool randomAllowed, bool restart, u32 fadeInMs) override {
    if (!g_pBgmPlayer) return;
    // The last argument has the opposite sense of randomAllowed, hence the negation.
    S_BGM_REQUEST r = MakeBgmRequest(track, variant, !randomAllowed);
    r.restart = restart ? 1 : 0;
    r.block.fadeInMs = fadeInMs;
    g_pBgmPlayer->Play(r);
  }
  void Stop(u32 fadeMs) override {
    if (g_pBgmPlayer) g_pBgmPlayer->Stop(fadeMs, 0);
  }
  i32 GetPlayingTrack() override { return g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1; }
  bool IsPlaying() override { return IsBgmPlaying(); }
  bool SetVariant(u32 variant) override { return g_pBgmPlayer && g_pBgmPlayer->SetVariant(variant); }
  // The range check keeps tracks past the class table from being looked up.
  u32 TrackClass(u32 track) override { return track < kBgmTrackCount ? CBgmPlayer::TrackClass(track) : 0; }
  i32 GetReservedTrack() override { return g_pBgmPlayer ? g_pBgmPlayer->GetReservedTrack() : -1; }
  i32 GetSelectedTrack() override { return g_pBgmPlayer ? g_pBgmPlayer->GetSelectedTrack() : -1; }
  void PlayReservedTrack() override {
    if (g_pBgmPlayer) (void)g_pBgmPlayer->PlayReservedTrack();
  }
  void PlaySelectedTrack() override {
    if (g_pBgmPlayer) g_pBgmPlayer->PlaySelectedTrack(false);
  }
  void SetLastSceneTrack(u32 track) override { LastSceneBgmTrack = track; }
};

// Track 255: false when the command ends here.
bool ResolveMusicTrack(CEventScriptContext* context, IEventMusicPlayer* player, u32 requestWord, u16* track,
                       u32* variant) {
  if (*track == kSavedMusicTrack) {
    // With a request word set, the saved music is neither stored nor resumed.
    if (requestWord != 0) return false;
    // The first 255 only remembers what plays. If nothing plays, -1 is stored and the next 255
    // tries again. A saved 123 comes back as track 12, variant 3, and stays saved for further 255
    // commands.
    if (context->savedMusic == -1) {
      context->savedMusic = player ? player->GetPlayingTrack() : -1;
      return false;
    }
    *track = static_cast<u16>(context->savedMusic / 10);
    *variant = static_cast<u32>(context->savedMusic % 10);
  }
  return true;
}

// 700's order: the reserved track, a fresh request, the selected track.
void PlayStreamMusic(IEventMusicPlayer* player, u32 track, u32 variant, bool randomAllowed, bool restart,
                     u32 fadeInMs) {
  // A reserved track takes precedence only for classes 1 and 2, a selected one for any class. In
  // both cases the track that was asked for, not the one started, is noted as the last scene
  // track.
  const u32 cls = player->TrackClass(track);
  if ((cls == 1 || cls == 2) && player->GetReservedTrack() >= 0) {
    player->PlayReservedTrack();
    player->SetLastSceneTrack(track);
  } else if (player->GetSelectedTrack() < 0) {
    player->PlayRequest(track, variant, randomAllowed, restart, fadeInMs);
  } else {
    player->PlaySelectedTrack();
    player->SetLastSceneTrack(track);
  }
}

}  // namespace

IEventMusicPlayer* GetGameMusicPlayer() {
  static CGameMusicPlayer player;
  return &player;
}

bool RunEventMusicCommand(CEventScriptContext* context, IEventMusicPlayer* player, u32 requestWord,
                          EventScriptPass pass, const EventScriptCall& call) {
  assert(context);
  // 700 also needs its fade-in cell. Cells beyond the required ones are read through Arg() instead
  // of directly from args.
  const u32 required = call.code == 700 ? 2 : 1;
  if (call.argCount < required) return false;
  CEventScriptContext::MusicRequest& request = context->musicRequest;
  if (pass == EventScriptPass::kSkipCheck) {
    // The pass marks the request pending; the last one before the skip wins.
    if (call.code == 180) {
      // Only kind and value are written. The other fields keep older values, which carrying out a
      // stop does not read.
      request.kind = kMusicRequestStop;
      request.value = call.args[0];
      return true;
    }
    request.kind = call.code == 700 ? kMusicRequestStream : kMusicRequestPlay;
    request.flag = call.Arg(3);
    request.track = static_cast<u16>(call.args[0] & 0xFFFF);
    request.value = call.Arg(1);
    request.movieOnly = call.Arg(2);
    return true;
  }
  // Tested only here, so the skip-check pass records requests even without a player.
  if (!player) return true;
  if (call.code == 180) {
    player->Stop(call.args[0]);
    return true;
  }
  u16 track = static_cast<u16>(call.args[0] & 0xFFFF);
  u32 variant = call.code == 170 ? (call.Arg(1) & 0xFFFF) : 0;
  // Resolved before the movie-only check, so a 255 command marked movie only can still save the
  // playing music.
  if (!ResolveMusicTrack(context, player, requestWord, &track, &variant)) return true;
  if (call.Arg(2) != 0 && requestWord == 0) return true;  // movie only
  if (call.code == 170) {
    player->Play(track, variant, call.Arg(3) != 0);
  } else {
    // Cell 1 is the fade-in time here, not a variant as it is for 170.
    PlayStreamMusic(player, track, variant, call.Arg(3) == 0, true, call.args[1]);
  }
  return true;
}

void ApplyEventMusicRequest(CEventScriptContext* context, IEventMusicPlayer* player, u32 requestWord) {
  assert(context);
  CEventScriptContext::MusicRequest& request = context->musicRequest;
  if (!player) return;
  // A stop needs no track, so it is handled before 255 is resolved and leaves the saved music
  // alone.
  if (request.kind == kMusicRequestStop) {
    player->Stop(request.value);
    return;
  }
  u32 variant = 0;
  u16 track = request.track;
  if (!ResolveMusicTrack(context, player, requestWord, &track, &variant)) return;
  // After this the recorded request names the resolved track instead of 255.
  request.track = track;
  if (request.movieOnly != 0 && requestWord == 0) return;
  const bool fromStart = request.flag != 0;
  if (request.kind == kMusicRequestPlay) {
    player->Play(track, variant, fromStart);
  } else if (request.kind == kMusicRequestStream) {
    // Goes straight to a fresh request, without the look at reserved and selected tracks that a
    // directly run 700 takes.
    player->PlayRequest(track, variant, !fromStart, fromStart, request.value);
  }
}
