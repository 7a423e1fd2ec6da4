#pragma once
// The field talk words of a person, read from its officer record.
#include "game/event/event_services.h"

struct COfficer;

// A person's talk record as the officer record carries it: the role is the
// voice kind (the placement's byte 10; 1-18, anything else role 0: no talk
// target, though its balloon shows), the greeting, second message, refusal,
// farewell and balloon message are voice lines 0-4 (above 856 none), the
// special word the word at 220 and the person index the person-index record
// (one of the 204, else none). Offers and the declined pair talk's follow-up
// have no place there: none. False without an officer.
[[nodiscard]] bool ReadOfficerPersonTalk(const COfficer* officer, SFieldPersonTalk* out);
constexpr u32 kPersonTalkRoles = 18;
constexpr u32 kPersonTalkLastMessage = 856;
constexpr i32 kPersonTalkIndexRecords = 204;
