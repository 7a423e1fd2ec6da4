// The scene root on the CPU device over the render system's fixture files:
// the material keys, creation and its failures, the stage environment's
// files, and the shader-wide settings it hands to the game shaders.
#include "game/render/scene_root.h"
#include "game/render/shadow_slot_manager.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "engine/core/resource.h"
#include "engine/gfx/texture.h"
#include "engine/shader/pb_parameters.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/surface_accessories.h"
#include "game/render/render_target_pool.h"
#include "game/render/draw_list_drawing.h"
#include "game/render/environment_set.h"
#include "game/render/mesh_part_drawing.h"
#include "game/render/render_system.h"
#include "game/render/render_system_test_support.h"
#include "tools/fixtures/environment_preset.h"
#include "tools/fixtures/texture_file.h"
#include "tools/testing/failing_allocator.h"

namespace test::scene_root {

// The root takes its screen size through callbacks; these give it 64 by 36.
u32 ScreenWidth() { return 64; }
u32 ScreenHeight() { return 36; }

// Covers lookup, the length limit and uniqueness. FindSceneMaterial returns the first match, so if
// two names shared a hash, the closing loop would get an earlier row's address for the later one.
TEST(SceneRootTables, MaterialsAreKeyedByTheirNameHashOverThirtyThreeCharacters) {
  const SSceneMaterial* cm = FindSceneMaterial(HashMaterialName("PBB-ANScm"));
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(cm->entryA, 58u);
  EXPECT_EQ(cm->entryB, 79u);
  // "PBB-AN" has the same entries 58 and 79 but class 26, so the class is what shows that the
  // right row was found.
  EXPECT_EQ(cm->materialClass, 248u);
  const SSceneMaterial* sky = FindSceneMaterial(HashMaterialName("SKYD"));
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->entryA, 31u);
  EXPECT_EQ(sky->materialClass, 32u);
  EXPECT_EQ(FindSceneMaterial(HashMaterialName("NOT-A-MATERIAL")), nullptr);
  // Only the first 33 characters count.
  const std::string base(33, 'Q');
  EXPECT_EQ(HashMaterialName((base + "A").c_str()), HashMaterialName((base + "B").c_str()));
  // Here the differing letter is character 33, the last one that counts. With the check above,
  // this fixes the limit from both sides.
  EXPECT_NE(HashMaterialName(base.substr(0, 32).append("A").c_str()),
            HashMaterialName(base.substr(0, 32).append("B").c_str()));
  // Every name has a key of its own.
  for (u32 i = 0; i < kSceneMaterialCount; ++i)
    EXPECT_EQ(FindSceneMaterial(HashMaterialName(kSceneMaterials[i].name)), &kSceneMaterials[i]) << i;
}

// Checks the built tables and the constant lists at positions where a shifted index would show.
TEST(SceneRootTables, TheTablesTheRenderSystemIsHanded) {
  SSceneMaterialTables t{};
  BuildSceneMaterialTables(&t);
  EXPECT_EQ(t.entryA[18], 58u);
  // Material 18 has its B and C pair at indices 36 and 37.
  EXPECT_EQ(t.entryBC[18 * 2], 79u);
  EXPECT_EQ(t.entryBC[18 * 2 + 1], kNoShaderEntry);
  EXPECT_EQ(t.classes[18], 248u);
  EXPECT_EQ(t.classes[25], 32u);
  for (u32 v : t.empty) EXPECT_EQ(v, kEmptyMaterial);
  const SGBufferConfig& g = kSceneGBufferConfig;
  EXPECT_EQ(g.gbufferCount, 8u);
  // The range starts at element 1 and stops before 9, so it compares eight values. The last is -1,
  // which reads as 0xFFFFFFFF once it is a u32.
  EXPECT_EQ(std::vector<u32>(g.roleIndex + 1, g.roleIndex + 9), (std::vector<u32>{1, 1, 2, 3, 5, 2, 5, 0xFFFFFFFFu}));
  EXPECT_EQ(g.doubleMask, 7u);
  EXPECT_EQ(g.shadowMapCount, 3u);
  // Index 8 is the count that closes the first list of a row, 5 for row 1 and 0 for the empty list
  // of row 2. Index 17 closes the second list.
  EXPECT_EQ(kSceneTargetLists[1][8], 5u);
  EXPECT_EQ(kSceneTargetLists[2][8], 0u);
  EXPECT_EQ(kSceneReflectionTargetLists[17], 3u);
}

