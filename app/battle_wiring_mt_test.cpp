// The battle world's parts as the composition root connects them, run
// through the game resource manager's life: the character model pools and
// the world sub-manager's parameter tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

#include "app/composition_root.h"
#include "engine/core/model_update_system.h"
#include "engine/core/test_system.h"
#include "engine/scene/model_object_test_support.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_services.h"
#include "game/battle/attachment_list.h"
#include "game/battle/attack_volume.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_world.h"
#include "game/battle/chara_effect.h"
#include "game/battle/chara_sound.h"
#include "game/battle/character_tables.h"
#include "game/battle/effect_param_table.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_source.h"
#include "game/battle/model/model_pools.h"
#include "game/battle/player/player_data.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/unit_manager.h"
#include "game/data/fake_file_source.h"
#include "game/data/person_data.h"
#include "game/data/resources/game_resource_life_test_support.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_load_queue.h"
#include "game/data/resources/resource_lookups.h"
#include "game/data/resources/resource_services.h"
#include "game/stage/stage.h"
#include "tools/fixtures/battle_layout.h"
#include "tools/fixtures/battle_params.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/resource_packs.h"

namespace {

// The root's wiring for the battle's entries of the resource services; the
// neighbours that need a device or a scene stay out.
class BattleWiring : public ::testing::Test {
 protected:
  // Only four entries of the connected table survive: the root's copy is taken first, the global
  // is cleared, and modelUpdate, world, battleWorld and worldTables are put back. The manager's
  // start therefore runs without the other neighbours. The parameter files go into the source
  // here, before a test creates the manager, so a test can still replace or remove one of them.
  void SetUp() override {
    ConnectServices();
    const S_RESOURCE_SERVICES root = g_ResourceServices;
    g_ResourceServices = {};
    g_ResourceServices.modelUpdate = root.modelUpdate;
    g_ResourceServices.world = root.world;
    g_ResourceServices.battleWorld = root.battleWorld;
    g_ResourceServices.worldTables = root.worldTables;
    env.emplace();
    env->source.Set(10820, {1, 2, 3, 4});
    env->source.Set(10821, {5, 6, 7, 8});
    for (auto& [id, bytes] : talv::fixtures::MinimalBattleParamFiles()) env->source.Set(id, bytes);
  }
  // The order matters: the manager's blocks come from the environment's heaps, so it ends before
  // the environment does, and the services it works through are disconnected last. Most tests have
  // already destroyed the manager and two never create one, so this Destroy also runs with no
  // manager present.
  void TearDown() override {
    CGameResourceManager::Destroy();
    env.reset();
    DisconnectServices();
  }

  orgl::test::CTestSystem system;
  // Optional so that SetUp can build it after the services are connected and TearDown can drop it
  // between the manager's end and the disconnect, instead of it following the fixture's own
  // lifetime.
  std::optional<CGameDataTestEnvironment> env;
};

TEST_F(BattleWiring, ModelPoolsLiveWithTheResourceManagerAndRecordTheirSetsEachFrame) {
  ASSERT_NE(g_ResourceServices.modelUpdate, nullptr);
  // Counted before Create, so the comparison at the end covers the manager itself together with
  // its pools and update system.
  const u32 before = env->mainHeap.CountUsedBlocks();
  ASSERT_EQ(CGameResourceManager::Create(&env->mainHeap), 1u);
  ASSERT_NE(g_pModelPoolSet, nullptr) << "the pools come with the manager's model update system";
  ASSERT_NE(orgl::g_pModelUpdateSystem, nullptr);

  talv::testing::CRigHeap rig;
  ASSERT_TRUE(rig.Ok());
  orgl::CModelData* data = rig.LoadModel(talv::fixtures::RigChain(4));
  ASSERT_NE(data, nullptr);
  // The set and its models come from separate pools, so the test joins them by hand: it fills the
  // part slots and then sets partCount. Part 0 must be acquired first because it is handed to part
  // 1's acquisition.
  CCharaModelSet* set = g_pModelPoolSet->AcquireModelSet();
  ASSERT_NE(set, nullptr);
  set->parts[0] = g_pModelPoolSet->AcquireModel(data, nullptr, nullptr);
  set->parts[1] = g_pModelPoolSet->AcquireModel(data, nullptr, set->parts[0]);
  ASSERT_TRUE(set->parts[0] && set->parts[1]);
  set->partCount = 2;

  // A frame binds the set's joint matrices, the next records its part from them.
  orgl::CModelUpdateSystem& updates = *orgl::g_pModelUpdateSystem;
  for (u32 frame = 0; frame < 2; ++frame) {
    // 0x3 has bits 0 and 1 set, one for each of the two parts. Both blocks get the mask because
    // the buffers flip at the end of a pass, so the mask is there whichever block the pass works
    // on.
    set->blocks[0].partMask = set->blocks[1].partMask = 0x3;
    updates.UpdateModels(1.0f / 60);
    ASSERT_NE(set->poseView.jointMatrices, nullptr) << frame;
    updates.Sync();
    updates.Sync();
    updates.FlipBuffers();
  }
  EXPECT_NE(set->parts[1]->jointMatrices, nullptr) << "the part reads the set's matrices";
  EXPECT_NE(set->parts[1]->distanceOutput, nullptr) << "its frame blocks were recorded";
  // The list has room for four entries, so an unwanted entry for part 0 would show up in the count
  // rather than be cut off. Of the set's two parts only part 1 is expected to be drawn.
  SCharaDrawEntry entries[4];
  CCharaDrawList list(entries, 4, 0);
  set->SubmitParts(&list, nullptr, nullptr);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Entries()[0].model, set->parts[1]);

