#pragma once
// Test set-up of the scenario event system: the rules' fixture in game
// mode 0 with the battle managers, and writers of scenario text blocks and
// the line file's person-group block.
#include <string>
#include <vector>

#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/state/officer_record.h"

namespace test {

// A text list: u32 count, {u32 0, u32 offset} per text, then the texts.
inline std::vector<u8> BuildScenarioTextList(const std::vector<std::string>& texts) {
  std::vector<u8> b;
  Append<u32>(b, u32(texts.size()));
  b.resize(4 + 8 * texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    PutWord(b, 4 + 8 * i, 0);
    PutWord(b, 8 + 8 * i, u32(b.size()));
    b.insert(b.end(), texts[i].begin(), texts[i].end());
    b.push_back(0);
  }
  return b;
}

// A list of lists: u32 count, {u32 0, u32 offset} per sub-list, then each.
inline std::vector<u8> BuildScenarioListOfLists(const std::vector<std::vector<std::string>>& lists) {
  std::vector<u8> b;
  Append<u32>(b, u32(lists.size()));
  b.resize(4 + 8 * lists.size());
  for (size_t i = 0; i < lists.size(); ++i) {
    PutWord(b, 4 + 8 * i, 0);
    PutWord(b, 8 + 8 * i, u32(b.size()));
    const std::vector<u8> sub = BuildScenarioTextList(lists[i]);
    b.insert(b.end(), sub.begin(), sub.end());
  }
  return b;
}

// The line file: a 4-byte word, four {offset, size} pairs, the blocks.
inline std::vector<u8> BuildScenarioLineFile(const std::vector<std::vector<u8>>& blocks) {
  std::vector<u8> b(36);
  for (size_t k = 0; k < 4 && k < blocks.size(); ++k) {
    PutWord(b, 4 + 8 * k, u32(b.size()));
    PutWord(b, 8 + 8 * k, u32(blocks[k].size()));
    b.insert(b.end(), blocks[k].begin(), blocks[k].end());
  }
  return b;
}

// An event file whose scenario text blocks A-D are the given bytes.
inline std::vector<u8> WithSceneBlocks(std::vector<u8> file, const std::vector<std::vector<u8>>& blocks) {
  for (size_t k = 0; k < 4 && k < blocks.size(); ++k) {
    if (blocks[k].empty()) continue;
    PutWord(file, 20 + 8 * k, u32(file.size()));
    PutWord(file, 24 + 8 * k, u32(blocks[k].size()));
    file.insert(file.end(), blocks[k].begin(), blocks[k].end());
  }
  return file;
}

class ScenarioTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    ASSERT_TRUE(CreateBattleManagers(&env.mainHeap));
    g_BattleGlobals.gameMode = 0;
    g_pOfficerTable->SetCount(12);
  }
  void TearDown() override {
    CScenarioEventSystem::Destroy();
    DestroyBattleManagers();
    RulesTest::TearDown();
  }
  CScenarioEventSystem* Make(const std::vector<std::vector<EventSpec>>& sets, u32 capacity = 128) {
    CScenarioEventSystem::Destroy();
    if (!CScenarioEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {capacity, 10, 64})) return nullptr;
    files.clear();
    for (const auto& events : sets) files.push_back(BuildEventFixture(events));
    std::vector<std::span<const u8>> spans(files.begin(), files.end());
    CScenarioEventSystem* s = GetScenarioEventSystem();
    return s->SetUp(spans) ? s : nullptr;
  }
  COfficer* Officer(u32 i, u64 bits = 0, u32 person = 600) {
    COfficer* o = g_pOfficerTable->Get(i);
    o->state = eOS_IN_USE | bits;
    o->person = person;
    o->dirty = 0;
    return o;
  }

  std::vector<std::vector<u8>> files;
};

}  // namespace test
