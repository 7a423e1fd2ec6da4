#pragma once
// CPictureGalleryPage: the first picture gallery by category. Phase 0 lists
// the categories; deciding one lists its pictures (the gallery table's
// entries of that category, in entry order) and previews the cursor's
// picture beside the list in the global picture viewer (g_pImageSlideshow);
// decide shows it in full, where the page buttons step through the
// category's pictures (wrapping) and cancel goes back to the preview. The
// page tests no progress flag and changes nothing; its only result is 2.
// Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_window.h"

class CMenuListEx;
class CMenuScrollBar;

class CPictureGalleryPage : public CMenuWindow {
 public:
  enum : u32 { kPhaseCategory = 0, kPhasePicture = 1, kPhaseNone = 2 };
  enum : u32 { kDisplayFull = 0, kDisplayPreview = 1 };
  static constexpr u32 kMaxPictures = 70;
  static constexpr u32 kCaptionCategory = 102, kCaptionPicture = 103, kCaptionFull = 104;
  static constexpr i32 kTitleIconGroup = 75;
  static constexpr u32 kCategoryNameList = 0, kPictureNameList = 1;
  static constexpr u32 kNextPicture = 0x80, kPreviousPicture = 0x40;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  void FillCategoryList();
  // The pictures of category `category`, in entry order.
  void FillPictureList(u32 category);

  // The row under the page player's cursor of `list`.
  u32 CursorOf(const CMenuListEx& list) const;
  bool IsFullView() const;

  CMenuListEx* categoryList = nullptr;
  CMenuListEx* pictureList = nullptr;
  CMenuScrollBar* categoryBar = nullptr;
  CMenuScrollBar* pictureBar = nullptr;
  u32 galleryMode = 0;
  u32 phase = kPhaseNone;
  i32 previewedRow = -1;
  u32 categoryCount = 0;
  u32 pictureCount = 0;
  u32 pictureIds[kMaxPictures] = {};

 private:
  void InputCategory(u32 pressed);
  void InputPicture(u32 pressed);
  void ShowPicture(u32 row, u32 display);
  void SetCursorOf(CMenuListEx& list, u32 row);
};

// Allocated (tag 45), constructed and initialised; null on failure.
CMenuWindow* CreatePictureGalleryPage(orgl::IMemoryAllocator* allocator);
