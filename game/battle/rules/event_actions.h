#pragma once
// The actions of battle events: one stateless class per action id, made in
// one static slot when a step runs it, and the runner's perform entry.
#include "game/battle/rules/battle_event_system.h"
#include "platform/types.h"

struct COfficer;
class CTroop;

constexpr u32 kEventActionIdCount = 157;

// What an action is run with.
struct SEventActionContext {
  const SEventAction* record = nullptr;  // id already adjusted to the game mode
  const CBattleEvent* event = nullptr;
  u32 forceClass = 4;  // 0-3 the firing force, 4 all
  u32 setIndex = 0;    // the event set (event file) holding the event
};

class CEventAction {
 public:
  virtual void Execute(const SEventActionContext& context) = 0;
  virtual void AfterStep(const SEventActionContext& context) = 0;
  // Run instead of both by a preparatory pass.
  virtual void Prepare(const SEventActionContext&) {}

 protected:
  ~CEventAction() = default;  // lives in the static slot, never deleted
};

// The action of `id` constructed in the static slot; null for ids without a
// class and ids of 157 and above. Allocates nothing.
CEventAction* CreateEventAction(u32 id);
// Prepare only for a preparatory pass, else Execute then AfterStep.
void RunEventAction(u32 id, const SEventActionContext& context, bool preparatory);
// The runner's perform entry (`CEventActionRunner::perform`).
void PerformEventAction(const SEventAction& action, const CBattleEvent& event, u32 forceClass, u32 setIndex,
                        bool preparatory);

// The officer an event action names (after translation); null when absent.
COfficer* GetEventOfficer(u32 id, u32 forceClass, bool activeOnly);
// An officer parameter: translated with the set's numbering, then looked up.
COfficer* GetEventActionOfficer(u32 param, const SEventActionContext& context, bool activeOnly);
// Troop `index` when in use and not dormant; else null.
CTroop* GetEventTroop(u32 index);
