/*
 * Checks how a person's record becomes a model descriptor and then a unit request, against fake
 * tables whose answers are simple sums, so that an expected number tells which lookup produced it.
 * The fixture puts a person and a chara record into the fake, a builder reads them back through
 * IModelDescriptorSources, and the test compares the filled fields. One test goes further and
 * hands the built request to a resource manager to see which caches it reaches. The fake is a
 * member of the fixture, so a setting made in a test stays until that test changes it.
 */
#include <gtest/gtest.h>

#include <map>

#include "game/battle/battle_param_tables.h"
#include "game/data/resources/game_resource_requests_test_support.h"

namespace {

struct CFakeDescriptorTables final : IModelDescriptorSources {
  // Persons are found by the address of their record alone, so a test can use a plain int as a
  // record; the fake does not read its bytes.
  std::map<const void*, SPersonModelFacts> persons;
  std::map<u32, SPersonModelFacts> personsById;
  std::map<u32, SModelCharaRecord> charas;
  std::map<u32, u32> modelSetFlags;
  // Equals none of the model numbers used below, so no model counts as flagged until a test names
  // one.
  u32 modelInfoFlagged = 0xFFFFFFFF;
  // Only the addresses of these two ints matter: tests compare them with the record pointer that
  // comes out of a builder.
  int modelInfo = 0;
  int customRecord = 0;
  bool equippedMode = false;
  bool altModelMode = false;

  bool GetPersonFacts(const void* record, SPersonModelFacts* out) override {
    auto it = persons.find(record);
    if (it == persons.end()) return false;
    *out = it->second;
    return true;
  }
  bool GetPersonFactsById(u32 id, SPersonModelFacts* out) override {
    auto it = personsById.find(id);
    if (it == personsById.end()) return false;
    *out = it->second;
    return true;
  }
  const SModelCharaRecord* GetCharaRecord(u32 c) override {
    // The result points into the map's node, which stays in place when other charas are added
    // later.
    auto it = charas.find(c);
    return it == charas.end() ? nullptr : &it->second;
  }
  u16 GetCharaModelId(u32 c) override { return static_cast<u16>(628 + c); }
  // The index can be read back from the result: colour 13 means table index 3, and 12 means index
  // 2.
  u8 GetTableColour(u32 tableIndex) override { return static_cast<u8>(10 + tableIndex); }
  // Looks with count first, because operator[] alone would add an entry for a model that was
  // merely asked about.
  u32 GetModelSetFlags(u32 model) override { return modelSetFlags.count(model) ? modelSetFlags[model] : 0; }
  bool ModelInfoHasFlags(u32 model, u32 flags) override { return model == modelInfoFlagged && flags == 0x20000; }
  const void* GetPersonModelInfo(const void*) override { return &modelInfo; }
  u16 GetFixedModelId(u32 which) override { return static_cast<u16>(900 + which); }
  // Answers once: a successful call clears the mode, so the next one returns false and leaves the
  // output alone.
  bool TakeEquippedWeaponClass(u16* out) override {
    if (!equippedMode) return false;
    equippedMode = false;
    *out = 33;
    return true;
  }
  u16 GetCustomWeaponKind(u32 unit, bool custom) override { return static_cast<u16>(custom ? 40 + unit : 50); }
  const void* GetUnitCustomRecord(u32) override { return &customRecord; }
  bool IsAltModelMode() override { return altModelMode; }
};

struct ModelDescriptorTest : ::testing::Test {
  CFakeDescriptorTables sources;
  int personRecord = 0;

