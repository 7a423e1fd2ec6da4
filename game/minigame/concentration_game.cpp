/*
 * Runs a pair-matching card game as seven steps that share one ConcentrationContext and name the
 * next phase from Update, or kMiniGameStay to remain. The difficulty step resets the context and
 * sets the card and try counts, the deal fills the board, then turn and evaluate alternate until
 * the tries or the pairs run out, and the reveal and the replay question follow. The steps draw
 * their own texts and prompts, while DrawOverlay2D draws the counts and the cards from the same
 * context. The phase order matters because the deal writes only pictures and relies on the reset
 * before it.
 */
#include "game/minigame/concentration_game.h"

#include <algorithm>

#include "engine/core/maths.h"
#include "game/minigame/mini_game_input.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

// Cards equal columns times rows (4 x 3 = 12, 5 x 4 = 20, 6 x 5 = 30). A new level needs an even
// count of at most kConcentrationMaxCards, so that every card gets a partner and a slot in the
// array.
const S_CONCENTRATION_LEVEL kConcentrationLevels[kConcentrationDifficulties] = {
    {"易しい", 4, 3, 12, 8}, {"ふつう", 5, 4, 20, 14}, {"難しい", 6, 5, 30, 22}};

namespace {

constexpr u32 kSeConcentrationMatch = 9, kSeConcentrationMiss = 12, kSeConcentrationTurn = 204;
constexpr f32 kConcentrationLookSeconds = 0.33333334f, kConcentrationVerdictSeconds = 1.0f,
              kConcentrationStageSeconds = 1.0f, kConcentrationTurnSeconds = 0.33333334f;
// The board: 80 x 90 cells about (640, 360); the frame 70 x 80 at the
// cell's origin, the picture 64 x 64 at (3, 8), the highlight 74 x 84 at
// (-2, -2).
constexpr f32 kConcentrationCellW = 80.0f, kConcentrationCellH = 90.0f;
constexpr f32 kConcentrationCentreX = 640.0f, kConcentrationCentreY = 360.0f;
constexpr u32 kConcentrationCursorColour = 4, kConcentrationChosenColour = 5, kConcentrationBackColour = 6,
              kConcentrationWhite = 0, kConcentrationBlack = 1;
constexpr u8 kConcentrationTakenAlpha = 51;
// Verdicts: size 30, "正解！" in colour 4, "はずれ" in colour 49.
constexpr f32 kConcentrationVerdictSize = 30.0f;
constexpr i32 kConcentrationHitColour = 4, kConcentrationMissColour = 49;

u32 ConcentrationCardCount(const ConcentrationContext& c) {
  // The count bounds the loops over c.cards, so it is held to 0..50 whatever the context contains.
  return static_cast<u32>(std::clamp(c.cardCount, 0, static_cast<i32>(kConcentrationMaxCards)));
}

// The card at `index`, null for none or an index past the board.
ConcentrationCard* ConcentrationCardAt(ConcentrationContext& c, i32 index) {
  // The sign is tested before the cast, which would turn a negative index into a large one.
  // kConcentrationNone (50) also gives null, since the count never exceeds 50.
  return index >= 0 && static_cast<u32>(index) < ConcentrationCardCount(c) ? &c.cards[index] : nullptr;
}

void TurnConcentrationCard(ConcentrationCard& card) { card.faceDown = 0; }

// The prompt boxes of the turn and the replay: made on the game's heap with
// the game's tag; null when it refuses.
CMenuPromptBox* NewConcentrationPrompt(orgl::IMemoryAllocator* heap) {
  return heap ? CMenuPromptBox::Create(heap) : nullptr;
}

void DeleteConcentrationPrompt(orgl::IMemoryAllocator* heap, CMenuPromptBox** prompt) {
  if (*prompt) CMenuObject::Delete(heap, *prompt);
  *prompt = nullptr;
}

void AskConcentration(CMenuPromptBox& prompt, const char* question) {
  prompt.SetText(question, 1);
  prompt.Open();
}

// An answered prompt: its answer, and the box stopped; -1 while it asks.
i32 ConcentrationAnswer(CMenuPromptBox& prompt) {
  if (prompt.textState != CMenuFadePanel::kClosed) return -1;
  // Answer 0 is "yes"; every other value is folded into 1, "no", so callers have just -1, 0 and 1
  // to handle.
  const i32 answer = prompt.answer == 0 ? 0 : 1;
  prompt.Stop();
  return answer;
}

void FillConcentrationRect(f32 x, f32 y, f32 w, f32 h, u32 colour, u8 alpha) {
  // Takes a width and height and passes on the opposite corner: x 480 with w 70 becomes 480 to
  // 550.
  MiniGameFillRect(x, y, x + w, y + h, colour, alpha, kMiniGameShapeLayer);
}

}  // namespace

