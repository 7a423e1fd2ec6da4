// The grass field: sizing, maps, culling, block management, deterministic
// generation and drawing.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/half_float.h"
#include "engine/core/memory.h"
#include "engine/core/system.h"
#include "engine/environment/choppy_water_tile.h"
#include "engine/environment/grass_instancing.h"
#include "engine/environment/ocean_shader.h"
#include "engine/environment/river.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/recording_context.h"
#include "engine/shader/shader.h"

namespace orgl::grass {

namespace {

// 1.0 as a half float. The density and size maps are filled with it, so a field whose maps are not
// set grows at scale 1.
constexpr u16 kHalfOne = 0x3C00;
constexpr u32 kGrowStep = 64;

// The generators of the generation: x = 69069 x + 1.
struct SGrassRandom {
  u32 x;
  u32 NextWord() {
    x = x * 69069u + 1u;
    // The low bits of a generator modulo 2^32 repeat with short periods, so only the upper half of
    // the state is handed out.
    return x >> 16;
  }
  // Both ends are reachable: word 0 gives 0.0 and word 65535 gives exactly 1.0, so an instance can
  // land right on the far edge of its cell.
  f32 Next() { return f32(NextWord()) / 65535.0f; }
};

f64 GrassFraction(f64 v) { return v - std::floor(v); }

// trunc(frac(index x factor) x 10^8), wrapped to 32 bits.
u32 GrassSeedOf(u64 index, f64 factor) { return u32(u64(GrassFraction(f64(index) * factor) * 100000000.0)); }

// trunc(v) kept inside [0, n].
u32 GrassClampIndex(f32 v, u32 n) {
  // Written as a negated test so that NaN ends up at 0 along with negative values.
  if (!(v > 0.0f)) return 0;
  // Has to come before the cast, since converting a float beyond the u32 range is undefined. The
  // result n itself is allowed because callers also use it as an exclusive end.
  if (v >= f32(n)) return n;
  return u32(v);
}

// Instances of one (cell, entry): trunc(area x density x scale / 10^4),
// or -1 when it does not fit 32 bits.
i64 GrassInstanceCount(f32 area, f32 density, f32 scale) {
  // For example, area 25, density 2000 and scale 0.5 give 25000 / 10000 = 2.5, so 2 instances.
  const f64 n = f64(area) * f64(density) * f64(scale) / 10000.0;
  // Less than one whole instance grows nothing, and NaN from stage data takes the same way out.
  if (!(n >= 1.0)) return 0;
  if (n > 4294967295.0) return -1;
  return i64(n);
}

// Palette entries keep floats and integers in the same u32 words; this reads a word's bits as a
// float, without converting its value.
f32 GrassBitsToFloat(u32 bits) {
  f32 v;
  std::memcpy(&v, &bits, 4);
  return v;
}

}  // namespace

// Fills a description for a precomputed field. The two height limits are not both 0, so Init
// leaves per-block heights off and BlockBounds uses this fixed range for culling. A mirror
// probability of 0 means that Generate draws no mirror numbers. The budget of 8 MiB has to cover
// the models as well as the instance streams.
S_INST_SCENE_DESC StageGrassDescription(f32 sizeX, f32 sizeZ, f32 originX, f32 originZ, u32 rows, u32 columns,
                                        f32 farDistance, u32 seed) {
  S_INST_SCENE_DESC d{};
  d.sizeX = sizeX;
  d.sizeZ = sizeZ;
  d.originX = originX;
  d.originZ = originZ;
  d.rows = rows;
  d.columns = columns;
  d.keepNearest = 1;
  d.farDistance = farDistance;
  d.mirrorProbability = 0.0f;
  d.lowestHeight = -10000.0f;
  d.highestHeight = 30000.0f;
  d.budget = 0x800000;
  d.buildMode = eBUILD_PRECOMPUTE;
  d.seed = seed;
  const u32 semantics[4][2] = {{5, 5}, {10, 1}, {5, 7}, {1, 0}};
  std::memcpy(d.semantics, semantics, sizeof semantics);
  return d;
}

// ---- blocks -----------------------------------------------------------------------------------------------

CInstBlock* CInstBlock::Create(IMemoryAllocator* allocator, const CInstScene& scene, u32 row, u32 column) {
  const S_INST_SCENE_DESC& d = scene.GetDescription();
  // Both divisions are exact, because Init starts from the cell counts and only halves even
  // numbers. 96 columns in 24 blocks give 4 cells per block.
  const u32 perX = d.columns / scene.GetBlocksX(), perZ = d.rows / scene.GetBlocksZ();
  u32 cells = 0;
  for (u32 r = 0; r < perZ; ++r)
    for (u32 c = 0; c < perX; ++c) cells += scene.CellPalette(row * perZ + r, column * perX + c) != nullptr;
  // Null also stands for a block with no grass, so callers skip it rather than treat it as an
  // error. The upper limit protects the fixed m_cells array filled below.
  if (cells == 0 || cells > kMaxBlockCells) return nullptr;
  if (!allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEnvironment);
  void* memory = allocator->AllocAligned(sizeof(CInstBlock), 16, &info);
  if (!memory) return nullptr;
  CInstBlock* block = new (memory) CInstBlock();
  block->m_allocator = allocator;
  block->m_refCount = 1;
  block->m_container = scene.GetContainer();
  block->m_row = row;
  block->m_column = column;
  block->m_sizeX = d.sizeX / f32(scene.GetBlocksX());
  block->m_sizeZ = d.sizeZ / f32(scene.GetBlocksZ());
  block->m_originX = d.originX;
  block->m_originZ = d.originZ;
  // The corner is in world space, while BlockBounds works without the origin; the two must not be
  // mixed.
  block->m_corner = {d.originX + f32(column) * block->m_sizeX, 0.0f, d.originZ + f32(row) * block->m_sizeZ, 0.0f};
  for (u32 r = 0; r < perZ; ++r)
    for (u32 c = 0; c < perX; ++c) {
      // r and c place the cell inside the block, and fr and fc inside the whole field. Generate
      // needs the first pair for positions and the second for map lookups and seeds.
      const u32 fr = row * perZ + r, fc = column * perX + c;
      if (const CInstPalette* palette = scene.CellPalette(fr, fc))
        block->m_cells[block->m_cellCount++] = {palette, u16(r), u16(c), u16(fr), u16(fc), scene.NeighbourCode(fr, fc)};
    }
  return block;
}

CInstBlock::~CInstBlock() { ReleaseStreams(); }

void CInstBlock::ReleaseStreams() {
  for (u32 m = 0; m < kMaxModels; ++m) {
    // The container can still be null here: in preallocate mode, Build creates blocks just to
    // measure them before the container exists.
    if (m_streams[m] && m_container) m_container->Release(m_streams[m]);
    m_streams[m] = nullptr;
    // Generate uses m_counts as its write position and appends to it, so the counts must be back
    // at 0 before a block is generated again.
    m_counts[m] = 0;
  }
  m_generated = 0;
}

void CInstBlock::Destroy() {
  // The allocator is copied out first, because m_allocator must not be read once the destructor
  // has run. The object was made with placement new, so it goes back through Free and not delete.
  IMemoryAllocator* allocator = m_allocator;
  this->~CInstBlock();
  allocator->Free(this);
}

// ---- scene set-up -----------------------------------------------------------------------------------------

CInstScene* CInstScene::Create(IMemoryAllocator* allocator, CDX11GraphicsDevice* device,
                               const S_INST_SCENE_DESC& description, u32 indexCountHint, u32 blockLimit) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator || !device) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEnvironment);
  void* memory = allocator->AllocAligned(sizeof(CInstScene), 16, &info);
  if (!memory) return nullptr;
  CInstScene* scene = new (memory) CInstScene();
  scene->m_allocator = allocator;
  scene->m_device = device;
  scene->m_refCount = 1;
  // Init can stop halfway. Destroy still works then, as the destructor frees by count or after a
  // null test.
  if (!scene->Init(description, indexCountHint, blockLimit)) {
    scene->Destroy();
    return nullptr;
  }
  return scene;
}

