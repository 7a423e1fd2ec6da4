#pragma once
// CPopupPanel: the guide pop-up. One global panel shows an entry of the
// pop-up (help topic) table: a title, up to three pages of text with an
// optional picture each and a page counter, over whatever screen runs. The
// player turns pages with decide and cancel and closes it on the last page
// (or with 0x800). An entry may be shown once only (game flag 8047 +
// entry). While up it takes the caption bar for its page guides (185-188)
// and gives it back afterwards. Pictures load on the background-read
// thread; the panel draws one only once that job is no longer queued.
// Main thread only otherwise.
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_object.h"

struct S_HELP_TOPIC;

class CPopupPanel : public CMenuObject {
 public:
  static constexpr u32 kEntryCount = 98;
  static constexpr u32 kSeenFlag = 8047;
  static constexpr u32 kFirstPictureId = 18178;
  static constexpr u32 kCaptionOnePage = 185, kCaptionFirst = 186, kCaptionMiddle = 187, kCaptionLast = 188;
  // Mode 2: embedded (no pictures, captions, sound or page turning).
  enum : u32 { kNormal = 0, kCentred = 1, kEmbedded = 2 };

  // Makes the global panel (tag 45); null when the allocator refuses.
  [[nodiscard]] static CPopupPanel* Create(orgl::IMemoryAllocator* allocator);
  static void Destroy(orgl::IMemoryAllocator* allocator);

  void Term(orgl::IMemoryAllocator* allocator) override;
  // 2 in the step the closing ends.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  using CMenuObject::Show;
  // Nothing for an entry outside the table, or a seen one with showOnce.
  void Show(u32 padIndex, i32 entryIndex, u32 viewMode, u32 showOnce, u32 raiseFlag, u32 setSeen);
  bool IsLastPage() const;
  void NextPage() { ++page; }
  u32 GetPageCount() const;
  // On the background thread: the pictures of the entry's pages.
  void LoadPictures(i32 entryIndex);
  static void LoadJob(u64 argument);

  i32 entry = -1;
  u32 pad = 0;
  u32 mode = kNormal;
  i8 page = 0;
  u8 loadRequested = 0;
  CUiResourceGroup pictures[3];
  u32 previousCaption = 303;
  u32 currentCaption = 303;
  u32 captionWasOpen = 1;
  // Between page number and page count in the counter.
  const char* pageSeparator = "/";

 private:
  const S_HELP_TOPIC* Row() const;
  void RequestPictures();
  void ShowCaption(u32 id);
  void ReleasePictures();
};

extern CPopupPanel* g_pPopupPanel;

// No pop-up is in the way of a page's input (none made, or hidden).
inline bool IsPopupPanelHidden() { return !g_pPopupPanel || g_pPopupPanel->IsHidden(); }