const S_CONCENTRATION_LEVEL& ConcentrationLevel(const ConcentrationContext& c) {
  return kConcentrationLevels[MiniGameDifficultyIndex(c.difficulty)];
}

// Draws without replacement from two pools, one of pictures and one of board places: a picture,
// then two places for it, once per pair. A picture leaves its pool when drawn, so no two pairs
// share one. Only the picture field is written; faceDown and taken keep what the context reset
// gave them.
void DealConcentrationBoard(ConcentrationContext& c) {
  i32 pictures[kConcentrationPictures];
  i32 places[kConcentrationMaxCards];
  u32 picturesLeft = kConcentrationPictures, placesLeft = ConcentrationCardCount(c);
  for (u32 i = 0; i < kConcentrationPictures; ++i) pictures[i] = static_cast<i32>(i);
  for (u32 i = 0; i < placesLeft; ++i) places[i] = static_cast<i32>(i);
  // Take an entry of a pool and close the gap.
  auto take = [](i32* pool, u32& left) {
    const u32 j = RandomBelow(left);
    const i32 value = pool[j];
    // Shifts the tail down by one: taking j = 1 from {0, 1, 2, 3} leaves {0, 2, 3} with left = 3.
    // Copying forward is valid on this overlap because the destination starts before the source.
    std::copy(pool + j + 1, pool + left, pool + j);
    left -= 1;
    return value;
  };
  // Fixed before the loop because take() lowers placesLeft. The smaller of the two limits keeps
  // both pools from running empty; an odd count would leave one card without a picture.
  const u32 pairs = std::min(placesLeft / 2, kConcentrationPictures);
  for (u32 p = 0; p < pairs; ++p) {
    const i32 picture = take(pictures, picturesLeft);
    for (int k = 0; k < 2; ++k) c.cards[take(places, placesLeft)].picture = picture;
  }
}

const char* ConcentrationRating(i32 pairsTaken, i32 cardCount) {
  // Integer thirds of the pairs set the limits. With 20 cards half is 10 and third is 3, so 0-2,
  // 3-5, 6-9 and 10 pairs give the four ratings; with 12 cards the groups are 0-1, 2-3, 4-5 and 6.
  const i32 half = cardCount / 2, third = half / 3;
  if (pairsTaken >= half) return "PERFECT！";
  if (pairsTaken < third) return "残念でした";
  if (pairsTaken < 2 * third) return "よくできました";
  return "素晴らしい！";
}

bool CConcentrationGame::Init() {
  // The order of the types is the phase numbering: the numbers returned by Update, and the
  // unchecked casts of GetStep(3) and GetStep(6) below, depend on it.
  if (!MakeSteps<CConcentrationStartStep, CConcentrationDifficultyStep, CConcentrationDealStep,
                 CConcentrationTurnStep, CConcentrationEvaluateStep, CConcentrationRevealStep,
                 CConcentrationReplayStep>())
    return false;
  // The prompts come from the heap the game's steps do.
  static_cast<CConcentrationTurnStep*>(GetStep(3))->heap = GetAllocator();
  // Both heaps must be set before their steps are entered, since Enter creates the prompt and a
  // null heap yields none.
  static_cast<CConcentrationReplayStep*>(GetStep(6))->heap = GetAllocator();
  SetStartPhase(0);
  return true;
}

