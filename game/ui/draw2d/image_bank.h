#pragma once
// The image bank: the one global store of the UI's pictures that belong to
// no single screen. 15 resource groups that flow states fill and empty, and
// 11 resource group sets that load single pictures on demand in the
// background: an on-demand accessor answers null until its picture is
// loaded, and only one picture of the whole bank loads at a time.
#include "game/ui/draw2d/sprite_group.h"

struct S_UI_RECT {
  f32 left, top, right, bottom;
};

class CImageBank {
 public:
  static constexpr u32 kGroupCount = 15;
  static constexpr u32 kSetCount = 11;

  CUiResourceGroup& Group(u32 i) { return m_groups[i]; }
  CUiResourceGroupSet& Set(u32 i) { return m_sets[i]; }

  // Sprite 0 of a sheet in a fixed group (the group's first record when the
  // sheet is not there; null while the group is empty).
  const SUiSpriteRecord* GetGroupSprite1(u32 sheetId) const { return GroupSprite(1, sheetId); }
  const SUiSpriteRecord* GetGroupSprite2(u32 sheetId) const { return GroupSprite(2, sheetId); }
  const SUiSpriteRecord* GetGroupSprite3(u32 sheetId) const { return GroupSprite(3, sheetId); }
  const SUiSpriteRecord* GetGroupSprite4(u32 sheetId) const { return GroupSprite(4, sheetId); }
  const SUiSpriteRecord* GetGroupSprite5(u32 sheetId) const { return GroupSprite(5, sheetId); }
  const SUiSpriteRecord* GetGroupSprite6(u32 sheetId) const { return GroupSprite(6, sheetId); }
  const SUiSpriteRecord* GetGroupSprite7(u32 sheetId) const { return GroupSprite(7, sheetId); }
  const SUiSpriteRecord* GetSpriteA(u32 sheetId) const { return GroupSprite(10, sheetId); }
  const SUiSpriteRecord* GetSpriteB(u32 sheetId) const { return GroupSprite(11, sheetId); }
  const SUiSpriteRecord* GetGroupSprite13(u32 sheetId) const { return GroupSprite(13, sheetId); }

  // Sprite 0 of a sheet from the first fixed group that holds it (a
  // screen's own pictures); null when none does.
  const SUiSpriteRecord* FindGroupSprite(u32 sheetId) const;
  // Sprite 0 from a fixed group holding it, else from set 1 on demand.
  const SUiSpriteRecord* GetHeldOrSetSprite(u32 sheetId) {
    const SUiSpriteRecord* held = FindGroupSprite(sheetId);
    return held ? held : GetSprite(sheetId);
  }

  // Sprite 0 of a sheet from a set, loaded on demand; null until loaded.
  const SUiSpriteRecord* GetSetSprite0(u32 sheetId) { return SetSprite(0, sheetId); }
  const SUiSpriteRecord* GetSprite(u32 sheetId) { return SetSprite(1, sheetId); }
  const SUiSpriteRecord* GetSetSprite3(u32 sheetId) { return SetSprite(3, sheetId); }
  const SUiSpriteRecord* GetSetSprite4(u32 sheetId) { return SetSprite(4, sheetId); }
  const SUiSpriteRecord* GetSetSprite5(u32 sheetId) { return SetSprite(5, sheetId); }
  const SUiSpriteRecord* GetSetSprite6(u32 sheetId) { return SetSprite(6, sheetId); }
  const SUiSpriteRecord* GetSetSprite9(u32 sheetId) { return SetSprite(9, sheetId); }
  const SUiSpriteRecord* GetSetSprite10(u32 sheetId) { return SetSprite(10, sheetId); }

  // From G8 (G9) in the modes other than the campaign; from S3 (S4) on
  // demand in the campaign (game mode 0).
  const SUiSpriteRecord* GetModeSprite8(u32 sheetId);
  const SUiSpriteRecord* GetModeSprite9(u32 sheetId);

  // A set other than S2 is loading.
  bool IsBusy() const;
  // Rectangle n (0-3) of the bank's table: (0, 0, 80, 80) each.
  static const S_UI_RECT& GetDefaultRect(u32 n);
  // Lets a running load finish, then unloads every group and releases every
  // set in the order of the members (UnloadAll).
  void Term();
  void UnloadAll() { Term(); }

 private:
  const SUiSpriteRecord* GroupSprite(u32 group, u32 sheetId) const;
  const SUiSpriteRecord* SetSprite(u32 set, u32 sheetId);

  CUiResourceGroup m_groups[kGroupCount];
  CUiResourceGroupSet m_sets[kSetCount];
};

extern CImageBank g_ImageBank;
