#pragma once
// The parts that show skills in the camp menus: the detail panel of one
// skill with a cursor over its attributes and the selected attribute's
// note, the strip of a chara's open skill slots, and the grid of learned
// skills in rows of five with a scroll bar. Skill ids and levels come from
// saves: an id above 49 is no skill wherever it is read. Main thread only.
#include "game/ui/menu/menu_cursor.h"

class CCharaGrowth;
class CMenuScrollBar;

namespace skill_parts {
constexpr u32 kSkillCount = 50;
constexpr u32 kNoSkill = 50;      // the parts' own "no skill"
constexpr u32 kEmptySlot = 255;   // a growth record's empty slot byte
constexpr u32 kSlotCount = 5;
constexpr u32 kAttributeSlots = 4;
constexpr u32 kAttributeKinds = 46;  // kinds at or above: empty
constexpr u32 kChanged = 3;
inline constexpr u8 kBadgeColourA[4] = {255, 240, 184, 255};
inline constexpr u8 kBadgeColourB[4] = {252, 104, 48, 255};

inline bool IsSkill(u32 skill) { return skill < kSkillCount; }
inline void Place(CMenuObject& object, const f32 r[4]) {
  for (u32 i = 0; i < 4; ++i) object.rect[i] = r[i];
}
// The skill table's attribute kind i (0-3); 46 for any kind past the table
// or without the table.
u32 AttributeKind(u32 skill, u32 i);
// The number of the skill's attribute kinds below 46.
u32 CountAttributes(u32 skill);
// The roster record's level (a signed byte); 0 for no skill.
i32 RosterLevel(u32 skill);
bool IsLearned(u32 skill);
// Colour B for level 20 or a skill of type 4.
const u8* BadgeColour(u32 skill, i32 level);
// Badge sprite and level (the number at 1 or more, else the digit 0) in the
// rectangles given from the origin.
void DrawLevelBadge(u32 skill, i32 level, const f32 origin[2], const f32 badge[4], const f32 digits[4], u8 alpha);
// The chara's growth record; null for a chara outside the roster.
CCharaGrowth* GrowthOf(u32 chara);
// The chara's open skill slots: its level tier, never more than the five
// slots a growth record holds; 0 without a record.
u32 OpenSlotCount(const CCharaGrowth* growth);
// The skill in open slot i: the growth byte, kNoSkill for an empty slot
// (any byte above 49), a slot that is not open or no record.
u32 SlotSkill(const CCharaGrowth* growth, u32 i);
// The slot cursor of the skill pages over n open slots by the pad: a press
// wraps, a held direction stops at the end (right first, then left); no
// move with n = 0. True when it moved.
bool StepSlotCursor(u32 pad, u32* slot, u32 n);
// The skill's picture (image 16697 + n; the bank's second group when the
// game mode word is set); nothing while not loaded.
void DrawSkillPicture(u32 skill, const f32 rect[4], u32 layer, u8 alpha);
}  // namespace skill_parts

class CSkillDetailPanel : public CMenuObject {
 public:
  static constexpr u32 kPadButtonAttributes = 0x2;
  static constexpr f32 kNoteRect[4] = {1026, 750, 1746, 930};

  [[nodiscard]] static CSkillDetailPanel* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CSkillDetailPanel>(allocator);
  }

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void UpdateInput(f32 dt) override;
  // Leaves the attribute view; an open panel closes over 9 frames.
  void Close() override;

  // A skill above 49 hides the panel and keeps the rest; a negative level
  // reads the roster record's.
  void SetSkill(u32 skill, i32 level);
  void SetPad(u32 p) { pad = p; }
  void SetRect(const f32 r[4]) { rect[0] = r[0], rect[1] = r[1], rect[2] = r[2], rect[3] = r[3]; }

  u32 skill = ~0u;
  u32 visible = 0;
  u32 cursorActive = 0;
  u32 noteShown = 0;
  u32 noteRaised = 0;
  u32 pad = 0;
  f32 noteRect[4] = {kNoteRect[0], kNoteRect[1], kNoteRect[2], kNoteRect[3]};
  u32 selected = 0;
  u32 attributeCount = 0;
  i32 level = 0;

 private:
  void DrawAttributeRow(u32 kind, const f32 origin[2], bool highlighted, u32 layer, u8 alpha) const;
  void DrawNote(u32 kind, const f32 origin[2], u32 layer, u8 alpha) const;
};

class CSkillSlotStrip : public CMenuObject {
 public:
  enum : u32 { kInactive = 0, kPulsing = 1, kStill = 2 };
  static constexpr f32 kSlotStep = 132;

  [[nodiscard]] static CSkillSlotStrip* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CSkillSlotStrip>(allocator);
  }

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  void Reset();
  void SetSlotValue(u32 i, u32 skill) {
    if (i < skill_parts::kSlotCount) values[i] = skill;
  }
  void SetSelected(u32 i) {
    if (i < skill_parts::kSlotCount) selected = i;
  }
  void SetCount(u32 n) {
    if (n >= 1 && n <= skill_parts::kSlotCount) count = n;
  }
  void SetMode(u32 m) { mode = m; }
  // The chara's open slots: the count (when 1-5) and the values of the open
  // slots, every other value 50 so that no slot shows a skill the chara does
  // not carry. The number of open slots that hold a skill.
  u32 ShowSlots(const CCharaGrowth* growth);
  u32 SelectedValue() const { return values[selected < skill_parts::kSlotCount ? selected : 0]; }

  u32 values[skill_parts::kSlotCount] = {skill_parts::kNoSkill, skill_parts::kNoSkill, skill_parts::kNoSkill,
                                         skill_parts::kNoSkill, skill_parts::kNoSkill};
  u32 mode = kInactive;
  u32 selected = 0;
  u32 count = 1;
};

class CSkillCandidateGrid : public CMenuCursor {
 public:
  static constexpr u32 kColumns = 5;
  static constexpr u32 kVisibleRows = 4;
  static constexpr f32 kBarRect[4] = {684, 54, 708, 456};

  // Null when the grid or its scroll bar cannot be made.
  [[nodiscard]] static CSkillCandidateGrid* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CSkillCandidateGrid>(allocator);
  }

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // Steps the scroll bar and ends the transitions; 0.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void UpdateInput(f32 dt) override;

  // The learned skills in id order under `pad`, the cursor on the first.
  void Fill(u32 pad);
  // The cursor on skill index i (below the count), the window moved to show it.
  void SelectIndex(u32 i);
  u32 SelectedIndex() const { return cursor * kColumns + column; }
  u32 SelectedSkill() const { return SelectedIndex() < itemCount ? ids[SelectedIndex()] : skill_parts::kNoSkill; }
  // The entry holding `skill`; the count when no entry does.
  u32 IndexOf(u32 skill) const;
  // The in-use tags of the skills in the chara's open slots, and only those.
  void MarkInUse(const CCharaGrowth* growth);

  CMenuScrollBar* bar = nullptr;
  u32 active = 0;
  u32 highlight = 0;
  u32 ids[skill_parts::kSkillCount] = {};
  u32 inUse[skill_parts::kSkillCount] = {};
  u32 gridPad = 0;
  u32 topRow = 0;
  u32 column = 0;
  u32 itemCount = 0;
};