TEST(SceneRootTables, RenderConfigDefaultsLeaveWordsThirteenAndEighteen) {
  // The filler value differs from every default, so a word that still holds it was not written.
  // Word 28 shows the reverse: its default 0 is really stored.
  std::vector<u32> r(kRenderConfigWords, 0xABCDABCDu);
  InitRenderConfigDefaults(r.data());
  EXPECT_EQ(r[13], 0xABCDABCDu);
  EXPECT_EQ(r[18], 0xABCDABCDu);
  EXPECT_EQ(std::bit_cast<f32>(r[1]), -1.0f);
  EXPECT_EQ(std::bit_cast<f32>(r[8]), 0.07f);
  EXPECT_EQ(r[25], 1920u);
  EXPECT_EQ(r[26], 1080u);
  EXPECT_EQ(r[28], 0u);
}

TEST(SceneRootTables, TheStagesExtraTextures) {
  // 39 and 64 are in the table, 64 being its last row; 40 lies between listed stages and has no
  // file.
  EXPECT_EQ(StageExtraTextureFile(39), 10626u);
  EXPECT_EQ(StageExtraTextureFile(64), 10630u);
  EXPECT_EQ(StageExtraTextureFile(40), 0u);
}

// Holds at most one root for a test and takes it down in ReleaseMore. The checks there run for
// each test, also those that made no root, and demand that the scene root, renderer, pool and
// draw-list globals are all null before the base class releases its own things.
class SceneRootTest : public talv::testing::RenderSystemTest {
 protected:
  void ReleaseMore() override {
    if (root) DestroySceneRoot(root);
    root = nullptr;
    EXPECT_EQ(g_pSceneRoot, nullptr);
    EXPECT_EQ(g_pRenderer, nullptr);
    EXPECT_EQ(GetRenderTargetPool(), nullptr);
    EXPECT_EQ(g_DrawListSceneRoot.renderSystem, nullptr);
    RenderSystemTest::ReleaseMore();
  }
  SSceneRootDesc RootDesc() { return SceneRootDesc(ScreenWidth, ScreenHeight); }
  // The files have to be in the source before creation, because the render system loads them
  // during it. The result is kept in the member, so ReleaseMore destroys it even when a test stops
  // at a failed ASSERT.
  CSceneRoot* Make() {
    talv::fixtures::AddRenderSystemFiles(env.source, {});
    root = CreateSceneRoot(&heap, 7, RootDesc());
    EXPECT_NE(root, nullptr);
    return root;
  }
  // Adds the three files of one environment, for index 4 the ids 10635, 10605 and 10615, and all
  // ten extra stage files whatever the index. Calling it again puts back files that a test
  // removed.
  void AddEnvironmentFiles(u32 index) {
    env.source.Set(kEnvironmentPresetFile + index, talv::fixtures::WriteEnvironmentPresetFile());
    talv::fixtures::GtFile file;
    file.textures.push_back(talv::fixtures::GtPlain(1, 1, 1));
    for (u32 id : {kEnvironmentTextureAFile + index, kEnvironmentTextureBFile + index})
      env.source.Set(id, talv::fixtures::WriteTextureFile(file));
    for (u32 id = 10621; id <= 10630; ++id) env.source.Set(id, talv::fixtures::WriteTextureFile(file));
  }
  static bool Has(const std::vector<u32>& reads, u32 id) { return std::find(reads.begin(), reads.end(), id) != reads.end(); }

  CSceneRoot* root = nullptr;
};

