/*
 * Runs a text-only blackjack table as a chain of phase steps that share one BlackjackContext. Each
 * Update returns the number of the next phase or kMiniGameStay, while the free functions deal,
 * value, settle and clear the hands held in the context. Cards fill a hand from slot 0 without
 * gaps, and the drawing and the natural test both read the hand that way. The step objects outlive
 * a hand, so a step must put its own counters back before the next hand begins. Money moves once
 * per hand, in the settlement, and leaving that phase empties the table.
 */
#include "game/minigame/blackjack_game.h"

#include <algorithm>

#include "game/minigame/mini_game_input.h"

namespace {

constexpr const char* kBlackjackSuits[4] = {"ハート", "ダイヤ", "クラブ", "スペード"};
constexpr i32 kBlackjackBust = 22, kBlackjackTwentyOne = 21, kBlackjackDealerStands = 17;
// The hands: the player's anchor under the dealer's; cards 80 apart.
constexpr f32 kBlackjackAnchorX = 500.0f, kBlackjackPlayerY = 550.0f, kBlackjackDealerY = 150.0f;
constexpr u32 kBlackjackHitBit = kMiniGameButton2, kBlackjackDoubleBit = kMiniGameButton1,
              kBlackjackStandBit = kMiniGameButton8;

bool BlackjackCanDouble(const BlackjackContext& c) {
  // Asks for twice the current bet, so money 1000 with bet 500 gives 0 and passes, while 900 gives
  // -100 and fails. The 64-bit arithmetic keeps the doubling and the subtraction from overflowing.
  return static_cast<i64>(c.money) - 2 * static_cast<i64>(c.bet) >= 0;
}

// A hand holds its cards in its leading slots.
u32 BlackjackCardsHeld(const BlackjackCard* hand) {
  // Counting stops at the first empty slot. The suit test also keeps every counted card within the
  // four names of kBlackjackSuits.
  u32 n = 0;
  while (n < kBlackjackSlots && hand[n].rank >= 1 && hand[n].suit < kBlackjackNoSuit) ++n;
  return n;
}

bool BlackjackNatural(i32 value, const BlackjackCard* hand) {
  // An empty third slot means exactly two cards were dealt, which tells a natural from a 21
  // reached by drawing. It relies on the hands being emptied between rounds.
  return value == kBlackjackTwentyOne && hand[2].rank == 0;
}

void DrawBlackjackHand(const BlackjackCard* hand, i32 value, bool dealer, i32 phase) {
  const f32 anchorY = dealer ? kBlackjackDealerY : kBlackjackPlayerY;
  MiniGamePrint(dealer ? "ディーラー" : "プレイヤー", kBlackjackAnchorX, anchorY);
  const u32 n = BlackjackCardsHeld(hand);
  // Shifts the row left as it grows: two cards give 2 * 40 - 50 = 30, so they stand at x 470 and
  // 550.
  const f32 offset = static_cast<f32>(n) * 40.0f - 50.0f;
  const f32 y = dealer ? anchorY + 40.0f : anchorY - 40.0f;
  for (u32 j = 0; j < n; ++j) {
    const f32 x = kBlackjackAnchorX - offset + 80.0f * static_cast<f32>(j);
    // The dealer's first card lies face down until the dealer plays.
    if (dealer && j == 0 && phase < 4) {
      MiniGamePrint("？？？", x, y);
      MiniGamePrint("？", x, y + 22.0f);
      continue;
    }
    MiniGamePrint(kBlackjackSuits[hand[j].suit], x, y);
    MiniGamePrintf(x, y + 22.0f, "%u", hand[j].rank);
  }
  // The result labels wait for the settlement, as both values are final by then.
  if (phase != 5) return;
  const char* label = value == kBlackjackTwentyOne ? (BlackjackNatural(value, hand) ? "ナチュラルブラックジャック！！"
                                                                                   : "ブラックジャック！")
                      : value > kBlackjackTwentyOne ? "バスト・・・"
                                                    : nullptr;
  if (label) MiniGamePrint(label, kBlackjackAnchorX, dealer ? anchorY + 82.0f : anchorY - 82.0f);
}

}  // namespace

