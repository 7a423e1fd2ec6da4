#pragma once
// Clones (the selection's "分身", launcher state 69): three white squares
// stand in three slots; one blinks red for three seconds; then all three are
// shuffled for about ten seconds, each move gliding every square in an arc
// to its new slot, faster at a higher difficulty (1.0, 0.5, 0.25 s a move).
// The player points at the slot where the blinking square ended. Text and
// plain squares only.
//
// Phases: 0 title (difficulty, start, quit), 1 show, 2 countdown,
// 3 shuffle, 4 finish, 5 choose, 6 result (decide: back to the title).
#include "game/minigame/mini_game_base.h"

constexpr u32 kClonesSlots = 3;
constexpr f32 kClonesSquare = 80.0f;

struct ClonesPoint {
  f32 x = 0.0f, y = 0.0f;
};

// The top-left corner of slot k's home.
ClonesPoint ClonesHome(u32 slot);

struct ClonesContext {
  u32 finished = 0;    // the title's cancel
  i32 difficulty = 1;  // 0 簡単, 1 普通, 2 難しい
  i32 count = static_cast<i32>(kClonesSlots);  // objects
  i32 target = 0;      // the object to follow
  i32 chosen = 0;      // the object in the slot picked
  i32 order[kClonesSlots] = {0, 1, 2};  // the object in each slot
  ClonesPoint positions[kClonesSlots] = {ClonesHome(0), ClonesHome(1), ClonesHome(2)};  // by object
};

class CClonesTitleStep final : public TMiniGameStep<ClonesContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CClonesShowStep final : public TMiniGameStep<ClonesContext> {
 public:
  // Picks the target among the objects.
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  f32 blinkTimer = 0.0f;
  u32 blinkOn = 0;
};

class CClonesCountdownStep final : public TMiniGameStep<ClonesContext> {
 public:
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CClonesShuffleStep final : public TMiniGameStep<ClonesContext> {
 public:
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  f32 total = 0.0f;      // seconds of shuffling
  f32 moveTimer = 0.0f;  // seconds into the move
  u32 moving = 0;
  u32 arcs = 0;  // the move changes some object's slot: every square hops
  ClonesPoint from[kClonesSlots];  // by object
  ClonesPoint to[kClonesSlots];
};

class CClonesFinishStep final : public TMiniGameStep<ClonesContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CClonesChooseStep final : public TMiniGameStep<ClonesContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  i32 cursor = 0;  // slot
};

class CClonesResultStep final : public TMiniGameStep<ClonesContext> {
 public:
  // Every object back home in its own slot.
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CClonesGame final : public CMiniGameBase {
 public:
  explicit CClonesGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

using ClonesGameHolder = MiniGameHolder<CClonesGame, ClonesContext>;

// Seconds of one shuffle move at a difficulty (0-2; others the nearest).
f32 ClonesMoveSeconds(i32 difficulty);

// The holder on `heap` at the title; null, with nothing left allocated,
// when the heap refuses.
[[nodiscard]] CMiniGameHolder* CreateClonesGame(orgl::IMemoryAllocator* heap);
// The game with its positions, then the holder; nothing for null.
void DestroyClonesGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);

extern const SMiniGameKind kClonesGameKind;
