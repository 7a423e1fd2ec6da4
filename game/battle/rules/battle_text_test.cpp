/*
 * Checks the battle text manager by building small event and line files in memory, loading them
 * and comparing each fetched text, number and map reference with an exact expectation. The fixture
 * replaces the game's name sources with fakes whose output follows from their arguments, and fills
 * an officer table whose records each stand for one case of naming or marking. Formatter cases
 * call the static functions directly, while fetch cases first load a bank or the line blocks.
 * Since names, officers and counters are reached through globals, SetUp must install them before a
 * text is expanded and TearDown clears them again.
 */
#include "game/battle/rules/battle_text.h"

#include <cstring>
#include <string>
#include <vector>

#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

using Bytes = std::vector<u8>;
using ::test::BuildEventFile;
using ::test::BuildLineFile;
using ::test::BuildTextList;

// Names by rule so that each case can state its exact output: person p is
// "Gp Fp", a force's player "Player<f>", chara c "Chara<c>".
void FakePersonName(u32 person, u32 part, char* out, u32 size) {
  const std::string p = std::to_string(person);
  // The + binds before the ?:, so person 100 gives "G100" for part 1, "F100" for part 2 and "G100
  // F100" otherwise.
  const std::string s = part == 1 ? "G" + p : part == 2 ? "F" + p : "G" + p + " F" + p;
  std::snprintf(out, size, "%s", s.c_str());
}
void FakePlayerName(u32 force, u32 part, char* out, u32 size) {
  // The g or f prefix makes the requested part visible; other parts give the bare "Player2".
  std::snprintf(out, size, "%sPlayer%u", part == 1 ? "g" : part == 2 ? "f" : "", force);
}
void FakeCharaName(u32 chara, char* out, u32 size) { std::snprintf(out, size, "Chara%u", chara); }
// Texts 51 and 52 are what [FS] prints for the two sides, 140 stands in for a message's third text
// when only a second is given, and 141 is what [PY] prints without a character. Other numbers give
// an empty string, not null.
const char* FakeGeneralText(u32 n) {
  switch (n) {
    case 51: return "Allies";
    case 52: return "Enemies";
    case 140: return "Continue";
    case 141: return "Nobody";
    default: return "";
  }
}
bool FakeLargePoint(u32 point, u32, char* out, u32 size) {
  std::snprintf(out, size, "Fort%u", point);
  return true;
}
bool FakeSmallPoint(u32 point, u32, char* out, u32 size) {
  std::snprintf(out, size, "Gate%u", point);
  return true;
}

// Builds the expected form of a coloured name: 12, the colour, the text, 16. The cases use 24 for
// side 0, 25 for side 1 and 27 for places and counters.
std::string C(u8 colour, const std::string& s) { return std::string("\x0c") + char(colour) + s + "\x10"; }

