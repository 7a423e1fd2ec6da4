/*
 * Files characters in a quadtree over the x/z plane, so that a query visits a part of the tree
 * instead of testing everyone. The index is split into halves, each with its own tree, entry pool
 * and job context, and callers name the half they mean. After Init, a rebuild runs ResetHalf,
 * which sets the bounds and empties the half, then InsertCharacter for each character, and queries
 * follow. An entry is a copy of the character's data at insertion, linked into the list of the
 * smallest node that holds its box. Queries choose their start node by the same rule.
 */
#include "game/battle/character_spatial_index.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/maths_geometry.h"
#include "game/battle/model/chara_model_set.h"

CCharacterSpatialIndex* g_pCharacterSpatialIndex = nullptr;

namespace {

// Larger than any node count the depth limit allows, so the test cell < m_nodeCount reads it as
// "not linked".
constexpr u32 kNoCell = 0xFFFFFFFFu;
// Morton codes are 32-bit, and node counts must stay in a u32.
constexpr u32 kMaxQuadTreeDepth = 12;

// Spreads the low 16 bits of v to the even bits.
u32 SpreadBits16(u32 v) {
  v &= 0xFFFF;
  // Each step halves the group size and opens gaps between the groups, until a zero stands between
  // neighbouring bits: 5, binary 101, becomes 10001, which is 17.
  v = (v | (v << 8)) & 0x00FF00FF;
  v = (v | (v << 4)) & 0x0F0F0F0F;
  v = (v | (v << 2)) & 0x33333333;
  v = (v | (v << 1)) & 0x55555555;
  return v;
}

// The cell of a coordinate already clamped to the bounds; a point on the
// far bound belongs to the last cell.
u32 CellCoordinate(f32 offset, f32 cellSize, u32 cells) {
  const f32 v = offset / cellSize;
  // Written as a negation so that NaN also lands in cell 0; 0 / 0 gives one while the bounds have
  // no extent.
  if (!(v > 0.0f)) return 0;
  // Tested before the cast, since converting a float too large for u32 is undefined.
  if (v >= static_cast<f32>(cells)) return cells - 1;
  return static_cast<u32>(v);
}

struct SSegmentCount {
  orgl::S_FLOAT_VECTOR2 a, b;
  f32 radius;
  u32 count;
};

// Visitor for VisitCell; the context is an SSegmentCount. The nodes only narrow the search, so
// each entry still gets the exact circle test.
void CountIfNearSegment(SpatialEntry* entry, void* context, SpatialEntry**) {
  auto* c = static_cast<SSegmentCount*>(context);
  if (!entry->character || entry->specialKind) return;
  const orgl::S_FLOAT_VECTOR2 centre{entry->bodyPosition.x, entry->bodyPosition.z};
  if (CircleTouchesSegment2D(centre, c->radius, c->a, c->b)) ++c->count;
}

}  // namespace

// ---- quadtree

u32 CCharacterQuadTree::NodeCountOfDepth(u32 depth) {
  // Sum of the levels 1 + 4 + 16 and so on: depth 2 gives (64 - 1) / 3 = 21.
  return (static_cast<u32>(std::pow(4.0, static_cast<f64>(depth + 1))) - 1) / 3;
}

// Builds the tree in one block: the object, the level sizes, then the node array, with the first
// two rounded up to 16 bytes. If the caller passes its own node array, it must hold
// NodeCountOfDepth(depth) pointers; it stays the caller's, and the tree does not free it. Too
// great a depth or a failed allocation gives null.
CCharacterQuadTree* CCharacterQuadTree::Create(f32 minX, f32 minZ, f32 maxX, f32 maxZ, u32 depth,
                                               orgl::IMemoryAllocator* allocator, SpatialEntry** externalNodes) {
  if (depth > kMaxQuadTreeDepth) return nullptr;
  const u32 nodeCount = NodeCountOfDepth(depth);
  const u64 headerSize = (sizeof(CCharacterQuadTree) + 15) & ~u64{15};
  const u64 levelsSize = ((u64{depth} + 1) * sizeof(u32) + 15) & ~u64{15};
  const u64 nodesSize = externalNodes ? 0 : u64{nodeCount} * sizeof(SpatialEntry*);
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* block = allocator->AllocAligned(headerSize + levelsSize + nodesSize, 16, &info);
  if (!block) return nullptr;
  // Zeroing makes the tree's own node lists start empty. An external array is not touched until
  // ClearNodes.
  std::memset(block, 0, headerSize + levelsSize + nodesSize);
  auto* tree = new (block) CCharacterQuadTree();
  auto* bytes = static_cast<u8*>(block);
  tree->m_allocator = allocator;
  tree->m_refCount = 1;
  tree->m_depth = depth;
  tree->m_nodeCount = nodeCount;
  tree->m_levelSizes = reinterpret_cast<u32*>(bytes + headerSize);
  tree->m_levelSizes[0] = 1;
  for (u32 k = 1; k <= depth; ++k) tree->m_levelSizes[k] = 4 * tree->m_levelSizes[k - 1];
  tree->m_nodes = externalNodes ? externalNodes : reinterpret_cast<SpatialEntry**>(bytes + headerSize + levelsSize);
  tree->SetBounds(minX, minZ, maxX, maxZ);
  return tree;
}

