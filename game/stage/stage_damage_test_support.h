/*
 * Gives damage tests a one-object world to hit and lists of recorded calls to read back. The three
 * fakes register themselves through global setters and put null back on destruction, so one of
 * each kind can serve at a time, and it has to outlive the code that calls it. DamageWorld turns a
 * DamageWorldSpec into serialised sections, loads them and creates the collision map and debris
 * pool on the world's heap. Build then makes the object set, and the accessors reach into its
 * first object, so they need a successful Build.
 */
#pragma once
// Test doubles of the stage's effect, sound and damage seams: each records
// what it was asked, and installs itself for its lifetime.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/stage/stage_collision_map.h"
#include "game/stage/stage_debris.h"
#include "game/stage/stage_effects.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_object_test_support.h"

namespace test {

// A handle names a position in played. No method here erases an entry, so a handle still resolves
// after its effect is released and a test can read what happened to it.
struct FakeStageEffects final : IStageEffects {
  struct Played {
    u32 record;
    u32 layer;
    bool alive = true;
    bool notified = false;
    bool released = false;
    orgl::S_FLOAT_MATRIX44 transform{};
  };
  std::vector<Played> played;
  // While this is true, both play calls return the invalid handle and add no entry to played.
  bool failStarts = false;

  FakeStageEffects() { SetStageEffects(this); }
  ~FakeStageEffects() override { SetStageEffects(nullptr); }
  FakeStageEffects(const FakeStageEffects&) = delete;
  FakeStageEffects& operator=(const FakeStageEffects&) = delete;

  EffectHandle Start(u32 record, u32 layer) {
    if (failStarts) return kInvalidEffectHandle;
    played.push_back({record, layer});
    // The sizes are read after the push: the first effect gets serial 1 and index 0, the second
    // serial 2 and index 1.
    return EffectHandle{static_cast<u32>(played.size()), static_cast<u32>(played.size() - 1)};
  }
  Played* Find(EffectHandle h) {
    // Both halves must agree: index 0 with serial 5 finds nothing even when played has entries.
    // Callers take the null as an unknown effect and do nothing.
    return h.index < played.size() && h.serial == h.index + 1 ? &played[h.index] : nullptr;
  }
  EffectHandle PlayEffect(u32 record) override { return Start(record, 0); }
  EffectHandle PlayEffectOnLayer1(u32 record) override { return Start(record, 1); }
  bool IsEffectAlive(EffectHandle h) override {
    const Played* p = Find(h);
    return p && p->alive;
  }
  void NotifyEffectEmitters(EffectHandle h) override {
    if (Played* p = Find(h)) p->notified = true;
  }
  void ReleaseEffect(EffectHandle h) override {
    // The entry stays in the list with its record and transform; only IsEffectAlive changes its
    // answer.
    if (Played* p = Find(h)) p->released = true, p->alive = false;
  }
  void SetEffectTransform(EffectHandle h, const orgl::S_FLOAT_MATRIX44& m) override {
    if (Played* p = Find(h)) p->transform = m;
  }
  std::vector<u32> Records() const {
    std::vector<u32> out;
    for (const Played& p : played) out.push_back(p.record);
    return out;
  }
};

struct FakeStageSounds final : IStageSounds {
  struct Sound {
    u32 id;
    bool positioned;
    orgl::S_FLOAT_VECTOR4 position;
  };
  std::vector<Sound> played;
  std::vector<u32> fades;
  std::vector<u32> fadeFrames;
  // Advances only when the caller passes a place for the handle, so a handle minus 100 need not be
  // the sound's position in played.
  u32 nextHandle = 100;

  FakeStageSounds() { SetStageSounds(this); }
  ~FakeStageSounds() override { SetStageSounds(nullptr); }
  FakeStageSounds(const FakeStageSounds&) = delete;
  FakeStageSounds& operator=(const FakeStageSounds&) = delete;

