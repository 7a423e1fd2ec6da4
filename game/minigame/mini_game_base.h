#pragma once
// Every mini-game is a small phase machine: a CMiniGameBase owns one step
// object per phase, runs the current phase's step each frame and switches to
// the phase a step answers at the start of the next frame. A holder owns a
// game together with its context record, the block of parameters and
// results all its steps share; launcher states and the field's story events
// drive holders only through CMiniGameHolder.
//
// Time: dt is the frame's step factor (1.0 at 60 frames a second, 2.0 at
// 30); steps turn it into seconds with dt / 60. Main thread only, but for
// the creation of a holder, which may run on the scene-loader thread.
#include <cassert>
#include <new>

#include "engine/core/memory.h"

// Phase numbers and step answers.
constexpr i32 kMiniGameNoPhase = 0x7FFFFFFF;
constexpr i32 kMiniGameStay = 0x7FFFFFFF;
constexpr f32 kMiniGameSecondsPerFrame = 1.0f / 60.0f;

// Texts: size 20 on layer 12; centre messages at (500, 300).
constexpr u32 kMiniGameTextLayer = 12;
constexpr f32 kMiniGameTextSize = 20.0f;
constexpr f32 kMiniGameMessageX = 500.0f, kMiniGameMessageY = 300.0f;

// The base of the phase steps. The five operations do nothing; Update
// answers the phase to switch to, or kMiniGameStay.
class CMiniGameStep {
 public:
  CMiniGameStep() = default;
  virtual ~CMiniGameStep() = default;
  CMiniGameStep(const CMiniGameStep&) = delete;
  CMiniGameStep& operator=(const CMiniGameStep&) = delete;

  virtual void Enter() {}
  virtual void Leave() {}
  [[nodiscard]] virtual i32 Update(f32 /*dt*/) { return kMiniGameStay; }
  virtual void Draw2D() {}
  virtual void Draw() {}

  void* context = nullptr;  // the game's context record
  f32 timer = 0.0f;         // seconds; a negative timer holds delays and countdowns
  i32 count = 0;
};

// A step that reads its game's context record.
template <class Context>
class TMiniGameStep : public CMiniGameStep {
 protected:
  Context& Ctx() const {
    assert(context && "a step runs only after SetContext");
    return *static_cast<Context*>(context);
  }
};

class CMiniGameBase {
 public:
  explicit CMiniGameBase(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  CMiniGameBase(const CMiniGameBase&) = delete;
  CMiniGameBase& operator=(const CMiniGameBase&) = delete;

  // The current phase's step operations; nothing (UpdatePhase: stay) while
  // no phase is current.
  virtual void EnterPhase();
  [[nodiscard]] virtual i32 UpdatePhase(f32 dt);
  virtual void DrawPhase2D();
  virtual void DrawPhase();
  virtual void LeavePhase();
  // Hands the record to the game and every step.
  [[nodiscard]] virtual bool SetContext(void* context);
  // A pending phase is left and entered first; then the current step runs
  // and its answer becomes the next frame's phase.
  virtual void Update(f32 dt);
  // DrawOverlay2D, then the phase's Draw2D.
  virtual void Draw2D();
  virtual void Draw();
  // What stays on screen in every phase.
  virtual void DrawOverlay2D() {}

  void ApplyPendingPhase();
  // The phase to run from the next Update. Phases are the game's own: an
  // answer outside them is a fault of the step and is ignored.
  void RequestPhase(i32 phase);

  i32 GetCurrentPhase() const { return m_currentPhase; }
  i32 GetNextPhase() const { return m_nextPhase; }
  i32 GetPhaseCount() const { return m_phaseCount; }
  CMiniGameStep* GetStep(i32 phase) const { return IsPhase(phase) ? m_steps[phase] : nullptr; }
  void* GetContext() const { return m_context; }
  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }

  // The steps from the last phase down to phase 0, then the array; the game
  // is then without phases (the destructor finds nothing left to free).
  void ReleaseSteps();

 protected:
  // Not virtual: a holder destroys its game as what it is.
  ~CMiniGameBase() { ReleaseSteps(); }

  // The step array and one step of each type, phase 0 first (tag 45); false,
  // with nothing left allocated, when the heap refuses one.
  template <class... Steps>
  [[nodiscard]] bool MakeSteps() {
    assert(!m_steps && "the steps are made once");
    constexpr i32 n = static_cast<i32>(sizeof...(Steps));
    static_assert(n > 0, "a game has at least one phase");
    m_steps = static_cast<CMiniGameStep**>(Alloc(sizeof(CMiniGameStep*) * n, alignof(CMiniGameStep*)));
    if (!m_steps) return false;
    bool made = true;
    ((made = made && AddStep<Steps>()), ...);
    if (!made) ReleaseSteps();
    return made;
  }
  // The start phase runs without its Enter.
  void SetStartPhase(i32 phase) {
    assert(IsPhase(phase));
    m_currentPhase = phase;
  }

