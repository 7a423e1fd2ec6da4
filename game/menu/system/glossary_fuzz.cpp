// The glossary table and the term-name bank come from game data: any table
// (any size), any bank file and any known and read flags, through the page
// collection, the term view's set-up in both layouts and its draw, the
// loading tips page's rebuild and picks, and the glossary page's tabs (fill,
// sorted rows, showing terms, draw), must keep every page in range, draw,
// and give back what was allocated.
#include <cstring>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/system/glossary_list.h"
#include "game/menu/system/glossary_page.h"
#include "game/menu/system/glossary_term_view.h"
#include "game/ui/parts/menu_dialog.h"
#include "game/menu/system/loading_tips_screen.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/glossary_tables.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// The head: the table's size (u16 x 2), 64 flag bytes (a term's known and
// read bits from byte term % 64), then the table, then the bank file.
constexpr std::size_t kSizeBytes = 2, kFlagBytes = 64, kHead = kSizeBytes + kFlagBytes;
constexpr u32 kTableFile = 17545;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    if (!StartMenuFuzzDrawing()) __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kHead) return 0;
  const std::size_t tableSize = std::min<std::size_t>((data[0] | data[1] << 8) * 2u, size - kHead);
  env.source.Set(kTableFile, std::vector<u8>(data + kHead, data + kHead + tableSize));
  env.source.Set(g_RecordTextBank.GetFileId(), std::vector<u8>(data + kHead + tableSize, data + size));
  (void)g_TipTable.Load();
  const bool bank = g_RecordTextBank.Load() && g_RecordTextBank.Commit(&env.mainHeap);
  std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
  for (u32 t = 0; t < glossary::kTermCount; ++t) {
    const u8 bits = data[kSizeBytes + t % kFlagBytes];
    if (bits >> (t / kFlagBytes) & 1) SetGameFlag(glossary::kKnownFlag + t);
    if (bits >> 7 & 1) SetGameFlag(glossary::kReadFlag + t);
  }
  const u64 used = env.mainHeap.GetUsedSize();

  for (u32 t = 0; t <= glossary::kTermCount; ++t) {
    u32 pages[glossary::kMaxTermPages];
    const u32 n = glossary::CollectPages(t, pages);
    Check(n <= glossary::kMaxTermPages);
    for (u32 k = 0; k < n; ++k) Check(pages[k] < glossary::kPageRecordCount);
    Check(glossary::GetCategory(t) <= glossary::kCategoryCount);
    (void)glossary::GetTermName(t);
  }

  CLoadingTipsScreen* screen = CreateLoadingTipsScreen(&env.mainHeap);
  Check(screen != nullptr);
  screen->mode = CLoadingTipsScreen::kModeGlossary;
  screen->OpenWithParam(0);
  CGlossaryTermView* view = screen->GetGlossaryPage()->view;
  for (u32 step = 0; step < 40; ++step) {
    screen->Step(30.0f);
    Check(view->pageCount <= glossary::kMaxTermPages);
    Check(view->pageCount == 0 || view->pageIndex < view->pageCount);
  }
  for (i32 term : {-1, 0, 7, 499, 500}) {
    for (u32 layout : {1u, 2u}) {
      view->SetTerm(term, layout);
      view->pageIndex = view->pageCount ? view->pageCount - 1 : 0;
      g_TextPrinter.BeginFrame();
      view->Render(7);
      Draw2DFlushLayers(env.device);
    }
  }
  g_TextPrinter.BeginFrame();
  screen->Render(7);
  Draw2DFlushLayers(env.device);
  screen->Close();
  CMenuObject::Destroy(&env.mainHeap, screen);
  Check(env.mainHeap.GetUsedSize() == used);

  // The glossary page over every tab: rows in folded order, any row shown.
  CGlossaryPage* page = CreateGlossaryPage(&env.mainHeap);
  Check(page != nullptr);
  page->Setup(CGlossaryPage::kModeBrowse, 0, 0);
  page->OpenWithParam(0);
  Check(page->GetCategoryCount() <= glossary::kCategoryCount);
  for (u32 tab = 0; tab < page->GetCategoryCount(); ++tab) {
    page->dialog->index = tab;
    page->FillCategory();
    page->LayoutList();
    const CGlossaryList& list = *page->list;
    for (u32 row = 1; row < list.count; ++row) Check(glossary::CompareFolded(list.itemTexts[row - 1], list.itemTexts[row]) <= 0);
    for (u32 row = 0; row < list.count; row += 7) {
      page->list->cursor = row;
      page->ShowTerm();
      Check(page->view->term == static_cast<i32>(list.terms[row]));
    }
    page->Step(1.0f);
    g_TextPrinter.BeginFrame();
    page->Render(7);
    Draw2DFlushLayers(env.device);
  }
  CMenuObject::Destroy(&env.mainHeap, page);
  Check(env.mainHeap.GetUsedSize() == used);

  if (bank) g_RecordTextBank.Unload();
  g_TipTable.Unload();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  const auto seed = [](std::vector<u16> owners, u8 flags, bool withBank) {
    std::vector<u8> table = talv::fixtures::WriteGlossaryTermTable({{0, 1}, {1, 3}, {2, 9}}, owners);
    std::vector<u8> input(kHead, flags);
    input[0] = static_cast<u8>(table.size() / 2);
    input[1] = static_cast<u8>(table.size() / 2 >> 8);
    input.insert(input.end(), table.begin(), table.end());
    if (withBank) {
      const std::vector<u8> bank = BuildTextBankFile(g_RecordTextBank, [](u32 list, u32 entry) {
        return list == 1 ? std::string(entry % 3 ? "Name" : "\xC5\x8C very long name of a term") : std::string("Page");
      });
      input.insert(input.end(), bank.begin(), bank.end());
    }
    return input;
  };
  std::vector<u16> many(40, 1);
  return {seed({0, 0, 1, 2, 1, 500}, 0x81, true), seed(many, 0x03, true), seed({}, 0xFF, false)};
}
