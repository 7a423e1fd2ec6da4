/*
 * Exercises the resource manager's request, load, release and registration calls against a fake
 * environment and compares the ids they touch with worked-out lists. A test typically edits table
 * rows, loads them through the environment's source, calls the manager, then reads the caches'
 * pending lists or the unloads its loaders recorded. Pending lists are compared in order, so the
 * sequence of requests is part of what is checked. Loops over cases share one manager, so each
 * pass resets the caches it reads or releases what the last pass left. Numbers such as 832, 431
 * and 3062 are the bases to which record and table values are added to give cache ids.
 */
#include "game/data/resources/game_resource_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/data/resources/game_resource_requests_test_support.h"

namespace {

using ::test::PendingIdsOf;
using ::test::PendingOf;
using ::test::SPendingRequest;

class GameResourceRequestsTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an environment
  // that did not start.
  void SetUp() override { ASSERT_TRUE(t.Start()); }
  CGameResourceManager& M() { return *t.manager; }
  const S_GAME_RESOURCE_CACHES& C() { return t.manager->GetCaches(); }
  // Entry id of every cache holds something; unloads go to the test's loaders.
  template <class TCache, class TLoader>
  void LoadInto(TCache* cache, TLoader* loader, const std::vector<u32>& ids, bool resident = false) {
    // Reset drops what is pending but keeps loaded entries, as the later tests rely on. That is
    // why the ids are requested again once the real loader is in place.
    cache->Reset(nullptr);
    for (u32 id : ids) cache->Request(id, 0, resident, 0);
    cache->Reset(loader);
    for (u32 id : ids) cache->Request(id, 0, resident, 0);
    // An ASSERT inside a helper only leaves the helper. The calling test goes on, so its own
    // expectations still run after a failed load.
    ASSERT_EQ(cache->Process(), 1u);
  }

  // Declared before the environment: the caches unload through them at its end.
  ::test::CAnyIdLoader<S_MODEL_PACK_PAYLOAD> models;
  ::test::CAnyIdLoader<S_SINGLE_RESOURCE_PAYLOAD> textures, parts, partTextures;
  ::test::CAnyIdLoader<S_BATTLE_LAYOUT_HEADER> layouts;
  ::test::CAnyIdLoader<S_MOTION_PACK_PAYLOAD> packs;
  ::test::CRequestTestEnvironment t;
};

TEST_F(GameResourceRequestsTest, RequestModelLoadsTheRigSetAtOnceAndTheTextureWhenThereIsOne) {
  struct SCase {
    u32 id;
    // The rig set expected for the model, or -1 when none may be loaded. Model 61 shares rig set
    // 63, while model 63 itself has none.
    i32 rigSet;
    bool texture;
    // Whether the test must give the model's table row a texture first. Model 100 needs that,
    // while 900 and 1587 are expected to request a texture without it.
    bool textureFile;
  };
  const SCase cases[] = {
      {63, -1, false, false}, {70, 70, false, false}, {61, 63, false, false},
      {100, -1, true, true},  {900, -1, true, false}, {1587, -1, true, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.id);
    // Rig set files sit at 10820 plus the set number, so model 61 reads 10820 + 63 = 10883. The
    // file must exist before the request, because the rig set is loaded during the call itself.
    if (c.rigSet >= 0) t.env.source.Set(10820 + static_cast<u32>(c.rigSet), {1, 2, 3, 4});
    if (c.textureFile) t.services.tables->models[c.id].texture = 5000;
    C().model->Reset(nullptr);
    C().modelTexture->Reset(nullptr);
    M().RequestModel(c.id, 3, 7, true);
    EXPECT_EQ(PendingOf(C().model), (std::vector<SPendingRequest>{{c.id, 3, 0}}));
    EXPECT_EQ(PendingIdsOf(C().modelTexture), c.texture ? std::vector<u32>{c.id} : std::vector<u32>{});
    if (c.rigSet >= 0) {
      EXPECT_TRUE(C().rigSet->IsLoaded(static_cast<u32>(c.rigSet)));
      EXPECT_EQ(C().rigSet->Get(static_cast<u32>(c.rigSet)).resident, 1) << "through loader B";
      EXPECT_EQ(C().rigSet->GetPendingCount(), 0u);
    }
  }
  // The sweep covers the whole cache, so a rig set loaded by mistake for models 63, 100, 900 or
  // 1587 would show up here.
  for (u32 rigSet = 0; rigSet < CRigSetCache::kCapacity; ++rigSet)
    if (rigSet != 70 && rigSet != 63) {
      EXPECT_FALSE(C().rigSet->IsLoaded(rigSet)) << rigSet;
    }
  // A rig set without its file stays pending for the next batch.
  M().RequestModel(10, 0, 0, true);
  // Model 10 maps to rig set 12, whose file the test never supplies.
  EXPECT_EQ(PendingIdsOf(C().rigSet), std::vector<u32>{12});
}