 private:
  template <class Step>
  bool AddStep() {
    void* memory = Alloc(sizeof(Step), alignof(Step));
    if (!memory) return false;
    m_steps[m_phaseCount++] = new (memory) Step();
    return true;
  }
  void* Alloc(u64 size, u64 alignment);
  bool IsPhase(i32 phase) const { return phase >= 0 && phase < m_phaseCount; }

  i32 m_currentPhase = kMiniGameNoPhase;
  i32 m_nextPhase = kMiniGameNoPhase;
  CMiniGameStep** m_steps = nullptr;
  i32 m_phaseCount = 0;
  void* m_context = nullptr;
  orgl::IMemoryAllocator* m_allocator;
};

// ---- holders --------------------------------------------------------------

// A game and its context record on the main heap. `finished` is set once
// the player has quit: it is the context's finished word, copied after every
// update.
class CMiniGameHolder {
 public:
  virtual ~CMiniGameHolder() = default;
  CMiniGameHolder(const CMiniGameHolder&) = delete;
  CMiniGameHolder& operator=(const CMiniGameHolder&) = delete;

  void Update(f32 dt);
  void Draw2D() { m_game->Draw2D(); }
  void Draw() { m_game->Draw(); }
  CMiniGameBase& GetGame() const { return *m_game; }

  u32 finished = 0;

 protected:
  CMiniGameHolder() = default;
  // The derived holder's game and its context's finished word, once both
  // are constructed.
  void Attach(CMiniGameBase* game, const u32* contextFinished) {
    m_game = game;
    m_contextFinished = contextFinished;
  }

 private:
  CMiniGameBase* m_game = nullptr;
  const u32* m_contextFinished = nullptr;
};

// The holder of one game kind: Game is built by `Game(heap)` and its
// `Init()` (false when a step cannot be had); Context's default members are
// the game's defaults and `finished` its finished word.
template <class Game, class Context>
class MiniGameHolder final : public CMiniGameHolder {
 public:
  // Allocated with tag 45; null, with nothing left allocated, on any
  // allocation failure.
  [[nodiscard]] static MiniGameHolder* Create(orgl::IMemoryAllocator* heap) {
    if (!heap) return nullptr;
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    void* memory = heap->AllocAligned(sizeof(MiniGameHolder), alignof(MiniGameHolder) > 16 ? alignof(MiniGameHolder) : 16,
                                      &info);
    if (!memory) return nullptr;
    auto* holder = new (memory) MiniGameHolder(heap);
    if (!holder->game.Init() || !holder->game.SetContext(&holder->context)) {
      holder->~MiniGameHolder();
      heap->Free(memory);
      return nullptr;
    }
    return holder;
  }

  Game game;
  Context context{};

 private:
  explicit MiniGameHolder(orgl::IMemoryAllocator* heap) : game(heap) { Attach(&game, &context.finished); }
};

// The game's destructor, then the memory back to `heap`. Nothing for null.
void DestroyMiniGameHolder(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);

// The five-phase games without an overlay (arm wrestling, quick draw, the
// shooting gallery, cho-han, the barrage game) share their destruction: the
// game's five steps, the last first, then the array.
void DestroyFivePhaseGame(CMiniGameBase& game);
// DestroyFivePhaseGame, then the holder as DestroyMiniGameHolder. Nothing
// for null.
void DestroyFivePhaseHolder(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);

// A game kind as launchers and the fuzz target create it. The cho-han
// launcher also prepares its holder after the load (false fails its Enter)
// and releases the holder's extra object before destroying it.
struct SMiniGameKind {
  const char* name;
  CMiniGameHolder* (*create)(orgl::IMemoryAllocator* heap);
  void (*destroy)(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);
  bool (*prepare)(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);
  void (*releaseExtra)(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);
};

// ---- shared steps -----------------------------------------------------------