class BattleTextTest : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    SBattleRulesServices& s = g_BattleRulesServices;
    namesFake.personName = FakePersonName;
    namesFake.playerName = FakePlayerName;
    namesFake.charaName = FakeCharaName;
    namesFake.generalText = FakeGeneralText;
    namesFake.largePointName = FakeLargePoint;
    namesFake.smallPointName = FakeSmallPoint;
    namesFake.forceGroupName = [](u32 n) -> const char* { return n == 0 ? "North" : n == 1 ? "South" : "West"; };
    // Decides the colour of a [PT] name: group 0 is on list 0 and comes out in colour 24, group 2
    // is on list 1 and comes out in 25, and a group on neither list (-1) stays uncoloured.
    namesFake.scenarioGroupListOf = [](u32 n) -> i32 { return n == 2 ? 1 : n == 0 ? 0 : -1; };
    namesFake.sideName = [](u32 side, bool) -> const char* { return side ? "Raiders" : "Guard"; };
    // Persons 300 and 301 are the only ones outside group 0; officers 31 and 30 carry them for the
    // kind 3 lines.
    test::PersonsFake(s).personGroup = [](u32 person) -> u32 { return person == 300 ? 200 : person == 301 ? 2 : 0; };

    officers = CreateOfficerTable(&env.mainHeap);
    ASSERT_NE(officers, nullptr);
    g_pOfficerTable = officers;
    Officer(12, 100, 1);
    Officer(20, 100, 1);  // shares officer 12's person
    Officer(13, 101, 0);
    // A defeated officer is still named, but gets a map reference only after [DEATH].
    Officer(14, 102, 1).state |= eOS_DEFEATED;
    // This person is named through the player name source: the formatter cases expect "Player0",
    // not "G1439 F1439".
    Officer(15, 1439, 0);
    // With a force index set, the name comes from that force's player, so "Player2" is expected
    // rather than person 103.
    Officer(16, 103, 0).forceIndex = 2;
    Officer(17, 100, 1).state |= eOS_WITHDRAWN;  // not eligible for a marker
    Officer(30, 301, 0);
    Officer(31, 300, 0);
    g_pForceTable = &forces;
    ASSERT_TRUE(::test::InstallBattleTextManager(&env.mainHeap));
    ASSERT_TRUE(::test::InstallBattleEventHudState(&env.mainHeap));
    // The formatter reaches this through refs[2]: Format sets it to 3, so [AG][0002] prints
    // counter 3, which is "30".
    g_pBattleEventHudState->Data().counters[3] = 30;
  }
  // Undoes SetUp in reverse. The global pointers are cleared before the officer table is
  // destroyed, and the base TearDown runs last because the table and both managers were made from
  // env.mainHeap.
  void TearDown() override {
    ::test::RemoveBattleEventHudState();
    ::test::RemoveBattleTextManager();
    EXPECT_EQ(g_pBattleTextManager, nullptr);
    g_pOfficerTable = nullptr;
    g_pForceTable = nullptr;
    DestroyOfficerTable(officers);
    RulesTest::TearDown();
  }

  // Overwrites the state and clears the force, so each record starts as a plain officer in use.
  // The returned reference lets SetUp add one deviation, such as a defeat flag.
  COfficer& Officer(u32 index, u32 person, u32 side) {
    COfficer& o = *officers->Get(index);
    o.state = eOS_IN_USE;
    o.person = person;
    o.side = side;
    o.forceIndex = kOfficerForceNone;
    return o;
  }

  struct Formatted {
    std::string text;
    SMapRefList refs;
  };
  // Expands one text with a fixed context: [AG][0000] names officer 13, [AG][0002] prints counter
  // 3, and the other references stay at -1 and print nothing.
  Formatted Format(const char* source, bool dropNewlines = false) {
    char buffer[256];
    SBattleTextContext ctx;
    ctx.refs[0] = 13;
    ctx.refs[2] = 3;
    ctx.dropNewlines = dropNewlines;
    ctx.out = {buffer, sizeof(buffer)};
    EXPECT_EQ(CBattleTextManager::FormatText(source, ctx), 1u);
    // The buffer is local, so its text is copied into the returned string here.
    return {buffer, ctx.mapRefs};
  }

  // One bank made of the given sections.
  void LoadOneBank(const std::vector<Bytes>& sections, const std::vector<SDialogueRecord>& dialogues = {}) {
    // Allocating frees earlier banks, so the test starts from a single empty bank 0.
    ASSERT_TRUE(g_pBattleTextManager->AllocBanks(1));
    const Bytes file = BuildEventFile(sections, dialogues);
    // `file` dies at the end of this helper; later fetches work because LoadBank copies what it
    // needs.
    ASSERT_TRUE(g_pBattleTextManager->LoadBank(file, 0));
  }

  COfficerTable* officers = nullptr;
  CForceTable forces;
};

std::vector<SMapRef> Refs(const SMapRefList& l) { return {l.refs, l.refs + l.count}; }
// Kind is 2 for an officer, 3 for a large point and 4 for a small point; the last three fields are
// expected to be zero.
SMapRef Ref(u32 id, u32 kind) { return {id, kind, 0, 0, 0}; }