bool CInstScene::Init(const S_INST_SCENE_DESC& d, u32 indexCountHint, u32 blockLimit) {
  // Stage data: sizes must be real lengths and the grid must fit the maps.
  if (d.rows == 0 || d.columns == 0 || (d.rows & 1) || (d.columns & 1)) return false;
  // The sizes are tested as !(x > 0) so that NaN is refused together with zero and negative
  // lengths.
  if (!(d.sizeX > 0.0f) || !(d.sizeZ > 0.0f) || !std::isfinite(d.sizeX) || !std::isfinite(d.sizeZ) ||
      !std::isfinite(d.originX) || !std::isfinite(d.originZ) || d.buildMode > eBUILD_MEMORY)
    return false;
  // Multiplied in 64 bits so that a huge grid cannot wrap around to a small count. The limit is
  // 67,108,864 cells.
  if (u64{d.rows} * d.columns > (1u << 26)) return false;
  m_desc = d;
  m_desc.nearThinFactor = std::max(d.nearThinFactor, 0.0f);
  m_desc.nearThinThreshold = std::clamp(d.nearThinThreshold, 0.0f, 1.0f);
  // std::max and std::clamp hand a NaN first argument straight back, so these two tests turn it
  // into 0.
  if (!(m_desc.nearThinFactor >= 0.0f)) m_desc.nearThinFactor = 0.0f;
  if (!(m_desc.nearThinThreshold >= 0.0f)) m_desc.nearThinThreshold = 0.0f;
  m_indexCountHint = indexCountHint;

  // Starts with one block per cell and halves the count while blocks are shorter than
  // kMinBlockSize. It stops at an odd count, since a further halving would split cells unevenly:
  // 24 rows can go to 12, 6 and 3 but no further, which leaves 8 rows per block. The columns
  // follow the same rule.
  m_blocksZ = d.rows;
  while (d.sizeZ / f32(m_blocksZ) < kMinBlockSize && m_blocksZ % 2 == 0) m_blocksZ /= 2;
  m_blocksX = d.columns;
  while (d.sizeX / f32(m_blocksX) < kMinBlockSize && m_blocksX % 2 == 0) m_blocksX /= 2;
  const u32 blocks = m_blocksZ * m_blocksX;
  m_blockLimit = std::min(blockLimit, blocks);

  const u32 cells = d.rows * d.columns;
  // Two zero limits mean that no fixed height range is given; each block then takes its range from
  // the height callback.
  m_perBlockHeights = d.lowestHeight == 0.0f && d.highestHeight == 0.0f;
  if (!m_paletteMap.Init(m_allocator, cells, u8{0}) || !m_densityMap.Init(m_allocator, cells, kHalfOne) ||
      !m_sizeMap.Init(m_allocator, cells, kHalfOne) || !m_visible.Init(m_allocator, blocks, u8{0}) ||
      (m_perBlockHeights && !m_blockHeights.Init(m_allocator, blocks, u16{0})))
    return false;
  // The extra kMaxCandidates slots let Update add a whole set of new blocks to a full list before
  // it cuts the list back to the limit.
  return ReserveLive(m_blockLimit + kMaxCandidates);
}

bool CInstScene::ReserveLive(u32 count) {
  if (count <= m_liveCapacity) return true;
  // Rounds up to a multiple of 64: 64 stays 64 and 65 becomes 128.
  const u32 capacity = (count + kGrowStep - 1) / kGrowStep * kGrowStep;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEnvironment);
  auto* array = static_cast<CInstBlock**>(m_allocator->Alloc(u64{capacity} * sizeof(CInstBlock*), &info));
  // The old array is still in place at this point, so a failed allocation leaves the list usable.
  if (!array) return false;
  if (m_live) {
    std::copy(m_live, m_live + m_liveCount, array);
    m_allocator->Free(m_live);
  }
  m_live = array;
  m_liveCapacity = capacity;
  return true;
}