void CConcentrationGame::DrawOverlay2D() {
  auto* c = static_cast<ConcentrationContext*>(GetContext());
  if (!c) return;
  const i32 phase = GetCurrentPhase();
  // The counts depend on the phase but the board on boardShown, so the cards stay visible behind
  // the replay question in phase 6.
  if (phase >= 3 && phase <= 5) {
    MiniGameTextStyle();
    MiniGamePrintf(150.0f, 250.0f, "あと%2d回", c->triesLeft);
    MiniGamePrintf(150.0f, 270.0f, "獲得数　%2d/%2d", c->pairsTaken, c->cardCount / 2);
  }
  const u32 n = ConcentrationCardCount(*c);
  if (!c->boardShown || n < 1) return;
  const S_CONCENTRATION_LEVEL& level = ConcentrationLevel(*c);
  // Half a cell per column and row centres the grid: 4 columns and 3 rows start at x = 640 - 160 =
  // 480 and y = 360 - 135 = 225.
  const f32 left = kConcentrationCentreX - 40.0f * static_cast<f32>(level.columns);
  const f32 top = kConcentrationCentreY - 45.0f * static_cast<f32>(level.rows);
  const CUiResourceGroup& group = SceneSpriteGroup();
  for (u32 k = 0; k < n; ++k) {
    const ConcentrationCard& card = c->cards[k];
    // Cards run row by row. With 4 columns, card 5 is in column 1 of row 1, at x = 560, y = 315.
    const f32 x = left + kConcentrationCellW * static_cast<f32>(k % static_cast<u32>(level.columns));
    const f32 y = top + kConcentrationCellH * static_cast<f32>(k / static_cast<u32>(level.columns));
    const i32 index = static_cast<i32>(k);
    // The highlight is drawn before the card, which covers all but a 2 unit border. The cursor's
    // colour wins over the chosen one; during evaluation the cursor is kConcentrationNone, so both
    // chosen cards show theirs.
    if (index == c->cursor) {
      FillConcentrationRect(x - 2.0f, y - 2.0f, 74.0f, 84.0f, kConcentrationCursorColour, 255);
    } else if (index == c->chosen[0] || index == c->chosen[1]) {
      FillConcentrationRect(x - 2.0f, y - 2.0f, 74.0f, 84.0f, kConcentrationChosenColour, 255);
    }
    if (card.faceDown) {
      FillConcentrationRect(x, y, 70.0f, 80.0f, kConcentrationBackColour, 255);
      continue;
    }
    FillConcentrationRect(x, y, 70.0f, 80.0f, kConcentrationWhite, 255);
    // Keeps a card that was dealt no picture from being turned into a file id outside the loaded
    // range; it shows as a plain white face.
    const bool known = card.picture >= 0 && static_cast<u32>(card.picture) < kConcentrationPictures;
    const SUiSpriteRecord* sprite =
        known ? group.GetSprite(kConcentrationFirstPictureFile + static_cast<u32>(card.picture), 0) : nullptr;
    if (sprite) g_Renderer2D.DrawSprite(*sprite, x + 3.0f, y + 8.0f, x + 67.0f, y + 72.0f, kMiniGameShapeLayer, 255,
                                        nullptr, true);
    // Alpha 51 of 255 lays 20 percent black over the face. Taken cards stay face up, so they get
    // past the face-down branch and appear dimmed.
    if (card.taken) FillConcentrationRect(x, y, 70.0f, 80.0f, kConcentrationBlack, kConcentrationTakenAlpha);
  }
}

// ---- phase 0: start ------------------------------------------------------------------------------

