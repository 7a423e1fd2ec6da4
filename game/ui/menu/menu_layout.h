#pragma once
// CMenuLayout: the root of a menu screen. It owns a fixed number of pages
// (CMenuWindow), shows one at a time, switches with the old page closing
// while the new one opens, steps overlay pages beside the current one and
// routes each page's results through its row's handler. It keeps the
// global caption bar and its own icon plate in step with the current page.
//
// Results of Update: 0 nothing, 1 closed decided, 2 closed cancelled, 3 a
// page's result passed on, 4 the current page changed this step.
// A screen provides GetPageCount, OnInit (its pages into `pages`, rows it
// needs), OnTerm (destroys its pages), usually OnOpen (SwitchPage) and
// UsesCaption. Main thread only.
#include "game/ui/menu/menu_window.h"

class CIconPlate;
class CMenuLayout;

struct CMenuLayoutRow {
  void (*onEnter)(CMenuLayout* layout);
  void (*onLeave)(CMenuLayout* layout);
  u32 (*onResult)(CMenuLayout* layout, u32 pageResult);  // null: the result is dropped
};

class CMenuLayout : public CMenuObject {
 public:
  static constexpr u32 kNoExit = 15;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Gives the caption bar back (message none) when it shows, then closes.
  void Close() override;

  [[nodiscard]] virtual bool OnInit(orgl::IMemoryAllocator* allocator) = 0;
  virtual void OnTerm(orgl::IMemoryAllocator* allocator) = 0;
  virtual void OnOpen(u32 param);
  virtual bool UsesCaption() const { return false; }
  virtual bool CaptionFollowsPage() const { return true; }
  virtual i32 GetPageCount() const = 0;
  virtual void DrawMain(u32 layer);
  virtual void UpdateCaption();

  // Page count n, the three arrays zeroed and every row the default one.
  [[nodiscard]] bool AllocPages(orgl::IMemoryAllocator* allocator, i32 n);
  using PageFactory = CMenuWindow* (*)(orgl::IMemoryAllocator* allocator);
  // Page i from factories[i], first to last; false at the first that fails
  // (OnTerm then destroys what was made). Every row then takes `row`.
  [[nodiscard]] bool MakePages(orgl::IMemoryAllocator* allocator, const PageFactory* factories,
                               const CMenuLayoutRow& row);
  // Destroys the pages last to first (none when the arrays were never made).
  void DestroyPages(orgl::IMemoryAllocator* allocator);
  void OpenWithParam(u32 param);
  // Nothing when n is current; -1 closes the current page and leaves none.
  void SwitchPage(i32 n);
  // The current page's Notify; nothing without one.
  void NotifyCurrentPage(u32 a, u32 b = 0, u32 c = 0);
  void ShowPageAsOverlay(i32 n);
  u32 StepPages(f32 dt);
  void SetCaptionMessage(u32 id);
  void SyncIconPlate();
  bool IsValidPage(i32 n) const { return n >= 0 && n < pageCount; }

  // 1 and 2 close the layout with that result (0 returned); 3 passes; else 0.
  static u32 DefaultPageResult(CMenuLayout* layout, u32 pageResult);

  u32 param = 0;
  CIconPlate* iconPlate = nullptr;
  CMenuWindow** pages = nullptr;
  CMenuWindow** overlays = nullptr;
  CMenuLayoutRow* rows = nullptr;
  i32 pageCount = 0;
  i32 currentPage = -1;
  i32 previousPage = -1;
  u32 closeResult = 2;
  u32 pageSwitched = 0;
  // What the screen tells its flow state on leaving (root screens set it).
  u32 exitCode = kNoExit;

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
};