CInstScene::~CInstScene() {
  // Blocks must go first, because their destructors give streams back to m_container, which is
  // released last.
  ReleaseAllBlocks();
  if (m_live) m_allocator->Free(m_live);
  // These streams were detached from the container by BuildPrecomputed, so the scene holds them
  // and has to release them itself.
  for (u32 i = 0; i < m_precomputed.Size(); ++i)
    if (m_precomputed[i]) ReleaseResourceRef(m_precomputed[i]);
  for (u32 i = 0; i < m_modelCount; ++i) ReleaseResourceRef(m_models[i]);
  for (u32 i = 0; i < m_paletteCount; ++i) ReleaseResourceRef(m_palettes[i]);
  if (m_container) ReleaseResourceRef(m_container);
}

void CInstScene::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CInstScene();
  allocator->Free(this);
}

void CInstScene::ReleaseAllBlocks() {
  for (u32 i = 0; i < m_liveCount; ++i) m_live[i]->Destroy();
  m_liveCount = 0;
}

u8 CInstScene::AddCardModel(CDX11GraphicsDevice* device, u32 atlasRows, u32 atlasColumns, u32 shape,
                            const S_TEXTURE_STAGE_LIST& description, u32 blend, const f32* bounds,
                            CDX11TexContext* texture) {
  // The container's rows are fixed by Build.
  if (m_modelCount == kMaxModels || m_built) return 0;
  CGrassModel* model = CGrassModel::CreateCard(m_allocator, device, atlasRows, atlasColumns, shape, description, blend,
                                               bounds, texture, m_desc.semantics);
  if (!model) return 0;
  m_models[m_modelCount] = model;
  // Build takes this sum off the budget before any instance stream is paid for.
  m_modelBytes += model->m_bytes;
  // Ids count down from the top: slot 0 is kMaxModels - 1 and slot 1 is kMaxModels - 2. Code that
  // reads an entry turns the id back into a slot with the same subtraction.
  return u8(kMaxModels - 1 - m_modelCount++);
}

u8 CInstScene::AddMeshModel(CDX11GraphicsDevice* device, const S_GRASS_MESH* level0, const S_GRASS_MESH* level1,
                            const S_GRASS_MESH* level2, const S_TEXTURE_STAGE_LIST& description, u32 blend,
                            CDX11TexContext* texture) {
  if (m_modelCount == kMaxModels || m_built) return 0;
  CGrassModel* model = CGrassModel::CreateMesh(m_allocator, device, level0, level1, level2, description, blend,
                                               texture, m_desc.semantics);
  if (!model) return 0;
  m_models[m_modelCount] = model;
  m_modelBytes += model->m_bytes;
  return u8(kMaxModels - 1 - m_modelCount++);
}

// Models have to be added before the palettes that name them. MeasureBlock and Generate index
// m_models by an entry's id with no test of their own, so they rely on the check made here.
u8 CInstScene::AddPalette(const S_INST_PALETTE_ENTRY* entries, u32 count) {
  if (m_paletteCount == kMaxPalettes || !entries || count == 0 || count > kMaxPaletteEntries) return 0;
  // Entries come from stage data: each must name a model that exists.
  for (u32 i = 0; i < count; ++i) {
    const u32 id = entries[i].modelId;
    // The first test has to come first, as the unsigned subtraction would wrap for a larger id.
    // With two models, kMaxModels - 2 maps to slot 1 and passes, while kMaxModels - 3 maps to slot
    // 2 and is refused.
    if (id >= kMaxModels || kMaxModels - 1 - id >= m_modelCount) return 0;
  }
  CInstPalette* palette = CInstPalette::Create(m_allocator, entries, count);
  if (!palette) return 0;
  m_palettes[m_paletteCount] = palette;
  return u8(kMaxPalettes - 1 - m_paletteCount++);
}

// The map must cover the whole field, row by row. Ids are not checked here, since CellPalette
// tests each one as it is read. Blocks that already exist keep the cells they copied on creation.
bool CInstScene::SetPaletteMap(const u8* ids, u32 count) {
  if (!ids || count != m_paletteMap.Size()) return false;
  std::copy(ids, ids + count, &m_paletteMap[0]);
  return true;
}

bool CInstScene::SetDensityMap(const f32* scales, u32 count) {
  if (!scales || count != m_densityMap.Size()) return false;
  // Scales are kept as 16-bit halves, so what is read back is rounded to about three decimal
  // digits.
  for (u32 i = 0; i < count; ++i) m_densityMap[i] = FloatToHalf(scales[i]);
  return true;
}

bool CInstScene::SetSizeMap(const f32* scales, u32 count) {
  if (!scales || count != m_sizeMap.Size()) return false;
  for (u32 i = 0; i < count; ++i) m_sizeMap[i] = FloatToHalf(scales[i]);
  return true;
}

void CInstScene::SetHeightCallback(HeightCallback function, void* user, bool absolute) {
  m_heightAbsolute = absolute;
  // Without this return, a repeated call with the same callback would throw away and regenerate
  // the live blocks.
  if (function == m_height && user == m_heightUser) return;
  m_height = function;
  m_heightUser = user;
  // Runs after the callback, its user pointer and the absolute flag are stored, as it reads all
  // three. The blocks are then dropped because their instances stand at the old heights, and
  // m_dirty makes the next Update pick them again.
  RecomputeHeights();
  ReleaseAllBlocks();
  m_dirty = 1;
}

void CInstScene::SetNormalCallback(NormalCallback function, void* user, bool absolute) {
  m_normalAbsolute = absolute;
  if (function == m_normal && user == m_normalUser) return;
  m_normal = function;
  m_normalUser = user;
  // Block bounds do not depend on normals, so unlike the height callback this needs no new block
  // heights.
  ReleaseAllBlocks();
  m_dirty = 1;
}

