#include "game/audio/battle_sound_director.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/audio/bgm_player.h"
#include "game/audio/se_manager.h"
#include "game/audio/se_positioned.h"
#include "game/audio/sound_system.h"
#include "game/audio/voice_player.h"
#include "game/data/flow_state_ids.h"

namespace {

constexpr u32 kOpenHz = 24000;
constexpr u32 kDangerCutOff[4] = {24000, 4000, 4000, 5000};
constexpr u32 kGameModeDefault = 0;
constexpr u32 kResultUndecided = 8;
constexpr u32 kResultDecidedBelow = 5;
constexpr u64 kSplitView = u64{1} << 2;
constexpr u64 kMusicLocked = u64{1} << 43;

}  // namespace

const S_SOUND_MOOD CBattleSoundDirector::kMoods[8] = {
    {0.7f, 0.0f, 1.0f, 0.0f, 0},     {1.0f, 30.0f, 0.5f, 120.0f, 0},  {0.7f, 0.0f, 1.0f, 0.0f, 0},
    {0.0f, 0.0f, 1.0f, 60.0f, 0},    {1.0f, 30.0f, 0.5f, 30.0f, 0},   {0.2f, 30.0f, -0.2f, 30.0f, 1},
    {-0.1f, 120.0f, 0.1f, 120.0f, 1}, {-0.1f, 120.0f, 0.1f, 120.0f, 1},
};

CBattleSoundDirector::CBattleSoundDirector(IBattleSoundWorld* world, IBattleSoundOutput* output)
    : m_world(world), m_out(output) {
  assert(world && output);
}

bool CBattleSoundDirector::IsCalmAction(u16 k) {
  switch (k) {
    case 1: case 2: case 3: case 10: case 11: case 14: case 15: case 16: case 17: case 20: case 21:
      return true;
    default:
      return k >= 29 && k <= 36;
  }
}

u32 CBattleSoundDirector::DangerOf(const S_BATTLE_SOUND_CHARACTER& c) {
  if (c.statusBits & kSoundCharaHoldTimer) return 0;
  if (c.statusBits & kSoundCharaLevelHold) return 1;
  if ((c.statusBits & kSoundCharaSpecialAction) ||
      (c.currentAction >= 0 && (c.currentAction == 160 || (c.actionFlags & kSoundActionSpecial))))
    return 2;
  if (c.stateValue == 10 || c.stateValue == 11) return 3;
  return 4;
}

f64 CBattleSoundDirector::LifeMuffling(i32 life, i32 maxLife) {
  // A maximum of 0 would divide to NaN or infinity: count it as full life.
  if (maxLife == 0) return 0.0;
  const f64 r = static_cast<f64>(static_cast<f32>(life)) / static_cast<f64>(static_cast<f32>(maxLife));
  if (r > 0.3) return 0.0;
  if (r <= 0.1) return 1.0;
  return (0.3 - r) / 0.2;
}

// ---- the update ------------------------------------------------------------------------------

u32 CBattleSoundDirector::CountCrowd() {
  const u32 players = std::min<u32>(m_world->GetPlayerCount(), 2);
  const bool defaultMode = m_world->GetGameMode() == kGameModeDefault;
  u32 counts[2] = {0, 0};
  // Records 210-215 fall outside the ten slices and are never counted.
  for (u32 i = m_ringPos * kAiSlice; i < (m_ringPos + 1) * kAiSlice; ++i) {
    S_BATTLE_SOUND_AI ai;
    if (!m_world->GetAiRecord(i, &ai) || !ai.active) continue;
    if (!defaultMode && !ai.linkedInUse) continue;
    if (ai.stateCode == 1) continue;
    for (u32 p = 0; p < players; ++p)
      if (ai.distanceSq[p] < kCrowdRangeSq) ++counts[p];
  }
  u32 crowd = 0;
  for (u32 p = 0; p < players; ++p) {
    m_rings[p][m_ringPos] = counts[p];
    u32 sum = 0;
    for (u32 v : m_rings[p]) sum += v;
    crowd = std::max(crowd, sum);
  }
  m_ringPos = (m_ringPos + 1) % kRing;
  return crowd;
}

