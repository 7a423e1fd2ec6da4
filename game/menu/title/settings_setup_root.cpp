/*
 * Wraps four settings pages in one interface and lets a small root layout move between them.
 * TSetupPage adapts an options page, so calls that do not concern its type do nothing. The root
 * creates the pages through its factories, puts their windows in the layout's page table and gives
 * each row the same two callbacks. OnEnterPage gathers change flags and prepares the page being
 * entered, while OnPageResult turns a page's close result into a switch or closes the root. The
 * two share currentPage and enteredFromA, so that flag must be right before page B is entered.
 */
#include "game/menu/title/settings_setup_root.h"

#include <type_traits>

#include "game/menu/options/control_options_page.h"
#include "game/menu/options/key_assign_page.h"
#include "game/menu/options/pad_button_page.h"
#include "game/menu/options/settings_pages.h"
#include "game/ui/draw2d/renderer2d.h"

namespace {

constexpr u32 kSetupBackgroundLayer = 5;

// A settings page of the options menu as the set-up root sees it.
template <class Page>
class TSetupPage final : public Page, public ISettingsSetupPage {
 public:
  CMenuWindow* Window() override { return this; }
  u32& ChangedFlag() override { return Page::changed; }
  // The if constexpr tests drop the branch for page types without the member, so one template
  // compiles for all four pages.
  void SetFlagWord(u32 value) override {
    if constexpr (std::is_base_of_v<COptionsSettingsPage, Page>) Page::busy = value;
  }
  void SetDisplayMode(u32 value) override {
    if constexpr (std::is_base_of_v<COptionsSettingsPage, Page>) Page::SetMode(value);
  }
  void RefreshForPad(u32 pad, u32 reset) override {
    if constexpr (std::is_same_v<Page, CPadButtonPage>) Page::Load(pad, reset);
  }
  void RefreshValues() override {
    if constexpr (std::is_same_v<Page, CPadButtonPage>) Page::Capture();
  }
  void SetPad(u32 pad) override {
    if constexpr (std::is_same_v<Page, CKeyAssignPage>) Page::param = pad;
  }
  // The root knows its pages only by the interface, so the link is converted to the concrete page
  // type here. The pads argument must not be null; if it wraps another page type, SetPadPage
  // receives null.
  void SetPadLink(ISettingsSetupPage* pads, u32 host, u32 fromA) override {
    if constexpr (std::is_same_v<Page, CControlOptionsPage>) Page::SetPadPage(pads->AsPadButtonPage(), host, fromA);
  }
  void SetKeyLink(ISettingsSetupPage* keys, u32 host, u32 fromA) override {
    if constexpr (std::is_same_v<Page, CControlOptionsPage>) Page::SetKeyPage(keys->AsKeyAssignPage(), host, fromA);
  }
  CPadButtonPage* AsPadButtonPage() override {
    if constexpr (std::is_same_v<Page, CPadButtonPage>) return this;
    return nullptr;
  }
  CKeyAssignPage* AsKeyAssignPage() override {
    if constexpr (std::is_same_v<Page, CKeyAssignPage>) return this;
    return nullptr;
  }
};

template <class Page>
ISettingsSetupPage* CreateSetupPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<TSetupPage<Page>>(allocator);
}

CSettingsSetupRoot* SetupRootOf(CMenuLayout* layout) { return static_cast<CSettingsSetupRoot*>(layout); }

}  // namespace

ISettingsSetupPage* CreateSystemSettingsPageA(orgl::IMemoryAllocator* allocator) {
  return CreateSetupPage<CGameOptionsPage>(allocator);
}
ISettingsSetupPage* CreateSystemSettingsPageB(orgl::IMemoryAllocator* allocator) {
  return CreateSetupPage<CControlOptionsPage>(allocator);
}
ISettingsSetupPage* CreateSystemSettingsPageC(orgl::IMemoryAllocator* allocator) {
  return CreateSetupPage<CPadButtonPage>(allocator);
}
ISettingsSetupPage* CreateSystemSettingsPageD(orgl::IMemoryAllocator* allocator) {
  return CreateSetupPage<CKeyAssignPage>(allocator);
}

