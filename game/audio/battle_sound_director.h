#pragma once
// The battle sound director: once a battle update it counts the enemies
// fighting near each player, chooses a sound mood (music and ambience
// levels), muffles music and effects when a player is in danger or low on
// life, ramps the crowd and low-life loops, switches to the special track
// and to a track's second variant, and places the listeners. It also owns
// the game-wide pause and resume of all sound. Main thread only.
//
// The battle is read through IBattleSoundWorld and the sound objects are
// driven through IBattleSoundOutput; the default output binds the global
// sound manager, music player and voice player, the default world answers
// "no battle" until the battle subsystem hands one over.
#include "engine/core/maths.h"
#include "platform/types.h"

// The character's stats bits the director reads (danger levels 2, 1 and 0;
// the special track).
constexpr u64 kSoundCharaSpecialAction = u64{1} << 51;
constexpr u64 kSoundCharaSpecialTrack = u64{1} << 56;
constexpr u64 kSoundCharaLevelHold = u64{1} << 57;
constexpr u64 kSoundCharaHoldTimer = u64{1} << 58;
// The current action's flag: a special action.
constexpr u32 kSoundActionSpecial = 1u << 0;

// What the director reads of a player's character.
struct S_BATTLE_SOUND_CHARACTER {
  u64 statusBits = 0;       // the kSoundChara bits
  i32 currentAction = -1;   // -1: no current action
  u32 actionFlags = 0;      // kSoundActionSpecial
  u32 stateValue = 0;
  u16 actionKind = 0;
  i32 life = 0;
  i32 maxLife = 0;
  orgl::S_FLOAT_VECTOR4 position{0, 0, 0, 1};
  orgl::S_FLOAT_VECTOR4 velocity{0, 0, 0, 0};
};

// One of the battle's 216 AI command records.
struct S_BATTLE_SOUND_AI {
  bool active = false;
  bool linkedInUse = false;
  u32 stateCode = 0;             // CAiCommand::GetStateCode
  f32 distanceSq[2] = {0, 0};    // to each player
};

class IBattleSoundWorld {
 public:
  virtual ~IBattleSoundWorld() = default;
  virtual u32 GetGameMode() = 0;
  virtual u32 GetResultCode() = 0;  // 8 undecided, below 5 decided
  virtual u32 GetStage() = 0;
  virtual u32 GetPlayerCount() = 0;  // player slots with a force
  virtual u32 GetListeningPlayer() = 0;
  virtual u64 GetBattleFlags() = 0;
  virtual u32 GetFlowState() = 0;
  virtual f32 GetBattleClock() = 0;                 // seconds
  virtual i32 GetEventMusicOverride(u32 i) = 0;     // i 0 or 1; -1 none
  virtual f32 GetScreenFadeOpacity() = 0;           // the screen fade's alpha, 0-255
  // False when the player has no character.
  virtual bool GetCharacter(u32 player, S_BATTLE_SOUND_CHARACTER* out) = 0;
  virtual bool HasAiCommand(u32 player) = 0;
  // CAiCommand::IsSpecialActionActive of the player's command.
  virtual bool IsSpecialActionActive(u32 player) = 0;
  virtual bool GetAiRecord(u32 index, S_BATTLE_SOUND_AI* out) = 0;
  // The scene camera of battle view `view`; false without one.
  virtual bool GetViewCamera(u32 view, orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) = 0;
  // The HUD state object's flag word bit 4; nothing without a HUD.
  virtual void SetHudCrowdBit(bool on) = 0;
};

// Answers of no battle: no players, no AI, an undecided result.
class CNoBattleSoundDirectorWorld : public IBattleSoundWorld {
 public:
  u32 GetGameMode() override { return 0; }
  u32 GetResultCode() override { return 8; }
  u32 GetStage() override { return 0; }
  u32 GetPlayerCount() override { return 0; }
  u32 GetListeningPlayer() override { return 0; }
  u64 GetBattleFlags() override { return 0; }
  u32 GetFlowState() override { return 0; }
  f32 GetBattleClock() override { return 0.0f; }
  i32 GetEventMusicOverride(u32) override { return -1; }
  f32 GetScreenFadeOpacity() override { return 0.0f; }
  bool GetCharacter(u32, S_BATTLE_SOUND_CHARACTER*) override { return false; }
  bool HasAiCommand(u32) override { return false; }
  bool IsSpecialActionActive(u32) override { return false; }
  bool GetAiRecord(u32, S_BATTLE_SOUND_AI*) override { return false; }
  bool GetViewCamera(u32, orgl::S_FLOAT_VECTOR4*, orgl::S_FLOAT_VECTOR4*) override { return false; }
  void SetHudCrowdBit(bool) override {}
};

