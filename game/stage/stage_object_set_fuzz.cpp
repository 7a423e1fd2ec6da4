// The object set is built from the stage file's object section: any bytes
// must be refused or give a set whose passes, searches and saved states
// stay inside what it allocated. Input: u8 grid width, u8 grid height, u8
// save-byte seed, then the object section (tables are fixed: class k has
// kind k). The objects then take hits, strikes, breaks and event commands
// over a fixed collision map and debris pool: every hit-table, hit-point,
// resource and part index they read comes from the section. The kinds
// (gates with hinges, triggers, shooters, barricades) run their own
// updates and open-state modes against a battle that answers everything.
// The culling and draw-item jobs then run over the sources made from the
// set and its object data.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/stage/stage.h"
#include "game/stage/stage_debris.h"
#include "game/stage/stage_draw_sources.h"
#include "game/stage/stage_effects.h"
#include "game/stage/stage_gates.h"
#include "game/stage/stage_gather_sources.h"
#include "game/stage/stage_kind_services.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_object_searches.h"
#include "game/stage/stage_object_set.h"
#include "tools/fixtures/stage_objects.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// The culling and draw-item jobs over the set's own sources: every object
// gathered for the main view and the cascades, every culled record drawn.
void RunDrawJobs(const CStageObjectSet& set, StageJobSources sources) {
  StageDrawTables tables;
  // The sources came by value, so what this build adds to them stays out of the caller's copy. On
  // refusal nothing is released here, so a refused build must have freed its own allocations or
  // the heap check at the end of the run traps.
  if (!BuildStageDrawSources(set, nullptr, &talv::FuzzHeap(), &tables, &sources)) return;
  if (tables.instanceCount != set.GetPartCount() || tables.detailCount != 1) __builtin_trap();
  // Only the first 512 objects go through the jobs, so a section with more of them still gives a
  // bounded run.
  std::vector<StageGatheredObject> gathered(std::min<u32>(set.GetObjectCount(), 512));
  for (u32 i = 0; i < gathered.size(); ++i) {
    gathered[i] = StageGatheredObject{};
    gathered[i].object = static_cast<u16>(i);
    gathered[i].fade = gathered[i].secondFade = 1.0f;
    gathered[i].castsIntoCascade = 1;
  }
  std::vector<StageCulledInstance> culled(256);
  u32 culledCount = 0;
  auto cull = std::make_unique<StageCullInput>();
  auto cullWork = std::make_unique<StageCullWork>();
  StageCullInput& in = *cull;
  in.viewProjection = orgl::kIdentityMatrix;
  in.viewProjection.m[2][3] = 1.0f;  // clip w = z
  in.eye = {0, 0, -1000, 1};
  in.target = {0, 0, 1000, 1};
  // An input list carries its fixed count and a null counter. An output list such as listB starts
  // at count 0 and takes a pointer to the counter the job writes.
  in.listA = {static_cast<u32>(gathered.size()), static_cast<u32>(gathered.size()), nullptr, gathered.data()};
  in.listB = {static_cast<u32>(culled.size()), 0, &culledCount, culled.data()};
  in.models[0] = sources.models[0];
  in.models[1] = sources.models[1];
  in.seeThroughOn = 1;
  in.objects = sources.objects;
  in.instances = sources.instances;
  in.detail = sources.detail;
  // With no planes there is no plane for an object to fall outside of, so the cull stage does not
  // depend on a camera frustum.
  in.planes.planeCount = 0;
  in.planes.cascadeCount = 1;
  in.distanceScale = 1.0f;
  in.flags = kStageCullInputSeeThroughMode;
  RunCullJob(&in, cullWork.get());
  std::vector<StageDrawInstance> items(256);
  std::vector<StageSortKey> keys(1024);
  u32 itemCount = 0, keyCount = 0;
  StageSortKey* starts[kStageBucketStarts] = {};
  auto draw = std::make_unique<StageDrawInput>();
  StageDrawInput& d = *draw;
  d.models[0] = sources.models[0];
  d.models[1] = sources.models[1];
  // The count the cull job reports is clamped to the array before it becomes an input count: a
  // report of 300 gives 256, the number of records that exist.
  d.listB = {static_cast<u32>(culled.size()), std::min<u32>(culledCount, static_cast<u32>(culled.size())), nullptr,
             culled.data()};
  d.instances = sources.instances;
  d.listC = {static_cast<u32>(items.size()), 0, &itemCount, items.data()};
  d.listD = {static_cast<u32>(keys.size()), 0, &keyCount, keys.data()};
  d.setBucketStarts = starts;
  StageDrawWork drawWork{};
  RunDrawItemJob(&d, &drawWork);
  // The key count is clamped like the culled count. A key without a part is passed over, and one
  // whose part has the never-drawn type stops the run, since such parts must be dropped before
  // keys are made.
  for (u32 k = 0; k < std::min<u32>(keyCount, static_cast<u32>(keys.size())); ++k)
    if (keys[k].part && keys[k].part->type == kStagePartNeverDrawn) __builtin_trap();
  (void)RefreshStageDrawInstances(set, &tables);
  // The tables must go back to the heap they came from, as the run ends by requiring that heap to
  // be empty.
  ReleaseStageDrawTables(&talv::FuzzHeap(), &tables);
}

