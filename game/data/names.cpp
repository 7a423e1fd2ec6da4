/*
 * Builds person names as text in the caller's buffer. The entry points for persons, charas and
 * battle units narrow a request down to a person record or a custom record, and the part writers
 * then fetch the text from g_MainTextBank. Custom persons pass through WriteCustomName, which uses
 * the look record's name or returns to the part writers with form 0. Substitution depends on the
 * scenario id from the installed query, which is asked again on each use, so the same call can
 * give another name once the scenario changes. A missing record gives kInvalidName.
 */
#include "game/data/names.h"

#include "game/data/campaign_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_buffer.h"

namespace {

// While this is null GetCurrentScenarioId returns kScenarioNone.
ScenarioIdQuery s_scenarioIdQuery = nullptr;

constexpr u32 kSubstitutedPerson = 15;
constexpr u16 kSubstitutePart = 27;
constexpr u16 kNoTitle = 65535;
constexpr u32 kCustomPersonCount = 4;

constexpr u64 kTroopPlayerBits = 0x0E;          // bits 1-3
constexpr u64 kTroopScenarioPerson = 1ull << 38;
constexpr u64 kHudPlayerBits = 0x07;            // bits 0-2
// The HUD's flags sit one bit lower than the troop's, so the masks can't be swapped: 0x08 marks a
// player troop in S_TROOP_VIEW but not a player unit here.
constexpr u64 kHudMayBeScenarioPerson = 0x08;   // bit 3
constexpr u8 kOfficerPlayerBits = 0x0E;         // bits 1-3 of the state byte

void WriteInvalid(char* out, u32 outSize) { WriteText(out, outSize, kInvalidName); }

// Custom person record k: its person id and look record; false without it.
bool GetCustomRecord(u32 k, u32* person, const CCharaLookRecord** look) {
  ICustomPersons* records = g_CampaignServices.customPersons;
  // The index and the service are checked before the call. A record that reports success with a
  // null look still counts as missing.
  return k < kCustomPersonCount && records && records->GetCustomPerson(k, person, look) && *look;
}

enum class ENamePart { Family, Given, Full };

// The form is fixed at 0 for all custom records, whatever form the outer caller asked for.
void WriteCustomName(u32 k, ENamePart part, char* out, u32 outSize, bool subst) {
  u32 person = 0;
  const CCharaLookRecord* look = nullptr;
  if (!GetCustomRecord(k, &person, &look)) return WriteInvalid(out, outSize);
  // The look record holds a single name that isn't split into parts, so the family, given and full
  // requests all write it whole, without substitution.
  if (person == kCustomChara) return GetCharaName(kCustomChara, look, out, outSize);
  // Reads the person table directly instead of going through GetPersonFamilyName and the like, so
  // a record that names another custom person can't loop back here.
  const S_PERSON_RECORD* record = g_PersonTable.GetRecord(person);
  switch (part) {
    case ENamePart::Family: return GetFamilyNamePart(record, out, outSize, subst, 0);
    case ENamePart::Given: return GetGivenNamePart(record, out, outSize, 0);
    case ENamePart::Full: return FormatPersonName(record, out, outSize, subst, 0);
  }
}

bool IsCustomPerson(u32 person) { return person >= kFirstCustomPerson && person < kFirstCustomPerson + kCustomPersonCount; }

// The family part's text, substituted when asked; the invalid name when it is 2000 or more.
const char* FamilyText(const S_PERSON_RECORD* record, bool subst, u32 form) {
  // The range check looks at the record's own part, before any substitution.
  if (!record || record->familyName >= kNamePartCount) return kInvalidName;
  return GetNamePartText(subst ? ApplyNameSubstitution(record->familyName) : record->familyName, form);
}

void WriteScenarioPersonName(char* out, u32 outSize, bool subst, u32 form) {
  FormatPersonName(GetScenarioPersonRecord(), out, outSize, subst, form);
}

}  // namespace

void SetScenarioIdQuery(ScenarioIdQuery query) { s_scenarioIdQuery = query; }
ScenarioIdQuery GetScenarioIdQuery() { return s_scenarioIdQuery; }