// The sound objects the director drives.
class IBattleSoundOutput {
 public:
  virtual ~IBattleSoundOutput() = default;
  virtual bool IsPaused() = 0;
  virtual void PauseAll() = 0;
  virtual void ResumeAll(bool keepMuted) = 0;
  virtual void PauseVoice() = 0;
  virtual void ResumeVoice() = 0;
  virtual f32 GetAmbienceLevel() = 0;
  virtual void SetAmbienceLevel(f32 level) = 0;
  virtual u32 GetEffectLowPass() = 0;
  virtual void SetEffectLowPass(u32 hz) = 0;
  virtual u32 GetMusicLowPass() = 0;
  virtual void SetMusicLowPass(u32 hz) = 0;
  virtual void SetMusicVolume(f32 level, u32 fadeMs) = 0;
  virtual void PlayBgm(u32 track, u32 variant, bool fromStart) = 0;
  virtual i32 GetPlayingKey() = 0;  // -1 silent
  virtual bool IsMusicRequestWaiting() = 0;
  virtual u32 TrackClass(u32 track) = 0;
  virtual u32 PlaySe(u32 id) = 0;  // handle, 0 refused
  virtual bool IsSePlaying(u32 handle) = 0;
  virtual void SetSeVolume(u32 handle, f32 volume) = 0;  // remembered
  virtual void FadeOutSe(u32 handle, u32 frames) = 0;
  virtual void SetListener(u32 index, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& velocity,
                           const orgl::S_FLOAT_VECTOR4& front, const orgl::S_FLOAT_VECTOR4& top) = 0;
  virtual void SetListenerTransform(const orgl::S_FLOAT_MATRIX44& m) = 0;
  virtual void UpdateAreaOneShots() = 0;
};

// Binds the global sound manager, music player and voice player.
class CGlobalBattleSoundOutput : public IBattleSoundOutput {
 public:
  bool IsPaused() override;
  void PauseAll() override;
  void ResumeAll(bool keepMuted) override;
  void PauseVoice() override;
  void ResumeVoice() override;
  f32 GetAmbienceLevel() override;
  void SetAmbienceLevel(f32 level) override;
  u32 GetEffectLowPass() override;
  void SetEffectLowPass(u32 hz) override;
  u32 GetMusicLowPass() override;
  void SetMusicLowPass(u32 hz) override;
  void SetMusicVolume(f32 level, u32 fadeMs) override;
  void PlayBgm(u32 track, u32 variant, bool fromStart) override;
  i32 GetPlayingKey() override;
  bool IsMusicRequestWaiting() override;
  u32 TrackClass(u32 track) override;
  u32 PlaySe(u32 id) override;
  bool IsSePlaying(u32 handle) override;
  void SetSeVolume(u32 handle, f32 volume) override;
  void FadeOutSe(u32 handle, u32 frames) override;
  void SetListener(u32 index, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& velocity,
                   const orgl::S_FLOAT_VECTOR4& front, const orgl::S_FLOAT_VECTOR4& top) override;
  void SetListenerTransform(const orgl::S_FLOAT_MATRIX44& m) override;
  void UpdateAreaOneShots() override;
};

// One ambience loop (crowd or low life).
struct S_BATTLE_SOUND_LOOP {
  u32 key = 0;
  f32 level = 0.0f;
  f32 step = 0.0f;
  u32 updatesLeft = 0;
  u32 handle = 0;
};

// A low-pass ramp; the last update lands on the target.
struct S_LOW_PASS_RAMP {
  u32 target = 24000;
  i32 step = 0;
  i32 updatesLeft = 0;
};

struct S_SOUND_MOOD {
  f32 musicLevel;
  f32 musicFade;  // frames
  f32 ambience;
  f32 ambienceRamp;  // frames
  u32 relative;
};

class CBattleSoundDirector {
 public:
  static constexpr u32 kAiRecords = 216;
  static constexpr u32 kAiSlice = 21;
  static constexpr u32 kRing = 10;
  static constexpr u32 kSpecialTrack = 121;
  static constexpr i32 kSpecialKey = 1210;
  static constexpr u32 kLowLifeLoop = 19;
  static constexpr u32 kLoopRamp = 180;
  static constexpr f32 kCrowdRangeSq = 9000000.0f;
  static const S_SOUND_MOOD kMoods[8];

  CBattleSoundDirector(IBattleSoundWorld* world, IBattleSoundOutput* output);

  void UpdateBattleSound(f32 step);
  // The music level's control over the screen fade: `frames` of 0 or more
  // start a countdown of that many frames (-1 starts none); while it runs,
  // the music level follows the inverse of the screen fade (the mood's
  // level times 1 - opacity / 255), counted down by `factor`, and its end
  // gives the mood's level back.
  void UpdateMusicFade(f32 factor, i32 frames);
  f32 GetMusicFadeFrames() const { return m_musicFadeFrames; }
  u32 GetMusicFadeUpdates() const { return m_musicFadeUpdates; }
  void PauseAllSound(bool withVoice);
  void ResumeAllSound(bool keepMuted);
  void ResetBattleSound();
  void ResetCrowdCount();
  void ForgetSpecialMusic();

