#pragma once
// How the battle map tests the battle's officer and troop records, and the
// batch its unit markers are drawn with.
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/ui/draw2d/draw2d.h"

// In use, and not eliminated, withdrawn, staying until it attacks, hidden or
// person 1477's.
inline bool IsShownOfficer(const COfficer* officer) {
  constexpr u64 kHiding = eOS_ELIMINATED | eOS_WITHDRAWN | eOS_STAYS_UNTIL_ATTACK | eOS_HIDDEN | eOS_PERSON_1477;
  return officer && officer->Has(eOS_IN_USE) && !officer->Has(kHiding);
}

// A shown officer that no player drives (the player officers are drawn
// apart); in game mode 0 also one the map is told to show.
bool IsShownUnitOfficer(const COfficer* officer);

// The troop's stored position, or its live one once spawned.
inline void TroopMapPosition(const CTroop* troop, f32 out[2]) {
  const bool live = troop->Has(eTF_SPAWNED);
  out[0] = live ? troop->liveX : troop->storedX;
  out[1] = live ? troop->liveZ : troop->storedZ;
}

// Every unit marker of a view in one primitive from the scratch ring: quads
// in eight lanes drawn in the order 0, 1, 3, 2, 4, 6, 7, 5 with one texture
// (sheet 7405's). Lane 0 ordinary troops and the sensing unit, 1 and 2 own
// troops of side-0 and side-1 officers, 3 and 4 those of flagged officers, 5
// blinking stage-point holders, 6 and 7 target-marked troops; the pairs 1-2,
// 3-4 and 6-7 share one range from both ends.
class CUnitMarkerBatch final : public CPrim2D {
 public:
  static constexpr u32 kQuads = 1130, kSprites = 54, kLanes = 8;
  struct SQuad {
    f32 rect[4];  // virtual-screen pixels
    f32 depth;
    u32 sprite;
  };

  CUnitMarkerBatch();
  // At the lane's next slot; false (dropped) when the lane or its pair is full.
  bool AddQuad(u32 lane, f32 left, f32 top, f32 right, f32 bottom, u32 sprite, f32 depth);
  // The texture rectangle of map sprite `sprite` (absent sprites are left).
  void SetSpriteUV(u32 sprite);
  void Execute(C2DContext* ctx) override;

  SQuad quads[kQuads];
  f32 spriteUV[kSprites][4] = {};
  i32 laneCount[kLanes];
  const UiTexture* texture = nullptr;
  u32 colour = 0xFFFFFFFF;
};

// Game mode 0's icons: the map sprite of an officer's map kind, or of its
// person's progress (*flag 1 for a portrait icon); -1 for none.
[[nodiscard]] i32 GetOfficerKindIcon(u32 kind);
[[nodiscard]] i32 GetOfficerPortraitIcon(u32 person, u32* flag);