u32 GetCurrentScenarioId() { return s_scenarioIdQuery ? s_scenarioIdQuery() : kScenarioNone; }

// Compares part numbers, not persons: anyone who shares person 15's family part is substituted
// too. With part 40 in persons 15 and 16, both print part 27.
u16 ApplyNameSubstitution(u16 part) {
  const S_SCENARIO_RECORD* scenario = g_ScenarioTable.GetRecord(GetCurrentScenarioId());
  if (!scenario || !(scenario->flags & kScenarioFlagNameSubstitution)) return part;
  const S_PERSON_RECORD* person = g_PersonTable.GetRecord(kSubstitutedPerson);
  return person && person->familyName == part ? kSubstitutePart : part;
}

const char* GetNamePartText(u32 part, u32 form) {
  if (part >= kNamePartCount) return kInvalidName;
  // Any non-zero form selects list 1.
  return g_MainTextBank.GetText(form == 0 ? 0 : 1, part);
}

void GetFamilyNamePart(const S_PERSON_RECORD* record, char* out, u32 outSize, bool subst, u32 form) {
  WriteText(out, outSize, FamilyText(record, subst, form));
}

void GetGivenNamePart(const S_PERSON_RECORD* record, char* out, u32 outSize, u32 form) {
  // Tests the family part although only the given part is written: family 2000 with given 7 yields
  // the invalid name.
  if (!record || record->familyName >= kNamePartCount) return WriteInvalid(out, outSize);
  WriteText(out, outSize, GetNamePartText(record->givenName, form));
}

void FormatPersonName(const S_PERSON_RECORD* record, char* out, u32 outSize, bool subst, u32 form) {
  if (!record || record->familyName >= kNamePartCount) return WriteInvalid(out, outSize);
  // AppendText adds to the text already in the buffer, so the buffer has to start out empty.
  WriteText(out, outSize, "");
  // Compares the parts before substitution. Given 11 and family 10 print both parts with a space
  // between; 10 and 10 print the family part alone.
  if (record->givenName != record->familyName) {
    AppendText(out, outSize, GetNamePartText(record->givenName, form));
    AppendText(out, outSize, " ");
  }
  AppendText(out, outSize, FamilyText(record, subst, form));
}

// ---- By person and chara id ----------------------------------------------------

void GetPersonFamilyName(u32 person, char* out, u32 outSize, bool subst, u32 form) {
  if (person >= kPersonCount) return WriteInvalid(out, outSize);
  // Custom persons are sent on before the person table is read, and the form is dropped on the
  // way.
  if (IsCustomPerson(person)) return GetCustomFamilyName(person - kFirstCustomPerson, out, outSize, subst);
  GetFamilyNamePart(g_PersonTable.GetRecord(person), out, outSize, subst, form);
}

void GetPersonGivenName(u32 person, char* out, u32 outSize, u32 form) {
  if (person >= kPersonCount) return WriteInvalid(out, outSize);
  if (IsCustomPerson(person)) return GetCustomGivenName(person - kFirstCustomPerson, out, outSize);
  GetGivenNamePart(g_PersonTable.GetRecord(person), out, outSize, form);
}

void GetPersonDisplayName(u32 person, char* out, u32 outSize, bool subst, u32 form) {
  if (person >= kPersonCount) return WriteInvalid(out, outSize);
  // Outside the custom range, so it needs its own test; it shares custom record 0 with person
  // 1929.
  if (person == kCustomPersonShown) return GetCustomFullName(0, out, outSize, subst);
  if (IsCustomPerson(person)) return GetCustomFullName(person - kFirstCustomPerson, out, outSize, subst);
  FormatPersonName(g_PersonTable.GetRecord(person), out, outSize, subst, form);
}

void GetPersonName(u32 chara, char* out, u32 outSize, bool subst, u32 form) {
  // Passes no look record, unlike WriteCustomName, which hands over the one from its custom
  // record.
  if (chara == kCustomChara) return GetCharaName(kCustomChara, nullptr, out, outSize);
  if (chara > kCustomChara) return WriteInvalid(out, outSize);
  FormatPersonName(g_PersonTable.GetRecord(chara), out, outSize, subst, form);
}