TEST_F(BattleTextTest, FormatterExpandsMarkUp) {
  // Slot 0 has a character and slot 1 has none, so [PY][0000] gives "Chara7" and [PY][0001] gives
  // "Nobody".
  g_BattleGlobals.playerCharacterIds[0] = 7;
  g_BattleGlobals.playerCharacterIds[1] = kBattleCharaNone;
  struct Case {
    const char* source;
    std::string out;
    std::vector<SMapRef> refs;
  };
  // Naming officer 12 marks officer 20 as well, since both carry person 100; officer 17 does too
  // but is withdrawn. A modifier covers only the next name: after [FIRST], officer 12 is "G100"
  // while officer 13 is again "G101 F101". [NF] keeps the name but adds no reference, and a
  // repeated reference is listed once. An unknown, malformed or unclosed tag ends the text, so
  // "ab[XX][0001]cd" leaves "ab".
  const Case cases[] = {
      {"plain text", "plain text", {}},
      {"\xC3\xA9[CP][0012]!", "\xC3\xA9" + C(25, "G100 F100") + "!", {Ref(12, 2), Ref(20, 2)}},
      {"[FIRST][CP][0012] [CP][0013]", C(25, "G100") + " " + C(24, "G101 F101"), {Ref(12, 2), Ref(20, 2), Ref(13, 2)}},
      {"[FAMILY][CP][0013]", C(24, "F101"), {Ref(13, 2)}},
      {"[CP][0015][CP][0016]", C(24, "Player0") + C(24, "Player2"), {Ref(15, 2), Ref(16, 2)}},
      {"[CP][0099]x", "x", {}},  // no such officer in battle: no name, no marker
      {"[NF][PL][0003]", C(27, "Fort3"), {}},
      {"[PL][0003][PL][0003]", C(27, "Fort3") + C(27, "Fort3"), {Ref(3, 3)}},
      {"[GT][0004]", C(27, "Gate4"), {Ref(4, 4)}},
      {"[CP][0014]", C(25, "G102 F102"), {}},
      {"[DEATH][CP][0014][CP][0014]", C(25, "G102 F102") + C(25, "G102 F102"), {Ref(14, 2)}},
      {"ab[XX][0001]cd", "ab", {}},
      {"ab[CP]0012cd", "ab", {}},
      {"ab[CP][00", "ab", {}},
      {"ab[NEVERCLOSED", "ab", {}},
      {"[SD][0001] [SD][0002]", C(25, "Raiders") + " ???", {}},
      {"[PT][0000][PT][0002][PT][0005]", C(24, "North") + C(25, "West") + "West", {}},
      {"[FS][0000][FS][0001][FS][0002]", C(24, "Allies") + C(25, "Enemies"), {}},
      {"[PY][0000] [PY][0001] [PY][0004]", C(24, "Chara7") + " " + C(24, "Nobody") + " " + C(24, "Nobody"), {}},
      {"[FIRST][UT][0200] [UT][1930]", C(24, "G200") + " " + C(24, "Player1"), {}},
      {"[AG][0002] [AG][0000]", C(27, "30") + " " + C(24, "G101 F101"), {Ref(13, 2)}},
      {"[AG][0001][DE][0001][WL][0001][QP][0001]|", "|", {}},
      {"one\xEF\xBC\xA0two", "one", {}},
      {"a\nb", "a\nb", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Formatted f = Format(c.source);
    EXPECT_EQ(f.text, c.out);
    EXPECT_EQ(Refs(f.refs), c.refs);
  }
  // Newlines go both inside and at the end of the text; the last table case shows them kept by
  // default.
  EXPECT_EQ(Format("a\nb\n", true).text, "ab");
}

// With two player forces, argument 1 marks only the leader of force 1, while argument 9, beyond
// the count, marks the leaders of both, force 0's first.
TEST_F(BattleTextTest, PlayerTagMarksTheLeadersOfPlayerForces) {
  g_BattleGlobals.playerForceCount = 2;
  forces.forces[0].leader = officers->Get(13);
  forces.forces[1].leader = officers->Get(12);
  EXPECT_EQ(Refs(Format("[PY][0001]").refs), (std::vector<SMapRef>{Ref(12, 2)}));
  EXPECT_EQ(Refs(Format("[PY][0009]").refs), (std::vector<SMapRef>{Ref(13, 2), Ref(12, 2)}));
}

// Points 0 to 16 are all named, but the reference list holds 16, so point 16 gets no marker.
TEST_F(BattleTextTest, SeventeenthReferenceIsDroppedButItsNameStays) {
  std::string source;
  std::string expected;
  for (u32 i = 0; i < 17; ++i) {
    char tag[16];
    std::snprintf(tag, sizeof(tag), "[GT][%04u]", i);
    source += tag;
    expected += C(27, "Gate" + std::to_string(i));
  }
  // The 17 coloured names take 143 bytes, so the buffer never cuts the text and only the reference
  // limit is tested.
  char buffer[512];
  SBattleTextContext ctx;
  ctx.out = {buffer, sizeof(buffer)};
  CBattleTextManager::FormatText(source.c_str(), ctx);
  EXPECT_EQ(std::string(buffer), expected);
  // An assertion that stops the test, because refs[15] means something only if the list is full.
  ASSERT_EQ(ctx.mapRefs.count, 16u);
  EXPECT_EQ(ctx.mapRefs.refs[15], Ref(15, 4));
}

TEST_F(BattleTextTest, OutputIsCutToTheCallersBuffer) {
  char buffer[12];
  std::memset(buffer, 'x', sizeof(buffer));
  SBattleTextContext ctx;
  // The context is told of 8 bytes in a buffer of 12, so a write past the given size would show in
  // buffer[8]. Seven characters and the terminator fit.
  ctx.out = {buffer, 8};
  CBattleTextManager::FormatText("abc[CP][0012]defghij", ctx);
  EXPECT_EQ(std::strlen(buffer), 7u);
  EXPECT_EQ(buffer[8], 'x');
  std::memset(buffer, 'x', sizeof(buffer));
  ctx.out = {buffer, 0};  // no room at all: nothing written
  CBattleTextManager::FormatText("abc", ctx);
  EXPECT_EQ(buffer[0], 'x');
}

TEST_F(BattleTextTest, MessagesSplitIntoTheirParts) {
  struct Case {
    const char* text;
    i32 n1, n2;
    const char* main;
    const char* second;  // null: no second part
    const char* third;
    std::vector<i32> numbers;
    i32 voice;
  };
  const std::vector<i32> none = {0, -1, -1, -1, -1, -1, -1};
  // Up to two leading bracketed numbers come first, then up to five parts split by the mark: main,
  // second, third, a number list and a voice. A second part without a third gives "Continue" as
  // the third. An unclosed leading number leaves the main text empty, yet the fetch succeeds. A
  // number list without its closing > is ignored as a whole, and a list of eight keeps its first
  // seven.
  const Case cases[] = {
      {"[3][7]Hold\xEF\xBC\xA0" "Fall back", 3, 7, "Hold", "Fall back", "Continue", none, -1},
      {"Just one", 0, 0, "Just one", nullptr, "", none, -1},
      {"[12Broken", 0, 0, "", nullptr, "", none, -1},
      {"a\xEF\xBC\xA0" "b\xEF\xBC\xA0" "c\xEF\xBC\xA0<4|9>\xEF\xBC\xA0" "120", 0, 0, "a", "b", "c",
       {4, 9, -1, -1, -1, -1, -1}, 120},
      {"a\xEF\xBC\xA0" "b\xEF\xBC\xA0" "c\xEF\xBC\xA0<4|9\xEF\xBC\xA0" "DummyVoice", 0, 0, "a", "b", "c", none, -1},
      {"a\xEF\xBC\xA0" "b\xEF\xBC\xA0" "c\xEF\xBC\xA0<1|2|3|4|5|6|7|8>", 0, 0, "a", "b", "c", {1, 2, 3, 4, 5, 6, 7}, -1},
  };
  std::vector<std::string> texts;
  for (const Case& c : cases) texts.push_back(c.text);
  LoadOneBank({{}, {}, BuildTextList(texts), {}, {}});
  for (u32 i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text);
    char main[128], second[128], third[128];
    // Built anew for each case, since a fetch can null second.text and so lose the caller's
    // pointer.
    SBattleTextMessage m;
    m.entry = i;
    m.main = {main, sizeof(main)};
    m.second = {second, sizeof(second)};
    m.third = {third, sizeof(third)};
    ASSERT_EQ(g_pBattleTextManager->FetchMessage(m, 0), 1u);
    EXPECT_EQ(m.number1, c.n1);
    EXPECT_EQ(m.number2, c.n2);
    EXPECT_STREQ(main, c.main);
    if (c.second) {
      ASSERT_NE(m.second.text, nullptr);
      EXPECT_STREQ(second, c.second);
    } else {
      EXPECT_EQ(m.second.text, nullptr);
    }
    EXPECT_STREQ(third, c.third);
    EXPECT_EQ(std::vector<i32>(m.numbers, m.numbers + 7), c.numbers);
    EXPECT_EQ(m.voice, c.voice);
  }
}

