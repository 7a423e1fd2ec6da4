#pragma once
// The event's sound effects: up to 128 kept by slot so that later commands
// can fade, stop or pan them, sounds that follow an actor's bone, the 3-D
// listener at the event camera, the stage's layout sound, and the sound
// commands of the event script that drive them. Sounds go through the
// game's sound-effect manager (g_pSeManager); without one nothing plays.
#include "engine/core/maths.h"
#include "game/event/scene/event_script.h"
#include "platform/types.h"

// What the table needs of the event scene: filled by the scene with its
// actors and event camera.
class IEventSoundHost {
 public:
  virtual ~IEventSoundHost() = default;
  // Non-zero while the event is being skipped: stops cut instead of fading.
  virtual u32 GetSkipState() = 0;
  // 30 or 60, by the game's frame mode.
  virtual u32 GetFramesPerSecond() = 0;
  // The world position (w = 1) of an actor's attachment point; false when
  // the actor has no loaded model.
  virtual bool GetActorBonePosition(i32 actor, u32 bone, orgl::S_FLOAT_VECTOR4* out) = 0;
  // The event camera's eye and target; false when there is no camera.
  virtual bool GetCameraEyeTarget(orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) = 0;
};

class CEventSoundTable {
 public:
  static constexpr u32 kSlots = 128;
  static constexpr u32 kCategories = 20;
  static constexpr u32 kMaxActors = 512;
  static constexpr u16 kNoSound = 0xFFFF;
  struct Entry {
    u32 handle = 0;  // 0: free
    i32 actor = -1;  // -1: does not follow an actor
    u32 bone = 0;
  };

  // The game sound id of (category, number); kNoSound for a category
  // outside 0..19 or a number negative as 16 bits.
  [[nodiscard]] static u16 SoundId(u32 category, u32 number);

  void Init(IEventSoundHost* owner);
  void Play(i32 slot, u32 number, f32 volume, u32 ignored, u32 category);
  void PlayAtActor(i32 slot, u32 bone, u32 number, i32 actor, bool follow, u32 category);
  void PlayAtPoint(i32 slot, u32 number, i32 x, i32 y, i32 z, u32 category);
  void Stop(i32 slot, f32 seconds);
  void SetPan(i32 slot, f32 pan);
  void StopAll();
  void SetListenerMode(u32 mode) { m_listenerMode = mode & 0xFFFF; }
  void FadeLayoutSound(bool on, u32 frames);
  // Once a frame: followed sounds move with their actors, the listener with
  // the camera.
  bool Update();

  const Entry& GetEntry(u32 slot) const { return m_entries[slot]; }
  u32 GetListenerMode() const { return m_listenerMode; }

 private:
  void Keep(i32 slot, u32 handle, i32 actor, u32 bone);
  u32 FramesPerSecond() const;

  IEventSoundHost* m_owner = nullptr;
  Entry m_entries[kSlots];
  u32 m_listenerMode = 0;
};

// Runs sound command 100, 110, 190, 200, 210, 330, 340 or 540 on `table`.
// False (stop the pass) when the command carries fewer cells than it reads.
// 150 (music variant) and 690 (channel music) go to the music side (the
// scene): here they return true without acting.
[[nodiscard]] bool RunEventSoundCommand(CEventSoundTable* table, const EventScriptCall& call);

// What the music commands need of the event scene.
class IEventMusicHost {
 public:
  virtual ~IEventMusicHost() = default;
  // True once the event's music pack is open.
  virtual bool IsMusicReady() = 0;
  // Holds the scene clock until stream channel `channel` plays.
  virtual void WaitForMusic(u32 channel) = 0;
};

// Command 690: entry `track` of the event's music pack on the context's
// music channel, the clock held until it plays; successive commands
// alternate between channels 1 and 2. Nothing while the pack is not open.
void RunEventChannelMusic(CEventScriptContext* context, IEventMusicHost* host, u32 track);

// The music player as the music commands use it; the game's one
// (GetGameMusicPlayer) goes to g_pBgmPlayer, tests install their own.
class IEventMusicPlayer {
 public:
  virtual ~IEventMusicPlayer() = default;
  // PlayBgm: from the start or, for a track heard before, a random point.
  virtual void Play(u32 track, u32 variant, bool fromStart) = 0;
  // A full request with a fade-in.
  virtual void PlayRequest(u32 track, u32 variant, bool randomAllowed, bool restart, u32 fadeInMs) = 0;
  virtual void Stop(u32 fadeMs) = 0;
  // Track x 10 + variant, -1 when silent.
  virtual i32 GetPlayingTrack() = 0;
  // The music stream plays (IsBgmPlaying).
  virtual bool IsPlaying() = 0;
  virtual bool SetVariant(u32 variant) = 0;
  // 0-3; 0 for a track past the class table.
  virtual u32 TrackClass(u32 track) = 0;
  virtual i32 GetReservedTrack() = 0;
  virtual i32 GetSelectedTrack() = 0;
  virtual void PlayReservedTrack() = 0;
  virtual void PlaySelectedTrack() = 0;
  virtual void SetLastSceneTrack(u32 track) = 0;
};
IEventMusicPlayer* GetGameMusicPlayer();

// Commands 170 (play), 180 (stop) and 700 (stream music with a fade-in):
// played at once in the check and movie passes, recorded as the context's
// music request in the skip-check pass. False (stop the pass) when a
// required cell is missing. Track 255 is the saved music: the first such
// command remembers what plays, later ones resume it.
[[nodiscard]] bool RunEventMusicCommand(CEventScriptContext* context, IEventMusicPlayer* player, u32 requestWord,
                                        EventScriptPass pass, const EventScriptCall& call);

// Carries out the music request a skip-check pass recorded: kind 17 stops
// the music, kind 16 plays the track, kind 49 plays it with the recorded
// fade-in (255: the saved music). The request stays recorded.
void ApplyEventMusicRequest(CEventScriptContext* context, IEventMusicPlayer* player, u32 requestWord);