// Creation stops at the first factory that returns null, which leaves the later page pointers null
// and the page table unfilled.
bool CSettingsSetupRoot::OnInit(orgl::IMemoryAllocator* allocator) {
  pageA = m_factories.a(allocator);
  if (!pageA) return false;
  pageB = m_factories.b(allocator);
  if (!pageB) return false;
  pageD = m_factories.d(allocator);
  if (!pageD) return false;
  pageC = m_factories.c(allocator);
  if (!pageC) return false;
  pageA->SetFlagWord(0);
  pageB->SetFlagWord(0);
  // The table goes by page index, not creation order: slot 3 stays empty and page D sits in slot
  // 4.
  pages[kPageA] = pageA->Window();
  pages[kPageB] = pageB->Window();
  pages[kPageC] = pageC->Window();
  pages[kPageEmpty] = nullptr;
  pages[kPageD] = pageD->Window();
  changed = 0;
  for (i32 i = 0; i < kPageCount; ++i) rows[i] = CMenuLayoutRow{OnEnterPage, nullptr, OnPageResult};
  return true;
}

// Each page is destroyed through its window because the interface's destructor is protected. Null
// pointers are skipped, so a half-finished OnInit can be undone, and the table is cleared because
// its entries would dangle.
void CSettingsSetupRoot::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (ISettingsSetupPage** page : {&pageA, &pageB, &pageD, &pageC}) {
    if (*page) CMenuObject::Destroy(allocator, (*page)->Window());
    *page = nullptr;
  }
  if (pages)
    for (i32 i = 0; i < kPageCount; ++i) pages[i] = nullptr;
}

void CSettingsSetupRoot::OnOpen(u32) { SwitchPage(kPageA); }

void CSettingsSetupRoot::DrawMain(u32) {
  if (!background) return;
  const f32 whole[4] = {0.0f, 0.0f, 1920.0f, 1080.0f};
  g_Renderer2D.DrawSpriteInRect(*background, whole, kSetupBackgroundLayer, 255, nullptr, true);
}

// The root's flag is only ever raised here, so a change found on one entry survives later
// collections that find none. All four pages must exist.
void CSettingsSetupRoot::CollectChanges() {
  for (ISettingsSetupPage* page : {pageA, pageB, pageC, pageD}) {
    if (page->ChangedFlag()) changed = 1;
    page->ChangedFlag() = 0;
  }
}

void CSettingsSetupRoot::OnEnterPage(CMenuLayout* layout) {
  CSettingsSetupRoot* root = SetupRootOf(layout);
  root->CollectChanges();
  switch (root->currentPage) {
    case kPageA: root->pageA->SetDisplayMode(kHostMode); break;
    case kPageB:
      // Page C is loaded and its values captured before page B is linked to it, so B gets a page
      // that already holds this pad's values.
      root->pageC->RefreshForPad(root->param, 0);
      root->pageC->RefreshValues();
      root->pageB->SetPadLink(root->pageC, kHostMode, root->enteredFromA);
      root->pageD->SetPad(root->param);
      root->pageB->SetKeyLink(root->pageD, kHostMode, root->enteredFromA);
      break;
    case kPageC: root->pageC->RefreshForPad(root->param, 0); break;
    case kPageD: root->pageD->SetPad(root->param); break;
    default: break;
  }
}

u32 CSettingsSetupRoot::OnPageResult(CMenuLayout* layout, u32 result) {
  CSettingsSetupRoot* root = SetupRootOf(layout);
  switch (root->currentPage) {
    case kPageA:
      if (result == 1) {
        root->enteredFromA = 1;
        root->SwitchPage(kPageB);
      } else if (result == 2) {
        root->Close();
        root->closeResult = 2;
      }
      break;
    case kPageB:
      if (result == 1) {
        // The result is stored after Close, so it stands whatever Close itself leaves in that
        // field.
        root->Close();
        root->closeResult = 1;
      } else if (result == 2) {
        root->SwitchPage(kPageA);
      } else if (result == 4) {
        root->SwitchPage(kPageD);
      }
      break;
    case kPageC:
    case kPageD:
      if (result == 2) {
        // Set before the switch because OnEnterPage passes it on to B's links: coming back from D
        // gives 0, coming from A gives 1.
        root->enteredFromA = 0;
        root->SwitchPage(kPageB);
      }
      break;
    default: break;
  }
  return 0;
}

CSettingsSetupRoot* CreateSettingsSetupRoot(orgl::IMemoryAllocator* allocator,
                                            const SSettingsSetupFactories& factories) {
  return CreateMenuObject<CSettingsSetupRoot>(allocator, factories);
}