TEST_F(BattleTextTest, MessageCarriesTheMainTextsMarkersAndFailsBeyondItsSection) {
  // Both parts hold a tag, but only the main text's point 2 is listed; point 1 in the second part
  // is named without a marker.
  LoadOneBank({{}, {}, BuildTextList({"Go [PL][0002]\xEF\xBC\xA0[GT][0001]"}), {}, {}});
  char main[64], second[64], third[64] = "keep";
  SBattleTextMessage m;
  m.main = {main, sizeof(main)};
  m.second = {second, sizeof(second)};
  m.third = {third, sizeof(third)};
  ASSERT_EQ(g_pBattleTextManager->FetchMessage(m, 0), 1u);
  EXPECT_EQ(Refs(m.mapRefs), (std::vector<SMapRef>{Ref(2, 3)}));
  EXPECT_EQ(std::string(second), C(27, "Gate1"));

  // The successful fetch wrote to `third`, so it is refilled here to show that a failed one leaves
  // the caller's buffer alone.
  std::strcpy(third, "keep");
  m.entry = 1;
  EXPECT_EQ(g_pBattleTextManager->FetchMessage(m, 0), 0u);
  // Bank 1 does not exist, as only one was allocated.
  EXPECT_EQ(g_pBattleTextManager->FetchMessage(m, 1), 0u);
  EXPECT_STREQ(third, "keep");
}

