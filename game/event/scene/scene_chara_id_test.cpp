// Scene character ids: the ranges, the index remap, officers, equipment
// models, visual specs, bone followers and the event scene's resolver.
#include "game/event/scene/scene_chara_id.h"

#include <gtest/gtest.h>

#include <map>

#include "game/battle/battle_param_tables.h"

namespace {

// Persons' default models are 1000 + p, current models 2000 + p.
class FakeCharaTables final : public ISceneCharaTables {
 public:
  i32 FindModelRecord(u32 id) override { return Find(records, id); }
  // Records 1000-1255: kinds 0-255, any a file may hold.
  u8 GetModelRecordKind(u32 index) override { return static_cast<u8>(index < 1000 ? index % 7 : index - 1000); }
  i32 FindVisual(u32 id) override { return Find(visuals, id); }
  i32 FindPerson(u32 id) override { return Find(persons, id); }
  i32 FindSpecial(u32 id) override { return Find(specials, id); }
  u8 GetFollowerKind(u32 k) override { return followerKinds.count(k) ? followerKinds[k] : 2; }
  u16 GetOfficerPerson(u32 m) override { return officers.count(m) ? officers[m] : 65535; }
  i8 GetRosterVariant(u32 person) override { return rosterVariants.count(person) ? rosterVariants[person] : 0; }
  u32 GetPlayerPerson(u32 slot) override { return players[slot]; }
  u16 GetCurrentModel(u32 person) override { return static_cast<u16>(2000 + person); }
  u16 GetDefaultModel(u32 person) override { return static_cast<u16>(1000 + person); }
  bool IsModelSwitchSet() override { return modelSwitch; }
  u32 CollectGroupEntries(u32 group, const ModelEntry* out[kMaxGroupEntries]) override {
    if (group != equipGroup) return 0;
    out[0] = &otherEntry;
    out[1] = &equipEntry;
    return 2;
  }
  bool GetEquipItem(u32 person, u32 slot, u32* item) override {
    if (person != equipGroup || slot >= equipItems.size()) return false;
    *item = equipItems[slot];
    return true;
  }
  bool GetItemElement(u32 item, u32* element) override {
    if (!itemElements.count(item)) return false;
    *element = itemElements[item];
    return true;
  }

  std::map<u32, i32> records{{1500, 40}, {5000, 7}, {6999, 785}};
  std::map<u32, i32> visuals{{1500, 300}};
  std::map<u32, i32> persons{{3, 3}, {90, 70}};
  std::map<u32, i32> specials{{3150, 12}};
  std::map<u32, u8> followerKinds{{5, 1}, {58 + 10, 1}, {12, 1}};
  std::map<u32, u16> officers{{788, 12}, {790, 14}, {400, 5}};
  std::map<u32, i8> rosterVariants{{14, -1}};
  u32 players[2] = {30, 31};
  bool modelSwitch = false;
  u32 equipGroup = 20;
  ModelEntry otherEntry{};
  ModelEntry equipEntry{};
  std::vector<u32> equipItems{363, 363, 77};
  std::map<u32, u32> itemElements{{77, 2}};

 private:
  static i32 Find(const std::map<u32, i32>& m, u32 id) {
    const auto it = m.find(id);
    return it == m.end() ? -1 : it->second;
  }
};

class SceneCharaIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.otherEntry.models[0] = 11;
    t.equipEntry.models[0] = 73;
    t.equipEntry.models[2] = 1437;
  }
  FakeCharaTables t;
};

TEST_F(SceneCharaIdTest, RangesResolveToPersonsOrGenericRecords) {
  struct Case {
    u16 id;
    u32 variantFlag;
    u32 generic;
    u16 value;
  };
  const Case cases[] = {
      {3, 0, 0, 1003},             // person list position 3
      {90, 0, 0, 1011},            // position 70: folded by 59
      {4, 0, 0, 65535},            // not in the person list
      {100, 0, 0, 1060},           // index 59 -> 60
      {102, 0, 0, 1059},           // index 61 -> 59
      {103, 0, 0, 62},             // index 62: no remap, the index itself
      {136 + 552 + 5, 0, 0, 1005},  // 552-622 reduced
      {1500, 0, 1, 40},            // model record index, generic
      {2999, 0, 1, 65535},         // no such record
      {5000, 0, 1, 7},
      {6999, 0, 1, 785},
      {3150, 0, 1, 12},            // special list
      {3151, 0, 1, 65535},
      {3700, 0, 0, 1012},          // officer 788 -> person 12
      {3702, 0, 0, 790},           // officer 790: negative roster variant
      {3300, 0, 0, 388},           // officer without a person
      {3200 + 50, 0, 1, 65535},    // 3200-3299 are record ids
      {7000, 0, 0, 1438},          // model 73 of group 20, element 2: 1437 reads as 1438
  };
  for (const Case& c : cases) {
    u32 generic = 9;
    u16 value = 0;
    ResolveSceneCharaId(&generic, &value, c.id, c.variantFlag, t);
    EXPECT_EQ(generic, c.generic) << c.id;
    EXPECT_EQ(value, c.value) << c.id;
  }
}

