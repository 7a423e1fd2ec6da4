#pragma once
// Stand-ins for what the HUD reads through g_HudServices, and the UI test
// base with the HUD sheet (group 2) loaded beside the common sheet.
#include <map>
#include <string>
#include <vector>

#include "game/battle/state/battle_state.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/parts/parts_test_support.h"

namespace talv::testing {

struct S_FAKE_UNIT {
  bool qualifies = true;
  bool removed = false;
  bool hasCharacter = true;
  SHudUnitLife life{1000, 800, 900, 0};
  u64 serial = 7;
  std::string name = "Unit";
};

class CFakeHudUnits : public IHudUnits {
 public:
  bool IsGaugeTarget(const CAiCommand* c) override { return Unit(c).qualifies; }
  bool IsRemoved(const CAiCommand* c) override { return Unit(c).removed; }
  bool ReadLife(const CAiCommand* c, SHudUnitLife* out) override {
    if (!Unit(c).hasCharacter) return false;
    *out = Unit(c).life;
    return true;
  }
  u64 GetSerial(const CAiCommand* c) override { return Unit(c).serial; }
  const char* GetDisplayName(const CAiCommand* c) override { return Unit(c).name.c_str(); }
  bool GetOfficerTroop(u32 officer, const SUiSpriteRecord** icon, u32* side, f32* x, f32* z) override {
    if (officer >= troops.size() || !troops[officer].exists) return false;
    *icon = troops[officer].icon;
    *side = troops[officer].side;
    *x = troops[officer].x;
    *z = troops[officer].z;
    return true;
  }

  // Commands are addresses into `units`.
  const CAiCommand* Command(u32 i) { return reinterpret_cast<const CAiCommand*>(&units[i]); }
  S_FAKE_UNIT& Unit(const CAiCommand* c) { return *reinterpret_cast<S_FAKE_UNIT*>(const_cast<CAiCommand*>(c)); }

  struct S_TROOP {
    bool exists = true;
    const SUiSpriteRecord* icon = nullptr;
    u32 side = 0;
    f32 x = 0, z = 0;
  };
  S_FAKE_UNIT units[4];
  std::vector<S_TROOP> troops;
};

class CFakeHudMap : public IHudBattleMap {
 public:
  bool IsVisible() override { return visible; }
  bool IsNormalMode() override { return normal; }
  void ProjectToMap(f32 x, f32 z, f32 out[2]) override {
    out[0] = x / 100.0f;
    out[1] = z / 100.0f;
  }
  void AddPointFlash(u32 point) override { flashes.push_back(point); }
  bool GetStagePoint(u32 point, f32* x, f32* z) override {
    if (!hasPoints) return false;
    *x = 100.0f * static_cast<f32>(point + 1);
    *z = 200.0f;
    return true;
  }
  bool visible = true, normal = true, hasPoints = true;
  std::vector<u32> flashes;
};

class CFakeHudBattle : public IHudBattle {
 public:
  bool HasEventSystem() override { return eventSystem; }
  bool IsPhaseActive() override { return ended; }
  bool TestHudStateBit() override { return hudStateBit; }
  bool GetFirstTimer(f32* t, f32* l) override {
    *t = timer;
    *l = limit;
    return hasTimer;
  }
  f32 GetResultClock() override { return resultClock; }
  bool IsPlayerResourceSetFlagged() override { return resourceSetFlagged; }
  bool IsHudSuppressed() override { return suppressed; }
  bool IsFieldEventBusy() override { return fieldBusy; }

  bool eventSystem = true, ended = false, hudStateBit = false, hasTimer = false;
  f32 timer = 0, limit = 0, resultClock = 0;
  bool resourceSetFlagged = false, suppressed = false, fieldBusy = false;
};

class CFakeHudEffects : public IHudEffects {
 public:
  void PlayAtOrigin(u32 effect, SHudEffect* out) override {
    played.push_back(effect);
    *out = SHudEffect{effect, 1, 0};
    alive = true;
  }
  bool IsAlive(const SHudEffect& e) override { return alive && e.serial != 0xFFFFFFFF; }
  void Release(const SHudEffect& e) override {
    released.push_back(e.id);
    alive = false;
  }
  bool alive = false;
  std::vector<u32> played, released;
};

class CFakeHudSpeakers : public IHudSpeakers {
 public:
  bool GetSpeaker(const CCharacter*, SHudSpeaker* out) override {
    *out = speaker;
    return known;
  }
  void SetSpeechTimer(CCharacter*, f32 seconds) override { speechTimer = seconds; }
  void EndSpeech(CCharacter*, f32 c) override {
    ended = true;
    endCooldown = c;
  }
  bool GetViewProjection(u32 player, f32 out[16]) override {
    if (player != 0) return false;
    for (int i = 0; i < 16; ++i) out[i] = viewProjection[i];
    return true;
  }
  f32 GetSpeechCooldown() override { return 8.0f; }

  bool known = true;
  SHudSpeaker speaker;
  // Identity, w 1: screen x = 960 + 960 x, y = 540 - 540 y, depth = z.
  f32 viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  f32 speechTimer = -5.0f;
  bool ended = false;
  f32 endCooldown = 0.0f;
};

// The services installed and the battle globals reset for each test.
struct S_HUD_FAKES {
  S_HUD_FAKES() {
    g_HudServices = S_HUD_SERVICES{&units, &map, &battle, &effects, &speakers};
    g_BattleGlobals = SBattleGlobals{};
    g_BattleGlobals.gameMode = 1;
  }
  ~S_HUD_FAKES() {
    g_HudServices = S_HUD_SERVICES{};
    g_BattleGlobals = SBattleGlobals{};
  }
  CFakeHudUnits units;
  CFakeHudMap map;
  CFakeHudBattle battle;
  CFakeHudEffects effects;
  CFakeHudSpeakers speakers;
};

inline constexpr u32 kHudSheetId = 17218;
inline constexpr u32 kWorldIconSheetId = 17220;

class HudDrawTest : public UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    if (HasFatalFailure()) return;
    // The HUD group: the HUD sheet and the world icons' sheet.
    S_UI_GROUP_FILE f[2];
    for (u32 i = 0; i < 2; ++i) {
      f[i].fileId = i == 0 ? kHudSheetId : kWorldIconSheetId;
      f[i].spriteCount = i == 0 ? 160 : 57;
      f[i].compressed = 1;
      files.Set(f[i].fileId, fixtures::WriteSheetFile(4, true));
    }
    ASSERT_TRUE(g_UiResourceGroups[2].Load(f, 2, nullptr));
    ASSERT_TRUE(g_UiResourceGroups[2].Poll());
  }
  S_HUD_FAKES fakes;
};

}  // namespace talv::testing
