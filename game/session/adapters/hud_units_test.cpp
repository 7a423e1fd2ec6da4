// The HUD's units and speakers over the battle's records: which hits show the
// target gauge, the name it and the labels show, what the overhead labels
// read of a command, its troop, officer and character, the identity word,
// and the speech block the balloons drive.
#include "game/session/adapters/hud_units.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/event/field/field_points.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/campaign_test_support.h"
#include "game/data/names.h"
#include "game/data/rules_fakes.h"
#include "game/data/text_bank.h"
#include "game/event/cutscene/cutscene_services.h"
#include "game/hud/speech_balloon.h"
#include "game/hud/target_gauge.h"

namespace hud_units_test {
namespace {

struct S_UNIT {
  CTroop troop;
  COfficer officer;
  CAiCommand command;
  std::unique_ptr<CCharacter> character = std::make_unique<CCharacter>();
  S_UNIT() {
    troop.flags = eTF_IN_USE | eTF_LEADER;
    troop.rank = 2;
    troop.officer = &officer;
    command.flags = eACF_LEADER;
    command.inUse = 1;
    command.troop = &troop;
    command.character = character.get();
    character->m_stats.aiCommand = &command;
  }
};

TEST(HudUnits, AHitShowsTheGaugeOnlyForLeadersOfRankedOrMarkedTroopsStillInPlay) {
  IHudUnits* units = adapters::HudUnits();
  struct S_CASE {
    const char* what;
    u64 commandFlags;
    u64 troopFlags;
    u32 rank;
    bool shows;
  };
  const S_CASE cases[] = {
      {"an officer's own troop of rank 3", eACF_LEADER, eTF_IN_USE | eTF_LEADER, 3, true},
      {"an officer's own troop of rank 4", eACF_LEADER, eTF_IN_USE | eTF_LEADER, 4, false},
      {"a marked troop of any rank", eACF_LEADER, eTF_IN_USE | eTF_AREA_CENTRE, 4, true},
      {"a member of the troop", 0, eTF_IN_USE | eTF_LEADER, 1, false},
      {"a leaving command", eACF_LEADER | eACF_LEAVING, eTF_IN_USE | eTF_LEADER, 1, false},
      {"a troop whose leader fell", eACF_LEADER, eTF_IN_USE | eTF_LEADER | eTF_LEADER_FELL, 1, false},
      {"a troop no longer in use", eACF_LEADER, eTF_LEADER, 1, false},
  };
  for (const S_CASE& c : cases) {
    S_UNIT u;
    u.command.flags = c.commandFlags;
    u.troop.flags = c.troopFlags;
    u.troop.rank = c.rank;
    EXPECT_EQ(units->IsGaugeTarget(&u.command), c.shows) << c.what;
  }
  S_UNIT orphan;
  orphan.command.troop = nullptr;
  EXPECT_FALSE(units->IsGaugeTarget(&orphan.command)) << "a command without a troop";
}

TEST(HudUnits, LifeAndLabelsReadTheCommandsCharacterTroopAndOfficer) {
  IHudUnits* units = adapters::HudUnits();
  S_UNIT u;
  u.command.flags = eACF_LEADER | eACF_PLAYER2;
  u.command.work.playerDistanceSq[0] = 250000.0f;
  u.command.work.playerDistanceSq[1] = 90000.0f;
  u.troop.flags |= u64{1} << 10;
  u.troop.troopClass = 3;
  u.officer.state = eOS_IN_USE | eOS_OFFICER_RANK | (u64{1} << 40);  // the high word is no marker flag
  u.officer.tagBits = 0x24;
  CCharacter& c = *u.character;
  c.m_stats.maxLife = 2000;
  c.m_stats.life = 1500;
  c.m_stats.shownLife = 1700;
  c.m_stats.attack = 140;
  c.m_stateA = kCharaStateAVisible | kCharaStateAActive;
  c.m_position = {100.0f, 20.0f, -300.0f, 1.0f};
  c.m_height = 180.0f;
  c.m_scale = 0.5f;

  SHudUnitLife life;
  ASSERT_TRUE(units->ReadLife(&u.command, &life));
  EXPECT_EQ(life.maxLife, 2000);
  EXPECT_EQ(life.life, 1500);
  EXPECT_EQ(life.lifeTrail, 1700);

  SHudLabelUnit label;
  ASSERT_TRUE(units->ReadLabelUnit(&u.command, &label));
  EXPECT_TRUE(label.active);
  EXPECT_EQ(label.flags, u.command.flags);
  EXPECT_EQ(label.characterFlags, c.m_stateA);
  EXPECT_FALSE(label.drawn) << "no model: nothing drawn";
  EXPECT_EQ(label.distanceSq[0], 250000.0f);
  EXPECT_EQ(label.distanceSq[1], 90000.0f);
  EXPECT_EQ(label.troopFlags, static_cast<u32>(u.troop.flags));
  EXPECT_EQ(label.leaderKind, 3u);
  EXPECT_EQ(label.rank, 2u);
  EXPECT_EQ(label.officerFlags, static_cast<u32>(eOS_IN_USE | eOS_OFFICER_RANK));
  EXPECT_EQ(label.markerMask, 0x24u);
  EXPECT_EQ(label.life, 1500);
  EXPECT_EQ(label.maxLife, 2000);
  EXPECT_EQ(label.strength, 140.0f);
  EXPECT_FLOAT_EQ(label.anchor[1], 20.0f + 90.0f) << "raised by the height times the scale";
  EXPECT_EQ(label.position[0], 100.0f);
  EXPECT_EQ(label.position[2], -300.0f);

  u.command.character = nullptr;
  EXPECT_FALSE(units->ReadLife(&u.command, &life));
  EXPECT_FALSE(units->ReadLabelUnit(&u.command, &label));
}

// The cutscene's marker of a character is its command's label unit: the
// command's flag word and low byte, the troop's flags and rank, the
// officer's flag byte 2, ready with troop and character; its anchor the
// label anchor, moved 10 units toward the eye.
TEST(HudUnits, ACharactersCutsceneMarkerIsItsCommandsLabel) {
  ICutsceneMarkerHud* markers = adapters::HudCutsceneMarkers();
  ASSERT_NE(markers, nullptr);
  S_UNIT u;
  u.command.flags = eACF_LEADER | (u64{1} << 8);
  u.troop.flags |= u64{1} << 14;
  u.troop.rank = 5;
  u.officer.state = eOS_IN_USE | (u64{0x04} << 16);  // flag byte 2, bit 2: the short marker
  CCharacter& c = *u.character;
  c.m_position = {100.0f, 20.0f, -300.0f, 1.0f};
  c.m_height = 180.0f;
  c.m_scale = 0.5f;
  SCutsceneMarker marker;
  ASSERT_TRUE(markers->Find(c, &marker));
  EXPECT_EQ(marker.object, &u.command);
  EXPECT_EQ(marker.flags, static_cast<u32>(u.command.flags));
  EXPECT_EQ(marker.flagByte, static_cast<u32>(u.command.flags & 0xFF));
  EXPECT_EQ(marker.unitFlags, static_cast<u32>(u.troop.flags));
  EXPECT_EQ(marker.unitKind, 5u);
  EXPECT_EQ(marker.typeByte, 0x04u);
  EXPECT_TRUE(marker.dataReady);
  orgl::S_FLOAT_VECTOR4 at{};
  ASSERT_TRUE(markers->Anchor(marker, {100.0f, 0.0f, 700.0f, 1.0f}, &at));
  EXPECT_FLOAT_EQ(at.x, 100.0f);
  EXPECT_FLOAT_EQ(at.y, 20.0f + 90.0f);
  EXPECT_FLOAT_EQ(at.z, -290.0f);
  u.command.character = nullptr;
  EXPECT_FALSE(markers->Find(c, &marker)) << "a command without its character";
  c.m_stats.aiCommand = nullptr;
  EXPECT_FALSE(markers->Find(c, &marker)) << "a character without a command has no marker";
}

TEST(HudUnits, WithoutTheBattlesTablesThereAreNoCommandsAndNoOfficers) {
  IHudUnits* units = adapters::HudUnits();
  CAiCommandTable* const saved = g_pAiCommandTable;
  g_pAiCommandTable = nullptr;
  EXPECT_EQ(units->GetCommandCount(), 0u);
  EXPECT_EQ(units->GetCommand(0), nullptr);
  auto table = std::make_unique<CAiCommandTable>();
  g_pAiCommandTable = table.get();
  table->commands[4].inUse = 1;
  EXPECT_EQ(units->GetCommandCount(), kAiCommandCount);
  EXPECT_EQ(units->GetCommand(3), nullptr) << "a free entry";
  EXPECT_EQ(units->GetCommand(4), &table->commands[4]);
  EXPECT_EQ(units->GetCommand(kAiCommandCount), nullptr);
  g_pAiCommandTable = saved;
  const SUiSpriteRecord* icon = nullptr;
  u32 side = 0;
  f32 x = 0, z = 0;
  EXPECT_FALSE(units->GetOfficerTroop(200, &icon, &side, &x, &z));
  EXPECT_EQ(units->GetReferenceValue(0), 100.0f) << "no player command";
  EXPECT_EQ(units->GetPlayerDistance(0, nullptr), 100.0f);
}

// The target gauge drops a unit whose record was reused: every use of a
// slot has its own identity.
TEST(HudUnits, EachUseOfACommandSlotHasItsOwnIdentity) {
  auto table = std::make_unique<CAiCommandTable>();
  CAiCommand* slot = &table->commands[9];
  CountCommandInUse(table.get(), slot);
  const u64 first = adapters::HudUnits()->GetSerial(slot);
  EXPECT_NE(first, 0u);
  slot->inUse = 0;  // released
  CountCommandInUse(table.get(), slot);
  const u64 second = adapters::HudUnits()->GetSerial(slot);
  EXPECT_NE(second, first);
  EXPECT_NE(second, 0u);
}

// The gauge over the battle's own records: a hit on a ranked officer shows
// its life; the gauge ends at once when the command's slot is taken by
// another unit, and keeps running while the unit only loses life.
TEST(HudUnits, TheTargetGaugeFollowsTheHitUnitUntilItsSlotIsReused) {
  auto table = std::make_unique<CAiCommandTable>();
  S_UNIT u;
  CAiCommand& slot = table->commands[20];
  slot.flags = u.command.flags;
  slot.troop = &u.troop;
  slot.character = u.character.get();
  CountCommandInUse(table.get(), &slot);
  u.character->m_stats.maxLife = 1000;
  u.character->m_stats.life = 600;
  IHudUnits* const saved = g_HudServices.units;
  g_HudServices.units = adapters::HudUnits();
  CHudTargetGauge gauge;
  gauge.SetTarget(&slot);
  ASSERT_TRUE(gauge.IsShown());
  EXPECT_EQ(gauge.life, 600.0f);
  u.character->m_stats.life = 450;
  gauge.Update(0.5f);
  EXPECT_TRUE(gauge.IsShown());
  EXPECT_EQ(gauge.life, 450.0f);
  slot.inUse = 0;  // released, and taken again for another unit
  CountCommandInUse(table.get(), &slot);
  gauge.Update(0.1f);
  EXPECT_FALSE(gauge.IsShown());
  g_HudServices.units = saved;
}

// Name parts read "n<part>"; person 5 is "n11 n10", person 12 "n21 n20",
// the scenario's own person 700 "n51 n50"; custom record 1 is the
// player-made character the player named "Rook".
class HudUnitNames : public CampaignTest {
 protected:
  static constexpr u32 kScenario = 40;

