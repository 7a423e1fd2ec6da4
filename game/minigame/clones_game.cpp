/*
 * Runs a follow-the-square game as seven steps over one ClonesContext. Two views of the board are
 * kept there: order maps a slot to its object, positions maps an object to its place on screen.
 * The show picks a target object, the shuffle permutes order and glides positions after it, and
 * the choice turns a slot back into an object to compare with the target. Leaving the result
 * restores both views for the next round.
 */
#include "game/minigame/clones_game.h"

#include <algorithm>

#include "engine/core/maths.h"
#include "game/minigame/mini_game_input.h"

namespace {

constexpr f32 kClonesMoveSeconds[kMiniGameDifficultyCount] = {1.0f, 0.5f, 0.25f};
constexpr f32 kClonesHomeX[kClonesSlots] = {200.0f, 500.0f, 800.0f};
constexpr f32 kClonesHomeY = 300.0f;
constexpr f32 kClonesShowSeconds = 3.0f, kClonesBlinkSeconds = 0.2f, kClonesShuffleSeconds = 10.0f;
// The arc: y + 400 g^2 - 400 g rises by 100 at mid-move.
constexpr f32 kClonesArc = 400.0f;
constexpr u32 kClonesWhite = 0, kClonesRed = 3;
constexpr f32 kClonesTextY = 150.0f;

// The objects' count as the tables take it.
u32 ClonesCount(const ClonesContext& c) { return static_cast<u32>(std::clamp(c.count, 0, i32{kClonesSlots})); }

// An object id from the record, within the tables.
u32 ClonesObject(i32 id) { return static_cast<u32>(std::clamp(id, 0, i32{kClonesSlots} - 1)); }

// Every object's square; the target red when `red`.
void DrawClonesSquares(const ClonesContext& c, bool red) {
  // Positions are indexed by object, so the target keeps its colour wherever it has moved.
  for (u32 id = 0; id < kClonesSlots; ++id) {
    const ClonesPoint& p = c.positions[id];
    const bool target = red && static_cast<i32>(id) == c.target;
    MiniGameFillRect(p.x, p.y, p.x + kClonesSquare, p.y + kClonesSquare, target ? kClonesRed : kClonesWhite, 255,
                     kMiniGameShapeLayer);
  }
}

void DrawClonesArrow(u32 slot) {
  // Starts at the middle of the 80-wide square and 30 below its bottom edge: slot 1 gives x 540, y
  // 410.
  const ClonesPoint home = ClonesHome(slot);
  MiniGamePrint("↑", home.x + 40.0f, home.y + 110.0f);
}

// Order and positions are reset together, since each must describe the same arrangement when a
// round starts.
void ResetClonesBoard(ClonesContext& c) {
  for (u32 k = 0; k < kClonesSlots; ++k) {
    c.order[k] = static_cast<i32>(k);
    c.positions[k] = ClonesHome(k);
  }
}

}  // namespace

// A slot past the last is taken as the last, so the table is never overrun.
ClonesPoint ClonesHome(u32 slot) { return ClonesPoint{kClonesHomeX[std::min(slot, kClonesSlots - 1)], kClonesHomeY}; }

f32 ClonesMoveSeconds(i32 difficulty) { return kClonesMoveSeconds[MiniGameDifficultyIndex(difficulty)]; }

bool CClonesGame::Init() {
  if (!MakeSteps<CClonesTitleStep, CClonesShowStep, CClonesCountdownStep, CClonesShuffleStep, CClonesFinishStep,
                 CClonesChooseStep, CClonesResultStep>())
    return false;
  SetStartPhase(0);
  return true;
}

// ---- phase 0: title ----------------------------------------------------------------------

i32 CClonesTitleStep::Update(f32) {
  ClonesContext& c = Ctx();
  return StepUpdateDifficultyTitle(&c.difficulty, &c.finished, true);
}

void CClonesTitleStep::Draw2D() { StepDrawDifficultyTitle(Ctx().difficulty, "\uE000分身開始！"); }

// ---- phase 1: show ----------------------------------------------------------------------

