#pragma once
// Cho-han (the selection's "丁半", launcher state 57): two dice are thrown
// out of sight, the player calls even ("丁") or odd ("半") and the result
// shows the dice and whether the call was right. No money and no score.
// Text only.
//
// Phases: 0 title (start or quit), 1 roll, 2 call, 3 pass, 4 result
// (decide: back to the title).
//
// Its holder is not ready after the launcher's Load: the launcher's Enter
// prepares it (the prompt box its layout carries, then the context) and its
// Leave releases the prompt before the holder goes.
#include "game/minigame/mini_game_base.h"

class CMenuPromptBox;

constexpr u32 kChoHanEven = 0, kChoHanOdd = 1, kChoHanNone = 2;

struct ChoHanContext {
  u32 finished = 0;  // the title's cancel
  u32 won = 0;       // the last call matched
  u32 parity = kChoHanNone;  // of the last throw
  u32 choice = kChoHanNone;  // the call; kept from throw to throw
  u16 dice[2] = {1, 1};
};

class CChoHanTitleStep final : public TMiniGameStep<ChoHanContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

// Two RollDie faces, die 0 first, and their parity.
class CChoHanRollStep final : public TMiniGameStep<ChoHanContext> {
 public:
  i32 Update(f32 dt) override;
};

// Up or down toggles the call; decide compares it with the throw. A call
// never made (choice 2) never matches.
class CChoHanCallStep final : public TMiniGameStep<ChoHanContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CChoHanPassStep final : public TMiniGameStep<ChoHanContext> {
 public:
  i32 Update(f32 dt) override;
};

class CChoHanResultStep final : public TMiniGameStep<ChoHanContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CChoHanGame final : public CMiniGameBase {
 public:
  explicit CChoHanGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

// The usual holder with the prompt box pointer added; the leading words are
// kept zeroed and read by nothing.
class ChoHanHolder final : public CMiniGameHolder {
 public:
  explicit ChoHanHolder(orgl::IMemoryAllocator* heap) : game(heap) { Attach(&game, &context.finished); }

  u32 leadingWords[2] = {};
  CChoHanGame game;
  ChoHanContext context{};
  CMenuPromptBox* prompt = nullptr;  // from PrepareChoHanGame to ReleaseChoHanPrompt
};

// The holder on `heap` at the title, its context not yet attached; null,
// with nothing left allocated, when the heap refuses.
[[nodiscard]] CMiniGameHolder* CreateChoHanGame(orgl::IMemoryAllocator* heap);
// The launcher's Enter: the leading words reset, the prompt box on `heap`
// (false when it refuses), then the context handed to the game.
[[nodiscard]] bool PrepareChoHanGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);
// The game's update, then the finished word copied.
void UpdateChoHanGame(CMiniGameHolder* holder, f32 dt);
// The launcher's Leave, before DestroyChoHanGame: the prompt box deleted.
void ReleaseChoHanPrompt(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);
// DestroyFivePhaseGame on the game, then the holder back to `heap` (a
// prompt still held goes with it). Nothing for null.
void DestroyChoHanGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);

extern const SMiniGameKind kChoHanGameKind;
