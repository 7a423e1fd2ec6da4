/*
 * Lets a test run stage object code without a real battle. One type installs itself as the
 * process-wide services and flow query for as long as it lives; the other turns a small spec into
 * in-memory object and collision sections and loads them on construction. The test may then adjust
 * the loaded tables, and Build makes the object set and hands out its first object, which the
 * record accessors read.
 */
#pragma once
// Test doubles of the stage object kinds: a battle that records shots,
// world events and HUD counts and answers players, focus and flags as set,
// and one object of a chosen kind built with its collision boxes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/stage/stage_collision_map.h"
#include "game/stage/stage_damage_test_support.h"
#include "game/stage/stage_kind_services.h"
#include "game/stage/stage_object_test_support.h"

namespace test {

// Keep one alive at a time: the constructor replaces the installed services, and the destructor
// installs null instead of putting the earlier ones back. Copying is deleted because the installed
// pointer is this object's own address.
struct FakeStageBattle final : IStageBattleServices {
  struct Event {
    u32 kind;
    orgl::S_FLOAT_VECTOR4 position;
  };
  std::vector<StageShotRequest> shots;
  std::vector<Event> events;
  StageHudTriggerCounts hud;
  std::vector<u32> soundFlagCalls;  // direct << 1 | unthrottled
  bool hasPlayer[2] = {};
  orgl::S_FLOAT_VECTOR4 players[2] = {};
  bool online = false;
  u32 currentPlayer = 0;
  u8 scenarioFlags = 0;
  u32 eventScene = kNoEventScene;
  std::vector<u32> sites;
  u32 sequence = 0;
  bool hasFocus = false;
  orgl::S_FLOAT_VECTOR4 focus{};
  f32 terrain = 0.0f;
  CRouteGrid* grid = nullptr;
  // Static because the flow query is a lambda without captures and can reach no member of an
  // instance. The constructor zeroes it, so a value set by an earlier test does not carry over.
  static inline u32 s_flow = 0;

  FakeStageBattle() {
    s_flow = 0;
    SetStageBattleServices(this);
    SetStageFlowStateQuery([] { return s_flow; });
  }
  ~FakeStageBattle() override {
    SetStageBattleServices(nullptr);
    SetStageFlowStateQuery(nullptr);
  }
  FakeStageBattle(const FakeStageBattle&) = delete;
  FakeStageBattle& operator=(const FakeStageBattle&) = delete;

  void SetPlayer(u32 i, f32 x, f32 z) {
    hasPlayer[i] = true;
    players[i] = {x, 0.0f, z, 1.0f};
  }

  bool SpawnShot(const StageShotRequest& shot) override {
    shots.push_back(shot);
    return true;
  }
  bool PostWorldEvent(u32 kind, const orgl::S_FLOAT_VECTOR4& position) override {
    events.push_back({kind, position});
    return true;
  }
  // Ignores the active requirement: a player set through SetPlayer answers either way. The range
  // test comes first because hasPlayer has two entries, and out is left untouched on false.
  bool GetPlayerPosition(u32 player, bool, orgl::S_FLOAT_VECTOR4* out) override {
    if (player > 1 || !hasPlayer[player]) return false;
    *out = players[player];
    return true;
  }
  bool IsOnlineBattle() override { return online; }
  u32 GetCurrentPlayerIndex() override { return currentPlayer; }
  u8 GetScenarioFlags() override { return scenarioFlags; }
  u32 GetEventSceneNumber() override { return eventScene; }
  bool IsWorldSitePendingOrComplete(u32 site) override {
    for (u32 s : sites)
      if (s == site) return true;
    return false;
  }
  u32 GetSequenceCategory() override { return sequence; }
  void CountHudTrigger(u32 recordIndex) override { hud.Add(recordIndex); }
  bool GetFocusPosition(orgl::S_FLOAT_VECTOR4* out) override {
    if (hasFocus) *out = focus;
    return hasFocus;
  }
  f32 GetTerrainHeight(f32, f32) override { return terrain; }
  CRouteGrid* GetRouteGrid() override { return grid; }
  void SetSoundFlags(bool direct, bool unthrottled) override {
    // Direct alone records 2, both flags 3, and the call that lowers both records 0, so a raise
    // and lower pair shows up as two entries.
    soundFlagCalls.push_back((direct ? 2u : 0u) | (unthrottled ? 1u : 0u));
  }
};

struct KindPart {
  i8 number = 0;
  f32 translation[3] = {};
  u8 anchorCount = 0;
  u8 breakMode = 0;
  u8 flags = 0;
};

struct KindWorldSpec {
  u8 kind = 0;
  u32 classParameter = 0;
  std::vector<KindPart> parts{KindPart{}};
  // One list for the whole model, shared out in part order by each part's anchorCount. It should
  // hold at least the sum of those counts.
  std::vector<talv::fixtures::AnchorFixture> anchors;
  f32 position[3] = {1000.0f, 0.0f, 1000.0f};
  f32 rotation[4] = {0, 0, 0, 1};  // quaternion
  f32 modelMin[3] = {};
  f32 modelMax[3] = {};
  f32 box = 10.0f;  // every part's resource: a box of +-box
  u16 gridCells = 40;
  i16 classIndex = -1;  // the type's class (given the kind); -1: the kind's own
};

// One object of the spec's kind; tables extras (gate, bombardment
// records) and the hit table are set before Build.
struct KindWorld {
  StageObjectWorld world;
  u8* shapes = nullptr;
  CStageCollisionMap* map = nullptr;
  CStageObject* object = nullptr;
  KindWorldSpec spec;

