#pragma once
// The parts the library screen's pages share: the completion box (a label
// and "%d%%", four kinds), the play record box (play time and KO count),
// the now-playing box of the music pages, the three-digit percentages of
// the menu page, and the text and digit draws they use. Main thread only.
#include "game/ui/menu/menu_object.h"

namespace library {

constexpr u32 kLabelList = 6;             // menu bank list of labels and formats
constexpr u32 kLockedName = 1;            // list 6: a locked entry's placeholder
constexpr u32 kLockedTrackName = 2;       // list 6: a locked track's placeholder
constexpr u32 kTrackNameList = 30;        // main bank: track names
constexpr u32 kTrackCount = 129;
constexpr u32 kGalleryNone = 246;
constexpr u32 kMusicFadeFrames = 14;

// Text at (x, y) in size, table colour and outline colour (-1: none, else
// outline mode 3) with alignment 0 left, 1 right, 2 centred; narrowed one
// size step at a time while wider than `limit` (0: no limit).
void DrawText(const char* text, f32 x, f32 y, f32 size, i32 colour, i32 outline, i32 alignment, f32 limit, u32 layer,
              u8 alpha);
// A percentage (0-100) as digit cells 36 x 48 from (x, y): hundreds only at
// 100, tens when not 0 or at 100, the units, then the percent sign at +90;
// 0xFF3068FC at 100, else 0xFFB8F0FF. The cells drawn (digits and sign).
u32 DrawPercentDigits(u32 value, f32 x, f32 y, u32 layer, u8 alpha);
// The ARGB word as the digit draws' R, G, B, A bytes with the alpha scaled.
void ArgbBytes(u32 argb, u8 alpha, u8 out[4]);

}  // namespace library

// A label (entry 364 + kind of list 6) and the value as "%d%%".
class CCompletionPart : public CMenuPart {
 public:
  enum : u32 { kOverall = 0, kMusic = 1, kGallery = 2, kWarRecords = 3 };
  void Draw(u32 layer) override;
  // The value only when at most 100; then the kind only when below 4.
  void SetValue(u32 newValue, u32 newKind);
  // Places the part at left, top, right, bottom.
  void Place(f32 left, f32 top, f32 right, f32 bottom);

  u32 kind = 0;
  u32 value = 0;
};
// Allocated (tag 45), constructed and initialised; null when that fails.
CCompletionPart* CreateCompletionPart(orgl::IMemoryAllocator* allocator);

// The play time (hours capped at 999) and the roster's KO count.
class CPlayRecordPart : public CMenuPart {
 public:
  void Draw(u32 layer) override;
};

// The track playing on the music pages: its name, its play time while the
// music plays (capped at 3599 s) and a record icon turning once a second.
class CNowPlayingPart : public CMenuPart {
 public:
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Shows `newTrack` from play time 0 and opens.
  void SetTrack(i32 newTrack);

  i32 track = -1;
  f32 playTime = 0.0f;
  f32 phase = 0.0f;
};