i32 CConcentrationStartStep::Update(f32) {
  const SMiniGamePad pad = MiniGamePad();
  if (MiniGamePressed(pad, MiniGameDecideBit())) {
    UiPlaySe(kSeDecide);
    return 1;
  }
  if (MiniGamePressed(pad, MiniGameCancelBit())) {
    UiPlaySe(kSeCancel);
    // Cancel only raises the flag; the step itself stays in its phase.
    Ctx().finished = 1;
  }
  return kMiniGameStay;
}

void CConcentrationStartStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("\uE000神経衰弱開始！", 150.0f, 120.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 142.0f);
}

// ---- phase 1: difficulty ------------------------------------------------------------------------

void CConcentrationDifficultyStep::Enter() {
  ConcentrationContext& c = Ctx();
  // Clears everything a previous board left: cards face down and not taken, pairs, chosen cards
  // and savedCursor. The replay's "yes" leads here, so a second game starts clean.
  c = ConcentrationContext{};
  row = 0;
}

i32 CConcentrationDifficultyStep::Update(f32) {
  ConcentrationContext& c = Ctx();
  const SMiniGamePad pad = MiniGamePad();
  const i32 rows = static_cast<i32>(kConcentrationDifficulties);
  if (MiniGamePressed(pad, MiniGameDecideBit())) {
    // Stored first, because ConcentrationLevel reads c.difficulty for the two counts below.
    c.difficulty = MiniGameDifficultyIndex(row);
    c.flips = 0;
    c.cardCount = ConcentrationLevel(c).cards;
    c.triesLeft = ConcentrationLevel(c).tries;
    UiPlaySe(kSeDecide);
    return 2;
  }
  if (MiniGamePressed(pad, MiniGameCancelBit())) {
    UiPlaySe(kSeCancel);
    return 0;
  }
  if (MiniGamePressed(pad, kMiniGameUp)) {
    // Wraps at both ends: up from row 0 goes to row 2, and down from row 2 to row 0.
    row = row <= 0 ? rows - 1 : row - 1;
    UiPlaySe(kSeCursor);
  } else if (MiniGamePressed(pad, kMiniGameDown)) {
    row = row + 1 >= rows ? 0 : row + 1;
    UiPlaySe(kSeCursor);
  }
  return kMiniGameStay;
}

void CConcentrationDifficultyStep::Draw2D() {
  MiniGameTextStyle();
  for (u32 r = 0; r < kConcentrationDifficulties; ++r) {
    const f32 y = 120.0f + 20.0f * static_cast<f32>(r);
    const bool selected = static_cast<i32>(r) == row;
    g_TextPrinter.SetColor(selected ? 4 : 0);
    if (selected) MiniGamePrint("->", 150.0f, y);
    MiniGamePrint(kConcentrationLevels[r].name, 190.0f, y);
  }
  // Back to colour 0, or the line below would take the highlight colour when the last row is
  // selected.
  g_TextPrinter.SetColor(0);
  MiniGamePrint("\uE001戻る", 190.0f, 180.0f);
}

// ---- phase 2: deal --------------------------------------------------------------------------------

void CConcentrationDealStep::Enter() {
  ConcentrationContext& c = Ctx();
  DealConcentrationBoard(c);
  c.boardShown = 1;
}

// The deal is done in Enter, so the first Update already moves on to the turn.
i32 CConcentrationDealStep::Update(f32) { return 3; }

// ---- phase 3: turn --------------------------------------------------------------------------------

void CConcentrationTurnStep::Enter() {
  ConcentrationContext& c = Ctx();
  // The first turn of a board has no saved cursor and starts on card 0; later ones start on the
  // second card of the previous pair.
  c.cursor = c.savedCursor == kConcentrationNone ? 0 : c.savedCursor;
  prompt = NewConcentrationPrompt(heap);
}

void CConcentrationTurnStep::Leave() {
  // Takes the cursor's highlight off the board while other phases run. The place to return to is
  // already in savedCursor.
  Ctx().cursor = kConcentrationNone;
  DeleteConcentrationPrompt(heap, &prompt);
}

