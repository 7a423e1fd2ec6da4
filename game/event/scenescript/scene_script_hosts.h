#pragma once
// What the 2-D scene script player reaches outside itself, each behind a
// small interface so that tests can stand in for it: the sounds, voice and
// frame mode (ISceneScriptHost), the war map's camera, projection and 2-D
// script mode word (ISceneMapView). The game's own are returned by
// GetGameSceneScriptHost and GetGameSceneMapView. Main thread only.
#include "platform/types.h"

class ISceneScriptHost {
 public:
  // A plain sound effect (advance 0, skip 1).
  virtual void PlaySe(u32 id) = 0;
  // CSeManager::Play; the handle of the started effect, 0 when none.
  virtual u32 PlaySeWithHandle(u32 id) = 0;
  virtual void StopAllSe() = 0;
  virtual void CancelVoice() = 0;
  // The flow manager's frame-mode word: 1 = 60 frames a second, 2 = 30.
  virtual u32 FrameMode() = 0;

 protected:
  ~ISceneScriptHost() = default;
};

class ISceneMapView {
 public:
  // The war map hands out its orbit camera.
  virtual bool HasCamera() = 0;
  virtual void SetOrbitTarget(const f32 target[4], f32 distance, f32 seconds) = 0;
  virtual void SetOrbitAngles(f32 yaw, f32 pitch, f32 seconds) = 0;
  // The world point on the 1920 x 1080 virtual screen; false without a
  // renderer, behind the camera or off the screen.
  [[nodiscard]] virtual bool Project(const f32 point[4], f32 out[2]) = 0;
  // The renderer's 2-D script mode word (2 while a script is started).
  virtual void SetScriptMode(u32 mode) = 0;

 protected:
  ~ISceneMapView() = default;
};

ISceneScriptHost* GetGameSceneScriptHost();
ISceneMapView* GetGameSceneMapView();