TEST_F(SceneCharaIdTest, PlayerPersonsAndSwitchesTakeTheCurrentModel) {
  EXPECT_EQ(GetSceneCharaModelId(30, 0, t), 1030);
  EXPECT_EQ(GetSceneCharaModelId(30, 1, t), 2030);
  EXPECT_EQ(GetSceneCharaModelId(29, 1, t), 1029);
  t.modelSwitch = true;
  EXPECT_EQ(GetSceneCharaModelId(29, 0, t), 2029);
}

TEST(SceneCharaRemap, IndexTable) {
  const std::pair<u32, u32> cases[] = {{0, 0},   {58, 58}, {59, 60}, {60, 68}, {61, 59}, {62, 70},
                                       {63, 70}, {64, 61}, {70, 67}, {71, 70}, {552, 0}, {611, 60},
                                       {628, 0}, {698, 67}, {699, 70}, {551, 70}};
  for (const auto& [in, out] : cases) EXPECT_EQ(RemapSceneCharaIndex(in), out) << in;
}

TEST_F(SceneCharaIdTest, EquipmentModelNeedsAnElementedItemAndPlayerWithTheFlag) {
  EXPECT_EQ(ResolveEquipModelId(73, 0, t), 1438u);
  EXPECT_EQ(ResolveEquipModelId(74, 0, t), 74u);  // no group holds it
  // With the variant flag only the players' groups count.
  EXPECT_EQ(ResolveEquipModelId(73, 1, t), 73u);
  t.players[1] = 20;
  EXPECT_EQ(ResolveEquipModelId(73, 1, t), 1438u);
  // Slot value 64 also accepts group 56.
  t.equipGroup = 56;
  t.players[1] = 64;
  EXPECT_EQ(ResolveEquipModelId(73, 1, t), 1438u);
  // Groups above 66 keep the model.
  t.equipGroup = 67;
  EXPECT_EQ(ResolveEquipModelId(73, 0, t), 73u);
  t.equipGroup = 20;
  t.itemElements.clear();
  EXPECT_EQ(ResolveEquipModelId(73, 0, t), 73u);  // plain item
  t.itemElements[77] = 65534;
  EXPECT_EQ(ResolveEquipModelId(73, 0, t), 73u);  // element "none" gives the base model
  t.equipItems = {363, 363};
  EXPECT_EQ(ResolveEquipModelId(73, 0, t), 73u);  // nothing equipped
}

TEST_F(SceneCharaIdTest, VisualSpecAndBoneFollowers) {
  SceneCharaVisualSpec spec;
  GetSceneCharaVisualSpec(&spec, 1500, 40, -1, t);
  EXPECT_EQ(spec.kind, 40u % 7);
  EXPECT_EQ(spec.visual, 300u);
  EXPECT_EQ(spec.variant, 0u);
  GetSceneCharaVisualSpec(&spec, 5000, 7, 3, t);
  EXPECT_EQ(spec.visual, 1612u);  // not in the visual list
  EXPECT_EQ(spec.variant, 3u);
  GetSceneCharaVisualSpec(&spec, 3150, 12, -1, t);
  EXPECT_EQ(spec.kind, 6u);  // specials keep the empty spec
  EXPECT_EQ(spec.visual, 1612u);
  // Kinds past the last route and indexes past the visual list from the
  // data are the empty spec's words.
  struct SCase {
    u32 record;
    i32 visual;
    u32 kind, index;
  };
  for (const SCase c : {SCase{1005, 1611, 5, 1611}, SCase{1006, 1612, 6, 1612}, SCase{1007, 1613, 6, 1612},
                        SCase{1255, 0x7FFFFFFF, 6, 1612}}) {
    SCOPED_TRACE(c.record);
    t.visuals[1600] = c.visual;
    GetSceneCharaVisualSpec(&spec, 1600, c.record, -1, t);
    EXPECT_EQ(spec.kind, c.kind);
    EXPECT_EQ(spec.visual, c.index);
  }

  const std::pair<u32, bool> followers[] = {{5, true},    {6, false}, {872, true}, {400, true},
                                            {788, true},  {389, false}, {59, false}, {1217, false}};
  for (const auto& [id, has] : followers) EXPECT_EQ(HasSceneCharaBoneFollowers(id, t), has) << id;
}

TEST_F(SceneCharaIdTest, EventSceneResolverUsesTheInstalledTables) {
  EXPECT_EQ(ResolveEventSceneChara(1500, 65535, 0).kind, EventResolvedChara::kModel);  // no tables: plain
  g_pSceneCharaTables = &t;
  const EventResolvedChara generic = ResolveEventSceneChara(1500, 65535, 0);
  EXPECT_EQ(generic.kind, EventResolvedChara::kCharacter);
  EXPECT_EQ(generic.id, 40);
  EXPECT_EQ(generic.spec.model, 300u);
  EXPECT_EQ(generic.spec.variant, 0u);
  const EventResolvedChara person = ResolveEventSceneChara(3, 0, 0);
  EXPECT_EQ(person.kind, EventResolvedChara::kModel);
  EXPECT_EQ(person.id, 1003);
  EXPECT_EQ(ResolveEventSceneChara(4, 0, 0).kind, EventResolvedChara::kNone);
  EXPECT_EQ(ResolveEventSceneChara(65535, 0, 0).kind, EventResolvedChara::kNone);
  g_pSceneCharaTables = nullptr;
}

}  // namespace
