#include "game/data/names.h"

#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/text_bank.h"

namespace {

ScenarioIdQuery s_scenarioIdQuery = nullptr;

constexpr u32 kSubstitutedPerson = 15;
constexpr u16 kSubstitutePart = 27;

// Appends `text` to the terminated string in out, cutting at the buffer's end.
void Append(char* out, u32 outSize, const char* text) {
  if (outSize == 0) return;
  const std::size_t used = std::strlen(out);
  const std::size_t room = outSize - 1 - used;
  std::size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(out + used, text, n);
  out[used + n] = 0;
}

void Write(char* out, u32 outSize, const char* text) {
  if (outSize == 0) return;
  out[0] = 0;
  Append(out, outSize, text);
}

}  // namespace

void SetScenarioIdQuery(ScenarioIdQuery query) { s_scenarioIdQuery = query; }

u32 GetCurrentScenarioId() { return s_scenarioIdQuery ? s_scenarioIdQuery() : kScenarioNone; }

u16 ApplyNameSubstitution(u16 part) {
  const S_SCENARIO_RECORD* scenario = g_ScenarioTable.GetRecord(GetCurrentScenarioId());
  if (!scenario || !(scenario->flags & kScenarioFlagNameSubstitution)) return part;
  const S_PERSON_RECORD* person = g_PersonTable.GetRecord(kSubstitutedPerson);
  return person && person->familyName == part ? kSubstitutePart : part;
}

const char* GetNamePartText(u32 part, u32 form) {
  if (part >= kNamePartCount) return kInvalidName;
  return g_MainTextBank.GetText(form == 0 ? 0 : 1, part);
}

void GetFamilyNamePart(const S_PERSON_RECORD* record, char* out, u32 outSize, bool subst, u32 form) {
  u16 family = record->familyName;
  if (family >= kNamePartCount) return Write(out, outSize, kInvalidName);
  if (subst) family = ApplyNameSubstitution(family);
  Write(out, outSize, GetNamePartText(family, form));
}

void GetGivenNamePart(const S_PERSON_RECORD* record, char* out, u32 outSize, u32 form) {
  if (record->familyName >= kNamePartCount) return Write(out, outSize, kInvalidName);
  Write(out, outSize, GetNamePartText(record->givenName, form));
}

void FormatPersonName(const S_PERSON_RECORD* record, char* out, u32 outSize, bool subst, u32 form) {
  u16 family = record->familyName;
  const u16 given = record->givenName;
  if (family >= kNamePartCount) return Write(out, outSize, kInvalidName);
  Write(out, outSize, "");
  if (given != family) {
    Append(out, outSize, GetNamePartText(given, form));
    Append(out, outSize, " ");
  }
  if (subst) family = ApplyNameSubstitution(family);
  Append(out, outSize, GetNamePartText(family, form));
}