void CClonesShowStep::Enter() {
  ClonesContext& c = Ctx();
  timer = 0.0f;
  blinkTimer = 0.0f;
  blinkOn = 0;
  // The random number picks a slot, and order turns it into the object stored as target.
  c.target = c.order[ClonesObject(static_cast<i32>(RandomBelow(ClonesCount(c))))];
}

i32 CClonesShowStep::Update(f32 dt) {
  const f32 t = dt * kMiniGameSecondsPerFrame;
  blinkTimer += t;
  if (blinkTimer > kClonesBlinkSeconds) {
    // Restarts from zero instead of carrying the excess, so each half of the blink lasts until the
    // first frame past 0.2 s.
    blinkTimer = 0.0f;
    blinkOn ^= 1;
  }
  timer += t;
  return timer > kClonesShowSeconds ? 2 : kMiniGameStay;
}

void CClonesShowStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("点滅しているものを追え！", 150.0f, 120.0f);
  DrawClonesSquares(Ctx(), blinkOn != 0);
}

// ---- phase 2: countdown -------------------------------------------------------------------

void CClonesCountdownStep::Enter() { StepEnterCountdown(*this); }

// The helper's 2 marks the end of the countdown and is mapped to this game's phase 3.
i32 CClonesCountdownStep::Update(f32 dt) { return StepUpdateCountdown(*this, dt) == 2 ? 3 : kMiniGameStay; }

void CClonesCountdownStep::Draw2D() {
  MiniGameTextStyle();
  if (count >= 1) {
    MiniGamePrintf(kMiniGameMessageX, kClonesTextY, "%d", count);
  } else {
    MiniGamePrint("開始！", kMiniGameMessageX, kClonesTextY);
  }
  DrawClonesSquares(Ctx(), false);
}

// ---- phase 3: shuffle -----------------------------------------------------------------------

void CClonesShuffleStep::Enter() {
  // The step object is reused from round to round, so the timers and the moving flag must start
  // afresh.
  total = 0.0f;
  moveTimer = 0.0f;
  moving = 0;
}

i32 CClonesShuffleStep::Update(f32 dt) {
  ClonesContext& c = Ctx();
  const f32 t = dt * kMiniGameSecondsPerFrame;
  if (!moving) {
    // A fresh arrangement every move; it may leave objects where they are.
    for (u32 id = 0; id < kClonesSlots; ++id) from[id] = c.positions[id];
    // From here order already holds the arrangement after the move, while positions still show the
    // squares on their way.
    ShuffleInts(c.order, ClonesCount(c));
    // Inverts order into a destination for each object: order {2, 0, 1} sends object 2 to x 200,
    // object 0 to 500 and object 1 to 800.
    for (u32 k = 0; k < kClonesSlots; ++k) to[ClonesObject(c.order[k])] = ClonesHome(k);
    // A draw that leaves every object in its slot keeps the squares still
    // (no hop in place).
    arcs = 0;
    // Exact comparison works because resting positions are copies of ClonesHome values. One
    // changed object is enough to set the flag for all three.
    for (u32 id = 0; id < kClonesSlots; ++id) arcs |= from[id].x != to[id].x || from[id].y != to[id].y;
    moving = 1;
  }
  if (moving && moveTimer >= 0.0f) {
    moveTimer += t;
    const f32 d = ClonesMoveSeconds(c.difficulty);
    // f is the share of the move left and g the share done; the clamp stops a late frame from
    // carrying squares past their slots.
    const f32 f = std::max(0.0f, (d - moveTimer) / d), g = 1.0f - f;
    for (u32 id = 0; id < kClonesSlots; ++id) {
      c.positions[id].x = f * from[id].x + g * to[id].x;
      // At g = 0.5 the offset is 100 - 200 = -100, so a square at y 300 is drawn at 200; at g = 0
      // and g = 1 it is 0.
      c.positions[id].y = arcs ? from[id].y + kClonesArc * g * g - kClonesArc * g : from[id].y;
    }
    if (moveTimer > d) {
      moveTimer = 0.0f;
      moving = 0;
      // Landing on the stored destinations removes rounding error, which would otherwise build up
      // and upset the next comparison of from and to.
      for (u32 id = 0; id < kClonesSlots; ++id) c.positions[id] = to[id];
    }
  }
  // The shuffle ends with the first move that finishes after ten seconds.
  if (total >= 0.0f) {
    total += t;
    // Tested in the same update that ends a move, before another can start, so the squares are at
    // rest when the phase changes. On easy, a move under way at 10 s is played out first.
    if (!moving && total > kClonesShuffleSeconds) {
      total = 0.0f;
      return 4;
    }
  }
  return kMiniGameStay;
}