TEST_F(BattleTextTest, NumberedSpeakerAndDialogueLines) {
  const SDialogueRecord d = {1, 4, 120, {5, 6, 7, 8}};
  LoadOneBank({BuildTextList({"0042[CP][0012] ahead\xEF\xBC\xA0" "3", "0007quiet"}),
               BuildTextList({"[1203]Hello\xEF\xBC\xA0" "120", "[5]", "no speaker"}), {},
               BuildTextList({"[9]Line one"}), {}},
              {d, d});
  char buffer[128];
  SBattleTextContext ctx;
  ctx.out = {buffer, sizeof(buffer)};
  ASSERT_EQ(g_pBattleTextManager->FetchNumberedLine(ctx, 0), 1u);
  EXPECT_EQ(ctx.lineNumber, 42);
  // The number after the mark comes back raised by 3325: 3 gives 3328 here, and 2 gives 3327 in
  // GeneralLinesByKind.
  EXPECT_EQ(ctx.extraNumber, 3328);
  EXPECT_EQ(std::string(buffer), C(25, "G100 F100") + " ahead");
  ctx.entry = 1;
  ASSERT_EQ(g_pBattleTextManager->FetchNumberedLine(ctx, 0), 1u);
  EXPECT_EQ(ctx.lineNumber, 7);
  // The context is reused, so 0 shows that a line without a mark resets the 3328 of the previous
  // fetch.
  EXPECT_EQ(ctx.extraNumber, 0);

  SSpeakerLine line;
  line.out = {buffer, sizeof(buffer)};
  ASSERT_TRUE(g_pBattleTextManager->FetchSpeakerLine(line, 0));
  EXPECT_EQ(line.speaker, 1203u);
  EXPECT_STREQ(buffer, "Hello");
  EXPECT_EQ(line.voice, 120);
  line.entry = 1;
  EXPECT_FALSE(g_pBattleTextManager->FetchSpeakerLine(line, 0));  // empty after the number
  line.entry = 2;
  ASSERT_TRUE(g_pBattleTextManager->FetchSpeakerLine(line, 0));
  // A line without a leading bracket still succeeds, with speaker 0 and its whole text.
  EXPECT_EQ(line.speaker, 0u);
  EXPECT_EQ(line.voice, -1);
  line.entry = 0;
  // The same entry number now reads section 3 instead of section 1.
  ASSERT_TRUE(g_pBattleTextManager->FetchDialogueLine(line, 0));
  EXPECT_EQ(line.speaker, 9u);
  EXPECT_STREQ(buffer, "Line one");

  ASSERT_EQ(g_pBattleTextManager->GetDialogueRecordCount(0), 2u);
  EXPECT_EQ(g_pBattleTextManager->GetDialogueRecord(1, 0)->person, 120u);
  // Index 2 equals the count, so it is the first one out of range.
  EXPECT_EQ(g_pBattleTextManager->GetDialogueRecord(2, 0), nullptr);
}

