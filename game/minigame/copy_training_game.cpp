/*
 * Plays a memory round: a random row of button symbols is shown, hidden, and then compared with
 * what the player presses. All steps share one CopyTrainingContext: the menu sets difficulty and
 * speed, the reveal fills the sequence, the input step fills the answer and the cleared flag, and
 * the result step draws them and then empties them. Each Update returns either kMiniGameStay or
 * the number of the next phase, and that number is the step's position in the list given to
 * MakeSteps. The row length is worked out again from the difficulty wherever it is needed, so the
 * difficulty must not change between the reveal and the result.
 */
#include "game/minigame/copy_training_game.h"

#include <algorithm>

#include "engine/core/maths.h"
#include "game/minigame/mini_game_input.h"

namespace {

constexpr u32 kCopyTrainingLengths[kMiniGameDifficultyCount] = {5, 7, 10};
constexpr f32 kCopyTrainingSeconds[kMiniGameDifficultyCount] = {2.0f, 1.5f, 1.0f};
constexpr const char* kSpeedNames[kMiniGameDifficultyCount] = {"遅い", "普通", "速い"};
// Indexed by symbol number, in the same order as kSymbolGlyphs. The order is also the priority
// CopyTrainingSymbolOf uses when several buttons go down together.
constexpr u32 kSymbolBits[kCopyTrainingSymbolCount] = {0x2, 0x8, 0x4, 0x1};
constexpr const char* kSymbolGlyphs[kCopyTrainingSymbolCount] = {"\uE002", "\uE000", "\uE001", "\uE003"};
// The rows: centred on x 500, 30 apart.
constexpr f32 kSequenceRowY = 200.0f, kInputRowY = 400.0f;

// Left edge of cell i in a row of n cells. For n = 5 the cells start at 425, 455, 485, 515 and
// 545, and the last ends at 575, so the row is centred on 500.
f32 SymbolX(u32 i, u32 n) { return 500.0f - 15.0f * static_cast<f32>(n) + 30.0f * static_cast<f32>(i); }

u32 Length(const CopyTrainingContext& c) { return CopyTrainingLength(c.difficulty); }

// The row's symbols 0..n-1 that are set.
void DrawSymbols(const i32* row, u32 shown, u32 n, f32 y) {
  // `shown` limits how many cells are read, while n only sets the centring, so symbols keep their
  // places as more appear. The second bound keeps the read inside the array.
  for (u32 i = 0; i < shown && i < kCopyTrainingMaxSymbols; ++i)
    if (row[i] >= 0) MiniGamePrint(CopyTrainingSymbolGlyph(row[i]), SymbolX(i, n), y);
}

void DrawPlaceholders(u32 n) {
  for (u32 i = 0; i < n; ++i) MiniGamePrint("■", SymbolX(i, n), kSequenceRowY);
}

void ClearRow(i32* row) {
  for (u32 i = 0; i < kCopyTrainingMaxSymbols; ++i) row[i] = kCopyTrainingEmpty;
}

}  // namespace

u32 CopyTrainingLength(i32 difficulty) { return kCopyTrainingLengths[MiniGameDifficultyIndex(difficulty)]; }

f32 CopyTrainingDisplaySeconds(i32 speed) { return kCopyTrainingSeconds[MiniGameDifficultyIndex(speed)]; }

// Symbols outside 0-3, such as kCopyTrainingEmpty, give 0, which matches no button.
u32 CopyTrainingSymbolBit(i32 symbol) {
  return symbol >= 0 && symbol < static_cast<i32>(kCopyTrainingSymbolCount) ? kSymbolBits[symbol] : 0;
}

const char* CopyTrainingSymbolGlyph(i32 symbol) {
  return symbol >= 0 && symbol < static_cast<i32>(kCopyTrainingSymbolCount) ? kSymbolGlyphs[symbol] : "";
}

// The table order decides, not the bit value: 0x5 holds both 0x4 and 0x1 and gives 2, because 0x4
// comes earlier in the table.
i32 CopyTrainingSymbolOf(u32 pressed) {
  for (u32 k = 0; k < kCopyTrainingSymbolCount; ++k)
    if (pressed & kSymbolBits[k]) return static_cast<i32>(k);
  return -1;
}