bool CBlackjackGame::Init() {
  // The order of the types is the phase numbering: the numbers returned by the Update methods are
  // positions in this list, so a new step in the middle would shift them.
  if (!MakeSteps<CBlackjackTitleStep, CBlackjackBetStep, CBlackjackDealStep, CBlackjackPlayerStep,
                 CBlackjackDealerStep, CBlackjackSettleStep>())
    return false;
  SetStartPhase(0);
  return true;
}

void CBlackjackGame::DrawOverlay2D() {
  const auto* c = static_cast<const BlackjackContext*>(GetContext());
  if (!c) return;
  MiniGameTextStyle();
  DrawBlackjackHand(c->playerHand, c->playerValue, false, GetCurrentPhase());
  DrawBlackjackHand(c->dealerHand, c->dealerValue, true, GetCurrentPhase());
}

// ---- cards -------------------------------------------------------------------------------

i32 ComputeHandValue(const BlackjackCard* hand, i32 n) {
  // The clamp keeps the loop inside the hand's twelve slots, and a negative count gives the value
  // 0.
  n = std::clamp(n, 0, static_cast<i32>(kBlackjackSlots));
  i32 value = 0, aces = 0;
  for (i32 i = 0; i < n; ++i) {
    const u32 rank = hand[i].rank;
    if (rank == 1) {
      value += 11;
      ++aces;
    } else {
      value += rank >= 10 ? 10 : static_cast<i32>(rank);
    }
  }
  // Lowers one ace at a time and stops as soon as the hand fits: ace, 5, king counts 11 + 5 + 10 =
  // 26, then 16. Without aces a bust value stays as it is.
  while (value > kBlackjackTwentyOne && aces > 0) {
    value -= 10;
    --aces;
  }
  return value;
}

void DealBlackjackCard(BlackjackContext& c, BlackjackCard& slot) {
  // A position outside the deck starts again at the first card instead of reading past the array.
  if (c.deckPos < 0 || c.deckPos >= static_cast<i32>(kBlackjackDeckSize)) c.deckPos = 0;
  // The remainder keeps the code within 0-51, so the suit stays below 4 and the rank within 1-13.
  // Code 50, for example, gives suit 3 and rank 12.
  const u32 code = static_cast<u32>(c.deck[c.deckPos]) % kBlackjackDeckSize;
  slot = BlackjackCard{code / 13, code % 13 + 1};
  // Dealt cards stay in the deck: after the reshuffle a card on the table
  // may come again.
  if (++c.deckPos >= static_cast<i32>(kBlackjackDeckSize)) {
    c.deckPos = 0;
    ShuffleInts(c.deck, kBlackjackDeckSize);
  }
}

void DealOpeningHands(BlackjackContext& c) {
  // The first hand of every game is shuffled.
  if (c.deckPos == 0) ShuffleInts(c.deck, kBlackjackDeckSize);
  // The player's two cards leave the deck before the dealer's two. The values are taken
  // afterwards, from the two filled slots of each hand.
  DealBlackjackCard(c, c.playerHand[0]);
  DealBlackjackCard(c, c.playerHand[1]);
  DealBlackjackCard(c, c.dealerHand[0]);
  DealBlackjackCard(c, c.dealerHand[1]);
  c.playerValue = ComputeHandValue(c.playerHand, 2);
  c.dealerValue = ComputeHandValue(c.dealerHand, 2);
}

