/*
 * Drives CMapEffectSystem on fake game files, a counted main heap and a recorded device, from
 * table values and set-up through placement, stepping, drawing and retiring to teardown. The
 * fixture creates the settings, notes the main heap's use and only then initialises the system, so
 * tearing down can compare the heap with that figure. Spawning only fills a slot; the container
 * appears in the next Update whose group mask covers the instance, so tests run Update or Frame
 * before they look at one. The non-zero user data in most spawns is what makes SpawnAt return the
 * instance.
 */
#include "game/render/warmap/map_effect_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/effect/effect_display_list.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_test_support.h"
#include "engine/effect/effect_texture_set.h"
#include "engine/effect/particle_effect.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_render_settings.h"
#include "tools/fixtures/map_effects.h"

namespace map_effect_system_test {
namespace {

using orgl::test::CTestEffect;
using orgl::test::kTestBusy;

// Builds a file with the magic, the count at byte 16 and the records from byte 20. The count is
// separate from the types so that a test can promise more records than the bytes hold. Two types
// give 20 + 2 * 32 = 84 bytes.
std::vector<u8> PlacementFile(i32 count, const std::vector<u32>& types) {
  std::vector<u8> file(kMapPlacementHeader + types.size() * kMapPlacementRecord, 0);
  std::memcpy(file.data(), "SEFF", 4);
  std::memcpy(file.data() + 16, &count, 4);
  for (size_t i = 0; i < types.size(); ++i) {
    u8* r = file.data() + kMapPlacementHeader + i * kMapPlacementRecord;
    // Seven floats after the four-byte type fill the 32-byte record exactly. The first is the
    // record's index, which comes back as the x translation, so a test can tell which record made
    // an instance.
    const f32 values[7] = {static_cast<f32>(i), 2.0f, 3.0f, 0.0f, 0.0f, 1.0f, 9.0f};
    std::memcpy(r, &types[i], 4);
    std::memcpy(r + 4, values, sizeof values);
  }
  return file;
}

// The effects of an instance's container (one container in the fixtures).
CTestEffect* EffectOf(const CMapEffectInstance* instance, u32 e = 0) {
  // The cast holds only for effects made through the fixture's test loader. The container is not
  // checked, so call this after an update has made it.
  return static_cast<CTestEffect*>(instance->container->GetContainer(0)->GetEffect(e));
}

// The loader and the environment are declared before the system, so they are built first and
// outlive it.
class MapEffectSystemTest : public talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A fatal assertion in the base set-up only leaves that function, so it has to be noticed here
    // before anything uses the device.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CMapRenderSettings::Create());
    // With the flag at 0, kind 3 and the other suppressed kinds would not be set up, and most
    // tests spawn them.
    g_pMapRenderSettings->effectFlag = 1;
    // The files must be in the source before Initialize reads them. The busy flag keeps the test
    // effects playing until a test clears it.
    PutFiles(kTestBusy);
    // Taken after the settings exist and before the system does, so the difference at the end is
    // the effect system's alone.
    mainAfterSettings = env.mainHeap.GetUsedSize();
    ASSERT_EQ(effects.Initialize(), 0);
    // Looks from z -10 towards the origin: an effect at the origin is in view, one at z -50 is
    // behind the camera.
    camera.SetupAndUpdate({0.0f, 0.0f, -10.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0.0f, 1.0f,
                          1.0f, 1000.0f, 1.0f, 1.0f);
  }
  void ReleaseMore() override {
    // Runs after every test, also when the last set-up failed or the test already terminated the
    // system, so Terminate has to bear being repeated. The settings go last because the baseline
    // includes them.
    effects.Terminate();
    EXPECT_EQ(env.mainHeap.GetUsedSize(), mainAfterSettings);
    CMapRenderSettings::Destroy();
  }
  // Every effect file, the resources' effects with the given test flags.
  void PutFiles(u32 flags) {
    for (auto& [id, bytes] : talv::fixtures::MapEffectFiles(talv::fixtures::TestEffectBodyWords(flags)))
      env.source.Set(id, std::move(bytes));
  }
  // Needs a complete set-up: all 512 + 96 slots are dereferenced without a null check. A system
  // short of records has to be counted through its getters instead.
  u32 CountKind(i32 kind) {
    u32 n = 0;
    for (u32 i = 0; i < kMapEffectInstances; ++i) n += effects.GetInstance(i)->kind == kind;
    for (u32 i = 0; i < kMapPersistentInstances; ++i) n += effects.GetPersistent(i)->kind == kind;
    return n;
  }
  // One frame as the view runs it for the given groups.
  void Frame(u32 groups, u32 moved = 0) {
    // The order matters: Update makes the containers, Collect registers them and raises their
    // flags, and DrawGroups draws and clears the flags. With moved at 0, instances already playing
    // are not judged again.
    effects.Update(moved, camera, 1.0f / 60.0f, groups);
    effects.Collect(camera, groups);
    effects.DrawGroups(groups);
  }

