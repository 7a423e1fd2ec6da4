#pragma once
// What the stage asks of the battle while it loads and runs. The battle main
// object implements the host; tests hand in doubles.
#include "platform/types.h"

class IStageViewServices;
class IRenderTargetPool;

// One entry of the battle's first event data (five i16 fields).
struct StageEventEntry {
  i16 f0;
  i16 x;
  i16 z;
  i16 side;
  i16 kind;
};

class IStageBattleHost {
 public:
  virtual ~IStageBattleHost() = default;
  // Set while the battle load is being abandoned; steps fail at their next check.
  virtual bool IsLoadAborted() const = 0;
  // The battle re-enters with its stage already made: the start step is skipped.
  virtual bool IsReentry() const = 0;
  // The game mode word (0: no event data is read).
  virtual u32 GetGameMode() const = 0;
  // The first event data's entries; null with count 0 when there is none.
  virtual const StageEventEntry* GetEventEntries(u32* count) const = 0;
  // True while the battle is resumed from suspend data (timelines not fired).
  virtual bool IsResuming() const = 0;
  // Returns once the graphics thread has run every recorded command.
  virtual void FlushGraphics() = 0;
  // The battle clock in seconds (night by IsNightClockTime).
  virtual f32 GetBattleClock() const = 0;
  // What the players' stage views draw through, and the scene of player p's
  // view; null services: the load makes no player views.
  virtual IStageViewServices* GetViewServices() { return nullptr; }
  virtual void* GetViewScene(u32 player) {
    (void)player;
    return nullptr;
  }
  // The frame's render-target pool the stage's sky borrows from (the frame
  // services' pool); null: the sky has no targets.
  virtual IRenderTargetPool* GetTargetPool() { return nullptr; }
};