i32 SettleBlackjackHand(BlackjackContext& c, i32* moneyBefore) {
  *moneyBefore = c.money;
  // Naturals are compared before the totals, because a natural and a three-card 21 have the same
  // value and would otherwise draw.
  const bool player = BlackjackNatural(c.playerValue, c.playerHand);
  const bool dealer = BlackjackNatural(c.dealerValue, c.dealerHand);
  if (player && !dealer) {
    // Multiplying before dividing keeps the half: a bet of 300 adds 1500 / 2 = 750.
    c.money += c.bet * 5 / 2;
    return kBlackjackPlayerWins;
  }
  if (dealer && !player) {
    c.money -= c.bet;
    return kBlackjackPlayerLoses;
  }
  // The player's bust is tested first, so the player loses even when the dealer has bust too. The
  // dealer's total counts only below 22: 20 against 24 falls through to the win.
  if (c.playerValue >= kBlackjackBust || (c.dealerValue < kBlackjackBust && c.playerValue < c.dealerValue)) {
    c.money -= c.bet;
    return kBlackjackPlayerLoses;
  }
  // Two naturals end here.
  if (c.dealerValue < kBlackjackBust && c.playerValue == c.dealerValue) return kBlackjackDraw;
  c.money += c.bet;
  return kBlackjackPlayerWins;
}

void ResetBlackjackHands(BlackjackContext& c) {
  for (BlackjackCard& card : c.playerHand) card = BlackjackCard{};
  for (BlackjackCard& card : c.dealerHand) card = BlackjackCard{};
  c.playerValue = c.dealerValue = 0;
  // Restores the chosen bet, for example 1000 back to 500. Clearing the flag along with it keeps a
  // second reset from halving again.
  if (c.doubled == 1) {
    c.doubled = 0;
    c.bet /= 2;
  }
}

// ---- phase 0: title ------------------------------------------------------------------------

i32 CBlackjackTitleStep::Update(f32) {
  const SMiniGamePad pad = MiniGamePad();
  if (MiniGamePressed(pad, MiniGameDecideBit())) return 1;
  if (MiniGamePressed(pad, MiniGameCancelBit())) Ctx().finished = 1;
  return kMiniGameStay;
}

void CBlackjackTitleStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("\uE000ブラックジャック開始！", 150.0f, 120.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 142.0f);
}

// ---- phase 1: bet ----------------------------------------------------------------------------

i32 CBlackjackBetStep::Update(f32) {
  BlackjackContext& c = Ctx();
  const SMiniGamePad pad = MiniGamePad();
  // Repeats count like presses, so holding a direction keeps stepping the bet. Decide is tested
  // before either direction and leaves the bet unchanged.
  const u32 held = pad.pressed | pad.repeat;
  if (MiniGamePressed(pad, MiniGameDecideBit())) return 2;
  if (held & kMiniGameDown) {
    c.bet = std::max(c.bet - kBlackjackBetStep, kBlackjackMinBet);
  } else if (held & kMiniGameUp) {
    c.bet = std::min(c.bet + kBlackjackBetStep, kBlackjackMaxBet);
  }
  return kMiniGameStay;
}

void CBlackjackBetStep::Draw2D() {
  const BlackjackContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrintf(150.0f, 120.0f, "所持金 : %d", c.money);
  MiniGamePrintf(150.0f, 142.0f, "賭け金 : %d", c.bet);
  MiniGamePrint("\uE017賭け金変更", 150.0f, 182.0f);
  MiniGamePrint("\uE000賭ける", 150.0f, 202.0f);
}

// ---- phase 2: deal ----------------------------------------------------------------------------

i32 CBlackjackDealStep::Update(f32) {
  DealOpeningHands(Ctx());
  return 3;
}

// ---- phase 3: the player -------------------------------------------------------------------------

