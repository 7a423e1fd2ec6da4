/*
 * Replaces the HUD's services with fakes that answer from plain fields and record what they were
 * asked. The function entries capture nothing and reach the current test's SHudFakeWorld through
 * the pointer in HudFake(), which HudTest sets in SetUp and clears in ReleaseParts; calling an
 * entry that reads the world outside that span would dereference null. The battle's objects take a
 * second path: S_HUD_FAKES owns one fake of each interface and installs their addresses for as
 * long as it lives. In both, a test sets the answers first, runs the HUD code and then checks the
 * log or the recorded fields.
 */
#pragma once
// Fakes of everything the HUD reads through g_HudServices, and the test
// bases: the UI parts' set-up (font, common sheet in group 1) with the HUD
// sheet in group 2; HudTest adds the composite's text list, a clean battle
// flag word and options and recording service entries, HudDrawTest the world
// icons' sheet and the battle's objects.
#include <string>
#include <vector>

#include "game/battle/state/battle_state.h"
#include "game/data/game_options.h"
#include "game/hud/hud_common.h"
#include "game/hud/hud_role_fakes.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/parts/parts_test_support.h"

namespace talv::testing {

// What the fake services were asked and what they answer.
struct SHudFakeWorld {
  // One line for each logged call, in call order: the entry's name, then its arguments separated
  // by spaces. Tests compare these strings, so changing a format below breaks their expectations.
  std::vector<std::string> log;
  bool voiceBusy = false;
  bool voiceStreamBusy = false;
  bool voicePlaying = false;
  bool mapLarge = false;
  bool missionEndsBriefing = false;
  u32 onlineStatus = 0;
  u32 customBody = 0;
  const SUiSpriteRecord* icon = nullptr;
  SHudEventMarkerSet markerSet{};
  // The one index for which eventMarkerSet returns markerSet; others get null.
  u32 markerSetIndex = 0;
  // Both indexed by effect kind. They start at zero, so no effect counts as running until a test
  // sets a time.
  f32 remaining[14] = {};
  f32 total[14] = {};