  // Part 1 goes back before part 0, the reverse of how they were acquired, and the set goes last.
  // This has to happen before the manager is destroyed, because the pool set disappears with it.
  g_pModelPoolSet->ReleaseModel(&set->parts[1]);
  g_pModelPoolSet->ReleaseModel(&set->parts[0]);
  g_pModelPoolSet->ReleaseModelSet(&set);
  EXPECT_EQ(g_pModelPoolSet->GetActiveModelCount(), 0u);
  CGameResourceManager::Destroy();
  EXPECT_EQ(g_pModelPoolSet, nullptr) << "the pools go with the manager";
  EXPECT_EQ(orgl::g_pModelUpdateSystem, nullptr);
  EXPECT_EQ(env->mainHeap.CountUsedBlocks(), before);
  // The model data is a reference the test holds itself, not one of the pools. It is given back
  // after the heap comparison but while the rig's heap still exists.
  orgl::ReleaseResourceRef(data);
}

TEST_F(BattleWiring, TheManagersStartLoadsTheParameterTablesAndItsEndFreesThem) {
  // Two heaps are watched because the tables are read from files: neither the lasting blocks nor
  // the buffers used for reading may remain once the manager is gone.
  const u32 before = env->mainHeap.CountUsedBlocks(), fileBefore = env->fileHeap.CountUsedBlocks();
  ASSERT_EQ(CGameResourceManager::Create(&env->mainHeap), 1u);
  ASSERT_NE(g_pBattleParamTables, nullptr);
  // The bound is exclusive, so eSPARE itself is not expected to be loaded.
  for (u32 f = 0; f < CBattleParamTables::eSPARE; ++f)
    EXPECT_TRUE(g_pBattleParamTables->IsLoaded(static_cast<CBattleParamTables::EFile>(f))) << f;
  // The model table the resource requests read: the fixture's entry 1.
  S_MODEL_TABLE_ENTRY entries[kModelTableEntriesPerId];
  // Asks for id 1 and variant 2. The returned 1 is the number of entries written, so only
  // entries[0] may be read afterwards.
  ASSERT_EQ(g_ResourceServices.worldTables->GetModelTableEntries(1, 2, entries), 1u);
  EXPECT_EQ(entries[0].modelId, 102);
  // The attachment lists read the same entry, its model by variant, loaded
  // only once the manager's model cache holds it.
  IAttachmentModelTable* attachments = g_BattleWorldServices.attachmentModels;
  // The pointer is kept across the manager's Destroy further down and called again there. The
  // object belongs to the wiring, not to the tables, and has to answer with no entries when the
  // tables are gone.
  ASSERT_NE(attachments, nullptr);
  const AttachmentEntry* attached[8] = {};
  ASSERT_EQ(attachments->CollectEntries(1, attached), 1u);
  EXPECT_EQ(attached[0]->key, 1u);
  // The middle argument is the index among the class's entries. Id 1 has a single entry, so index
  // 0 gives model 102 and index 1 gives -1, the answer for no model.
  EXPECT_EQ(attachments->GetEntryModelId(1, 0, 2), 102);
  EXPECT_EQ(attachments->GetEntryModelId(1, 1, 2), -1) << "past the class's entries";
  EXPECT_EQ(attachments->CollectEntries(2, attached), 0u);
  EXPECT_FALSE(attachments->IsModelLoaded(102));
  CGameResourceManager::Destroy();
  EXPECT_EQ(g_pBattleParamTables, nullptr);
  EXPECT_EQ(attachments->CollectEntries(1, attached), 0u) << "no tables, no entries";
  EXPECT_EQ(env->mainHeap.CountUsedBlocks(), before);
  EXPECT_EQ(env->fileHeap.CountUsedBlocks(), fileBefore);
}

