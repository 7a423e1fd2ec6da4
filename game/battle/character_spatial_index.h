#pragma once
// The characters' neighbour index: a double-buffered linear quadtree of
// their positions. The world refills one half each frame on the main thread
// while the workers read the other; AI code counts characters near a
// segment through the current half.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "game/battle/node_pool.h"
#include "platform/types.h"

// What the index reads of a character, filled by the character code.
struct SSpatialCharacterView {
  const void* character = nullptr;
  orgl::S_FLOAT_VECTOR4 bodyPosition{};
  const orgl::S_FLOAT_VECTOR4* bodyCentre = nullptr;
  f32 bodyHeight = 0;
  f32 bodyRadius = 0;
  u32 pairWords[2] = {};  // the pair its pair index byte selects
  i16 word = 0;
  u8 forceIndex = 0;
  u8 spatialSize = 0;  // non-zero: the effective radius is three times the body's
  u8 playerSlot = 0;
  u8 rankClass = 0;
  bool defeated = false;      // state word A bit 50
  bool hasModel = false;
  u32 modelDisplayFlags[2] = {};  // by half
  bool specialKind = false;   // kind flag 17
  bool guardBlocked = false;  // state word C bit 0
  bool guardKind = false;     // kind flag 26
  u32 guardCount = 0;
  bool guardStats = false;    // stats bit 17 or 43
  bool guardStat16 = false;   // stats bit 16
  u32 attackSerial = 0;  // the last attack instance that hit it
  f32 attackTime = 0.0f;  // how long that instance is still refused
  // What the movement step's searches read of the character, taken when it
  // is indexed so that a worker never reads a neighbour being stepped.
  u16 weight = 0;
  u32 neighbourFacts = 0;      // kNeighbour* bits
  f32 commandPriority = 0.0f;  // the smaller of its AI command's two priorities
  i32 life = 0;
  i32 maxLife = 0;
  f32 baseHeight = 0.0f;       // the base position's y
};

// The neighbour facts of an entry (SSpatialCharacterView::neighbourFacts).
constexpr u32 kNeighbourPlayer = 1u << 0;          // kind flag 0
constexpr u32 kNeighbourRiding = 1u << 1;          // rides a mount
constexpr u32 kNeighbourUndoSeparation = 1u << 2;  // state B bit 15: nobody is pushed by it
constexpr u32 kNeighbourStateB53 = 1u << 3;
constexpr u32 kNeighbourKind9 = 1u << 4;
constexpr u32 kNeighbourKind30 = 1u << 5;
constexpr u32 kNeighbourCommand = 1u << 6;        // has an AI command
constexpr u32 kNeighbourPartnerReady = 1u << 7;   // may join a combined special
constexpr u32 kNeighbourFrontReady = 1u << 8;     // may be grabbed, life aside
constexpr u32 kNeighbourGrabAlways = 1u << 9;     // state A bit 40: grabbable at any life
constexpr u32 kNeighbourBound = 1u << 10;         // stats bit 6 or actions 1010-1012
constexpr u32 kNeighbourMountFree = 1u << 11;     // not defeated and riding nothing

struct SpatialEntry {
  orgl::S_FLOAT_VECTOR4 bodyPosition;
  const orgl::S_FLOAT_VECTOR4* bodyCentre;
  f32 bodyHeight;
  f32 bodyRadius;
  const void* character;
  u32 pairWords[2];
  i16 word;
  u8 forceIndex;
  u8 blocking;  // given by the inserting code: separation goes round it
  f32 effectiveRadius;
  u8 playerSlot;
  u8 rankClass;
  u8 defeated;
  u8 display4;  // the model's kModelSetCullA (1 without a model)
  u8 display8;  // and kModelSetCullB
  u8 specialKind;
  u8 guardState;  // 0, 1 or 2
  u32 attackSerial;  // the last attack instance that hit it and how long it is still refused
  f32 attackTime;
  u16 weight;
  u32 neighbourFacts;
  f32 commandPriority;
  i32 life;
  i32 maxLife;
  f32 baseHeight;
  u32 cell;       // the quadtree node whose list holds it; the node count when none
  SpatialEntry* cellPrev;
  SpatialEntry* cellNext;
  SpatialEntry* prev;  // pool links
  SpatialEntry* next;
};

class CCharacterQuadTree final : public orgl::CResource {
 public:
  using Visitor = void (*)(SpatialEntry* entry, void* context, SpatialEntry** listSlot);

  // Count 1; null when memory cannot be had. Without an external node array
  // the nodes live in the same block.
  [[nodiscard]] static CCharacterQuadTree* Create(f32 minX, f32 minZ, f32 maxX, f32 maxZ, u32 depth,
                                                  orgl::IMemoryAllocator* allocator,
                                                  SpatialEntry** externalNodes = nullptr);
  void Destroy() override;