  void Add(const std::string& s) { log.push_back(s); }
  // Compares whole lines, arguments included: "StopVoice" alone does not match "StopVoice 0 10 1".
  bool Has(const std::string& s) const {
    for (const std::string& l : log)
      if (l == s) return true;
    return false;
  }
  u32 Count(const std::string& s) const {
    u32 n = 0;
    for (const std::string& l : log) n += l == s;
    return n;
  }
};

// Returns a reference to the pointer itself so that the fixture can assign it. Being inline, the
// function shares one pointer among all the source files that include it.
inline SHudFakeWorld*& HudFake() {
  static SHudFakeWorld* world = nullptr;
  return world;
}

inline void FillFakeHudRoles(test::HudRoleFakes& f) {
  // Accepts each request but leaves voiceBusy and voicePlaying alone; a test that needs the voice
  // to be running sets them itself.
  f.sound.requestVoice = [](u32 c, i32 id) {
    HudFake()->Add("RequestVoice " + std::to_string(c) + " " + std::to_string(id));
    return true;
  };
  f.sound.stopVoice = [](u32 c, u32 fade, bool cancel) {
    HudFake()->Add("StopVoice " + std::to_string(c) + " " + std::to_string(fade) + " " + std::to_string(cancel));
    // Later polls see the voice gone, as after a real stop. voiceStreamBusy keeps its value.
    HudFake()->voiceBusy = HudFake()->voicePlaying = false;
  };
  f.sound.isVoiceBusy = [](u32) { return HudFake()->voiceBusy; };
  f.sound.isVoiceStreamBusy = [] { return HudFake()->voiceStreamBusy; };
  f.sound.isVoicePlaying = [](u32) { return HudFake()->voicePlaying; };
  // The time is logged in hundredths, so 0.5 appears as 50. Adding 0.5 before the cast rounds a
  // non-negative time to the nearest hundredth instead of down.
  f.sound.fadeInVoice = [](u32 c, f32 t) {
    HudFake()->Add("FadeInVoice " + std::to_string(c) + " " + std::to_string(static_cast<int>(t * 100 + 0.5f)));
  };
  f.sound.pauseAllSound = [](bool v) { HudFake()->Add(std::string("PauseAllSound ") + (v ? "1" : "0")); };
  f.sound.resumeAllSound = [] { HudFake()->Add("ResumeAllSound"); };
  f.gameData.personDisplayName = [](u32 person, char* out, u32 size) {
    const std::string name = "Person" + std::to_string(person);
    CTextPrinter::CopyText(out, size, name.c_str());
  };
  f.gameData.personIconImage = [](u32, u32) { return HudFake()->icon; };
  f.gameData.customBodyIndex = [](u32) { return HudFake()->customBody; };
  // Gives neighbouring entries different values, 10 for entry 0 and 13 for entry 3, so a test can
  // tell which was read. The cast wraps to 0 at entry 246.
  f.gameData.scenarioEntryByte = [](u32 n) { return static_cast<u8>(10 + n); };
  f.shell.onlineStatus = [] { return HudFake()->onlineStatus; };
  f.rules.expireIdleWindowTimers = [] { HudFake()->Add("ExpireIdleWindowTimers"); };
  // Logs the call and also changes the state, so isMapLargeMode agrees with the last enter or
  // leave.
  f.markers.enterMapLargeMode = [] {
    HudFake()->Add("EnterMapLargeMode");
    HudFake()->mapLarge = true;
  };
  f.markers.isMapLargeMode = [] { return HudFake()->mapLarge; };
  f.markers.leaveMapLargeMode = [] {
    HudFake()->Add("LeaveMapLargeMode");
    HudFake()->mapLarge = false;
  };
  // The casts cut off fractions: a width of 99.9 is logged as 99.
  f.markers.setMapRect = [](f32 x, f32 y, f32 w, f32 h) {
    HudFake()->Add("SetMapRect " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) +
                   " " + std::to_string(static_cast<int>(w)) + " " + std::to_string(static_cast<int>(h)));
  };
  auto xz = [](f32 x, f32 z) {
    return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(z));
  };
  // The marker lambdas below capture nothing, and such a lambda can use a static local but not an
  // automatic one. Hence this static copy of the formatter.
  static decltype(xz) s_xz = xz;
  f.markers.addMapMarker = [](f32 x, f32 z, u32 colour, u32 style) {
    HudFake()->Add("Marker " + s_xz(x, z) + " " + std::to_string(colour) + " " + std::to_string(style));
  };
  f.markers.addMapGrowingPing = [](f32 x, f32 z, u32 style) {
    HudFake()->Add("Grow " + s_xz(x, z) + " " + std::to_string(style));
  };
  f.markers.addMapShrinkingPing = [](f32 x, f32 z, u32 style) {
    HudFake()->Add("Shrink " + s_xz(x, z) + " " + std::to_string(style));
  };
  // Officers below 100 are on the field at (id x 10, id x 20), force id % 4.
  f.markers.officerMapPosition = [](u32 officer, f32* x, f32* z, u32* force) {
    // The outputs stay untouched on failure, so a caller must test the result before using them.
    if (officer >= 100) return false;
    *x = officer * 10.0f;
    *z = officer * 20.0f;
    *force = officer % 4;
    return true;
  };
  // Troops by lookup 0 at (id, 0), by lookup 1 at (0, id).
  f.markers.troopMapPosition = [](u32 troop, u32 lookup, f32* x, f32* z) {
    *x = lookup ? 0.0f : static_cast<f32>(troop);
    *z = lookup ? static_cast<f32>(troop) : 0.0f;
    return true;
  };
  // Force leaders at (force x 10, 0).
  f.markers.forceLeaderPosition = [](u32 force, f32* x, f32* z) {
    *x = force * 10.0f;
    *z = 0.0f;
    return true;
  };
  f.markers.setForceRoute = [](u32 force, f32 fx, f32 fz, f32 tx, f32 tz) {
    HudFake()->Add("Route " + std::to_string(force) + " " + s_xz(fx, fz) + " " + s_xz(tx, tz));
  };
  f.markers.setWorldMarkers = [](u32 list, u32 kind, const i32* values, u32 count) {
    std::string line = "World " + std::to_string(list) + " " + std::to_string(kind) + " ";
    // List 3 carries two values for each entry: a count of 2 reads four values and logs them as
    // "1,2,3,4". A count of 0 leaves the line ending in a space, which an expected string must
    // include.
    const u32 n = list == 3 ? count * 2 : count;
    for (u32 i = 0; i < n; ++i) line += (i ? "," : "") + std::to_string(values[i]);
    HudFake()->Add(line);
  };
  // Hands out the address of the world's own set, so a test may still edit it after the HUD code
  // has fetched it.
  f.markers.eventMarkerSet = [](u32 n) -> const SHudEventMarkerSet* {
    return n == HudFake()->markerSetIndex ? &HudFake()->markerSet : nullptr;
  };
  f.rules.startTargetFade = [] { HudFake()->Add("StartTargetFade"); };
  f.rules.missionEndsBriefingLayout = [] { return HudFake()->missionEndsBriefing; };
  // True for each kind below 14, even one whose times are zero; callers must look at the remaining
  // time to see whether it runs.
  f.rules.effectTimer = [](u32 k, f32* r, f32* t) {
    if (k >= 14) return false;
    *r = HudFake()->remaining[k];
    *t = HudFake()->total[k];
    return true;
  };
}