// Uses the object's flag word as its triggered mark. Only the first part is looked at to answer
// whether all are broken, and the part count is tested before it, so an object with no parts
// counts as broken without its part array being read.
struct FuzzBreaks final : IStageObjectBreaks {
  bool IsTriggered(const CStageObject& o) override { return o.m_flagWord != 0; }
  void Trigger(CStageObject* o) override { o->m_flagWord = 1; }
  bool AreAllPartsBroken(const CStageObject& o) override { return o.PartCount() == 0 || o.Parts()[0].broken; }
  void BreakAllParts(CStageObject* o, const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&) override {
    for (u32 i = 0; i < o->PartCount(); ++i) o->Parts()[i].broken = 1;
  }
};

struct FuzzMarkerTable final : IStageMarkerTable {
  u8 seed = 0;
  // One id in four has no entry, and then the output is left unwritten, so callers have to go by
  // the return value. Otherwise the answer follows from id and seed: id 5 with seed 7 gives {2,
  // 35}.
  bool GetMarkerEntry(u32 id, StageMarkerEntry* out) const override {
    if (id % 4 == 3) return false;
    *out = {id % 3, (id * seed) % 80};
    return true;
  }
  // Presence alternates with the officer number and the seed flips which half is there, so one
  // seed reaches both answers.
  bool IsOfficerPresent(u32 officer) const override { return (officer + seed) % 2 == 0; }
  bool IsSiteComplete(u32 officer) const override { return officer % 3 != 0; }
};

struct FuzzEffects final : IStageEffects {
  u32 started = 0;
  // Braced initialisers are evaluated left to right, so the second value already sees the raised
  // counter: the first call gives {1, 1} and the fourth {4, 0}.
  EffectHandle PlayEffect(u32) override { return {++started, started % 4}; }
  EffectHandle PlayEffectOnLayer1(u32) override { return {++started, started % 4}; }
  // Handles with a serial divisible by 3 read as ended, so the code that finds its effect gone
  // runs along with the code that keeps it.
  bool IsEffectAlive(EffectHandle h) override { return h.serial % 3 != 0; }
  void NotifyEffectEmitters(EffectHandle) override {}
  void ReleaseEffect(EffectHandle) override {}
  void SetEffectTransform(EffectHandle, const orgl::S_FLOAT_MATRIX44&) override {}
};

struct FuzzSounds final : IStageSounds {
  // The handle is returned as well as written, and a caller that passes no output gets 0. The 3D
  // version gives 2 instead of 1, so the two kinds of handle differ.
  u32 Play(u32, u32* out) override { return out ? (*out = 1) : 0; }
  u32 Play3d(u32, const orgl::S_FLOAT_VECTOR4&, u32* out) override { return out ? (*out = 2) : 0; }
  u32 FadeOutSe(u32, u32) override { return 1; }
  u32 StopSe(u32 handle) override {
    (void)handle;
    return 0;
  }
};

struct FuzzDamage final : IStageDamageServices {
  bool online = false;
  bool IsOnlineBattle() override { return online; }
  bool OnlineBreaksAllowed() override { return true; }
  void ReportHit(u32, u32, const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&) override {}
  void SpawnPartBreakShots(CStageObject*, u32, u8, const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&,
                           void*) override {}
  void SpawnPartEventShots(CStageObject*, u32, u8, const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&,
                           void*) override {}
};