void CInstScene::RecomputeHeights() {
  if (!m_perBlockHeights) return;
  const f32 bw = m_desc.sizeX / f32(m_blocksX), bd = m_desc.sizeZ / f32(m_blocksZ);
  // An absolute callback expects world coordinates, others expect coordinates relative to the
  // field. With origin 100 and blocks 20 wide, the centre of column 2 is passed as 150 or as 50.
  const f32 ox = m_heightAbsolute ? m_desc.originX : 0.0f, oz = m_heightAbsolute ? m_desc.originZ : 0.0f;
  for (u32 r = 0; r < m_blocksZ; ++r)
    for (u32 c = 0; c < m_blocksX; ++c) {
      const f32 h = m_height ? m_height(ox + (f32(c) + 0.5f) * bw, oz + (f32(r) + 0.5f) * bd, m_heightUser) : 0.0f;
      m_blockHeights[r * m_blocksX + c] = FloatToHalf(h);
    }
}

// ---- reads ------------------------------------------------------------------------------------------------

const CInstPalette* CInstScene::CellPalette(u32 row, u32 column) const {
  // NeighbourCode's row - 1 and column - 1 wrap to a huge value at 0; as unsigned numbers they
  // would be refused here as well.
  if (row >= m_desc.rows || column >= m_desc.columns) return nullptr;
  const u32 id = m_paletteMap[row * m_desc.columns + column];
  // 0 is no grass; an id past the palettes added reads as none.
  if (id == 0 || id >= kMaxPalettes || kMaxPalettes - 1 - id >= m_paletteCount) return nullptr;
  return m_palettes[kMaxPalettes - 1 - id];
}

// Bits 0 to 3 say that grass continues past the previous row, next row, previous column and next
// column. Bits 4 to 7 say that the grass there uses another palette. For example, a cell on row 0
// with another palette in the next row and bare ground on both column sides gives 1 + 2 + 32 = 35.
u32 CInstScene::NeighbourCode(u32 row, u32 column) const {
  if (!(m_desc.edgeFadeWidth > 0.0f)) return 0;
  const CInstPalette* own = CellPalette(row, column);
  u32 code = 0;
  const auto side = [&](bool onEdge, u32 r, u32 c, u32 bit) {
    if (onEdge) {
      // The border of the field counts as grass, so blades do not thin out toward it.
      code |= 1u << bit;
      return;
    }
    const CInstPalette* other = CellPalette(r, c);
    if (!other) return;
    code |= 1u << bit;
    if (other != own) code |= 1u << (bit + 4);
  };
  side(row == 0, row - 1, column, 0);
  side(row + 1 == m_desc.rows, row + 1, column, 1);
  side(column == 0, row, column - 1, 2);
  side(column + 1 == m_desc.columns, row, column + 1, 3);
  return code;
}

f32 CInstScene::BlockHeight(u32 row, u32 column) const {
  return m_perBlockHeights ? HalfToFloat(m_blockHeights[row * m_blocksX + column]) : 0.0f;
}

u32 CInstScene::GetPrecomputedCount(u32 row, u32 column, u32 slot) const {
  // Same layout as the table in BuildPrecomputed. In the other build modes the table is empty and
  // the result is 0.
  const u64 i = (u64{row} * m_blocksX + column) * m_modelCount + slot;
  return i < m_precomputedCounts.Size() ? m_precomputedCounts[u32(i)] : 0;
}

// The box is relative to the field origin, to match the frustum that SetCamera builds in the same
// space.
SBoundingBox CInstScene::BlockBounds(u32 row, u32 column) const {
  const f32 bw = m_desc.sizeX / f32(m_blocksX), bd = m_desc.sizeZ / f32(m_blocksZ);
  f32 low = m_desc.lowestHeight, high = m_desc.highestHeight;
  if (m_perBlockHeights) {
    // Only the height at the centre is known, so half the longer side is allowed above and below
    // it. A 20 by 30 block at height 5 spans -10 to 20.
    const f32 h = BlockHeight(row, column), s = std::max(bw, bd) * 0.5f;
    low = h - s;
    high = h + s;
  }
  SBoundingBox box;
  box.max = {f32(column + 1) * bw, high, f32(row + 1) * bd, 0.0f};
  box.min = {f32(column) * bw, low, f32(row) * bd, 0.0f};
  return box;
}

// ---- generation -------------------------------------------------------------------------------------------

bool CInstScene::MeasureBlock(const CInstBlock& block, u32 (&bytes)[kMaxModels], u32 (&counts)[kMaxModels]) const {
  // Generate must use the same area and count formula, because the counts found here fix the size
  // of the streams it writes into.
  const f32 area = (block.m_sizeX / f32(CellsPerBlockX())) * (block.m_sizeZ / f32(CellsPerBlockZ()));
  // Summed in 64 bits so that many entries of one model cannot wrap before the range test below.
  u64 totals[kMaxModels] = {};
  for (u32 i = 0; i < block.m_cellCount; ++i) {
    const CInstBlock::S_CELL& cell = block.m_cells[i];
    const f32 scale = HalfToFloat(m_densityMap[cell.fieldRow * m_desc.columns + cell.fieldColumn]);
    for (u32 e = 0; e < cell.palette->m_count; ++e) {
      const S_INST_PALETTE_ENTRY& entry = cell.palette->m_entries[e];
      const i64 n = GrassInstanceCount(area, entry.density, scale);
      if (n < 0) return false;
      totals[kMaxModels - 1 - entry.modelId] += u64(n);
    }
  }
  for (u32 m = 0; m < kMaxModels; ++m) {
    // Slots past the last model are set to 0, so callers may read all kMaxModels elements. The
    // counts are upper limits, as edge fading can leave out instances later.
    const u64 b = m < m_modelCount ? totals[m] * m_models[m]->InstanceBytes() : 0;
    if (b > 0xFFFFFFFFu) return false;
    bytes[m] = u32(b);
    counts[m] = u32(m < m_modelCount ? totals[m] : 0);
  }
  return true;
}