// Checks what creation leaves behind: the globals that point at the new root's parts, and samples
// of each table after its trip through the render system.
TEST_F(SceneRootTest, CreationBuildsTheRendererAndBindsTheMaterials) {
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(g_pSceneRoot, root);
  ASSERT_NE(root->renderer, nullptr);
  ASSERT_NE(root->renderSystem, nullptr);
  EXPECT_EQ(root->parameter, 7u);
  EXPECT_EQ(g_pRenderer, root->renderer);
  EXPECT_EQ(GetRenderTargetPool(), root->pool);
  EXPECT_EQ(g_DrawListSceneRoot.renderSystem, root->renderSystem);
  // "PBB-ANScm" is material 18; "SKYD" 25.
  EXPECT_EQ(root->renderSystem->GetBinding(18), 58u);
  EXPECT_EQ(root->renderSystem->GetMaterialTableB(18, 0), 248u);
  EXPECT_EQ(root->renderSystem->GetBinding(25), 31u);
  EXPECT_EQ(root->renderSystem->GetMaterialTableB(25, 0), 32u);
  EXPECT_EQ(root->renderSystem->GetSpecialSlot(eSPECIAL_COMPOSITE), 40u);
  EXPECT_NE(root->renderer->GetMainTarget(), nullptr);
  // List 2 is the first half of row 1 in kSceneTargetLists, whose closing word is 5.
  EXPECT_EQ(root->renderer->GetTargetList(2).count, 5u);
  // 136 appears in the first group alone; the next two rows are otherwise the same but end in 8.
  EXPECT_EQ(root->renderStates.groups[0][3], 136u);
  EXPECT_EQ(root->renderStates.flags[0], 0x10u);
  // Comes from word 51 of the pass-parameter defaults, read back through the global that Init
  // replaced.
  EXPECT_EQ(GetPassBlockDefaults().groupPair[1], 1.0f);
  // The three 1 x 1 textures.
  for (orgl::CDX11Texture* t : {root->white, root->black, root->third}) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_binding.width, 1u);
  }
}

// A changed shadows setting reaches the root and its renderer's shadow
// maps without a restart; an unchanged one keeps the maps.
TEST_F(SceneRootTest, RefreshedSettingsResizeTheShadowMaps) {
  ASSERT_NE(Make(), nullptr);
  CShadowSlotManager* shadows = root->renderer->GetShadowSlots();
  ASSERT_NE(shadows, nullptr);
  // The loop below relies on this: its first 2 has to be a change and its second 2 a repeat.
  ASSERT_NE(root->desc.shadowsSetting, 2u);
  for (u32 setting : {2u, 2u, 3u, 1u}) {
    SCOPED_TRACE(setting);
    const orgl::CDX11Texture* before = shadows->GetTexture();
    // Taken before the call, which overwrites the stored setting.
    const bool same = root->desc.shadowsSetting == setting;
    EXPECT_TRUE(RefreshSceneRenderSettings(root, setting));
    EXPECT_EQ(root->desc.shadowsSetting, setting);
    EXPECT_EQ(shadows->GetTextureSize(), GetShadowMapSize(setting));
    if (same) {
      EXPECT_EQ(shadows->GetTexture(), before) << "nothing made again";
    }
  }
  EXPECT_FALSE(RefreshSceneRenderSettings(nullptr, 1));
}

