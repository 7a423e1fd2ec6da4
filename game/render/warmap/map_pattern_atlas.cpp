/*
 * Turns the pattern kinds of terrain samples into atlas cells and blend tiles, and builds the UV
 * tables that cell and tile numbers index. BuildPatternCodes gives each sample a base cell for the
 * lowest kind among its four corners and at most three layers for the higher ones. Kinds and
 * variant flags are its inputs, so a change to either reaches the codes only through another pass.
 * The UV tables are globals: building one replaces it for every grid.
 */
#include "game/render/warmap/map_pattern_atlas.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>
#include <vector>

namespace {

// Regions 0 to 11 are squares of 16 cells, four to a row, over rows 0 to 47. Regions 12 to 27 are
// squares of 8, eight to a row, over rows 48 to 63. Region 13 thus starts at column 8, row 48.
// Together they cover the sheet without gaps or overlaps.
constexpr std::array<SMapBlockRect, kMapAtlasRegionCount> MakeRegions() {
  std::array<SMapBlockRect, kMapAtlasRegionCount> r{};
  for (i32 i = 0; i < 12; ++i) r[i] = {16 * (i % 4), 16 * (i / 4), 16 * (i % 4) + 16, 16 * (i / 4) + 16};
  for (i32 i = 12; i < 28; ++i) {
    const i32 x0 = 8 * ((i - 12) % 8), y0 = 48 + 8 * ((i - 12) / 8);
    r[i] = {x0, y0, x0 + 8, y0 + 8};
  }
  return r;
}
constexpr std::array<SMapBlockRect, kMapAtlasRegionCount> kRegions = MakeRegions();

// Regions whose entries always span two cells.
bool AlwaysTwoCells(u32 region) { return region == 11 || (region >= 22 && region <= 27); }

// For each cell, finds its region and moves the cell's offset in it on by `s` cells at a time,
// wrapping at the region's size. Cell (63, 63) in region 27 has offset 7 and span 2: 14 mod 8 is
// 6, so its rectangle runs from 62 to 64.
void BuildAtlasTable(SMapUvRect* table, u32 step) {
  for (u32 r = 0; r < kMapAtlasCells; ++r) {
    for (u32 c = 0; c < kMapAtlasCells; ++c) {
      u32 region = 0;
      // The last region is taken untested: a cell in none of the others must lie there.
      while (region + 1 < kMapAtlasRegionCount &&
             !(c >= static_cast<u32>(kRegions[region].x0) && c < static_cast<u32>(kRegions[region].x1) &&
               r >= static_cast<u32>(kRegions[region].y0) && r < static_cast<u32>(kRegions[region].y1)))
        ++region;
      const SMapBlockRect& g = kRegions[region];
      const u32 x0 = static_cast<u32>(g.x0), y0 = static_cast<u32>(g.y0);
      const u32 x1 = static_cast<u32>(g.x1), y1 = static_cast<u32>(g.y1);
      const u32 w = x1 - x0, h = y1 - y0, n = g_atlasRegionSizes[region];
      // Pulls in only those edges that lie on the region's border, which keeps the coordinates off
      // the neighbouring pattern. It is 16/4096 for large regions and 8/4096 for small ones.
      const f32 e = static_cast<f32>(n) / 4096.0f;
      const u32 s = AlwaysTwoCells(region) ? 2 : std::min(n, step);
      const u32 u = x0 + ((c - x0) * s) % w;
      const u32 v = y0 + ((r - y0) * s) % h;
      SMapUvRect& out = table[r * kMapAtlasCells + c];
      out.uMin = static_cast<f32>(u) / 64.0f + (u == x0 ? e : 0.0f);
      out.vMin = static_cast<f32>(v) / 64.0f + (v == y0 ? e : 0.0f);
      out.uMax = static_cast<f32>(u + s) / 64.0f - (u + s == x1 ? e : 0.0f);
      out.vMax = static_cast<f32>(v + s) / 64.0f - (v + s == y1 ? e : 0.0f);
    }
  }
}

// Tile codes appended for a corner mask (bit 0 (x, z), 1 (x + 1, z),
// 2 (x, z + 1), 3 (x + 1, z + 1)); -1 ends the list.
void TileCodesForMask(u32 mask, u32 x, u32 z, i32 codes[2]) {
  codes[0] = codes[1] = -1;
  // Straight edges have two tiles each, picked by the parity of the sample along the edge: mask 3
  // gives 14 at even x and 13 at odd x.
  const i32 xOdd = static_cast<i32>(x % 2);
  const bool zEven = z % 2 == 0;
  switch (mask) {
    case 1: codes[0] = 15; break;
    case 2: codes[0] = 12; break;
    case 3: codes[0] = 14 - xOdd; break;
    case 4: codes[0] = 3; break;
    case 5: codes[0] = zEven ? 11 : 7; break;
    // Corners 1 and 2 are diagonal, so the tiles of masks 4 and 2 are laid one after the other;
    // mask 9 does the same with those of 8 and 1.
    case 6: codes[0] = 3, codes[1] = 12; break;
    case 7: codes[0] = 5; break;
    case 8: codes[0] = 0; break;
    case 9: codes[0] = 0, codes[1] = 15; break;
    case 10: codes[0] = zEven ? 8 : 4; break;
    case 11: codes[0] = 6; break;
    case 12: codes[0] = 2 - xOdd; break;
    case 13: codes[0] = 9; break;
    case 14: codes[0] = 10; break;
    default: break;  // 0 and 15: nothing to blend
  }
}

// The kind a sample's corner counts as: a flagged even kind (but 20) moves up by one.
u32 CornerKind(const SMapAttributeRecord& a) {
  // The cap keeps the result a valid region, also after the step up: a flagged 26 becomes 27, and
  // 27 is odd and stays.
  u32 k = std::min<u32>(a.kind, 27);
  if ((a.flags & kMapFlagVariant) && k % 2 == 0 && k != 20) k += 1;
  return k;
}

}  // namespace