inline constexpr u32 kHudGroup = 2;

class HudTest : public UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    // A fatal assertion in the base set-up leaves only that function, so the failure has to be
    // checked before its groups are used.
    if (HasFatalFailure()) return;
    LoadGroup(kHudGroup, kHudSheetId, 167);
    HudFake() = &world;
    // Drops whatever an earlier test installed before the fakes are filled in.
    g_HudServices = SHudServices{};
    FillFakeHudRoles(test::ResetHudFakes());
    g_BattleGlobals.flags = 0;
    g_BattleGlobals.gameMode = 0;
    g_GameOptions.m_byte154 = 1;
    g_GameOptions.m_bytes161[1] = 1;
    // Taken from mainHeap and given back to the same heap in ReleaseParts.
    ASSERT_TRUE(CTextCapture::Alloc(&textList.capture, &mainHeap, 512));
  }
  void ReleaseParts() override {
    CTextCapture::Free(&textList.capture, &mainHeap);
    textList.owner = nullptr;
    g_HudServices = SHudServices{};
    // The world is a member of the fixture, so the pointer would dangle once the test object is
    // gone.
    HudFake() = nullptr;
    g_BattleGlobals.flags = 0;
  }
  const CUiResourceGroup* Hud() const { return &g_UiResourceGroups[kHudGroup]; }
  const CUiResourceGroup* Common() const { return &g_UiResourceGroups[1]; }

  // Fresh for each test, because the test framework builds a new fixture object every time; logs
  // and answers do not carry over.
  SHudFakeWorld world;
  SHudTextList textList;
};

struct S_FAKE_UNIT {
  bool qualifies = true;
  bool removed = false;
  bool hasCharacter = true;
  SHudUnitLife life{1000, 800, 900, 0};
  // All four units start with the same serial. A test that relies on telling units apart by serial
  // must change it.
  u64 serial = 7;
  std::string name = "Unit";
};