i32 StepUpdateTrainingMenu(u32* row, i32* difficulty, i32* speed, u32* finished) {
  const SMiniGamePad pad = MiniGamePad();
  // At most one action is taken per call, in this order, so a decide pressed together with a
  // direction starts the game with the values unchanged.
  if (MiniGamePressed(pad, MiniGameDecideBit())) return 1;
  if (MiniGamePressed(pad, MiniGameCancelBit())) {
    *finished = 1;
    return kMiniGameStay;
  }
  if (MiniGamePressed(pad, kMiniGameDown)) {
    *row = *row >= 1 ? 0 : 1;
    return kMiniGameStay;
  }
  if (MiniGamePressed(pad, kMiniGameUp)) {
    *row = *row == 0 ? 1 : 0;
    return kMiniGameStay;
  }
  // The pointer lets one piece of stepping code serve both rows. Right wins when left and right
  // arrive together, and the values stop at their ends while the row wraps.
  i32* value = *row == 0 ? difficulty : speed;
  if (MiniGamePressed(pad, kMiniGameRight)) {
    if (*value < kMiniGameDifficultyCount - 1) *value += 1;
  } else if (MiniGamePressed(pad, kMiniGameLeft)) {
    if (*value > 0) *value -= 1;
  }
  return kMiniGameStay;
}

void StepDrawTrainingMenu(u32 row, i32 difficulty, i32 speed, const char* startLine) {
  MiniGameTextStyle();
  MiniGamePrint("->", 150.0f, row == 0 ? 120.0f : 142.0f);
  MiniGamePrintf(194.0f, 120.0f, "難易度 : %s", MiniGameDifficultyName(difficulty));
  MiniGamePrintf(194.0f, 142.0f, "速さ  : %s", kSpeedNames[MiniGameDifficultyIndex(speed)]);
  MiniGamePrint(startLine, 150.0f, 162.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 182.0f);
}

bool CCopyTrainingGame::Init() {
  // The order here fixes the phase numbers 0 to 6 that the steps return as literals, so moving a
  // step means changing those returns too.
  if (!MakeSteps<CCopyTrainingMenuStep, CMiniGameMemoriseStep, CCopyTrainingRevealStep, CCopyTrainingStopStep,
                 CCopyTrainingPromptStep, CCopyTrainingInputStep, CCopyTrainingResultStep>())
    return false;
  SetStartPhase(0);
  return true;
}

// ---- phase 0: start menu ----------------------------------------------------------------

i32 CCopyTrainingMenuStep::Update(f32) {
  CopyTrainingContext& c = Ctx();
  return StepUpdateTrainingMenu(&row, &c.difficulty, &c.speed, &c.finished);
}

void CCopyTrainingMenuStep::Draw2D() {
  const CopyTrainingContext& c = Ctx();
  StepDrawTrainingMenu(row, c.difficulty, c.speed, "\uE000物真似修行開始！");
}

// ---- phase 2: reveal ----------------------------------------------------------------------

void CCopyTrainingRevealStep::Enter() {
  CopyTrainingContext& c = Ctx();
  // The whole row is emptied first, since a shorter length writes only its own cells and the rest
  // must read as empty.
  ClearRow(c.sequence);
  const u32 n = Length(c);
  // Two bits of the draw give 0-3, each a valid index into the symbol tables. A draw of 0x00070000
  // gives 7 & 3 = 3.
  for (u32 i = 0; i < n; ++i) c.sequence[i] = static_cast<i32>((StepSharedRandom() >> 16) & 3);
}

i32 CCopyTrainingRevealStep::Update(f32 dt) {
  const CopyTrainingContext& c = Ctx();
  if (timer >= 0.0f) {
    timer += dt * kMiniGameSecondsPerFrame;
    // The timer restarts from zero rather than carrying the excess, so each display time rounds up
    // to a whole frame.
    if (timer > CopyTrainingDisplaySeconds(c.speed)) {
      count += 1;
      timer = 0.0f;
    }
  }
  // The test is "greater than", so the full row stays up for one more display time. Five symbols
  // at 2.0 s take six display times, about 12 s.
  if (count > static_cast<i32>(Length(c))) {
    count = 0;
    return 3;
  }
  return kMiniGameStay;
}

