/*
 * Keeps a fixed vertex stream with two copies of each block corner and rewrites only the index
 * strip as blocks are flagged or cleared. SetCoarse changes a bit and marks the strip dirty;
 * RefreshIndices then rebuilds it once, however many bits changed. The bits live outside the
 * device streams, so Invalidate can drop both streams and Restore can build them again from the
 * grid and the bits.
 */
#include "game/render/warmap/map_coarse_mesh.h"

#include <algorithm>
#include <cassert>

#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "game/render/warmap/map_mesh_common.h"

// The second number of each entry is a byte offset and must match SMapCoarseVertex: position at 0,
// normal 12, tangent 20, grid 28, map 32.
const orgl::S_VERTEX_ELEMENT kCoarseElements[5] = {
    {0, 0, 2, 0, 0, 0}, {0, 12, 11, 0, 3, 0}, {0, 20, 11, 0, 6, 0}, {0, 28, 10, 0, 5, 0}, {0, 32, 10, 0, 5, 1}};

namespace {

// A bit past the end reads as clear, so an empty vector flags nothing.
bool BitSet(const std::vector<u8>& bits, u32 i) { return i / 8 < bits.size() && (bits[i / 8] >> (i % 8)) & 1; }

void Halves4(u16* out, f32 x, f32 y, f32 z, f32 w) {
  out[0] = MapFloatToHalf(x), out[1] = MapFloatToHalf(y), out[2] = MapFloatToHalf(z), out[3] = MapFloatToHalf(w);
}

}  // namespace

std::vector<SMapCoarseVertex> BuildCoarseVertices(const CMapBlockGrid& grid) {
  const u32 a = grid.BlocksX(), b = grid.BlocksZ();
  const u32 corners = (a + 1) * (b + 1);
  // Tops fill the first half and skirts the second, so a skirt's index is its top's plus
  // `corners`. BuildCoarseIndices relies on this.
  std::vector<SMapCoarseVertex> out(u64{corners} * 2);
  for (u32 r = 0; r <= b; ++r) {
    for (u32 c = 0; c <= a; ++c) {
      const u32 sx = c * grid.blockSamplesX, sz = r * grid.blockSamplesZ;
      // The last column and row ask for sample samplesX and samplesZ, so the terrain must hold one
      // sample more than the grid has intervals.
      const SMapHeightRecord& h = grid.terrain->Height(sx, sz);
      SMapCoarseVertex top{};
      top.x = static_cast<f32>(sx) * grid.spacingX + grid.originX;
      top.y = SampleWorldHeight(h);
      top.z = static_cast<f32>(sz) * grid.spacingZ + grid.originZ;
      Halves4(top.normal, 0.0f, 1.0f, 0.0f, 0.0f);
      Halves4(top.tangent, 0.0f, 0.0f, -1.0f, 1.0f);
      top.grid[0] = MapFloatToHalf(static_cast<f32>(sx) / static_cast<f32>(grid.samplesX));
      top.grid[1] = MapFloatToHalf(static_cast<f32>(sz) / static_cast<f32>(grid.samplesZ));
      f32 uv[2];
      MapTextureUv(grid, sx, sz, EMapCornerRule::Diagonal, uv);
      top.map[0] = MapFloatToHalf(uv[0]);
      top.map[1] = MapFloatToHalf(uv[1]);

      SMapCoarseVertex skirt = top;
      // Ten sample spacings down, 25 units at a spacing of 2.5; the walls between top and skirt
      // cover height gaps against neighbouring blocks.
      skirt.y -= 10.0f * grid.spacingX;
      Halves4(skirt.normal, DecodeUnitByte(h.normal[0]), DecodeUnitByte(h.normal[1]), DecodeUnitByte(h.normal[2]), 0.0f);
      Halves4(skirt.tangent, DecodeUnitByte(h.tangent[0]), DecodeUnitByte(h.tangent[1]), DecodeUnitByte(h.tangent[2]),
              1.0f);
      out[r * (a + 1) + c] = top;
      out[corners + r * (a + 1) + c] = skirt;
    }
  }
  return out;
}

std::vector<u16> BuildCoarseIndices(const std::vector<u8>& bits, u32 blocksX, u32 blocksZ) {
  const u32 a = blocksX, b = blocksZ;
  std::vector<u16> out;
  // Indices are 16 bits, so the vertex count must not exceed 65536; 48 x 24 blocks need 49 * 25 *
  // 2 = 2450.
  auto put = [&out](u32 i) { out.push_back(static_cast<u16>(i)); };
  for (u32 r = 0; r < b; ++r) {
    bool runOpen = false;
    for (u32 c = 0; c < a; ++c) {
      if (!BitSet(bits, r * a + c)) {
        runOpen = false;
        continue;
      }
      // n is the block's corner in this row and m the one below it. For a row of two flagged
      // blocks the strip is 0 3 1 4 2 5.
      const u32 n = r * (a + 1) + c, m = n + (a + 1);
      if (!runOpen) {
        // Repeating the last index and the next first one makes triangles without area that join
        // two runs. Two extra indices keep the count even, so the winding does not flip.
        if (!out.empty()) put(out.back()), put(n);
        put(n), put(m);
      }
      put(n + 1), put(m + 1);
      runOpen = true;
    }
  }
  if (out.empty()) return out;
  const u32 prime = (a + 1) * (b + 1);
  for (u32 r = 0; r < b; ++r) {
    for (u32 c = 0; c < a; ++c) {
      if (!BitSet(bits, r * a + c)) continue;
      const u32 tl = r * (a + 1) + c, tr = tl + 1, bl = tl + (a + 1), br = bl + 1;
      // With the first index below doubled this joins the skirt to the strip. The walls then
      // alternate skirt and top corners round the block and close on the first pair: 12 indices,
      // again an even number.
      put(out.back());
      for (u32 i : {tl + prime, tl + prime, tl, tr + prime, tr, br + prime, br, bl + prime, bl, tl + prime, tl}) put(i);
    }
  }
  return out;
}