// Covers a game destroyed in the middle of a turn. After Leave the pointer is null and this does
// nothing.
CConcentrationTurnStep::~CConcentrationTurnStep() { DeleteConcentrationPrompt(heap, &prompt); }

i32 CConcentrationTurnStep::Update(f32 dt) {
  ConcentrationContext& c = Ctx();
  if (prompt) {
    prompt->StepBox(dt);
    // While the question is asked the turn only watches it.
    if (prompt->IsActive()) {
      // Both -1 (still asking) and 1 ("no") stay in the phase. A "no" has stopped the box, so the
      // pad is read again from the next frame, not in this one.
      if (ConcentrationAnswer(*prompt) == 0) {
        // Hidden here because this exit goes straight to the start, without passing the replay
        // step that otherwise hides the board.
        c.boardShown = 0;
        return 0;
      }
      return kMiniGameStay;
    }
  }
  const SMiniGamePad pad = MiniGamePad();
  const S_CONCENTRATION_LEVEL& level = ConcentrationLevel(c);
  const i32 count = static_cast<i32>(ConcentrationCardCount(c));
  // An empty board would give std::clamp an upper bound of -1, below its lower bound, which is
  // undefined.
  if (count < 1) return kMiniGameStay;
  c.cursor = std::clamp(c.cursor, 0, count - 1);
  // Rounded up from the real card count, so a partly filled last row counts: 12 cards in 4 columns
  // give 15 / 4 = 3 rows.
  const i32 columns = level.columns, rows = (count + columns - 1) / columns;
  const i32 column = c.cursor % columns, row = c.cursor / columns;
  if (MiniGamePressed(pad, MiniGameDecideBit())) {
    ConcentrationCard* card = ConcentrationCardAt(c, c.cursor);
    if (!card || !card->faceDown || card->taken) {
      UiPlaySe(kSeRefuse);
      return kMiniGameStay;
    }
    UiPlaySe(kSeConcentrationTurn);
    TurnConcentrationCard(*card);
    c.flips += 1;
    // The parity after the increment picks the slot. The first card makes flips odd and goes to
    // [1], and the turn goes on; the second makes it even, goes to [0] and leads to the
    // evaluation.
    c.chosen[c.flips % 2 ? 1 : 0] = c.cursor;
    if (c.flips % 2) return kMiniGameStay;
    // Must be saved before the phase changes, since Leave clears c.cursor.
    c.savedCursor = c.cursor;
    return 4;
  }
  // The minimum keeps the cursor on a card if the last row is short: with 10 cards in 4 columns,
  // row 2 and column 3 would be 11 and become 9.
  auto place = [&](i32 r, i32 col) { c.cursor = std::min(r * columns + col, count - 1); };
  if (MiniGamePressed(pad, kMiniGameUp)) {
    UiPlaySe(kSeCursor);
    place(row <= 0 ? rows - 1 : row - 1, column);
  } else if (MiniGamePressed(pad, kMiniGameDown)) {
    UiPlaySe(kSeCursor);
    place(row + 1 >= rows ? 0 : row + 1, column);
  } else if (MiniGamePressed(pad, kMiniGameLeft)) {
    UiPlaySe(kSeCursor);
    place(row, column <= 0 ? columns - 1 : column - 1);
  } else if (MiniGamePressed(pad, kMiniGameRight)) {
    UiPlaySe(kSeCursor);
    place(row, column + 1 >= columns ? 0 : column + 1);
  } else if (MiniGamePressed(pad, kConcentrationQuitBit)) {
    UiPlaySe(kSeDecide);
    // Update sees the opened box as active on later frames and then leaves the cards alone until
    // it is answered.
    if (prompt) AskConcentration(*prompt, "ゲームを終了しますか？");
  }
  return kMiniGameStay;
}