void CBattleSoundDirector::UpdateBattleSound(f32 step) {
  if (m_out->IsPaused()) return;
  const u32 crowd = CountCrowd();
  m_lastCrowd = crowd;
  if (m_world->GetGameMode() == 3) m_world->SetHudCrowdBit(crowd >= 1);
  UpdateBattleMusic();
  UpdateDangerFilter();
  UpdateSoundMood(step, static_cast<i32>(crowd));
  if (m_world->GetStage() != 73) UpdateCrowdLoop(crowd);
  PlaceListeners();
  m_out->UpdateAreaOneShots();
}

// ---- mood ---------------------------------------------------------------------------------------

void CBattleSoundDirector::UpdateSoundMood(f32 step, i32 crowd) {
  if (m_moodTimer > 30.0f || m_moodRequest) {
    ChooseSoundMood(crowd);
    m_moodTimer = 0.0f;
    m_moodRequest = 0;
  }
  if (!m_out->IsPaused() && m_ambienceLeft > 0) {
    --m_ambienceLeft;
    const f32 clear = std::max(1.0f - m_world->GetScreenFadeOpacity() / 255.0f, 0.0f);
    m_out->SetAmbienceLevel(clear * (m_out->GetAmbienceLevel() + m_ambienceStep));
  }
  m_moodTimer += step;
}

u32 CBattleSoundDirector::ChooseSoundMood(i32 crowd) {
  const u32 flow = m_world->GetFlowState();
  if (flow == eSTATE_EVENT_SCENE || flow == eSTATE_BATTLE_CUTSCENE) {
    m_mood = 3;
    SetAmbienceTarget(1.0f, 60);
    return m_mood;
  }
  const u32 listening = m_world->GetListeningPlayer();
  u32 mood;
  if (m_world->GetGameMode() == kGameModeDefault) {
    mood = 0;
  } else if (m_world->GetResultCode() < kResultDecidedBelow) {
    m_out->SetEffectLowPass(0);
    m_out->SetMusicLowPass(0);
    mood = 1;
  } else if (m_world->GetBattleFlags() & kSplitView) {
    mood = 2;
  } else if (!m_world->HasAiCommand(listening)) {
    mood = 0;
  } else if (m_world->IsSpecialActionActive(listening)) {
    mood = 4;
  } else if (crowd > 0) {
    mood = 5;
  } else {
    S_BATTLE_SOUND_CHARACTER c;
    mood = m_world->GetCharacter(listening, &c) && IsCalmAction(c.actionKind) ? 6 : 7;
  }
  ApplySoundMood(mood);
  return mood;
}

void CBattleSoundDirector::UpdateMusicFade(f32 factor, i32 frames) {
  ++m_musicFadeUpdates;
  if (frames >= 0) m_musicFadeFrames = static_cast<f32>(frames);
  if (m_musicFadeFrames <= 0.0f) return;
  m_musicFadeFrames -= factor;
  if (m_musicFadeFrames <= 0.0f) {
    m_musicFadeFrames = 0.0f;
    m_out->SetMusicVolume(m_musicLevel, 0);
    return;
  }
  const f32 clear = std::clamp(1.0f - m_world->GetScreenFadeOpacity() / 255.0f, 0.0f, 1.0f);
  m_out->SetMusicVolume(m_musicLevel * clear, 0);
}