  u32 Play(u32 id, u32* out) override {
    played.push_back({id, false, {}});
    if (out) *out = nextHandle++;
    return 1;
  }
  u32 Play3d(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* out) override {
    played.push_back({id, true, position});
    if (out) *out = nextHandle++;
    return 1;
  }
  u32 FadeOutSe(u32 handle, u32 frames) override {
    fades.push_back(handle);
    fadeFrames.push_back(frames);
    // A fade of another length is recorded too, but the caller gets 0 for it.
    return frames == kStageFadeFrames;
  }
  u32 StopSe(u32 handle) override {
    stops.push_back(handle);
    return 1;
  }
  std::vector<u32> stops;
  std::vector<u32> Ids() const {
    std::vector<u32> out;
    for (const Sound& s : played) out.push_back(s.id);
    return out;
  }
};

struct FakeDamageServices final : IStageDamageServices {
  struct Shot {
    u32 part;
    u8 side;
    // Tells the two spawn calls apart. Both write to the one list, which keeps their relative
    // order.
    bool event;
    orgl::S_FLOAT_VECTOR4 position;
    orgl::S_FLOAT_VECTOR4 direction;
    void* character;
  };
  bool online = false;
  bool breaksAllowed = false;
  std::vector<u32> reports;
  std::vector<Shot> shots;

  FakeDamageServices() { SetStageDamageServices(this); }
  ~FakeDamageServices() override { SetStageDamageServices(nullptr); }
  FakeDamageServices(const FakeDamageServices&) = delete;
  FakeDamageServices& operator=(const FakeDamageServices&) = delete;

  bool IsOnlineBattle() override { return online; }
  bool OnlineBreaksAllowed() override { return breaksAllowed; }
  void ReportHit(u32 listIndex, u32 part, const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&) override {
    // The shift binds tighter than the or: list index 2 and part 3 give 0x203. The halves stay
    // apart only while part is below 256.
    reports.push_back(listIndex << 8 | part);
  }
  void SpawnPartBreakShots(CStageObject*, u32 part, u8 side, const orgl::S_FLOAT_VECTOR4& p,
                           const orgl::S_FLOAT_VECTOR4& d, void* character) override {
    shots.push_back({part, side, false, p, d, character});
  }
  void SpawnPartEventShots(CStageObject*, u32 part, u8 side, const orgl::S_FLOAT_VECTOR4& p,
                           const orgl::S_FLOAT_VECTOR4& d, void* character) override {
    shots.push_back({part, side, true, p, d, character});
  }
};

// One object of one model whose parts (100 units apart along x) all use
// resource 0: a 20-unit box in both looks of the collision map.
struct DamageWorldSpec {
  u32 parts = 1;
  u8 kind = 1;
  u8 typeBreakMode = 1;
  u16 typeHitPoints = 3;
  // May be shorter than the number of parts, like partHitPoints; parts past its end get 0.
  std::vector<u8> partBreakModes;  // per part; 0 the type's
  std::vector<u16> partHitPoints;
  u8 partMaskIndex = 0;  // mask 1 sets part flag 0x10
  u32 debrisCapacity = kStageDebrisCapacity;
  // The pool cuts this down to its capacity, so the default gives every piece a body. A smaller
  // number leaves the higher-numbered pieces without one.
  u32 debrisBodies = 0xFFFFFFFFu;
  f32 position[3] = {1000.0f, 0.0f, 1000.0f};
  u8 wallCells = 0;  // non-zero: a wall grid that many cells a side (the sweeps gather its cells)
};

// Owns the set, pool, map and shape memory, which is why it cannot be copied. The object pointer
// belongs to the set.
struct DamageWorld {
  StageObjectWorld world;
  u8* shapes = nullptr;
  CStageCollisionMap* map = nullptr;
  CStageDebrisPool* pool = nullptr;
  CStageObject* object = nullptr;
  std::vector<u8> cells;