  // Each call replaces the person behind personRecord, while chara records of earlier calls stay
  // under their own ids. Calling it again for the same chara resets that record, so changes to its
  // models must come after the call.
  void SetPerson(u16 chara, i16 kind, i32 index = 5, u16 motionSet = 7) {
    SPersonModelFacts p;
    p.charaId = chara;
    p.bodyClass = 4;
    p.personFlag = true;
    p.modelChoice = 2;
    p.personIndex = index;
    p.motionSet = motionSet;
    sources.persons[&personRecord] = p;
    SModelCharaRecord r{};
    r.kind = kind;
    // Model k is numbered 500 + k: a result of 500 shows that the first model was taken, and 502
    // that the person's modelChoice of 2 was.
    for (u32 k = 0; k < SModelCharaRecord::kModels; ++k) r.models[k] = static_cast<u16>(500 + k);
    sources.charas[chara] = r;
  }
};

TEST_F(ModelDescriptorTest, ModelCharasTakeTheirFirstModelOrThePlayableOne) {
  SetPerson(12, SModelCharaRecord::eKIND_MODEL);
  ModelDescriptor d;
  ASSERT_TRUE(BuildModelDescriptor(&d, &personRecord, 3, 1, sources));
  EXPECT_EQ(d.sourceKind, ModelDescriptor::eSOURCE_MODEL_ID);
  EXPECT_EQ(d.modelId, 500);
  EXPECT_EQ(d.motionSet, 7);
  EXPECT_EQ(d.colour, 0);
  EXPECT_EQ(d.bodyClass, 4);
  EXPECT_EQ(d.personFlag, 1);
  EXPECT_EQ(d.playerSlot, 1);

  // With this flag on model 500 the colour comes from the table index passed in: 10 + 3 = 13.
  // Without the flag it stayed 0 above.
  sources.modelSetFlags[500] = ModelSetParams::kFlagColourVariant;
  d = {};
  ASSERT_TRUE(BuildModelDescriptor(&d, &personRecord, 3, 7, sources));
  EXPECT_EQ(d.colour, 13);
  EXPECT_EQ(d.playerSlot, 0);  // slots from 2 on are not stored

  sources.altModelMode = true;
  struct Case {
    u16 chara;
    u16 model;
  };
  // A playable model is 628 plus an index. Charas 12 and 58 use their own number (628 + 58 = 686),
  // 59 and 63 keep the record's model 500, and 64 and 70 count three lower (628 + 61 = 689, 628 +
  // 67 = 695). The first element names its type because the list's type cannot be deduced from
  // bare braces.
  for (Case c : {Case{12, 640}, {58, 686}, {59, 500}, {63, 500}, {64, 689}, {70, 695}, {71, 500}}) {
    SetPerson(c.chara, SModelCharaRecord::eKIND_MODEL);
    d = {};
    ASSERT_TRUE(BuildModelDescriptor(&d, &personRecord, 0, 0, sources));
    EXPECT_EQ(d.modelId, c.model) << c.chara;
  }
}

TEST_F(ModelDescriptorTest, EachCharaKindFillsItsSource) {
  struct Case {
    const char* name;
    u16 chara;
    i16 kind;
    bool flagged;
    bool built;
    u8 source;
    u16 model;
    u16 motion;
    u8 group, colour;
  };
  // The builder is called with table index 2, hence colour 12. The special models are the chara id
  // less 371: 380 gives 9 and 394 gives 23. Fixed charas 59 and 398 take fixed ids 0 and 1, seen
  // as 900 and 901. The no-model kind succeeds with its fields left at zero, whereas an unknown
  // kind fails.
  const Case cases[] = {
      {"model info", 30, SModelCharaRecord::eKIND_MODEL_INFO, false, true, ModelDescriptor::eSOURCE_MODEL_INFO, 502, 7, 5, 12},
      {"model info with record", 30, SModelCharaRecord::eKIND_MODEL_INFO, true, true,
       ModelDescriptor::eSOURCE_MODEL_INFO_RECORD, 502, 7, 5, 12},
      {"special", 380, SModelCharaRecord::eKIND_SPECIAL, false, true, ModelDescriptor::eSOURCE_SPECIAL, 9, 7, 0, 0},
      {"special, motion 99", 394, SModelCharaRecord::eKIND_SPECIAL, false, true, ModelDescriptor::eSOURCE_SPECIAL, 23, 99, 0, 0},
      {"fixed 59", 59, SModelCharaRecord::eKIND_FIXED, false, true, ModelDescriptor::eSOURCE_MODEL_ID, 900, 7, 0, 0},
      {"fixed 398", 398, SModelCharaRecord::eKIND_FIXED, false, true, ModelDescriptor::eSOURCE_MODEL_INFO, 901, 0, 0, 12},
      {"fixed 764", 764, SModelCharaRecord::eKIND_FIXED, false, true, ModelDescriptor::eSOURCE_MODEL_ID, 0, 0, 0, 0},
      {"no model", 31, SModelCharaRecord::eKIND_NONE, false, true, 0, 0, 0, 0, 0},
      {"unknown kind", 32, 9, false, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPerson(c.chara, c.kind);
    // 502 is the model that modelChoice 2 selects, so the flag hits exactly the model under test.
    // The other value switches off what an earlier case set.
    sources.modelInfoFlagged = c.flagged ? 502 : 0xFFFFFFFF;
    ModelDescriptor d;
    EXPECT_EQ(BuildModelDescriptor(&d, &personRecord, 2, 0, sources), c.built);
    // After a failed build the descriptor's fields are not compared; only the return value counts.
    if (!c.built) continue;
    EXPECT_EQ(d.sourceKind, c.source);
    EXPECT_EQ(d.modelId, c.model);
    EXPECT_EQ(d.motionSet, c.motion);
    EXPECT_EQ(d.group, c.group);
    EXPECT_EQ(d.colour, c.colour);
    EXPECT_EQ(d.record, c.flagged ? static_cast<const void*>(&sources.modelInfo) : nullptr);
  }
  // The address of this int was never put in the persons map, so the person lookup fails and the
  // build with it.
  int stranger = 0;
  ModelDescriptor d;
  EXPECT_FALSE(BuildModelDescriptor(&d, &stranger, 0, 0, sources));
}

TEST_F(ModelDescriptorTest, UnitRequestsAreTheDescriptorsOfTable1934) {
  struct Case {
    const char* name;
    u16 chara;
    i16 kind;
    bool flagged;
    u8 requestKind;
    u16 id;
    u16 battleId;
    i8 firstSub, secondSub;
  };
  // Table 1934's colour byte in the fake: 10 + 1934, as a byte.
  constexpr i8 kColour = static_cast<i8>(static_cast<u8>(10 + 1934));
  // 10 + 1934 is 1944, whose low byte is 152; read as an i8 that is -104, the value expected in
  // secondSub. For fixed chara 398 the descriptor's motion set 0 turns into kNone and its group 0
  // into -1.
  const Case cases[] = {
      {"model", 12, SModelCharaRecord::eKIND_MODEL, false, eUNIT_CHARACTER, 500, 7, 0, 0},
      {"model info", 30, SModelCharaRecord::eKIND_MODEL_INFO, false, eUNIT_MODEL_INFO, 502, 7, 5, kColour},
      {"model info with record", 30, SModelCharaRecord::eKIND_MODEL_INFO, true, eUNIT_APPEARANCE, 502, 7, 5, kColour},
      {"special", 380, SModelCharaRecord::eKIND_SPECIAL, false, eUNIT_SPECIAL_MODEL_SET, 9, 7, 0, 0},
      {"fixed 398", 398, SModelCharaRecord::eKIND_FIXED, false, eUNIT_MODEL_INFO, 901, S_UNIT_REQUEST::kNone, -1,
       kColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPerson(c.chara, c.kind);
    sources.modelInfoFlagged = c.flagged ? 502 : 0xFFFFFFFF;
    S_UNIT_REQUEST r = MakeEmptyUnitRequest();
    ASSERT_TRUE(BuildUnitRequest(&r, &personRecord, sources));
    EXPECT_EQ(r.kind, c.requestKind);
    EXPECT_EQ(r.id, c.id);
    EXPECT_EQ(r.battleId, c.battleId);
    EXPECT_EQ(r.firstSub, c.firstSub);
    EXPECT_EQ(r.secondSub, c.secondSub);
    EXPECT_EQ(r.packOffset, 4);  // the body class picks the common layout
    EXPECT_EQ(r.record, c.flagged ? reinterpret_cast<const CCharaLookRecord*>(&sources.modelInfo) : nullptr);
    EXPECT_EQ(r.valid, 1u);
    EXPECT_EQ(r.valid2, 1);
  }

  // The two fixed variants reach the request's variant.
  SetPerson(12, SModelCharaRecord::eKIND_MODEL, 1355, 89);
  S_UNIT_REQUEST r = MakeEmptyUnitRequest();
  ASSERT_TRUE(BuildUnitRequest(&r, &personRecord, sources));
  // The variant of -3 appears here as its unsigned 16-bit pattern, 65536 - 3 = 0xFFFD.
  EXPECT_EQ(r.variant, 0xFFFD);

  // No model, another fixed chara, an unknown kind or a stranger: no request.
  struct NoneCase {
    const char* name;
    u16 chara;
    i16 kind;
  };
  for (NoneCase c : {NoneCase{"no model", 31, SModelCharaRecord::eKIND_NONE}, {"fixed 400", 400, SModelCharaRecord::eKIND_FIXED},
                     {"unknown kind", 32, 9}}) {
    SCOPED_TRACE(c.name);
    SetPerson(c.chara, c.kind);
    r = MakeEmptyUnitRequest();
    // A marker: a refused build must leave the request as it was, so both the 77 and the empty
    // kind have to survive.
    r.id = 77;
    EXPECT_FALSE(BuildUnitRequest(&r, &personRecord, sources));
    EXPECT_EQ(r.id, 77);
    EXPECT_EQ(r.kind, eUNIT_NONE);
  }
  int stranger = 0;
  EXPECT_FALSE(BuildUnitRequest(&r, &stranger, sources));
}

// A unit of a model-info chara whose model is assembled from parts: the
// resource manager hands it to the parts model cache with its group and
// colour, and in the campaign requests the common layout and motion pack of
// its body class.
TEST_F(ModelDescriptorTest, AUnitRecordOfPartsReachesThePartsModelsAndItsBodyClassLayout) {
  ::test::CRequestTestEnvironment resources;
  resources.data.SetModelFlags(310, 700, 0x10000);
  ASSERT_TRUE(resources.Start());
  resources.SetGameMode(0);
  SetPerson(30, SModelCharaRecord::eKIND_MODEL_INFO);
  // Has to follow SetPerson, which fills the models with 500 and up again.
  sources.charas[30].models[2] = 310;  // the person's model choice

  S_UNIT_REQUEST built = MakeEmptyUnitRequest();
  ASSERT_TRUE(BuildUnitRequest(&built, &personRecord, sources));
  // The environment keeps a pointer to this local request, so it must outlive the manager call
  // below.
  resources.worldTables.built = &built;
  ASSERT_TRUE(resources.manager->RequestUnitFromRecord(&personRecord, 2));

  const auto& parts = resources.partsModels.requests;
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].type, 5u);  // the model-info group
  EXPECT_EQ(parts[0].id, 310u);
  EXPECT_EQ(parts[0].variant, static_cast<i8>(static_cast<u8>(10 + 1934)));  // the table's colour
  EXPECT_EQ(parts[0].subKind, 0);
  const S_GAME_RESOURCE_CACHES& caches = resources.manager->GetCaches();
  EXPECT_EQ(::test::PendingIdsOf(caches.battleLayout[0]), std::vector<u32>{115 + 4});  // body class 4
  EXPECT_EQ(::test::PendingIdsOf(caches.motionPack[0]), std::vector<u32>{108 + 4});
  EXPECT_TRUE(resources.manager->IsUnitLoaded(built));
}

TEST_F(ModelDescriptorTest, ThreePersonsGetFixedVariants) {
  struct Case {
    i32 person;
    u16 motion;
    i16 variant;
  };
  // The 6 is the starting value, so a case that expects 6 is one where no exception applies.
  // Person 1437 needs motion 92 and the other two need motion 89; the last two cases swap the
  // motions to show that both parts must match.
  for (Case c : {Case{1437, 92, 0}, {1355, 89, -3}, {1772, 89, -3}, {1355, 92, 6}, {1437, 89, 6}}) {
    SetPerson(12, SModelCharaRecord::eKIND_MODEL, c.person, c.motion);
    ModelDescriptor d;
    d.variant = 6;
    ASSERT_TRUE(BuildModelDescriptor(&d, &personRecord, 0, 0, sources));
    EXPECT_EQ(d.variant, c.variant == 6 ? 0 : c.variant) << c.person << " " << c.motion;  // kind 0 sets 0 first
    // Kind 1 leaves the variant: the exceptions alone change it.
    SetPerson(12, SModelCharaRecord::eKIND_NONE, c.person, c.motion);
    d = {};
    d.variant = 6;
    // A chara without a model does not fill the motion set, so the test supplies the one that the
    // exception is matched against.
    d.motionSet = c.motion;
    ASSERT_TRUE(BuildModelDescriptor(&d, &personRecord, 0, 0, sources));
    EXPECT_EQ(d.variant, c.variant) << c.person << " " << c.motion;
  }
}

TEST_F(ModelDescriptorTest, PersonDescriptorsForPlayableAndCustomCharacters) {
  SPersonModelFacts p;
  p.bodyClass = 6;
  p.weaponClass = 21;
  sources.personsById[12] = p;
  ModelDescriptor d;
  // Person 12 has weapon class 21, which becomes the motion set, and its model is 628 + 12 = 640.
  EXPECT_EQ(BuildPersonModelDescriptor(&d, 3, 12, -3, false, sources), 1u);
  EXPECT_EQ(d.sourceKind, ModelDescriptor::eSOURCE_MODEL_ID);
  EXPECT_EQ(d.modelId, 640);
  EXPECT_EQ(d.motionSet, 21);
  EXPECT_EQ(d.variant, -3);
  EXPECT_EQ(d.bodyClass, 6);
  EXPECT_EQ(d.filled, 1);

  // An equipped weapon class takes precedence over the person's own: 33 replaces 21.
  sources.equippedMode = true;
  d = {};
  (void)BuildPersonModelDescriptor(&d, 3, 12, 0, false, sources);
  EXPECT_EQ(d.motionSet, 33);
  EXPECT_FALSE(sources.equippedMode);  // taken once

  // With the custom flag set, the first number (2) selects everything: weapon kind 40 + 2 = 42,
  // custom index 2 and that unit's custom record.
  d = {};
  (void)BuildPersonModelDescriptor(&d, 2, 69, 1, true, sources);
  EXPECT_EQ(d.sourceKind, ModelDescriptor::eSOURCE_CUSTOM);
  EXPECT_EQ(d.motionSet, 42);
  EXPECT_EQ(d.customIndex, 2);
  EXPECT_EQ(d.record, &sources.customRecord);
  EXPECT_EQ(d.bodyClass, 2);
  EXPECT_EQ(d.modelId, 0);

  // The same chara without the flag: the weapon kind is the fixed 50, the custom index is the
  // chara id 69, and no record is attached.
  d = {};
  (void)BuildPersonModelDescriptor(&d, 2, 69, 1, false, sources);
  EXPECT_EQ(d.motionSet, 50);
  EXPECT_EQ(d.customIndex, 69);
  EXPECT_EQ(d.record, nullptr);
}

}  // namespace