TEST_F(BattleWiring, ASceneStartCreatesTheBattleWorldWithItsPlayerDataAndItsReleaseDestroysThem) {
  ASSERT_EQ(CGameResourceManager::Create(&env->mainHeap), 1u);
  // Taken after Create, unlike in the tests above, so the later comparison covers just what the
  // scene start allocated and ReleaseLoaded must give back while the manager lives on.
  const u32 before = env->mainHeap.CountUsedBlocks();
  ASSERT_EQ(g_pGameResourceManager->PrepareScene(false), 1u);
  ASSERT_NE(g_pBattleWorld, nullptr);
  EXPECT_NE(g_pPlayerDataManager, nullptr);
  EXPECT_NE(g_pUnitManager, nullptr);
  EXPECT_EQ(g_pBattleWorld->PlayerCount(), 1u);
  // The manager's three workers run the world's character steps.
  for (u32 i = 0; i < CBattleWorld::kWorkerCount; ++i) EXPECT_NE(g_pBattleWorld->GetWorker(i), nullptr) << i;
  g_pGameResourceManager->ReleaseLoaded();
  EXPECT_EQ(g_pBattleWorld, nullptr);
  EXPECT_EQ(g_pPlayerDataManager, nullptr);
  EXPECT_EQ(g_pUnitManager, nullptr);
  EXPECT_EQ(env->mainHeap.CountUsedBlocks(), before);
  CGameResourceManager::Destroy();
}

// The hit shape table (file 9469: the count, 12 spare bytes, 16-byte
// records) is read when a scene makes the battle world and dropped with
// it; a file counting more records than it holds gives no table.
TEST_F(BattleWiring, TheWorldReadsTheHitShapeTableAndDropsItWithTheWorld) {
  // The count written in the header and the number of records really held are separate arguments,
  // so the same helper builds a good and a bad file. Record i gets the width 10 * (i + 1): record
  // 0 has 10 and record 1 has 20, which is how the test tells them apart after loading.
  auto file = [](u32 count, u32 held) {
    std::vector<u8> bytes(16 + held * sizeof(SHitShapeRecord), 0);
    std::memcpy(bytes.data(), &count, sizeof(count));
    for (u32 i = 0; i < held; ++i) {
      const SHitShapeRecord r{0, 1, {0, 0, 0}, {static_cast<i16>(10 * (i + 1)), 0, 0}, static_cast<u16>(i)};
      std::memcpy(bytes.data() + 16 + i * sizeof(r), &r, sizeof(r));
    }
    return bytes;
  };
  // This can be asked before the manager exists because the tables entry comes from the connected
  // services. What it hands out changes with the world, as the checks below show.
  ASSERT_NE(g_BattleWorldServices.tables, nullptr);
  // The first file counts 2 records and holds 2. The second counts 5 but holds 2, that is 16 + 2 *
  // 16 = 48 bytes where 16 + 5 * 16 = 96 would be needed, so it has to be refused as a whole
  // rather than read up to its end.
  for (const auto& [count, held, readable] : {std::tuple{2u, 2u, true}, std::tuple{5u, 2u, false}}) {
    SCOPED_TRACE(count);
    // The file must be in the source before PrepareScene, which is the step that reads it. The
    // second round replaces the first round's file.
    env->source.Set(9469, file(count, held));
    ASSERT_EQ(CGameResourceManager::Create(&env->mainHeap), 1u);
    EXPECT_EQ(g_BattleWorldServices.tables->HitShapes(), nullptr) << "no world, no table";
    ASSERT_EQ(g_pGameResourceManager->PrepareScene(false), 1u);
    ASSERT_NE(g_pBattleWorld, nullptr) << "a bad table does not stop the battle";
    if (readable) {
      ASSERT_NE(g_BattleWorldServices.tables->HitShapes(), nullptr);
      EXPECT_EQ(GetBattleHitShapes().count, 2u);
      SHitShapeRecord second{};
      ASSERT_TRUE(GetHitShape(GetBattleHitShapes(), 1, &second));
      EXPECT_EQ(second.size[0], 20);
    } else {
      EXPECT_EQ(g_BattleWorldServices.tables->HitShapes(), nullptr);
      // With no table the lookup still returns a view, one with a count of 0, so code that walks
      // the shapes needs no separate check for a missing table.
      EXPECT_EQ(GetBattleHitShapes().count, 0u);
    }
    g_pGameResourceManager->ReleaseLoaded();
    EXPECT_EQ(g_BattleWorldServices.tables->HitShapes(), nullptr);
    CGameResourceManager::Destroy();
  }
}

