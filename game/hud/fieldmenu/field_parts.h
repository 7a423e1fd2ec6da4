#pragma once
// The display parts of the field menu's pages, also placed by menu dialogs
// and the field event manager: the entry and award cards, the event
// picture, the award presentation, the counter plate and the dissolve wipe.
// Each is a menu part with its own update (frames) and draw.
#include "game/ui/menu/menu_object.h"

struct SUiSpriteRecord;

constexpr u32 kFieldSheetId = 17220;
constexpr u32 kFieldMode3SheetId = 17223;
// Entries and descriptions of the cards' text tables.
constexpr u32 kFieldEntryCount = 128;
// Award records of the progress data.
constexpr u32 kFieldAwardCount = 13;

// Sprite n of the field sheet (or another sheet of the HUD group); null when
// the group does not hold it.
const SUiSpriteRecord* FieldSprite(u32 n, u32 sheet = kFieldSheetId);

class CEntryCard : public CMenuPart {
 public:
  static constexpr u32 kNameColour = 68;
  CEntryCard() { rect[2] = 732.0f, rect[3] = 336.0f; }
  void Set(i32 entryIndex, u32 kind) {
    entry = entryIndex;
    entryKind = kind;
  }
  // Places the card's top-left at (x, y) keeping its size.
  void MoveTo(f32 x, f32 y);
  // Nothing for entries outside 0-127.
  void Draw(u32 layer) override;

  i32 entry = -1;
  u32 entryKind = 0;
};

// The field menu's entry detail panel: the entry card a page places beside
// its list of progress entries, given the entry and its state (entry -1 and
// state 5 until then).
class CEntryDetailPanel : public CEntryCard {
 public:
  static constexpr u32 kNoState = 5;
  CEntryDetailPanel() { entryKind = kNoState; }
};

// Allocated (tag 45), constructed and Init; null on failure.
[[nodiscard]] CEntryDetailPanel* CreateEntryDetailPanel(orgl::IMemoryAllocator* allocator);

class CAwardCard : public CMenuPart {
 public:
  CAwardCard() { rect[2] = 768.0f, rect[3] = 384.0f; }
  void Set(i32 entryIndex, u32 kind) {
    entry = entryIndex;
    entryKind = kind;
  }
  void MoveTo(f32 x, f32 y);
  void Draw(u32 layer) override;

  i32 entry = -1;
  u32 entryKind = 0;
};

// A picture frame that spins for 30 frames, flashes for 10, then stands
// with its emblem.
class CFieldEventPicture : public CMenuPart {
 public:
  enum : u32 { kSpinning = 0, kFlash = 1, kStill = 2 };
  static constexpr f32 kSpinFrames = 30.0f, kFlashFrames = 10.0f;
  CFieldEventPicture() { rect[2] = rect[3] = 240.0f; }
  // Restarts the spin.
  void SetVariant(u32 v);
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  u32 spinState = kSpinning;
  f32 spinTime = 0.0f;
  u32 variant = 0;
};

// The strip, banner and pictures that present an award; with auto-close it
// closes itself at 260 frames.
class CAwardPresentation : public CMenuPart {
 public:
  static constexpr f32 kAutoClose = 260.0f, kPastBanner = 80.0f;
  static constexpr u32 kPictureBases[3] = {17580, 17592, 17604};
  static constexpr u32 kLightPicture = 16326;
  // Award numbers outside the 13 records form no picture ids.
  void Setup(u32 awardNumber, bool close);
  bool IsPastBanner() const { return totalTime >= kPastBanner; }
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  u32 award = 0;
  f32 riseTime = 0.0f, bannerTime = 0.0f, pictureTime = 0.0f, totalTime = 0.0f, sweepTime = 0.0f, clock = 0.0f;
  u32 risen = 0, bannerStage = 0, pictureStage = 0;
  u32 autoClose = 0;
};

// A number that counts towards its target by 123 a frame on a bar, with a
// label (modes 0 and 1) and a marker (mode 0).
class CCounterPlate : public CMenuPart {
 public:
  static constexpr i32 kStep = 123;
  static constexpr u32 kSeCount = 3;
  void Setup(u32 digitCount, i32 value, u32 plateMode);
  // A jump shows the value at once.
  void SetTarget(i32 value, bool jump);
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  u32 digits = 0;
  i32 shown = 0;
  i32 target = 0;
  u32 stepCount = 0;
  u32 mode = 0;
};

// A full-screen mask whose alpha-test threshold falls by 0.015 an update.
class CDissolveWipe : public CMenuPart {
 public:
  static constexpr f32 kFall = 0.015f;
  void SetRect(const f32 r[4]);
  bool IsDone() const { return threshold < 1.2e-5f; }
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  f32 threshold = 1.0f;
};