void CConcentrationTurnStep::Draw2D() {
  if (prompt) prompt->DrawIfActive(kMiniGameShapeLayer);
  MiniGameTextStyle();
  MiniGamePrint("\uE016選択", 150.0f, 120.0f);
  MiniGamePrint("\uE000決定", 150.0f, 140.0f);
  MiniGamePrint("\uE00Eやめる", 150.0f, 160.0f);
  MiniGamePrint(Ctx().flips % 2 ? "2枚目を選んで下さい" : "1枚目を選んで下さい", 150.0f, 200.0f);
}

// ---- phase 4: evaluate ------------------------------------------------------------------------------

void CConcentrationEvaluateStep::Enter() {
  state = 0;
  timer = 0.0f;
  Ctx().lastResult = 0;
}

void CConcentrationEvaluateStep::Leave() {
  ConcentrationContext& c = Ctx();
  c.lastResult = 0;
  // Removes the highlights and leaves both slots empty for the next pair.
  c.chosen[0] = c.chosen[1] = kConcentrationNone;
}

i32 CConcentrationEvaluateStep::Update(f32 dt) {
  ConcentrationContext& c = Ctx();
  // The first card turned is in slot 1 and the second in slot 0. Either pointer may be null, so
  // each use below checks it.
  ConcentrationCard* first = ConcentrationCardAt(c, c.chosen[1]);
  ConcentrationCard* second = ConcentrationCardAt(c, c.chosen[0]);
  // dt counts frames; the limits are in seconds.
  const f32 t = dt * kMiniGameSecondsPerFrame;
  // State 0 lets the player look at the second card, 1 judges the pair, 2 shows the verdict and
  // then books the result, and 3 picks the next phase.
  switch (state) {
    case 0:
      timer += t;
      if (timer >= kConcentrationLookSeconds) {
        timer = 0.0f;
        state = 1;
      }
      break;
    case 1:
      // Judged in a state that lasts one frame, so the sound plays once. The result is kept for
      // Draw2D and for the booking a second later.
      c.lastResult = first && second && first->picture == second->picture ? 1 : 0;
      UiPlaySe(c.lastResult ? kSeConcentrationMatch : kSeConcentrationMiss);
      state = 2;
      break;
    case 2:
      timer += t;
      if (timer < kConcentrationVerdictSeconds) break;
      timer = 0.0f;
      state = 3;
      // A hit costs a try as well: clearing 12 cards without a miss uses 6 of the 8 tries and
      // leaves 2.
      c.triesLeft -= 1;
      if (c.lastResult) {
        c.pairsTaken += 1;
        if (first) first->taken = 1;
        if (second) second->taken = 1;
      } else {
        if (first) first->faceDown = 1;
        if (second) second->faceDown = 1;
      }
      break;
    default:
      // Checked after the booking, so the last try still counts its pair. Either running out of
      // tries or taking every pair ends the board.
      if (c.triesLeft <= 0 || c.pairsTaken >= c.cardCount / 2) return 5;
      return 3;
  }
  return kMiniGameStay;
}

void CConcentrationEvaluateStep::Draw2D() {
  if (state != 2) return;
  MiniGameTextStyle();
  g_TextPrinter.size = g_TextPrinter.lineHeight = kConcentrationVerdictSize;
  const bool hit = Ctx().lastResult != 0;
  g_TextPrinter.SetColor(hit ? kConcentrationHitColour : kConcentrationMissColour);
  MiniGamePrint(hit ? "正解！" : "はずれ", 150.0f, 120.0f);
}

// ---- phase 5: reveal -----------------------------------------------------------------------------------

void CConcentrationRevealStep::Enter() {
  state = 0;
  timer = 0.0f;
}