void CCharacterQuadTree::Destroy() {
  // Copied out first, because the member may not be read once the destructor has run.
  orgl::IMemoryAllocator* allocator = m_allocator;
  this->~CCharacterQuadTree();
  allocator->Free(this);
}

// Entries already linked keep the nodes they got under the old bounds, so a change has to be
// followed by ClearNodes and new insertions, as ResetHalf does.
void CCharacterQuadTree::SetBounds(f32 minX, f32 minZ, f32 maxX, f32 maxZ) {
  m_minX = minX;
  m_minZ = minZ;
  m_maxX = maxX;
  m_maxZ = maxZ;
  const f32 cells = static_cast<f32>(1u << m_depth);
  m_cellWidth = (maxX - minX) / cells;
  m_cellDepth = (maxZ - minZ) / cells;
}

void CCharacterQuadTree::GetBounds(f32* minX, f32* minZ, f32* maxX, f32* maxZ) const {
  *minX = m_minX;
  *minZ = m_minZ;
  *maxX = m_maxX;
  *maxZ = m_maxZ;
}

// Drops the lists without visiting the entries, which keep their old cell and links. They must be
// released or have their cell reset before they are inserted again.
void CCharacterQuadTree::ClearNodes() {
  std::fill(m_nodes, m_nodes + m_nodeCount, nullptr);
  m_specialEntries = 0;
}

u32 CCharacterQuadTree::MortonCode(f32 x, f32 z) const {
  const u32 cells = 1u << m_depth;
  const u32 column = CellCoordinate(x - m_minX, m_cellWidth, cells);
  const u32 row = CellCoordinate(z - m_minZ, m_cellDepth, cells);
  // Column bits go to the even places and row bits to the odd ones: column 3 and row 1 give 5 | 2
  // = 7. Each pair of bits then names the quadrant at one level.
  return SpreadBits16(column) | (SpreadBits16(row) << 1);
}

// Returns the smallest node that holds the box, clipped to the bounds, or m_nodeCount if the box
// lies outside or has a NaN.
u32 CCharacterQuadTree::GetCellIndex(f32 minX, f32 minZ, f32 maxX, f32 maxZ) const {
  if (minX > m_maxX || minZ > m_maxZ || maxX < m_minX || maxZ < m_minZ) return m_nodeCount;
  // NaN fails every comparison above, so it needs this test of its own.
  if (std::isnan(minX) || std::isnan(minZ) || std::isnan(maxX) || std::isnan(maxZ)) return m_nodeCount;
  const u32 a = MortonCode(std::clamp(minX, m_minX, m_maxX), std::clamp(minZ, m_minZ, m_maxZ));
  const u32 b = MortonCode(std::clamp(maxX, m_minX, m_maxX), std::clamp(maxZ, m_minZ, m_maxZ));
  u32 level = m_depth;
  // Runs on without a break, so the highest differing pair sets the level. At depth 3, codes 6 and
  // 4 differ only in the lowest pair, which gives level 2.
  for (u32 i = 0; i < m_depth; ++i)
    if (((a >> (2 * i)) & 3) != ((b >> (2 * i)) & 3)) level = m_depth - i - 1;
  // The second term is the number of nodes above the level. For codes 6 and 4 above it is (16 - 1)
  // / 3 = 5, plus 6 >> 2 = 1, so node 6.
  return (a >> (2 * (m_depth - level))) + (m_levelSizes[level] - 1) / 3;
}

