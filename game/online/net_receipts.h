#pragma once
// What a received message does to the local game: one handler per message
// type, installed into the receipt slots while the message registry exists.
// Every field comes from the other member: a sender outside the room's two
// members, an index that names no record and a person above 69 are ignored
// (answered 1). Handlers run on the receive pump's thread only.
#include "platform/types.h"

constexpr u32 kNetRoomMemberLimit = 2;
constexpr u32 kNetErrorRequestMismatch = 0x90000009;

// Fills (or empties) every receipt slot of types 0-31.
void InstallNetReceiptHandlers();
void RemoveNetReceiptHandlers();
// The in-battle types (part of the above).
void InstallNetBattleReceiptHandlers();