// A scene's battle world takes the character effect definitions (file
// 9484 as stored: a list count, list offsets, each list a 16-byte header
// with its count, then its records) and the voice chance table (the sound
// table, file 9481); its release drops both.
TEST_F(BattleWiring, TheWorldTakesTheEffectDefinitionsAndTheVoiceTable) {
  // Layout by byte: the list count at 0, the only list's offset at 4, that list's 16-byte header
  // at 8 with its record count in the first word, and the records from 8 + 16 = 24 on.
  std::vector<u8> definitions(8 + 16 + 2 * sizeof(CharaEffectDef), 0);
  const u32 lists = 1, offset = 8, count = 2;
  std::memcpy(definitions.data(), &lists, 4);
  std::memcpy(definitions.data() + 4, &offset, 4);
  std::memcpy(definitions.data() + 8, &count, 4);
  CharaEffectDef def{};
  def.effectId = 31;
  def.rotation[1] = 90.0f;
  // Written one record past byte 24, so it is record 1. Record 0 stays zeroed, and reading 31 back
  // from index 1 shows that the records are stepped through at the right size.
  std::memcpy(definitions.data() + 24 + sizeof(def), &def, sizeof(def));
  env->source.Set(9484, definitions);
  std::vector<u8> voices(32, 0);
  voices[0] = 1;
  voices[16 + 0] = 100;  // voice set 0, category 0: always pick 5 for the local player
  voices[16 + 2] = 5;
  env->source.Set(9481, voices);

  ASSERT_NE(g_BattleWorldServices.tables, nullptr);
  ASSERT_EQ(CGameResourceManager::Create(&env->mainHeap), 1u);
  EXPECT_EQ(g_BattleWorldServices.tables->EffectDefinitions(), nullptr);
  EXPECT_EQ(PickCharaVoice(0, 0, true), kVoicePickNone) << "no world, no voices";
  ASSERT_EQ(g_pGameResourceManager->PrepareScene(false), 1u);
  // This pointer is good only until ReleaseLoaded, so the check after the release asks the tables
  // again instead of looking through it.
  const CCharaEffectDefinitions* loaded = g_BattleWorldServices.tables->EffectDefinitions();
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetListCount(), 1u);
  ASSERT_EQ(loaded->GetList(0).size(), 2u);
  EXPECT_EQ(loaded->GetList(0)[1].effectId, 31);
  // The file stores 90 degrees and the loaded record holds pi / 2 radians. Converting the same
  // record twice would leave about 0.0274, so the value also shows that the conversion is not
  // repeated.
  EXPECT_NEAR(loaded->GetList(0)[1].rotation[1], 1.5707964f, 1e-6f) << "converted once";
  EXPECT_EQ(PickCharaVoice(0, 0, true), 5u);
  g_pGameResourceManager->ReleaseLoaded();
  EXPECT_EQ(g_BattleWorldServices.tables->EffectDefinitions(), nullptr);
  EXPECT_EQ(PickCharaVoice(0, 0, true), kVoicePickNone);
  CGameResourceManager::Destroy();
}

TEST_F(BattleWiring, AMissingParameterFileFailsTheStartNamingIt) {
  // SetUp has put in a full set of parameter files. Taking a single one out before Create makes
  // the start fail at a known place.
  env->source.Remove(9474);
  const u32 before = env->mainHeap.CountUsedBlocks();
  // A failed start returns 0 but leaves the manager object in place, so the caller can read which
  // step failed. The caller must still call Destroy, and the heap count below shows that this also
  // gives back what the earlier steps had made.
  EXPECT_EQ(CGameResourceManager::Create(&env->mainHeap), 0u);
  ASSERT_NE(g_pGameResourceManager, nullptr);
  EXPECT_EQ(g_pGameResourceManager->GetFailedStep(), 6u) << "the world sub-manager's step";
  EXPECT_EQ(GetBattleParamTablesFailure(), 9474u);
  EXPECT_EQ(g_pBattleParamTables, nullptr);
  CGameResourceManager::Destroy();
  EXPECT_EQ(env->mainHeap.CountUsedBlocks(), before);
}

TEST_F(BattleWiring, ABattleLayoutsEffectParametersLoadAndGoThroughTheSubManager) {
  namespace fx = talv::fixtures;
  // No resource manager is created in this test: the table is made, filled and destroyed through
  // the service interface alone.
  const u32 fileId = GetEffectParamFileId(kSharedEffectDataSet);
  env->source.Set(fileId, fx::WriteParamRecordFile({fx::DefaultEffectParamRecord(0, 1, 11),
                                                    fx::DefaultEffectParamRecord(2, 2, 12)}));
  IBattleLayoutWorld* world = g_ResourceServices.battleWorld;
  ASSERT_NE(world, nullptr);
  const u32 before = env->mainHeap.CountUsedBlocks();
  // The table is an opaque pointer that the caller owns. It has to go back through
  // DestroyEffectParamTable with the heap it was made on, while the file is read through the other
  // heap passed to the fill.
  void* table = world->CreateEffectParamTable(&env->mainHeap);
  ASSERT_NE(table, nullptr);
  // Indexed by action: the fill stores the position of an action's first record. The file has
  // record 0 for action 0 and record 1 for action 2, so first[2] becomes 1.
  u32 first[3] = {};
  ASSERT_TRUE(world->FillEffectParamTable(table, fileId, first, 3, &env->fileHeap));
  EXPECT_EQ(world->GetEffectParamCount(table), 2u);
  EXPECT_EQ(first[2], 1u) << "action 2's first record";
  // A failed fill does not free the table, so it still has to be destroyed below.
  EXPECT_FALSE(world->FillEffectParamTable(table, fileId + 1, first, 3, &env->fileHeap)) << "no such file";
  world->DestroyEffectParamTable(table, &env->mainHeap);
  EXPECT_EQ(env->mainHeap.CountUsedBlocks(), before);
}