void CBattleSoundDirector::ApplySoundMood(u32 mood) {
  assert(mood < 8 && mood != 3);
  const S_SOUND_MOOD& row = kMoods[mood];
  m_mood = mood;
  const u32 fadeMs = static_cast<u32>(std::trunc(row.musicFade)) * 1000 / 60;
  f32 music = row.musicLevel, ambience = row.ambience;
  if (row.relative) {
    music += m_musicLevel;
    ambience += m_ambienceTarget;
  }
  m_musicLevel = std::clamp(music, 0.5f, 1.0f);
  m_out->SetMusicVolume(m_musicLevel, fadeMs);
  SetAmbienceTarget(ambience, static_cast<u32>(std::trunc(row.ambienceRamp)));
}

void CBattleSoundDirector::SetAmbienceTarget(f32 level, u32 frames) {
  m_ambienceTarget = std::clamp(level, 0.5f, 1.0f);
  const f32 delta = m_ambienceTarget - m_out->GetAmbienceLevel();
  if (frames > 0) {
    m_ambienceLeft = frames;
    m_ambienceStep = delta / static_cast<f32>(frames);
  } else {
    m_ambienceLeft = 1;
    m_ambienceStep = delta;
  }
}

// ---- low-pass ramps -------------------------------------------------------------------------

void CBattleSoundDirector::AimRamp(S_LOW_PASS_RAMP& ramp, u32 current, u32 hz, u32 updates, u32* setCurrent) {
  assert(updates >= 1);
  if (hz == ramp.target) return;
  if (current == 0) {
    current = kOpenHz;
    *setCurrent = current;
  }
  ramp.target = std::min(hz, kOpenHz);
  if (ramp.target == 0) ramp.target = kOpenHz;
  ramp.step = (static_cast<i32>(ramp.target) - static_cast<i32>(current)) / static_cast<i32>(updates);
  ramp.updatesLeft = static_cast<i32>(updates);
}

void CBattleSoundDirector::MusicLowPassTo(u32 hz, u32 updates) {
  u32 current = m_out->GetMusicLowPass();
  const u32 before = current;
  AimRamp(m_musicRamp, before, hz, updates, &current);
  if (current != before) m_out->SetMusicLowPass(current);
}

void CBattleSoundDirector::EffectLowPassTo(u32 hz, u32 updates) {
  u32 current = m_out->GetEffectLowPass();
  const u32 before = current;
  AimRamp(m_effectRamp, before, hz, updates, &current);
  if (current != before) m_out->SetEffectLowPass(current);
}

void CBattleSoundDirector::RunRamp(S_LOW_PASS_RAMP& ramp, bool music) {
  if (ramp.updatesLeft <= 0) return;
  --ramp.updatesLeft;
  const i32 current = static_cast<i32>(music ? m_out->GetMusicLowPass() : m_out->GetEffectLowPass());
  // The integer step leaves a remainder: the last update lands on the target.
  const i32 next = ramp.updatesLeft == 0 ? static_cast<i32>(ramp.target)
                                         : std::clamp(current + ramp.step, 0, static_cast<i32>(kOpenHz));
  if (music)
    m_out->SetMusicLowPass(static_cast<u32>(next));
  else
    m_out->SetEffectLowPass(static_cast<u32>(next));
}

void CBattleSoundDirector::UpdateDangerFilter() {
  if (m_world->GetResultCode() != kResultUndecided) return;
  u32 danger = 4;
  const u32 players = std::min<u32>(m_world->GetPlayerCount(), 2);
  for (u32 p = 0; p < players; ++p) {
    S_BATTLE_SOUND_CHARACTER c;
    if (m_world->GetCharacter(p, &c)) danger = std::min(danger, DangerOf(c));
  }
  if (danger != m_dangerLevel) {
    MusicLowPassTo(danger < 4 ? kDangerCutOff[danger] : 0, 60);
    m_dangerLevel = danger;
  }
  if (!(m_world->GetBattleFlags() & kSplitView)) UpdateLowLifeSound(danger == 4, true);
  if (!m_out->IsPaused()) {
    RunRamp(m_musicRamp, true);
    RunRamp(m_effectRamp, false);
  }
}