// Drives creation into failure at many depths and checks that nothing is left each time, then
// tries a missing file and a missing device.
TEST_F(SceneRootTest, AnyCreationFailureLeavesNoRoot) {
  talv::fixtures::AddRenderSystemFiles(env.source, {});
  // Allocations failing from the first on, in growing steps, until a root
  // is made: every earlier budget leaves nothing behind.
  u32 allowed = 0, failures = 0;
  // The step is 1 up to 8 and then widens: 8, 10, 12, 14, 16, 19. This covers the early
  // allocations one by one and still reaches a full creation in few rounds.
  for (;; allowed += 1 + allowed / 8) {
    talv::testing::CFailingAllocator failing(&heap, allowed);
    CSceneRoot* made = CreateSceneRoot(&failing, 0, RootDesc());
    if (made) {
      // The root was made outside the fixture's member, so it is destroyed here.
      DestroySceneRoot(made);
      break;
    }
    ++failures;
    EXPECT_EQ(g_pSceneRoot, nullptr) << allowed;
    EXPECT_EQ(g_pRenderer, nullptr) << allowed;
    // Zero used bytes shows that the failed creation gave back each block it had taken from the
    // heap, the root's own included.
    EXPECT_EQ(heap.GetUsedSize(), 0u) << allowed;
    // Ends the test if creation does not succeed with any budget; otherwise the loop would run on.
    ASSERT_LT(allowed, 100000u);
  }
  EXPECT_GT(failures, 10u) << "the budgets reached far into the creation";
  // A render system that cannot load fails the root.
  env.source.Remove(kTextureSetFileIds[0]);
  EXPECT_EQ(CreateSceneRoot(&heap, 0, RootDesc()), nullptr);
  EXPECT_EQ(g_pSceneRoot, nullptr);
  // Without a device nothing is made.
  SSceneRootDesc d = RootDesc();
  d.device = nullptr;
  EXPECT_EQ(CreateSceneRoot(&heap, 0, d), nullptr);
  EXPECT_EQ(g_pSceneRoot, nullptr);
}

// Checks which files a stage load reads and in what order, and that a failure at any of them
// empties the set.
TEST_F(SceneRootTest, StageEnvironmentReadsItsFilesAndFailsWhole) {
  ASSERT_NE(Make(), nullptr);
  AddEnvironmentFiles(4);
  (void)env.source.TakeReads();
  // Stage 40 has no extra file, so the reads are exactly presets, texture set A and texture set B.
  ASSERT_TRUE(LoadStageEnvironment(root, 4, 40));
  std::vector<u32> reads = env.source.TakeReads();
  EXPECT_EQ(reads, (std::vector<u32>{10635, 10605, 10615}));
  EXPECT_EQ(root->environmentIndex, 4u);
  EXPECT_NE(root->environment->textures[0], nullptr);
  // Slot 5 belongs to the stage's extra texture: null after stage 40, filled after stage 39 below.
  EXPECT_EQ(root->environment->textures[5], nullptr);
  ASSERT_TRUE(LoadStageEnvironment(root, 4, 39));
  reads = env.source.TakeReads();
  EXPECT_TRUE(Has(reads, 10626));
  EXPECT_NE(root->environment->textures[5], nullptr);
  UnloadStageEnvironment(root);
  EXPECT_EQ(root->environment->presets, nullptr);
  EXPECT_EQ(root->environment->textures[0], nullptr);

  // A missing file of any of the three: false, and nothing partly loaded.
  for (u32 missing : {10635u, 10605u, 10615u}) {
    // Restores the file removed in the round before, so that one file is missing at a time.
    AddEnvironmentFiles(4);
    env.source.Remove(missing);
    EXPECT_FALSE(LoadStageEnvironment(root, 4, 40)) << missing;
    // With 10615 missing, the presets and texture set A had already loaded; this shows that they
    // were dropped again.
    EXPECT_EQ(root->environment->presets, nullptr) << missing;
    for (orgl::CDX11TexContext* t : root->environment->textures) EXPECT_EQ(t, nullptr) << missing;
  }
  AddEnvironmentFiles(4);
  // Now the three common files load and the extra one for stage 39 fails, which has to undo them
  // as well.
  env.source.Remove(10626);
  EXPECT_FALSE(LoadStageEnvironment(root, 4, 39));
  EXPECT_EQ(root->environment->presets, nullptr);
  // The same loads on any set, without the stage's extra one.
  AddEnvironmentFiles(8);
  CEnvironmentSet* preview = CreateEnvironmentSet(&heap);
  ASSERT_NE(preview, nullptr);
  (void)env.source.TakeReads();
  EXPECT_TRUE(LoadEnvironment(preview, 8));
  EXPECT_EQ(env.source.TakeReads(), (std::vector<u32>{10639, 10609, 10619}));
  // The fixture destroys the root and its environment, not this set, so the test has to.
  DestroyEnvironmentSet(preview);
}