bool CInstScene::Generate(CInstBlock* block) {
  u32 bytes[kMaxModels], counts[kMaxModels];
  // Measured before the old streams are released, so a block that cannot be measured keeps what it
  // had.
  if (!MeasureBlock(*block, bytes, counts)) return false;
  block->ReleaseStreams();
  u8* out[kMaxModels] = {};
  for (u32 m = 0; m < m_modelCount; ++m) {
    // A model with no instances here gets no stream, and DrawModel skips the null pointer.
    if (bytes[m] == 0) continue;
    S_STREAM_ENTRY* entry = m_container->Allocate(m, bytes[m]);
    void* data = entry ? m_container->Map(entry) : nullptr;
    if (!data) {
      // Undoes a partial start: the entry just allocated is not yet in m_streams and is released
      // alone, then the earlier streams are unmapped before ReleaseStreams gives them back.
      if (entry) m_container->Release(entry);
      for (u32 k = 0; k < m; ++k)
        if (out[k]) m_container->Unmap(block->m_streams[k]);
      block->ReleaseStreams();
      return false;
    }
    block->m_streams[m] = entry;
    out[m] = static_cast<u8*>(data);
  }

  const u32 perX = CellsPerBlockX(), perZ = CellsPerBlockZ();
  const f32 cellW = block->m_sizeX / f32(perX), cellD = block->m_sizeZ / f32(perZ);
  const f32 area = cellW * cellD;
  // Depends only on the block's place and the description's seed, so a block that leaves the view
  // and is created again grows the same grass. Index 3, for example, gives frac(1.08730818), which
  // is about 8730818 before the seed is added.
  const u32 s0 = GrassSeedOf(u64{block->m_row} * m_blocksX + block->m_column, 0.36243606) + m_desc.seed;
  u32 table[kMaxPaletteEntries];
  SGrassRandom tableRandom{s0};
  // One offset per palette entry, so that two entries using the same model in one cell do not put
  // their instances on the same spots.
  for (u32& t : table) t = tableRandom.NextWord();
  // A separate generator, so switching mirroring on leaves positions, sizes and turns as they
  // were.
  SGrassRandom mirror{s0};
  const f32 fade = m_desc.edgeFadeWidth;
  const bool fading = fade > 0.0f && fade <= 1.0f;
  // Positions below are in world space; this is subtracted for callbacks that want them relative
  // to the field.
  const f32 heightX = m_heightAbsolute ? 0.0f : m_desc.originX, heightZ = m_heightAbsolute ? 0.0f : m_desc.originZ;
  const f32 normalX = m_normalAbsolute ? 0.0f : m_desc.originX, normalZ = m_normalAbsolute ? 0.0f : m_desc.originZ;

  for (u32 i = 0; i < block->m_cellCount; ++i) {
    const CInstBlock::S_CELL& cell = block->m_cells[i];
    const u32 field = cell.fieldRow * m_desc.columns + cell.fieldColumn;
    const f32 densityScale = HalfToFloat(m_densityMap[field]);
    const f32 sizeScale = HalfToFloat(m_sizeMap[field]);
    for (u32 e = 0; e < cell.palette->m_count; ++e) {
      const S_INST_PALETTE_ENTRY& entry = cell.palette->m_entries[e];
      const u32 m = kMaxModels - 1 - entry.modelId;
      const CGrassModel* model = m_models[m];
      const i64 n = GrassInstanceCount(area, entry.density, densityScale);
      // Each cell and entry starts its own sequence, so a density change in one cell does not
      // reshuffle the others. Within the sequence the order and number of draws decide the result:
      // adding or moving a Next call changes every later instance of that entry.
      SGrassRandom random{GrassSeedOf(u64{m} * 256 + u64{cell.fieldRow} * perX + cell.fieldColumn, 0.16625871) +
                          table[e]};
      for (i64 k = 0; k < n; ++k) {
        const f32 u1 = random.Next(), u2 = random.Next();
        // The first instance is exempt, so fading cannot empty an entry that has at least one
        // instance.
        if (fading && k > 0) {
          // Fade toward sides without grass: columns (bits 2, 3), then rows (bits 0, 1).
          const auto dropped = [&](f32 u, u32 previousBit, u32 nextBit) {
            if (!((u >= 0.5f && !(cell.neighbours & nextBit)) || (u < 0.5f && !(cell.neighbours & previousBit))))
              return false;
            // 0 in the middle of the cell and 1 at its edge.
            const f32 d = std::fabs(u - 0.5f) * 2.0f;
            if (!(d > 1.0f - fade)) return false;
            // The chance of being dropped rises from 0 where the fade starts to 1 at the edge.
            // With a fade of 0.5 and u = 0.875, d is 0.75 and the chance is (0.75 - 0.5) / 0.5 =
            // 0.5.
            return (d - (1.0f - fade)) / fade > random.Next();
          };
          if (dropped(u1, 4, 8) || dropped(u2, 1, 2)) continue;
        }
        const f32 x = block->m_corner.x + (f32(cell.column) + u1) * cellW;
        const f32 z = block->m_corner.z + (f32(cell.row) + u2) * cellD;
        const f32 y = m_height ? m_height(x - heightX, z - heightZ, m_heightUser) : 0.0f;
        const f32 u4 = random.Next(), u5 = random.Next();
        // A reference into the block's count. Several cells and entries can share one model, and
        // they append to the same stream through it.
        u32& written = block->m_counts[m];
        assert(written < counts[m]);
        // Keeps writes inside the mapped stream when assert is compiled out.
        if (written >= counts[m]) break;
        f32* record = reinterpret_cast<f32*>(out[m] + u64{written} * model->InstanceBytes());
        f32* fadeSlot;
        if (!model->IsMesh()) {
          // For cards, words 2 and 3 hold the size as floats, and the variation is a fraction of
          // it. Width 2, variation 0.5, u4 = 1 and size scale 1 give 2 x 1.5 x 0.5 = 1.5 as half
          // width.
          const f32 halfWidth = GrassBitsToFloat(entry.words[2]) * (1.0f + u4 * entry.widthVariation) * sizeScale * 0.5f;
          const f32 height = GrassBitsToFloat(entry.words[3]) * (1.0f + u5 * entry.heightVariation) * sizeScale;
          record[0] = x;
          record[1] = y;
          record[2] = z;
          fadeSlot = &record[3];
          // Start of the card's picture in the atlas as a fraction: column 1 of 4 gives 0.25. Here
          // words 0 and 1 are integers, the row and the column.
          record[4] = f32(entry.words[1]) / f32(model->m_atlasColumns);
          record[5] = f32(entry.words[0]) / f32(model->m_atlasRows);
          record[6] = halfWidth;
          record[7] = height;
          // Copied as raw bits, so that no float conversion changes it.
          std::memcpy(&record[8], &entry.attribute, 4);
          record[9] = record[10] = record[11] = 0.0f;
        } else {
          const f32 yaw = random.Next() * trig::kPi;
          S_FLOAT_MATRIX44 rotation = kIdentityMatrix;
          Mat44RotateY(&rotation, &kIdentityMatrix, yaw);
          if (m_normal) {
            // Preset to straight up, so a callback that writes nothing leaves the instance
            // untilted.
            S_FLOAT_VECTOR4 normal = {0, 1, 0, 0};
            m_normal(&normal, x - normalX, z - normalZ, m_normalUser);
            if (std::fabs(normal.y - 1.0f) > 0.01f) {
              const S_FLOAT_VECTOR4 up = {0, 1, 0, 0};
              S_FLOAT_VECTOR4 axis;
              Vec3Cross(&axis, &up, &normal);
              const f32 length = Vec3Length(&axis);
              // The cross product vanishes when the normal points straight up or down; there is
              // then no axis to normalise and the instance keeps its plain yaw.
              if (length > kMathsEpsilon) {
                Vec3Scale(&axis, &axis, 1.0f / length);
                // Sine and cosine together give the right angle past 90 degrees too, and a normal
                // that is not unit length scales both alike.
                const f32 angle = std::atan2(length, Vec3Dot(&up, &normal));
                S_FLOAT_MATRIX44 align, turned;
                Mat44FromAxisAngle(&align, &axis, angle);
                // Yaw comes first and the tilt second, so the instance spins about its own axis
                // and then leans with the ground.
                Mat44Multiply(&turned, &rotation, &align);
                rotation = turned;
              }
            }
          }
          // For meshes, words 0 and 1 hold the size as floats and the variation is added in length
          // units: width 2 with variation 0.5 reaches 2.5, where a card would reach 3.
          const f32 width = (u4 * entry.widthVariation + GrassBitsToFloat(entry.words[0])) * sizeScale;
          const f32 height = (u5 * entry.heightVariation + GrassBitsToFloat(entry.words[1])) * sizeScale;
          const f32 scales[3] = {width, height, width};
          const f32 position[3] = {x, y, z};
          for (u32 r = 0; r < 3; ++r) {
            // Writes the matrix transposed, as three rows of four with the position in the last
            // column. The scale goes with the model's own axis c, so it applies before the
            // rotation.
            for (u32 c = 0; c < 3; ++c) record[4 * r + c] = rotation.m[c][r] * scales[c];
            record[4 * r + 3] = position[r];
          }
          fadeSlot = &record[12];
          std::memcpy(&record[13], &entry.attribute, 4);
          std::memcpy(&record[14], &entry.words[2], 8);
        }
        const f32 u6 = random.Next();
        f32 distance = m_desc.farDistance;
        // With threshold 0.25 and factor 0.5, about three in four instances get half the far
        // distance. A threshold of 1 changes none, since u6 does not go above 1.
        if (u6 > m_desc.nearThinThreshold) distance *= m_desc.nearThinFactor;
        // The sign carries the mirror flag, so the reader of this slot has to take the absolute
        // value to get the distance.
        if (m_desc.mirrorProbability > 0.0f && m_desc.mirrorProbability > mirror.Next()) distance = -distance;
        *fadeSlot = distance;
        ++written;
      }
    }
  }
  for (u32 m = 0; m < m_modelCount; ++m)
    if (S_STREAM_ENTRY* entry = block->m_streams[m]) {
      // The number really written, which can be lower than the measured one after fading.
      entry->instances = block->m_counts[m];
      m_container->Unmap(entry);
    }
  block->m_generated = 1;
  return true;
}