  void SetAmbienceTarget(f32 level, u32 frames);
  void MusicLowPassTo(u32 hz, u32 updates);
  void EffectLowPassTo(u32 hz, u32 updates);
  void SetListenerFromView(u32 index, u32 player, const orgl::S_FLOAT_VECTOR4* eye,
                           const orgl::S_FLOAT_VECTOR4* target);
  void PlaceListeners();
  void StopCrowdLoop();
  void UpdateSoundMood(f32 step, i32 crowd);
  void UpdateBattleMusic();
  void UpdateDangerFilter();
  void UpdateLowLifeSound(bool musicFlag, bool effectFlag);
  void UpdateCrowdLoop(u32 crowd);
  u32 ChooseSoundMood(i32 crowd);
  void ApplySoundMood(u32 mood);
  static bool IsCalmAction(u16 actionKind);
  // 0-4 of one character (4: no danger).
  static u32 DangerOf(const S_BATTLE_SOUND_CHARACTER& c);
  // Life muffling 0-1; a maximum life of 0 counts as full life.
  static f64 LifeMuffling(i32 life, i32 maxLife);

  u32 GetMood() const { return m_mood; }
  f32 GetMusicLevel() const { return m_musicLevel; }
  f32 GetAmbienceTarget() const { return m_ambienceTarget; }
  u32 GetDangerLevel() const { return m_dangerLevel; }
  u32 GetRingPosition() const { return m_ringPos; }
  const S_BATTLE_SOUND_LOOP& GetCrowdLoop() const { return m_crowd; }
  const S_BATTLE_SOUND_LOOP& GetLowLifeLoop() const { return m_lowLife; }
  const S_LOW_PASS_RAMP& GetMusicRamp() const { return m_musicRamp; }
  const S_LOW_PASS_RAMP& GetEffectRamp() const { return m_effectRamp; }
  i32 GetSpecialKey() const { return m_specialKey; }
  i32 GetResumeKey() const { return m_resumeKey; }
  f32 GetMoodTimer() const { return m_moodTimer; }
  u32 GetAmbienceUpdatesLeft() const { return m_ambienceLeft; }
  // The crowd of the last update (the larger player's ring sum).
  u32 GetLastCrowd() const { return m_lastCrowd; }

 private:
  u32 CountCrowd();
  void RunRamp(S_LOW_PASS_RAMP& ramp, bool music);
  static void AimRamp(S_LOW_PASS_RAMP& ramp, u32 current, u32 hz, u32 updates, u32* setCurrent);
  void StepLoop(S_BATTLE_SOUND_LOOP& loop, u32 id);

  IBattleSoundWorld* m_world;
  IBattleSoundOutput* m_out;
  f32 m_moodTimer = 0.0f;
  u32 m_moodRequest = 0;
  u32 m_mood = 0;
  f32 m_musicLevel = 0.7f;
  f32 m_ambienceTarget = 1.0f;
  f32 m_ambienceStep = 0.0f;
  u32 m_ambienceLeft = 0;
  S_LOW_PASS_RAMP m_musicRamp;
  S_LOW_PASS_RAMP m_effectRamp;
  u32 m_effectFirstChange = 1;
  u32 m_dangerLevel = 4;
  S_BATTLE_SOUND_LOOP m_crowd;
  S_BATTLE_SOUND_LOOP m_lowLife;
  u32 m_rings[2][kRing] = {};
  u32 m_ringPos = 0;
  u32 m_lastCrowd = 0;
  i32 m_specialKey = -1;
  i32 m_resumeKey = -1;
  u32 m_specialFromStart = 0;
  f32 m_variantTimer = 0.0f;
  f32 m_variantClockStart = 0.0f;
  f32 m_musicFadeFrames = 0.0f;  // the music fade's countdown; 0: none runs
  u32 m_musicFadeUpdates = 0;    // calls of UpdateMusicFade
};

// The game's one director over the global sound objects and the battle
// world handed over by SetBattleSoundWorld (null: no battle).
void SetBattleSoundWorld(IBattleSoundWorld* world);
CBattleSoundDirector& BattleSoundDirector();

void UpdateBattleSound(f32 step);
void UpdateMusicFade(f32 factor, i32 frames);
void PauseAllSound(bool withVoice);
void ResumeAllSound(bool keepMuted);
void ResetBattleSound();
void ResetCrowdCount();
void ForgetSpecialMusic();
