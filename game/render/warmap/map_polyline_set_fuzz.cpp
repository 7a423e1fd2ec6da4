// The map line reader on arbitrary bytes: a load either succeeds with
// records inside their arrays or fails with every record empty, and the
// shared pool gets back all it lent.
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_polyline_fixture.h"
#include "game/render/warmap/map_polyline_set.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* heap = new CTestHeap();
  SetGameDataFileSource(nullptr, heap);
  {
    CMapPolylineSet set;
    set.Init(3, 2);
    const bool ok = set.LoadFromBytes(data, size);
    if (set.LoadedCount() > set.Polylines().size()) __builtin_trap();
    f32 sum = 0.0f;
    for (const SMapPolyline& p : set.Polylines()) sum += PolylineLength(p);
    for (const SMapIndexList& l : set.IndexLists())
      for (u32 i = 0; i < l.indexCount; ++i) sum += l.indices[i];
    if (!ok && (set.LoadedCount() != 0 || set.Polylines()[0].points)) __builtin_trap();
    (void)sum;
  }
  if (MapPolylinePoolUsers() != 0 || heap->GetUsedSize() != 0) __builtin_trap();
  SetGameDataFileSource(nullptr, nullptr);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  ::test::MapLineFile f;
  f.lines = {{7, {0, 0, 0, 3, 9, 4}}, {8, {}}, {9, {1, 2, 3}}, {10, {4, 5, 6}}};
  f.lists = {{{1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2}}, {{0}, {}}, {{0}, {5}}};
  return {f.Bytes()};
}
