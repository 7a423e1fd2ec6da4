// The log page reads the progress data's ring, which comes from saved data:
// any 50 records and any ring index must make the page, open it, move it by
// any pad words and draw it without reading outside a record, then give back
// what was allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/progress_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_services.h"
#include "game/menu/pause/log_page.h"
#include "game/ui/ui_services.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

constexpr std::size_t kHead = 4;  // ring index, pad word count
constexpr std::size_t kRingBytes = sizeof(S_LOG_RECORD) * kLogCount;
constexpr u32 kMaxPads = 24;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    if (!StartMenuTextFuzz(source, &mainHeap, ui, "label", "a label of the log that is rather long")) __builtin_trap();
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
  g_ProgressData.Reset();
  std::memcpy(g_ProgressData.m_log, data + kHead, std::min(kRingBytes, size - kHead));
  g_ProgressData.m_logIndex = data[0];
  g_MenuServices = {};
  const u64 used = env.mainHeap.GetUsedSize();

  auto* page = static_cast<CLogPage*>(CreateLogPage(&env.mainHeap));
  if (!page || page->rowCount > kLogCount) __builtin_trap();
  page->OpenWithParam(0);
  const std::size_t padAt = kHead + kRingBytes;
  WalkMenuPageByPads(page, env.ui, env.device, data, size, padAt, data[1], kMaxPads, data[2] & 0x10, [page] {
    if (page->rowCount && page->cursor->cursor >= page->rowCount) __builtin_trap();
    if (page->lastVisible - page->firstVisible >= static_cast<i32>(CLogPage::kPageRows)) __builtin_trap();
  });

  CMenuObject::Destroy(&env.mainHeap, page);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  g_ProgressData.Reset();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Full rings of every kind with texts filling their field, and a short one.
  const auto seed = [](u32 records, u8 index, const std::vector<u32>& pads) {
    std::vector<u8> input(kHead, 0);
    input[0] = index;
    input[1] = static_cast<u8>(pads.size());
    std::vector<u8> ring(kRingBytes, 0);
    for (u32 i = 0; i < kLogCount; ++i) {
      u8* r = ring.data() + kLogRecordSize * i;
      const u32 person = i % 3 ? i * 37 : 1934;
      std::memcpy(r, &person, 4);
      r[4] = i < records ? static_cast<u8>(i % 4) : static_cast<u8>(kLogEmpty);
      std::memset(r + 8, 'a' + static_cast<int>(i % 26), i % 2 ? kLogRecordSize - 8 : 40);
    }
    input.insert(input.end(), ring.begin(), ring.end());
    for (u32 p : pads) {
      const u8* b = reinterpret_cast<const u8*>(&p);
      input.insert(input.end(), b, b + 4);
    }
    return input;
  };
  const u32 down = kUiButtonDown, up = kUiButtonUp, page = kUiButtonPageForward, cancel = kUiButtonCancel;
  return {seed(50, 49, {down, down, up, up, up, page, page, down}), seed(7, 3, {down, page, cancel}),
          seed(0, 0, {cancel}), seed(50, 200, {up, down, cancel})};
}