  static u32 NodeCountOfDepth(u32 depth);
  // The smallest node that holds the whole rectangle; the node count when
  // it lies wholly outside the bounds.
  u32 GetCellIndex(f32 minX, f32 minZ, f32 maxX, f32 maxZ) const;
  // Unlinks the entry from its node, then makes it the head of the node of
  // the rectangle; false (not indexed) when the rectangle misses the bounds.
  bool Insert(SpatialEntry* entry, f32 minX, f32 minZ, f32 maxX, f32 maxZ);
  void Unlink(SpatialEntry* entry);
  // The node, its ancestors up to the root and, with descendants, every node
  // below it, level by level. The visitor may unlink the entry it gets.
  void VisitCell(u32 node, bool descendants, Visitor visit, void* context);
  // The same walk with the visitor inlined: visit(entry, listSlot).
  template <class F>
  void ForEachEntry(u32 start, bool descendants, F&& visit);
  // Whether a special-kind entry (a mount) is linked: without one a mount
  // search finds nothing.
  bool HasSpecialEntries() const { return m_specialEntries != 0; }
  void SetBounds(f32 minX, f32 minZ, f32 maxX, f32 maxZ);
  void ClearNodes();

  u32 GetNodeCount() const { return m_nodeCount; }
  u32 GetDepth() const { return m_depth; }
  const u32* GetLevelSizes() const { return m_levelSizes; }
  f32 GetCellWidth() const { return m_cellWidth; }
  f32 GetCellDepth() const { return m_cellDepth; }
  void GetBounds(f32* minX, f32* minZ, f32* maxX, f32* maxZ) const;
  SpatialEntry* GetNodeHead(u32 node) const { return node < m_nodeCount ? m_nodes[node] : nullptr; }

 private:
  CCharacterQuadTree() = default;
  ~CCharacterQuadTree() override = default;
  u32 MortonCode(f32 x, f32 z) const;

  orgl::IMemoryAllocator* m_allocator = nullptr;
  SpatialEntry** m_nodes = nullptr;
  u32 m_nodeCount = 0;
  u32 m_depth = 0;
  u32* m_levelSizes = nullptr;
  f32 m_minX = 0, m_minZ = 0, m_maxX = 0, m_maxZ = 0;
  f32 m_cellWidth = 0, m_cellDepth = 0;
  u32 m_specialEntries = 0;
};

template <class F>
void CCharacterQuadTree::ForEachEntry(u32 start, bool descendants, F&& visit) {
  if (start >= m_nodeCount) return;
  auto visitList = [&](u32 node) {
    for (SpatialEntry* e = m_nodes[node]; e;) {
      SpatialEntry* next = e->cellNext;  // the visitor may unlink e
      visit(e, &m_nodes[node]);
      e = next;
    }
  };
  visitList(start);
  for (u32 node = start; node != 0;) {
    node = (node - 1) / 4;
    visitList(node);
  }
  if (!descendants) return;
  for (u64 first = u64{start} * 4 + 1, count = 4; first + count - 1 < m_nodeCount; first = first * 4 + 1, count *= 4)
    for (u64 node = first; node < first + count; ++node) visitList(static_cast<u32>(node));
}

// The scratch block of a half that the neighbour pass copies to the workers.
struct SSpatialJobContext {
  static constexpr u32 kSize = 17600;
  u8 scratch[kSize - 32];
  u32 size;  // kSize
  f32 stepSeconds;
  f32 scaledStep;
  u32 reserved;
  u64 counter;
  CCharacterQuadTree* quadTree;
};
static_assert(sizeof(SSpatialJobContext) == SSpatialJobContext::kSize);

class CCharacterSpatialIndex {
 public:
  static constexpr u32 kCapacity = 345;
  static constexpr u32 kDepth = 4;
  static constexpr f32 kCellSize = 800.0f;
  static constexpr f32 kInsertMargin = 30.0f;

  struct SHalf {
    CCharacterQuadTree* quadTree = nullptr;
    SSpatialJobContext* jobContext = nullptr;
    TNodePool<SpatialEntry> entries;
    f32 totalSize = kCellSize * 16;
    f32 cellSize = kCellSize;
    orgl::IMemoryAllocator* allocator = nullptr;
  };

  CCharacterSpatialIndex() = default;
  CCharacterSpatialIndex(const CCharacterSpatialIndex&) = delete;
  CCharacterSpatialIndex& operator=(const CCharacterSpatialIndex&) = delete;
  ~CCharacterSpatialIndex() { Term(); }

  // Both halves with `capacity` entries; false at the first failure.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator, u32 capacity = kCapacity);
  void Term();

  // Re-centres half `h` on the two player views (a and b), on one (a) or
  // keeps its bounds (none), then empties it.
  void ResetHalf(u32 h, const orgl::S_FLOAT_VECTOR4* a, const orgl::S_FLOAT_VECTOR4* b);
  // Indexes a character in half `h`; nothing when the pool is used up or
  // the character stands outside the bounds.
  void InsertCharacter(u32 h, const SSpatialCharacterView& character, bool blocking);
  // Characters (not of the special kind) whose body stands within r of
  // segment a-b, in the x-z plane.
  u32 CountCharactersNearSegment(u32 h, const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 r);

  SHalf& GetHalf(u32 h) { return m_halves[h & 1]; }
  // The half the workers read this frame; the world flips it.
  u32 GetCurrentHalf() const { return m_currentHalf; }
  void SetCurrentHalf(u32 h) { m_currentHalf = h & 1; }

 private:
  [[nodiscard]] bool InitHalf(SHalf& half, u32 capacity, orgl::IMemoryAllocator* allocator);
  void TermHalf(SHalf& half);

  SHalf m_halves[2];
  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_currentHalf = 0;
};

// The world's index; null outside a battle.
extern CCharacterSpatialIndex* g_pCharacterSpatialIndex;
// Through the current half of the world's index; 0 without one.
u32 CountCharactersNearSegment(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 r);