void CBattleSoundDirector::UpdateLowLifeSound(bool musicFlag, bool effectFlag) {
  S_BATTLE_SOUND_CHARACTER c;
  f64 t = 0.0;
  if (m_world->GetCharacter(m_world->GetListeningPlayer(), &c)) t = LifeMuffling(c.life, c.maxLife);
  const u32 cutOff = static_cast<u32>(std::trunc(24000.0 - t * 21000.0));
  if (musicFlag) {
    if (cutOff != m_musicRamp.target) MusicLowPassTo(cutOff, m_dangerLevel == 4 ? 120 : 60);
    m_dangerLevel = 4;
  }
  if (effectFlag && cutOff != m_effectRamp.target) {
    EffectLowPassTo(cutOff, m_effectFirstChange ? 120 : 60);
    m_effectFirstChange = 0;
  }
  const u32 key = static_cast<u32>(std::trunc(t * 100.0));
  if (key != m_lowLife.key) {
    m_lowLife.key = key;
    m_lowLife.updatesLeft = kLoopRamp;
    m_lowLife.step = (static_cast<f32>(t) - m_lowLife.level) / static_cast<f32>(kLoopRamp);
  }
  StepLoop(m_lowLife, kLowLifeLoop);
}

// ---- loops ------------------------------------------------------------------------------------------

void CBattleSoundDirector::StepLoop(S_BATTLE_SOUND_LOOP& loop, u32 id) {
  if (m_out->IsPaused() || loop.updatesLeft == 0) return;
  --loop.updatesLeft;
  loop.level = std::clamp(loop.level + loop.step, 0.0f, 1.0f);
  if (loop.handle == 0 || !m_out->IsSePlaying(loop.handle)) loop.handle = m_out->PlaySe(id);
  if (loop.handle != 0) m_out->SetSeVolume(loop.handle, loop.level);
}

void CBattleSoundDirector::UpdateCrowdLoop(u32 crowd) {
  const bool defaultMode = m_world->GetGameMode() == kGameModeDefault;
  const u32 cap = defaultMode ? 15 : 30;
  const i32 k = static_cast<i32>(std::min(crowd, cap)) - 5;
  const u32 key = k < 1 ? 0 : static_cast<u32>(k);
  if (key != m_crowd.key) {
    m_crowd.key = key;
    m_crowd.updatesLeft = kLoopRamp;
    const f32 target = static_cast<f32>(key) / static_cast<f32>(cap - 5);
    m_crowd.step = (target - m_crowd.level) / static_cast<f32>(kLoopRamp);
  }
  const u32 id = !defaultMode ? 20 : (m_world->GetStage() == 72 ? 68 : 67);
  StepLoop(m_crowd, id);
}

void CBattleSoundDirector::StopCrowdLoop() {
  if (m_crowd.handle) m_out->FadeOutSe(m_crowd.handle, 120);
  m_crowd = S_BATTLE_SOUND_LOOP{};
}

// ---- music ------------------------------------------------------------------------------------------