// Compares the two branches of LoadPreviewEnvironment by the files they read and the textures they
// end up with.
TEST_F(SceneRootTest, ThePreviewEnvironmentTakesTheStagesTexturesOrLoadsItsOwnWhole) {
  ASSERT_NE(Make(), nullptr);
  AddEnvironmentFiles(4);
  AddEnvironmentFiles(8);
  CEnvironmentSet* preview = CreateEnvironmentSet(&heap);
  ASSERT_NE(preview, nullptr);
  struct SCase {
    const char* name;
    bool stageLoaded;
    std::vector<u32> reads;
  };
  const SCase cases[] = {
      {"over the stage environment: its presets, the stage's textures", true, {10639}},
      {"without one: environment 8 whole", false, {10639, 10609, 10619}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty stage environment, so the second one does not inherit the
    // first one's textures.
    UnloadStageEnvironment(root);
    if (c.stageLoaded) {
      ASSERT_TRUE(LoadStageEnvironment(root, 4, 39));
    }
    (void)env.source.TakeReads();
    // The stage pointer is valid in both cases. In the second it has no presets, and that is what
    // selects the whole load.
    ASSERT_TRUE(LoadPreviewEnvironment(preview, root->environment, 8));
    EXPECT_EQ(env.source.TakeReads(), c.reads);
    EXPECT_EQ(preview->presetCount, kEnvironmentBlockRecords);
    // Slots 0 and 1 come from the common sets. Slot 5 separates the cases: stage 39 fills it and
    // sharing passes it on, while a whole load leaves it null.
    for (u32 slot : {0u, 1u, 5u}) {
      if (c.stageLoaded) {
        EXPECT_EQ(preview->textures[slot], root->environment->textures[slot]) << slot;
      } else {
        EXPECT_EQ(preview->textures[slot] != nullptr, slot != 5) << slot;
      }
    }
    // Gives up the shared references before the next round unloads or reloads the stage
    // environment.
    preview->Unload();
  }
  // The preview holds a reference of its own on the stage's textures.
  ASSERT_TRUE(LoadStageEnvironment(root, 4, 39));
  ASSERT_NE(root->environment->textures[0], nullptr);
  // The count goes from held to held + 1 on sharing and back on Unload, so either set may be
  // emptied first.
  const u32 held = root->environment->textures[0]->GetRefCount();
  ASSERT_TRUE(LoadPreviewEnvironment(preview, root->environment, 8));
  EXPECT_EQ(root->environment->textures[0]->GetRefCount(), held + 1);
  preview->Unload();
  EXPECT_EQ(root->environment->textures[0]->GetRefCount(), held);
  // A missing preset file: false, nothing held, on either branch.
  env.source.Remove(10639);
  // Both branches begin with the preset file, so removing 10639 makes each of them fail. The stage
  // environment is still loaded here, which makes the first round take the sharing branch.
  for (const CEnvironmentSet* stage : {static_cast<const CEnvironmentSet*>(root->environment),
                                       static_cast<const CEnvironmentSet*>(nullptr)}) {
    EXPECT_FALSE(LoadPreviewEnvironment(preview, stage, 8));
    EXPECT_EQ(preview->presets, nullptr);
    for (orgl::CDX11TexContext* t : preview->textures) EXPECT_EQ(t, nullptr);
  }
  DestroyEnvironmentSet(preview);
}

// Uses reference counts to follow a resource through the shaders: untouched in mode 1, held after
// mode 0, and let go by all of them when another one replaces it.
TEST_F(SceneRootTest, SceneTexturesReplaceHeldResourcesOnlyInModeZero) {
  ASSERT_NE(Make(), nullptr);
  orgl::CPhysicallyBasedShaderParameter* a = orgl::CPhysicallyBasedShaderParameter::Create(&heap);
  orgl::CPhysicallyBasedShaderParameter* b = orgl::CPhysicallyBasedShaderParameter::Create(&heap);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Material 14 ("PBB-AN") has entry 58.
  auto* shader = static_cast<orgl::CPhysicallyBasedStandardShader*>(root->renderSystem->GetShaderTable().GetShader(58));
  ASSERT_NE(shader, nullptr);
  // The baseline before any shader takes a reference, to which the count has to return later.
  const u32 before = a->GetRefCount();
  SetSceneTextures(root, 1, &root->white->m_binding, root->white, nullptr, nullptr, a);
  EXPECT_EQ(shader->m_parameter, nullptr) << "mode 1 changes nothing";
  EXPECT_EQ(a->GetRefCount(), before);
  SetSceneTextures(root, 0, &root->white->m_binding, root->white, &root->black->m_binding, root->black, a);
  EXPECT_EQ(shader->m_parameter, a);
  const u32 held = a->GetRefCount();
  EXPECT_GT(held, before);
  // Replacing a with b must release a in every shader that took it. One shader left out would keep
  // the count above the baseline.
  SetSceneTextures(root, 0, nullptr, nullptr, nullptr, nullptr, b);
  EXPECT_EQ(shader->m_parameter, b);
  EXPECT_EQ(a->GetRefCount(), before) << "the old resource lost every reference the shaders took";
  // A null resource clears the shaders' hold on b, so the releases below give up the references
  // from creation.
  SetSceneTextures(root, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(shader->m_parameter, nullptr);
  orgl::ReleaseResourceRef(a);
  orgl::ReleaseResourceRef(b);
}

// Null means either that the shader has no pattern accessory or that the accessory has no texture.
// Tests that need to tell these apart check FindAccessory themselves.
const orgl::S_TEXTURE_BINDING* PatternView(orgl::CShader* shader) {
  auto* a = static_cast<orgl::CPatternMapAccessory*>(shader->FindAccessory("PatternMap"));
  return a ? a->GetView() : nullptr;
}

// Uses three shaders to show where SetPatternMap reaches: one named by a material, one with the
// accessory but no material, and one without the accessory.
TEST_F(SceneRootTest, PatternMapReachesOnlyMaterialShadersWithTheAccessory) {
  ASSERT_NE(Make(), nullptr);
  const CShaderTable& table = root->renderSystem->GetShaderTable();
  orgl::CShader* material = table.GetShader(58);  // "PBB-AN", a pattern row
  orgl::CShader* unlisted = table.GetShader(48);  // a pattern row no material names
  orgl::CShader* plain = table.GetShader(31);     // "SKYD": no accessory
  ASSERT_TRUE(material && unlisted && plain);
  ASSERT_EQ(plain->FindAccessory("PatternMap"), nullptr);
  // Compared with its own earlier view rather than null, so the check holds whatever the shader
  // starts with.
  const orgl::S_TEXTURE_BINDING* before = PatternView(unlisted);
  const orgl::S_FLOAT_MATRIX44 m = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}}};
  SetPatternMap(root, &root->white->m_binding, root->white, m, 0.5f);
  // Compares addresses: the accessory hands back the very binding it was given, not a copy. That
  // binding has to live until the texture is reset.
  EXPECT_EQ(PatternView(material), &root->white->m_binding);
  EXPECT_EQ(PatternView(unlisted), before) << "only the materials' shaders";
  // The reset after drawing: no texture.
  SetPatternMap(root, nullptr, nullptr, orgl::kIdentityMatrix, 0.0f);
  EXPECT_EQ(PatternView(material), nullptr);
}

// Shows the full order for replacing the pool of a live renderer: release the targets, rebuild the
// pool, acquire again.
TEST_F(SceneRootTest, DisplayPoolIsRebuiltAndHandedToTheRenderer) {
  ASSERT_NE(Make(), nullptr);
  CRenderTargetPool* first = root->pool;
  // Returns the borrowed targets while the first pool still exists, as the rebuild does not do it.
  root->renderer->ReleaseTargets();
  CRenderTargetPool* next = RecreateRenderTargetPool(root);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(GetRenderTargetPool(), next);
  EXPECT_TRUE(root->renderer->AcquireTargets(kSceneGBufferConfig));
  // The new pool starts without lent targets, so a count above zero means that AcquireTargets
  // borrowed from it through the updated source.
  EXPECT_GT(next->GetLentCount(), 0u) << "the renderer borrows from the new pool";
  (void)first;
}

}  // namespace test::scene_root
