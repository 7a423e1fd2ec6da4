#pragma once
// Picture matching (the selection's "絵合わせ", launcher state 63): a row of
// pictures shows for a limited time, hides, and the player rebuilds it from
// a palette of the five pictures; the score is the number of places that
// match. The pictures are the five files the launcher loads into the
// scenes' sprite group (data ids 8982-8986).
//
// Phases: 0 start menu (the copy-training menu), 1 memorise cue, 2 show,
// 3 stop, 4 cue, 5 placing, 6 result (decide: back to the menu).
#include "game/minigame/mini_game_base.h"

constexpr u32 kPictureMatchingMaxSlots = 10;
constexpr u32 kPictureMatchingPictures = 5;
constexpr u32 kPictureMatchingFirstFile = 8982;
constexpr i32 kPictureMatchingEmpty = -1;
// The placing step's modes.
constexpr u32 kPictureMatchingChooseSlot = 0, kPictureMatchingChoosePicture = 1;

struct PictureMatchingContext {
  u32 finished = 0;    // the menu's cancel
  i32 difficulty = 1;  // 0-2: the row length
  i32 speed = 1;       // 0-2: the memorising time
  i32 sequence[kPictureMatchingMaxSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  i32 input[kPictureMatchingMaxSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// 5, 7 and 10 pictures by difficulty; 15, 10 and 5 s by speed (the nearest
// for values outside 0-2).
u32 PictureMatchingLength(i32 difficulty);
f32 PictureMatchingSeconds(i32 speed);
// The places of the first `n` where the player's row equals the shown one.
u32 PictureMatchingScore(const PictureMatchingContext& context, u32 n);

class CPictureMatchingMenuStep final : public TMiniGameStep<PictureMatchingContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  u32 row = 0;
};

// Enter draws a new row; the row shows for the memorising time with the
// time left.
class CPictureMatchingShowStep final : public TMiniGameStep<PictureMatchingContext> {
 public:
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CPictureMatchingStopStep final : public TMiniGameStep<PictureMatchingContext> {
 public:
  i32 Update(f32 dt) override { return StepUpdateDelayToPhase4(*this, dt); }
  void Draw2D() override;
};

class CPictureMatchingCueStep final : public TMiniGameStep<PictureMatchingContext> {
 public:
  i32 Update(f32 dt) override { return StepUpdateDelayToPhase5(*this, dt); }
  void Draw2D() override;
};

// Bit 0x8 takes the selected picture into the selected slot (picture mode)
// and switches the mode; left and right move the slot or the picture round;
// bit 0x2 judges.
class CPictureMatchingPlaceStep final : public TMiniGameStep<PictureMatchingContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  i32 slot = 0;
  i32 picture = 0;
  u32 mode = kPictureMatchingChooseSlot;
};

class CPictureMatchingResultStep final : public TMiniGameStep<PictureMatchingContext> {
 public:
  // Both rows emptied.
  void Leave() override;
  i32 Update(f32) override { return StepUpdateDecideToPhase0(); }
  void Draw2D() override;
};

class CPictureMatchingGame final : public CMiniGameBase {
 public:
  explicit CPictureMatchingGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

using PictureMatchingGameHolder = MiniGameHolder<CPictureMatchingGame, PictureMatchingContext>;

// The holder on `heap` at the start menu; null, with nothing left
// allocated, when the heap refuses.
[[nodiscard]] CMiniGameHolder* CreatePictureMatchingGame(orgl::IMemoryAllocator* heap);

extern const SMiniGameKind kPictureMatchingGameKind;