void CBattleSoundDirector::UpdateBattleMusic() {
  if (m_out->IsMusicRequestWaiting() || (m_world->GetBattleFlags() & kMusicLocked) ||
      m_world->GetEventMusicOverride(0) >= 0 || m_world->GetEventMusicOverride(1) >= 0)
    return;
  const i32 key = m_out->GetPlayingKey();
  const i32 variant = key < 0 ? 0 : key % 10;
  const i32 track = key < 0 ? -1 : key / 10;
  const u32 players = std::min<u32>(m_world->GetPlayerCount(), 2);
  bool special = false;
  for (u32 p = 0; p < players; ++p) {
    S_BATTLE_SOUND_CHARACTER c;
    if (m_world->GetCharacter(p, &c) && (c.statusBits & kSoundCharaSpecialTrack)) special = true;
  }
  const bool decided = m_world->GetResultCode() < kResultDecidedBelow;
  if (special && m_specialKey != kSpecialKey) {
    if (decided) return;
    m_out->PlayBgm(kSpecialTrack, 0, m_specialFromStart == 0);
    m_specialFromStart = 0;
    m_specialKey = m_out->GetPlayingKey();
    return;
  }
  if (!special && m_specialKey >= 0) {
    if (m_resumeKey >= 0)
      m_out->PlayBgm(static_cast<u32>(m_resumeKey / 10), static_cast<u32>(m_resumeKey % 10), false);
    m_specialKey = -1;
    return;
  }
  if (m_world->GetResultCode() != kResultUndecided || m_world->GetGameMode() == kGameModeDefault || track < 0)
    return;
  const bool restful = m_mood == 6 || m_mood == 7;
  if (variant != 0) {
    if (m_out->TrackClass(static_cast<u32>(track)) == 1 && !restful) {
      m_out->PlayBgm(static_cast<u32>(track), 0, false);
      if (m_specialKey == -1) m_resumeKey = m_out->GetPlayingKey();
      m_variantClockStart = m_world->GetBattleClock();
    }
    return;
  }
  if (!restful) {
    m_variantTimer = 0.0f;
    return;
  }
  // Counts 1/60 an update whatever the frame mode.
  m_variantTimer += 1.0f / 60.0f;
  const f32 clock = m_world->GetBattleClock();
  if (m_variantTimer >= 3.0f && clock >= 30.0f && clock - m_variantClockStart >= 10.0f) {
    m_out->PlayBgm(static_cast<u32>(track), 1, false);
    if (m_specialKey == -1) m_resumeKey = m_out->GetPlayingKey();
  }
}

void CBattleSoundDirector::ForgetSpecialMusic() {
  if (m_specialKey >= 0 && m_out->GetPlayingKey() != m_specialKey) {
    m_specialKey = -1;
    m_specialFromStart = 1;
  }
}

// ---- listeners ------------------------------------------------------------------------------------

void CBattleSoundDirector::SetListenerFromView(u32 index, u32 player, const orgl::S_FLOAT_VECTOR4* eye,
                                               const orgl::S_FLOAT_VECTOR4* target) {
  orgl::S_FLOAT_VECTOR4 e{0, 0, 0, 1}, t{0, 0, 1, 1};
  if (eye && target) {
    e = *eye;
    t = *target;
  } else if (!m_world->GetViewCamera(index, &e, &t)) {
    return;
  }
  const f32 dx = t.x - e.x, dy = t.y - e.y, dz = t.z - e.z;
  const f32 heading = std::atan2(dx, dz);
  const f32 elevation = std::atan2(dy, std::sqrt(dx * dx + dy * dy + dz * dz));
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix, turned;
  MatrixRotateLocalY(&turned, &m, heading);
  MatrixRotateLocalX(&m, &turned, elevation);
  const orgl::S_FLOAT_VECTOR4 front{m.m[2][0], m.m[2][1], m.m[2][2], m.m[2][3]};
  const orgl::S_FLOAT_VECTOR4 top{m.m[1][0], m.m[1][1], m.m[1][2], m.m[1][3]};
  orgl::S_FLOAT_VECTOR4 position = e, velocity{0, 0, 1, 0};
  if (player < 2) {
    S_BATTLE_SOUND_CHARACTER c;
    if (!m_world->GetCharacter(player, &c)) return;
    position = c.position;
    velocity = c.velocity;
  }
  m_out->SetListener(index, position, velocity, front, top);
}

