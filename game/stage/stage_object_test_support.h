#pragma once
// Test doubles of the stage objects: the object tables as plain arrays
// (class i has kind i), an object section read into stage object data, a
// stage, and the set built over them.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/stage/stage.h"
#include "game/stage/stage_object_set.h"
#include "tools/fixtures/stage_objects.h"

namespace test {

namespace fx = talv::fixtures;

// A resource of one box shape from lo to hi on every axis.
inline fx::ShapeFixture StageBoxShape(f32 lo, f32 hi) {
  fx::ShapeFixture s;
  s.type = 0;
  for (u32 k = 0; k < 3; ++k) {
    s.box.min[k] = lo;
    s.box.max[k] = hi;
  }
  return s;
}

// A model record with the given box.
inline fx::ModelRecordFixture StageModel(u32 firstPart, u32 partCount, const f32 lo[3], const f32 hi[3]) {
  fx::ModelRecordFixture m;
  m.firstPart = firstPart;
  m.partCount = partCount;
  for (u32 k = 0; k < 3; ++k) {
    m.min[k] = lo[k];
    m.max[k] = hi[k];
  }
  return m;
}

// One model of one part whose resource is a 20-unit box around the origin.
inline void UseOneBoxModel(fx::ObjectSectionFixture& f) {
  const f32 zero[3] = {0, 0, 0};
  f.models = {StageModel(0, 1, zero, zero)};
  fx::PartDefFixture part;
  part.resource = 0;
  f.parts = {part};
  f.intact = {{StageBoxShape(-10.0f, 10.0f)}};
  f.attached = {{}};
}

struct StageObjectWorld {
  CTestHeap heap;
  std::vector<StageObjectClass> classes;
  std::vector<StageDistanceClass> distances{{0, 100.0f, 200.0f, 1, {}}, {0, 50.0f, 0.0f, 1, {}}};
  std::vector<StageMaskEntry> masks{{255, 0, 255, 0}};
  std::vector<StageHitEntry> hits;
  std::vector<StageHitPointRecord> hitPoints{{0, 0, 0}, {5, 7, 0}};
  CStageObjectTables tables;
  u8* block = nullptr;
  u64 size = 0;
  CStageObjectData* data = nullptr;
  CStage stage;
  CStageObjectSet* set = nullptr;

  StageObjectWorld() {
    for (u32 k = 0; k < kStageKindCount; ++k) classes.push_back({k, 100 + k, 0, 1, {}});
  }
  ~StageObjectWorld() {
    CStageObjectSet::Destroy(set);
    CStageObjectData::Destroy(data);
    std::free(block);
  }
  StageObjectWorld(const StageObjectWorld&) = delete;
  StageObjectWorld& operator=(const StageObjectWorld&) = delete;

  void RefreshTables() {
    tables.classes = classes.data();
    tables.classCount = static_cast<u32>(classes.size());
    tables.distanceClasses = distances.data();
    tables.distanceClassCount = static_cast<u32>(distances.size());
    tables.masks = masks.data();
    tables.maskCount = static_cast<u32>(masks.size());
    tables.hitTable = hits.data();
    tables.hitCount = static_cast<u32>(hits.size());
    tables.hitPoints = hitPoints.data();
    tables.hitPointCount = static_cast<u32>(hitPoints.size());
  }

  // The section's bytes in a 16-byte aligned block of its own; the data
  // read from it (null when refused).
  CStageObjectData* Load(const std::vector<u8>& bytes) {
    block = static_cast<u8*>(std::aligned_alloc(16, (bytes.size() + 15) & ~size_t{15}));
    std::memcpy(block, bytes.data(), bytes.size());
    size = bytes.size();
    data = CStageObjectData::Create(StageObjectDataSource{block, size, 3, false}, &heap);
    stage.m_objectData[0] = data;
    return data;
  }

  StageObjectSetSource Source(u16 width, u16 height) {
    RefreshTables();
    StageObjectSetSource s;
    s.section = block;
    s.size = size;
    s.stage = &stage;
    s.data = data;
    s.tables = &tables;
    s.gridWidth = width;
    s.gridHeight = height;
    s.findType = [](u8, u8) -> u16 { return 0; };
    return s;
  }

  CStageObjectSet* Build(const StageObjectSetSource& source) {
    set = CStageObjectSet::Create(source, &heap);
    return set;
  }
};

// Type i: model 0 of class `kind` unless given.
inline fx::ObjectTypeFixture StageType(u16 model, u8 kind) {
  fx::ObjectTypeFixture t;
  t.model = model;
  t.classIndex = kind;
  return t;
}

// A placement of type `type` at (x, y, z).
inline fx::PlacementFixture StagePlacement(u16 type, f32 x, f32 y, f32 z) {
  fx::PlacementFixture p;
  p.type = type;
  p.position[0] = x;
  p.position[1] = y;
  p.position[2] = z;
  return p;
}

}  // namespace test