// Most answers are taken from bits of the seed, so one input byte selects a whole battle
// situation. Seed 7 gives an online battle (bit 4), a focus point (bit 2), accepted world events
// (bit 1) and no event scene (bit 8 is clear).
struct FuzzBattle final : IStageBattleServices {
  u8 seed = 0;
  StageHudTriggerCounts hud;
  bool SpawnShot(const StageShotRequest&) override { return true; }
  bool PostWorldEvent(u32, const orgl::S_FLOAT_VECTOR4&) override { return seed & 1; }
  // The position is written even when the answer is false. Seed 7 puts player 1 at (140, 0, 5000)
  // and reports players 0 to 2 as present but not player 3.
  bool GetPlayerPosition(u32 player, bool, orgl::S_FLOAT_VECTOR4* out) override {
    *out = {static_cast<f32>(seed) * 20.0f, 0.0f, static_cast<f32>(player) * 5000.0f, 1.0f};
    return (seed >> player) & 1;
  }
  bool IsOnlineBattle() override { return seed & 4; }
  u32 GetCurrentPlayerIndex() override { return seed & 1; }
  u8 GetScenarioFlags() override { return seed; }
  u32 GetEventSceneNumber() override { return seed & 8 ? 19 : kNoEventScene; }
  bool IsWorldSitePendingOrComplete(u32 site) override { return (site + seed) & 1; }
  u32 GetSequenceCategory() override { return seed % 8; }
  void CountHudTrigger(u32 recordIndex) override { hud.Add(recordIndex); }
  bool GetFocusPosition(orgl::S_FLOAT_VECTOR4* out) override {
    *out = {100.0f, 0.0f, 100.0f, 1.0f};
    return seed & 2;
  }
  f32 GetTerrainHeight(f32, f32) override { return 1.0f; }
  // There is no route grid in this battle, so kinds that ask for one must cope with null.
  CRouteGrid* GetRouteGrid() override { return nullptr; }
  void SetSoundFlags(bool, bool) override {}
};

// Gate records: every motion type, part numbers the section may or may
// not have; a bombardment aiming at the cells around the origin.
const GateParams* FuzzGateParams() {
  // Static because the object tables keep a bare pointer to the records. Later calls write the
  // same values again.
  static GateParams records[3] = {};
  for (u32 r = 0; r < 3; ++r) {
    for (u32 i = 0; i < kGateSlots; ++i) {
      records[r].partNumbers[i] = r == 2 && i == 4 ? 0xFFFFFFFFu : i + r;
      // The remainder keeps the type within 0 to 15. The records start at 0, 5 and 10, so together
      // they cover more types than one record's slots would: record 2, slot 6 wraps from 16 to 0.
      records[r].motionTypes[i] = static_cast<i8>((5 * r + i) % 16);
    }
    records[r].openingSound = static_cast<u16>(r);
    records[r].openedSound = 1;
    records[r].closingSound = 0xFFFF;
    records[r].closedSound = 7;
    // Record 1 has a duration of zero, so motion code must not rely on dividing by it. The other
    // records' 0.05 is shorter than the 0.08 that four update steps of 0.02 in Exercise add up to.
    records[r].duration = r == 1 ? 0.0f : 0.05f;
  }
  return records;
}

const StageBombardmentRecord* FuzzBombardments() {
  static StageBombardmentRecord record{};
  // Lays the 16 targets out as a 4 x 4 block from (0, 0) to (3, 3); target 6 is (2, 1).
  for (u32 i = 0; i < 16; ++i) record.targets[i][0] = static_cast<i8>(i % 4), record.targets[i][1] = static_cast<i8>(i / 4);
  record.groundMode = 1;
  record.launchCue = 1;
  record.warningCue = 5;
  record.aimDelay = 500;
  return &record;
}

