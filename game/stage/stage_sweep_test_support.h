#pragma once
// Builders for sweep tests: a wall grid (cells and both shape tables), stage
// objects with parts and placed boxes seen through IStageSweepObjects, the
// object cell lists, and a world that publishes them for its lifetime.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/stage/stage_object.h"
#include "game/stage/stage_sweep.h"
#include "tools/fixtures/stage_objects.h"

namespace test {

inline StageCollisionBox SweepBox(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) {
  return {{x0, y0, z0, 1.0f}, {x1, y1, z1, 1.0f}};
}

inline orgl::S_FLOAT_VECTOR4 SweepPoint(f32 x, f32 y, f32 z) { return {x, y, z, 1.0f}; }

// Records the part hits the sweeps report.
class CSweepHitRecorder final : public CStageObject {
 public:
  CSweepHitRecorder() : CStageObject(0) {}
  void OnHit(u32 part, StageAttacker* attacker, const orgl::S_FLOAT_VECTOR4& position,
             const orgl::S_FLOAT_VECTOR4&) override {
    hits.push_back(part);
    lastPosition = position;
    (void)attacker;
  }
  std::vector<u32> hits;
  orgl::S_FLOAT_VECTOR4 lastPosition{};
};

// A W x H wall grid (row stride W + 1) with shape sets in tables 0 and 1.
class SweepWallGrid {
 public:
  struct ShapeSet {
    std::vector<u8> codes;
    std::vector<StageCollisionBox> boxes;  // in the part's frame
  };

  SweepWallGrid(u8 width, u8 height) : m_width(width) {
    const size_t cells = width && height ? size_t{width + 1u} * height : 1;
    m_cells.assign(16 + 8 * cells, 0);
    m_cells[0] = 16;
    m_cells[4] = width;
    m_cells[5] = height;
  }
  ~SweepWallGrid() {
    CStageCollisionMap::Destroy(m_map);
    std::free(m_section);
  }
  SweepWallGrid(const SweepWallGrid&) = delete;
  SweepWallGrid& operator=(const SweepWallGrid&) = delete;

  u8* Cell(u32 x, u32 z) { return &m_cells[16 + 8 * (x + (m_width + 1u) * z)]; }
  // First-pass walls, second-pass walls, the object byte, kind and flags.
  void SetCell(u32 x, u32 z, u8 first, u8 second = 0, u8 objects = 0, u8 kind = 0, u8 flags = 0) {
    u8* c = Cell(x, z);
    c[1] = flags;
    c[3] = kind;
    c[4] = first;
    c[6] = second;
    c[7] = objects;
  }
  // The id of the new set in the table.
  u16 AddShapeSet(u32 table, ShapeSet set) {
    m_sets[table].push_back(std::move(set));
    return static_cast<u16>(m_sets[table].size() - 1);
  }
  // A set whose count byte reads negative (200 boxes written).
  u16 AddNegativeShapeSet(u32 table) {
    ShapeSet set;
    set.codes.assign(200, kStageShapeTypeBox);
    set.boxes.assign(200, SweepBox(0, 0, 0, 1000, 1000, 1000));
    return AddShapeSet(table, std::move(set));
  }

  CStageCollisionMap* Build() {
    namespace fx = talv::fixtures;
    std::vector<fx::CollisionResourceFixture> looks[2];
    for (u32 t = 0; t < 2; ++t) {
      for (const ShapeSet& s : m_sets[t]) {
        fx::CollisionResourceFixture r;
        r.shapeTypes = s.codes;
        for (const StageCollisionBox& b : s.boxes) {
          // The map turns boxes half a turn about x on load: write them turned back.
          fx::CollisionBoxFixture f;
          f.min[0] = b.min[0], f.max[0] = b.max[0];
          f.min[1] = -b.max[1], f.max[1] = -b.min[1];
          f.min[2] = -b.max[2], f.max[2] = -b.min[2];
          f.min[3] = b.min[3], f.max[3] = b.max[3];
          r.boxes.push_back(f);
        }
        looks[t].push_back(r);
      }
    }
    const std::vector<u8> section = fx::WriteCollisionShapeSection(looks[0], looks[1]);
    std::free(m_section);
    m_section = static_cast<u8*>(std::aligned_alloc(16, (section.size() + 15) & ~size_t{15}));
    std::memcpy(m_section, section.data(), section.size());
    CStageCollisionMap::Destroy(m_map);
    m_map = CStageCollisionMap::Create(&m_heap);
    if (!m_map || !m_map->SetCells(m_cells.data(), m_cells.size()) ||
        !m_map->LoadShapeTables(m_section, section.size(), &m_heap))
      return nullptr;
    return m_map;
  }
  CStageCollisionMap* map() const { return m_map; }

