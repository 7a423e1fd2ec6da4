// A person's talk words as its officer record carries them, each at its
// bound: the role 1-18 (any other is none), messages up to 856, the person
// index one of 204.
#include "game/event/field/person_talk.h"

#include <gtest/gtest.h>

#include "game/battle/state/officer_record.h"

namespace {

constexpr u32 kNone = SFieldPersonTalk::kNoMessage;

TEST(PersonTalk, TheOfficerRecordsWordsAreTheTalkWordsWithinTheirBounds) {
  struct Case {
    const char* what;
    u32 voiceKind;
    u32 line;
    i32 personIndex;
    u32 role;
    u32 message;
    i32 index;
  };
  // Columns are the record's input (voiceKind, line, personIndex), then the expected role, message
  // and index. Rows sit on both sides of each limit: 18 and 19, 856 and 857, 203 and 204.
  const Case cases[] = {
      {"the last message and person", 18, 856, 203, 18, 856, 203},
      {"a message past the last", 1, 857, 0, 1, kNone, 0},
      {"no message", 7, kOfficerVoiceNone, -1, 7, kNone, -1},
      {"a person past the table", 3, 12, 204, 3, 12, -1},
      {"role 0: no talk target, its words kept", 0, 12, 5, 0, 12, 5},
      {"a role past 18: none", 19, 12, 5, 0, 12, 5},
      {"a wild role from a save", 0xFFFFFFFF, 12, 5, 0, 12, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COfficer officer;
    officer.voiceKind = c.voiceKind;
    // The same value goes into all five lines, so one row checks the message bound on every talk
    // field.
    for (u32 i = 0; i < 5; ++i) officer.voiceLines[i] = c.line;
    // A sixth line the reader does not use; the special word must come from word220 (77), not from
    // here.
    officer.voiceLines[5] = 40;
    officer.word220 = 77;
    officer.personIndexRecord = c.personIndex;
    SFieldPersonTalk talk;
    ASSERT_TRUE(ReadOfficerPersonTalk(&officer, &talk));
    EXPECT_EQ(talk.role, c.role);
    for (const u32 m : {talk.greeting, talk.secondMessage, talk.refusal, talk.farewell, talk.balloonMessage})
      EXPECT_EQ(m, c.message);
    EXPECT_EQ(talk.specialWord, 77u);
    EXPECT_EQ(talk.personIndex, c.index);
    // The reader never assigns the offer or the follow-up, so these two checks rest on the
    // defaults of SFieldPersonTalk.
    EXPECT_GT(talk.offerIndex, 127u) << "no offer";
    EXPECT_EQ(talk.followUp, kNone);
  }
  // Each line in its place.
  COfficer officer;
  officer.voiceKind = 5;
  // Distinct values 100 to 105 expose swapped lines, which the equal values in the table cannot.
  for (u32 i = 0; i < 6; ++i) officer.voiceLines[i] = 100 + i;
  SFieldPersonTalk talk;
  ASSERT_TRUE(ReadOfficerPersonTalk(&officer, &talk));
  EXPECT_EQ(talk.greeting, 100u);
  EXPECT_EQ(talk.secondMessage, 101u);
  EXPECT_EQ(talk.refusal, 102u);
  EXPECT_EQ(talk.farewell, 103u);
  EXPECT_EQ(talk.balloonMessage, 104u);
  EXPECT_FALSE(ReadOfficerPersonTalk(nullptr, &talk));
}

}  // namespace