// Data set 5 (battle layout 5): two action records, a transition from
// record 0 (troop 3 of officer 0) whose id list is link 3; motion pack 106
// with two empty slots. A character of type 5 runs on the records as the
// layout cache holds them.
TEST_F(BattleWiring, ALoadedLayoutsRecordsAreTheActionTablesOfTheCharacters) {
  namespace fx = talv::fixtures;
  const u32 set = 5;
  // The two officers become the two action records, in file order. The troop names officer 0, so
  // the transition lands on record 0 and record 1 has none.
  env->source.Set(GetBattleOfficerFileId(set),
                  fx::WriteLayoutFile(fx::kBlOfficerSize, {fx::BlOfficer(0), fx::BlOfficer(1)}));
  env->source.Set(GetBattleTroopFileId(set), fx::WriteLayoutFile(fx::kBlTroopSize, {fx::BlTroop(3, 0)}));
  env->source.Set(GetBattleLinkFileId(set), fx::WriteLayoutFile(fx::kBlLinkSize, {fx::BlLink(3)}));
  env->source.Set(GetBattleActionFileId(set), fx::WriteLayoutFile(fx::kBlActionSize, {}));
  env->source.Set(GetMotionPackFileId(kSharedMotionPack), fx::WriteMotionPack({{}, {}}));
  ASSERT_EQ(CGameResourceManager::Create(&env->mainHeap), 1u);
  ASSERT_EQ(g_pGameResourceManager->PrepareScene(false), 1u);
  // Both requests have to be processed before their data can be looked up, so ProcessRequests must
  // succeed before the tables below are asked.
  g_pGameResourceManager->RequestBattleLayout(set, 0, false, 0);
  g_pGameResourceManager->RequestMotionPack(kSharedMotionPack, 0, 0, false);
  ASSERT_EQ(g_pGameResourceManager->ProcessRequests(), 1u);

  ICharacterDataTables* tables = g_BattleWorldServices.characterTables;
  ASSERT_NE(tables, nullptr);
  const SCharaActionRecords records = tables->GetActionRecords(0, set);
  ASSERT_EQ(records.count, 2u);
  EXPECT_EQ(records.records[1].id, 1u);
  const ActionTransition* transition = records.records[0].transitions;
  ASSERT_NE(transition, nullptr);
  EXPECT_EQ(transition->targetId, 3u);
  ASSERT_NE(transition->redirectList, nullptr);
  EXPECT_EQ(transition->redirectList->reserved0, 3u) << "the link keyed by the troop's id";
  EXPECT_EQ(records.records[1].transitions, nullptr);
  EXPECT_NE(records.effects, nullptr);
  // Set 6 was never requested. An unloaded set gives null records instead of an error, and callers
  // have to check for that.
  EXPECT_EQ(tables->GetActionRecords(0, set + 1).records, nullptr) << "not loaded";
  const SCharaMotionEntries motions = tables->GetMotionEntries(kSharedMotionPack, 0);
  ASSERT_EQ(motions.count, 2u);
  EXPECT_FALSE(IsMotionUsable(&motions.entries[0].motion)) << "an empty slot";
  EXPECT_EQ(tables->GetMotionEntries(kSharedMotionPack, 0).entries, motions.entries) << "made once";

  // The character's models stay out: only its tables are looked at.
  const SBattleWorldServices saved = g_BattleWorldServices;
  g_BattleWorldServices.modelQueries = nullptr;
  g_BattleWorldServices.modelResources = nullptr;
  SCharacterSpawnParams p;
  p.model.spawnKind = 1;
  // The model class chooses the layout's records: class 5 leads to data set 5.
  p.model.modelClass = static_cast<u16>(set);
  CCharacter* c = g_pUnitManager->SpawnCharacter(10, &p);
  ASSERT_NE(c, nullptr);
  // The addresses are compared, not the contents: the character points straight into the layout
  // cache's records. The layout must therefore stay loaded for as long as a character runs on it.
  EXPECT_EQ(c->m_action.CurrentAction(), &records.records[0]);
  EXPECT_EQ(c->m_action.actionCount, 2u);
  // The full services are put back before the release, since that tears down the world. The
  // spawned character is not released by hand and is left to the world's end.
  g_BattleWorldServices = saved;
  g_pGameResourceManager->ReleaseLoaded();
  EXPECT_EQ(g_pBattleWorld, nullptr);
  CGameResourceManager::Destroy();
}

