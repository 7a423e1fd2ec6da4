#pragma once
// Inside the event actions: the class of an action made from its functions,
// and the creator table the action families fill.
#include <array>
#include <new>

#include "game/battle/rules/event_actions.h"

namespace event_actions {

using ActionFn = void (*)(const SEventActionContext&);
using Creator = CEventAction* (*)(void* slot);
using CreatorTable = std::array<Creator, kEventActionIdCount>;

// The shared after-step: empties the pending map references (not in game mode 0).
void ClearPendingRefs(const SEventActionContext& context);
inline void Nothing(const SEventActionContext&) {}

template <ActionFn kExecute, ActionFn kAfter = ClearPendingRefs, ActionFn kPrepare = Nothing>
class CEventActionOf final : public CEventAction {
 public:
  void Execute(const SEventActionContext& c) override { kExecute(c); }
  void AfterStep(const SEventActionContext& c) override { kAfter(c); }
  void Prepare(const SEventActionContext& c) override { kPrepare(c); }
};

inline constexpr size_t kSlotSize = sizeof(void*);

template <class T>
CEventAction* Construct(void* slot) {
  static_assert(sizeof(T) <= kSlotSize && alignof(T) <= alignof(void*));
  return new (slot) T;
}
template <ActionFn kExecute>
inline constexpr Creator kMake = &Construct<CEventActionOf<kExecute>>;

inline u16 P(const SEventActionContext& c, u32 n) { return c.record->p[n]; }
inline i16 S(const SEventActionContext& c, u32 n) { return static_cast<i16>(c.record->p[n]); }
inline bool IsStartUp(const SEventActionContext& c) { return (c.event->flags & eEF_START_UP) != 0; }

// The symbolic officer ids of the orders: every force leader, every
// player-controlled one.
constexpr u32 kOfficerIdLeaders = 256;
constexpr u32 kOfficerIdPlayerLeaders = 257;

// ---- the orders' shared steps (event_officer_actions.cpp)
// One of the two player-leader ids of the events (the last two placements).
bool IsPlayerLeaderId(u32 id);
bool CanEventOrderOfficer(const COfficer* officer, u32 orderId);
// A player officer's force comes under the event order.
void ApplyEventOrder(COfficer* officer);
void SetApproach(COfficer* officer, bool wanted);
void ClearApproach(COfficer* officer);
// Officer p0 (active only) when it may take the order (its move mode not 2
// when tested); the event order applied. Null: the order does nothing.
COfficer* OrderedOfficer(const SEventActionContext& context, bool testMoveMode);

// The families' parts of the table.
void AddOfficerActions(CreatorTable& table);
// Ids 35-50: objectives.
void AddObjectiveActions(CreatorTable& table);
// Ids 16, 51-57, 89, 92, 93, 97, 100: messages, talk and map references.
void AddMessageActions(CreatorTable& table);
// Moves to cells and areas, relocation, dismissal, the character's gauge.
void AddMoveActions(CreatorTable& table);
// Stage points, gates, music, cutscenes, restricted and marked cells, the
// area map, the force tallies and the field events of game mode 3.
void AddFlowActions(CreatorTable& table);
// Game mode 0: ids 111-156.
void AddStoryActions(CreatorTable& table);

}  // namespace event_actions
