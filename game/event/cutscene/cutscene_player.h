#pragma once
// The in-battle cutscene: the battle keeps simulating and is drawn through
// the player's own battle view while the player drives the camera (a fixed
// eye and target, a camera motion of the cutscene motion file placed onto
// the header's view direction, or the stage's per-cut key pairs), fades the
// screen and the sound at the ends and at cut changes, and may draw markers
// over the battle's characters. One player exists: the battle world's,
// made and destroyed with the world (on the battle loader's thread) and
// played on the main thread; the world points at it while the cutscene
// state runs.
#include <climits>

#include "engine/core/maths.h"
#include "game/event/cutscene/camera_shake.h"
#include "game/event/scene/event_screen_overlay.h"
#include "game/event/scene/event_stage_loader.h"
#include "game/event/scene/scene_motion_bank.h"
#include "game/render/battle_view.h"
#include "game/render/environment_set.h"
#include "game/render/scene_camera.h"
#include "platform/types.h"

namespace orgl {
struct S_SORT_ARRAY;
class IMemoryAllocator;
}  // namespace orgl
class CCharacter;

// One cutscene as battle events describe it (copied whole; 20 bytes).
struct SCutsceneHeader {
  u16 eye[3] = {};
  u16 target[3] = {0, 0, 500};
  u16 length = 0;         // frames; 0: nothing to play
  u16 stageSequence = 0;  // stage event sequence + 1; 0: none
  u8 cameraMotion = 0;    // motion + 1; 0 fixed camera; kKeepCamera or more: the view's camera
  u8 markers = 0;         // non-zero: markers drawn, marked characters forced visible
  i8 markerRefresh = 0;   // above 0: the visibility pass runs even without markers
  u8 pad = 0;
};
static_assert(sizeof(SCutsceneHeader) == 20);

// The camera part: camera A unshaken, camera B the shaken copy the view
// gets; the camera motion (null: none) and its time.
struct CCutsceneCameraTrack {
  CSceneCamera cameraA;
  CSceneCamera cameraB;
  const SMotionHolder* motion = nullptr;
  f32 motionTime = 0.0f;  // seconds

  // Default cameras (16:9), no motion, time 0.
  void Reset();
};

class CCutscenePlayer {
 public:
  enum : u32 { kPlaying = 2, kSkipping = 3, kStopping = 4, kIdle = 5 };
  static constexpr u8 kKeepCamera = 14;
  static constexpr i32 kOpenCut = INT_MAX;
  static constexpr u32 kCuts = 3;
  static constexpr u32 kMarkerCapacity = 512;
  static constexpr i32 kFadeFrames = 30;
  static constexpr i32 kSkipFadeFrames = 10;
  static constexpr f32 kFieldOfView = 0.6981317f;  // 40 degrees
  static constexpr f32 kNear = 64.0f;
  static constexpr f32 kFar = 100000.0f;
  static constexpr f32 kAspect = 1.7777778f;

  // Per cut: eye start, target start, eye end, target end (w 1).
  struct SCutKeys {
    orgl::S_FLOAT_VECTOR4 eyeStart, targetStart, eyeEnd, targetEnd;
  };

  // `allocator` holds the marker list and the motion bank's files (null:
  // the game data's main heap); `stages` builds the loader's own stage
  // (null: the game's road).
  explicit CCutscenePlayer(orgl::IMemoryAllocator* allocator = nullptr, IEventStageBuilder* stages = nullptr);
  ~CCutscenePlayer();
  CCutscenePlayer(const CCutscenePlayer&) = delete;
  CCutscenePlayer& operator=(const CCutscenePlayer&) = delete;

  // Starts the header's cutscene; false for length 0 (idle, nothing
  // touched), a view that cannot be made or a marker list that cannot.
  [[nodiscard]] bool Start();
  bool Update(f32 step);
  bool IsFinished() const { return m_endFrame >= 0 && m_frame >= m_endFrame; }
  // The 10-frame fade-out; only while playing.
  void Skip();
  // Ends the cutscene and gives the battle back.
  void Stop();
  void Draw();
  void Draw2D();
  // The stage's event camera: three cut lengths in frames (negative counts
  // as 0); the camera keys are written with SetCutKeys.
  void SetCutTimes(i16 a, i16 b, i16 c);
  void SetCutKeys(u32 cut, const SCutKeys& keys);

