/*
 * Wraps two menu windows, the item choice page and the field sub-dialog, in the page interface
 * that the field events drive. Each factory makes the window on the main heap and then a wrapper
 * that owns it; a failure at either step gives null and leaves nothing behind. From then on calls
 * go straight to the window, with its answers narrowed to what the events expect, until Release
 * destroys window and wrapper together. The static CFieldPages object only hands out the factories
 * and keeps no page itself.
 */
#include "game/session/adapters/field_item_page.h"

#include <new>

#include "engine/core/not_built.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/hud/fieldmenu/field_sub_dialog.h"
#include "game/menu/common/item_choice_page.h"
#include "game/menu/common/item_list.h"
#include "game/ui/ui_services.h"

namespace adapters {
namespace {

class CEventItemPage final : public IEventFieldPage {
 public:
  // Takes over the page, which must not be null: the methods use it without a test, and
  // CreateEventItemPage returns early when there is none.
  CEventItemPage(orgl::IMemoryAllocator* heap, CItemChoicePage* page) : m_heap(heap), m_page(page) {}

  bool IsHidden() const override { return m_page->IsHidden(); }
  bool IsVisible() const override { return m_page->IsVisible(); }
  // Closing from outside counts as a cancel, hence result 2.
  void Close() override { m_page->CloseWithResult(2); }
  // The window's answer is dropped here. A caller that wants the choice uses StepPage instead, not
  // as well, since both advance the window.
  void Step(f32 frames) override { (void)m_page->Step(frames); }
  void Render(u32 layer) override { m_page->Render(layer); }
  // The page may have no list, which counts as zero rows.
  u32 RowCount() const override { return m_page->list ? m_page->list->count : 0; }
  void Open() override { m_page->OpenWithParam(0); }
  void Hide() override { m_page->Hide(); }
  // The events name a person by record while the page takes a chara; a person without one is
  // passed on as -1.
  void SetGiftMode(u32 person) override { m_page->SetItemChoiceGive(CharaOfPersonRecord(person)); }
  // Mode 0 or anything above 3 leaves the page in the mode it had.
  void SetSelectionMode(u32 mode) override {
    switch (mode) {
      case 1: m_page->SetItemChoiceUse(); break;
      case 2: m_page->SetItemChoiceSecond(); break;
      case 3: m_page->SetItemChoiceThird(); break;
      default: break;
    }
  }
  // The window answers what UpdateMain does while open and its close
  // result (1 decided, 2 cancelled) in the step it becomes hidden.
  u32 StepPage(f32 frames) override {
    const u32 r = m_page->Step(frames);
    // Any answer other than 1 or 2 is turned into 0, so the caller sees nonzero only for a
    // decision or a cancel.
    return r == 1 || r == 2 ? r : 0;
  }
  // The give list's badge is the gift's category (0 plain, 1 liked kind, 2 favourite).
  u32 SelectedCategory() const override { return m_page->GetItemChoiceBadge(); }
  u32 SelectedItem() const override { return m_page->GetItemChoiceItem(); }
  u32 SelectedCount() const override {
    // The count is signed: without the test, -1 would come out as 4294967295 items.
    const i32 n = m_page->GetItemChoiceCount();
    return n > 0 ? static_cast<u32>(n) : 0;
  }
  void SetInputLock(u32 lock) override { m_page->inputLock = lock; }
  void Release() override {
    // The window goes first because its heap and pointer are read from this object, which is gone
    // after the delete.
    CMenuObject::Destroy(m_heap, m_page);
    delete this;
  }

 private:
  // Private, so code outside can't delete a page or put one on the stack and has to end it through
  // Release.
  ~CEventItemPage() = default;
  orgl::IMemoryAllocator* m_heap;
  CItemChoicePage* m_page;
};

IEventFieldPage* CreateEventItemPage() {
  orgl::IMemoryAllocator* heap = g_UiServices.mainHeap;
  CItemChoicePage* page = CreateItemChoicePage(heap);
  if (!page) return nullptr;
  // The wrapper comes from the global new, not from the menu heap, to match the delete in Release.
  // With std::nothrow a failure gives null, so the page can still be destroyed below.
  auto* p = new (std::nothrow) CEventItemPage(heap, page);
  if (!p) CMenuObject::Destroy(heap, page);
  return p;
}

// The field menu's sub-dialog as the queue holds it.
class CEventSubDialog final : public IEventFieldPage {
 public:
  CEventSubDialog(orgl::IMemoryAllocator* heap, CFieldSubDialog* dialog) : m_heap(heap), m_dialog(dialog) {}

  bool IsHidden() const override { return m_dialog->IsHidden(); }
  bool IsVisible() const override { return m_dialog->IsVisible(); }
  void Close() override { m_dialog->Close(); }
  void Step(f32 frames) override { (void)m_dialog->Step(frames); }
  void Render(u32 layer) override { m_dialog->Render(layer); }
  u32 RowCount() const override { NotBuilt(EStandIn::kRowCount); return 0; }
  void Open() override { m_dialog->Open(); }
  void Hide() override { m_dialog->Hide(); }
  void SetMode(u32 mode) override { m_dialog->SetMode(mode); }
  void SetRect(i32 left, i32 top, i32 right, i32 bottom) override {
    m_dialog->SetRect(static_cast<f32>(left), static_cast<f32>(top), static_cast<f32>(right),
                      static_cast<f32>(bottom));
  }
  // Same order and same ending as the item page: the caller's pointer is dead afterwards.
  void Release() override {
    CMenuObject::Destroy(m_heap, m_dialog);
    delete this;
  }

 private:
  ~CEventSubDialog() = default;
  orgl::IMemoryAllocator* m_heap;
  CFieldSubDialog* m_dialog;
};

IEventFieldPage* CreateEventSubDialog() {
  orgl::IMemoryAllocator* heap = g_UiServices.mainHeap;
  CFieldSubDialog* dialog = CreateFieldSubDialog(heap);
  if (!dialog) return nullptr;
  auto* p = new (std::nothrow) CEventSubDialog(heap, dialog);
  if (!p) CMenuObject::Destroy(heap, dialog);
  return p;
}

// The two Has answers are fixed, but creating a page can still fail, so callers have to test the
// pointer they get.
class CFieldPages final : public IEventFieldPages {
 public:
  bool HasItemListPage() const override { return true; }
  bool HasFieldSubDialog() const override { return true; }
  IEventFieldPage* CreateItemListPage() override { return CreateEventItemPage(); }
  IEventFieldPage* CreateFieldSubDialog() override { return CreateEventSubDialog(); }
};

CFieldPages g_fieldPages;

}  // namespace

IEventFieldPages* FieldPages() { return &g_fieldPages; }

i32 CharaOfPersonRecord(u32 person) {
  // Walks the roster from chara 0 and stops at the first match, so the lowest chara wins if
  // several share a record.
  for (u32 c = 0; c < kRosterCharaCount; ++c)
    if (g_PersonIndexTable.FindByChara(c) == static_cast<i32>(person)) return static_cast<i32>(c);
  return -1;
}

}  // namespace adapters