// count = 3.
void StepEnterCountdown(CMiniGameStep& step);
// The timer runs while not negative; past 1 s the count goes down and the
// timer restarts; 2 once the count is below 0 ("3", "2", "1", "開始！"
// one second each).
[[nodiscard]] i32 StepUpdateCountdown(CMiniGameStep& step, f32 dt);
// The count ("%d") while 1 or more, else "開始！", as the centre message.
void StepDrawCountdown(const CMiniGameStep& step);
// The timer runs while not negative; past 1.5 s it restarts and the step
// answers the phase.
[[nodiscard]] i32 StepUpdateDelayToPhase2(CMiniGameStep& step, f32 dt);
[[nodiscard]] i32 StepUpdateDelayToPhase4(CMiniGameStep& step, f32 dt);
[[nodiscard]] i32 StepUpdateDelayToPhase5(CMiniGameStep& step, f32 dt);
// "終了！" and "覚えて！" as the centre message.
void StepDrawFinish();
void StepDrawMemorise();
// Decide pressed: 0.
[[nodiscard]] i32 StepUpdateDecideToPhase0();
// Decide: 1; else cancel sets `finished` and stays.
[[nodiscard]] i32 StepUpdateDecideOrQuit(u32* finished);
// Resets the text style and prints nothing.
void StepDrawNone();
[[nodiscard]] i32 StepUpdateStay();

// The shared step tables several games put at a phase.
class CMiniGameCountdownStep : public CMiniGameStep {
 public:
  void Enter() override { StepEnterCountdown(*this); }
  i32 Update(f32 dt) override { return StepUpdateCountdown(*this, dt); }
  void Draw2D() override { StepDrawCountdown(*this); }
};
class CMiniGameSilentCountdownStep : public CMiniGameStep {
 public:
  void Enter() override { StepEnterCountdown(*this); }
  i32 Update(f32 dt) override { return StepUpdateCountdown(*this, dt); }
};
class CMiniGameFinishStep : public CMiniGameStep {
 public:
  i32 Update(f32 dt) override { return StepUpdateDelayToPhase4(*this, dt); }
  void Draw2D() override { StepDrawFinish(); }
};
class CMiniGameMemoriseStep : public CMiniGameStep {
 public:
  i32 Update(f32 dt) override { return StepUpdateDelayToPhase2(*this, dt); }
  void Draw2D() override { StepDrawMemorise(); }
};

// The title of the games with a difficulty (arm wrestling, clones): decide
// 1; else cancel sets `finished`; else left and right (right first when
// `rightFirst`) step the difficulty round 0-2. Stays otherwise.
constexpr i32 kMiniGameDifficultyCount = 3;
[[nodiscard]] i32 StepUpdateDifficultyTitle(i32* difficulty, u32* finished, bool rightFirst);
// "難易度 : %s", the change line, `startLine` and the quit line.
void StepDrawDifficultyTitle(i32 difficulty, const char* startLine);
// "簡単", "普通", "難しい"; the nearest for a value outside 0-2.
const char* MiniGameDifficultyName(i32 difficulty);
// 0-2 whatever the record holds, so tables of three are never read past.
inline i32 MiniGameDifficultyIndex(i32 difficulty) {
  return difficulty < 0 ? 0 : difficulty >= kMiniGameDifficultyCount ? kMiniGameDifficultyCount - 1 : difficulty;
}

// ---- chance: the shared generator of engine/core/maths.h ---------------------

// 1..6: (x >> 16) mod 6 + 1 of a fresh step.
[[nodiscard]] i32 RollDie();
// For every position i, j over the whole range (RandomBelow(n); no step for
// n = 1) and a swap of i and j.
void ShuffleInts(i32* values, u32 n);

// ---- texts ---------------------------------------------------------------------

// Resets the text style: size 20, line height 20, colour 0.
void MiniGameTextStyle();
// On layer 12 with the current style.
void MiniGamePrint(const char* text, f32 x, f32 y);
// At most `limit` characters (-1 all); non-zero once the whole text shows.
i32 MiniGamePrintN(i32 limit, const char* text, f32 x, f32 y);
// printf-style, cut at 255 bytes.
void MiniGamePrintf(f32 x, f32 y, const char* format, ...) __attribute__((format(printf, 3, 4)));

// ---- shapes: text-table colours on the 1920 x 1080 screen -----------------------

// Shapes stand on the pages' layer, under the texts.
constexpr u32 kMiniGameShapeLayer = 7;
// A plain rectangle from (left, top) to (right, bottom) in table colour
// `colourIndex` with `alpha`.
void MiniGameFillRect(f32 left, f32 top, f32 right, f32 bottom, u32 colourIndex, u8 alpha, u32 layer);
// A line `width` sixths of a unit thick in table colour `colourIndex`.
void MiniGameDrawLine(f32 x0, f32 y0, f32 x1, f32 y1, u32 colourIndex, u32 width, u32 layer);
