// The progress entry page reads the entry table (a data file) and the entry
// states (saved data): any 128 rows and any states must make the page, open
// it, move it by any pad words and draw it without reading past the person
// table or the unlock list, then give back what was allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/campaign_fakes.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_services.h"
#include "game/menu/pause/progress_entry_page.h"
#include "game/ui/ui_services.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

constexpr std::size_t kRowBytes = kEntryCount * sizeof(S_ENTRY_CONDITION_RECORD);
constexpr std::size_t kHead = 2;  // pad word count, flags
constexpr u32 kMaxPads = 24;
constexpr u32 kEntryFile = 7492;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    if (!StartMenuTextFuzz(source, &mainHeap, ui, "entry", "a progress entry name, rather long"))
      __builtin_trap();
    (void)g_PersonTable.Load();
    (void)g_PersonIndexTable.Load();
    (void)(g_UnlockListTable.Load() && g_UnlockListTable.Setup());
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kHead) return 0;
  std::vector<u8> rows(kRowBytes, 0);
  std::memcpy(rows.data(), data + kHead, std::min(kRowBytes, size - kHead));
  g_EntryConditionTable.Unload();
  env.source.Set(kEntryFile, rows);
  if (!g_EntryConditionTable.Load()) __builtin_trap();
  g_ProgressData.Reset();
  const std::size_t statesAt = kHead + kRowBytes;
  for (u32 e = 0; e < kEntryCount; ++e)
    g_ProgressData.m_entries[e][0] = statesAt + e < size ? data[statesAt + e] : 0;
  g_MenuServices = {};
  const u64 used = env.mainHeap.GetUsedSize();

  auto* page = static_cast<CProgressEntryPage*>(CreateProgressEntryPage(&env.mainHeap));
  if (!page) __builtin_trap();
  page->OpenWithParam(0);
  if (page->list->count > CProgressEntryList::kCapacity) __builtin_trap();
  const std::size_t padAt = statesAt + kEntryCount;
  WalkMenuPageByPads(page, env.ui, env.device, data, size, padAt, data[0], kMaxPads, data[1] & 0x10, [page] {
    const CProgressEntryList& list = *page->list;
    if (list.count && list.cursor >= list.count) __builtin_trap();
    if (list.topRow > list.cursor) __builtin_trap();
  });

  CMenuObject::Destroy(&env.mainHeap, page);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  g_ProgressData.Reset();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Every row listable with spread keys, states and out-of-range bytes; and an empty table.
  const auto seed = [](bool listable, const std::vector<u32>& pads) {
    std::vector<u8> input(kHead, 0);
    input[0] = static_cast<u8>(pads.size());
    std::vector<u8> rows(kRowBytes, 0);
    std::vector<u8> states(kEntryCount, 0);
    for (u32 e = 0; e < kEntryCount; ++e) {
      u8* r = rows.data() + 44 * e;
      r[0] = static_cast<u8>(e % 5);
      r[18] = static_cast<u8>(e * 3);
      r[30] = static_cast<u8>(255 - e);
      r[40] = listable ? 0x80 : 0;
      r[41] = static_cast<u8>(e % 12);
      r[42] = static_cast<u8>(e);
      r[43] = static_cast<u8>(e * 7);
      states[e] = static_cast<u8>(e % 7);
    }
    input.insert(input.end(), rows.begin(), rows.end());
    input.insert(input.end(), states.begin(), states.end());
    for (u32 p : pads) {
      const u8* b = reinterpret_cast<const u8*>(&p);
      input.insert(input.end(), b, b + 4);
    }
    return input;
  };
  const u32 down = kUiButtonDown, up = kUiButtonUp, left = kUiButtonLeft, right = kUiButtonRight,
            cancel = kUiButtonCancel;
  return {seed(true, {down, up, up, right, right, left, down, cancel}), seed(false, {down, cancel})};
}