  void SetUp() override {
    CampaignTest::SetUp();
    env.source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                     return list == 0 ? "n" + std::to_string(entry) : std::string();
                   }));
    SetPerson(5, 10, 11);
    SetPerson(12, 20, 21);
    SetPerson(700, 50, 51);
    PutField<u16>(File(kScenarioFile), 60 * kScenario + 28, 700);
    LoadAndSetUp();
    custom.persons = {5, kCustomChara, 12, 5};
    std::strncpy(reinterpret_cast<char*>(custom.looks[1].bytes + CCharaLookRecord::kNameOffset), "Rook",
                 CCharaLookRecord::kNameSize);
    g_CampaignServices.customPersons = &custom;
    savedQuery = GetScenarioIdQuery();
    SetScenarioIdQuery([] { return kScenario; });
  }
  void TearDown() override {
    SetScenarioIdQuery(savedQuery);
    CampaignTest::TearDown();
  }
  void SetPerson(u32 person, u16 family, u16 given) {
    PutField<u16>(File(kPersonFile), person * 44 + 4, family);
    PutField<u16>(File(kPersonFile), person * 44 + 6, given);
  }

  CFakeCustomPersons custom;
  ScenarioIdQuery savedQuery = nullptr;
};

// The gauge prints its target's name as the labels and world icons do: the
// officer's own troop by the officer (a player officer's custom person, the
// scenario's own person for a troop standing for it), another troop by its
// own record.
TEST_F(HudUnitNames, TheGaugeNamesTheHitUnitByItsOfficerOrItsTroop) {
  IHudUnits* const saved = g_HudServices.units;
  g_HudServices.units = adapters::HudUnits();
  struct S_CASE {
    const char* what;
    u64 officerState;
    u32 officerPerson;
    u32 forceIndex;
    bool ownTroop;
    u64 troopFlags;
    u32 troopPerson;
    const char* shown;
  };
  constexpr u64 kInUse = eOS_IN_USE;
  const S_CASE cases[] = {
      {"an ordinary officer", kInUse, 5, kOfficerForceNone, true, 0, 5, "n11 n10"},
      {"a player officer named by the player", kInUse | eOS_PLAYER2, 5, 1, true, eTF_PLAYER2, 5, "Rook"},
      {"a player officer whose record names a person", kInUse | eOS_PLAYER1, 5, 2, true, eTF_PLAYER1, 5, "n21 n20"},
      {"an officer whose troop stands for the scenario's person", kInUse, 5, kOfficerForceNone, true,
       eTF_SPECIAL_UNIT, 5, "n51 n50"},
      {"an officer without a person", kInUse, kOfficerPersonNone, kOfficerForceNone, true, 0, 5, ""},
      {"another troop of an officer", kInUse, 5, kOfficerForceNone, false, 0, 12, "n21 n20"},
      {"another troop standing for the scenario's person", kInUse, 5, kOfficerForceNone, false, eTF_SPECIAL_UNIT,
       12, "n51 n50"},
      {"another troop without a person", kInUse, 5, kOfficerForceNone, false, 0, kTroopPersonNone, ""},
  };
  for (const S_CASE& c : cases) {
    S_UNIT u;
    u.officer.state = c.officerState;
    u.officer.person = c.officerPerson;
    u.officer.forceIndex = c.forceIndex;
    // The gauge shows for the officer's own troop, or a marked one.
    u.troop.flags = eTF_IN_USE | (c.ownTroop ? eTF_LEADER : eTF_AREA_CENTRE) | c.troopFlags;
    u.troop.person = c.troopPerson;
    u.troop.force = c.forceIndex;
    if (c.ownTroop) u.officer.firstTroop = &u.troop;
    CHudTargetGauge gauge;
    gauge.SetTarget(&u.command);
    ASSERT_TRUE(gauge.IsShown()) << c.what;
    EXPECT_EQ(std::string(g_HudServices.units->GetDisplayName(gauge.target)), c.shown) << c.what;
  }
  g_HudServices.units = saved;
}