void CCharacterQuadTree::Unlink(SpatialEntry* entry) {
  if (entry->cell < m_nodeCount) {
    // specialKind must not change while the entry is linked, or the count no longer matches what
    // Insert added.
    if (entry->specialKind && m_specialEntries) --m_specialEntries;
    // An entry without a predecessor is the head of its list, so the node pointer moves on
    // instead.
    if (entry->cellPrev) entry->cellPrev->cellNext = entry->cellNext;
    else m_nodes[entry->cell] = entry->cellNext;
    if (entry->cellNext) entry->cellNext->cellPrev = entry->cellPrev;
  }
  entry->cell = kNoCell;
  entry->cellPrev = entry->cellNext = nullptr;
}

bool CCharacterQuadTree::Insert(SpatialEntry* entry, f32 minX, f32 minZ, f32 maxX, f32 maxZ) {
  // Lets a linked entry be inserted again to move it, and leaves cellPrev null, as the new list
  // head needs.
  Unlink(entry);
  const u32 node = GetCellIndex(minX, minZ, maxX, maxZ);
  // Outside the bounds the entry stays unlinked, and the caller decides what becomes of it.
  if (node >= m_nodeCount) return false;
  entry->cell = node;
  entry->cellNext = m_nodes[node];
  if (m_nodes[node]) m_nodes[node]->cellPrev = entry;
  m_nodes[node] = entry;
  if (entry->specialKind) ++m_specialEntries;
  return true;
}

void CCharacterQuadTree::VisitCell(u32 start, bool descendants, Visitor visit, void* context) {
  ForEachEntry(start, descendants, [&](SpatialEntry* e, SpatialEntry** slot) { visit(e, context, slot); });
}

// ---- index

bool CCharacterSpatialIndex::Init(orgl::IMemoryAllocator* allocator, u32 capacity) {
  m_allocator = allocator;
  for (SHalf& half : m_halves)
    if (!InitHalf(half, capacity, allocator)) return false;
  return true;
}

void CCharacterSpatialIndex::Term() {
  for (SHalf& half : m_halves) TermHalf(half);
}

bool CCharacterSpatialIndex::InitHalf(SHalf& half, u32 capacity, orgl::IMemoryAllocator* allocator) {
  // Releases what an earlier call left, including the remains of a failed one, so repeated
  // initialisation does not leak.
  TermHalf(half);
  // Set before the first allocation, because TermHalf frees the job context through it.
  half.allocator = allocator;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  half.jobContext = static_cast<SSpatialJobContext*>(allocator->AllocAligned(sizeof(SSpatialJobContext), 16, &info));
  if (!half.jobContext) return false;
  std::memset(half.jobContext, 0, sizeof(SSpatialJobContext));
  half.jobContext->size = SSpatialJobContext::kSize;
  // The bounds have no extent until ResetHalf is given a point.
  half.quadTree = CCharacterQuadTree::Create(0, 0, 0, 0, kDepth, allocator);
  if (!half.quadTree) return false;
  half.jobContext->quadTree = half.quadTree;
  half.cellSize = kCellSize;
  half.totalSize = kCellSize * static_cast<f32>(1u << kDepth);
  return half.entries.Init(capacity, allocator);
}

void CCharacterSpatialIndex::TermHalf(SHalf& half) {
  if (half.jobContext) half.allocator->Free(half.jobContext);
  half.jobContext = nullptr;
  if (half.quadTree) (void)orgl::ReleaseOwnedResource(half.quadTree);
  half.quadTree = nullptr;
  half.entries.Term();
}

// Empties a half and places its square. Two points centre it on their midpoint and may enlarge the
// cells; one point recentres it at the current size; without a first point the old bounds stay.
void CCharacterSpatialIndex::ResetHalf(u32 h, const orgl::S_FLOAT_VECTOR4* a, const orgl::S_FLOAT_VECTOR4* b) {
  SHalf& half = GetHalf(h);
  CCharacterQuadTree* tree = half.quadTree;
  if (!tree) return;
  f32 minX, minZ, maxX, maxZ;
  tree->GetBounds(&minX, &minZ, &maxX, &maxZ);
  const f32 cells = static_cast<f32>(1u << tree->GetDepth());
  if (a && b) {
    const f32 dx = b->x - a->x, dz = b->z - a->z;
    const f32 extent = std::sqrt(dx * dx + dz * dz);
    // Makes the square at least twice as wide as the points are apart. With 32 cells a side and a
    // distance of 320, a cell is 320 / 16 = 20 and the side 640, unless kCellSize is larger.
    half.cellSize = std::max(kCellSize, extent / (cells * 0.5f));
    half.totalSize = half.cellSize * cells;
    const f32 cx = (a->x + b->x) * 0.5f, cz = (a->z + b->z) * 0.5f, r = half.totalSize * 0.5f;
    minX = cx - r, maxX = cx + r, minZ = cz - r, maxZ = cz + r;
  } else if (a) {
    // The half-cell shift puts the point in the middle of a cell and not on the line between two:
    // with 8 cells a side it lies 3.5 cells from the edge.
    const f32 cx = a->x + half.cellSize * 0.5f, cz = a->z + half.cellSize * 0.5f, r = half.totalSize * 0.5f;
    minX = cx - r, maxX = cx + r, minZ = cz - r, maxZ = cz + r;
  }
  tree->SetBounds(minX, minZ, maxX, maxZ);
  // The nodes point at pool entries, so the lists have to be emptied whenever the entries are
  // released.
  tree->ClearNodes();
  half.entries.ReleaseAll();
}

