#pragma once
// Concentration (the selection's "神経衰弱", launcher state 56): picture
// cards lie face down in a grid; the player turns two a try and keeps a
// matching pair, with a limited number of tries. The pictures are the 56
// files the launcher loads into the scenes' sprite group (data ids
// 8982-9037). Quit and replay questions are asked in prompt boxes.
//
// Phases: 0 start, 1 difficulty, 2 deal, 3 turn (with the quit question),
// 4 evaluate, 5 reveal with the rating, 6 replay question. The overlay
// draws the counts and the board.
#include "game/minigame/mini_game_base.h"

class CMenuPromptBox;

constexpr u32 kConcentrationMaxCards = 50;
constexpr i32 kConcentrationNone = 50;  // no card (cursor, chosen)
constexpr i32 kConcentrationNoPicture = 0x7FFFFFFF;
// Pictures 0-55: one loaded file each, so no two pairs look alike.
constexpr u32 kConcentrationPictures = 56;
constexpr u32 kConcentrationFirstPictureFile = 8982;
constexpr u32 kConcentrationDifficulties = 3;
constexpr u32 kConcentrationQuitBit = 0x800;

struct ConcentrationCard {
  i32 picture = kConcentrationNoPicture;
  u32 faceDown = 1;
  u32 taken = 0;
};

struct ConcentrationContext {
  u32 finished = 0;  // the start's cancel
  i32 difficulty = 0;
  i32 flips = 0;  // cards turned this board: odd while a pair is half turned
  i32 cardCount = 0;
  i32 pairsTaken = 0;
  u32 boardShown = 0;
  i32 lastResult = 0;  // 0 miss, 1 match
  i32 cursor = kConcentrationNone;
  i32 savedCursor = kConcentrationNone;  // where the next turn starts
  i32 triesLeft = 0;
  // The turned cards: the first of a pair in [1], the second in [0].
  i32 chosen[2] = {kConcentrationNone, kConcentrationNone};
  ConcentrationCard cards[kConcentrationMaxCards];
};

struct S_CONCENTRATION_LEVEL {
  const char* name;
  i32 columns, rows, cards, tries;
};
extern const S_CONCENTRATION_LEVEL kConcentrationLevels[kConcentrationDifficulties];

class CConcentrationStartStep final : public TMiniGameStep<ConcentrationContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CConcentrationDifficultyStep final : public TMiniGameStep<ConcentrationContext> {
 public:
  // The context back to a fresh game; row 0.
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  i32 row = 0;
};

class CConcentrationDealStep final : public TMiniGameStep<ConcentrationContext> {
 public:
  void Enter() override;
  i32 Update(f32 dt) override;
};

// The quit prompt lives from Enter to Leave (main heap, the game's tag);
// without it the quit button does nothing and play goes on.
class CConcentrationTurnStep final : public TMiniGameStep<ConcentrationContext> {
 public:
  ~CConcentrationTurnStep() override;
  void Enter() override;
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  CMenuPromptBox* prompt = nullptr;
  orgl::IMemoryAllocator* heap = nullptr;  // the game's, for the prompt
};

class CConcentrationEvaluateStep final : public TMiniGameStep<ConcentrationContext> {
 public:
  void Enter() override;
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  u32 state = 0;
};

class CConcentrationRevealStep final : public TMiniGameStep<ConcentrationContext> {
 public:
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  u32 state = 0;
};

// The replay prompt lives from Enter to Leave; without it the answer is
// "no" (back to the start).
class CConcentrationReplayStep final : public TMiniGameStep<ConcentrationContext> {
 public:
  ~CConcentrationReplayStep() override;
  void Enter() override;
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  u32 state = 0;  // 1 once the question is open
  CMenuPromptBox* prompt = nullptr;
  orgl::IMemoryAllocator* heap = nullptr;  // the game's, for the prompt
};

class CConcentrationGame final : public CMiniGameBase {
 public:
  explicit CConcentrationGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
  // The tries and pairs in phases 3-5 and, while shown, the board on
  // layer 7.
  void DrawOverlay2D() override;
};

using ConcentrationGameHolder = MiniGameHolder<CConcentrationGame, ConcentrationContext>;

// The level of the record's difficulty (others the nearest).
const S_CONCENTRATION_LEVEL& ConcentrationLevel(const ConcentrationContext& context);
// Pictures for cardCount / 2 pairs, each pair its own, at random places.
void DealConcentrationBoard(ConcentrationContext& context);
// The reveal's words for the pairs taken of a board.
const char* ConcentrationRating(i32 pairsTaken, i32 cardCount);

// The holder on `heap` at the start; null, with nothing left allocated,
// when the heap refuses. The prompts are released with their phases.
[[nodiscard]] CMiniGameHolder* CreateConcentrationGame(orgl::IMemoryAllocator* heap);
void DestroyConcentrationGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);

extern const SMiniGameKind kConcentrationGameKind;
