#pragma once
// The battle event systems and the online layer. The host of an online
// battle relays its events through the event systems' hooks: a fired event
// (its index, force class and set), each queued entry it takes up (begin),
// each step it runs (end) and each it drops (skip), every battle message it
// dispatches (the action relay) and the outcome (the phase). The other
// member runs no event tests of its own; it replays what the host relayed,
// from the event command ring, in arrival order, each entry once:
//   0 command: the named event of the named set fires with the force class,
//     as on the host (queued, or at once for an immediate event);
//   1 begin: the highest queued entry is taken up (an entry still running
//     there is released first: the host's has ended);
//   2 action: the battle message is posted at its level (the replaying
//     steps post none of their own);
//   3 end: the running entry runs one step;
//   4 skip: the running entry is dropped.
// What comes from the peer is checked first: a set or event that does not
// exist, a force class above 4, a message level outside the queue or a
// message class that does not exist drops the entry unapplied. A start-up
// event is never relayed: both members fire their own in the start pass.
#include "game/battle/rules/battle_event_system.h"

class CScenarioEventSystem;

// The six senders as the battle event system's hooks.
SEventOnlineHooks MakeOnlineEventHooks();
// The four of them the scenario event system has (command, begin, end, skip).
SEventOnlineHooks MakeScenarioOnlineEventHooks();

// Whether event `event` of set `set` of the running battle's event system
// is a start-up event (not relayed); false when there is none.
bool IsStartUpEvent(u32 set, u32 event);

// The ring's entries since `*cursor` applied to `system` (the member that is
// not the host of an online battle); the cursor moves past each and never
// past the ring's write index. Answers how many were applied.
u32 ReplayRelayedEvents(CBattleEventSystem* system, u16* cursor);
