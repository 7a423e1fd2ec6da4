#pragma once
// Person names put together from the name parts of the person file and the
// main text bank's name-part lists (list 0 first form, list 1 second form).
// Every writer takes the caller's buffer and its size and always terminates
// it, cutting a name that does not fit.
#include "game/data/campaign_services.h"
#include "game/data/person_data.h"

// Written for a person id or a needed name part out of range.
inline constexpr char kInvalidName[] = "???";

// The current scenario id (365: none) as the battle rules hold it; read by
// the name substitution. Without a query no scenario is current.
using ScenarioIdQuery = u32 (*)();
void SetScenarioIdQuery(ScenarioIdQuery query);
ScenarioIdQuery GetScenarioIdQuery();
u32 GetCurrentScenarioId();

// While the current scenario's record has flag bit 1, the family-name part of
// person 15 prints as part 27; any other part as it is.
u16 ApplyNameSubstitution(u16 part);

// The text of name part `part` in the list chosen by `form` (0: list 0);
// the invalid name for parts of 2000 or more.
const char* GetNamePartText(u32 part, u32 form);

// Each record writer gives the invalid name for a null record.
void GetFamilyNamePart(const S_PERSON_RECORD* record, char* out, u32 outSize, bool subst, u32 form);
// The invalid name when either part is 2000 or more.
void GetGivenNamePart(const S_PERSON_RECORD* record, char* out, u32 outSize, u32 form);
// "given family", or one part when the two are equal; the invalid name when
// the family part is 2000 or more.
void FormatPersonName(const S_PERSON_RECORD* record, char* out, u32 outSize, bool subst, u32 form);

// By person id: the invalid name outside 0-1933; the custom persons
// 1929-1932 take their names from the custom person records (form 0).
void GetPersonFamilyName(u32 person, char* out, u32 outSize, bool subst, u32 form);
void GetPersonGivenName(u32 person, char* out, u32 outSize, u32 form);
// Person 1439 shows as custom person 1929.
void GetPersonDisplayName(u32 person, char* out, u32 outSize, bool subst, u32 form);
// Charas 0-68: their person's full name; 69: the custom chara's name.
void GetPersonName(u32 chara, char* out, u32 outSize, bool subst, u32 form);
// Chara 15 always "given family" with the family part substituted under the
// current scenario; any other chara substitutes while `scenario` is not 365.
void GetPersonNameForScenario(u32 chara, char* out, u32 outSize, u32 scenario, u32 form);
// The same followed directly by the chara's title part, when it has one.
void GetPersonNameWithTitle(u32 chara, char* out, u32 outSize, u32 scenario, u32 form);

// Custom person record k (0-3): its look record's name when its person is
// 69, else that person's name parts; the invalid name without the record.
void GetCustomFamilyName(u32 k, char* out, u32 outSize, bool subst);
void GetCustomGivenName(u32 k, char* out, u32 outSize);
void GetCustomFullName(u32 k, char* out, u32 outSize, bool subst);

// The person record of the current scenario's own person; null without one.
const S_PERSON_RECORD* GetScenarioPersonRecord();

// A troop of the battle (battle rules), as the names read it.
struct S_TROOP_VIEW {
  u64 flags;  // bits 1-3: a player troop; bit 38: stands for the scenario's own person
  u32 person;
  u32 customRecord;  // 0-3
};

// A unit entry of the battle HUD, as the names read it.
struct S_HUD_UNIT_VIEW {
  u64 flags;  // bits 0-2: a player unit; bit 3: may stand for the scenario's own person
  const S_TROOP_VIEW* troop;
  const S_PERSON_RECORD* person;
  u32 customRecord;  // 0-3
};

// Player officers: the custom person of their force; an officer whose first
// troop stands for the scenario's own person: that person; else its person.
void GetUnitDisplayName(const S_OFFICER_VIEW& officer, char* out, u32 outSize, bool subst, u32 form);
void GetTroopDisplayName(const S_TROOP_VIEW& troop, char* out, u32 outSize, bool subst, u32 form);
void GetHudUnitDisplayName(const S_HUD_UNIT_VIEW& entry, char* out, u32 outSize, bool subst, u32 form);
