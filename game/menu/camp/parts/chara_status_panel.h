#pragma once
// The camp's status views of one playable chara. CCharaStatusPanel shows
// level, experience, five stat gauges with the three-step indicator, two
// further growth numbers, the star row, the name and the portrait, in a full
// layout (the chara info page) or a compact one (two side by side on the
// preparation menu); in game modes 1-3 it shows the player slot's record.
// CCharaStatusCard is the shared page families' smaller card of a roster
// chara. Both only read progress data. Main thread only.
//
// Growth records and weapons come from saves: a chara without a roster
// record (69 and above) draws the frame alone, and a weapon owner or carried
// slot outside the roster gives no weapon.
#include "game/ui/menu/menu_object.h"

class CCharaGrowth;
struct CEquipItem;

// Common-sheet sprites and text colours the status views share.
namespace chara_status {
constexpr u32 kNoChara = 70;
constexpr u32 kFirstBadgeSprite = 161, kOtherBadgeSprite = 162;
constexpr u32 kLabelColour = 72, kNumberColour = 51, kTitleColour = 65, kTitleOutlineColour = 66,
              kNameColour = 67;
// The carried weapon of the chara whose record this is: its weapon owner's
// slot byte 57; null when either lies outside the roster.
const CEquipItem* CarriedWeapon(u32 chara, const CCharaGrowth& record);
// The three-segment indicator of a count (0-3) from `origin`: bar 118 and
// three gauges, lit below the count; nothing for a count of 4 or more.
void DrawSegmentsAt(u32 count, const f32 origin[2], u32 layer, u8 alpha);
}  // namespace chara_status

class CCharaStatusPanel : public CMenuPart {
 public:
  static constexpr u32 kRectCount = 25;

  [[nodiscard]] static CCharaStatusPanel* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CCharaStatusPanel>(allocator);
  }

  void SetChara(u32 charaId, u32 slot, u32 compactLayout, u32 firstPlayerFlag);
  // Game mode 0 (and any mode past 3): the chara's growth record; modes
  // 1-3: the player slot's record. The frame alone when there is none.
  void Draw(u32 layer) override;
  void DrawRecord(const CCharaGrowth& record, u32 layer);
  // A label centred in `rect` at the rect's height, shrunk a point at a time
  // (not below 1) until no wider than 2.5 heights, in the current colour and
  // alpha. Other pages print their labels with it too.
  static void DrawLabel(const char* text, const f32 rect[4], u32 layer);
  void DrawSegments(u32 count, const f32 origin[2], u32 layer) const;
  // Rect n of a layout relative to the panel; false for one it does not use.
  static bool LayoutRect(u32 compactLayout, u32 n, f32 out[4]);

  u32 chara = chara_status::kNoChara;
  u32 playerSlot = 0;
  u32 compact = 0;
  u32 firstPlayer = 1;

 private:
  // Rect n of the own layout moved to the panel's corner.
  bool Rect(u32 n, const f32 origin[2], f32 out[4]) const;
  void DrawFrame(const f32 origin[2], u32 layer, u8 alpha) const;
};

class CCharaStatusCard : public CMenuPart {
 public:
  enum : u32 { kPortraitByRecord = 0, kPortraitByIndex = 1, kNoPortrait = 2 };
  static constexpr f32 kWidth = 438, kHeight = 576;

  [[nodiscard]] static CCharaStatusCard* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CCharaStatusCard>(allocator);
  }

  void SetChara(u32 charaIndex, u32 badge);
  // At the card's rect, moved by its slide; a chara without a roster record
  // draws the frames alone.
  void Draw(u32 layer) override;

  u32 chara = chara_status::kNoChara;
  u32 badgeForm = 2;  // 0: sprite 161, else 162
  // 0 the parameter record's picture (the portrait group, clamped), 1 the
  // chara's own from the image bank once its set exists, else none.
  u32 portraitSource = kNoPortrait;
};
