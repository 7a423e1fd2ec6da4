/*
 * Runs the name writers against made-up data files and a fake custom person service. The fixture
 * writes known part numbers into the file images and a text bank whose strings spell out list and
 * entry, so an expected string shows which parts were picked. Each test calls LoadAndSetUp itself,
 * after any further file edits and before the first name is read. Tests that need substitution or
 * the scenario's own person then make scenario 40 current.
 */
#include "game/data/names.h"

#include <cstring>
#include <string>

#include "game/data/campaign_data.h"
#include "game/data/campaign_test_support.h"
#include "game/data/roster_data.h"
#include "game/data/rules_fakes.h"
#include "game/data/text_bank.h"

namespace {

constexpr u32 kSubstScenario = 40;

// Holds the fake service and the current-scenario helper that the tests share.
class Names : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    // Entry 10 reads "n10" in list 0 and "N10" in list 1, so the letter's case tells which form
    // was used. Further lists are left empty.
    env.source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                     return list <= 1 ? std::string(list == 0 ? "n" : "N") + std::to_string(entry) : std::string();
                   }));
    SetPerson(5, 10, 11);
    SetPerson(12, 20, 21);
    SetPerson(15, 40, 41);
    SetPerson(16, 40, 42);  // shares person 15's family part
    SetPerson(700, 50, 51);
    SetPerson(kCustomPersonShown, 60, 61);
    // Scenario records are 60 bytes, so record 40 starts at byte 2400. The value 0x02 sets flag
    // bit 1, which turns the substitution on.
    File(kScenarioFile)[60 * kSubstScenario] = 0x02;
    PutField<u16>(File(kScenarioFile), 60 * kSubstScenario + 28, 700);  // the scenario's own person
    PutField<u16>(File(kCharaFile), 44 * 16 + 40, 300);  // chara 16's title
    // Every other chara gets 65535, the mark for no title; a lower value would append a name part
    // to its name.
    for (u32 c = 0; c < kCharaRecordCount; ++c) {
      if (c != 16) PutField<u16>(File(kCharaFile), 44 * c + 40, 65535);
    }
    // Record 0 takes its name from its look, records 1 and 3 name ordinary persons, and record 2
    // names an id past the person table.
    custom.persons = {kCustomChara, 12, 1934, 5};
    Rename(custom.looks[0], "Rook");
    g_CampaignServices.customPersons = &custom;
  }
  // Person records are 44 bytes with the family part at byte 4 and the given part at 6: person 5's
  // are at 224 and 226. This edits the file image, so it has to come before LoadAndSetUp.
  void SetPerson(u32 person, u16 family, u16 given) {
    PutField<u16>(File(kPersonFile), person * 44 + 4, family);
    PutField<u16>(File(kPersonFile), person * 44 + 6, given);
  }
  static void Rename(CCharaLookRecord& look, const char* name) {
    // strncpy fills the rest of the field with zeros, so nothing of a longer earlier name remains.
    std::strncpy(reinterpret_cast<char*>(look.bytes + CCharaLookRecord::kNameOffset), name, CCharaLookRecord::kNameSize);
  }
  template <typename Writer>
  static std::string Written(Writer writer) {
    char out[64];
    // The '#' filler makes a writer that leaves the buffer alone or forgets the terminator show up
    // in the comparison.
    std::memset(out, '#', sizeof(out));
    writer(out, static_cast<u32>(sizeof(out)));
    return out;
  }

  CFakeCustomPersons custom;
  CTestScenario scenario;
};

TEST_F(Names, DisplayNamesByPersonId) {
  // Family 2000 is the first value out of range; the given part 7 is valid, so the family part
  // alone has to cause the invalid name.
  SetPerson(1933, 2000, 7);
  LoadAndSetUp();
  struct S_CASE {
    u32 person;
    bool subst;
    const char* expected;
  };
  const S_CASE cases[] = {
      {5, false, "n11 n10"},
      {1934, false, "???"},
      {static_cast<u32>(-1), false, "???"},
      {kCustomPersonShown, false, "Rook"},  // shown as custom person 1929
      {1929, false, "Rook"},                // a look record's name
      {1930, false, "n21 n20"},             // names person 12
      {1931, false, "???"},                 // names the generic person
      {1932, false, "n11 n10"},
      {1933, false, "???"},                 // a family part of 2000
  };
  for (const S_CASE& c : cases) {
    EXPECT_EQ(Written([&](char* out, u32 size) { GetPersonDisplayName(c.person, out, size, c.subst, 0); }), c.expected)
        << c.person;
  }
}

TEST_F(Names, PartsByPersonIdAndOfCustomRecords) {
  LoadAndSetUp();
  EXPECT_EQ(Written([](char* o, u32 s) { GetPersonFamilyName(5, o, s, false, 1); }), "N10");
  EXPECT_EQ(Written([](char* o, u32 s) { GetPersonGivenName(5, o, s, 0); }), "n11");
  EXPECT_EQ(Written([](char* o, u32 s) { GetPersonFamilyName(1930, o, s, false, 1); }), "n20")
      << "custom records use form 0";
  EXPECT_EQ(Written([](char* o, u32 s) { GetPersonGivenName(1929, o, s, 0); }), "Rook");
  EXPECT_EQ(Written([](char* o, u32 s) { GetPersonGivenName(1934, o, s, 0); }), "???");
  EXPECT_EQ(Written([](char* o, u32 s) { GetCustomFullName(4, o, s, false); }), "???");
  g_CampaignServices.customPersons = nullptr;
  EXPECT_EQ(Written([](char* o, u32 s) { GetCustomFamilyName(1, o, s, false); }), "???")
      << "no records without the service";
}