  explicit KindWorld(const KindWorldSpec& s) : spec(s) {
    namespace fx = talv::fixtures;
    fx::ObjectSectionFixture f;
    fx::PlacementFixture place = StagePlacement(0, s.position[0], s.position[1], s.position[2]);
    std::memcpy(place.rotation, s.rotation, sizeof place.rotation);
    f.placementList = fx::WritePlacementList({place});
    // Index 0 is a valid class, so only a negative index falls back to the kind. The class entry
    // filled in below uses the same index, which keeps the type and its class in step.
    const u8 cls = s.classIndex >= 0 ? static_cast<u8>(s.classIndex) : s.kind;
    f.types = {StageType(0, cls)};
    f.models = {StageModel(0, static_cast<u32>(s.parts.size()), s.modelMin, s.modelMax)};
    u32 anchor = 0;
    for (const KindPart& k : s.parts) {
      fx::PartDefFixture part;
      part.resource = 0;
      part.partNumber = k.number;
      std::memcpy(part.translation, k.translation, sizeof part.translation);
      // Running start into the shared anchor list: parts with 2, 0 and 3 anchors get first anchors
      // 0, 2 and 2.
      part.firstAnchor = anchor;
      part.anchorCount = k.anchorCount;
      part.breakMode = k.breakMode;
      part.flags = k.flags;
      anchor += k.anchorCount;
      f.parts.push_back(part);
    }
    f.anchors = s.anchors;
    f.intact = {{StageBoxShape(-s.box, s.box)}};
    f.attached = {{}};
    world.classes[cls].kind = s.kind;
    world.classes[cls].parameter = s.classParameter;
    // Leaving here keeps map null, and Build tests for that, so a failed load surfaces as a null
    // object from Build.
    if (!world.Load(fx::WriteObjectSection(f))) return;
    fx::CollisionBoxFixture box;
    for (u32 k = 0; k < 3; ++k) box.min[k] = -s.box, box.max[k] = s.box;
    box.min[3] = box.max[3] = 1.0f;
    const fx::CollisionResourceFixture resource{{kStageShapeTypeBox}, {box}, false};
    const std::vector<u8> section = fx::WriteCollisionShapeSection({resource}, {resource});
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // 16: 100 bytes become 112. The loader is still given the unrounded section size.
    shapes = static_cast<u8*>(std::aligned_alloc(16, (section.size() + 15) & ~size_t{15}));
    std::memcpy(shapes, section.data(), section.size());
    map = CStageCollisionMap::Create(&world.heap);
    if (map && !map->LoadShapeTables(shapes, section.size(), &world.heap)) {
      CStageCollisionMap::Destroy(map);
      map = nullptr;
    }
  }
  ~KindWorld() {
    // Undone in reverse order of making: the set was built with the map as its collision source,
    // and the map was loaded from the shapes buffer. The set pointer is nulled because the world
    // member is destroyed after this body and would otherwise still hold it.
    CStageObjectSet::Destroy(world.set);
    world.set = nullptr;
    CStageCollisionMap::Destroy(map);
    std::free(shapes);
  }
  KindWorld(const KindWorld&) = delete;
  KindWorld& operator=(const KindWorld&) = delete;

  // Returns null when the constructor's load or the set's build failed. Record and Part go through
  // object without a test, so use them only after this has returned an object.
  CStageObject* Build(StagePlacementTable* placements = nullptr) {
    if (!map || !world.data) return nullptr;
    StageObjectSetSource s = world.Source(spec.gridCells, spec.gridCells);
    s.collision = map;
    s.placements = placements;
    if (!world.Build(s)) return nullptr;
    world.set->ResetPlacements();
    object = world.set->GetObject(0);
    return object;
  }
  StageObjectRecord& Record() { return *object->Record(); }
  StagePartRecord& Part(u32 i) { return object->Parts()[i]; }
  CStage& Stage() { return world.stage; }
};

}  // namespace test
