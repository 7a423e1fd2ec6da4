// Effect bank files from outside bytes: set registration and loading, info
// records and the record table, through a fake archive.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/effect/effect_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
        (void)bank.LoadSet(static_cast<u32>(serial), nullptr, nullptr, &heap);
        bank.UnloadSet(static_cast<u32>(serial));
      }
      EffectByteMask all;
      all.all = true;
      (void)bank.LoadList(1, all, nullptr, nullptr, &heap, true);
      for (u32 n = 0; n < 1500; n += 7) (void)bank.GetInfoFlag(n, 0xFFFFFFFFu);
      bank.Unload();
    }
    CEffectRecordTable table;
    table.SetLinkedObject(&heap);
    if (table.Load(1))
      for (i32 i = -1; i <= table.GetCount(); ++i) (void)table.Get(i);
  }
  SetGameDataFileSource(nullptr, nullptr);
  return 0;
}