bool CMapCoarseMesh::Initialize(CMapBlockGrid* grid) {
  // One grid at a time: Terminate must run before a second Initialize.
  assert(grid && !m_grid);
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return false;
  m_grid = grid;
  m_blocksX = grid->BlocksX();
  m_blocksZ = grid->BlocksZ();
  // Rounded up to whole bytes: 9 blocks take 2.
  m_coarseBits.assign((m_blocksX * m_blocksZ + 7) / 8, 0);
  m_dirty = 0;
  m_declaration = device->CreateVertexDeclaration(kCoarseElements, 5);
  textures = device->CreateTexContext(4);
  if (!m_declaration || !textures || !CreateStreams()) {
    // Also releases whichever of the parts were made.
    Terminate();
    return false;
  }
  return true;
}

bool CMapCoarseMesh::CreateStreams() {
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return false;
  const std::vector<SMapCoarseVertex> vertices = BuildCoarseVertices(*m_grid);
  m_vertexCount = static_cast<u32>(vertices.size());
  m_vertices = device->CreateVertexStream(vertices.data(), static_cast<u32>(vertices.size() * sizeof(SMapCoarseVertex)), 0);
  // 15 per block covers every grid four or more blocks across; the worst
  // case (one run per row) covers the narrower ones.
  const u32 capacity = std::max(15 * m_blocksX * m_blocksZ, 14 * m_blocksX * m_blocksZ + 4 * m_blocksZ);
  // Two bytes per index. For 48 x 24 blocks the room is 15 * 1152 = 17280 indices, and with all of
  // them flagged the strip needs at most 14 * 1152 + 4 * 24 = 16224.
  m_indices = device->CreateIndexStream(nullptr, capacity * 2, orgl::kIndex16, 1);
  if (!m_vertices || !m_indices) return false;
  // Fills the new stream from the present flags, so those set before a device loss come back.
  WriteIndices();
  return true;
}

void CMapCoarseMesh::ReleaseStreams() {
  if (m_indices) orgl::ReleaseResourceRef(m_indices);
  if (m_vertices) orgl::ReleaseResourceRef(m_vertices);
  m_indices = nullptr;
  m_vertices = nullptr;
}

void CMapCoarseMesh::WriteIndices() {
  const std::vector<u16> indices = BuildCoarseIndices(m_coarseBits, m_blocksX, m_blocksZ);
  m_indexCount = static_cast<u32>(indices.size());
  if (m_indexCount == 0) return;
  // A failed write counts as an empty strip, so the count never describes indices that did not
  // arrive.
  if (!WriteStream(m_indices, indices.data(), indices.size() * 2)) m_indexCount = 0;
}

void CMapCoarseMesh::SetCoarse(u32 bit, bool coarse) {
  if (bit / 8 >= m_coarseBits.size()) return;
  // Bit 10 is byte 1, mask 4. The strip is marked dirty even when the bit already had this value.
  const u8 mask = static_cast<u8>(1u << (bit % 8));
  m_coarseBits[bit / 8] = static_cast<u8>(coarse ? m_coarseBits[bit / 8] | mask : m_coarseBits[bit / 8] & ~mask);
  m_dirty = 1;
}

bool CMapCoarseMesh::IsCoarse(u32 bit) const { return BitSet(m_coarseBits, bit); }

void CMapCoarseMesh::RefreshIndices() {
  if (!m_dirty) return;
  if (m_indices) WriteIndices();
  // Cleared even without a stream; nothing is lost, as CreateStreams writes the strip from the
  // flags.
  m_dirty = 0;
}

i32 CMapCoarseMesh::Restore(orgl::CDX11GraphicsDevice*) {
  if (!m_grid) return 0;
  ReleaseStreams();
  // Without a device there is nothing to make.
  if (!orgl::GetGraphicsDevice() || CreateStreams()) return 0;
  // One stream may have been made before the other failed, so both are dropped.
  ReleaseStreams();
  return kMapRenderFailure;
}

i32 CMapCoarseMesh::Invalidate(orgl::CDX11GraphicsDevice*) {
  ReleaseStreams();
  // The flags, declaration and texture context stay for Restore.
  m_indexCount = 0;
  return 0;
}

void CMapCoarseMesh::BindTextures(orgl::CDX11TexContext* coarseSet, orgl::CDX11TexContext* ground) {
  if (!textures) return;
  // A missing context gives a null slot, which replaces what was bound before. Slot 2 is left
  // alone.
  const auto slot = [](orgl::CDX11TexContext* ctx, i32 i) { return ctx ? ctx->GetSlot(i) : nullptr; };
  (void)textures->SetSlot(0, slot(coarseSet, 0));
  (void)textures->SetSlot(1, slot(ground, 1));
  (void)textures->SetSlot(3, slot(ground, 3));
}

void CMapCoarseMesh::Terminate() {
  ReleaseStreams();
  if (textures) orgl::ReleaseResourceRef(textures);
  textures = nullptr;
  if (m_declaration) orgl::ReleaseResourceRef(m_declaration);
  m_declaration = nullptr;
  m_coarseBits.clear();
  m_indexCount = 0;
  // With no grid, Restore does nothing and Initialize may be called again.
  m_grid = nullptr;
}