const SMapBlockRect g_atlasRegions[kMapAtlasRegionCount] = {
    kRegions[0],  kRegions[1],  kRegions[2],  kRegions[3],  kRegions[4],  kRegions[5],  kRegions[6],
    kRegions[7],  kRegions[8],  kRegions[9],  kRegions[10], kRegions[11], kRegions[12], kRegions[13],
    kRegions[14], kRegions[15], kRegions[16], kRegions[17], kRegions[18], kRegions[19], kRegions[20],
    kRegions[21], kRegions[22], kRegions[23], kRegions[24], kRegions[25], kRegions[26], kRegions[27]};
// Side of each region in cells; it has to agree with MakeRegions, as the UV build takes its span
// and inset from here.
const u32 g_atlasRegionSizes[kMapAtlasRegionCount] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 8, 8,
                                                      8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8, 8};
// Base-2 logarithms of the sizes above: 1 << 4 is 16, 1 << 3 is 8.
const u32 g_atlasRegionShifts[kMapAtlasRegionCount] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3,
                                                       3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};

// All zero until the matching build function has run.
SMapUvRect g_atlasUvA[kMapAtlasCells * kMapAtlasCells];
SMapUvRect g_atlasUvB[kMapAtlasCells * kMapAtlasCells];
SMapUvRect g_transitionTileUvs[16];

void BuildAtlasUvTableA(CMapBlockGrid* grid, u32 step) {
  grid->atlasStepA = step;
  BuildAtlasTable(g_atlasUvA, step);
}

void BuildAtlasUvTableB(CMapBlockGrid* grid, u32 step) {
  // The grid keeps the step held to 1..32, so 40 is stored as 32.
  grid->atlasStepB = std::clamp<u32>(step, 1, 32);
  BuildAtlasTable(g_atlasUvB, step);
}

void BuildTransitionTileUvs() {
  // A tile is 1/16 wide, so the 4 x 4 sheet takes up the first quarter of the texture each way.
  // Only the sheet's outer edges are inset.
  constexpr f32 kInset = 1.0f / 128.0f;
  for (u32 row = 0; row < 4; ++row) {
    for (u32 col = 0; col < 4; ++col) {
      SMapUvRect& t = g_transitionTileUvs[row * 4 + col];
      t.uMin = static_cast<f32>(col) / 16.0f + (col == 0 ? kInset : 0.0f);
      t.vMin = static_cast<f32>(row) / 16.0f + (row == 0 ? kInset : 0.0f);
      t.uMax = static_cast<f32>(col + 1) / 16.0f - (col == 3 ? kInset : 0.0f);
      t.vMax = static_cast<f32>(row + 1) / 16.0f - (row == 3 ? kInset : 0.0f);
    }
  }
}

u16 AtlasCellOf(u32 region, u32 x, u32 z) {
  assert(region < kMapAtlasRegionCount);
  const SMapBlockRect& g = kRegions[region];
  const u32 w = static_cast<u32>(g.x1 - g.x0), h = static_cast<u32>(g.y1 - g.y0);
  // Every region is a power of two across and down: a mask is the remainder.
  assert((w & (w - 1)) == 0 && (h & (h - 1)) == 0);
  // The pattern repeats every w samples across and h down. Region 1 at (20, 17) gives row 1 and
  // column 16 + 4, so cell 84.
  return static_cast<u16>((static_cast<u32>(g.y0) + (z & (h - 1))) * kMapAtlasCells + static_cast<u32>(g.x0) + (x & (w - 1)));
}