TEST_F(BattleTextTest, DialogueTableKeepsAtMost512Records) {
  std::vector<SDialogueRecord> many(600, SDialogueRecord{1, 2, 3, {}});
  LoadOneBank({{}, {}, {}, {}, {}}, many);
  EXPECT_EQ(g_pBattleTextManager->GetDialogueRecordCount(0), kDialogueRecordMax);
}

TEST_F(BattleTextTest, MalformedEventFilesAreRefused) {
  const Bytes good = BuildEventFile({BuildTextList({"0001a"}), {}, BuildTextList({"msg"}), {}, {}}, {});
  // Takes the file by value, so each case damages its own copy in one 32-bit word and `good` stays
  // intact.
  auto put = [](Bytes f, u32 at, u32 v) {
    std::memcpy(f.data() + at, &v, 4);
    return f;
  };
  const u32 size = u32(good.size());
  u32 table = 0;
  // The header keeps an offset and a size for each of the five sections from byte 20 on, so
  // section 2 has its offset at 36 and its size at 40, and the table offset follows at 20 + 5 * 8
  // = 60.
  std::memcpy(&table, good.data() + 60, 4);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"short header", Bytes(good.begin(), good.begin() + 40)},
      {"section beyond the file", put(good, 20 + 16, size)},
      {"negative section offset", put(good, 20 + 16, 0x80000000u)},
      {"section size overflow", put(good, 24 + 16, 0xFFFFFFF0u)},
      {"table beyond the file", put(good, 60, size - 2)},
      {"negative table offset", put(good, 60, 0xFFFFFFFFu)},
      {"too many records", put(good, table, 3)},
      {"negative record count", put(good, table, 0x80000000u)},
  };
  ASSERT_TRUE(g_pBattleTextManager->AllocBanks(1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading the good file first gives the bank a message to lose, so the empty fetch below shows
    // that the refusal cleared it.
    ASSERT_TRUE(g_pBattleTextManager->LoadBank(good, 0));
    EXPECT_FALSE(g_pBattleTextManager->LoadBank(c.file, 0));
    char main[32];
    SBattleTextMessage m;
    m.main = {main, sizeof(main)};
    EXPECT_EQ(g_pBattleTextManager->FetchMessage(m, 0), 0u);  // the refused bank is left empty
  }
  EXPECT_FALSE(g_pBattleTextManager->LoadBank(good, 1));
}

TEST_F(BattleTextTest, MalformedTextListsGiveNoText) {
  Bytes list = BuildTextList({"fine", "bad offset", "unterminated"});
  const u32 badOffset = u32(list.size()) + 5;
  // Entries are 8 bytes each after the 4-byte count, so this is the offset of entry 1. It now
  // points five bytes past the list's end.
  std::memcpy(list.data() + 4 + 8, &badOffset, 4);
  list.back() = 'x';  // the last text loses its terminator
  Bytes huge = BuildTextList({"a"});
  // At 8 bytes an entry this count needs 2^33 bytes, which would wrap to 0 in 32 bits and seem to
  // fit.
  const u32 count = 0x40000000;
  std::memcpy(huge.data(), &count, 4);
  LoadOneBank({{}, {}, list, huge, {}});
  char main[32];
  SBattleTextMessage m;
  m.main = {main, sizeof(main)};
  // Entry 0 is undamaged and still reads: one bad entry does not spoil the rest of its list.
  EXPECT_EQ(g_pBattleTextManager->FetchMessage(m, 0), 1u);
  for (u32 entry : {1u, 2u, 3u}) {
    m.entry = entry;
    EXPECT_EQ(g_pBattleTextManager->FetchMessage(m, 0), 0u) << entry;
  }
  SSpeakerLine line;
  line.out = {main, sizeof(main)};
  // Below the claimed count, but its record would start at 4 + 5 * 8 = 44, beyond this one-text
  // list.
  line.entry = 5;
  EXPECT_FALSE(g_pBattleTextManager->FetchDialogueLine(line, 0));
}

