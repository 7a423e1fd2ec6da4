#pragma once
// The camp's skill-slot views of the roster's 12-byte slot records: the
// large detail panel (kind name, three stats with labels, price, equipped
// emblem, picture and up to three element slots) and the small list card.
// Pages call the draws every frame with an origin, a 2-D layer and an alpha;
// a pad step moves a selection among a record's element slots.
//
// Records come from saves: a kind of 26 or more counts as empty and picks
// no text, picture or price. Main thread only.
#include "platform/types.h"

struct S_SLOT_RECORD;
class CCharaGrowth;
class CSpriteCell;

constexpr u32 kSlotPanelVariants = 3;  // 0-2 share one layout; others draw nothing
constexpr u32 kElementSlots = 3;

struct S_SLOT_PANEL {
  const S_SLOT_RECORD* record = nullptr;  // null or empty: the frame and the empty text
  // Whose emblem shows: with an owner, its selected slot (in variant 2 also
  // the second player's); without, any chara's.
  const CCharaGrowth* owner = nullptr;
  bool emblemOff = false;
  bool highlightOn = false;
  u32 highlightedSlot = 0;
  const S_SLOT_RECORD* comparison = nullptr;  // stats and slots it differs in show in colour 130
  u32 variant = 0;
  bool priceOn = false;
};

struct S_SLOT_CARD {
  const S_SLOT_RECORD* record = nullptr;  // null draws nothing
  bool selected = false;
  CSpriteCell* cell = nullptr;  // placed and rendered when given
  bool emblemOn = false;
};

void DrawSkillSlotDetailPanel(const f32 origin[2], u32 layer, u8 alpha, const S_SLOT_PANEL& panel);
void DrawSkillSlotCard(const f32 origin[2], u32 layer, u8 alpha, const S_SLOT_CARD& card);

// The element slot (0-2) after the player's pad words: up and down move to
// the next slot the record has, a fresh press wraps round; any other slot
// stays. No sound.
u32 StepElementSlotByPad(u32 player, u32 slot, const S_SLOT_RECORD& record);

// The picture of a slot kind: image 16,327 + kind, for add-on kinds only
// while their content is present; 0 (none) otherwise.
u32 GetSlotKindImageId(u32 kind);
