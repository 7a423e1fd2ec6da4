/*
 * Drives a mini-game as an array of step objects indexed by phase number, and supplies the
 * countdowns, delays, menus, dice, texts and shapes that steps share. A step's Update answers
 * kMiniGameStay or a phase; RequestPhase parks that phase in m_nextPhase, and the following Update
 * does the Leave and Enter before running the new step. Drawing uses m_currentPhase, so the
 * answering step is still the one drawn in the frame of its answer. The shared step functions keep
 * their state in the step's own timer and count, and quitting travels through the context's
 * finished word up to the holder.
 */
#include "game/minigame/mini_game_base.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/maths.h"
#include "game/minigame/mini_game_input.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/text/text_printer.h"

// ---- the phase machine --------------------------------------------------------

void CMiniGameBase::EnterPhase() {
  // kMiniGameNoPhase fails this check because it is not below m_phaseCount. The same check covers
  // a game without steps, where m_phaseCount is 0 and m_steps is null.
  if (IsPhase(m_currentPhase)) m_steps[m_currentPhase]->Enter();
}

i32 CMiniGameBase::UpdatePhase(f32 dt) {
  return IsPhase(m_currentPhase) ? m_steps[m_currentPhase]->Update(dt) : kMiniGameStay;
}

void CMiniGameBase::DrawPhase2D() {
  if (IsPhase(m_currentPhase)) m_steps[m_currentPhase]->Draw2D();
}

void CMiniGameBase::DrawPhase() {
  if (IsPhase(m_currentPhase)) m_steps[m_currentPhase]->Draw();
}

void CMiniGameBase::LeavePhase() {
  if (IsPhase(m_currentPhase)) m_steps[m_currentPhase]->Leave();
}

bool CMiniGameBase::SetContext(void* context) {
  m_context = context;
  // Each step holds its own copy of the pointer, so the steps must exist before this call;
  // MiniGameHolder::Create runs Init first for that reason.
  for (i32 i = 0; i < m_phaseCount; ++i) m_steps[i]->context = context;
  return true;
}

// Leave must run while m_currentPhase is still the old phase, and Enter after it has changed,
// because both pick their step through that field. The pending slot is cleared last, so a phase
// requested from inside Enter does not survive.
void CMiniGameBase::ApplyPendingPhase() {
  if (m_nextPhase == kMiniGameNoPhase) return;
  if (m_currentPhase != kMiniGameNoPhase) LeavePhase();
  m_currentPhase = m_nextPhase;
  EnterPhase();
  m_nextPhase = kMiniGameNoPhase;
}

void CMiniGameBase::RequestPhase(i32 phase) {
  // The step array is indexed by the phase: an answer past it would run a
  // step that does not exist.
  assert(IsPhase(phase) && "a step answered a phase its game does not have");
  // With assertions compiled out the bad request is dropped and m_nextPhase keeps its value, so
  // the current phase simply runs on.
  if (!IsPhase(phase)) return;
  m_nextPhase = phase;
}

void CMiniGameBase::Update(f32 dt) {
  ApplyPendingPhase();
  const i32 next = UpdatePhase(dt);
  // kMiniGameStay is not a phase number and would trip the assertion in RequestPhase, so it is
  // filtered out here.
  if (next != kMiniGameStay) RequestPhase(next);
}

void CMiniGameBase::Draw2D() {
  DrawOverlay2D();
  DrawPhase2D();
}

void CMiniGameBase::Draw() { DrawPhase(); }

void* CMiniGameBase::Alloc(u64 size, u64 alignment) {
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  // Alignments below 16 are raised: 8 becomes 16, while 32 stays 32. A null result makes MakeSteps
  // release what it has built and answer false.
  return m_allocator ? m_allocator->AllocAligned(size, alignment > 16 ? alignment : 16, &info) : nullptr;
}

// m_phaseCount counts the steps AddStep has constructed, so a half-built game unwinds correctly:
// with three of five made, i runs 2, 1, 0. Resetting the members lets the destructor call this
// again without freeing twice. The current phase gets no Leave.
void CMiniGameBase::ReleaseSteps() {
  if (m_steps) {
    for (i32 i = m_phaseCount - 1; i >= 0; --i) {
      CMiniGameStep* step = m_steps[i];
      // Steps are built by placement new in AddStep, so destruction and the return of the memory
      // are two separate acts.
      step->~CMiniGameStep();
      m_allocator->Free(step);
    }
    m_allocator->Free(m_steps);
  }
  m_steps = nullptr;
  m_phaseCount = 0;
  m_context = nullptr;
  m_currentPhase = m_nextPhase = kMiniGameNoPhase;
}