TEST(HudSpeakers, TheBalloonDrivesTheCharactersSpeechAndEndingItClearsTheAisSpeechVector) {
  IHudSpeakers* speakers = adapters::HudSpeakers();
  S_UNIT u;
  CCharacter& c = *u.character;
  c.m_position = {10.0f, 0.0f, 20.0f, 1.0f};
  c.m_height = 160.0f;
  c.m_speech.state = 1;
  c.m_speech.speaking = 1;
  for (f32& v : c.m_stats.speechVector) v = 3.0f;

  SHudSpeaker s;
  ASSERT_TRUE(speakers->GetSpeaker(&c, &s));
  EXPECT_EQ(s.speechState, 1u);
  EXPECT_EQ(s.modelHeight, 160.0f);
  EXPECT_EQ(s.position[2], 20.0f);
  EXPECT_FALSE(s.hasModel);
  EXPECT_FALSE(speakers->GetSpeaker(nullptr, &s));

  speakers->SetSpeechTimer(&c, 2.5f);
  EXPECT_EQ(c.m_speech.timer, 2.5f);
  speakers->EndSpeech(&c, 8.0f);
  EXPECT_EQ(c.m_speech.timer, 0.0f);
  EXPECT_EQ(c.m_speech.cooldown, 8.0f);
  EXPECT_EQ(c.m_speech.speaking, 0);
  EXPECT_EQ(c.m_speech.state, 2u);
  for (f32 v : c.m_stats.speechVector) EXPECT_EQ(v, 0.0f);
}

