// Sets scenario texts up from arbitrary bytes, read both as an event file
// (blocks A-D) and as the line file (its four blocks): every fetch stays
// inside the copied blocks, and a person line is copied terminated into its
// buffer.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/rules/scenario_text_test_support.h"
#include "game/battle/state/officer_record.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "tools/testing/fuzz.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

// Game data and officers shared by all inputs. A failed set-up aborts, as fuzzing without the
// tables would pass while checking nothing.
struct TextFuzzWorld {
  CGameDataTestEnvironment env;
  TextFuzzWorld() {
    AddMinimalGameData(env.source);
    // Persons 1-4 in groups 1, 50, 111 and 200 (read as 111).
    const u8 groups[] = {1, 50, 111, 200};
    for (u32 p = 0; p < 4; ++p) PutField<u8>(env.source.Get(7479), 44 * (p + 1) + 26, groups[p]);
    if (!LoadGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap)) std::abort();
    g_pOfficerTable->SetCount(4);
    // Officers 0-3 stand for persons 1-4, so a lookup by officer reaches the same groups as one by
    // row.
    for (u32 i = 0; i < 4; ++i) {
      COfficer* o = g_pOfficerTable->Get(i);
      o->state = eOS_IN_USE;
      o->person = i + 1;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TextFuzzWorld world;
  const std::span<const u8> bytes(data, size);
  CScenarioTextData texts;
  // The parity of the size picks set 0 or 1, so both get filled over many inputs while the other
  // stays empty.
  texts.SetUpSet(size % 2, bytes);
  texts.SetUpCommon(bytes);
  // Set 2 does not exist, and 40 indexes run past short lists, so refusals are exercised too.
  // strlen and the last byte of each record (15 of 16, 3 of 4) make an overrun show up under a
  // sanitizer.
  for (u32 set = 0; set < 3; ++set)
    for (u32 n = 0; n < 40; ++n) {
      if (const char* t = texts.GetSceneTextA(n, set)) (void)std::strlen(t);
      if (const char* t = texts.GetSceneTextC(n, set)) (void)std::strlen(t);
      if (const u8* r = texts.GetSceneRecordB(n, set)) (void)r[15];
      if (const u8* r = texts.GetSceneRecordD(n, set)) (void)r[3];
    }
  char buffer[24];
  for (u32 line = 0; line < 6; ++line)
    for (u32 who = 0; who < 6; ++who) {
      std::memset(buffer, 'x', sizeof buffer);
      SPersonLineRequest r{.block = 3, .line = line, .personRow = who, .buffer = buffer, .bufferSize = sizeof buffer};
      // This holds for who = 5 alone, which asks for officer 0.
      if (who >= 5) r.officer = who - 5;
      const bool found = FetchPersonKindLine(texts, r);
      // The buffer is filled with 'x' beforehand, so a zero byte in it can only come from the
      // fetch. A line reported as found must be terminated and not empty.
      if (!std::memchr(buffer, 0, sizeof buffer) && found) std::abort();
      if (found && buffer[0] == 0) std::abort();
    }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::string>> groups(112);
  // Groups 1 and 111 are the ones persons 1, 3 and 4 read, so the seeds reach real lines from the
  // start.
  groups[1] = {"line one\xEF\xBC\xA0" "12", "two"};
  groups[111] = {"capped", "", "DummyVoice\xEF\xBC\xA0" "DummyVoice"};
  const std::vector<u8> people = ::test::BuildScenarioListOfLists(groups);
  std::vector<u8> file = ::test::BuildScenarioLineFile(
      {::test::BuildScenarioTextList({"a"}), {}, ::test::BuildScenarioTextList({"c", "d"}), people});
  std::vector<u8> events = ::test::WithSceneBlocks(
      ::test::BuildEventFixture({}), {::test::BuildScenarioTextList({"a0", "a1"}), std::vector<u8>(32, 1),
                                      ::test::BuildScenarioTextList({"c0"}), std::vector<u8>(4, 2)});
  return {file, events};
}
