/*
 * Passes the script player's requests on to the game's global sound, voice, camera and renderer
 * services. The sound manager, voice player, camera and renderer are looked up on each call
 * instead of being kept, so they may come and go between frames; while one of them is missing, its
 * calls do nothing or return 0 or false. Neither object has state of its own.
 */
#include "game/event/scenescript/scene_script_hosts.h"

#include "engine/gfx/device.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_system.h"
#include "game/audio/voice_player.h"
#include "game/event/event_services.h"
#include "game/render/map_renderer.h"

namespace {

constexpr f32 kScreenWidth = 1920.0f, kScreenHeight = 1080.0f;

class CGameSceneScriptHost final : public ISceneScriptHost {
 public:
  // The :: is needed, since this member hides the global function of the same name.
  void PlaySe(u32 id) override { ::PlaySe(id, 1.0f); }
  u32 PlaySeWithHandle(u32 id) override {
    u32 handle = 0;
    if (g_pSeManager) (void)g_pSeManager->Play(id, &handle);
    return handle;
  }
  void StopAllSe() override {
    if (g_pSeManager) g_pSeManager->StopAll();
  }
  void CancelVoice() override {
    if (g_pVoicePlayer) g_pVoicePlayer->Cancel();
  }
  u32 FrameMode() override { return EventFrameMode(); }
};

class CGameSceneMapView final : public ISceneMapView {
 public:
  bool HasCamera() override { return GetMapOrbitCamera() != nullptr; }
  void SetOrbitTarget(const f32 target[4], f32 distance, f32 seconds) override {
    if (COrbitCamera* camera = GetMapOrbitCamera())
      camera->SetOrbitTarget({target[0], target[1], target[2], target[3]}, distance, seconds);
  }
  void SetOrbitAngles(f32 yaw, f32 pitch, f32 seconds) override {
    if (COrbitCamera* camera = GetMapOrbitCamera()) camera->StartAngleMove(yaw, pitch, seconds);
  }
  bool Project(const f32 point[4], f32 out[2]) override {
    const CMapRenderer* renderer = g_pMapRenderer;
    i32 pixel[2];
    // On false, out is left unwritten, so read it only after true.
    if (!renderer || !renderer->ProjectToScreen(pixel, {point[0], point[1], point[2], point[3]}, 0, 0)) return false;
    // Back-buffer pixels to the 1920 x 1080 virtual screen.
    const orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
    // A missing device or a zero size counts as 1920 x 1080, which also keeps the divisions below
    // valid. Pixel 640 on a 1280-wide back buffer becomes 640 * (1920 / 1280) = 960.
    const f32 width = device && device->GetWidth() ? static_cast<f32>(device->GetWidth()) : kScreenWidth;
    const f32 height = device && device->GetHeight() ? static_cast<f32>(device->GetHeight()) : kScreenHeight;
    out[0] = static_cast<f32>(pixel[0]) * (kScreenWidth / width);
    out[1] = static_cast<f32>(pixel[1]) * (kScreenHeight / height);
    return true;
  }
  void SetScriptMode(u32 mode) override {
    if (g_pMapRenderer) g_pMapRenderer->scriptMode = mode;
  }
};

}  // namespace

ISceneScriptHost* GetGameSceneScriptHost() {
  static CGameSceneScriptHost host;
  return &host;
}

ISceneMapView* GetGameSceneMapView() {
  static CGameSceneMapView view;
  return &view;
}