TEST_F(BattleTextTest, GeneralLinesByKind) {
  // Kind 3 keeps one list for each person group; only lists 2 and 111 get text here.
  std::vector<Bytes> groups(113);
  groups[2] = BuildTextList({"Mine\xEF\xBC\xA0" "77"});
  groups[111] = BuildTextList({"Last group"});
  const Bytes file = BuildLineFile({BuildTextList({"0012[AG][0001] won [CP][0012]\xEF\xBC\xA0" "2"}),
                                    BuildTextList({"[DC][0020][WA][0000][SD][0000]"}),
                                    BuildTextList({"0003[FIRST]x"}), ::test::BuildListOfLists(groups)});
  ASSERT_TRUE(g_pBattleTextManager->LoadLineBlocks(file));

  char buffer[128];
  SBattleLineRequest r;
  r.out = {buffer, sizeof(buffer)};
  // Argument 1 is what [AG][0001] prints in a general line, in place of an officer reference. The
  // [CP] tag that follows adds nothing.
  r.args[1] = "Winner";
  ASSERT_TRUE(g_pBattleTextManager->FetchLine(r));
  EXPECT_STREQ(buffer, "Winner won ");
  EXPECT_EQ(r.lineNumber, 12);
  EXPECT_EQ(r.extraNumber, 3327);
  EXPECT_TRUE(r.argUsed[1]);
  EXPECT_FALSE(r.argUsed[0]);

  r.kind = 1;
  r.args[0] = "zero";
  ASSERT_TRUE(g_pBattleTextManager->FetchLine(r));
  EXPECT_EQ(std::string(buffer), "zero" + C(24, "Guard"));
  // A kind 1 line without a mark gives -1, where FetchNumberedLine gives 0.
  EXPECT_EQ(r.extraNumber, -1);

  r.kind = 2;
  ASSERT_TRUE(g_pBattleTextManager->FetchLine(r));
  EXPECT_STREQ(buffer, "");  // no modifier tags in the general lines
  EXPECT_EQ(r.lineNumber, 3);

  r.kind = 3;
  r.officer = 30;  // person group 2
  ASSERT_TRUE(g_pBattleTextManager->FetchLine(r));
  EXPECT_STREQ(buffer, "Mine");
  // For kind 3 the number after the mark is returned as it stands, in lineNumber, without the
  // shift seen in extraNumber.
  EXPECT_EQ(r.lineNumber, 77);
  r.officer = 31;  // group byte 200 reads list 111
  ASSERT_TRUE(g_pBattleTextManager->FetchLine(r));
  EXPECT_STREQ(buffer, "Last group");
  // One past the last officer index, 143; the fetch fails instead of falling back to `person`.
  r.officer = 144;
  EXPECT_FALSE(g_pBattleTextManager->FetchLine(r));
  r.officer = -1;
  r.person = 5;  // group 0: an empty list
  EXPECT_FALSE(g_pBattleTextManager->FetchLine(r));
  r.kind = 0;
  r.entry = 1;
  EXPECT_FALSE(g_pBattleTextManager->FetchLine(r));
}