// ---- build ------------------------------------------------------------------------------------------------

bool CInstScene::Build(CDX11GraphicsDevice* device) {
  if (m_built || !device) return false;
  // The budget pays for the models first; a smaller one leaves nothing.
  if (m_desc.budget < m_modelBytes) return false;
  const u32 budget = m_desc.budget - m_modelBytes;
  const u32 rows = std::max(m_modelCount, 1u);
  switch (m_desc.buildMode) {
    case eBUILD_ON_DEMAND:
    case eBUILD_MEMORY:
      m_container = CVertexStreamContainer::Create(m_allocator, device, rows, m_blockLimit, budget, m_desc.buildMode);
      break;
    case eBUILD_PREALLOCATE: {
      // Keeps the largest need per model over all blocks, so that every stream reserved can hold
      // any block that could be measured.
      u32 largest[kMaxModels] = {};
      for (u32 r = 0; r < m_blocksZ; ++r)
        for (u32 c = 0; c < m_blocksX; ++c) {
          CInstBlock* block = CInstBlock::Create(m_allocator, *this, r, c);
          if (!block) continue;
          u32 bytes[kMaxModels], counts[kMaxModels];
          const bool measured = MeasureBlock(*block, bytes, counts);
          block->Destroy();
          if (!measured) continue;  // such a block can never be generated
          for (u32 m = 0; m < kMaxModels; ++m) largest[m] = std::max(largest[m], bytes[m]);
        }
      u64 sum = 0;
      for (u32 m : largest) sum += m;
      // Each live block may take the largest stream of every model, so the budget limits how many
      // fit: 16 MiB with 4 MiB per block allows 4. A sum of 0 means nothing grows, and the
      // division is skipped.
      if (sum != 0) m_blockLimit = u32(std::min<u64>(m_blockLimit, budget / sum));
      m_container = CVertexStreamContainer::Create(m_allocator, device, rows, m_blockLimit, budget, m_desc.buildMode);
      for (u32 m = 0; m_container && m < m_modelCount; ++m)
        if (!m_container->Preallocate(m, largest[m])) return false;
      break;
    }
    case eBUILD_PRECOMPUTE:
      // A limit of one block is enough, as BuildPrecomputed detaches each block's streams before
      // it makes the next.
      m_container = CVertexStreamContainer::Create(m_allocator, device, rows, 1, budget, m_desc.buildMode);
      if (m_container && !BuildPrecomputed()) return false;
      break;
  }
  if (!m_container) return false;
  m_built = 1;
  m_dirty = 1;
  return true;
}

