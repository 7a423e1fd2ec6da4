#pragma once
// The bits of an AI command's flag word (CAiCommand::flags). The battle reads
// them through its set-piece host, so they live below both.
#include "platform/types.h"

enum EAiCommandFlag : u64 {
  eACF_PLAYER1 = u64{1} << 0,
  eACF_PLAYER2 = u64{1} << 1,
  eACF_PLAYER3 = u64{1} << 2,
  eACF_LEADER = u64{1} << 3,
  eACF_PRIORITY = u64{1} << 4,
  eACF_NAMED = u64{1} << 5,  // also set with every player bit
  eACF_KIND_A = u64{1} << 6,
  eACF_KIND_B = u64{1} << 8,
  // Unit-type flags, by the troop's person (a troop with the unit-type flag).
  eACF_UNIT_1382 = u64{1} << 9,
  eACF_UNIT_1386 = u64{1} << 10,
  eACF_UNIT_1387 = u64{1} << 11,  // also 1388 and 1735-1740
  eACF_UNIT_1389 = u64{1} << 12,  // also: its hits take the combo ability
  eACF_UNIT_1391 = u64{1} << 13,  // also 1392
  eACF_UNIT_1384 = u64{1} << 14,
  eACF_UNIT_1385 = u64{1} << 15,
  eACF_UNIT_1390 = u64{1} << 16,  // also 1395
  eACF_UNIT_1383 = u64{1} << 17,
  eACF_OWN_TROOP_29 = u64{1} << 19,
  eACF_LEAVING = u64{1} << 20,
  eACF_SPECIAL_ATTACKER = u64{1} << 30,
  eACF_UNKNOWN_BIT34 = u64{1} << 34,  // cleared by the command updates; nothing here sets or reads it
  eACF_DROP_PENDING = u64{1} << 35,
  eACF_GUARDED = u64{1} << 44,  // its officer is guarded (eOS_GUARDED)
  eACF_DROP_BOOST = u64{1} << 51,
  eACF_GROUP_RELEASED = u64{1} << 53,  // its spawn group is being released
  eACF_BY_PLAYER1 = u64{1} << 58,
  eACF_BY_PLAYER2 = u64{1} << 59,
};
constexpr u64 kAiMountedUnitFlags = eACF_UNIT_1382 | eACF_UNIT_1383;
constexpr u64 kAiPlayerFlags = eACF_PLAYER1 | eACF_PLAYER2 | eACF_PLAYER3;
