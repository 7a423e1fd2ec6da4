/*
 * Passes the field events' HUD requests on to the battle's field menu, the popup panel and the
 * battle HUD's item log, and wraps menu text boxes as speech balloons. The one static adapter
 * holds no state: it looks the menu up through g_pBattleMain on each call, so a menu that comes or
 * goes between calls needs no notice here. A balloon does hold state, its text box and the heap
 * for both, and lives until Release; Setup leaves it hidden and stopped, and Open then gives it
 * text and a place.
 */
#include "game/session/adapters/field_hud.h"

#include "engine/core/memory.h"
#include "game/battle/state/battle_state.h"
#include "game/hud/battle_hud.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/menu/popup_panel.h"

namespace adapters {
namespace {

// Null both without a battle and with a battle that has no field menu, so one test in the caller
// covers the two cases.
CFieldMenu* Menu() { return g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr; }

// A speech balloon: a menu text box without the typewriter, hidden while
// unused (a hidden box does not step, so a closed balloon stays out of the
// way until it is opened again).
class CBalloonBoxAdapter final : public IEventBalloonBox {
 public:
  CBalloonBoxAdapter(orgl::IMemoryAllocator* heap, CMenuTextBox* box) : m_heap(heap), m_box(box) {}

  void Setup(f32 fadeSeconds, const f32 rect[4], i32 originX, i32 originY) override {
    m_box->fadeDuration = fadeSeconds;
    SetRect(rect);
    m_box->SetMargins(originX, originY);
    m_box->Hide();
    m_box->Stop();
  }
  void Open(const char* text, const f32 rect[4]) override {
    m_box->typewriter = 0;
    // A null text opens the balloon with an empty string, so null never reaches the box.
    m_box->SetText(text ? text : "", 0);
    SetRect(rect);
    m_box->Show();
    m_box->Open();
  }
  void Close() override {
    m_box->Hide();
    m_box->Clear();
    m_box->Close();
  }
  u32 GetBoxState() const override { return m_box->textState; }
  const char* GetText() const override { return m_box->GetText(); }
  void Step(f32 frames) override { m_box->StepBox(frames); }
  void Draw(u32 layer) override {
    if (!m_box->IsHidden()) m_box->DrawIfActive(layer);
  }
  void Release() override {
    // The heap pointer is copied first because the last call frees this object and m_heap with it.
    // The box has to go before that, while m_box can still be read.
    orgl::IMemoryAllocator* heap = m_heap;
    CMenuObject::Destroy(heap, m_box);
    orgl::DeleteObject(heap, this);
  }

 private:
  void SetRect(const f32 rect[4]) {
    // The casts cut toward zero instead of rounding: 100.9 becomes 100 and -0.5 becomes 0.
    m_box->SetRect(static_cast<i32>(rect[0]), static_cast<i32>(rect[1]), static_cast<i32>(rect[2]),
                   static_cast<i32>(rect[3]));
  }

  orgl::IMemoryAllocator* m_heap;
  CMenuTextBox* m_box;
};

class CFieldHudAdapter final : public IEventFieldHud {
 public:
  void CloseLastPage() override {
    if (CFieldMenu* menu = Menu()) menu->ClosePointGauge();
  }
  void OpenLastPage() override {
    if (CFieldMenu* menu = Menu()) menu->OpenPointGauge();
  }
  IEventBalloonBox* CreateBalloonBox() override {
    orgl::IMemoryAllocator* heap = CMenuObject::HeapOf(nullptr);
    if (!heap) return nullptr;
    CMenuTextBox* box = CMenuObject::Create<CMenuTextBox>(heap);
    if (!box) return nullptr;
    CBalloonBoxAdapter* balloon = orgl::NewObject<CBalloonBoxAdapter>(heap, orgl::kAllocTagGame, heap, box);
    // Until the wrapper exists nobody else owns the box, so it is destroyed here when the wrapper
    // can't be allocated, and the caller gets null.
    if (!balloon) CMenuObject::Destroy(heap, box);
    return balloon;
  }
  // A notice page is up (pages 0-5; the overlay beside them never holds).
  bool IsCurrentPageBusy() override {
    const CFieldMenu* menu = Menu();
    return menu && menu->currentPage >= 0 && menu->currentPage < CFieldMenu::kOverlay;
  }
  void ShowItemNotice(u32 item, u32 count) override {
    if (CFieldMenu* menu = Menu()) menu->OpenInfoPage(static_cast<i32>(item), count);
  }
  void ShowEntryNotice(u32 entry, u32 state) override {
    if (CFieldMenu* menu = Menu()) menu->OpenEntryPage(static_cast<i32>(entry), state);
  }
  void ShowEntryNoticeAlt(u32 entry, u32 state) override {
    if (CFieldMenu* menu = Menu()) menu->OpenAwardPage(static_cast<i32>(entry), state);
  }
  void ShowGiftResult(u32 person, u32 oldValue, u32 newValue, u32 milestone, u32 firstGift) override {
    if (CFieldMenu* menu = Menu())
      menu->OpenResultPage(static_cast<i32>(person), oldValue, newValue, milestone, firstGift);
  }
  void SwitchPage(u32 page) override {
    // The test is made on the unsigned number, before the cast: 0xFFFFFFFF is refused here instead
    // of reaching the menu as page -1. kOverlay itself is refused too.
    if (CFieldMenu* menu = Menu(); menu && page < static_cast<u32>(CFieldMenu::kOverlay))
      menu->SwitchPage(static_cast<i32>(page));
  }
  void CloseCurrentPage(u32 result) override {
    CFieldMenu* menu = Menu();
    // Same range as IsCurrentPageBusy, so with no page up the result is dropped.
    if (menu && menu->currentPage >= 0 && menu->currentPage < CFieldMenu::kOverlay)
      if (CFieldWindow* page = menu->Page(menu->currentPage)) page->CloseWithResult(result);
  }
  void ShowPopup(u32 panel) override {
    if (g_pPopupPanel) g_pPopupPanel->Show(0, static_cast<i32>(panel), 1, 1, 1, 1);
  }
  void AddItemLog(u32 subIndex, u32 count) override {
    if (CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr) (void)hud->AddItemLog(subIndex, count);
  }
};

CFieldHudAdapter s_fieldHud;

}  // namespace

IEventFieldHud* FieldHud() { return &s_fieldHud; }

}  // namespace adapters