bool CInstScene::BuildPrecomputed() {
  // One element per block and model, at (row * blocksX + column) * modelCount + slot.
  // GetPrecomputedCount and DrawModel use the same index.
  const u64 entries = u64{m_blocksZ} * m_blocksX * m_modelCount;
  if (entries > 0xFFFFFFFu || !m_precomputed.Init(m_allocator, u32(entries), nullptr) ||
      !m_precomputedCounts.Init(m_allocator, u32(entries), 0u))
    return false;
  for (u32 r = 0; r < m_blocksZ; ++r)
    for (u32 c = 0; c < m_blocksX; ++c) {
      CInstBlock* block = CInstBlock::Create(m_allocator, *this, r, c);
      if (!block) continue;
      // A block whose streams cannot be had grows no grass.
      if (Generate(block))
        for (u32 m = 0; m < m_modelCount; ++m) {
          S_STREAM_ENTRY* entry = block->m_streams[m];
          if (!entry) continue;
          const u32 i = (r * m_blocksX + c) * m_modelCount + m;
          m_precomputedCounts[i] = block->m_counts[m];
          m_precomputedBytes += entry->bytes;
          m_precomputed[i] = static_cast<CDX11VertexStream*>(m_container->Detach(entry));
          // Cleared so that destroying the block does not release the entry that was just
          // detached.
          block->m_streams[m] = nullptr;
        }
      block->Destroy();
    }
  return true;
}

// ---- per frame --------------------------------------------------------------------------------------------

void CInstScene::SetCamera(const S_CAMERA& camera) {
  m_camera = CCamera(camera);
  // Pulling in the far plane lets the frustum test reject blocks beyond the grass distance, with
  // no separate distance check.
  if (m_desc.farDistance > 0.0f && m_camera.farZ > m_desc.farDistance)
    m_camera.SetClipRange(m_camera.nearZ, m_desc.farDistance);
  m_camera.Update(false, false);
  // The frustum in field-local coordinates.
  CCamera local(static_cast<const S_CAMERA&>(m_camera));
  // Eye and target move by the same amount, so the view direction stays. Y is left alone because
  // block heights are not relative to the origin.
  const S_FLOAT_VECTOR4 shift = {m_desc.originX, 0.0f, m_desc.originZ, 0.0f};
  S_FLOAT_VECTOR4 eye, target;
  Vec4Sub(&eye, &m_camera.eye, &shift);
  Vec4Sub(&target, &m_camera.target, &shift);
  local.SetEye(eye);
  local.SetTarget(target);
  local.Update(false, false);
  BuildFrustumPlanes(&m_frustum, local.viewProjection, (local.flags & kCameraReversedDepth) != 0,
                     GetDepthBufferMode());
  m_dirty = 1;
}

