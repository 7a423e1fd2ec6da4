/*
 * The fakes log the calls a scene script player makes into public vectors and counters, and answer
 * its queries from public fields that a test sets beforehand. The page fake is reached through the
 * global event services, so SceneScriptServices::Install has to run before anything looks it up
 * there. Install stores the raw pointer it is given, so the fake must outlive its use, up to
 * Remove.
 */
#pragma once
// Stand-ins for the 2-D scene script player's tests and fuzz target: the
// sounds and frame mode, the war map's camera and projection, the war-map
// page family, and the pad words.
#include <vector>

#include "game/event/event_services.h"
#include "game/event/scene/fake_music_player.h"
#include "game/event/scenescript/scene_script_player.h"
#include "game/event/event_role_fakes.h"

namespace talv::testing {

class CFakeSceneHost final : public ISceneScriptHost {
 public:
  void PlaySe(u32 id) override { se.push_back(id); }
  u32 PlaySeWithHandle(u32 id) override {
    handled.push_back(id);
    // The handle is the count after the push, so the first sound gets 1 and 0 is not handed out.
    return static_cast<u32>(handled.size());
  }
  void StopAllSe() override { ++stopAlls; }
  void CancelVoice() override { ++voiceCancels; }
  u32 FrameMode() override { return frameMode; }

  std::vector<u32> se, handled;
  int stopAlls = 0, voiceCancels = 0;
  u32 frameMode = 1;
};

class CFakeSceneMapView final : public ISceneMapView {
 public:
  struct Move {
    f32 target[4];
    f32 distance, yaw, pitch, seconds;
  };
  bool HasCamera() override { return camera; }
  void SetOrbitTarget(const f32 target[4], f32 distance, f32 seconds) override {
    // Yaw and pitch stay 0 until SetOrbitAngles fills them into this same entry.
    Move m{{target[0], target[1], target[2], target[3]}, distance, 0.0f, 0.0f, seconds};
    moves.push_back(m);
  }
  void SetOrbitAngles(f32 yaw, f32 pitch, f32 seconds) override {
    // Angles sent before any target are dropped along with their seconds. A second call after one
    // target overwrites the angles but still adds to angleSeconds.
    if (moves.empty()) return;
    moves.back().yaw = yaw, moves.back().pitch = pitch;
    angleSeconds.push_back(seconds);
  }
  // A flat projection: world x, z straight onto the screen.
  bool Project(const f32 point[4], f32 out[2]) override {
    if (!projects) return false;
    out[0] = point[0], out[1] = point[2];
    return true;
  }
  void SetScriptMode(u32 m) override { mode = m; }

  bool camera = true;
  bool projects = true;
  u32 mode = 0;
  std::vector<Move> moves;
  std::vector<f32> angleSeconds;
};

class CFakeWarMapPages final : public IEventWarMapPages {
 public:
  bool IsPageHidden() override { return hidden; }
  // Each query uses up one frame: openingFrames = 2 answers true, true, then false. The first test
  // keeps the count from going below zero.
  bool IsPageOpening() override { return openingFrames > 0 && openingFrames-- > 0; }
  void OpenPage() override { ++opens, hidden = false; }
  void ShowPage() override { ++shows; }
  void SetPageParam(u32 id, u32 value) override { params.push_back({id, value}); }
  void InitPinLayer(u32 value) override { layerValue = static_cast<i32>(value); }
  void SetPlate(u32 a, u32 va, u32 b, u32 vb) override { plate = {a, va, b, vb}; }
  void DrawPinLayer(u8, u32) override { ++layerDraws; }
  void DrawPin(u32 id, u32 mode, f32 x, f32 y, u8, u32) override { pins.push_back({id, mode, x, y}); }

  struct Pin {
    u32 id, mode;
    f32 x, y;
  };
  bool hidden = true;
  int openingFrames = 0;
  int opens = 0, shows = 0, layerDraws = 0;
  i32 layerValue = -1;
  std::vector<std::vector<u32>> params;
  std::vector<u32> plate;
  std::vector<Pin> pins;
};

// Pad 1's pressed word and the page family through g_EventServices.
struct SceneScriptServices {
  static inline test::EventRoleFakes s_eventFakes;
  static inline u32 pressed = 0;
  static inline CFakeWarMapPages* pages = nullptr;
  static void Install(CFakeWarMapPages* fakePages) {
    pressed = 0;
    pages = fakePages;
    s_eventFakes.Reset();
    // The lambdas capture nothing and read the statics on each call, so a test can change
    // `pressed` after Install. Only player 0 sees it.
    s_eventFakes.shell.pressedButtons = [](u32 player) { return player == 0 ? pressed : 0u; };
    s_eventFakes.menus.warMapPages = []() -> IEventWarMapPages* { return pages; };
    g_EventServices.menus = &s_eventFakes.menus;
  }
  static void Remove() {
    // This empties the whole services struct, not just the menus entry set by Install.
    g_EventServices = S_EVENT_SERVICES{};
    pages = nullptr;
  }
};

}  // namespace talv::testing