TEST_F(BattleTextTest, MalformedLineFilesAreRefused) {
  const Bytes good = BuildLineFile({BuildTextList({"0001a"}), {}, {}, {}});
  Bytes beyond = good;
  const u32 off = u32(good.size());
  // Moves a block's offset to the end of the file, so its bytes would lie outside.
  std::memcpy(beyond.data() + 4, &off, 4);
  EXPECT_FALSE(g_pBattleTextManager->LoadLineBlocks(beyond));
  EXPECT_FALSE(g_pBattleTextManager->LoadLineBlocks(Bytes(good.begin(), good.begin() + 20)));
  // An empty file is accepted and changes nothing. As no good file was loaded before, the fetch
  // below still finds no line.
  EXPECT_TRUE(g_pBattleTextManager->LoadLineBlocks({}));
  char buffer[32];
  SBattleLineRequest r;
  r.out = {buffer, sizeof(buffer)};
  EXPECT_FALSE(g_pBattleTextManager->FetchLine(r));
}

TEST_F(BattleTextTest, BriefingMarksTheArgumentsItsLineUses) {
  const Bytes file = BuildLineFile({{}, {}, BuildTextList({"0000[AG][0000] holds [AG][0008]", "0000[AG][0001]"}), {}});
  ASSERT_TRUE(g_pBattleTextManager->LoadLineBlocks(file));
  // Officers become arguments 0 to 7 and the point argument 8, so [AG][0000] is officer 13 and
  // [AG][0008] is "Fort6". Officer 12, argument 2, is not used by the line and gets no reference.
  const SBriefingGroup group = {0, {13, 255, 12, 256, 257, 255, 255, 255}, 6};
  char buffer[128];
  SBattleLineRequest r;
  r.out = {buffer, sizeof(buffer)};
  ASSERT_TRUE(g_pBattleTextManager->FormatBriefing(r, group));
  EXPECT_EQ(std::string(buffer), C(24, "G101 F101") + " holds " + C(27, "Fort6"));
  EXPECT_EQ(Refs(r.mapRefs), (std::vector<SMapRef>{Ref(13, 2), Ref(6, 3)}));
  const SBriefingGroup second = {1, {13, 255, 12, 255, 255, 255, 255, 255}, 255};
  ASSERT_TRUE(g_pBattleTextManager->FormatBriefing(r, second));
  EXPECT_STREQ(buffer, "");
  // The request still held two references from the first briefing, so 0 shows that the list is
  // filled anew.
  EXPECT_EQ(r.mapRefs.count, 0u);
}

TEST_F(BattleTextTest, NamesOfMissingRecordsAndSides) {
  char buffer[32];
  CBattleTextManager::GetOfficerName({buffer, sizeof(buffer)}, 144, true, false, false);
  EXPECT_STREQ(buffer, "???");
  // Side 3 does not exist; the placeholder comes without colour codes although colour was asked
  // for.
  CBattleTextManager::GetSideName({buffer, sizeof(buffer)}, 3, true, true);
  EXPECT_STREQ(buffer, "???");
  CBattleTextManager::FormatOfficerName({buffer, sizeof(buffer)}, nullptr, true, false, false);
  EXPECT_STREQ(buffer, "");
  namesFake.largePointName = nullptr;  // no stage map
  CBattleTextManager::GetLargePointName({buffer, sizeof(buffer)}, 2, 0);
  EXPECT_STREQ(buffer, "");
}

TEST(BattleTextHelpers, VoiceNumberAndColour) {
  struct Case {
    const char* in;
    const char* cut;
    i32 voice;
  };
  const Case cases[] = {
      {"no mark", "no mark", -1},
      {"say\xEF\xBC\xA0" "120", "say", 120},
      {"say\xEF\xBC\xA0" "DummyVoice", "say", -1},
  };
  for (const Case& c : cases) {
    // ReadVoiceNumber cuts the text in place, so it needs a writable copy of the literal.
    char text[32];
    std::strcpy(text, c.in);
    EXPECT_EQ(ReadVoiceNumber(text), c.voice) << c.in;
    EXPECT_STREQ(text, c.cut);
  }
  char text[8] = "abcdef";
  WrapColour({text, sizeof(text)}, 25);
  // Of the 8 bytes, three go to the control codes and one to the terminator, which leaves four for
  // the text: "abcdef" is cut to "abcd", with the closing code kept.
  EXPECT_EQ(std::string(text), std::string("\x0c\x19" "abcd\x10"));
}

}  // namespace
