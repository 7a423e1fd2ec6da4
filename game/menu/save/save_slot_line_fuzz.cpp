// The slot line shows the slot summaries of the system data file: any 18
// words, drawn selected or not, with or without slot 0's mark, over menu
// and main text banks whose entries are the fuzzer's bytes (the format
// texts among them), must draw without reading outside a table or a text
// and give back what was allocated.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/save/save_load_page.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/save_screen_data.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// The head: the 18 words and a flags byte (bit 0 selected, bit 1 slot 0's
// mark); then the bank texts, separated by zero bytes, taken in turn by the
// entries the slot line reads.
constexpr std::size_t kWordBytes = 4 * kSlotSummaryWords, kFlags = kWordBytes, kHead = kFlags + 1;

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

// Whether the entry is one the slot line reads.
bool ReadByLine(bool menu, u32 list, u32 entry) {
  if (menu) return list == 6 && (entry == 362 || (entry >= 370 && entry <= 374));
  return list == 0 || ((list == 2 || list == 3 || list == 29) && entry < 200);
}

void LoadBank(Environment& env, CTextBank& bank, bool menu, const std::vector<std::string>& texts) {
  std::size_t next = 0;
  bank.Unload();
  env.source.Set(bank.GetFileId(), BuildTextBankFile(bank, [&](u32 list, u32 entry) {
                   if (!ReadByLine(menu, list, entry) || texts.empty()) return std::string();
                   return texts[next++ % texts.size()];
                 }));
  if (!bank.Load() || !bank.Commit(&env.mainHeap)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kHead) return 0;
  std::vector<std::string> texts;
  for (std::size_t i = kHead; i < size;) {
    const std::size_t end = std::find(data + i, data + size, 0) - data;
    texts.emplace_back(reinterpret_cast<const char*>(data + i), end - i);
    i = end + 1;
  }
  LoadBank(env, g_MenuTextBank, true, texts);
  LoadBank(env, g_MainTextBank, false, texts);
  const u64 used = env.mainHeap.GetUsedSize();

  u32 words[kSlotSummaryWords];
  std::memcpy(words, data, sizeof words);
  CSaveSlotPanel* panel = CreateSaveSlotPanel(&env.mainHeap);
  if (!panel) __builtin_trap();
  panel->SetSummary(words);
  panel->selected = data[kFlags] & 1;
  panel->emblem = data[kFlags] >> 1 & 1;
  panel->Show();
  g_TextPrinter.BeginFrame();
  panel->Render(7);
  Draw2DFlushLayers(env.device);
  CMenuObject::Destroy(&env.mainHeap, panel);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  const auto seed = [](std::array<u32, kSlotSummaryWords> words, u8 flags, const std::vector<std::string>& texts) {
    std::vector<std::uint8_t> input(kHead, 0);
    std::memcpy(input.data(), words.data(), kWordBytes);
    input[kFlags] = flags;
    for (const std::string& text : texts) {
      input.insert(input.end(), text.begin(), text.end());
      input.push_back(0);
    }
    return input;
  };
  std::array<u32, kSlotSummaryWords> outOfRange = talv::fixtures::UsedSlotSummary();
  outOfRange[eSLOT_KIND] = 3;
  outOfRange[eSLOT_KIND_ARG] = 0xFFFFFFFFu;
  outOfRange[eSLOT_FIRST_CHARA] = 69;
  return {
      seed(talv::fixtures::UsedSlotSummary(), 3, {"%d:%02d:%02d", "%d/%02d/%02d", "%02d:%02d", "name"}),
      seed(outOfRange, 1, {"%s%s%n%d%d%d%d", "[b]", "%"}),
      seed(talv::fixtures::EmptySlotSummary(), 2, {"empty"}),
  };
}

// Every input builds and commits both text banks.
int TalvFuzzRegressCost() { return 8; }