void CCharacterSpatialIndex::InsertCharacter(u32 h, const SSpatialCharacterView& c, bool blocking) {
  SHalf& half = GetHalf(h);
  if (!half.quadTree) return;
  SpatialEntry* e = half.entries.Take();
  // With the pool used up, the character is simply absent from this half until the next rebuild.
  if (!e) return;
  e->bodyPosition = c.bodyPosition;
  e->bodyCentre = c.bodyCentre;
  e->bodyHeight = c.bodyHeight;
  e->bodyRadius = c.bodyRadius;
  e->character = c.character;
  e->pairWords[0] = c.pairWords[0];
  e->pairWords[1] = c.pairWords[1];
  e->word = c.word;
  e->forceIndex = c.forceIndex;
  e->blocking = blocking ? 1 : 0;
  e->effectiveRadius = c.spatialSize ? c.bodyRadius * 3.0f : c.bodyRadius;
  e->playerSlot = c.playerSlot;
  e->rankClass = c.rankClass;
  e->defeated = c.defeated ? 1 : 0;
  const u32 display = c.modelDisplayFlags[h & 1];
  // A character without a model counts as culled in both display fields.
  e->display4 = !c.hasModel || (display & kModelSetCullA) ? 1 : 0;
  e->display8 = !c.hasModel || (display & kModelSetCullB) ? 1 : 0;
  e->specialKind = c.specialKind ? 1 : 0;
  // The first match wins: a block gives 0 whatever else is set, then a guard kind with a count of
  // at least 1, or guardStats, gives 2, and only then can guardStat16 give 1.
  if (c.guardBlocked) e->guardState = 0;
  else if ((c.guardKind && c.guardCount >= 1) || c.guardStats) e->guardState = 2;
  else e->guardState = c.guardStat16 ? 1 : 0;
  e->attackSerial = c.attackSerial;
  e->attackTime = c.attackTime;
  e->weight = c.weight;
  e->neighbourFacts = c.neighbourFacts;
  e->commandPriority = c.commandPriority;
  e->life = c.life;
  e->maxLife = c.maxLife;
  e->baseHeight = c.baseHeight;
  // Insert begins with Unlink, which would take a cell number left from the entry's last use for a
  // real link.
  e->cell = kNoCell;
  e->cellPrev = e->cellNext = nullptr;
  const f32 reach = kInsertMargin + e->effectiveRadius;
  const f32 x = c.bodyPosition.x, z = c.bodyPosition.z;
  // An entry outside the bounds goes back to the pool at once, so it does not use up capacity.
  if (!half.quadTree->Insert(e, x - reach, z - reach, x + reach, z + reach)) half.entries.Release(e);
}

u32 CCharacterSpatialIndex::CountCharactersNearSegment(u32 h, const orgl::S_FLOAT_VECTOR4& a,
                                                       const orgl::S_FLOAT_VECTOR4& b, f32 r) {
  CCharacterQuadTree* tree = GetHalf(h).quadTree;
  if (!tree) return 0;
  // The two ends may come in any order, so the box is built from their minima and maxima and
  // widened by r on each side.
  const u32 node = tree->GetCellIndex(std::min(a.x, b.x) - r, std::min(a.z, b.z) - r, std::max(a.x, b.x) + r,
                                      std::max(a.z, b.z) + r);
  SSegmentCount context{{a.x, a.z}, {b.x, b.z}, r, 0};
  tree->VisitCell(node, true, &CountIfNearSegment, &context);
  return context.count;
}

// Asks the half that is current at the time of the call; without an index the answer is 0.
u32 CountCharactersNearSegment(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 r) {
  CCharacterSpatialIndex* index = g_pCharacterSpatialIndex;
  return index ? index->CountCharactersNearSegment(index->GetCurrentHalf(), a, b, r) : 0;
}