void CClonesShuffleStep::Draw2D() {
  MiniGameTextStyle();
  DrawClonesSquares(Ctx(), false);
}

// ---- phase 4: finish ------------------------------------------------------------------------

i32 CClonesFinishStep::Update(f32 dt) { return StepUpdateDelayToPhase5(*this, dt); }

void CClonesFinishStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("終了！", kMiniGameMessageX, kClonesTextY);
  DrawClonesSquares(Ctx(), false);
}

// ---- phase 5: choose ------------------------------------------------------------------------

i32 CClonesChooseStep::Update(f32) {
  ClonesContext& c = Ctx();
  // Presses only: holding a direction does not repeat.
  const SMiniGamePad pad = MiniGamePad();
  if (MiniGamePressed(pad, MiniGameDecideBit())) {
    // Stores the object, not the slot, so that the result can compare it directly with target.
    c.chosen = c.order[ClonesObject(cursor)];
    // This step has no Enter of its own, so the cursor is put back here for the next round.
    cursor = 0;
    return 6;
  }
  // Right is tested first and wins when both are pressed. The cursor wraps: right from 2 gives 0,
  // left from 0 gives 2.
  if (MiniGamePressed(pad, kMiniGameRight)) {
    cursor = cursor + 1 >= static_cast<i32>(kClonesSlots) ? 0 : cursor + 1;
  } else if (MiniGamePressed(pad, kMiniGameLeft)) {
    cursor = cursor - 1 < 0 ? static_cast<i32>(kClonesSlots) - 1 : cursor - 1;
  }
  return kMiniGameStay;
}

void CClonesChooseStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("\uE018選択", 150.0f, 120.0f);
  MiniGamePrint("\uE000決定", 150.0f, 142.0f);
  DrawClonesSquares(Ctx(), false);
  DrawClonesArrow(ClonesObject(cursor));
}

// ---- phase 6: result ------------------------------------------------------------------------

void CClonesResultStep::Leave() {
  ClonesContext& c = Ctx();
  // Runs on the way out, because the result's drawing still needs the target, the pick and the
  // shuffled order.
  c.target = c.chosen = 0;
  ResetClonesBoard(c);
}

i32 CClonesResultStep::Update(f32) { return StepUpdateDecideToPhase0(); }

void CClonesResultStep::Draw2D() {
  const ClonesContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrint("\uE000次へ", 150.0f, 120.0f);
  MiniGamePrint(c.chosen == c.target ? "当たり！" : "はずれ・・・", kMiniGameMessageX, kClonesTextY);
  // The right answer shows red; the arrow stays under the slot picked.
  DrawClonesSquares(c, true);
  // The cursor is already back at 0 by now, so the picked slot is found again by looking up the
  // chosen object in order.
  for (u32 k = 0; k < kClonesSlots; ++k)
    if (c.order[k] == c.chosen) DrawClonesArrow(k);
}

CMiniGameHolder* CreateClonesGame(orgl::IMemoryAllocator* heap) { return ClonesGameHolder::Create(heap); }

void DestroyClonesGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder) { DestroyMiniGameHolder(heap, holder); }

// The two null entries are where the cho-han table has its prepare and release functions; this
// game supplies neither.
const SMiniGameKind kClonesGameKind = {"clones", &CreateClonesGame, &DestroyClonesGame, nullptr, nullptr};