TEST_F(Names, CharaNamesTitlesAndTheScenarioSubstitution) {
  LoadAndSetUp();
  // A name different from custom record 0's "Rook", so the check below shows that the custom
  // chara's name comes from the roster and not from that record.
  Rename(g_RosterData.m_look, "Ilse");
  auto forScenario = [](u32 chara, u32 scenario) {
    return Written([&](char* o, u32 s) { GetPersonNameForScenario(chara, o, s, scenario, 0); });
  };
  EXPECT_EQ(Written([](char* o, u32 s) { GetPersonName(kCustomChara, o, s, false, 0); }), "Ilse");
  EXPECT_EQ(Written([](char* o, u32 s) { GetPersonName(5, o, s, false, 1); }), "N11 N10");
  // Scenario 3 asks for substitution, but with none current part 40 stays.
  EXPECT_EQ(forScenario(16, 3), "n42 n40") << "no scenario is current";

  scenario.Set(kSubstScenario);
  EXPECT_EQ(forScenario(15, kScenarioNone), "n41 n27") << "chara 15 follows the current scenario";
  EXPECT_EQ(forScenario(16, kScenarioNone), "n42 n40") << "scenario 365 asks for no substitution";
  // Person 16 shares part 40 with person 15, so its family part becomes 27 too.
  EXPECT_EQ(forScenario(16, 3), "n42 n27");
  EXPECT_EQ(Written([](char* o, u32 s) { GetPersonNameWithTitle(16, o, s, 3, 0); }), "n42 n27n300");
  EXPECT_EQ(Written([](char* o, u32 s) { GetPersonNameWithTitle(5, o, s, 3, 0); }), "n11 n10") << "no title";

  // Six bytes hold five characters and the terminator, so "n42 n27n300" is cut to "n42 n".
  char small[6];
  GetPersonNameWithTitle(16, small, sizeof(small), 3, 0);
  EXPECT_STREQ(small, "n42 n");
}

TEST_F(Names, UnitTroopAndHudNamesPickTheirPerson) {
  LoadAndSetUp();
  // Makes person 700 the scenario's own person, whose name reads "n51 n50".
  scenario.Set(kSubstScenario);
  auto officer = [](u8 state, u64 troopFlags, u32 person, u32 force) {
    S_OFFICER_VIEW view = {};
    view.state = state;
    view.troopFlags = troopFlags;
    view.person = person;
    view.forceIndex = force;
    return Written([&](char* o, u32 s) { GetUnitDisplayName(view, o, s, false, 0); });
  };
  // Force 1 leads to custom record 1 and so to person 12; the officer's own person 5 would read
  // "n11 n10".
  EXPECT_EQ(officer(0x02, 0, 5, 1), "n21 n20") << "a player officer: its force's custom person";
  EXPECT_EQ(officer(0x01, 1ull << 38, 5, 0), "n51 n50") << "the scenario's own person";
  EXPECT_EQ(officer(0x01, 0, 5, 0), "n11 n10");
  EXPECT_EQ(officer(0x01, 0, kCustomPersonShown, 0), "Rook");

  auto troop = [](u64 flags, u32 person, u32 record) {
    const S_TROOP_VIEW view = {flags, person, record};
    return Written([&](char* o, u32 s) { GetTroopDisplayName(view, o, s, false, 0); });
  };
  // 0x08 is bit 3, the highest of the troop's player bits.
  EXPECT_EQ(troop(0x08, 5, 3), "n11 n10") << "custom record 3 names person 5";
  EXPECT_EQ(troop(1ull << 38, 12, 0), "n51 n50");
  EXPECT_EQ(troop(0, 12, 0), "n21 n20");

  const S_TROOP_VIEW shown = {0, kCustomPersonShown, 2};
  const S_TROOP_VIEW scenarioTroop = {1ull << 38, 12, 0};
  auto hud = [](u64 flags, const S_TROOP_VIEW* view, u32 person, u32 record) {
    const S_HUD_UNIT_VIEW entry = {flags, view, g_PersonTable.GetRecord(person), record};
    return Written([&](char* o, u32 s) { GetHudUnitDisplayName(entry, o, s, false, 0); });
  };
  // The player bit is tested first, so the troop's person 1439 doesn't matter.
  EXPECT_EQ(hud(0x01, &shown, 5, 1), "n21 n20") << "a player unit: its custom record";
  // Neither the entry's record 1 nor the troop's record 2 would give "Rook", so this shows that
  // record 0 is used.
  EXPECT_EQ(hud(0, &shown, 5, 1), "Rook") << "person 1439's troop: custom record 0";
  EXPECT_EQ(hud(0x08, &scenarioTroop, 5, 0), "n51 n50");
  EXPECT_EQ(hud(0, &scenarioTroop, 5, 0), "n11 n10") << "bit 3 of the entry is needed too";
  // Person 1934 has no record, so the entry carries a null person.
  EXPECT_EQ(hud(0, nullptr, 1934, 0), "???");
}

}  // namespace