// A person file (7479) with person 5 of motion set 4 and body class 2,
// whose chara record 3 shows model 7.
std::vector<u8> PersonFileWithModel() {
  namespace fx = talv::fixtures;
  // Everything not written below stays zero, so person 5 and chara record 3 are the only entries
  // with content.
  std::vector<u8> file(CPersonTable::kMinSize, 0);
  const size_t person = 5 * sizeof(S_PERSON_RECORD);
  // The link between the two tables: person 5 names chara record 3 here, and that record, written
  // below, names model 7. The spawn has to follow both steps to arrive at model id 7.
  fx::PutAt<u16>(&file, person + 2, 3);
  fx::PutAt<u8>(&file, person + 27, 4);
  fx::PutAt<u8>(&file, person + 39, 2);
  const size_t chara = CPersonTable::kAppearanceOffset + 3 * sizeof(SModelCharaRecord);
  fx::PutAt<i16>(&file, chara, SModelCharaRecord::eKIND_MODEL);
  fx::PutAt<u16>(&file, chara + 2, 7);
  return file;
}

TEST_F(BattleWiring, TheAiSpawnsACommandsCharacterFromItsPersonAtItsTroop) {
  env->source.Set(7479, PersonFileWithModel());
  // The table reads its file here, so the file is set first. It is a global that outlives the test
  // and is unloaded again at the end.
  ASSERT_TRUE(g_PersonTable.Load());
  ASSERT_EQ(CGameResourceManager::Create(&env->mainHeap), 1u);
  const u32 before = env->mainHeap.CountUsedBlocks();
  ASSERT_EQ(g_pGameResourceManager->PrepareScene(false), 1u);
  ASSERT_NE(g_pUnitManager, nullptr);
  ASSERT_NE(g_AiServices.troops, nullptr);

  COfficer officer;
  officer.personIndexRecord = 0;  // stands at its troop's position
  // The spawn reads its place by following the command to its troop and the troop to its officer.
  // These are plain locals, so they have to stay alive across the spawn calls below.
  CTroop troop;
  troop.officer = &officer;
  troop.storedX = 1200.0f;
  troop.storedZ = -3400.0f;
  CAiCommand command;
  command.troop = &troop;
  command.person = g_PersonTable.GetRecord(5);
  CCharacter* c = g_AiServices.troops->SpawnCharacter(&command, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_spawnParams.model.modelClass, 4u) << "the person's motion set";
  EXPECT_EQ(c->m_spawnParams.model.modelId, 7u) << "its chara record's model";
  EXPECT_EQ(c->m_spawnParams.model.bodyClass, 2u);
  EXPECT_FLOAT_EQ(c->m_spawnParams.position.x, 1200.0f);
  EXPECT_FLOAT_EQ(c->m_spawnParams.position.z, -3400.0f);
  EXPECT_EQ(g_pUnitManager->GetCount(CUnitManager::Kind::kOrdinary), 1u);
  EXPECT_TRUE(c->m_stats.flags & kCharaStatsParked) << "model 7 is not loaded yet";

  // A member of an officer without a person-index record starts in its
  // troop's fine cell; a player's command takes the player's slot.
  officer.personIndexRecord = -1;
  // Cells are 1000 wide and the character starts in the middle of its cell: (2 + 0.5) * 1000 =
  // 2500 and (3 + 0.5) * 1000 = 3500. The stored position 1200, -3400 is still set on the troop
  // but is not used on this path.
  troop.fineCell[0] = 2;
  troop.fineCell[1] = 3;
  command.flags = eACF_PLAYER1;
  CCharacter* player = g_AiServices.troops->SpawnCharacter(&command, 0, 0);
  ASSERT_NE(player, nullptr);
  EXPECT_FLOAT_EQ(player->m_spawnParams.position.x, 2500.0f);
  EXPECT_FLOAT_EQ(player->m_spawnParams.position.z, 3500.0f);
  EXPECT_EQ(player->m_spawnParams.isPlayerSlot, 1u) << "spawned through its numbered slot";

  command.person = nullptr;  // no person: no descriptor, no character
  command.flags = 0;
  EXPECT_EQ(g_AiServices.troops->SpawnCharacter(&command, 0, 0), nullptr);

  // Both characters are released while the unit manager still exists, because ReleaseLoaded
  // destroys it together with the world.
  g_pUnitManager->ReleaseCharacter(player);
  g_pUnitManager->ReleaseCharacter(c);
  g_pGameResourceManager->ReleaseLoaded();
  EXPECT_EQ(env->mainHeap.CountUsedBlocks(), before);
  CGameResourceManager::Destroy();
  g_PersonTable.Unload();
}