 private:
  CTestHeap m_heap;
  u8 m_width;
  std::vector<u8> m_cells;
  std::vector<ShapeSet> m_sets[2];
  u8* m_section = nullptr;
  CStageCollisionMap* m_map = nullptr;
};

// One object: its view, parts (with world matrices) and placed boxes.
struct SweepObjectFixture {
  SStageSweepObject view;
  std::vector<SStageSweepPart> parts;
  std::vector<orgl::S_FLOAT_MATRIX44> worlds;
  std::vector<StageCollisionBox> placed[2];
};

class FakeSweepObjects final : public IStageSweepObjects {
 public:
  std::vector<std::unique_ptr<SweepObjectFixture>> objects;
  mutable u32 reads = 0;

  u32 GetCount() const override { return static_cast<u32>(objects.size()); }
  bool GetObject(u32 index, SStageSweepObject* out) const override {
    if (index >= objects.size()) return false;
    ++reads;
    SweepObjectFixture& o = *objects[index];
    *out = o.view;
    for (u32 t = 0; t < 2; ++t) {
      out->placedBoxes[t] = o.placed[t].empty() ? nullptr : o.placed[t].data();
      out->placedBoxCount[t] = static_cast<u32>(o.placed[t].size());
    }
    return true;
  }
  bool GetPart(u32 index, u32 part, SStageSweepPart* out) const override {
    if (index >= objects.size() || part >= objects[index]->parts.size()) return false;
    *out = objects[index]->parts[part];
    out->world = &objects[index]->worlds[part];
    return true;
  }
};

// Object cell lists over a W x H grid (row shift chosen for W).
class SweepObjectGrid {
 public:
  SweepObjectGrid(u32 width, u32 height) {
    while ((1u << m_shift) < width) ++m_shift;
    m_lists.resize(size_t{height} << m_shift);
  }
  void Register(u16 object, u32 x, u32 z) { m_lists[x + (z << m_shift)].push_back(object); }
  // Fills the grid fields of the published record.
  void Fill(SStageSweepGrids* g) {
    m_pool.clear();
    for (const auto& l : m_lists) m_pool.insert(m_pool.end(), l.begin(), l.end());
    m_pool.push_back(0);
    m_starts.clear();
    size_t at = 0;
    for (const auto& l : m_lists) m_starts.push_back(m_pool.data() + at), at += l.size();
    m_starts.push_back(m_pool.data() + at);
    g->cellStarts = m_starts.data();
    g->cellCount = static_cast<u32>(m_lists.size());
    g->rowShift = m_shift;
  }

 private:
  u32 m_shift = 0;
  std::vector<std::vector<u16>> m_lists;
  std::vector<u16> m_pool;
  std::vector<const u16*> m_starts;
};

// A wall grid, objects and their cells, published while it lives.
struct SweepWorld {
  SweepWallGrid walls;
  FakeSweepObjects objects;
  SweepObjectGrid grid;
  const CStageMap* map = nullptr;

  SweepWorld(u8 width, u8 height) : walls(width, height), grid(width, height) {}
  ~SweepWorld() { SetStageSweepGrids(SStageSweepGrids{}); }
  SweepWorld(const SweepWorld&) = delete;
  SweepWorld& operator=(const SweepWorld&) = delete;

  // An object enabled for every pass, one part in table 0; flags are F.
  SweepObjectFixture& AddObject(u16 flags, CStageObject* identity = nullptr) {
    auto o = std::make_unique<SweepObjectFixture>();
    o->view.object = identity;
    o->view.enable = 1;
    o->view.flags = flags;
    o->view.enableMask[0] = 0xFFFFFFFFu;
    objects.objects.push_back(std::move(o));
    return *objects.objects.back();
  }
  // A part of table 0 using shape set `set`; its placed boxes are appended.
  static void AddPart(SweepObjectFixture* o, u16 set, u16 partFlags, const std::vector<StageCollisionBox>& placed,
                      u8 table = 0) {
    SStageSweepPart p;
    p.table = table;
    p.shapeSetId = set;
    p.stateShapeSetId = set;
    p.flags = partFlags;
    o->parts.push_back(p);
    o->worlds.push_back(orgl::kIdentityMatrix);
    if (table < 2) o->placed[table].insert(o->placed[table].end(), placed.begin(), placed.end());
    o->view.partCount = static_cast<u32>(o->parts.size());
  }
  // Registers the object in the cell and marks the cell as holding objects.
  void Register(u16 object, u32 x, u32 z) {
    grid.Register(object, x, z);
    walls.Cell(x, z)[7] = 1;
  }
  bool Publish() {
    SStageSweepGrids g;
    g.walls = walls.Build();
    if (!g.walls) return false;
    grid.Fill(&g);
    g.objects = &objects;
    g.map = map;
    SetStageSweepGrids(g);
    return true;
  }
};

}  // namespace test