TEST_F(GameResourceRequestsTest, IdsOfCharasPartsAndSpecialModels) {
  // Entry 40 belongs to kind 8 and key 9, with part model 10 and texture 4.
  t.data.SetPart(40, 8, 9, 10, 4);
  u8* row = t.data.CharaRow(3);
  // Bytes 3 to 8 hold the part models of the row, and 255 marks an empty place. 20, 255, 21, 22,
  // 255, 23 therefore gives 20, 21, 22, 23.
  const u8 rowBytes[] = {0, 0, 0, 20, 255, 21, 22, 255, 23, 0, 0, 0};
  std::memcpy(row, rowBytes, sizeof(rowBytes));
  // Rows are edited before Load, and every test here that changes game data keeps that order,
  // since the expected ids depend on the edited rows.
  ASSERT_TRUE(t.data.Load(t.env.source));

  CCharaLookRecord record{};
  record.bytes[0] = 5;
  record.bytes[48] = 9;  // kind 8's key
  record.bytes[49] = 2;  // and its variant
  M().RequestAppearance(record, 0);
  // Byte 0 picks the model, 832 + 5 = 837. The part model is 431 + 10 = 441, and the texture adds
  // the variant: 3062 + 4 + 2 = 3068.
  EXPECT_EQ(PendingIdsOf(C().model), std::vector<u32>{837});
  EXPECT_EQ(PendingIdsOf(C().partModel), std::vector<u32>{441});
  EXPECT_EQ(PendingIdsOf(C().partTexture), std::vector<u32>{3068});

  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    C().model->Reset(nullptr);
    C().partModel->Reset(nullptr);
    C().partTexture->Reset(nullptr);
    M().RequestSpecialModelSet(3, 1, 0, wide);
    EXPECT_EQ(PendingIdsOf(C().model), std::vector<u32>{828});
    EXPECT_EQ(PendingIdsOf(C().partModel), (std::vector<u32>{20, 21, 22, 23}));
    // The wide flag reaches only the options of the texture request; the model and part ids are
    // the same in both passes.
    EXPECT_EQ(PendingOf(C().partTexture), (std::vector<SPendingRequest>{{3, MakeTextureOptions(0, wide, 3), 0}}));
  }

  struct SSet {
    u32 n, model;
  };
  // Sets 3 and 14 land on 825 + n. Set 15 would be 840 by that sum but must give 842, and 16 gives
  // 1580, so these two have to stay special cases.
  for (const SSet& s : {SSet{14, 839}, SSet{15, 842}, SSet{16, 1580}}) {
    SCOPED_TRACE(s.n);
    C().model->Reset(nullptr);
    C().modelTexture->Reset(nullptr);
    M().RequestSpecialModelSet(s.n, 0, 0, false);
    EXPECT_EQ(PendingIdsOf(C().model), std::vector<u32>{s.model});
    EXPECT_EQ(PendingIdsOf(C().modelTexture), std::vector<u32>{s.model});
  }

  struct SSpecial {
    u32 n, model, texture;
  };
  // Special models are 358 + n for both model and texture, for instance 358 + 12 = 370.
  for (const SSpecial& s : {SSpecial{0, 358, 358}, SSpecial{12, 370, 370}, SSpecial{17, 375, 375}}) {
    SCOPED_TRACE(s.n);
    C().model->Reset(nullptr);
    C().modelTexture->Reset(nullptr);
    M().RequestSpecialModel(s.n);
    EXPECT_EQ(PendingIdsOf(C().model), std::vector<u32>{s.model});
    EXPECT_EQ(PendingIdsOf(C().modelTexture), std::vector<u32>{s.texture});
  }

  // The flag chooses the direction: 5 maps to 633 and 633 back to 5. An id without a counterpart
  // gives -1 in either direction.
  EXPECT_EQ(CharacterModelIdMap(5, false), 633);
  EXPECT_EQ(CharacterModelIdMap(633, true), 5);
  EXPECT_EQ(CharacterModelIdMap(71, false), -1);
  EXPECT_EQ(CharacterModelIdMap(700, true), -1);
  EXPECT_EQ(GetModelInfoClass(700), 2u);
}

TEST_F(GameResourceRequestsTest, ModelInfoClassComesFromTheCharaModelRecords) {
  // The expected class is 7, so the 0x0100 part of the value must not reach the result.
  t.data.ModelRecord(5).value = 0x0107;
  // Ids from the upper range are shifted down by 804 to find their record, so model 900 reads
  // record 96.
  t.data.ModelRecord(900 - 804).value = 4;
  ASSERT_TRUE(t.data.Load(t.env.source));
  EXPECT_EQ(GetModelInfoClass(5), 7u);
  EXPECT_EQ(GetModelInfoClass(900), 4u);
  // Model 59 gets class 2 although the test gives it no record value, as 700 does in the test
  // before.
  EXPECT_EQ(GetModelInfoClass(59), 2u);
}

TEST_F(GameResourceRequestsTest, RequestAppearanceVisitsThePartsInTheirOrder) {
  // Every kind's entry has texture 100 + 10 kind; kind 3 takes two entries.
  for (u32 kind = 0; kind < kAppearancePartKinds; ++kind)
    if (kind != 3) t.data.SetPart(100 + kind, static_cast<u8>(kind), 0, static_cast<u16>(kind), static_cast<u16>(100 + 10 * kind));
  // Kind 3 is looked up twice, with the keys in bytes 5 and 6, and both finds add the one variant
  // in byte 4. The textures become 3062 + 130 + 3 = 3195 and 3062 + 131 + 3 = 3196.
  t.data.SetPart(200, 3, 1, 50, 130);
  t.data.SetPart(201, 3, 2, 51, 131);
  t.data.SetPart(102, 2, 0, S_PARAM_ENTRY::kNoResource, 120);  // no part model
  ASSERT_TRUE(t.data.Load(t.env.source));

  CCharaLookRecord record{};
  record.bytes[4] = 3;  // kind 3's variant, for both its entries
  record.bytes[5] = 1;
  record.bytes[6] = 2;
  M().RequestAppearance(record, 5);

  std::vector<u32> textures;
  // The expected list is built by walking the same order table rather than by rising kind, because
  // pending entries keep the order in which they were asked for.
  for (u32 kind : kAppearancePartOrder) {
    if (kind == 3) {
      textures.push_back(3062 + 130 + 3);
      textures.push_back(3062 + 131 + 3);
    } else {
      textures.push_back(3062 + 100 + 10 * kind);
    }
  }
  EXPECT_EQ(PendingIdsOf(C().partTexture), textures);
  // Kind 2 is missing here only because its model slot is empty; its texture is still in the list
  // above. Kind 3 is missing although its entries name models 50 and 51.
  std::vector<u32> models;
  for (u32 kind : kAppearancePartOrder)
    if (kind != 1 && kind != 3 && kind != 6 && kind != 15 && kind != 2) models.push_back(431 + kind);
  EXPECT_EQ(PendingIdsOf(C().partModel), models) << "types 1, 3, 6, 15 and a part slot 0xFFFF carry no model";
  EXPECT_EQ(C().partTexture->GetPendingArgumentA(0), 5u);
  ASSERT_EQ(t.customChara.requested.size(), 1u);
  // Addresses are compared, so the custom part must be handed the caller's own record and not a
  // copy.
  EXPECT_EQ(t.customChara.requested[0], &record);
}