// ---- holders ------------------------------------------------------------------

void CMiniGameHolder::Update(f32 dt) {
  m_game->Update(dt);
  // Copied after the update, so a quit chosen in this frame is visible to the holder's owner as
  // soon as Update returns.
  finished = *m_contextFinished;
}

void DestroyMiniGameHolder(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder) {
  if (!holder) return;
  assert(heap && "a holder goes back to the heap it came from");
  // Gives the address of the most derived object, which is where the allocated block begins. It
  // must be taken before the destructor runs, since the dynamic type is gone afterwards.
  void* memory = dynamic_cast<void*>(holder);
  holder->~CMiniGameHolder();
  heap->Free(memory);
}

void DestroyFivePhaseGame(CMiniGameBase& game) {
  // A count of 0 is accepted because the steps may already have been released.
  assert((game.GetPhaseCount() == 5 || game.GetPhaseCount() == 0) && "a five-phase game");
  game.ReleaseSteps();
}

void DestroyFivePhaseHolder(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder) {
  if (!holder) return;
  // The game lives inside the holder, so its steps go while the holder still exists; the game's
  // destructor then finds none left.
  DestroyFivePhaseGame(holder->GetGame());
  DestroyMiniGameHolder(heap, holder);
}

// ---- shared steps -------------------------------------------------------------

namespace {

// Seconds a delay step waits before it answers.
constexpr f32 kDelaySeconds = 1.5f;

// The comparison is strict and time comes from dt, so the wait is about ninety calls at dt 1 and
// about forty-five at dt 2.
i32 UpdateDelay(CMiniGameStep& step, f32 dt, i32 phase) {
  if (step.timer < 0.0f) return kMiniGameStay;
  step.timer += dt * kMiniGameSecondsPerFrame;
  if (step.timer <= kDelaySeconds) return kMiniGameStay;
  // Starting again from zero gives a step that is entered a second time its full wait, as the
  // delay steps here have no Enter that would do it.
  step.timer = 0.0f;
  return phase;
}

void DrawMessage(const char* text) {
  MiniGameTextStyle();
  MiniGamePrint(text, kMiniGameMessageX, kMiniGameMessageY);
}

}  // namespace

void StepEnterCountdown(CMiniGameStep& step) { step.count = 3; }

// From 3 the count needs four decrements to reach -1, so the answer comes after a little over four
// seconds. The timer restarts at zero instead of carrying the excess, which lets each second run
// over by up to a frame. It is also zero when the answer is given, ready for the next Enter, which
// sets just the count.
i32 StepUpdateCountdown(CMiniGameStep& step, f32 dt) {
  if (step.timer < 0.0f) return kMiniGameStay;
  step.timer += dt * kMiniGameSecondsPerFrame;
  if (step.timer > 1.0f) {
    step.count -= 1;
    step.timer = 0.0f;
  }
  return step.count < 0 ? 2 : kMiniGameStay;
}

void StepDrawCountdown(const CMiniGameStep& step) {
  // The else branch serves count 0 and also -1, since the step is drawn once more in the frame in
  // which it answers.
  if (step.count >= 1) {
    MiniGameTextStyle();
    MiniGamePrintf(kMiniGameMessageX, kMiniGameMessageY, "%d", step.count);
  } else {
    DrawMessage("開始！");
  }
}

i32 StepUpdateDelayToPhase2(CMiniGameStep& step, f32 dt) { return UpdateDelay(step, dt, 2); }
i32 StepUpdateDelayToPhase4(CMiniGameStep& step, f32 dt) { return UpdateDelay(step, dt, 4); }
i32 StepUpdateDelayToPhase5(CMiniGameStep& step, f32 dt) { return UpdateDelay(step, dt, 5); }

void StepDrawFinish() { DrawMessage("終了！"); }
void StepDrawMemorise() { DrawMessage("覚えて！"); }

i32 StepUpdateDecideToPhase0() { return MiniGamePressed(MiniGamePad(), MiniGameDecideBit()) ? 0 : kMiniGameStay; }

i32 StepUpdateDecideOrQuit(u32* finished) {
  const SMiniGamePad pad = MiniGamePad();
  // Decide returns first, so pressing both buttons starts the game and leaves the finished word
  // untouched.
  if (MiniGamePressed(pad, MiniGameDecideBit())) return 1;
  if (MiniGamePressed(pad, MiniGameCancelBit())) *finished = 1;
  return kMiniGameStay;
}