// A released character's unit goes back through the battle scene's load
// queue once no other character runs on it; the command's run unloads it.
TEST_F(BattleWiring, TheLastCharacterOfAUnitGivesItsModelBackThroughTheLoadQueue) {
  ASSERT_EQ(CGameResourceManager::Create(&env->mainHeap), 1u);
  // The request must be in place before PrepareScene runs. The load queue this test depends on is
  // there afterwards.
  g_pGameResourceManager->SetSceneRequest({1, 0, 0, {}});
  ASSERT_EQ(g_pGameResourceManager->PrepareScene(false), 1u);
  ASSERT_NE(g_pResourceLoadQueue, nullptr);
  // Model 7 loaded through a loader that only marks it (the manager unloads
  // through it when the queued release runs).
  ::test::CNeighbourLog log;
  ::test::CLoggingLoader<S_MODEL_PACK_PAYLOAD> loader{&log, "model"};
  ::test::CLoggingLoader<S_SINGLE_RESOURCE_PAYLOAD> textureLoader{&log, "texture"};
  CModelCache& models = *g_pGameResourceManager->GetModelCache();
  CModelTextureCache& textures = *g_pGameResourceManager->GetModelTextureCache();
  // From here on the manager's caches call loaders that are locals of this test. The Destroy at
  // the end of the body must therefore stay: leaving it to TearDown would run it after the loaders
  // and the log are gone.
  models.Reset(&loader);
  models.Request(7, 0, false, 0);
  ASSERT_EQ(models.Process(), 1u);
  textures.Reset(&textureLoader);
  textures.Request(7, 0, false, 0);
  ASSERT_EQ(textures.Process(), 1u);
  ASSERT_TRUE(g_pGameResourceManager->IsModelLoaded(7));

  // Set up without building a body model or action tables: only the
  // release is looked at.
  const SBattleWorldServices saved = g_BattleWorldServices;
  // The tables are cut off only after the model is loaded and are restored from the copy before
  // the scene is released.
  g_BattleWorldServices.modelResources = nullptr;
  g_BattleWorldServices.characterTables = nullptr;
  SCharacterSpawnParams p;
  p.model.spawnKind = 0;
  p.model.modelId = 7;
  p.model.modelClass = 4;
  p.model.colour = 1;
  CCharacter* first = g_pUnitManager->SpawnCharacter(10, &p);
  CCharacter* second = g_pUnitManager->SpawnCharacter(11, &p);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Model 7 is loaded and nothing is queued against it, so the character is active at once. The
  // third one below meets a queued release and is parked instead.
  ASSERT_TRUE(first->m_stateA & kCharaStateAActive);

  g_pUnitManager->ReleaseCharacter(first);
  EXPECT_FALSE(g_pResourceLoadQueue->HasCommand()) << "the second character still runs on model 7";
  // The release is decided by use: with two characters on the unit the first release queues
  // nothing, and only the second, which leaves no user, adds the command.
  g_pUnitManager->ReleaseCharacter(second);
  const S_LOAD_COMMAND* command = g_pResourceLoadQueue->GetHead();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->kind, static_cast<u32>(eRELEASE_UNIT));
  // The command carries its own copy of the unit's values, among them model id 7 and class 4,
  // because the character that used them is already gone when the command runs.
  EXPECT_EQ(std::vector<i64>(command->arguments, command->arguments + 7), (std::vector<i64>{0, 7, 4, 0, 0, 1, 1}));
  // A new character of the unit waits behind the release.
  CCharacter* third = g_pUnitManager->SpawnCharacter(12, &p);
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(third->m_stats.flags & kCharaStatsParked);
  // Kick returns 0 while work remains, and the update in between moves background reads along. The
  // bound turns a queue that never finishes into a failed check below instead of a test that
  // hangs.
  for (int i = 0; i < 100000 && g_pResourceLoadQueue->Kick() == 0; ++i) {
    if (g_pBackReadMgr) g_pBackReadMgr->Update(true);
  }
  EXPECT_FALSE(g_pResourceLoadQueue->HasCommand());
  EXPECT_FALSE(g_pGameResourceManager->IsModelLoaded(7));
  // The exact count matters: the model and its texture are unloaded through their own loaders, and
  // neither may be unloaded twice.
  EXPECT_EQ(std::count(log.entries.begin(), log.entries.end(), "model unload 7"), 1);
  EXPECT_EQ(std::count(log.entries.begin(), log.entries.end(), "texture unload 7"), 1);
  g_pUnitManager->ReleaseCharacter(third);
  g_BattleWorldServices = saved;
  g_pGameResourceManager->ReleaseLoaded();
  CGameResourceManager::Destroy();
}

// A stage whose wall stands on x = 5000.
class WalledStage : public CStage {
 public:
  // A way is blocked when its ends lie on different sides of x = 5000, whatever their z. From 1000
  // to 9000 the sides differ, so it is blocked; from 1000 to 4000 they agree, so it is free. An
  // end exactly on 5000 counts as the far side. The radius check shows that the caller's 50
  // arrives unchanged.
  bool SegmentBlocked(orgl::S_FLOAT_VECTOR4*, orgl::S_FLOAT_VECTOR4*, const orgl::S_FLOAT_VECTOR4& end,
                      const orgl::S_FLOAT_VECTOR4& start, f32 radius) const override {
    EXPECT_EQ(radius, 50.0f);
    return (start.x < 5000.0f) != (end.x < 5000.0f);
  }
};

