#pragma once
// A recording field world for the story games' tests: one character with
// fixed position, second position and forward, and what the games asked of
// the world (actions, shakes, effects started and stopped). Install() fills
// the field world's roles of g_MiniGameServices (characters, effects,
// cameras, HUD) with `roles`; a test may fill more of their entries after
// it. One fake at a time.
#include <cassert>
#include <string>
#include <vector>

#include "game/minigame/minigame_role_fakes.h"

namespace talv::testing {

class CStoryWorldFake {
 public:
  struct Shake {
    u32 player, kind;
    f32 seconds, strength;
    const void* source;
    u32 flags, priority;
  };
  struct Effect {
    i32 record;
    SMiniGameVec3 at;
    u32 handle;
    bool alive;
    bool stopped;
  };

  SMiniGameVec3 position{100.0f, 0.0f, 200.0f};
  SMiniGameVec3 secondPosition{100.0f, 50.0f, 200.0f};
  SMiniGameVec3 forward{0.0f, 0.0f, 1.0f};
  std::vector<i32> actions;
  std::vector<Shake> shakes;
  std::vector<Effect> effects;
  // The character's motion as the barrage game reads it, set by the test.
  f32 motionTime = 0.0f;
  f32 motionLength = 1.0f;
  i32 playingMotion = -1;
  f32 motionSpeed = 0.0f;  // the last speed written
  std::vector<u32> shots;
  u32 actionCameras = 0;
  std::vector<std::string> announcements;
  u32 announcementCloses = 0;
  // The roles Install() sets (its input role is not set).
  ::test::MiniGameRoleFakes roles;

  // A stand-in character: the world answers for any pointer.
  CCharacter* Character() { return reinterpret_cast<CCharacter*>(&m_characterTag); }

  void Install() {
    s_world = this;
    ::test::MiniGameCharactersFake& characters = roles.characters;
    ::test::MiniGameEffectsFake& effects = roles.effects;
    ::test::MiniGameCamerasFake& cameras = roles.cameras;
    ::test::MiniGameHudFake& hud = roles.hud;
    characters.characterPosition = [](const CCharacter*) { return World().position; };
    characters.characterSecondPosition = [](const CCharacter*) { return World().secondPosition; };
    characters.characterForward = [](const CCharacter*) { return World().forward; };
    characters.requestAction = [](CCharacter*, i32 action) { World().actions.push_back(action); };
    cameras.startCameraShake = [](u32 player, u32 kind, f32 seconds, f32 strength, const void* source, u32 flags,
                                  u32 priority) {
      World().shakes.push_back({player, kind, seconds, strength, source, flags, priority});
    };
    effects.playEffect = [](i32 record, SMiniGameVec3 at) {
      auto& effects = World().effects;
      const u32 handle = static_cast<u32>(effects.size()) + 1;
      effects.push_back({record, at, handle, true, false});
      return handle;
    };
    effects.isEffectAlive = [](u32 handle) {
      const Effect* e = World().Find(handle);
      return e && e->alive;
    };
    effects.stopEffect = [](u32 handle) {
      Effect* e = World().Find(handle);
      assert(e && e->alive && "only live effects are stopped");
      e->alive = false;
      e->stopped = true;
    };
    characters.setMotionSpeed = [](CCharacter*, f32 speed) { World().motionSpeed = speed; };
    characters.motionTime = [](const CCharacter*) { return World().motionTime; };
    characters.motionLength = [](const CCharacter*) { return World().motionLength; };
    characters.playingMotion = [](const CCharacter*) { return World().playingMotion; };
    characters.fireShot = [](CCharacter*, u32 shot) {
      World().shots.push_back(shot);
      return true;
    };
    cameras.startActionCamera = [](CCharacter*) { ++World().actionCameras; };
    hud.showAnnouncement = [](const char* text, const f32 rect[4]) {
      assert(rect[0] == 480.0f && rect[1] == 546.0f && rect[2] == 1440.0f && rect[3] == 612.0f);
      World().announcements.emplace_back(text);
    };
    hud.closeAnnouncement = [] { ++World().announcementCloses; };
    g_MiniGameServices.characters = &characters;
    g_MiniGameServices.effects = &effects;
    g_MiniGameServices.cameras = &cameras;
    g_MiniGameServices.hud = &hud;
  }
  ~CStoryWorldFake() {
    if (s_world == this) s_world = nullptr;
    if (g_MiniGameServices.characters == &roles.characters) g_MiniGameServices = {g_MiniGameServices.input};
  }

  // The effects of `record` started so far.
  std::vector<Effect> Started(i32 record) const {
    std::vector<Effect> out;
    for (const Effect& e : effects)
      if (e.record == record) out.push_back(e);
    return out;
  }
  Effect* Find(u32 handle) { return handle >= 1 && handle <= effects.size() ? &effects[handle - 1] : nullptr; }

 private:
  static CStoryWorldFake& World() {
    assert(s_world && "a fake world is installed");
    return *s_world;
  }
  inline static CStoryWorldFake* s_world = nullptr;
  int m_characterTag = 0;
};

}  // namespace talv::testing