void StepDrawNone() { MiniGameTextStyle(); }

i32 StepUpdateStay() { return kMiniGameStay; }

const char* MiniGameDifficultyName(i32 difficulty) {
  static constexpr const char* kNames[kMiniGameDifficultyCount] = {"簡単", "普通", "難しい"};
  // The index is clamped, so -4 reads the first name and 7 the last.
  return kNames[MiniGameDifficultyIndex(difficulty)];
}

i32 StepUpdateDifficultyTitle(i32* difficulty, u32* finished, bool rightFirst) {
  const SMiniGamePad pad = MiniGamePad();
  if (MiniGamePressed(pad, MiniGameDecideBit())) return 1;
  if (MiniGamePressed(pad, MiniGameCancelBit())) {
    *finished = 1;
    return kMiniGameStay;
  }
  const bool left = MiniGamePressed(pad, kMiniGameLeft), right = MiniGamePressed(pad, kMiniGameRight);
  // When both directions are pressed, rightFirst picks right and otherwise left wins. The value
  // wraps: right from 2 gives 0, left from 0 gives 2.
  if (right && (rightFirst || !left)) {
    *difficulty = *difficulty + 1 >= kMiniGameDifficultyCount ? 0 : *difficulty + 1;
  } else if (left) {
    *difficulty = *difficulty - 1 < 0 ? kMiniGameDifficultyCount - 1 : *difficulty - 1;
  }
  return kMiniGameStay;
}

void StepDrawDifficultyTitle(i32 difficulty, const char* startLine) {
  MiniGameTextStyle();
  MiniGamePrintf(150.0f, 120.0f, "難易度 : %s", MiniGameDifficultyName(difficulty));
  MiniGamePrint("\uE018難易度変更", 150.0f, 142.0f);
  MiniGamePrint(startLine, 150.0f, 162.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 182.0f);
}

// ---- chance ----------------------------------------------------------------------

i32 RollDie() { return static_cast<i32>((StepSharedRandom() >> 16) % 6) + 1; }

void ShuffleInts(i32* values, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    // The partner comes from the whole array, not just the part still ahead, and may be i itself.
    // Narrowing the range would change the order a given generator state produces.
    const u32 j = RandomBelow(n);
    const i32 swap = values[i];
    values[i] = values[j];
    values[j] = swap;
  }
}

// ---- texts -----------------------------------------------------------------------

void MiniGameTextStyle() {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = kMiniGameTextSize;
  p.lineHeight = kMiniGameTextSize;
  p.SetColor(0);
}

void MiniGamePrint(const char* text, f32 x, f32 y) { (void)g_TextPrinter.Print(text, x, y, kMiniGameTextLayer); }

i32 MiniGamePrintN(i32 limit, const char* text, f32 x, f32 y) {
  // The depth constant is an integer holding a float's bit pattern, so its bits are reinterpreted;
  // a numeric conversion would pass a different depth.
  return g_TextPrinter.PrintN(limit, text, x, y, std::bit_cast<f32>(kDraw2DDefaultDepthBits), kMiniGameTextLayer);
}

void MiniGamePrintf(f32 x, f32 y, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  MiniGamePrint(text, x, y);
}

// ---- shapes --------------------------------------------------------------------------

namespace {

void MiniGameColour(u32 colourIndex, u8 alpha, u8 out[4]) {
  const u32 word = GetTextTableColour(colourIndex);
  std::memcpy(out, &word, 4);
  // The alpha goes in after the copy and replaces whatever fourth byte the table colour carried.
  out[3] = alpha;
}

}  // namespace

void MiniGameFillRect(f32 left, f32 top, f32 right, f32 bottom, u32 colourIndex, u8 alpha, u32 layer) {
  u8 colour[4];
  MiniGameColour(colourIndex, alpha, colour);
  const f32 from[2] = {left, top}, to[2] = {right, bottom};
  g_Renderer2D.FillRectPts(from, to, colour, layer);
}

void MiniGameDrawLine(f32 x0, f32 y0, f32 x1, f32 y1, u32 colourIndex, u32 width, u32 layer) {
  u8 colour[4];
  MiniGameColour(colourIndex, 255, colour);
  g_Renderer2D.DrawLine(x0, y0, x1, y1, colour, width, layer);
}
