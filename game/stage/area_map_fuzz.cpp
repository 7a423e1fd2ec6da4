// The area-map files come from the archives: any pair of files must be
// refused or give a map whose conversions and door tests stay inside its
// arrays, and whose destruction returns every byte.
#include <vector>

#include "game/stage/area_map.h"
#include "tools/fixtures/area_map_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// Every placed area's map rectangle, sub-cell by sub-cell (bounded).
void WalkMap(CAreaMap* map) {
  // The 4096 sub-cells are shared by all the areas. A full walk of one takes 33 x 33 = 1089, so
  // three areas fit whole and a fourth in part.
  u32 budget = 4096;
  for (u32 i = 0; i < map->AreaCount() && budget > 0; ++i) {
    const AreaMapArea& area = map->Area(i);
    if (!area.placed) continue;
    const f32 x0 = area.mapRect[0] * 0.001f, z0 = area.mapRect[1] * 0.001f;
    // Written as a negated range so that NaN fails it too. Past this line the casts to i32 below
    // stay in range.
    if (!(x0 > -1.0e6f && x0 < 1.0e6f && z0 > -1.0e6f && z0 < 1.0e6f)) continue;
    for (i32 dz = -1; dz < 32 && budget > 0; ++dz) {
      // Starting at -1 also asks about sub-cells just outside the rectangle's low edges.
      for (i32 dx = -1; dx < 32 && budget > 0; ++dx, --budget) {
        const i32 sx = static_cast<i32>(x0) + dx, sz = static_cast<i32>(z0) + dz;
        (void)map->IsMapSubCellPassable(sx, sz);
        f32 wx = 0, wz = 0, mx = 0, mz = 0;
        // The sub-cell's centre is converted, so sub-cell 4 asks about 4500.
        if (map->ConvertAreaMapToWorld(1000.0f * sx + 500.0f, 1000.0f * sz + 500.0f, &wx, &wz) >= 0) {
          (void)map->ConvertWorldToAreaMap(wx, wz, &mx, &mz);
          (void)map->IsInDoorZone(wx, wz, true);
          (void)map->FindNearestDoorExit(wx, wz, &mx, &mz);
          // No effects or services were set, so this runs with both pointers null.
          map->UpdateDoorEffects(wx, wz);
        }
      }
    }
    (void)map->GetAreaName(i, 7);
  }
  (void)map->GetAreaName(40, 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talv::FuzzFilePair files;
  if (!talv::SplitFuzzFilePair(data, size, &files)) return 0;
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  CAreaMap* map = CAreaMap::CreateFromFiles(&heap, files.first.data(), static_cast<u32>(files.first.size()),
                                            files.second.data(), static_cast<u32>(files.second.size()));
  if (map) {
    WalkMap(map);
    CAreaMap::Destroy(map);
  }
  // Holds for refused files as well: the global must be empty and the heap back at 0 bytes. The
  // trap turns a leak into a crash the fuzzer reports.
  if (g_pAreaMap || heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

// The first seed leaves area 2 unplaced (angle 65535) and links gate 3 to a gate 9 that is not in
// its list. The second places all three areas, two of them with other turns.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  AreaMapFixture f;
  f.areas = {{0, 0, 0, 1, 0}, {1, 2, 0, 2, 0}, {2, 5, 5, 5, 5}};
  f.gates = {{0, 1, 0, 1}, {1, 2, 0, 2}, {2, 5, 5, 0}, {3, 2, 0, 0}};
  f.placements = {{0, 100000, 200000, 180, 0}, {1, 0, 0, 90, 7}, {2, 0, 0, 65535, 0}};
  f.links = {{0, 1}, {3, 9}};
  AreaMapFixture turned = f;
  turned.placements = {{0, 5000, 5000, 270, 1}, {1, 20000, 0, 0, 2}, {2, 0, 40000, 180, 3}};
  return {talv::JoinFuzzFilePair({}, WriteAreaMapFileA(f), WriteAreaMapFileB(f)),
          talv::JoinFuzzFilePair({}, WriteAreaMapFileA(turned), WriteAreaMapFileB(turned))};
}
