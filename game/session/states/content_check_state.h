#pragma once
// Flow state 9: reconciles the campaign with the installed extra content
// once after a campaign was started or loaded (RefreshUnlocks, in Enter),
// then reports each kind of change in a message box and pops.
#include "game/session/flow_state.h"

class CMenuMessageBox;

// The change flags RefreshUnlocks reports.
enum EContentChange : u32 {
  eCONTENT_WEAPONS_REMOVED = 1,
  eCONTENT_SKILLS_REMOVED = 2,
  eCONTENT_ITEMS_REMOVED = 4,
  eCONTENT_VARIANTS_RESET = 8,
  eCONTENT_SUSPEND_DISCARDED = 16,
  eCONTENT_VARIANTS_ADDED = 32,
  eCONTENT_WEAPONS_ADDED = 64,
  eCONTENT_SKILLS_ADDED = 128,
  eCONTENT_ITEMS_ADDED = 256,
};

// The order in which the messages show.
constexpr u32 kContentChangeOrder[9] = {16, 1, 2, 8, 4, 32, 64, 256, 128};

// Extra-content kinds of the archive list.
constexpr u32 kExtraKindVariant = 8;
constexpr u32 kExtraKindWeapon = 12;
constexpr u32 kExtraKindItem = 18;
constexpr u32 kExtraKindSkill = 20;

// Takes out of the campaign what refers to extra content that is not
// installed (equipped add-on weapons, extra items and skills, variants; and
// the battle-suspend record when any of those went) and registers what is
// installed. Answers the EContentChange flags of what it changed.
u32 RefreshUnlocks();

class CContentCheckState final : public CFlowState {
 public:
  static constexpr u32 kBoxLayer = 13;
  static constexpr u32 kPopupLayer = 7;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw2D() override;
  bool ShowsLoadingScreen() override { return false; }

  u32 GetChangeFlags() const { return m_changes; }
  CMenuMessageBox* MessageBox() const { return m_messageBox; }

 private:
  CMenuMessageBox* m_messageBox = nullptr;
  u32 m_changes = 0;
};