  // Internal steps, public for the state's tests.
  void ResetTimeline();
  bool UpdateFades(f32 step);
  void UpdateCamera(f32 step);
  bool AdvanceTime(f32 step);
  void PlayCameraMotion(u32 motion, i32 startFrame);
  void SetCameraMotion(const SMotionHolder* motion, i32 startFrame);
  void CollectMarkers();
  void DrawMarkers();
  void UpdateCharaVisibility();

  SCutsceneHeader& Header() { return m_header; }
  const SCutsceneHeader& Header() const { return m_header; }
  u32 GetState() const { return m_state; }
  i32 GetFrame() const { return m_frame; }
  f32 GetTime() const { return m_time; }
  void SetSpeed(f32 speed) { m_speed = speed; }
  i32 GetEndFrame() const { return m_endFrame; }
  i32 GetCut() const { return m_cut; }
  i32 GetCutEnd(u32 cut) const { return m_cutEnds[cut < kCuts ? cut : kCuts - 1]; }
  f32 GetFadeTimer() const { return m_fadeTimer; }
  bool IsExternallyTimed() const { return m_externallyTimed != 0; }
  void ClearExternallyTimed() { m_externallyTimed = 0; }
  // The sound factor UpdateFades and Stop last handed on.
  f32 GetSoundFactor() const { return m_soundFactor; }
  const CCutsceneCameraTrack& GetTrack() const { return m_track; }
  const orgl::S_FLOAT_MATRIX44& GetMotionRotation() const { return m_motionRotation; }
  const CCameraShake& GetShake() const { return m_shake; }
  CBattleView& GetView() { return m_view; }
  const orgl::S_SORT_ARRAY* GetMarkerList() const { return m_markerList; }
  CSceneMotionBank& GetMotionBank() { return m_motions; }
  CEventStageLoader& GetStageLoader() { return m_stageLoader; }
  bool IsViewReady() const { return m_viewReady != 0; }

 private:
  i32 FramesPerSecond() const;
  f32 FramePeriod() const;
  // The frame the current cut started at.
  i32 CutStart() const { return m_cut > 0 ? m_cutEnds[m_cut - 1] : 0; }
  // The cut's end; past the last cut the end is open.
  i32 CutEndOf(i32 cut) const { return cut < static_cast<i32>(kCuts) ? m_cutEnds[cut] : kOpenCut; }
  void SetSoundFactor(f32 factor);
  void SyncViewToCameraB();
  // The force-draw bit off every visual the cutscene forced on.
  void ClearForcedDraws();
  void FreeMarkerList();

  SCutsceneHeader m_header;
  u32 m_state = kIdle;
  i32 m_frame = 0;
  f32 m_time = 0.0f;
  f32 m_speed = 1.0f;
  i32 m_endFrame = -1;
  i32 m_cut = 0;
  f32 m_fadeTimer = 0.0f;
  i32 m_cutEnds[kCuts] = {kOpenCut, kOpenCut, kOpenCut};
  CCutsceneCameraTrack m_track;
  orgl::S_FLOAT_VECTOR4 m_baseEye{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_baseTarget{0.0f, 0.0f, 500.0f, 1.0f};
  CCameraShake m_shake;
  orgl::S_FLOAT_MATRIX44 m_motionRotation;
  CBattleView m_view;
  f32 m_environment[kEnvironmentRecordFloats] = {};
  u32 m_firstFrameDone = 0;
  CSceneMotionBank m_motions;
  CEventStageLoader m_stageLoader;
  CEventScreenOverlay m_overlay;
  orgl::S_SORT_ARRAY* m_markerList = nullptr;
  orgl::IMemoryAllocator* m_markerHeap = nullptr;
  u8 m_externallyTimed = 0;
  SCutKeys m_cutKeys[kCuts] = {};
  orgl::IMemoryAllocator* m_allocator;
  u32 m_viewReady = 0;
  f32 m_soundFactor = 1.0f;
};