// Stands in for the battle's units by passing the address of an S_FAKE_UNIT off as a command and
// casting it back in Unit. Only pointers made by Command, with an index below 4, are valid here:
// each query dereferences its argument unchecked, so null or a real command is undefined
// behaviour.
class CFakeHudUnits : public test::HudUnitsDefaults {
 public:
  bool IsGaugeTarget(const CAiCommand* c) override { return Unit(c).qualifies; }
  bool IsRemoved(const CAiCommand* c) override { return Unit(c).removed; }
  bool ReadLife(const CAiCommand* c, SHudUnitLife* out) override {
    // The output is left as it was when the unit has no character.
    if (!Unit(c).hasCharacter) return false;
    *out = Unit(c).life;
    return true;
  }
  u64 GetSerial(const CAiCommand* c) override { return Unit(c).serial; }
  // The pointer stays valid only until the test changes that unit's name.
  const char* GetDisplayName(const CAiCommand* c) override { return Unit(c).name.c_str(); }
  bool GetOfficerTroop(u32 officer, const SUiSpriteRecord** icon, u32* side, f32* x, f32* z) override {
    // With `troops` empty at the start, each officer is refused until a test adds entries; the
    // vector is indexed by officer id.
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
  // A fixed array, so the addresses handed out as commands do not move.
  S_FAKE_UNIT units[4];
  std::vector<S_TROOP> troops;
};

class CFakeHudMap : public IHudBattleMap {
 public:
  bool IsVisible() override { return visible; }
  bool IsNormalMode() override { return normal; }
  // A plain scale by 1/100 keeps expectations easy to work out: stage point 2 lies at (300, 200)
  // and projects to (3, 2).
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
  // Answers from `ended`, so a test sets that field to make the phase count as active.
  bool IsPhaseActive() override { return ended; }
  bool TestHudStateBit() override { return hudStateBit; }
  // Writes both outputs even when it returns false, so values left there do not prove that a timer
  // exists.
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
  // Records the effect and turns on the one `alive` flag that all handles share; releasing any
  // effect therefore ends them all.
  void PlayAtOrigin(u32 effect, SHudEffect* out) override {
    played.push_back(effect);
    *out = SHudEffect{effect, 1, 0};
    alive = true;
  }
  // A handle with serial 0xFFFFFFFF is never alive, even while another effect plays.
  bool IsAlive(const SHudEffect& e) override { return alive && e.serial != 0xFFFFFFFF; }
  void Release(const SHudEffect& e) override {
    released.push_back(e.id);
    alive = false;
  }
  bool alive = false;
  std::vector<u32> played, released;
  // Hands back a default handle and records nothing, so `played` and `alive` do not show these
  // calls.
  void PlayOnScreen(u32 /*effect*/, u32 /*layer*/, const f32 /*screen*/[3], f32 /*emitterScale*/,
                    SHudEffect* out) override {
    *out = SHudEffect{};
  }
  void StopEmitters(const SHudEffect& /*effect*/) override {}
};

class CFakeHudSpeakers : public IHudSpeakers {
 public:
  // The character is ignored: each one gets the same speaker, which is written even when `known`
  // is false.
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
    // Only player 0 has a view; for others the matrix is left unwritten.
    if (player != 0) return false;
    for (int i = 0; i < 16; ++i) out[i] = viewProjection[i];
    return true;
  }
  f32 GetSpeechCooldown() override { return 8.0f; }

  bool known = true;
  SHudSpeaker speaker;
  // Identity, w 1: screen x = 960 + 960 x, y = 540 - 540 y, depth = z.
  f32 viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Keeps this negative start value until SetSpeechTimer is called, so a test can see whether the
  // timer was set.
  f32 speechTimer = -5.0f;
  bool ended = false;
  f32 endCooldown = 0.0f;
};

// The services installed and the battle globals reset for each test.
struct S_HUD_FAKES {
  // The fakes are members, so they exist before this body installs their addresses, and the
  // destructor's body removes those addresses before the members die.
  S_HUD_FAKES() {
    Install(&units, &map, &battle, &effects, &speakers);
    g_BattleGlobals = SBattleGlobals{};
    // Has to follow the reset, which would overwrite it.
    g_BattleGlobals.gameMode = 1;
  }
  ~S_HUD_FAKES() {
    Install(nullptr, nullptr, nullptr, nullptr, nullptr);
    g_BattleGlobals = SBattleGlobals{};
  }
  // Only the battle's objects: the function entries stay as they are.
  static void Install(IHudUnits* u, IHudBattleMap* m, IHudBattle* b, IHudEffects* e, IHudSpeakers* s) {
    g_HudServices.units = u;
    g_HudServices.battleMap = m;
    g_HudServices.battle = b;
    g_HudServices.effects = e;
    g_HudServices.speakers = s;
  }
  CFakeHudUnits units;
  CFakeHudMap map;
  CFakeHudBattle battle;
  CFakeHudEffects effects;
  CFakeHudSpeakers speakers;
};

inline constexpr u32 kWorldIconSheetId = 17220;

// Draws with both HUD sheets loaded as group 2. The fakes are a member, so they are installed when
// the fixture is built, before SetUp runs.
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
      // Each sheet's bytes are registered under its file id before Load asks for them.
      files.Set(f[i].fileId, fixtures::WriteSheetFile(4, true));
    }
    ASSERT_TRUE(g_UiResourceGroups[2].Load(f, 2, nullptr));
    // Must succeed on the first call, as nothing here polls again.
    ASSERT_TRUE(g_UiResourceGroups[2].Poll());
  }
  S_HUD_FAKES fakes;
};

}  // namespace talv::testing