void GetPersonNameForScenario(u32 chara, char* out, u32 outSize, u32 scenario, u32 form) {
  // The scenario argument only switches substitution on or off. Whether a part is replaced still
  // depends on the current scenario, not on the one passed in.
  if (chara != kSubstitutedPerson) return GetPersonName(chara, out, outSize, scenario != kScenarioNone, form);
  const S_PERSON_RECORD* record = g_PersonTable.GetRecord(kSubstitutedPerson);
  // Put together by hand instead of by FormatPersonName, so both parts are printed even when they
  // are equal.
  GetGivenNamePart(record, out, outSize, form);
  AppendText(out, outSize, " ");
  AppendText(out, outSize, FamilyText(record, true, form));
}

void GetPersonNameWithTitle(u32 chara, char* out, u32 outSize, u32 scenario, u32 form) {
  GetPersonNameForScenario(chara, out, outSize, scenario, form);
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  // The title follows with no space: "n42 n27" and title "n300" become "n42 n27n300". A title from
  // 2000 to 65534 appends the invalid name.
  if (record && record->title < kNoTitle) AppendText(out, outSize, GetNamePartText(record->title, form));
}

void GetCustomFamilyName(u32 k, char* out, u32 outSize, bool subst) {
  WriteCustomName(k, ENamePart::Family, out, outSize, subst);
}

void GetCustomGivenName(u32 k, char* out, u32 outSize) { WriteCustomName(k, ENamePart::Given, out, outSize, false); }

void GetCustomFullName(u32 k, char* out, u32 outSize, bool subst) {
  WriteCustomName(k, ENamePart::Full, out, outSize, subst);
}

const S_PERSON_RECORD* GetScenarioPersonRecord() {
  const S_SCENARIO_RECORD* scenario = g_ScenarioTable.GetRecord(GetCurrentScenarioId());
  // Null both when no scenario is current and when its person is outside the table.
  return scenario ? g_PersonTable.GetRecord(scenario->person) : nullptr;
}

// ---- Battle units ----------------------------------------------------------------

void GetUnitDisplayName(const S_OFFICER_VIEW& officer, char* out, u32 outSize, bool subst, u32 form) {
  // The order sets the priority: player bits win over the scenario's person, and that wins over
  // the officer's own person id. The force index doubles as the custom record number, so 4 and up
  // give the invalid name.
  if (officer.state & kOfficerPlayerBits) return GetCustomFullName(officer.forceIndex, out, outSize, subst);
  if (officer.troopFlags & kTroopScenarioPerson) return WriteScenarioPersonName(out, outSize, subst, form);
  GetPersonDisplayName(officer.person, out, outSize, subst, form);
}

void GetTroopDisplayName(const S_TROOP_VIEW& troop, char* out, u32 outSize, bool subst, u32 form) {
  if (troop.flags & kTroopPlayerBits) return GetCustomFullName(troop.customRecord, out, outSize, subst);
  if (troop.flags & kTroopScenarioPerson) return WriteScenarioPersonName(out, outSize, subst, form);
  GetPersonDisplayName(troop.person, out, outSize, subst, form);
}

void GetHudUnitDisplayName(const S_HUD_UNIT_VIEW& entry, char* out, u32 outSize, bool subst, u32 form) {
  if (entry.flags & kHudPlayerBits) return GetCustomFullName(entry.customRecord, out, outSize, subst);
  // Uses custom record 0, not the entry's customRecord, which counts only for player units.
  if (entry.troop && entry.troop->person == kCustomPersonShown) return GetCustomFullName(0, out, outSize, subst);
  // Both the entry's bit 3 and the troop's bit 38 are needed; one alone falls through to the
  // entry's person.
  if ((entry.flags & kHudMayBeScenarioPerson) && entry.troop && (entry.troop->flags & kTroopScenarioPerson)) {
    return WriteScenarioPersonName(out, outSize, subst, form);
  }
  // Formats the entry's own record, not the troop's person, so custom ids aren't redirected here.
  FormatPersonName(entry.person, out, outSize, subst, form);
}
