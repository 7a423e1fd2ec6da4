#pragma once
// What the HUD shows about the battle's events: timers, counters, display
// flags, the blinking minimap alerts at officers, stage points and cells, two
// countdowns and the messages' bookkeeping; and the notices (a text with up
// to 16 map markers) appended to the event system's notice history.
#include <cstddef>

#include "engine/core/memory.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/event_hud_flags.h"
#include "platform/saturate.h"
#include "platform/types.h"

constexpr u32 kEventTimerCount = 46;
constexpr u32 kEventCounterCount = 14;
constexpr u32 kHudAlertCount = 48;
constexpr u32 kHudIdPairCount = 8;
constexpr f32 kAlertSeconds = 5.0f;
constexpr f32 kEnemyOfficerAlertSeconds = 30.0f;

enum EHudAlertKind : u32 {
  eHAK_OFFICER = 0,
  eHAK_LARGE_POINT = 1,
  eHAK_SMALL_POINT = 2,
  eHAK_CELL = 3,
  eHAK_CELL_ICON = 4,
  eHAK_CELL_ICON2 = 5,
  eHAK_FREE = 6,
};

// Minimap entry kinds handed to the HUD.
enum EMinimapEntryKind : u32 { eMEK_OFFICER_STYLE = 0, eMEK_POINT = 1, eMEK_CELL = 2 };

struct SEventTimer {
  f32 value = -1.0f;  // seconds left
  f32 limit = -1.0f;  // what it was started from
  u32 active = 0;
  u32 expired = 0;
  u32 fifth = 0;  // written by an event action, read by the HUD
};
static_assert(sizeof(SEventTimer) == 20);

#pragma pack(push, 4)
struct SHudAlert {
  f32 remaining = -1.0f;  // negative: free
  u32 kind = eHAK_FREE;
  u64 value = 0;  // officer or point index, or the cell (x low, y high)
  i32 sideFlag = 0;
};
#pragma pack(pop)
static_assert(sizeof(SHudAlert) == 20);

struct SHudIdPair {
  u16 id = 65535;  // 65535: free
  u16 extra = 0;
};

// Stored as it is in the battle event snapshot.
#pragma pack(push, 4)
struct SBattleEventHudData {
  SEventTimer timers[kEventTimerCount];
  i32 counters[kEventCounterCount];
  u8 unused976[8];
  SHudAlert alerts[kHudAlertCount];
  u32 hudFlags;
  u32 unused1948;
  u32 koMilestones[4];  // per player force, in hundreds
  i32 lastDefeated[2];
  f32 countdownA;
  f32 countdownB;  // events are held while positive
  u32 materialPickups;
  u32 stageObjectsSetOff;  // not reset
  u64 openedBoxes;
  u64 stageObjectBits[2];
  SHudIdPair idPairs[kHudIdPairCount];
  u8 unused2048[32];
};
#pragma pack(pop)
static_assert(sizeof(SBattleEventHudData) == 2080);
static_assert(offsetof(SBattleEventHudData, counters) == 920 && offsetof(SBattleEventHudData, alerts) == 984);
static_assert(offsetof(SBattleEventHudData, hudFlags) == 1944 && offsetof(SBattleEventHudData, koMilestones) == 1952);
static_assert(offsetof(SBattleEventHudData, countdownA) == 1976 && offsetof(SBattleEventHudData, openedBoxes) == 1992);
static_assert(offsetof(SBattleEventHudData, idPairs) == 2016);

// A notice of the history: 416 bytes.
struct SBattleNotice {
  i32 id;
  u16 clock;  // stamped by the history
  u8 kind;    // 1 line notice, 6 a speaking officer
  u8 sideFlag;
  char text[200];
  f32 markers[kMapRefMax][2];  // x, z
  u8 icons[kMapRefMax];        // 255 closes a shorter list
  u32 refIds[kMapRefMax];
};
static_assert(sizeof(SBattleNotice) == 416 && offsetof(SBattleNotice, markers) == 208);
static_assert(offsetof(SBattleNotice, icons) == 336 && offsetof(SBattleNotice, refIds) == 352);

// What a message or action hands to PostBattleNotice.
struct SNoticeRequest {
  i32 id = -1;  // a person for kind 6
  u8 kind = 1;
  const char* text = "";
  u32 sideChoice = 0;  // 0 the side of the officer with that person, 1 side 0, other side 1
  const SMapRefList* blocks[2] = {};
};

class CBattleEventHudState {
 public:
  explicit CBattleEventHudState(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}

  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }
  SBattleEventHudData& Data() { return m_data; }
  const SBattleEventHudData& Data() const { return m_data; }

  void Reset();
  void ClearAlerts();
  void ExpireSide1OfficerAlerts();
  // The pausable update: nothing while the battle is decided or its events are held.
  void Update(f32 seconds);
  // Runs even while events are held.
  void UpdateAlways(f32 seconds);
  bool IsHeld() const { return m_data.countdownB > 0.0f; }

  void AddOfficerAlert(u32 officer, i32 sideFlag) { AddAlert(eHAK_OFFICER, officer, sideFlag); }
  void AddLargePointAlert(u32 point, i32 sideFlag) { AddAlert(eHAK_LARGE_POINT, point, sideFlag); }
  void AddSmallPointAlert(u32 point, i32 sideFlag) { AddAlert(eHAK_SMALL_POINT, point, sideFlag); }
  void AddCellAlert(f32 x, f32 y, i32 sideFlag) { AddAlert(eHAK_CELL, CellValue(x, y), sideFlag); }
  void AddCellIconAlert(f32 x, f32 y, bool secondIcon, i32 sideFlag) {
    AddAlert(secondIcon ? eHAK_CELL_ICON2 : eHAK_CELL_ICON, CellValue(x, y), sideFlag);
  }

  bool alertsEnabled = true;
  u32 fourthValue = 4;

 private:
  static u64 CellValue(f32 x, f32 y) {
    return u64(u32(SaturateToInt<i32>(x))) | u64(u32(SaturateToInt<i32>(y))) << 32;
  }
  void AddAlert(u32 kind, u64 value, i32 sideFlag);
  void FeedAlerts(f32 seconds);

  orgl::IMemoryAllocator* m_allocator;
  SBattleEventHudData m_data{};
};

// The one state while the battle event system is initialised (it puts its
// own here and takes it out); null otherwise.
extern CBattleEventHudState* g_pBattleEventHudState;

// A reset state from `allocator`; null when the allocation fails.
[[nodiscard]] CBattleEventHudState* MakeBattleEventHudState(orgl::IMemoryAllocator* allocator);
// Frees a state out of its slot already; null does nothing.
void FreeBattleEventHudState(CBattleEventHudState* state);

// Raises an alert for each usable reference and lists the references used.
// A set side choice also takes defeated officers and marks the alerts 2.
void AddAlertsForRefs(const SMapRefList& refs, u32 sideChoice, SMapRefList* used);
// Counter n; 0 without the state or for n out of range.
i32 GetEventCounter(u32 n);
void PostBattleNotice(const SNoticeRequest& request);

struct SMapPosition {
  f32 x, z;
};
// (-1, -1) without a stage map.
SMapPosition GetSmallPointPosition(u32 point);
SMapPosition GetLargePointPosition(u32 point);
// False unless the officer is in battle; players' officers stand at their force.
bool GetOfficerMapPosition(u32 officer, SMapPosition* out);
