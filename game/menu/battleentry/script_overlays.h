#pragma once
// The 2-D script player's overlays over its map: the name plates (the two
// persons who talk, with portraits and names, sliding in from the right)
// and person pins (a framed portrait at a map point with an arrow in one of
// eight directions). The script player creates, places, opens, closes,
// steps and renders them. Sprites of sheet 17221 in the HUD sprite group.
#include "game/ui/menu/menu_cursor.h"
#include "game/ui/menu/menu_object.h"

struct SUiSpriteRecord;

class CScriptNamePlates : public CMenuItemSet {
 public:
  static constexpr u32 kSpriteGroup = 2;
  static constexpr u32 kSheet = 17221;
  static constexpr u32 kPlateSprite = 15;
  static constexpr u32 kPortraitBase = 16066;  // + the appearance record's portrait field
  static constexpr f32 kSlideTime = 0.5f;      // seconds
  static constexpr f32 kSlideReach = 300.0f;   // to the right
  static constexpr i32 kNoPerson = -1;
  enum : u32 { kSlideIn = 0, kSlideOut = 1 };

  CScriptNamePlates();

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Open() override;
  // Only while open or opening.
  void Close() override;
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void StartTransition(u32 which) override;
  i32 GetCount() const override { return 2; }

  // Person-table records and the charas whose names show.
  void SetPersons(i32 firstPerson, u32 firstName, i32 secondPerson, u32 secondName);

  // The panel's horizontal offset and alpha this frame: sliding in 300 x
  // (1 - p) and p x 255, sliding out 300 x p and (1 - p) x 255, else 0 and 255.
  void GetSlide(f32* dx, u8* alpha) const;
  // The plates moved right by dx at that alpha, whatever the own slide.
  void DrawAt(u32 layer, f32 dx, u8 alpha) const;
  // A person's plate portrait; null when the person has no appearance
  // record or the picture is not loaded.
  [[nodiscard]] static const SUiSpriteRecord* GetPortrait(i32 person);

  i32 personA = 0;
  u32 nameA = 0;
  i32 personB = 0;
  u32 nameB = 0;
};

class CScriptPersonPin : public CMenuPart {
 public:
  static constexpr u32 kSpriteGroup = 2;
  static constexpr u32 kSheet = 17221;
  static constexpr u32 kFrameSprite = 16;
  static constexpr f32 kFrameSize = 96.0f;
  static constexpr u32 kNoArrow = 8;
  static constexpr u32 kPortraitBase = 16196;  // + the appearance record's portrait field
  static constexpr u32 kPortraitImages = 130;
  static constexpr u32 kPinSlide = 3;  // fades without moving

  // Where direction n's arrow lies relative to the pin's top-left, its
  // sprite and its mirroring.
  struct SArrow {
    f32 x, y, w, h;
    u32 sprite;
    bool mirrorX, mirrorY;
  };
  static const SArrow kArrows[kNoArrow];

  CScriptPersonPin() { slideKind = kPinSlide; }

  void Draw(u32 layer) override;
  // The pin at that alpha, whatever the own transition.
  void DrawAt(u32 layer, u8 alpha) const;
  // The pin's frame centred on (centreX, centreY); direction 0-7 an arrow,
  // 8 none.
  void SetPin(f32 centreX, f32 centreY, u32 pinPerson, u32 pinDirection);
  // The person's portrait; null when the person has no appearance record,
  // its portrait lies outside the portrait pictures or it is not loaded.
  [[nodiscard]] static const SUiSpriteRecord* GetPortrait(u32 person);

  u32 person = 0;
  u32 direction = kNoArrow;
  f32 x = 0.0f, y = 0.0f;  // the frame's top-left on the 1920 x 1080 screen
};