void CInstScene::Update(CDX11GraphicsDevice* /*device*/) {
  // Runs even when nothing has changed, since released streams wait here for their turn to be
  // freed.
  if (m_container) m_container->Housekeep();
  if (!m_dirty || !m_container) return;
  const f32 bw = m_desc.sizeX / f32(m_blocksX), bd = m_desc.sizeZ / f32(m_blocksZ);
  SBoundingBox bounds;
  FrustumGetBounds(m_frustum, &bounds, nullptr);
  const u32 r0 = GrassClampIndex(bounds.min.z / bd, m_blocksZ);
  // An exclusive end: a far edge at 45 with blocks 20 deep gives trunc(2.25) + 1 = 3, so rows up
  // to 2 are tested.
  const u32 r1 = GrassClampIndex(std::trunc(bounds.max.z / bd) + 1.0f, m_blocksZ);
  const u32 c0 = GrassClampIndex(bounds.min.x / bw, m_blocksX);
  const u32 c1 = GrassClampIndex(std::trunc(bounds.max.x / bw) + 1.0f, m_blocksX);

  // Visible flags: 1 a new candidate, 2 a candidate already live.
  std::fill(&m_visible[0], &m_visible[0] + m_visible.Size(), u8{0});
  u32 candidates[kMaxCandidates];
  u32 candidateCount = 0;
  for (u32 r = r0; r < r1 && candidateCount < kMaxCandidates; ++r)
    for (u32 c = c0; c < c1 && candidateCount < kMaxCandidates; ++c)
      if (FrustumContainsBoundingBox(BlockBounds(r, c), m_frustum)) {
        m_visible[r * m_blocksX + c] = 1;
        candidates[candidateCount++] = r * m_blocksX + c;
      }

  // Closes the gaps in place: kept cannot pass i, so no pointer is overwritten before it has been
  // read.
  u32 kept = 0;
  for (u32 i = 0; i < m_liveCount; ++i) {
    CInstBlock* block = m_live[i];
    u8& flag = m_visible[block->m_row * m_blocksX + block->m_column];
    if (!flag) {
      block->Destroy();
      continue;
    }
    flag = 2;
    m_live[kept++] = block;
  }
  m_liveCount = kept;

  for (u32 i = 0; i < candidateCount; ++i) {
    const u32 index = candidates[i];
    if (m_visible[index] != 1) continue;
    // Without keepNearest, new blocks only fill free places. With it, candidates join first and
    // the farthest blocks are cut after the sort.
    if (!m_desc.keepNearest && m_liveCount >= m_blockLimit) break;
    if (m_liveCount == m_liveCapacity) break;
    if (CInstBlock* block = CInstBlock::Create(m_allocator, *this, index / m_blocksX, index % m_blocksX))
      m_live[m_liveCount++] = block;
  }

  const S_FLOAT_VECTOR4& eye = m_camera.eye;
  for (u32 i = 0; i < m_liveCount; ++i) {
    CInstBlock* b = m_live[i];
    // Horizontal distance from the eye to the block's centre, both in world space. The sort below
    // and the level choice in DrawModel both use it.
    const f32 dx = b->m_corner.x + b->m_sizeX * 0.5f - eye.x, dz = b->m_corner.z + b->m_sizeZ * 0.5f - eye.z;
    b->m_distance = std::sqrt(dx * dx + dz * dz);
  }
  std::sort(m_live, m_live + m_liveCount,
            [](const CInstBlock* a, const CInstBlock* b) { return a->m_distance < b->m_distance; });
  // Done before generation, so no stream space is spent on blocks about to be dropped.
  if (m_desc.keepNearest)
    while (m_liveCount > m_blockLimit) m_live[--m_liveCount]->Destroy();
  // Precomputed scenes draw from their own table, so live blocks need no streams. Elsewhere a
  // block that fails to generate stays live but undrawn, and is tried again at the next Update
  // that finds m_dirty set.
  if (m_desc.buildMode != eBUILD_PRECOMPUTE)
    for (u32 i = 0; i < m_liveCount; ++i)
      if (!m_live[i]->m_generated) (void)Generate(m_live[i]);
  m_dirty = 0;
}

bool CInstScene::Draw(CDX11SynergisticGraphicsContext* context, CShader* meshShader, CShader* cardShader) {
  if (m_desc.buildMode == eBUILD_MEMORY || !context) return false;
  for (u32 m = 0; m < m_modelCount; ++m) {
    // Passing a null shader leaves out all models of that kind.
    CShader* shader = m_models[m]->IsMesh() ? meshShader : cardShader;
    if (shader) DrawModel(context, shader, m);
  }
  // Released streams are freed two updates on; the context must not keep
  // pointing at one.
  context->SetVertexStream(1, nullptr, 0, 0, 0);
  return true;
}

void CInstScene::DrawModel(CDX11SynergisticGraphicsContext* context, CShader* shader, u32 slot) {
  const CGrassModel* model = m_models[slot];
  if (!shader->Begin()) return;
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes; ++p) {
    if (!shader->BeginPass(p)) continue;
    (void)shader->SetSkinningConfig(0, 0, 0, 0);  // the pass's render-target state
    // Instances carry their own transforms: bone 0 is the identity.
    (void)BindWaterTransformStorage(shader);
    if (model->m_blend) context->SetBlendFunction(model->m_blend);
    (void)shader->SetTextureStageList(&model->m_description, model->m_texture, 0);
    shader->CommitChanges();
    context->SetVertexDeclaration(model->m_declaration);
    // Must match the streams bound just below, as the loop rebinds only when the wanted level
    // differs from this one.
    u32 level = 0;
    context->SetIndexStream(model->m_levels[0].indices);
    context->SetVertexStream(0, model->m_levels[0].vertices, model->m_levels[0].stride, 0);
    for (u32 i = 0; i < m_liveCount; ++i) {
      const CInstBlock* block = m_live[i];
      CDX11VertexStream* stream = nullptr;
      u32 count = 0;
      if (m_desc.buildMode == eBUILD_PRECOMPUTE) {
        const u32 at = (block->m_row * m_blocksX + block->m_column) * m_modelCount + slot;
        stream = m_precomputed[at];
        count = m_precomputedCounts[at];
      } else if (block->m_generated && block->m_streams[slot]) {
        stream = static_cast<CDX11VertexStream*>(block->m_streams[slot]->buffer);
        count = block->m_counts[slot];
      }
      if (!stream || count == 0) continue;
      if (model->IsMesh()) {
        // Roughly the distance to the block's near side, so that a close edge keeps its detail.
        const f32 d = block->m_distance - block->m_sizeX * 0.5f;
        const auto chosen = [&](u32 l) {
          const f32 t = m_lodThresholds[l - 1];
          // A level without indices, or with a threshold outside 0 to 1, is not used. With
          // threshold 0.5, far distance 100, blocks 20 wide and a centre at 65, d is 55 and
          // exceeds 50, so the level is taken.
          return model->m_levels[l].indices && t >= 0.0f && t <= 1.0f && d > t * m_desc.farDistance;
        };
        // The coarsest level is tried first, since a far block usually passes both tests. Blocks
        // are sorted by distance, so the level only rises within a pass and rebinds stay few.
        const u32 want = chosen(2) ? 2 : chosen(1) ? 1 : 0;
        if (want != level) {
          level = want;
          context->SetIndexStream(model->m_levels[level].indices);
          context->SetVertexStream(0, model->m_levels[level].vertices, model->m_levels[level].stride, 0);
        }
      }
      context->SetVertexStream(1, stream, model->InstanceBytes(), 0, 0);
      context->DrawAllIndexedInstanced(model->m_topology, count);
    }
    shader->ResetPass();
  }
  shader->EndPass();
  shader->End();
}

}  // namespace orgl::grass