TEST_F(GameResourceRequestsTest, AppearanceIdsFromASaveStayInsideTheirCaches) {
  // The texture sum 3062 + 0xFFF0 is 68582. Cut to 16 bits it would become 3046 and look like an
  // ordinary id, so the range has to be checked on the full sum.
  t.data.SetPart(10, 1, 200, 0xFFF0, 0xFFF0);  // past both part caches
  ASSERT_TRUE(t.data.Load(t.env.source));
  CCharaLookRecord record{};
  record.bytes[0] = 255;  // model 1087: inside
  record.bytes[1] = 200;
  record.bytes[2] = 255;
  M().RequestAppearance(record, 0);
  // An out-of-range part drops only itself; the model 832 + 255 = 1087 is still requested.
  EXPECT_EQ(PendingIdsOf(C().model), std::vector<u32>{1087});
  EXPECT_EQ(C().partModel->GetPendingCount(), 0u);
  EXPECT_EQ(C().partTexture->GetPendingCount(), 0u);
}

TEST_F(GameResourceRequestsTest, RequestUnitModelsReadsThePartRowOfTheUnit) {
  struct SCase {
    const char* name;
    u32 id, flags, subVariant, mode;
    std::vector<u32> models, textures;
  };
  const SCase cases[] = {
      {"single row", 300, 0x200000, 4, 1, {23, 48}, {56, 98}},
      {"sub-variant row, alternative numbering", 300, 0x2000, 2, 1, {22, 47}, {56, 98}},
      {"no row", 300, 0x10000, 0, 1, {}, {}},
      {"remapped in the campaign", 300, 0x200000, 0, 0, {286, 48}, {76, 98}},
      {"remapped, model 362-401", 370, 0x200000, 0, 0, {285, 48}, {76, 98}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Part records 5 and 268 (5 remapped in the campaign), 30 with variants.
    ::test::CRequestGameData data;
    // In mode 0 part 5 is read from record 268 instead, so its texture base changes from 40 to 60.
    // Part 30 keeps its own record in both modes.
    data.PartRecord(5).textureBase = 40;
    data.PartRecord(268).textureBase = 60;
    data.PartRecord(30).textureBase = 80;
    data.PartRecord(30).variants = 1;
    data.SetModelFlags(c.id, 700, c.flags);
    // The sub-variant moves the row only when one of the 0x1C2000 flags is set. With 0x2000 and
    // sub-variant 2 the row is 300 + 2 + 286 = 588; with 0x200000 and sub-variant 4 it stays 586.
    S_MODEL_ENTRY& row = data.ModelEntry(c.id + c.subVariant * ((c.flags & 0x1C2000) ? 1 : 0) + 286);
    row.parts[0] = 5;
    row.parts[3] = 30;
    ASSERT_TRUE(data.Load(t.env.source));
    t.SetGameMode(c.mode);
    C().model->Reset(nullptr);
    C().modelTexture->Reset(nullptr);
    C().partModel->Reset(nullptr);
    C().partTexture->Reset(nullptr);
    M().RequestUnitModels(c.id, 2, c.subVariant, 1, c.mode == 0);
    EXPECT_EQ(PendingIdsOf(C().model), (std::vector<u32>{c.mode == 0 ? 830u : 829u, 831}));
    EXPECT_EQ(PendingIdsOf(C().modelTexture), std::vector<u32>{831});
    // Part models are the part number plus 18, or plus 17 with the alternative numbering: 5 gives
    // 23 or 22. For model 370 only the remapped part takes the lower number, 268 + 17 = 285, while
    // part 30 stays at 48.
    EXPECT_EQ(PendingIdsOf(C().partModel), c.models);
    // Textures are the record's base plus 16, so 40 gives 56 and the remapped 60 gives 76. Record
    // 30, the one with variants, goes two further: 80 + 18 = 98.
    EXPECT_EQ(PendingIdsOf(C().partTexture), c.textures);
  }
}

TEST_F(GameResourceRequestsTest, ACostumeAssembledFromPartsListsItsPartModelsInsideTheCache) {
  // Costume models lie ten apart per character, so character 3 with costume 1 is 862 + 30 + 1 =
  // 893.
  constexpr u32 kChara = 3, kCostume = 1, kCostumeId = 862 + 10 * kChara + kCostume;
  struct SCase {
    const char* name;
    u32 flags;
    std::vector<u16> parts;
    i32 costume;
    u32 capacity;
    std::vector<u16> models;
  };
  // A slot of 65535 is skipped without ending the list. Part 65530 plus 18 is 65548, which would
  // wrap to 12 in 16 bits, so the bound must be tested before the id is narrowed to the u16
  // output.
  const SCase cases[] = {
      {"assembled from parts, none skipped", 0x10000, {5, 65535, 30}, kCostume, 8, {23, 48}},
      {"alternate numbering", 0x10000 | 0x2000, {5, 30}, kCostume, 8, {22, 47}},
      {"a model that brings its parts", 0x2000, {5, 30}, kCostume, 8, {}},
      {"an id past the part-model cache", 0x10000, {65530, 1800, 5}, kCostume, 8, {23}},
      {"at most the capacity", 0x10000, {5, 30, 31}, kCostume, 2, {23, 48}},
      {"the default costume", 0x10000, {5}, -1, 8, {}},
      {"a costume past the five", 0x10000, {5}, 5, 8, {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    ::test::CRequestGameData data;
    data.SetModelFlags(kCostumeId, 700, c.flags);
    for (size_t i = 0; i < c.parts.size(); ++i) data.ModelEntry(700).parts[i] = c.parts[i];
    ASSERT_TRUE(data.Load(t.env.source));
    // Mode 1 keeps part 5 from being remapped as it is in mode 0, which would turn the expected 23
    // into 286.
    t.SetGameMode(1);
    u16 out[8] = {};
    const u32 count = CGameResourceManager::GetCostumePartModels(kChara, c.costume, out, c.capacity);
    // Only the first count entries are compared, so the returned count must never exceed the
    // capacity passed in.
    EXPECT_EQ(std::vector<u16>(out, out + count), c.models);
  }
}

TEST_F(GameResourceRequestsTest, RequestBattleCommon) {
  t.SetBattlePack(97, 40);
  struct SCase {
    u32 mode, scenario;
    bool withBattle, extraLayouts;
  };
  // The extra layouts depend on mode and scenario together: scenario 365 brings them in modes 0
  // and 3 but not in mode 1, and mode 2 has them for 17 but not for 5.
  const SCase cases[] = {
      {0, 365, false, true}, {3, 365, false, true}, {1, 365, false, false}, {2, 17, false, true},
      {1, 39, true, true},   {0, 5, true, true},    {2, 5, true, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.scenario << " " << c.withBattle);
    t.SetGameMode(c.mode);
    ::test::s_testScenario = c.scenario;
    C().battleLayout[0]->Reset(nullptr);
    C().motionPack[0]->Reset(nullptr);
    C().model->Reset(nullptr);
    M().RequestBattleCommon(c.withBattle);
    std::vector<u32> layouts{113}, packs{106, 107, 105};
    if (c.extraLayouts) {
      layouts.insert(layouts.end(), {127, 128});
      packs.insert(packs.end(), {120, 121});
    }
    std::vector<SPendingRequest> packRequests;
    for (u32 pack : packs) packRequests.push_back({pack, 0, 0});
    if (c.withBattle) {
      // The battle's own layout comes after the common and extra ones, and its pack 40 likewise
      // ends the pack list.
      layouts.push_back(97);
      // Flags 4 and 2 are joined in the entry already pending, giving 6, instead of adding a
      // second entry for pack 40.
      packRequests.push_back({40, 4 | 2, 0});  // the second request widens the first
    }
    EXPECT_EQ(PendingIdsOf(C().battleLayout[0]), layouts);
    EXPECT_EQ(PendingOf(C().motionPack[0]), packRequests);
    // The 18 special models, 358 to 375, are queued only when the battle is included and the mode
    // is not 0.
    std::vector<u32> models;
    if (c.withBattle && c.mode != 0)
      for (u32 n = 0; n < 18; ++n) models.push_back(358 + n);
    EXPECT_EQ(PendingIdsOf(C().model), models);
    EXPECT_EQ(C().battleLayout[1]->GetPendingCount() + C().motionPack[1]->GetPendingCount(), 0u);
  }
}

// A type's resources go to the resource set asked; its motions are its row's
// pack with the mode as the request's argument, and nothing without a row.
TEST_F(GameResourceRequestsTest, TypeResourcesAndMotions) {
  t.SetBattlePack(98, 61);
  M().RequestTypeResources(98, 1);
  M().RequestTypeMotions(98, 2);
  M().RequestTypeMotions(98, 4);
  M().RequestTypeMotions(96, 4);  // no row
  EXPECT_EQ(C().battleLayout[0]->GetPendingCount(), 0u);
  EXPECT_EQ(PendingIdsOf(C().battleLayout[1]), std::vector<u32>{98});
  // The two modes merge into one request with 2 | 4 = 6. The motion request names no resource set
  // and lands in set 0, even though the layout was asked for in set 1.
  EXPECT_EQ(PendingOf(C().motionPack[0]), (std::vector<SPendingRequest>{{61, 2 | 4, 0}}));
  EXPECT_EQ(C().motionPack[1]->GetPendingCount(), 0u);
}

TEST_F(GameResourceRequestsTest, RequestUnitAsksTheCommonOrTheBattlesOwnLayout) {
  t.SetBattlePack(92, 33);
  t.worldTables.modelSetFlags[12] = 0x8000;
  t.worldTables.modelTable[50] = {{600, 0}, {-1, 0}};
  struct SCase {
    u16 battle;
    u32 mode;
    bool force;
    // The ids expected in the first set, with 0xFFFF standing for no pack at all.
    u32 layout, pack;
  };
  // Battle 50 uses the common layout 115 + 3 = 118 in mode 0 but its own layout 50 in mode 1.
  // Battles 92 and 101 use their own in mode 0, until the force flag sends 92 back to the common
  // pair.
  const SCase cases[] = {
      {50, 0, false, 3 + 115, 3 + 108}, {92, 0, false, 92, 33}, {101, 0, false, 101, 0xFFFF},
      {50, 1, false, 50, 0xFFFF},       {92, 0, true, 3 + 115, 3 + 108},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.battle << " " << c.mode << " " << c.force);
    t.SetGameMode(c.mode);
    C().battleLayout[0]->Reset(nullptr);
    C().motionPack[0]->Reset(nullptr);
    C().model->Reset(nullptr);
    S_UNIT_REQUEST request = MakeEmptyUnitRequest();
    request.kind = eUNIT_CHARACTER;
    request.id = 12;
    request.battleId = c.battle;
    request.packOffset = 3;
    request.secondSub = 1;
    M().RequestUnit(request, true, 2, c.force);
    EXPECT_EQ(PendingOf(C().battleLayout[0]), (std::vector<SPendingRequest>{{c.layout, 1, 0}})) << "layout flag 0x8000";
    if (c.pack == 0xFFFF) {
      EXPECT_EQ(C().motionPack[0]->GetPendingCount(), 0u) << "no row, no pack";
    } else {
      EXPECT_EQ(PendingOf(C().motionPack[0]), (std::vector<SPendingRequest>{{c.pack, 2, 0}}));
    }
    std::vector<u32> models{12};
    // The battle's extra model 600 follows the battle id alone, so it is expected in both modes
    // for battle 50.
    if (c.battle == 50) models.push_back(600);
    EXPECT_EQ(PendingIdsOf(C().model), models);
    EXPECT_EQ(C().model->GetPendingArgumentB(0), 1u) << "the second sub-selector goes as argument B";
  }
}

TEST_F(GameResourceRequestsTest, RequestUnitByKind) {
  t.data.SetModelFlags(310, 700, 0x10000 | 0x8000);
  ASSERT_TRUE(t.data.Load(t.env.source));
  S_UNIT_REQUEST request = MakeEmptyUnitRequest();
  request.battleId = 200;  // no layout

  request.kind = eUNIT_MODEL_INFO;
  request.id = 310;
  request.firstSub = 2;
  request.secondSub = 4;
  request.appearanceIndex = 'F';
  M().RequestUnit(request, true, 0, false);
  ASSERT_EQ(t.partsModels.requests.size(), 1u);
  EXPECT_EQ(t.partsModels.requests[0].type, 2u);
  EXPECT_EQ(t.partsModels.requests[0].id, 310u);
  EXPECT_EQ(t.partsModels.requests[0].variant, 4);
  EXPECT_EQ(t.partsModels.requests[0].subKind, 'F');
  EXPECT_EQ(PendingIdsOf(C().model), std::vector<u32>{831});
  // Model 831 is still pending at this point. The answer therefore comes from the list of units
  // that were requested, not from the state of the caches.
  EXPECT_TRUE(M().IsUnitLoaded(request));

  // Battle 93's person extra.
  request.battleId = 93;
  request.variant = 6;
  M().RequestUnit(request, false, 0, false);
  ASSERT_EQ(t.customChara.extras.size(), 1u);
  EXPECT_EQ(t.customChara.extras[0].kind, 4);
  // The design comes from the request's variant field, set to 6 just above.
  EXPECT_EQ(t.customChara.extras[0].design, 6);

  // A built-in appearance index below the table requests nothing.
  C().model->Reset(nullptr);
  request = MakeEmptyUnitRequest();
  request.kind = eUNIT_BUILT_IN_APPEARANCE;
  request.appearanceIndex = 'A';
  M().RequestUnit(request, true, 0, false);
  EXPECT_EQ(C().model->GetPendingCount(), 0u);
  request.appearanceIndex = 'E';
  M().RequestUnit(request, true, 0, false);
  EXPECT_EQ(PendingIdsOf(C().model), std::vector<u32>{832});

  // Kind 2 without a record requests nothing; with one, its chara.
  C().model->Reset(nullptr);
  request.kind = eUNIT_APPEARANCE;
  M().RequestUnit(request, true, 0, false);
  EXPECT_EQ(C().model->GetPendingCount(), 0u);
  CCharaLookRecord record{};
  record.bytes[0] = 3;
  // The request only points to the record, so the record must stay alive until RequestUnit has
  // used it.
  request.record = &record;
  M().RequestUnit(request, true, 0, false);
  EXPECT_EQ(PendingIdsOf(C().model), std::vector<u32>{835});
}

TEST_F(GameResourceRequestsTest, UnitSlots) {
  S_UNIT_REQUEST built = MakeEmptyUnitRequest();
  built.kind = eUNIT_PLAIN_MODEL;
  built.id = 77;
  EXPECT_FALSE(M().RequestUnitSlot(1, nullptr)) << "nothing built";
  EXPECT_EQ(M().GetUnitSlot(1).kind, eUNIT_NONE);
  t.worldTables.built = &built;
  // Slot 4 is refused even though a unit is now available to fill it.
  EXPECT_FALSE(M().RequestUnitSlot(4, nullptr));
  ASSERT_TRUE(M().RequestUnitSlot(1, nullptr));
  EXPECT_EQ(M().GetUnitSlot(1).id, 77);
  EXPECT_EQ(PendingOf(C().model), (std::vector<SPendingRequest>{{77, 0, 0}}));

  t.worldTables.modelTable[9] = {{601, 0}};
  // The second argument picks the model table row, whose model 601 is queued behind the pending
  // 77. The third is stored in the slot and passed on to the units as the pair 1, 3.
  M().SetUnitSlotVariant(1, 9, 3);
  EXPECT_EQ(M().GetUnitSlot(1).variant, 3);
  EXPECT_EQ(PendingIdsOf(C().model), (std::vector<u32>{77, 601}));
  ASSERT_EQ(t.units.slotVariants.size(), 1u);
  EXPECT_EQ(t.units.slotVariants[0], (std::pair<u32, u32>{1, 3}));
}

TEST_F(GameResourceRequestsTest, IsUnitSlotFree) {
  M().GetUnitSlot(0).kind = eUNIT_CHARACTER;
  M().GetUnitSlot(0).id = 10;
  M().GetUnitSlot(0).battleId = 20;
  M().GetUnitSlot(2).kind = eUNIT_PLAIN_MODEL;
  M().GetUnitSlot(2).id = 11;
  M().GetUnitSlot(2).battleId = 21;
  struct SCase {
    u8 kind;
    u16 id, battle;
    u32 slotCount;
    bool free;
  };
  // A character clashes on its id only with a slot of the same kind, so id 11 is free beside the
  // plain model 11, but a shared battle id clashes with either kind. Slots at or above slotCount
  // are not looked at, which frees battle 21 when the count is 2. A plain model is refused even
  // when nothing matches.
  const SCase cases[] = {
      {eUNIT_CHARACTER, 10, 99, 4, false}, {eUNIT_CHARACTER, 99, 20, 4, false}, {eUNIT_CHARACTER, 11, 99, 4, true},
      {eUNIT_CHARACTER, 99, 21, 4, false}, {eUNIT_CHARACTER, 99, 21, 2, true},  {eUNIT_CHARACTER, 10, 20, 0, true},
      {eUNIT_PLAIN_MODEL, 99, 99, 4, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.battle << " " << c.slotCount);
    t.units.slotCount = c.slotCount;
    S_UNIT_REQUEST request = MakeEmptyUnitRequest();
    request.kind = c.kind;
    request.id = c.id;
    request.battleId = c.battle;
    EXPECT_EQ(M().IsUnitSlotFree(request), c.free);
  }
}

TEST_F(GameResourceRequestsTest, LoadedUnitList) {
  S_UNIT_REQUEST request = MakeEmptyUnitRequest();
  request.id = 5;
  M().FindLoadedUnit(&request, 0);
  EXPECT_EQ(request.id, 5) << "an empty list leaves the request as it is";
  EXPECT_EQ(request.kind, eUNIT_NONE);

  request.kind = eUNIT_MODEL_INFO;
  // One unit more than the list can hold is offered, so the last pass has to be turned away
  // without disturbing the stored entries.
  for (u16 n = 0; n < kLoadedUnitCapacity + 1; ++n) {
    request.id = n;
    request.battleId = static_cast<u16>(n % 3);
    request.secondSub = static_cast<i8>(n % 5);
    M().AddLoadedUnit(request);
    M().AddLoadedUnit(request);  // the same unit again
  }
  EXPECT_EQ(M().GetLoadedUnitCount(), kLoadedUnitCapacity);
  EXPECT_FALSE(M().IsUnitLoaded(request)) << "the 129th is not recorded";
  request.kind = eUNIT_CHARACTER;
  request.id = 999;
  M().AddLoadedUnit(request);
  EXPECT_EQ(M().GetLoadedUnitCount(), kLoadedUnitCapacity) << "kind 1 only";

  struct SCase {
    u16 battle;
    i8 secondSub;
    u16 foundId;
  };
  // The search falls back in steps. Battle 2 with sub 4 finds 14, the first n with n % 3 = 2 and n
  // % 5 = 4. No entry has sub 9, so the first of battle 2 is taken, and for the unknown battle 7
  // the first entry of the list.
  for (const SCase& c : {SCase{2, 4, 14}, SCase{2, 9, 2}, SCase{7, 4, 0}}) {
    S_UNIT_REQUEST query = MakeEmptyUnitRequest();
    query.battleId = c.battle;
    M().FindLoadedUnit(&query, c.secondSub);
    EXPECT_EQ(query.id, c.foundId);
    EXPECT_EQ(query.kind, eUNIT_MODEL_INFO);
  }
}

TEST_F(GameResourceRequestsTest, ReleaseAppearanceChangesReleasesOnlyWhatWasDropped) {
  t.data.SetPart(10, 8, 1, 20, 30);
  t.data.SetPart(11, 8, 2, 21, 31);
  t.data.SetPart(12, 2, 0, 22, 32);
  ASSERT_TRUE(t.data.Load(t.env.source));

  CCharaLookRecord kept{}, dropped{};
  kept.bytes[48] = 1;
  kept.bytes[49] = 0;
  dropped.bytes[48] = 1;
  dropped.bytes[49] = 1;  // kind 8: only its variant differs
  struct SCase {
    const char* name;
    u8 droppedKey1;
    std::vector<u32> partUnloads, textureUnloads;
  };
  // With the same key both records share part model 451, so only the texture of the dropped
  // variant, 3093, may go. With key 2 the dropped record has its own part model, 452, and that
  // goes as well.
  const SCase cases[] = {
      {"variant", 1, {}, {3062 + 30 + 1}},
      {"key", 2, {431 + 21}, {3062 + 31 + 1}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    dropped.bytes[48] = c.droppedKey1;
    parts.unloads.clear();
    partTextures.unloads.clear();
    LoadInto(C().partModel, &parts, {451, 452, 453});
    LoadInto(C().partTexture, &partTextures, {3092, 3093, 3094, 3062 + 31 + 1, 3062 + 32});
    M().ReleaseAppearanceChanges(kept, dropped);
    EXPECT_EQ(parts.unloads, c.partUnloads);
    EXPECT_EQ(partTextures.unloads, c.textureUnloads);
    EXPECT_TRUE(t.customChara.released.empty()) << "same design";
  }
  LoadInto(C().model, &models, {832, 833});
  dropped.bytes[0] = 1;
  // Byte 70 belongs to the custom design, so from here the two records differ in it and the design
  // must be released too.
  dropped.bytes[70] = 2;
  M().ReleaseAppearanceChanges(kept, dropped);
  EXPECT_EQ(models.unloads, std::vector<u32>{833});
  ASSERT_EQ(t.customChara.released.size(), 1u);
  EXPECT_EQ(t.customChara.released[0], &dropped);

  // A resident entry survives; the others go.
  C().partModel->Release(431 + 20, true);
  parts.unloads.clear();
  LoadInto(C().partModel, &parts, {431 + 20}, true);
  M().ReleaseAppearance(kept);
  EXPECT_EQ(parts.unloads, std::vector<u32>{431 + 22});
  EXPECT_TRUE(C().partModel->IsLoaded(431 + 20));
  // The count covers the whole test, so the earlier ReleaseAppearanceChanges calls must not have
  // released a composed appearance.
  EXPECT_EQ(t.customChara.composedReleased.size(), 1u);
}

TEST_F(GameResourceRequestsTest, ReleaseUnitCheckedKeepsWhatLiveUnitsUse) {
  t.SetBattlePack(30, 44);
  t.worldTables.modelTable[30] = {{500, 0}, {501, 0x10}};
  t.worldTables.modelSetFlags[70] = 0x2000;
  struct SCase {
    const char* name;
    u32 id, mode;
    std::vector<S_LIVE_UNIT> live;
    // Whether the unit's own model, and whether the battle's layout, pack and model 500, are
    // expected to be unloaded.
    bool models, layout;
  };
  // The two halves are decided separately. A live unit with the same id affects only the unit's
  // model, and one from the same battle only the battle's resources. Character 61, and a model set
  // flagged 0x2000 outside mode 0, keep the battle's resources but still lose their model.
  const SCase cases[] = {
      {"no live unit", 12, 0, {}, true, true},
      {"live unit with its keep byte clear", 12, 0, {{12, 99, 0}}, false, true},
      {"live unit that keeps", 12, 0, {{12, 99, 1}}, true, true},
      {"live unit of the battle", 12, 0, {{13, 30, 1}}, true, false},
      {"shared character", 61, 0, {}, true, false},
      {"kept model set outside the campaign", 70, 1, {}, true, false},
      {"kept model set in the campaign", 70, 0, {}, true, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    t.SetGameMode(c.mode);
    t.units.live = c.live;
    // The forced releases at the end of the previous case were recorded too, so the lists are
    // emptied before each load.
    models.unloads.clear();
    layouts.unloads.clear();
    packs.unloads.clear();
    LoadInto(C().model, &models, {c.id, 500, 501});
    LoadInto(C().battleLayout[0], &layouts, {30});
    LoadInto(C().motionPack[0], &packs, {44});
    S_UNIT_REQUEST request = MakeEmptyUnitRequest();
    request.kind = eUNIT_CHARACTER;
    request.id = static_cast<u16>(c.id);
    request.battleId = 30;
    M().ReleaseUnitChecked(request);
    std::vector<u32> modelUnloads;
    if (c.models) modelUnloads.push_back(c.id);
    // Model 500 goes along with the layout. Model 501, whose table entry carries 0x10, is expected
    // to stay in all the cases.
    if (c.layout) modelUnloads.push_back(500);
    EXPECT_EQ(models.unloads, modelUnloads);
    EXPECT_EQ(layouts.unloads, c.layout ? std::vector<u32>{30} : std::vector<u32>{});
    EXPECT_EQ(packs.unloads, c.layout ? std::vector<u32>{44} : std::vector<u32>{});
    // What stayed goes before the next case.
    for (u32 id : {c.id, 500u, 501u}) C().model->Release(id, true);
    C().battleLayout[0]->Release(30, true);
    C().motionPack[0]->Release(44, true);
  }
}

TEST_F(GameResourceRequestsTest, AppearanceIsLoadedOnlyWithEveryPiece) {
  for (u32 kind = 0; kind < kAppearancePartKinds; ++kind)
    t.data.SetPart(100 + kind, static_cast<u8>(kind), 0, kind == 5 ? 40 : S_PARAM_ENTRY::kNoResource,
                   kind == 8 ? 50 : S_PARAM_ENTRY::kNoResource);
  ASSERT_TRUE(t.data.Load(t.env.source));
  CCharaLookRecord record{};
  record.bytes[66] = 9;
  record.bytes[70] = 1;
  EXPECT_FALSE(M().IsAppearanceLoaded(record));
  LoadInto(C().model, &models, {832});
  LoadInto(C().modelTexture, &textures, {832});
  // Kind 5's part model is 431 + 40 = 471, and kind 8's texture below is 3062 + 50 = 3112. The
  // other kinds name no resource, so they must not hold the answer back.
  LoadInto(C().partModel, &parts, {471});
  EXPECT_FALSE(M().IsAppearanceLoaded(record)) << "part texture missing";
  LoadInto(C().partTexture, &partTextures, {3112});
  EXPECT_TRUE(M().IsAppearanceLoaded(record));
  // This has to be fatal, because calling back() on an empty vector is undefined.
  ASSERT_FALSE(t.customChara.tested.empty());
  EXPECT_EQ(t.customChara.tested.back(), (std::pair<u8, u8>{9, 1}));
  // With every cache entry still loaded, the custom part alone must be enough to turn the answer
  // to false.
  t.customChara.loaded = false;
  EXPECT_FALSE(M().IsAppearanceLoaded(record));
}

TEST_F(GameResourceRequestsTest, RequestCharacterQueuesUntilTheLookIsLoaded) {
  for (u32 kind = 0; kind < kAppearancePartKinds; ++kind)
    t.data.SetPart(100 + kind, static_cast<u8>(kind), 0, kind == 5 ? 40 : S_PARAM_ENTRY::kNoResource,
                   S_PARAM_ENTRY::kNoResource);
  ASSERT_TRUE(t.data.Load(t.env.source));
  const CCharaLookRecord record{};  // kind 5's part model 40
  C().model->Reset(nullptr);
  C().partModel->Reset(nullptr);
  EXPECT_FALSE(M().RequestCharacter(record));
  EXPECT_EQ(PendingIdsOf(C().model), std::vector<u32>{832});
  EXPECT_EQ(PendingIdsOf(C().partModel), std::vector<u32>{471});
  // Asked again while loading: nothing queued twice.
  EXPECT_FALSE(M().RequestCharacter(record));
  EXPECT_EQ(PendingIdsOf(C().model), std::vector<u32>{832});
  LoadInto(C().model, &models, {832});
  LoadInto(C().modelTexture, &textures, {832});
  LoadInto(C().partModel, &parts, {471});
  // This empties the pending list but leaves model 832 loaded, so anything found pending
  // afterwards was queued by the next call.
  C().model->Reset(nullptr);
  EXPECT_TRUE(M().RequestCharacter(record));
  EXPECT_TRUE(PendingIdsOf(C().model).empty()) << "a ready character queues nothing";
  EXPECT_FALSE(M().RequestCharacter(248u)) << "no such built-in record";
}

TEST_F(GameResourceRequestsTest, RegisteredCharactersUnitsAndMountsLoadTogether) {
  t.worldTables.modelTable[3] = {{1200, 0}, {-1, 0}};
  // LoadRequestedResources needs working loaders here, where many other tests pass null because
  // they only look at what is pending.
  C().model->Reset(&models);
  C().modelTexture->Reset(&textures);
  C().partModel->Reset(&parts);
  C().partTexture->Reset(&partTextures);
  ASSERT_TRUE(M().RegisterCharacter(0, 100, 0xFFFF, false));
  ASSERT_TRUE(M().RegisterUnitModel(900, 3));
  ASSERT_TRUE(M().RegisterUnitModel(100, 3)) << "already queued: not twice";
  M().RegisterMount(3);
  M().RegisterMount(kNoMountKind);
  ASSERT_TRUE(M().RegisterPlayerSlot(1, 900, 3));
  // Model 1200 comes from row 3 of the model table and 828 from mount 3. Although 100, 900 and
  // 1200 are asked for more than once, each is pending a single time, at its first place.
  EXPECT_EQ(PendingIdsOf(C().model), (std::vector<u32>{100, 900, 1200, 828}));
  ASSERT_TRUE(M().LoadRequestedResources());
  for (u32 id : {100u, 900u, 1200u, 828u}) EXPECT_TRUE(C().model->IsLoaded(id)) << id;
  EXPECT_TRUE(C().partTexture->IsLoaded(3)) << "the mount's special set";
  EXPECT_EQ(M().GetRegisteredCharacter(0), 100);
  EXPECT_EQ(M().GetRegisteredCharacter(1), -1);
  EXPECT_EQ(M().GetPlayerSlot(1).modelId, 900);
  EXPECT_EQ(M().GetPlayerSlot(1).weaponClass, 3u);

  // What is loaded is not queued again; slots and models outside are refused.
  EXPECT_TRUE(M().RegisterUnitModel(100, 0));
  EXPECT_FALSE(M().RegisterCharacter(2, 100, 0xFFFF, true));
  EXPECT_FALSE(M().RegisterCharacter(0, CModelCache::kCapacity, 0xFFFF, true));
  EXPECT_FALSE(M().RegisterUnitModel(CModelCache::kCapacity, 3));
  EXPECT_FALSE(M().RegisterPlayerSlot(2, 900, 3));
  EXPECT_TRUE(PendingIdsOf(C().model).empty());
  // The refused registration for slot 0 must leave the character registered earlier in place.
  EXPECT_EQ(M().GetRegisteredCharacter(0), 100);

  // A model that cannot be loaded fails the load.
  C().model->Reset(&models);
  models.failing.insert(101);
  ASSERT_TRUE(M().RegisterUnitModel(101, 0));
  EXPECT_FALSE(M().LoadRequestedResources());

  // Clearing forgets the registrations only. Loaded entries stay in the caches until they are
  // released.
  M().ClearRegistrations();
  EXPECT_EQ(M().GetRegisteredCharacter(0), -1);
  EXPECT_EQ(M().GetPlayerSlot(1).modelId, -1);
  EXPECT_TRUE(C().model->IsLoaded(900)) << "the loaded models stay";
}

}  // namespace