void CBattleSoundDirector::PlaceListeners() {
  if (!(m_world->GetBattleFlags() & kSplitView)) {
    SetListenerFromView(0, m_world->GetListeningPlayer(), nullptr, nullptr);
    return;
  }
  f32 heading[2] = {0, 0};
  for (u32 v = 0; v < 2; ++v) {
    orgl::S_FLOAT_VECTOR4 e, t;
    if (m_world->GetViewCamera(v, &e, &t)) heading[v] = -std::atan2(t.x - e.x, t.z - e.z);
  }
  S_BATTLE_SOUND_CHARACTER first, second;
  if (m_world->GetCharacter(0, &first) && m_world->GetCharacter(1, &second)) {
    const orgl::S_FLOAT_VECTOR4 back{-second.position.x, -second.position.y, -second.position.z, 0};
    orgl::S_FLOAT_MATRIX44 m, a;
    MatrixPostTranslate(&a, &orgl::kIdentityMatrix, &back);
    Mat44RotateY(&m, &a, heading[1]);
    Mat44RotateY(&a, &m, -heading[0]);
    const orgl::S_FLOAT_VECTOR4 to{first.position.x, first.position.y, first.position.z, 0};
    MatrixPostTranslate(&m, &a, &to);
    m_out->SetListenerTransform(m);
  }
  SetListenerFromView(0, 0, nullptr, nullptr);
  SetListenerFromView(1, 1, nullptr, nullptr);
}

// ---- pause, resume, resets -----------------------------------------------------------------------

void CBattleSoundDirector::PauseAllSound(bool withVoice) {
  m_out->SetMusicVolume(0.5f, 0);
  m_out->PauseAll();
  if (withVoice) m_out->PauseVoice();
}

void CBattleSoundDirector::ResumeAllSound(bool keepMuted) {
  m_out->ResumeAll(keepMuted);
  m_moodRequest = 1;
  UpdateBattleSound(1.0f);
  m_out->ResumeVoice();
}

void CBattleSoundDirector::ResetBattleSound() {
  MusicLowPassTo(kOpenHz, 120);
  EffectLowPassTo(kOpenHz, 120);
  m_out->SetEffectLowPass(0);
  m_out->SetMusicLowPass(0);
  m_ambienceTarget = 1.0f;
  m_specialKey = -1;
  m_resumeKey = -1;
  m_musicLevel = 0.7f;
  m_crowd = S_BATTLE_SOUND_LOOP{};
  m_lowLife = S_BATTLE_SOUND_LOOP{};
  m_ambienceStep = 0.0f;
  m_ambienceLeft = 0;
  m_variantTimer = 0.0f;
  m_variantClockStart = 0.0f;
  m_specialFromStart = 0;
  m_mood = 0;
  m_effectFirstChange = 1;
  m_musicLevel = 1.0f;
  m_out->SetMusicVolume(1.0f, 1000);
}

void CBattleSoundDirector::ResetCrowdCount() {
  for (auto& ring : m_rings) std::fill(std::begin(ring), std::end(ring), 0u);
  m_ringPos = 0;
  m_moodRequest = 0;
}

// ---- the global output ------------------------------------------------------------------------------

