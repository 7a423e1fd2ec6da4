#include "game/event/field/person_talk.h"

#include "game/battle/state/officer_record.h"

bool ReadOfficerPersonTalk(const COfficer* officer, SFieldPersonTalk* out) {
  // A suspend record restores these words from a save: each is bounded.
  if (!officer) return false;
  const auto message = [](u32 line) { return line <= kPersonTalkLastMessage ? line : SFieldPersonTalk::kNoMessage; };
  SFieldPersonTalk talk;
  // A role past 18 is none: the person is no talk target, its balloon still shows.
  talk.role = officer->voiceKind <= kPersonTalkRoles ? officer->voiceKind : 0;
  talk.greeting = message(officer->voiceLines[0]);
  talk.secondMessage = message(officer->voiceLines[1]);
  talk.refusal = message(officer->voiceLines[2]);
  talk.farewell = message(officer->voiceLines[3]);
  talk.balloonMessage = message(officer->voiceLines[4]);
  talk.specialWord = officer->word220;
  const i32 index = officer->personIndexRecord;
  talk.personIndex = index >= 0 && index < kPersonTalkIndexRecords ? index : -1;
  *out = talk;
  return true;
}
