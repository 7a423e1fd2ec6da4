#pragma once
// Person names put together from the name parts of the person file and the
// main text bank's name-part lists (list 0 first form, list 1 second form).
// Every writer takes the caller's buffer and its size and always terminates
// it, cutting a name that does not fit.
#include "game/data/person_data.h"

// Written for a person id or a needed name part out of range.
inline constexpr char kInvalidName[] = "???";

// The current scenario id (365: none) as the battle rules hold it; read by
// the name substitution. Without a query no scenario is current.
using ScenarioIdQuery = u32 (*)();
void SetScenarioIdQuery(ScenarioIdQuery query);
u32 GetCurrentScenarioId();

// While the current scenario's record has flag bit 1, the family-name part of
// person 15 prints as part 27; any other part as it is.
u16 ApplyNameSubstitution(u16 part);

// The text of name part `part` in the list chosen by `form` (0: list 0);
// the invalid name for parts of 2000 or more.
const char* GetNamePartText(u32 part, u32 form);

void GetFamilyNamePart(const S_PERSON_RECORD* record, char* out, u32 outSize, bool subst, u32 form);
// The invalid name when either part is 2000 or more.
void GetGivenNamePart(const S_PERSON_RECORD* record, char* out, u32 outSize, u32 form);
// "given family", or one part when the two are equal; the invalid name when
// the family part is 2000 or more.
void FormatPersonName(const S_PERSON_RECORD* record, char* out, u32 outSize, bool subst, u32 form);