void CCopyTrainingRevealStep::Draw2D() {
  const CopyTrainingContext& c = Ctx();
  const u32 n = Length(c);
  MiniGameTextStyle();
  // A negative count is caught before the cast, which would otherwise turn it into a huge unsigned
  // number and show the full row.
  DrawSymbols(c.sequence, count < 0 ? 0 : std::min(static_cast<u32>(count), n), n, kSequenceRowY);
}

// ---- phases 3 and 4: stop and prompt ----------------------------------------------------------

void CCopyTrainingStopStep::Draw2D() {
  const CopyTrainingContext& c = Ctx();
  const u32 n = Length(c);
  MiniGameTextStyle();
  DrawSymbols(c.sequence, n, n, kSequenceRowY);
  MiniGamePrint("それまで！", kMiniGameMessageX, kMiniGameMessageY);
}

void CCopyTrainingPromptStep::Draw2D() {
  MiniGameTextStyle();
  // The placeholders use the same positions as the symbols they replace, so the player still sees
  // how long the row is.
  DrawPlaceholders(Length(Ctx()));
  MiniGamePrint("表示されていた順でボタンを押して！", kMiniGameMessageX, kMiniGameMessageY);
}

// ---- phase 5: input -------------------------------------------------------------------------------

i32 CCopyTrainingInputStep::Update(f32) {
  CopyTrainingContext& c = Ctx();
  const i32 symbol = CopyTrainingSymbolOf(MiniGamePad().pressed);
  const u32 n = Length(c);
  // The second test keeps `entered` a valid index for the two accesses below.
  if (symbol < 0 || entered >= n) return kMiniGameStay;
  // Stored before it is judged, so the result screen also shows the wrong symbol that ended the
  // attempt.
  c.input[entered] = symbol;
  const bool wrong = symbol != c.sequence[entered];
  entered += 1;
  if (wrong) {
    // Both exits set `entered` back to 0, because the step object is reused and the next attempt
    // must start at the first cell.
    entered = 0;
    return 6;
  }
  if (entered < n) return kMiniGameStay;
  // Reached only when the last symbol matched as well, since a wrong one has already returned
  // above.
  c.cleared = 1;
  entered = 0;
  return 6;
}

void CCopyTrainingInputStep::Draw2D() {
  const CopyTrainingContext& c = Ctx();
  const u32 n = Length(c);
  MiniGameTextStyle();
  DrawPlaceholders(n);
  DrawSymbols(c.input, n, n, kInputRowY);
  MiniGamePrint("入力受付中", kMiniGameMessageX, kMiniGameMessageY);
}

// ---- phase 6: result --------------------------------------------------------------------------------

void CCopyTrainingResultStep::Leave() {
  CopyTrainingContext& c = Ctx();
  // Done on leaving rather than on entering, because Draw2D needs both rows and the flag for as
  // long as the result is on screen.
  c.cleared = 0;
  ClearRow(c.sequence);
  ClearRow(c.input);
}

void CCopyTrainingResultStep::Draw2D() {
  const CopyTrainingContext& c = Ctx();
  const u32 n = Length(c);
  MiniGameTextStyle();
  MiniGamePrint("\uE000次へ", 150.0f, 120.0f);
  DrawSymbols(c.sequence, n, n, kSequenceRowY);
  DrawSymbols(c.input, n, n, kInputRowY);
  MiniGamePrint(c.cleared ? "クリア！" : "失敗・・・", kMiniGameMessageX, kMiniGameMessageY);
}

CMiniGameHolder* CreateCopyTrainingGame(orgl::IMemoryAllocator* heap) { return CopyTrainingGameHolder::Create(heap); }

const SMiniGameKind kCopyTrainingGameKind = {"copy training", &CreateCopyTrainingGame, &DestroyMiniGameHolder,
                                             nullptr, nullptr};
