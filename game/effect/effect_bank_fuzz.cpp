// Effect bank files from outside bytes: set registration and loading, info
// records and the record table, through a fake archive.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/effect/effect_bank.h"
#include "tools/fixtures/effect_archive.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Effects come from a heap of fixed size, as in the game: an effect count
  // no file could back is refused by it rather than zeroed gigabyte by
  // gigabyte.
  static orgl::test::CTestHeap effectHeap{u64{8} << 20};
  orgl::IMemoryAllocator* effects = effectHeap.Get();
  if (!effects) return 0;
  CTestHeap heap;
  CFakeFileSource source(&heap);
  std::vector<u8> bytes(data, data + size);
  source.Set(1, bytes);
  source.Set(2, bytes);
  SetGameDataFileSource(&source, &heap);
  {
    CEffectBank bank(&heap, &heap, nullptr);
    if (bank.CreateSlots(kEffectSetBits)) {
      (void)bank.LoadInfo(2);
      const i32 serial = bank.RegisterSet(1, {0, 0});
      if (serial > 0) {
        (void)bank.LoadSet(static_cast<u32>(serial), nullptr, nullptr, effects);
        bank.UnloadSet(static_cast<u32>(serial));
      }
      EffectByteMask all;
      all.all = true;
      (void)bank.LoadList(1, all, nullptr, nullptr, effects, true);
      for (u32 n = 0; n < 1500; n += 7) (void)bank.GetInfoFlag(n, 0xFFFFFFFFu);
      bank.Unload();
    }
    CEffectRecordTable table;
    table.SetLinkedObject(&heap);
    if (table.Load(1))
      for (i32 i = -1; i <= table.GetCount(); ++i) (void)table.Get(i);
  }
  SetGameDataFileSource(nullptr, nullptr);
  if (effectHeap.Used() != 0) __builtin_trap();  // every effect went with its bank
  return 0;
}

// An effect list of three effects (one object each), the info file and a
// record table of two records.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  std::vector<fx::EffectListEntry> list;
  for (u16 n : {40, 41, 3}) list.push_back({n, fx::SimpleEffectObjectFile(1, 2.0f), {}});
  std::vector<u32> flags(1400, 0);
  flags[40] = kEffectInfoScreen;
  flags[3] = kEffectInfoList8;
  fx::EffectRecordFixture moved;
  moved.number = 41;
  moved.position[0] = 100.0f;
  moved.rotationDegrees[1] = 90.0f;
  fx::EffectRecordFixture plain;
  plain.number = 40;
  return {fx::WriteEffectListFile(list), fx::WriteEffectInfoFile(flags), fx::WriteEffectRecordTable({moved, plain})};
}