  orgl::test::CScopedTestEffectLoader loader;
  CGameDataTestEnvironment env;
  u64 mainAfterSettings = 0;
  CMapEffectSystem effects;
  orgl::CCamera camera;
  const MapVec origin{0.0f, 0.0f, 0.0f, 1.0f};
};

// Ties the kind table to the fixture's file ids, so a row moved in one of them shows up here.
TEST(MapEffectTables, KindsAndPlacementTypes) {
  EXPECT_EQ(kMapEffectKindTable[8].priority, 0);
  EXPECT_EQ(kMapEffectKindTable[17].dataId, 16003u);
  EXPECT_EQ(kMapEffectKindTable[17].shared, 1u);
  for (u32 k = 0; k < kMapEffectKinds; ++k)
    EXPECT_EQ(kMapEffectKindTable[k].dataId, talv::fixtures::kMapEffectKindFileIds[k]) << k;
  EXPECT_EQ(MapPlacementKind(6), 6);
  // Placement types are not kind numbers: type 3 means kind 9, while type 6 happens to equal its
  // kind.
  EXPECT_EQ(MapPlacementKind(3), 9);
  // 7 is the first type past the known range, and 21 is one past the last kind.
  EXPECT_EQ(MapPlacementKind(7), kMapEffectNone);
  // The two lists leave out kinds 1 to 5, 9 and 10; of these, kind 3 is covered by the tests that
  // switch effects off.
  for (i32 k : {7, 12, 15, 16, 17, 18, 19, 20}) EXPECT_FALSE(IsMapEffectSuppressed(k)) << k;
  for (i32 k : {0, 6, 8, 11, 13, 14}) EXPECT_TRUE(IsMapEffectSuppressed(k)) << k;
}

TEST_F(MapEffectSystemTest, TheSetUpMakesTheEngineSystemItsListsAndEveryResource) {
  ASSERT_NE(effects.GetEngineSystem(), nullptr);
  EXPECT_NE(effects.GetEngineSystem()->GetParticleMemory(), nullptr);
  for (u32 g = 0; g < kMapEffectGroups; ++g) EXPECT_NE(effects.GetGroupList(g), nullptr) << g;
  ASSERT_NE(effects.GetTextures(), nullptr);
  // The count belongs to the fixture's texture file, so it changes with that fixture.
  EXPECT_EQ(effects.GetTextures()->GetList()->count, 2u);
  ASSERT_NE(effects.GetSharedResource(), nullptr);
  for (i32 k = 0; k < static_cast<i32>(kMapEffectKinds); ++k) {
    ASSERT_NE(effects.GetKindResource(k), nullptr) << k;
    // Every container's draws bind the effect textures.
    EXPECT_EQ(effects.GetKindResource(k)->GetDrawResource(), effects.GetTextures()) << k;
  }
  EXPECT_EQ(env.fileHeap.GetUsedSize(), 0u) << "every file goes back to the file heap";
}

// Initialize answers kMapRenderFailure in both halves; only IsReady tells a set-up that stopped
// from one that lacks a few kinds.
TEST_F(MapEffectSystemTest, AMissingEngineFileStopsTheSetUpAndAMissingKindOnlyThatKind) {
  // The fixture has already set the system up with every file, so it is torn down first to make
  // Initialize read the source again.
  effects.Terminate();
  for (u32 id : {talv::fixtures::kMapEffectShaderFileId, talv::fixtures::kMapEffectTextureFileId,
                 talv::fixtures::kMapEffectSharedFileId}) {
    SCOPED_TRACE(id);
    // The copy is put back at the end of the pass, so each pass lacks exactly one file.
    const std::vector<u8> kept = env.source.Get(id);
    env.source.Remove(id);
    EXPECT_EQ(effects.Initialize(), kMapRenderFailure);
    EXPECT_FALSE(effects.IsReady());
    // The failed set-up must still be released; the heap check after it catches whatever a
    // half-finished Initialize leaves behind.
    effects.Terminate();
    EXPECT_EQ(env.mainHeap.GetUsedSize(), mainAfterSettings);
    env.source.Set(id, kept);
  }
  // Kind 13 (persistent) and kind 3 (general) without their resources.
  env.source.Remove(kMapEffectKindTable[13].dataId);
  env.source.Remove(kMapEffectKindTable[3].dataId);
  EXPECT_EQ(effects.Initialize(), kMapRenderFailure);
  ASSERT_TRUE(effects.IsReady());
  EXPECT_EQ(effects.GetKindResource(13), nullptr);
  // A kind without its resource still gets a slot, because the resource is first needed when the
  // update makes the container.
  CMapEffectInstance* persistent = effects.SpawnAt(13, origin, 1.0f, 1, 0);
  CMapEffectInstance* general = effects.SpawnAt(3, origin, 1.0f, 1, 0);
  CMapEffectInstance* loaded = effects.SpawnAt(12, origin, 1.0f, 1, 0);
  ASSERT_TRUE(persistent && general && loaded);
  Frame(1);
  EXPECT_EQ(persistent->kind, kMapEffectNone);  // handed back
  EXPECT_EQ(persistent->container, nullptr);
  EXPECT_EQ(general->kind, 3);  // stays with its holder, playing nothing
  EXPECT_EQ(general->container, nullptr);
  EXPECT_NE(loaded->container, nullptr);
}

// Follows one effect through a whole frame in separate calls, so that the state after each call
// can be checked.
TEST_F(MapEffectSystemTest, APlacedInstanceOfALoadedKindStepsAndIsDrawn) {
  CMapEffectInstance* e = effects.SpawnAt(3, origin, 1.0f, 1, 0);
  CMapEffectInstance* slow = effects.SpawnAt(15, origin, 1.0f, 1, 0);
  ASSERT_TRUE(e && slow);
  EXPECT_EQ(e->container, nullptr);  // made by the next update
  effects.Update(0, camera, 1.0f / 60.0f, 1);
  ASSERT_NE(e->container, nullptr);
  CTestEffect* effect = EffectOf(e);
  // Ten pre-roll steps of 0.1 s, then the frame's step in three parts
  // (detail 3 without a renderer).
  EXPECT_EQ(effect->advanceCalls, 13u);
  // Ten steps of 0.1 s make 1.0 s, and the three parts of the frame's step add up to 1/60 s.
  // Splitting a step must not change the total time.
  EXPECT_NEAR(effect->advanced, 1.0f + 1.0f / 60.0f, 1e-5f);
  // Kind 15 runs at a hundredth of the speed after its pre-roll.
  ASSERT_NE(slow->container, nullptr);
  EXPECT_FLOAT_EQ(slow->timeScale, 0.01f);
  // Only the frame's step is scaled: 1.0 + 0.01 / 60. A scaled pre-roll would give about 0.01
  // instead.
  EXPECT_NEAR(EffectOf(slow)->advanced, 1.0f + 0.01f / 60.0f, 1e-5f);
  // The translation sits in the matrix's fourth row, so m[3][2] is z.
  EXPECT_FLOAT_EQ(e->container->GetContainer(0)->LocalMatrix().m[3][2], 0.0f);

  effects.Collect(camera, 1);
  EXPECT_EQ(e->flags, CMapEffectInstance::kCollected);
  EXPECT_EQ(effect->registrations, 1u);
  effects.DrawGroups(1);
  EXPECT_EQ(e->flags, 0u);
  // A group outside the mask is neither stepped nor drawn.
  CMapEffectInstance* other = effects.SpawnAt(3, origin, 1.0f, 1, 5);
  Frame(1);
  EXPECT_EQ(other->container, nullptr);
  // Group 0 was collected a second time, 1 + 1 = 2. Mask 1 has only bit 0 set, so the instance in
  // group 5 got no container.
  EXPECT_EQ(effect->registrations, 2u);
}

TEST_F(MapEffectSystemTest, StopFadesOrEndsTheEffectsAndOnlyTheRetireStepEmptiesTheSlot) {
  // Both passes use the same two pools: kind 13 comes from the persistent one and kind 3 from the
  // general one.
  for (bool fade : {true, false}) {
    SCOPED_TRACE(fade);
    CMapEffectInstance* persistent = effects.SpawnAt(13, origin, 1.0f, 1, 0);
    CMapEffectInstance* general = effects.SpawnAt(3, origin, 1.0f, 1, 0);
    Frame(1);
    ASSERT_TRUE(persistent->container && general->container);
    // Kept to show that Stop and a fading frame leave the same container in place instead of
    // replacing it.
    orgl::CEffectObject* container = persistent->container;
    effects.Stop(persistent, fade);
    effects.Stop(general, fade);
    EXPECT_EQ(persistent->kind, 13);
    EXPECT_EQ(persistent->container, container);
    EXPECT_EQ(EffectOf(persistent)->fadeOuts, fade ? 1u : 0u);
    if (fade) {
      // The emitters fade on their own: the effect plays until it is over.
      Frame(1);
      EXPECT_EQ(persistent->container, container);
      EXPECT_EQ(persistent->kind, 13);
      // Without the busy flag the effects count as over, so the next frame's retire step may take
      // their containers.
      for (CMapEffectInstance* i : {persistent, general}) EffectOf(i)->testFlags &= ~kTestBusy;
    } else {
      EXPECT_EQ(EffectOf(persistent)->GetFlags() & orgl::kEffectActive, 0u);  // disabled at once
    }
    Frame(1);
    EXPECT_EQ(persistent->container, nullptr);
    EXPECT_EQ(persistent->kind, kMapEffectNone);  // back in its pool
    EXPECT_EQ(general->container, nullptr);
    EXPECT_EQ(general->kind, 3);  // stays with its holder
    EXPECT_EQ(general->active, 0u);
    // Retiring leaves a general slot with its holder, so it is handed back by hand before the next
    // pass. The persistent one has already been emptied.
    effects.Kill(general, true);
  }
}

TEST_F(MapEffectSystemTest, KillReleasesTheContainerAndTheSharedResourceAtOnce) {
  // Measured instead of assumed, since the resource already has holders of its own; the test looks
  // only at the one reference a playing instance adds.
  const u32 sharedRefs = effects.GetSharedResource()->GetRefCount();
  CMapEffectInstance* e = effects.SpawnAt(4, origin, 1.0f, 1, 0);  // shares the resource
  Frame(1);
  ASSERT_NE(e->container, nullptr);
  EXPECT_EQ(e->shared, effects.GetSharedResource());
  EXPECT_EQ(effects.GetSharedResource()->GetRefCount(), sharedRefs + 1);
  // Without release the container and the shared reference go but the slot keeps its kind. The
  // second Kill therefore meets an instance with no container and must still hand it back.
  effects.Kill(e, false);
  EXPECT_EQ(e->container, nullptr);
  EXPECT_EQ(e->kind, 4);
  EXPECT_EQ(e->active, 0u);
  EXPECT_EQ(effects.GetSharedResource()->GetRefCount(), sharedRefs);
  effects.Kill(e, true);
  EXPECT_EQ(e->kind, kMapEffectNone);
}

TEST_F(MapEffectSystemTest, DrawGroupsTurnsCullingOffOnceAndTestsDepthOnlyForGroupsZeroAndTwo) {
  // Mask 0xF covers groups 0 to 3. Nothing was spawned, so the states below are set even for
  // groups without instances.
  effects.Update(0, camera, 1.0f / 60.0f, 0xF);
  effects.Collect(camera, 0xF);
  // Starts the mirror at off, so that group 0 switching the test on is a real change and reaches
  // the log.
  device->SetDepthTest(false);
  const std::vector<std::string> log = Record([&] { effects.DrawGroups(0xF); });
  std::vector<std::string> states;
  for (const std::string& line : log)
    if (line.rfind("SetCullMode", 0) == 0 || line.rfind("SetDepthTest", 0) == 0) states.push_back(line);
  // Read in group order: culling off once, then depth on for 0, off for 1, on for 2 and off for 3.
  EXPECT_EQ(states, (std::vector<std::string>{"SetCullMode 1", "SetDepthTest 1", "SetDepthTest 0", "SetDepthTest 1",
                                              "SetDepthTest 0"}));
  // The mirror holds them now: a second draw records nothing of them.
  effects.Collect(camera, 1);
  // The groups had to be collected again first, because the previous draw cleared their collected
  // flags.
  const std::vector<std::string> again = Record([&] { effects.DrawGroups(1); });
  EXPECT_FALSE(Has(again, "SetCullMode"));
}

TEST_F(MapEffectSystemTest, ColoursAndParametersGoToEveryEffectAndRestartAllRestartsPlacedKinds) {
  // The single record of type 0 becomes kind 3 in the first general slot, which RestartAll covers;
  // kind 12 is spawned beside it as the counterexample.
  ASSERT_EQ(effects.LoadPlacements(PlacementFile(1, {0}).data(), PlacementFile(1, {0}).size()), 1);
  CMapEffectInstance* placed = effects.GetInstance(0);
  CMapEffectInstance* other = effects.SpawnAt(12, origin, 1.0f, 1, 0);
  const orgl::S_FLOAT_VECTOR4 grey{0.5f, 0.6f, 0.7f, 0.5f};
  effects.SetColour(other, grey);  // kept until the container exists
  Frame(1);
  ASSERT_TRUE(placed->container && other->container);
  const u32 colour = orgl::MessageCommand(orgl::kMessageColour, orgl::kCommandElementsB);
  auto count = [](const std::vector<u32>& ids, u32 id) { return std::count(ids.begin(), ids.end(), id); };
  EXPECT_EQ(count(EffectOf(other)->ids, colour), 4);
  effects.SetColour(other, grey);  // unchanged: nothing posted
  EXPECT_EQ(count(EffectOf(other)->ids, colour), 4);
  effects.SetKindParameter(other, 3, 2.0f);
  EXPECT_EQ(count(EffectOf(other)->ids, orgl::kEffectParamFloat), 1);

  // Making a container already resets its effects once, as the 1 expected of kind 12 shows, so the
  // restarts are counted from this value.
  const u32 resets = EffectOf(placed)->resets;
  effects.RestartAll();
  EXPECT_EQ(EffectOf(placed)->resets, resets + 1);
  EXPECT_EQ(EffectOf(other)->resets, 1u);  // kind 12 is no placement kind
  // FinishSetup goes through RestartAll, hence the second reset.
  effects.FinishSetup();
  EXPECT_EQ(EffectOf(placed)->resets, resets + 2);
}

TEST_F(MapEffectSystemTest, TheGeneralPoolHoldsFiveHundredAndTwelveAndHandsSlotsBack) {
  const MapVec at{1.0f, 2.0f, 3.0f, 1.0f};
  EXPECT_EQ(effects.SpawnAt(21, at, 1.0f, 1, 0), nullptr);  // no such kind
  std::vector<CMapEffectInstance*> held;
  for (u32 i = 0; i < kMapEffectInstances; ++i) {
    CMapEffectInstance* e = effects.SpawnAt(3, at, 1.0f, 1, 0);
    ASSERT_NE(e, nullptr) << i;
    held.push_back(e);
  }
  // The cursor hands out free slots in order, starting from slot 0.
  EXPECT_EQ(held[1], effects.GetInstance(1));
  // A general instance is not reusable: it belongs to its holder until Kill releases it.
  // Persistent ones carry 1 here.
  EXPECT_EQ(held[0]->reusable, 0u);
  EXPECT_FLOAT_EQ(held[0]->transform.m[3][2], 3.0f);
  EXPECT_EQ(effects.SpawnAt(3, at, 1.0f, 1, 0), nullptr);  // the 513th
  // Stop keeps the slot with its holder; Kill with release hands it back.
  effects.Stop(held[7], false);
  EXPECT_EQ(held[7]->active, 0u);
  EXPECT_EQ(effects.SpawnAt(3, at, 1.0f, 1, 0), nullptr);
  // The handle dies in two ways, both checked below: first the kind becomes none, then the slot
  // gets a new effect and with it a new serial. Comparing the pointer alone would miss the second.
  const SMapEffectHandle handle = SMapEffectHandle::Of(held[7]);
  EXPECT_TRUE(handle.IsLive());
  effects.Kill(held[7], true);
  EXPECT_EQ(held[7]->kind, kMapEffectNone);
  EXPECT_FALSE(handle.IsLive());
  // Slot 7 is the only free one among the 512, so the search must come back to it.
  EXPECT_EQ(effects.SpawnAt(3, at, 1.0f, 1, 0), held[7]);
  EXPECT_FALSE(handle.IsLive());  // the slot holds another effect now
  // Without user data nothing is returned, but the effect is placed.
  effects.Kill(held[9], true);
  // With user data 0 a null answer says nothing about success. Slot 9 is the only free slot, so
  // the effect must have landed there.
  EXPECT_EQ(effects.SpawnAt(4, at, 1.0f, 0, 0), nullptr);
  EXPECT_EQ(held[9]->kind, 4);
}

TEST_F(MapEffectSystemTest, AFullPersistentPoolReusesTheLastSlotOfEqualOrHigherPriority) {
  // Kind 8 (priority 0) fills every persistent slot.
  for (u32 i = 0; i < kMapPersistentInstances; ++i) ASSERT_NE(effects.SpawnAt(8, origin, 1.0f, 1, 2), nullptr);
  // A full pool gives up a slot only if its kind's priority number is at least the newcomer's: 0
  // >= 2 fails for every slot here, while 0 >= 0 holds for another kind 8.
  EXPECT_EQ(effects.SpawnAt(0, origin, 1.0f, 1, 2), nullptr);  // priority 2 finds none of at least 2
  EXPECT_EQ(CountKind(8), kMapPersistentInstances);
  // Another kind-8 reuses the last slot scanned: the scan runs from the
  // cursor (1, after the refusal) round to slot 0.
  CMapEffectInstance* reused = effects.SpawnAt(8, origin, 1.0f, 7, 2);
  ASSERT_NE(reused, nullptr);
  // The scan visits 1 to 95 and then 0. Every slot qualifies and the last match wins, hence slot 0
  // and not slot 1.
  EXPECT_EQ(reused, effects.GetPersistent(0));
  // The filling spawns used 1, so 7 proves that the slot was set up anew.
  EXPECT_EQ(reused->userData, 7u);
  EXPECT_EQ(reused->reusable, 1u);
}

TEST_F(MapEffectSystemTest, SuppressedKindsKeepTheirSlotWhileEffectsAreOff) {
  g_pMapRenderSettings->effectFlag = 0;
  CMapEffectInstance* e = effects.SpawnAt(3, origin, 1.0f, 1, 0);
  ASSERT_NE(e, nullptr);
  // A non-null answer is therefore no proof of a placed effect. A handle taken from this instance
  // is dead, since its kind is none.
  EXPECT_EQ(e->kind, kMapEffectNone);  // returned, not set up
  CMapEffectInstance* next = effects.SpawnAt(3, origin, 1.0f, 1, 0);
  EXPECT_EQ(next, effects.GetInstance(1));  // the cursor moved on
  EXPECT_NE(effects.SpawnAt(12, origin, 1.0f, 1, 0), nullptr);
  EXPECT_EQ(CountKind(12), 1u);
}

TEST_F(MapEffectSystemTest, PlacementFilesPlaceEachRecordInGroupZero) {
  // Types 0 and 6 become kinds 3 and 6. The bytes live in a temporary that lasts until the call
  // has returned.
  EXPECT_EQ(effects.LoadPlacements(PlacementFile(2, {0, 6}).data(), PlacementFile(2, {0, 6}).size()), 1);
  EXPECT_EQ(effects.GetInstance(0)->kind, 3);
  EXPECT_EQ(effects.GetInstance(1)->kind, 6);
  EXPECT_FLOAT_EQ(effects.GetInstance(1)->transform.m[3][0], 1.0f);
  // The placer passes its own address as user data; any non-zero value makes Spawn return the
  // instance, and so lets a failed placement be told from a good one.
  EXPECT_EQ(effects.GetInstance(1)->userData, reinterpret_cast<u64>(&effects));

  std::vector<u8> wrong = PlacementFile(1, {0});
  wrong[0] = 'X';
  EXPECT_EQ(effects.LoadPlacements(wrong.data(), wrong.size()), 0);
  // The two records end at byte 84, so the third would run past the end. The two before it stay
  // placed even though the answer is 0.
  const std::vector<u8> cut = PlacementFile(3, {1, 1});  // three promised, two there
  EXPECT_EQ(effects.LoadPlacements(cut.data(), cut.size()), 0);
  EXPECT_EQ(CountKind(4), 2u);
  // Type 9 has no kind, so loading stops before the type 0 behind it. The one kind 3 counted below
  // is from the first file.
  const std::vector<u8> unknown = PlacementFile(2, {9, 0});  // no effect: stops at once
  EXPECT_EQ(effects.LoadPlacements(unknown.data(), unknown.size()), 0);
  EXPECT_EQ(CountKind(3), 1u);
  // A negative count places nothing and still succeeds.
  const std::vector<u8> none = PlacementFile(-4, {});
  EXPECT_EQ(effects.LoadPlacements(none.data(), none.size()), 1);
  // More than 502 records: 502 are read.
  effects.Terminate();
  // A fresh set-up empties the pool; the slots filled above would otherwise leave too few for 502
  // placements.
  ASSERT_EQ(effects.Initialize(), 0);
  // All 600 records are really there, so it is the limit that stops the loading and not the end of
  // the bytes.
  const std::vector<u8> many = PlacementFile(600, std::vector<u32>(600, 2));
  EXPECT_EQ(effects.LoadPlacements(many.data(), many.size()), 1);
  EXPECT_EQ(CountKind(5), kMapPlacementMax);
}

TEST_F(MapEffectSystemTest, UpdateJudgesVisibilityAndRetiresInactiveReusableInstances) {
  CMapEffectInstance* seen = effects.SpawnAt(3, origin, 1.0f, 1, 0);
  CMapEffectInstance* behind = effects.SpawnAt(3, {0.0f, 0.0f, -50.0f, 1.0f}, 1.0f, 1, 0);
  CMapEffectInstance* group5 = effects.SpawnAt(3, {0.0f, 0.0f, -50.0f, 1.0f}, 1.0f, 1, 5);
  CMapEffectInstance* otherGroup = effects.SpawnAt(3, {0.0f, 0.0f, -50.0f, 1.0f}, 1.0f, 1, 1);
  // Mask 9 is bits 0 and 3, so the instances in groups 5 and 1 keep the state they were spawned
  // with.
  effects.Update(0, camera, 1.0f / 60.0f, 9);  // groups 0 and 3
  EXPECT_EQ(seen->active, 1u);
  EXPECT_NE(seen->container, nullptr);
  EXPECT_EQ(behind->active, 0u);
  EXPECT_EQ(behind->container, nullptr);
  EXPECT_EQ(behind->kind, 3);  // a general instance stays with its holder
  EXPECT_EQ(group5->active, 1u);
  EXPECT_EQ(otherGroup->active, 1u);  // group 1 not updated
  // Both instances stand behind the camera, yet only the one in group 1 is switched off: being out
  // of view does not end an effect in group 5.
  effects.Update(0, camera, 1.0f / 60.0f, 1u << 5 | 1u << 1);
  EXPECT_EQ(group5->active, 1u);
  EXPECT_EQ(otherGroup->active, 0u);
  // A playing instance is judged again only when the camera moved.
  camera.SetupAndUpdate({0.0f, 0.0f, 10.0f, 1.0f}, {0.0f, 0.0f, 20.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0.0f, 1.0f,
                        1.0f, 1000.0f, 1.0f, 1.0f);
  // The camera now looks from z 10 towards z 20, so the origin is behind it. With cameraMoved at 0
  // the playing instance keeps its container all the same.
  effects.Update(0, camera, 1.0f / 60.0f, 1);
  EXPECT_NE(seen->container, nullptr);
  effects.Update(1, camera, 1.0f / 60.0f, 1);
  EXPECT_EQ(seen->container, nullptr);  // out of view: retired
  EXPECT_EQ(seen->active, 0u);
  // Effects off: a suppressed kind's container goes, the instance stays.
  CMapEffectInstance* off = effects.SpawnAt(3, {0.0f, 0.0f, 30.0f, 1.0f}, 1.0f, 1, 0);
  // An instance without a container is judged even when the camera has not moved, so this new one
  // at z 30 starts at once.
  effects.Update(0, camera, 1.0f / 60.0f, 1);
  ASSERT_NE(off->container, nullptr);
  g_pMapRenderSettings->effectFlag = 0;
  effects.Update(1, camera, 1.0f / 60.0f, 1);
  EXPECT_EQ(off->container, nullptr);
  EXPECT_EQ(off->kind, 3);
}

TEST_F(MapEffectSystemTest, TerminateGivesTheHeapBackAndASecondSetUpStartsClean) {
  ASSERT_NE(effects.SpawnAt(0, origin, 1.0f, 1, 0), nullptr);
  Frame(1);
  effects.Terminate();
  EXPECT_FALSE(effects.IsReady());
  // The instance records live in the effect heap and go with it, so a pointer taken before
  // Terminate must not be used afterwards.
  EXPECT_EQ(effects.GetInstance(0), nullptr);
  ASSERT_EQ(effects.Initialize(), 0);
  EXPECT_EQ(CountKind(0), 0u);
  // Without the main heap's room the set-up fails and keeps nothing.
  effects.Terminate();
  env.mainHeap.SetFailAllocations(true);
  EXPECT_EQ(effects.Initialize(), kMapRenderFailure);
  EXPECT_FALSE(effects.IsReady());
  env.mainHeap.SetFailAllocations(false);
}

TEST_F(MapEffectSystemTest, RecordsThatCannotBeHadLeaveTheirSlotsUnusedAndTheRestWorking) {
  // What the set-up takes of its heap, records last.
  const u64 needed = kMapEffectHeapSize - effects.GetHeap()->GetLargestFreeSize();
  // The first system's heap goes back to the main heap before the small one takes its own.
  effects.Terminate();
  // A heap two kilobytes short: the last records of the persistent pool do
  // not fit.
  CMapEffectSystem small(needed - 2048);
  EXPECT_EQ(small.Initialize(), kMapRenderFailure);
  ASSERT_TRUE(small.IsReady());
  // The general records are made before the persistent ones, so the shortage falls on the end of
  // the persistent pool.
  EXPECT_NE(small.GetInstance(kMapEffectInstances - 1), nullptr);
  EXPECT_EQ(small.GetPersistent(kMapPersistentInstances - 1), nullptr);
  u32 placed = 0;
  // 96 + 4 = 100 spawns exceed the records that exist. Each must still get one, as equal
  // priorities allow reuse.
  for (u32 i = 0; i < kMapPersistentInstances + 4; ++i) placed += small.SpawnAt(13, origin, 1.0f, 1, 0) != nullptr;
  u32 records = 0;
  for (u32 i = 0; i < kMapPersistentInstances; ++i) records += small.GetPersistent(i) != nullptr;
  EXPECT_GT(records, 0u);
  EXPECT_EQ(placed, kMapPersistentInstances + 4);  // full pool: reused by priority
  // Mask 0xFF runs all eight groups, so every pass has to step over the slots without a record.
  small.Update(1, camera, 1.0f / 60.0f, 0xFF);
  small.Collect(camera, 0xFF);
  small.DrawGroups(0xFF);
  small.Terminate();
}

}  // namespace
}  // namespace map_effect_system_test