i32 CBlackjackPlayerStep::Update(f32) {
  BlackjackContext& c = Ctx();
  const SMiniGamePad pad = MiniGamePad();
  // Without the money this is false and the press has no effect. When hit and double are pressed
  // together and the money is there, the double is taken.
  const bool doubles = MiniGamePressed(pad, kBlackjackDoubleBit) && BlackjackCanDouble(c);
  if (MiniGamePressed(pad, kBlackjackHitBit) || doubles) {
    // A hand of twelve cards takes no more.
    if (cardCount >= static_cast<i32>(kBlackjackSlots)) return kMiniGameStay;
    // cardCount is both the number of cards held and the index of the next free slot, which is why
    // the full hand is refused before this line.
    DealBlackjackCard(c, c.playerHand[cardCount]);
    cardCount += 1;
    c.playerValue = ComputeHandValue(c.playerHand, cardCount);
    if (doubles) {
      // The step keeps its members from hand to hand, so each way out to the dealer sets the count
      // back to the two opening cards.
      cardCount = 2;
      c.doubled = 1;
      // Doubles the stake in the context itself, so the settlement needs no special case. The flag
      // set above lets the reset undo it.
      c.bet *= 2;
      return 4;
    }
    if (c.playerValue >= kBlackjackBust) {
      cardCount = 2;
      return 4;
    }
    return kMiniGameStay;
  }
  if (MiniGamePressed(pad, kBlackjackStandBit)) {
    cardCount = 2;
    return 4;
  }
  return kMiniGameStay;
}

void CBlackjackPlayerStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("\uE002ヒット", 150.0f, 120.0f);
  MiniGamePrint("\uE000スタンド", 150.0f, 142.0f);
  if (BlackjackCanDouble(Ctx())) MiniGamePrint("\uE003ダブル", 150.0f, 162.0f);
}

// ---- phase 4: the dealer ---------------------------------------------------------------------------

i32 CBlackjackDealerStep::Update(f32) {
  BlackjackContext& c = Ctx();
  // Valued afresh each frame, so a card drawn in the last frame is counted before the next
  // decision. A soft 17 such as ace and 6 already counts 17 and stands.
  c.dealerValue = ComputeHandValue(c.dealerHand, cardCount);
  // One card a frame below 17 while the player has not bust; a full hand
  // of twelve stands.
  if (c.dealerValue < kBlackjackDealerStands && c.playerValue < kBlackjackBust &&
      cardCount < static_cast<i32>(kBlackjackSlots)) {
    DealBlackjackCard(c, c.dealerHand[cardCount]);
    cardCount += 1;
    return kMiniGameStay;
  }
  // Ready for the next hand. The value computed above is the one the settlement reads.
  cardCount = 2;
  return 5;
}

void CBlackjackDealerStep::Draw2D() { StepDrawNone(); }

// ---- phase 5: settle ---------------------------------------------------------------------------------

void CBlackjackSettleStep::Leave() {
  // Without this the next hand would look settled already and no money would move.
  outcome = kBlackjackNoOutcome;
  ResetBlackjackHands(Ctx());
}

i32 CBlackjackSettleStep::Update(f32) {
  // Update runs every frame while the result is shown, and the outcome doubles as the mark that
  // the money has been moved.
  if (outcome == kBlackjackNoOutcome) outcome = SettleBlackjackHand(Ctx(), &moneyBefore);
  return StepUpdateDecideToPhase0();
}

void CBlackjackSettleStep::Draw2D() {
  static constexpr const char* kVerdicts[3] = {"プレイヤーの勝ち！", "引き分け", "プレイヤーの負け・・・"};
  // The outcome indexes kVerdicts, so the value for no outcome, 3, has to be turned away before
  // the lookup.
  if (outcome < kBlackjackPlayerWins || outcome > kBlackjackPlayerLoses) return;
  MiniGameTextStyle();
  MiniGamePrintf(150.0f, 120.0f, "所持金 : %d -> %d", moneyBefore, Ctx().money);
  MiniGamePrint("\uE000次へ", 150.0f, 142.0f);
  MiniGamePrint(kVerdicts[outcome], kMiniGameMessageX, 350.0f);
}

CMiniGameHolder* CreateBlackjackGame(orgl::IMemoryAllocator* heap) { return BlackjackGameHolder::Create(heap); }

void DestroyBlackjackGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder) { DestroyMiniGameHolder(heap, holder); }

const SMiniGameKind kBlackjackGameKind = {"blackjack", &CreateBlackjackGame, &DestroyBlackjackGame, nullptr, nullptr};