bool CGlobalBattleSoundOutput::IsPaused() { return g_pSeManager && g_pSeManager->m_paused; }
void CGlobalBattleSoundOutput::PauseAll() {
  if (g_pSeManager) g_pSeManager->PauseAll();
}
void CGlobalBattleSoundOutput::ResumeAll(bool keepMuted) {
  if (g_pSeManager) g_pSeManager->ResumeAll(keepMuted);
}
void CGlobalBattleSoundOutput::PauseVoice() { ::PauseVoice(); }
void CGlobalBattleSoundOutput::ResumeVoice() { ::ResumeVoice(); }
f32 CGlobalBattleSoundOutput::GetAmbienceLevel() { return g_SeMasterLevel; }
void CGlobalBattleSoundOutput::SetAmbienceLevel(f32 level) { SetSeAmbienceLevel(level); }
u32 CGlobalBattleSoundOutput::GetEffectLowPass() { return g_pSeManager ? g_pSeManager->GetEffectLowPass() : 0; }
void CGlobalBattleSoundOutput::SetEffectLowPass(u32 hz) {
  if (g_pSeManager) g_pSeManager->SetEffectLowPass(hz);
}
u32 CGlobalBattleSoundOutput::GetMusicLowPass() { return g_pBgmPlayer ? g_pBgmPlayer->GetLowPass() : 0; }
void CGlobalBattleSoundOutput::SetMusicLowPass(u32 hz) {
  if (g_pBgmPlayer) g_pBgmPlayer->SetLowPass(hz);
}
void CGlobalBattleSoundOutput::SetMusicVolume(f32 level, u32 fadeMs) {
  if (g_pBgmPlayer) g_pBgmPlayer->SetVolume(level, fadeMs);
}
void CGlobalBattleSoundOutput::PlayBgm(u32 track, u32 variant, bool fromStart) { ::PlayBgm(track, variant, fromStart); }
i32 CGlobalBattleSoundOutput::GetPlayingKey() { return g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1; }
bool CGlobalBattleSoundOutput::IsMusicRequestWaiting() { return g_pBgmPlayer && g_pBgmPlayer->HasWaitingRequest(); }
u32 CGlobalBattleSoundOutput::TrackClass(u32 track) { return CBgmPlayer::TrackClass(track); }
u32 CGlobalBattleSoundOutput::PlaySe(u32 id) { return PlaySeGetHandle(id); }
bool CGlobalBattleSoundOutput::IsSePlaying(u32 handle) { return ::IsSePlaying(handle); }
void CGlobalBattleSoundOutput::SetSeVolume(u32 handle, f32 volume) {
  if (g_pSeManager) g_pSeManager->SetVolume(handle, volume, true);
}
void CGlobalBattleSoundOutput::FadeOutSe(u32 handle, u32 frames) { FadeOutSeByHandle(handle, frames); }
void CGlobalBattleSoundOutput::SetListener(u32 index, const orgl::S_FLOAT_VECTOR4& position,
                                           const orgl::S_FLOAT_VECTOR4& velocity, const orgl::S_FLOAT_VECTOR4& front,
                                           const orgl::S_FLOAT_VECTOR4& top) {
  ::SetListener(index, position, velocity, front, top);
}
void CGlobalBattleSoundOutput::SetListenerTransform(const orgl::S_FLOAT_MATRIX44& m) { g_SeListenerTransform = m; }
void CGlobalBattleSoundOutput::UpdateAreaOneShots() {
  if (g_pSeManager) g_pSeManager->UpdateAreaOneShots();
}

// ---- the game's director ------------------------------------------------------------------------------

namespace {
CNoBattleSoundDirectorWorld g_noBattleSoundWorld;
CGlobalBattleSoundOutput g_globalBattleSoundOutput;
IBattleSoundWorld* g_battleSoundWorld = &g_noBattleSoundWorld;
}  // namespace

void SetBattleSoundWorld(IBattleSoundWorld* world) {
  g_battleSoundWorld = world ? world : &g_noBattleSoundWorld;
  BattleSoundDirector() = CBattleSoundDirector(g_battleSoundWorld, &g_globalBattleSoundOutput);
}

CBattleSoundDirector& BattleSoundDirector() {
  static CBattleSoundDirector director(g_battleSoundWorld, &g_globalBattleSoundOutput);
  return director;
}

void UpdateBattleSound(f32 step) { BattleSoundDirector().UpdateBattleSound(step); }
void UpdateMusicFade(f32 factor, i32 frames) { BattleSoundDirector().UpdateMusicFade(factor, frames); }
void PauseAllSound(bool withVoice) { BattleSoundDirector().PauseAllSound(withVoice); }
void ResumeAllSound(bool keepMuted) { BattleSoundDirector().ResumeAllSound(keepMuted); }
void ResetBattleSound() { BattleSoundDirector().ResetBattleSound(); }
void ResetCrowdCount() { BattleSoundDirector().ResetCrowdCount(); }
void ForgetSpecialMusic() { BattleSoundDirector().ForgetSpecialMusic(); }