// Intact look: resource 0 two shapes, resource 1 one; broken look: resource 0 one.
std::vector<u8> FuzzShapeSection() {
  namespace fx = talv::fixtures;
  fx::CollisionBoxFixture box;
  for (u32 k = 0; k < 3; ++k) box.min[k] = -5.0f, box.max[k] = 5.0f;
  box.min[3] = box.max[3] = 1.0f;
  return fx::WriteCollisionShapeSection({{{4, 1}, {box, box}, false}, {{4}, {box}, false}}, {{{4}, {box}, false}});
}

const StageDebrisSet* FuzzDebrisSets() {
  static StageDebrisPieceDef pieces[3] = {};
  // Both sets point into the same piece array, so the pieces filled in below are seen through
  // them. The second set uses only the first piece, which stays all zero.
  static const StageDebrisSet sets[2] = {{3, pieces}, {1, pieces}};
  pieces[1].offset = {3, 0, 0, 1};
  pieces[2].hasBone = 1;
  // The boned piece gets unit scale and the identity rotation, because zeros would collapse its
  // bone transform.
  pieces[2].boneScale[0] = pieces[2].boneScale[1] = pieces[2].boneScale[2] = 1.0f;
  pieces[2].boneRotation = {0, 0, 0, 1};
  return sets;
}

// Runs after Exercise, so the objects it hits carry the states loaded from fuzzed bytes. The
// service objects live on this stack frame, which is why the three pointers are reset to null
// before returning.
void ExerciseDamage(CStageObjectSet* set, CStage* stage, u8 seed) {
  FuzzEffects effects;
  FuzzSounds sounds;
  FuzzDamage damage;
  damage.online = (seed & 0x10) != 0;
  SetStageEffects(&effects);
  SetStageSounds(&sounds);
  SetStageDamageServices(&damage);
  const orgl::S_FLOAT_VECTOR4 at{100.0f, 0.0f, 100.0f, 1.0f}, dir{0.0f, 0.0f, 1.0f, 0.0f};
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    CStageObject* o = set->GetObject(i);
    // Taking remainders by this value lets an index equal the part count, which the object code
    // must refuse. With 2 parts and seed 2, 2 % 3 names part 2, which does not exist. It also
    // keeps the divisor above zero for an object with no parts.
    const u32 parts = o->PartCount() + 1;  // one past the last
    u64 flags = 0;
    StageAttacker attacker;
    attacker.stateFlags = &flags;
    attacker.hasPlayerRecord = (seed + i) & 1;
    attacker.stateBit0 = (seed + i) & 2;
    attacker.side = static_cast<u8>((seed + i) % 3);
    // The object's side comes from other seed bits than the attacker's, so hits between equal and
    // different sides both occur. Seed 7 gives side 1 here, against attacker sides 1, 2 and 0 for
    // the first three objects.
    o->m_side = static_cast<u8>((seed >> 2) % 3);
    for (u32 k = 0; k < 6; ++k) {
      // The attacker only points at these flags, so they are cleared before each hit to stop one
      // hit's marks from changing the next.
      flags = 0;
      HitStageObjectPart(o, (seed + k) % parts, &attacker, at, dir);
      if (o->Parts())
        stage->m_effectRequests->Request(&o->Parts()[0].effect, &o->Record()->world, seed + k, static_cast<u8>(k));
      // Stepping between the hits lets requests and debris be consumed while new ones arrive,
      // instead of only piling up.
      UpdateStageEffectsAndDebris(stage, set, 1.0f / 60);
    }
    o->OnStrike((seed + 1) % parts, at, dir);
    o->SetPartCollision(seed % parts, (seed & 4) != 0);
    u32 n = 0;
    // The results are thrown away: the point is that the lookups, the one past the last part
    // included, read only valid memory.
    for (u32 p = 0; p < parts; ++p) {
      (void)o->GetPartBoxes(p, &n);
      (void)o->GetPartShapes(p, &n);
    }
    o->OnEventCommand((seed + i) % 5, (seed + i) % 9, (seed & 8) != 0, (seed & 0x20) ? &dir : nullptr);
    BreakStageObjectPart(o, seed % parts, at, dir);
    // The single break comes first, so breaking the whole object has to deal with parts that are
    // already broken. The event command and loop sound that follow then run on a broken object.
    BreakStageObjectNow(o, at, dir);
    (void)AreStageObjectPartsInState(o, seed % 3);
    o->OnEventCommand(1, 8, false, nullptr);
    o->UpdatePartLoopSound();
  }
  // Forty frames, about two thirds of a second, let effects and debris age with no new hits. What
  // is left is then released while the set and the services still exist.
  for (u32 f = 0; f < 40; ++f) UpdateStageEffectsAndDebris(stage, set, 1.0f / 60);
  stage->m_debrisPool->ReleaseAll();
  SetStageDamageServices(nullptr);
  SetStageSounds(nullptr);
  SetStageEffects(nullptr);
}

