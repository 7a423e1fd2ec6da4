// The menu screens' calls (g_MenuServices).
#include "app/adapters/menu.h"

#include "app/app_window.h"
#include "app/flow_state_manager.h"
#include "app/input_mapper.h"
#include "app/pad_input.h"
#include "game/audio/voice_player.h"
#include "game/render/map_renderer.h"
#include "game/render/orbit_camera.h"

namespace adapters {

// The decide button, the voice and the keyboard (the input mapper's) are connected; the custom chara's portrait
// waits for its picture and the graphics settings' refresh for the scene
// root's (null: none drawn, nothing refreshed). Each menu issue adds its
// entries here.
SMenuServices MenuServices() {
  SMenuServices m{};
  m.decideButtonMask = [] { return DecideButtonMask; };
  m.stopVoice = [](u32 channel, u32 fadeMs, u32 flush) {
    if (g_pVoicePlayer) g_pVoicePlayer->Stop(channel, fadeMs, flush != 0);
  };
  m.isKeyDown = [](u32 code) {
    const CKeyboard* keyboard = g_pInputMapper ? g_pInputMapper->GetKeyboard() : nullptr;
    return keyboard && keyboard->IsDown(code);
  };
  m.anyKeyDown = [] {
    const CKeyboard* keyboard = g_pInputMapper ? g_pInputMapper->GetKeyboard() : nullptr;
    return keyboard && keyboard->AnyDown();
  };
  m.keySlotCode = [](u32 slot) { return GetKeySlotCode(slot); };
  // The battle-entry screen's camera flights go to the war map's orbit
  // camera; the icon entries wait for the map road (null: icons unchanged).
  m.moveMapCamera = [](f32 x, f32 y, f32 z, f32 seconds) {
    COrbitCamera* camera = GetMapOrbitCamera();
    if (!camera) return false;
    camera->SetOrbitTarget(orgl::S_FLOAT_VECTOR4{x, y, z, 1.0f}, 0.0f, seconds);
    return true;
  };
  // Quit from the title: the application's exit flag, then the game's quit.
  m.quitFromTitle = [] {
    SetAppExitFlag(&g_AppWindow, 1);
    RequestQuit();
  };
  return m;
}

}  // namespace adapters