TEST_F(BattleWiring, TheAiStatesAskTheRunningBattlesStageForFreeWays) {
  ASSERT_NE(g_AiServices.stage, nullptr);
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  const orgl::S_FLOAT_VECTOR4 a{1000.0f, 0.0f, 1000.0f, 1.0f}, b{9000.0f, 0.0f, 1000.0f, 1.0f};
  EXPECT_TRUE(g_AiServices.stage->IsWayFree(a, b, 50.0f)) << "no battle: every way is free";
  WalledStage stage;
  CBattleMain battle;
  battle.m_stage = &stage;
  // The running battle is a global pointer, so it is saved and put back around the part that needs
  // a battle. The checks for no battle further down rely on that.
  CBattleMain* const saved = g_pBattleMain;
  g_pBattleMain = &battle;
  struct Case {
    const char* name;
    orgl::S_FLOAT_VECTOR4 to;
    bool free;
  } cases[] = {
      {"through the wall", b, false},
      {"on its side", {4000.0f, 0.0f, 3000.0f, 1.0f}, true},
      {"nearer than 0.1", {1000.05f, 0.0f, 1000.0f, 1.0f}, true},
      {"a negative coordinate", {4000.0f, 0.0f, -1.0f, 1.0f}, false},
      {"not a number", {nan, 0.0f, 1000.0f, 1.0f}, false},
  };
  // The negative case shows a check made before the stage is asked: both its ends lie on the same
  // side of the wall, so the stage alone would call the way free, yet the answer must be no.
  for (const Case& c : cases) EXPECT_EQ(g_AiServices.stage->IsWayFree(a, c.to, 50.0f), c.free) << c.name;
  g_pBattleMain = saved;
  // The stage is a local lent to the battle, so it is detached here and attached again for the
  // second part.
  battle.m_stage = nullptr;

  // Walls and regions of the running battle's stage: none outside a battle.
  ASSERT_NE(g_AiServices.stage, nullptr);
  ASSERT_NE(g_AiServices.stage, nullptr);
  const orgl::S_FLOAT_VECTOR4 west{4000.0f, 0.0f, 1000.0f, 1.0f}, east{6000.0f, 0.0f, 1000.0f, 1.0f};
  // This wall is real stage data, separate from the overridden SegmentBlocked. It runs along x =
  // 5000 from z = 0 to z = 4000, so the way from west to east at z = 1000 crosses it, while the
  // way to (4500, 3000) stays on the west side.
  const SStageWallLine wall{5000.0f, 0.0f, 5000.0f, 4000.0f};
  ASSERT_EQ(stage.m_wallLines.Set(&wall, 1), 1u);
  // A region is an id followed by two opposite corners. The point (500, 500) lies in the first
  // one. The point (2500, 2500) lies inside the second, so only its id of -1 can make the answer
  // false.
  const SStageRegion regions[] = {{0, 100.0f, 100.0f, 900.0f, 900.0f}, {-1, 2000.0f, 2000.0f, 3000.0f, 3000.0f}};
  ASSERT_EQ(stage.m_regions.Set(regions, 2), 2u);
  // The walls and regions are already filled in, but the stage is not attached to a running
  // battle, so these answers have to come from the missing battle and not from empty lists.
  EXPECT_FALSE(g_AiServices.stage->IsWallBetween(west, east)) << "no battle: no walls";
  EXPECT_FALSE(g_AiServices.stage->IsInStageRegion(500.0f, 500.0f)) << "no battle: no regions";
  battle.m_stage = &stage;
  g_pBattleMain = &battle;
  EXPECT_TRUE(g_AiServices.stage->IsWallBetween(west, east));
  EXPECT_FALSE(g_AiServices.stage->IsWallBetween(west, {4500.0f, 0.0f, 3000.0f, 1.0f}));
  EXPECT_TRUE(g_AiServices.stage->IsInStageRegion(500.0f, 500.0f));
  EXPECT_FALSE(g_AiServices.stage->IsInStageRegion(2500.0f, 2500.0f)) << "a region of a negative id does not count";
  g_pBattleMain = saved;
  battle.m_stage = nullptr;

  // Without a stage map no cell has an area or is closed.
  ASSERT_NE(g_AiServices.stage, nullptr);
  ASSERT_NE(g_AiServices.stage, nullptr);
  // No battle is set again at this point. Both questions fall back to false, so a caller sees a
  // cell that has no area and is not closed.
  EXPECT_FALSE(g_AiServices.stage->CellHasArea(1000.0f, 1000.0f));
  EXPECT_FALSE(g_AiServices.stage->IsCellClosedForSide(0, 0, 0));
}

}  // namespace
