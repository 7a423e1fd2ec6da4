#pragma once
// Meditation (the selection's "瞑想", launcher state 65): the player sets a
// target time, starts a timer that shows for the first two seconds only, and
// stops it (pad bit 0x8, whatever the decide setting) when he believes the
// target has passed; the result shows both times.
//
// Phases: 0 set-up (target 10-30 s in steps of 5, start, quit), 1 timing,
// 2 result (decide: back to the set-up; leaving clears the time).
#include "game/minigame/mini_game_base.h"

struct MeditationContext {
  u32 finished = 0;     // the set-up's cancel
  f32 elapsed = 0.0f;   // seconds measured in the timing phase
  f32 target = 10.0f;   // seconds, 10-30 in steps of 5
};

class CMeditationSetupStep final : public TMiniGameStep<MeditationContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CMeditationTimingStep final : public TMiniGameStep<MeditationContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CMeditationResultStep final : public TMiniGameStep<MeditationContext> {
 public:
  i32 Update(f32 dt) override;
  void Leave() override;
  void Draw2D() override;
};

class CMeditationGame final : public CMiniGameBase {
 public:
  explicit CMeditationGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

using MeditationGameHolder = MiniGameHolder<CMeditationGame, MeditationContext>;

// The holder on `heap` at the set-up (target 10 s); null, with nothing left
// allocated, when the heap refuses. DestroyJankenGame destroys it.
[[nodiscard]] CMiniGameHolder* CreateMeditationGame(orgl::IMemoryAllocator* heap);

extern const SMiniGameKind kMeditationGameKind;