i32 CConcentrationRevealStep::Update(f32 dt) {
  ConcentrationContext& c = Ctx();
  const bool decide = MiniGamePressed(MiniGamePad(), MiniGameDecideBit());
  const u32 n = ConcentrationCardCount(c);
  switch (state) {
    // The closing words and the rating get one second each; decide is ignored in both.
    case 0:
    case 1:
      timer += dt * kMiniGameSecondsPerFrame;
      if (timer >= kConcentrationStageSeconds) {
        timer = 0.0f;
        state += 1;
      }
      return kMiniGameStay;
    case 2: {
      // State 4, all cards shown, is assumed first; finding a card still face down changes it to
      // 3. Each pass turns the first such card in board order, and state 3 waits a third of a
      // second before coming back here.
      state = 4;
      for (u32 k = 0; k < n; ++k) {
        if (!c.cards[k].faceDown) continue;
        TurnConcentrationCard(c.cards[k]);
        UiPlaySe(kSeConcentrationTurn);
        state = 3;
        break;
      }
      timer = 0.0f;
      return decide ? 6 : kMiniGameStay;
    }
    case 3:
      if (decide) {
        // The rest at once.
        for (u32 k = 0; k < n; ++k) TurnConcentrationCard(c.cards[k]);
        UiPlaySe(kSeConcentrationTurn);
        state = 4;
        return kMiniGameStay;
      }
      timer += dt * kMiniGameSecondsPerFrame;
      if (timer >= kConcentrationTurnSeconds) {
        timer = 0.0f;
        state = 2;
      }
      return kMiniGameStay;
    default:
      if (!decide) return kMiniGameStay;
      UiPlaySe(kSeDecide);
      return 6;
  }
}

void CConcentrationRevealStep::Draw2D() {
  const ConcentrationContext& c = Ctx();
  MiniGameTextStyle();
  switch (state) {
    case 0:
      MiniGamePrint("終了！", 150.0f, 120.0f);
      break;
    case 1:
      MiniGamePrint(ConcentrationRating(c.pairsTaken, c.cardCount), 150.0f, 120.0f);
      break;
    case 2:
    case 3:
      // With every pair taken there is nothing to turn, so state 2 passes without announcing the
      // answers.
      if (c.pairsTaken >= c.cardCount / 2) break;
      MiniGamePrint("答え合わせ！", 150.0f, 120.0f);
      MiniGamePrint("\uE000スキップ", 150.0f, 140.0f);
      break;
    default:
      MiniGamePrint("\uE000進む", 150.0f, 120.0f);
      break;
  }
}

// ---- phase 6: replay ---------------------------------------------------------------------------------

void CConcentrationReplayStep::Enter() {
  state = 0;
  prompt = NewConcentrationPrompt(heap);
}

void CConcentrationReplayStep::Leave() {
  DeleteConcentrationPrompt(heap, &prompt);
  // The finished board stays on screen behind the question and is hidden only when the phase ends.
  Ctx().boardShown = 0;
}

CConcentrationReplayStep::~CConcentrationReplayStep() { DeleteConcentrationPrompt(heap, &prompt); }

i32 CConcentrationReplayStep::Update(f32 dt) {
  // Without its box the question answers "no".
  if (!prompt) return 0;
  prompt->StepBox(dt);
  // The question is opened by the first Update, not by Enter; state 1 keeps it from being asked
  // again on every frame.
  if (state == 0) {
    AskConcentration(*prompt, "もう１度遊びますか？");
    state = 1;
    return kMiniGameStay;
  }
  if (!prompt->IsActive()) return kMiniGameStay;
  const i32 answer = ConcentrationAnswer(*prompt);
  // "Yes" (0) goes to the difficulty menu, phase 1, whose Enter resets the context; "no" (1) goes
  // to the start, phase 0.
  return answer < 0 ? kMiniGameStay : answer == 0 ? 1 : 0;
}

void CConcentrationReplayStep::Draw2D() {
  if (prompt) prompt->DrawIfActive(kMiniGameShapeLayer);
}

CMiniGameHolder* CreateConcentrationGame(orgl::IMemoryAllocator* heap) {
  return ConcentrationGameHolder::Create(heap);
}

// Takes the same heap that the holder was created on.
void DestroyConcentrationGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder) {
  DestroyMiniGameHolder(heap, holder);
}

const SMiniGameKind kConcentrationGameKind = {"concentration", &CreateConcentrationGame, &DestroyConcentrationGame,
                                              nullptr, nullptr};
