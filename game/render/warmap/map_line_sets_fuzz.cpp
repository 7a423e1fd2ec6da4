// The river and overlay line sets on arbitrary bytes (the first byte picks
// the kind): ribbons index only their own vertices, an overlay tail never
// holds more than the file carried, and the shared pool gets everything back.
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_overlay_set.h"
#include "game/render/warmap/map_polyline_fixture.h"
#include "game/render/warmap/map_river_set.h"
#include "tools/testing/fuzz.h"

// Each branch keeps its set in a local scope, so the set is destroyed before the pool and the heap
// are checked. Load results are ignored: rejected input has to pass the same checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Made once and kept across inputs, so whatever one input leaves allocated would trip the
  // used-size check.
  static auto* heap = new CTestHeap();
  SetGameDataFileSource(nullptr, heap);
  const bool river = data[0] & 1;
  ++data, --size;
  if (river) {
    CMapBlockGrid grid;
    grid.spacingX = grid.spacingZ = 2.5f;
    CMapRiverSet set;
    set.Init(nullptr, 4, &grid);
    (void)set.LoadFromBytes(data, size);
    std::vector<SMapRiverVertex> vertices;
    for (const SMapPolyline& line : set.Polylines()) {
      // Two vertices per point; the 2 extra keep the buffer from being empty for a line without
      // points.
      vertices.resize(2u * line.pointCount + 2);
      std::vector<u16> indices;
      const u32 count = set.BuildRibbon(line, 0, vertices.data(), &indices);
      if (count > 2u * line.pointCount) __builtin_trap();
      for (u16 i : indices)
        if (i >= count) __builtin_trap();
    }
    set.Build();
    for (const CMapRiverSet::Chunk& c : set.Chunks())
      if (c.indexCount < c.vertexCount) __builtin_trap();
  } else {
    CMapOverlaySet set;
    set.Init(4, 2);
    (void)set.LoadFromBytes(data, size);
    if (set.Tail().size() * 6 > size) __builtin_trap();
    // Equal to the number of lines is allowed, one past the last index.
    if (set.FirstEmpty() > set.Polylines().size()) __builtin_trap();
  }
  if (MapPolylinePoolUsers() != 0 || heap->GetUsedSize() != 0) __builtin_trap();
  SetGameDataFileSource(nullptr, nullptr);
  return 0;
}

// One seed per kind, with the kind byte put in front once the file bytes are made.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  ::test::MapLineFile rivers;
  const u8 riverHeader[8] = {'1', '4', 'V', 'G', 0, 0, 0, 0};
  std::copy(riverHeader, riverHeader + 8, rivers.header);
  rivers.lines = {{0, {0, 0, 2, 10, 0, 2, 20, 5, 2}}, {2, {0, 0, 1, 0, 0, 1}}, {3, {1, 2, 3}}};
  std::vector<u8> a = rivers.Bytes();
  a.insert(a.begin(), 1);
  ::test::MapLineFile overlays;
  const u8 overlayHeader[8] = {'1', '4', 'R', 'G', 0, 0, 0, 0};
  std::copy(overlayHeader, overlayHeader + 8, overlays.header);
  overlays.lines = {{1, {0, 0, 0}}, {2, {}}};
  std::vector<u8> b = overlays.Bytes();
  // The overlay tail: 2, 0, 0, 0 and then twelve bytes, twice the six per entry that the tail
  // check above counts.
  for (u8 x : {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) b.push_back(x);
  b.insert(b.begin(), 0);
  return {a, b};
}