// The arrays are function statics because the returned struct holds only pointers to them. The
// counts must match the array lengths, since the section's bytes can name any index and the counts
// are what bounds it.
CStageObjectTables FuzzTables() {
  static StageObjectClass classes[kStageKindCount];
  static const StageDistanceClass distances[3] = {{0, 10, 20, 1, {}}, {0, 5, 0, 0, {}}, {0, 1, 1, 1, {}}};
  static const StageMaskEntry masks[2] = {{255, 0, 255, 0}, {0x0F, 0xC1, 0x03, 0x10}};
  static const StageHitEntry hits[2] = {{1, 0, 2, 3, {}}, {kStageHitNone, 0, kStageHitNone, kStageHitNone, {}}};
  static const StageHitPointRecord hitPoints[3] = {{0, 0, 0}, {4, 5, 0}, {6, 7, 0}};
  for (u32 k = 0; k < kStageKindCount; ++k) classes[k] = {k, k % 3, 0, static_cast<u8>(k & 1), {}};
  CStageObjectTables t;
  t.classes = classes;
  t.classCount = kStageKindCount;
  t.distanceClasses = distances;
  t.distanceClassCount = 3;
  t.masks = masks;
  t.maskCount = 2;
  t.hitTable = hits;
  t.hitCount = 2;
  t.hitPoints = hitPoints;
  t.hitPointCount = 3;
  t.gateParams = FuzzGateParams();
  t.gateParamCount = 3;
  t.bombardments = FuzzBombardments();
  t.bombardmentCount = 1;
  return t;
}