// A balloon over a real character: the character's timer counts with the
// balloon's, and the line's end leaves it finished with the cooldown.
TEST(HudSpeakers, ABalloonsLineRunsOnTheCharactersSpeechBlock) {
  IHudSpeakers* const saved = g_HudServices.speakers;
  g_HudServices.speakers = adapters::HudSpeakers();
  S_UNIT u;
  CCharacter& c = *u.character;
  c.m_speech.state = 1;
  c.m_speech.speaking = 1;
  CSpeechBalloon balloon;
  balloon.character = &c;
  balloon.SetText("Forward!");
  balloon.textState = CMenuFadePanel::kShown;
  balloon.displayTimer = 0.5f;
  balloon.AdvanceReveal(0.25f);
  EXPECT_FLOAT_EQ(c.m_speech.timer, 0.25f);
  EXPECT_EQ(c.m_speech.state, 1u);
  balloon.AdvanceReveal(0.3f);
  EXPECT_EQ(c.m_speech.timer, 0.0f);
  EXPECT_EQ(c.m_speech.speaking, 0);
  EXPECT_EQ(c.m_speech.state, 2u);
  EXPECT_EQ(balloon.displayTimer, -1.0f);
  g_HudServices.speakers = saved;
}


// The world icons' people: a command in use, without the removed and hidden
// flags, with a character that is on and has a model, of another side than
// the viewer's (2 without a player force, as here).
TEST(HudWorldIcons, PeopleAreTheCommandsPassingTheLayersTests) {
  IHudWorldIconSource* source = adapters::HudWorldIcons();
  CAiCommandTable* const saved = g_pAiCommandTable;
  auto table = std::make_unique<CAiCommandTable>();
  g_pAiCommandTable = table.get();
  CCharaModelSet model;
  struct S_CASE {
    const char* what;
    u64 flags;
    u64 characterState;
    bool hasModel;
    bool listed;
  };
  const S_CASE cases[] = {
      {"a side-0 command with a model", 1, 0, true, true},
      {"a side-1 command", 2, 0, true, true},
      {"a command of the viewer's side 2", 0, 0, true, false},
      {"a removed command (bit 20)", 1 | u64{1} << 20, 0, true, false},
      {"a hidden command (bit 6)", 1 | 0x40, 0, true, false},
      {"a hidden command (bit 8)", 1 | 0x100, 0, true, false},
      {"a character switched off (bit 50)", 1, u64{1} << 50, true, false},
      {"a character without a model", 1, 0, false, false},
  };
  for (const S_CASE& c : cases) {
    S_UNIT u;
    table->commands[7] = CAiCommand{};
    CAiCommand& command = table->commands[7];
    command.inUse = 1;
    command.flags = c.flags;
    command.character = u.character.get();
    command.work.playerDistanceSq[0] = 400.0f;
    command.work.playerDistanceSq[1] = 100.0f;
    u.character->m_stateA = c.characterState;
    u.character->m_bodyVisual.modelSet = c.hasModel ? &model : nullptr;
    u.character->m_position = {10.0f, 20.0f, 30.0f, 1.0f};
    u.character->m_height = 90.0f;
    SHudPersonCandidate p;
    EXPECT_EQ(source->GetPerson(7, &p), c.listed) << c.what;
    if (!c.listed) continue;
    EXPECT_EQ(p.distanceSq, 100.0f) << "the viewer of side 2 takes the nearer player";
    EXPECT_FLOAT_EQ(p.anchor[1], 20.0f + 90.0f);
    EXPECT_EQ(p.kind, 0u) << "no person kind is read";
    u.character->m_bodyVisual.modelSet = nullptr;
  }
  SHudPersonCandidate free;
  EXPECT_FALSE(source->GetPerson(8, &free)) << "a free entry";
  g_pAiCommandTable = nullptr;
  EXPECT_EQ(source->GetPersonCount(), 0u);
  g_pAiCommandTable = saved;
}

TEST(HudWorldIcons, WithoutAFieldPointListThereAreNoSites) {
  IHudWorldIconSource* source = adapters::HudWorldIcons();
  CFieldPointList* const saved = g_pFieldPointList;
  g_pFieldPointList = nullptr;
  SHudSiteCandidate s;
  EXPECT_EQ(source->GetSiteCount(), 0u);
  EXPECT_FALSE(source->GetSite(0, &s));
  g_pFieldPointList = saved;
}

}  // namespace
}  // namespace hud_units_test