  // A step that fails returns early and leaves map or pool null; Build checks both and returns
  // null, so a test needs to look only at the result of Build.
  explicit DamageWorld(const DamageWorldSpec& spec) {
    namespace fx = talv::fixtures;
    fx::ObjectSectionFixture f;
    f.placementList = fx::WritePlacementList({StagePlacement(0, spec.position[0], spec.position[1], spec.position[2])});
    fx::ObjectTypeFixture type = StageType(0, spec.kind);
    type.defaultBreakMode = spec.typeBreakMode;
    type.hitPoints = spec.typeHitPoints;
    f.types = {type};
    const f32 zero[3] = {0, 0, 0};
    f.models = {StageModel(0, spec.parts, zero, zero)};
    for (u32 i = 0; i < spec.parts; ++i) {
      fx::PartDefFixture part;
      part.resource = 0;
      // Part 2 is placed at x = 200 and its box reaches from 190 to 210, so neighbouring boxes
      // have a gap of 80 units.
      part.translation[0] = 100.0f * static_cast<f32>(i);
      part.breakMode = i < spec.partBreakModes.size() ? spec.partBreakModes[i] : 0;
      part.hitPoints = i < spec.partHitPoints.size() ? spec.partHitPoints[i] : 0;
      part.maskIndex = spec.partMaskIndex;
      f.parts.push_back(part);
    }
    f.intact = {{StageBoxShape(-10.0f, 10.0f)}};
    f.attached = {{}};
    world.masks.push_back({255, 0x10, 255, 0});
    world.hitPoints.clear();
    // Row i starts with 10 * i, so row 3 holds 30.
    for (u16 i = 0; i < 8; ++i) world.hitPoints.push_back({static_cast<u16>(10 * i), 0, 0});
    if (!world.Load(fx::WriteObjectSection(f))) return;

    fx::CollisionBoxFixture box;
    for (u32 k = 0; k < 3; ++k) box.min[k] = -10.0f, box.max[k] = 10.0f;
    box.min[3] = box.max[3] = 1.0f;
    const fx::CollisionResourceFixture resource{{kStageShapeTypeBox}, {box}, false};
    const std::vector<u8> section = fx::WriteCollisionShapeSection({resource}, {resource});
    // The size is rounded up to a multiple of the alignment, as aligned_alloc asks: 100 bytes
    // become 112.
    shapes = static_cast<u8*>(std::aligned_alloc(16, (section.size() + 15) & ~size_t{15}));
    std::memcpy(shapes, section.data(), section.size());
    map = CStageCollisionMap::Create(&world.heap);
    if (!map) return;
    // The cells first: setting them drops the shape tables.
    if (spec.wallCells) {
      cells = fx::WriteCollisionCells(spec.wallCells, spec.wallCells);
      if (!map->SetCells(cells.data(), cells.size())) return;
    }
    if (!map->LoadShapeTables(shapes, section.size(), &world.heap)) return;
    pool = CStageDebrisPool::Create(spec.debrisCapacity, &world.heap, spec.debrisBodies);
    world.stage.m_debrisPool = pool;
  }
  // The pool and map came from the heap inside world, so they are destroyed here, before the
  // members go. The shape memory came from aligned_alloc and goes back through free, not through
  // that heap.
  ~DamageWorld() {
    CStageObjectSet::Destroy(world.set);
    world.set = nullptr;
    CStageDebrisPool::Destroy(pool);
    CStageCollisionMap::Destroy(map);
    std::free(shapes);
  }
  DamageWorld(const DamageWorld&) = delete;
  DamageWorld& operator=(const DamageWorld&) = delete;

  // The hit table must be filled before.
  CStageObject* Build() {
    if (!map || !pool) return nullptr;
    StageObjectSetSource s = world.Source(40, 40);
    s.collision = map;
    if (!world.Build(s)) return nullptr;
    world.set->ResetPlacements();
    object = world.set->GetObject(0);
    return object;
  }
  // Casts away const so that a test can alter a definition after the load. The part number is not
  // checked.
  StagePartDef& Def(u32 part) { return const_cast<StagePartDef*>(object->m_partDefs)[part]; }
  StageObjectType& Type() { return const_cast<StageObjectType&>(*object->m_type); }
  StagePartRecord& Part(u32 part) { return object->Parts()[part]; }
  StageObjectRecord& Record() { return *object->Record(); }
};

}  // namespace test
