#pragma once
// What the stage object kinds use of the battle: the battle world's shots,
// the force table's players, the battle flag word, the
// scenario's flag byte and world sites, the event scene, the HUD's trigger
// count, the stage's focus and terrain, and the route grid.
// Installed once for the process by the battle; null (or a member that
// cannot answer) skips the call: no shot, no player. The flow state comes
// through stage_flow.h.
#include "engine/core/maths.h"
#include "game/stage/stage_flow.h"
#include "platform/types.h"

class CStageObject;
class CRouteGrid;

// A shot for the battle world: the projectile of the id fired for the side
// from the position toward the direction, placed at the position.
struct StageShotRequest {
  u32 shotId = 0;
  u8 side = 0;
  orgl::S_FLOAT_VECTOR4 position{};
  orgl::S_FLOAT_VECTOR4 direction{};
  void* owner = nullptr;              // the character, when one is given
  CStageObject* source = nullptr;     // a part's shot: the object it came from
  u16 stageShotWord = 0;              // 20 for the shooters' shots
  bool launch = false;                // projectile flag bit 1
};

inline constexpr u32 kNoEventScene = 0xFFFFFFFFu;

// The HUD state's count of triggered class-13 hit triggers and its
// 128-bit set of them by record index (records from 128 on count but set
// no bit).
struct StageHudTriggerCounts {
  u32 count = 0;
  u32 bits[4] = {};
  void Add(u32 recordIndex) {
    ++count;
    if (recordIndex < 128) bits[recordIndex >> 5] |= 1u << (recordIndex & 31);
  }
};

class IStageBattleServices {
 public:
  virtual ~IStageBattleServices() = default;
  // The battle world's spawn; false when no projectile was made.
  virtual bool SpawnShot(const StageShotRequest& shot) = 0;
  // The battle world's event queue; false when full or closed.
  virtual bool PostWorldEvent(u32 kind, const orgl::S_FLOAT_VECTOR4& position) = 0;
  // Player 0 or 1's force: its live leader's position, else the stored
  // one; false when the entry is empty (or inactive, when asked).
  virtual bool GetPlayerPosition(u32 player, bool requireActive, orgl::S_FLOAT_VECTOR4* out) = 0;
  virtual bool IsOnlineBattle() = 0;     // battle flag word bit 3
  virtual u32 GetCurrentPlayerIndex() = 0;
  virtual u8 GetScenarioFlags() = 0;      // byte 24 of the scenario entry
  virtual u32 GetEventSceneNumber() = 0;  // kNoEventScene without one
  virtual bool IsWorldSitePendingOrComplete(u32 site) = 0;
  virtual u32 GetSequenceCategory() = 0;
  // Counts a triggered class-13 hit trigger in the HUD state (nothing
  // outside a battle).
  virtual void CountHudTrigger(u32 recordIndex) = 0;
  // The stage's focus record's position; false without a focus.
  virtual bool GetFocusPosition(orgl::S_FLOAT_VECTOR4* out) = 0;
  virtual f32 GetTerrainHeight(f32 x, f32 z) = 0;
  // The battle's route grid; null when it has none.
  virtual CRouteGrid* GetRouteGrid() = 0;
  // The sound manager's direct-position and unthrottled flags, raised
  // around a call and lowered after it.
  virtual void SetSoundFlags(bool directPosition, bool unthrottled) = 0;
};

void SetStageBattleServices(IStageBattleServices* services);
IStageBattleServices* GetStageBattleServices();

// Answers through the installed services (0 / false without them).
[[nodiscard]] bool StagePlayerPosition(u32 player, bool requireActive, orgl::S_FLOAT_VECTOR4* out);
// The current player's force position.
[[nodiscard]] bool StageCurrentPlayerPosition(orgl::S_FLOAT_VECTOR4* out);
[[nodiscard]] bool StageFocusPosition(orgl::S_FLOAT_VECTOR4* out);
// The scenario flag byte (byte 24 of the scenario entry) and the bits the
// stage tests. What they stand for in the campaign is not known here:
// progress and approach objects show by them, and stage 70's gates stay
// closed by bits 5 and 6.
u8 StageScenarioFlags();
inline constexpr u8 kScenarioFlagUnknownBit3 = 1u << 3;
inline constexpr u8 kScenarioFlagUnknownBit5 = 1u << 5;
inline constexpr u8 kScenarioFlagUnknownBit6 = 1u << 6;
