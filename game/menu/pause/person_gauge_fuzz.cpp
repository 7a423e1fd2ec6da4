// The person gauges page reads the person-index records (a data file) and
// the persons' relation records (saved data): any records, values and flags
// must make the page, open it, move it by any pad words and draw it with
// every row a listed person, a gauge at most full and the cursor in its
// list, then give back what was allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/world_state.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_services.h"
#include "game/menu/pause/person_gauge_page.h"
#include "game/ui/ui_services.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

constexpr std::size_t kHead = 2;  // pad word count, flags
constexpr std::size_t kIndexBytes = CPersonIndexTable::kMinSize;
constexpr std::size_t kRelationBytes = 3;  // friendship (u16), flags
constexpr std::size_t kRelationsBytes = CWorldStateData::kPersonCount * kRelationBytes;
constexpr u32 kMaxPads = 24;
constexpr u8 kListed = 0x10;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    if (!StartMenuTextFuzz(source, &mainHeap, ui, "name", "a person's name, rather long")) __builtin_trap();
    (void)g_PersonTable.Load();
    (void)g_ItemTable.Load();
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

bool IsListedRecord(i32 record) {
  const S_WORLD_PERSON* person = record >= 0 ? g_WorldStateData.GetPerson(static_cast<u32>(record)) : nullptr;
  return person && (person->flags & kListed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kHead) return 0;
  std::vector<u8> index(kIndexBytes, 0);
  std::memcpy(index.data(), data + kHead, std::min(kIndexBytes, size - kHead));
  g_PersonIndexTable.Unload();
  env.source.Set(g_PersonIndexTable.GetFileId(0), index);
  if (!g_PersonIndexTable.Load()) __builtin_trap();
  g_WorldStateData.Reset();
  const std::size_t relationsAt = kHead + kIndexBytes;
  for (u32 n = 0; n < CWorldStateData::kPersonCount; ++n) {
    u8 r[kRelationBytes] = {};
    for (std::size_t b = 0; b < kRelationBytes; ++b) {
      const std::size_t at = relationsAt + n * kRelationBytes + b;
      r[b] = at < size ? data[at] : 0;
    }
    S_WORLD_PERSON* person = g_WorldStateData.GetPerson(n);
    person->friendship = static_cast<u16>(r[0] | r[1] << 8);  // unbounded, as a save may hold
    person->flags = r[2];
  }
  g_MenuServices = {};
  const u64 used = env.mainHeap.GetUsedSize();

  auto* page = static_cast<CPersonGaugePage*>(CreatePersonGaugePage(&env.mainHeap));
  if (!page) __builtin_trap();
  page->OpenWithParam(0);
  const std::size_t padAt = relationsAt + kRelationsBytes;
  WalkMenuPageByPads(page, env.ui, env.device, data, size, padAt, data[0], kMaxPads, data[1] & 0x10, [page] {
    const CMenuCharaList& list = *page->list;
    if (list.count > CMenuCharaList::kMaxRows) __builtin_trap();
    for (u32 n = 0; n < list.count; ++n)
      if (list.rows[n].personRecord >= 0 && !IsListedRecord(list.rows[n].personRecord)) __builtin_trap();
    if (list.count && page->panel->TargetValue() > CPersonGaugePanel::kMaxValue) __builtin_trap();
  });

  CMenuObject::Destroy(&env.mainHeap, page);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  g_WorldStateData.Reset();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // A playable and a further listed person (the pause menu's fixture shape:
  // record 150 naming person 500, type 3, item 0), one past the gauge, one
  // past the shown persons; and nobody listed.
  const auto seed = [](bool listed, const std::vector<u32>& pads) {
    std::vector<u8> input(kHead, 0);
    input[0] = static_cast<u8>(pads.size());
    std::vector<u8> index(kIndexBytes, 0);
    std::vector<u8> relations(kRelationsBytes, 0);
    const auto person = [&](u32 record, u16 id, u16 type, u16 item, u16 value, u8 flags) {
      const auto put = [&](std::size_t at, u16 v) {
        index[at] = static_cast<u8>(v);
        index[at + 1] = static_cast<u8>(v >> 8);
      };
      put(48 * record + 2, id);
      put(48 * record + 12, type);
      put(48 * record + 14, item);
      relations[kRelationBytes * record] = static_cast<u8>(value);
      relations[kRelationBytes * record + 1] = static_cast<u8>(value >> 8);
      relations[kRelationBytes * record + 2] = listed ? static_cast<u8>(flags | kListed) : flags;
    };
    person(3, 3, 1, 5, 1000, 0x03);
    person(150, 500, 3, 0, 420, 0);
    person(151, 501, 200, 300, 65535, 0x03);
    person(203, 1439, 8, 285, 7, 0x01);
    input.insert(input.end(), index.begin(), index.end());
    input.insert(input.end(), relations.begin(), relations.end());
    for (u32 p : pads) {
      const u8* b = reinterpret_cast<const u8*>(&p);
      input.insert(input.end(), b, b + 4);
    }
    return input;
  };
  const u32 down = kUiButtonDown, up = kUiButtonUp, cancel = kUiButtonCancel;
  return {seed(true, {down, down, up, down, down, down, cancel}), seed(false, {down, cancel})};
}