// Rewrites the codes of the samples in [x0, x1) x [z0, z1), clipped to the map. A sample also
// looks at its right and lower neighbours, so after a change at (x, z) the rectangle has to begin
// at (x - 1, z - 1).
void CMapBlockGrid::BuildPatternCodes(u32 x0, u32 z0, u32 x1, u32 z1) {
  x1 = std::min(x1, samplesX);
  z1 = std::min(z1, samplesZ);
  if (x0 >= x1 || z0 >= z1) return;
  // Each sample reads its own kind and three neighbours'. The pass writes
  // neither kinds nor variant flags, so each row's corner kinds are read
  // once, for the row and the one below it.
  const u32 span = std::min(x1 + 1, samplesX) - x0;
  std::vector<u8> rows(2 * u64{span});
  u8* row = rows.data();
  u8* below = rows.data() + span;
  const auto readRow = [&](u32 z, u8* out) {
    for (u32 i = 0; i < span;) {
      u32 n = 0;
      const SMapAttributeRecord* run = terrain->AttributeRun(x0 + i, z, &n);
      // `end` is worked out once, before `i` moves on.
      for (const u32 end = std::min(span, i + n); i < end; ++i, ++run) out[i] = static_cast<u8>(CornerKind(*run));
    }
  };
  readRow(z0, row);
  for (u32 z = z0; z < z1; ++z) {
    const bool hasBelow = z + 1 < samplesZ;
    if (hasBelow) readRow(z + 1, below);
    SMapAttributeRecord* run = nullptr;
    u32 runLeft = 0;
    for (u32 x = x0; x < x1; ++x, ++run, --runLeft) {
      if (runLeft == 0) run = terrain->AttributeRun(x, z, &runLeft);
      SMapAttributeRecord& a = *run;
      // Clears what an earlier pass left, since only the layers found now are set below.
      a.flags = static_cast<u16>(a.flags & ~kMapFlagLayers);
      a.baseCell = 0;
      for (u32 k = 0; k < 4; ++k) a.layerCells[k] = 0, a.tileCodes[k] = 0;

      // The corners' kinds in rising order, each with its corner mask.
      u32 kinds[4], masks[4], n = 0;
      const u32 i = x - x0;
      const bool hasRight = x + 1 < samplesX;
      // Keeps `kinds` sorted and free of duplicates; a kind seen again only adds its bit. Corners
      // 3, 5, 5, 3 end as kinds 3 and 5 with masks 9 and 6.
      const auto add = [&](u32 k, u32 bit) {
        u32 j = 0;
        while (j < n && kinds[j] < k) ++j;
        if (j < n && kinds[j] == k) {
          masks[j] |= bit;
          return;
        }
        for (u32 m = n; m > j; --m) kinds[m] = kinds[m - 1], masks[m] = masks[m - 1];
        kinds[j] = k, masks[j] = bit, ++n;
      };
      // Added whatever the position, so there is at least one kind even at the map's last corner.
      add(row[i], 1);
      // Corners beyond the map are left out, and so is `below` on the last row, where it holds no
      // row of the map.
      if (hasRight) add(row[i + 1], 2);
      if (hasBelow) add(below[i], 4);
      if (hasRight && hasBelow) add(below[i + 1], 8);
      const u32 b = kinds[0];
      a.baseCell = AtlasCellOf(b, x, z);

      u32 count = 0;
      for (u32 j = 1; j < n; ++j) {
        i32 codes[2];
        TileCodesForMask(masks[j], x, z, codes);
        for (i32 code : codes) {
          if (code < 0) continue;
          // Four corners leave room for three layers at most.
          assert(count < 4);
          if (count >= 4) break;
          // Layers fill from the lowest flag bit without gaps, in rising order of kind.
          a.flags = static_cast<u16>(a.flags | (kMapFlagLayer0 << count));
          a.layerCells[count] = AtlasCellOf(kinds[j], x, z);
          a.tileCodes[count] = static_cast<u8>(code);
          ++count;
        }
      }
    }
    // The row below becomes the current one; the old buffer is overwritten next.
    std::swap(row, below);
  }
}

// Flags kinds 1, 3, 5, 7 and 9 under set 3 and clears the flag everywhere else, so each call fully
// replaces the last one's result. The codes are not rebuilt here.
void CMapBlockGrid::UpdateVariantFlags(u32 appearanceSet) {
  for (u32 z = 0; z < samplesZ; ++z) {
    for (u32 x = 0; x < samplesX; ++x) {
      SMapAttributeRecord& a = terrain->Attribute(x, z);
      const bool odd = a.kind == 1 || a.kind == 3 || a.kind == 5 || a.kind == 7 || a.kind == 9;
      if (appearanceSet == 3 && odd)
        a.flags = static_cast<u16>(a.flags | kMapFlagVariant);
      else
        a.flags = static_cast<u16>(a.flags & ~kMapFlagVariant);
    }
  }
}