void Exercise(CStageObjectSet* set, u8 seed, const u8* bytes, size_t size) {
  FuzzBattle battle;
  battle.seed = seed;
  // The battle is a local object, so it is uninstalled again at the end of this function, after
  // the last update that could call it.
  SetStageBattleServices(&battle);
  set->ResetPlacements();
  set->NotifyObjectsBuilt();
  set->SetFadeLevel(static_cast<f32>(seed) / 255.0f);
  // Each frame runs the worker pass and then the main-thread pass, here one after the other on a
  // single thread.
  for (u32 i = 0; i < 10; ++i) {
    set->Update(1.0f / 60);
    set->UpdateMainThreadObjects(1.0f / 60);
  }
  // Every object through the open-state modes, its own update between.
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    CStageObject* o = set->GetObject(i);
    o->m_stateBytes[1] = seed & 1;
    // Mode 5 is reached only through the third entry, when seed plus index leaves 5 on division by
    // 6. That entry also varies which mode comes before mode 2.
    for (u32 mode : {0u, 1u, (seed + i) % 6u, 2u, 3u, 4u}) {
      o->SetOpenState(mode);
      for (u32 f = 0; f < 4; ++f) o->Update(0.02f);
    }
    StageAttacker attacker;
    attacker.playerControlled = seed & 0x40;
    attacker.playerSlot = static_cast<i16>(seed % 4);
    // The remainder by part count plus one can name a part past the last. The update that follows
    // has a zero step, so the reaction to the hit must not need time to pass.
    o->OnHit(seed % (o->PartCount() + 1), &attacker, {1, 2, 3, 1}, {0, 0, 1, 0});
    o->Update(0.0f);
  }
  // The point and the search distances grow with the seed: seed 7 searches from (700, 0, 259) with
  // a distance of 70, and seed 0 from the origin with 0.
  const orgl::S_FLOAT_VECTOR4 point{static_cast<f32>(seed) * 100.0f, 0.0f, static_cast<f32>(seed) * 37.0f, 1.0f};
  f32 d;
  (void)FindNearestParamObject(set, seed % 3, point, static_cast<f32>(seed) * 10.0f, &d);
  FuzzBreaks breaks;
  (void)BreakObjectsInCell(set, seed % 5, seed % 7, &breaks);
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    if (CStageApproachObject* a = AsStageApproachObject(set->GetObject(i))) a->ComputeApproachPoints((seed + i) % 5);
  }
  (void)FindNearestStagePart(set, point, static_cast<f32>(seed) * 10.0f, &d);
  (void)FindNearestApproachObject(set, point, static_cast<f32>(seed) * 10.0f, &d);
  (void)BindNearestMarker(set, seed, seed % 13, point.x, point.z, static_cast<f32>(seed));
  (void)BindNearestMarker(set, seed + 1, 0, -point.x, point.z, 100.0f);
  (void)FindMarkerAtPosition(set, point);
  (void)SetMarkerState(set, seed, seed % 7);
  FuzzMarkerTable markers;
  markers.seed = seed;
  orgl::S_FLOAT_VECTOR4 markerPoint;
  (void)FindMarkerForSide(set, &markers, seed % 3, &markerPoint, point);
  const orgl::S_FLOAT_VECTOR4 facing{0, 0, 1, 0};
  // The query stores the addresses of the point and the facing, so both must outlive it.
  const StageInteractionQuery query{&point, &facing, 1.0f, 1.0e8f, 1000.0f, -1000.0f};
  f32 sum = 0.0f;
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    CStageObject* o = set->GetObject(i);
    o->m_interactionKind = static_cast<u8>((seed + i) % 7);
    u32 hit;
    // The bound is inclusive so that one anchor past the last is asked for too. The cap of 8 keeps
    // an object with many anchors from taking over the run.
    for (u32 a = 0; a <= o->m_anchorCount && a < 8; ++a) {
      o->TestAnchorApproach(query, a, &d, &hit);
      orgl::S_FLOAT_MATRIX44 m;
      orgl::S_FLOAT_VECTOR4 dir;
      if (o->GetAnchorMatrix(point, a, &m, &dir, true)) sum += m.m[3][0];
    }
    (void)o->IsWithinRadius(query, &d, &hit, i & 1);
    // Commands 4 and 5 are replaced by command 0, so seed 12 sends 0 while seed 7 sends 7.
    o->ApplyCommand(seed % 8 == 4 || seed % 8 == 5 ? 0 : seed % 8);
    o->EqualisePartValue(i & 1);
  }
  StageObjectGridInfo info;
  set->GetGridInfo(&info);
  // Reads each pool up to the size the set reports, so a size larger than its allocation would be
  // touched here.
  for (u32 i = 0; i < info.finePoolSize; ++i) sum += info.finePool[i];
  for (u32 i = 0; i < info.coarsePoolSize; ++i) sum += info.coarsePool[i];
  // The gathering's ranges over the grids stay inside their pools, ascending.
  StageGatherTables tables;
  StageJobSources sources{};
  if (BuildStageGatherSources(*set, &talv::FuzzHeap(), &tables, &sources)) {
    // Offsets may repeat, which means an empty cell, but must not fall or pass the pool's end: {0,
    // 2, 2, 5} over 5 entries holds, {0, 3, 2} traps. Writing the bound as c + 1 < count also
    // keeps an empty table from wrapping below zero.
    const auto check = [](const StageTable<u32>& offsets, u32 poolSize) {
      for (u32 c = 0; c + 1 < offsets.count; ++c)
        if (offsets.items[c] > offsets.items[c + 1] || offsets.items[c + 1] > poolSize) __builtin_trap();
    };
    check(sources.indexes.cellOffsets, sources.indexes.cellArray.count);
    check(sources.indexes.areaOffsets, sources.indexes.areaArray.count);
    if (sources.objects.count != set->GetObjectCount()) __builtin_trap();
    RefreshStagePlacedObjects(*set, &tables);
    // The draw jobs must run before the gather tables are released, because the sources passed in
    // refer to them.
    RunDrawJobs(*set, sources);
    ReleaseStageGatherTables(&talv::FuzzHeap(), &tables);
  }
  // Saved states, then fuzzed bytes of the same size.
  const u64 stateBytes = set->GetStatesSize();
  std::vector<u8> state(stateBytes);
  // Save and load must both end exactly where the reported size says; otherwise states stored one
  // after another would shift.
  if (set->SaveStates(state.data()) != state.data() + stateBytes) __builtin_trap();
  // The section's bytes repeat over the saved state as a mask. The test of size avoids a remainder
  // by zero when the section is empty, and the state is then loaded unchanged.
  for (u64 i = 0; i < stateBytes && size; ++i) state[i] ^= bytes[i % size];
  if (set->LoadStates(state.data()) != state.data() + stateBytes) __builtin_trap();
  // The passes run once more because damaged state may only show when an update uses it.
  set->Update(1.0f / 60);
  set->UpdateMainThreadObjects(1.0f / 60);
  SetStageBattleServices(nullptr);
  // The volatile store gives the sum a use, so the reads that feed it cannot be optimised away.
  volatile f32 sink = sum;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  const size_t length = size - 3;
  // The size is rounded up to a multiple of 16, as aligned_alloc requires, and is never zero:
  // length 0 gives 16 bytes, 16 gives 32 and 20 gives 32.
  u8* section = static_cast<u8*>(std::aligned_alloc(16, (length + 16) & ~size_t{15}));
  std::memcpy(section, data + 3, length);
  const CStageObjectTables tables = FuzzTables();
  // Arbitrary bytes may be refused here, and the run then goes straight to the heap check.
  CStageObjectData* objectData = CStageObjectData::Create(StageObjectDataSource{section, length, 3, false}, &heap);
  if (objectData) {
    CStage stage;
    stage.m_objectData[0] = objectData;
    const std::vector<u8> shapeBytes = FuzzShapeSection();
    u8* shapes = static_cast<u8*>(std::aligned_alloc(16, (shapeBytes.size() + 15) & ~size_t{15}));
    std::memcpy(shapes, shapeBytes.data(), shapeBytes.size());
    CStageCollisionMap* map = CStageCollisionMap::Create(&heap);
    // The shape bytes are fixed, not taken from the input, so a refusal here cannot be the input's
    // doing and stops the run.
    if (!map || !map->LoadShapeTables(shapes, shapeBytes.size(), &heap)) __builtin_trap();
    stage.m_debrisPool = CStageDebrisPool::Create(8, &heap);
    stage.m_effectRequests = CStageEffectRequests::Create(4, &heap);
    if (!stage.m_debrisPool || !stage.m_effectRequests) __builtin_trap();
    stage.m_debrisPool->SetDebrisSets(FuzzDebrisSets(), 2);
    // Fields not set below keep their defaults: no placement table, no type lookup, and the
    // built-in kind table.
    StageObjectSetSource source;
    source.section = section;
    source.size = length;
    source.stage = &stage;
    source.data = objectData;
    source.tables = &tables;
    // The input bytes go in as they are, so either side can be anything from 0 to 255 and a grid
    // with no cells must be handled.
    source.gridWidth = data[0];
    source.gridHeight = data[1];
    source.collision = map;
    if (CStageObjectSet* set = CStageObjectSet::Create(source, &heap)) {
      Exercise(set, data[2], data + 3, length);
      ExerciseDamage(set, &stage, data[2]);
      // The set goes first because it was given pointers to the map, the object data and the
      // stage. The rest follows in reverse order of creation, and the shape bytes are freed only
      // after the map that loaded them.
      CStageObjectSet::Destroy(set);
    }
    CStageEffectRequests::Destroy(stage.m_effectRequests);
    CStageDebrisPool::Destroy(stage.m_debrisPool);
    CStageCollisionMap::Destroy(map);
    std::free(shapes);
    CStageObjectData::Destroy(objectData);
  }
  std::free(section);
  // Holds for refused inputs too: a Create that gives up halfway must have returned what it had
  // allocated.
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  std::vector<std::vector<std::uint8_t>> seeds;
  fx::ObjectSectionFixture f;
  std::vector<fx::PlacementFixture> places(6);
  for (u32 i = 0; i < places.size(); ++i) {
    places[i].type = static_cast<u16>(i % 3);
    // Steps of 700 and 900 are longer than a 500-unit fine cell, so neighbouring objects do not
    // share one.
    places[i].position[0] = 700.0f * i;
    places[i].position[2] = 900.0f * i;
  }
  // The quaternion (0, 1, 0, 0) is a half turn about the vertical axis.
  places[1].rotation[1] = 1.0f;
  places[1].rotation[3] = 0.0f;
  // Version 4 is the one with a scale block, so this seed covers that block as well as the
  // transforms.
  f.placementList = fx::WritePlacementList(places, 4);
  fx::ObjectTypeFixture a, b, c;
  a.classIndex = 1;
  b.model = 1;
  b.classIndex = 16;
  b.distanceClass = 1;
  b.flagsB = 0x88;
  c.model = 2;
  c.classIndex = 3;
  c.maskIndex = 1;
  f.types = {a, b, c};
  // The first two numbers of a model are its first part and its part count: parts 0 and 1, then
  // part 2, then none. The last gives objects without any parts.
  f.models = {{0, 2, {-1, -1, -1, 0}, {1, 1, 1, 0}}, {2, 1, {}, {}}, {3, 0, {-5, 0, -5, 0}, {5, 9, 5, 0}}};
  fx::PartDefFixture p0, p1, p2;
  p0.resource = 0;
  p0.anchorCount = 2;
  p1.hitTable = 0;
  p1.breakMode = 2;
  // Continues after the first part's two anchors, so the parts use anchors 0 to 2 and the three
  // made below are exactly enough.
  p1.firstAnchor = 2;
  p1.anchorCount = 1;
  p2.resource = 0;
  p2.maskIndex = 1;
  f.parts = {p0, p1, p2};
  f.anchors.resize(3);
  f.anchors[1].type = 4;
  fx::ShapeFixture shape;
  shape.box.max[0] = shape.box.max[1] = shape.box.max[2] = 20.0f;
  f.intact = {{shape}};
  f.attached = {{}};
  fx::MotionRecordFixture travel;
  travel.period = 2.0f;
  travel.velocity[0] = 5.0f;
  travel.swingHeight = 10.0f;
  travel.swingAmplitude = 5.0f;
  f.motion = fx::WriteMotionSection({0, kNoMotion, 0}, {travel});
  const std::vector<u8> section = fx::WriteObjectSection(f);
  // A square grid, a narrow one three cells wide and 200 high, and one with no cells at all, each
  // with the same section.
  const u8 heads[][3] = {{40, 40, 7}, {3, 200, 130}, {0, 0, 4}};
  for (const auto& h : heads) {
    seeds.push_back({h[0], h[1], h[2]});
    seeds.back().insert(seeds.back().end(), section.begin(), section.end());
  }
  // One object of each kind with a class of its own (gates, triggers,
  // shooters, barricades...), on model 0 whose parts are numbered 0 and 1
  // and carry anchors.
  fx::ObjectSectionFixture k = f;
  k.parts[0].partNumber = 1;
  k.parts[1].partNumber = 2;
  const u8 kinds[] = {2, 3, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18};
  k.types.clear();
  std::vector<fx::PlacementFixture> kindPlaces;
  for (u8 kind : kinds) {
    fx::ObjectTypeFixture t;
    t.classIndex = kind;
    k.types.push_back(t);
    fx::PlacementFixture place;
    place.type = static_cast<u16>(k.types.size() - 1);
    // At 150 units apart the 14 objects span 0 to 1950, so several share a fine cell, unlike the
    // first group.
    place.position[0] = 150.0f * static_cast<f32>(kindPlaces.size());
    place.position[2] = 1000.0f;
    kindPlaces.push_back(place);
  }
  // Turns the first object, of kind 2, a quarter turn about the vertical axis.
  kindPlaces[0].rotation[1] = 0.7071068f;
  kindPlaces[0].rotation[3] = 0.7071068f;
  k.placementList = fx::WritePlacementList(kindPlaces, 4);
  const std::vector<u8> kindSection = fx::WriteObjectSection(k);
  // The seeds choose different battles: 0x47 is online with player-controlled attackers, 0x0A is
  // offline with an event scene, and 0xFF has all the bits set.
  for (u8 seed : {0x47, 0x0A, 0xFF}) {
    seeds.push_back({40, 40, seed});
    seeds.back().insert(seeds.back().end(), kindSection.begin(), kindSection.end());
  }
  return seeds;
}
