/*
 * Runs rounds of a card-betting game as a loop of seven steps that share one context record. A
 * step's Update returns the number of the next phase, or kMiniGameStay to be run again. The rules
 * sit in free functions that work on the context: cards go from the deck through DealOichoKabuCard
 * into the slots, the third-card step fixes the hands' totals, and the dealer and then the
 * judgement read them, so that order must hold. Leaving the result step empties the table, while
 * money and the deck position carry over to the next round.
 */
#include "game/minigame/oicho_kabu_game.h"

#include <algorithm>

#include "game/minigame/mini_game_input.h"

namespace {

constexpr const char* kOichoKabuClasses[4] = {"光", "種", "短冊", "カス"};
// Indexed by a hand's result, 0 to 2; kOichoKabuNotJudged (3) has no word here.
constexpr const char* kOichoKabuVerdicts[3] = {"勝", "引分", "負"};
// Hands stand in columns 80 apart from x 390; card rows 40 apart from y 290.
constexpr f32 kOichoKabuHandX = 390.0f, kOichoKabuColumn = 80.0f;
constexpr f32 kOichoKabuCardY = 290.0f, kOichoKabuRow = 40.0f, kOichoKabuValueDown = 22.0f;
constexpr f32 kOichoKabuDealerX = 500.0f, kOichoKabuDealerY = 190.0f;
// The third-card choice: 0x8 draws, 0x4 passes, whatever button decides.
constexpr u32 kOichoKabuDrawBit = kMiniGameButton8, kOichoKabuPassBit = 0x4;

f32 OichoKabuColumnX(u32 hand) { return kOichoKabuHandX + kOichoKabuColumn * static_cast<f32>(hand); }

bool OichoKabuTriple(const OichoKabuCard* cards) {
  // Two empty slots are equal too, so the third value must be above 0; a two-card hand can never
  // be a triple.
  return cards[2].value > 0 && cards[0].value == cards[1].value && cards[1].value == cards[2].value;
}

// The dealer's 9-1 (or 4-1): it stands, and beats every hand without a
// triple.
bool OichoKabuDealerSpecial(const OichoKabuContext& c) {
  // The order counts: 9 then 1 qualifies, while 1 then 9 is a plain total of 0 on which the dealer
  // draws.
  const i32 first = c.dealerCards[0].value;
  return (first == 9 || first == 4) && c.dealerCards[1].value == 1;
}

void ShuffleOichoKabuAtStart(OichoKabuContext& c) {
  // A round that begins in mid-deck goes on from there without a shuffle.
  if (c.deckPos == 0) ShuffleInts(c.deck, kOichoKabuDeckSize);
}

void DrawOichoKabuCard(const OichoKabuCard& card, f32 x, f32 y) {
  // An empty slot has class 4, one past the last entry of kOichoKabuClasses.
  if (card.cls < 0 || card.cls >= kOichoKabuNoClass) return;
  MiniGamePrint(kOichoKabuClasses[card.cls], x, y);
  MiniGamePrintf(x, y + kOichoKabuValueDown, "%d", card.value);
}

void DrawOichoKabuArrow(u32 hand) { MiniGamePrint("↓", OichoKabuColumnX(hand), 270.0f); }

}  // namespace

OichoKabuCard OichoKabuCardOf(i32 index) {
  // The unsigned remainder keeps any index within 0-39. Index 17 is row 1, month 8, which is class
  // 1 instead of the row's usual 2; rows 2 and 3 are class 3 throughout.
  const u32 c = static_cast<u32>(index) % kOichoKabuDeckSize;
  const i32 month = static_cast<i32>(c % 10) + 1;
  const u32 row = c / 10;
  i32 cls = 3;
  if (row == 0) {
    cls = month == 1 || month == 3 || month == 8 ? 0 : 1;
  } else if (row == 1) {
    cls = month == 8 ? 1 : 2;
  }
  return OichoKabuCard{cls, month};
}

i32 OichoKabuTotal(const OichoKabuCard* cards) {
  i32 sum = 0;
  // All three slots are added, so an unused one must hold 0. 9, 8 and 7 make 24 and count 4.
  for (u32 i = 0; i < kOichoKabuCardsPerHand; ++i) sum += cards[i].value;
  return sum % 10;
}

void DealOichoKabuCard(OichoKabuContext& c, OichoKabuCard& slot) {
  if (c.deckPos < 0 || c.deckPos >= static_cast<i32>(kOichoKabuDeckSize)) c.deckPos = 0;
  // The card is copied out before the position moves on, so the reshuffle after the last card
  // cannot change what was dealt.
  slot = OichoKabuCardOf(c.deck[c.deckPos]);
  if (++c.deckPos >= static_cast<i32>(kOichoKabuDeckSize)) {
    c.deckPos = 0;
    ShuffleInts(c.deck, kOichoKabuDeckSize);
  }
}

i32 OichoKabuBalance(const OichoKabuContext& c) {
  // Needs the hands' totals and dealerTotal to be set. Against a dealer's 5, 100 on a 7 and 200 on
  // a 3 give -100; an equal hand adds nothing. Triples are not considered.
  i32 balance = 0;
  for (u32 h = 0; h < kOichoKabuHands; ++h) {
    if (c.totals[h] > c.dealerTotal) balance += c.bets[h];
    if (c.totals[h] < c.dealerTotal) balance -= c.bets[h];
  }
  return balance;
}

void PlayOichoKabuDealer(OichoKabuContext& c) {
  DealOichoKabuCard(c, c.dealerCards[1]);
  // Stored before the checks below because OichoKabuBalance compares the hands with it.
  c.dealerTotal = OichoKabuTotal(c.dealerCards);
  if (OichoKabuDealerSpecial(c) || c.dealerTotal >= 7) return;
  // On 4-6 the dealer stands only when standing gives back more than it
  // takes.
  if (c.dealerTotal >= 4 && OichoKabuBalance(c) < 0) return;
  // Reached on 0-3, or on 4-6 with a balance of 0 or more.
  DealOichoKabuCard(c, c.dealerCards[2]);
  c.dealerTotal = OichoKabuTotal(c.dealerCards);
}

void JudgeOichoKabu(OichoKabuContext& c, u32 results[kOichoKabuHands]) {
  // Bets are not taken from the money when placed, so each branch below applies the full change. A
  // second call for the same round would move the money again.
  const bool special = OichoKabuDealerSpecial(c);
  const bool dealerTriple = OichoKabuTriple(c.dealerCards);
  for (u32 h = 0; h < kOichoKabuHands; ++h) {
    const i32 b = c.bets[h];
    const i32 total = c.totals[h];
    const bool triple = OichoKabuTriple(c.hands[h]);
    u32 result;
    // Two triples compare totals, not card values: three 3s count 9 and beat three 2s at 6, while
    // three 10s count 0. With a bet of 200, a win pays 400, a draw 200, and a loss costs 200.
    if (triple && dealerTriple && !special) {
      result = total > c.dealerTotal ? kOichoKabuWin : total < c.dealerTotal ? kOichoKabuLose : kOichoKabuDraw;
      c.money += result == kOichoKabuWin ? 2 * b : result == kOichoKabuLose ? -b : b;
    } else if (triple) {
      result = kOichoKabuWin;
      // A lone triple wins whatever the totals, even against the dealer's 9-1 or 4-1.
      c.money += 2 * b;
    } else if (special || dealerTriple) {
      // Totals are ignored here: 8 and 1 count 9, yet lose to the dealer's three 3s, which also
      // count 9.
      result = kOichoKabuLose;
      c.money -= b;
    } else {
      result = total > c.dealerTotal ? kOichoKabuWin : total < c.dealerTotal ? kOichoKabuLose : kOichoKabuDraw;
      c.money += result == kOichoKabuWin ? b : result == kOichoKabuLose ? -b : 0;
    }
    results[h] = result;
  }
}

bool COichoKabuGame::Init() {
  // The order of the types is the phase numbering that the steps return and DrawOverlay2D tests.
  if (!MakeSteps<COichoKabuStartStep, COichoKabuFirstDealStep, COichoKabuBetStep, COichoKabuSecondDealStep,
                 COichoKabuThirdCardStep, COichoKabuDealerStep, COichoKabuResultStep>())
    return false;
  SetStartPhase(0);
  return true;
}

void COichoKabuGame::DrawOverlay2D() {
  const auto* c = static_cast<const OichoKabuContext*>(GetContext());
  if (!c) return;
  MiniGameTextStyle();
  for (u32 r = 0; r < kOichoKabuCardsPerHand; ++r) {
    for (u32 h = 0; h < kOichoKabuHands; ++h) {
      const OichoKabuCard& card = c->hands[h][r];
      if (card.value > 0) DrawOichoKabuCard(card, OichoKabuColumnX(h), kOichoKabuCardY + kOichoKabuRow * r);
    }
  }
  MiniGamePrint("子(プレイヤー)", 500.0f, 550.0f);
  MiniGamePrint("親", 500.0f, 150.0f);
  u32 n = 0;
  for (const OichoKabuCard& card : c->dealerCards) n += card.value > 0;
  // Keeps the row centred on x 510: one card starts at 510, two at 470, three at 430.
  const f32 left = kOichoKabuDealerX - (40.0f * static_cast<f32>(n) - 50.0f);
  for (u32 r = 0; r < kOichoKabuCardsPerHand; ++r) {
    const OichoKabuCard& card = c->dealerCards[r];
    if (card.value <= 0) continue;
    const f32 x = left + kOichoKabuColumn * static_cast<f32>(r);
    // The first card lies face down until the dealer plays.
    if (r == 0 && GetCurrentPhase() < 5) {
      MiniGamePrint("？？", x, kOichoKabuDealerY);
      MiniGamePrint("？", x, kOichoKabuDealerY + kOichoKabuValueDown);
    } else {
      DrawOichoKabuCard(card, x, kOichoKabuDealerY);
    }
  }
}

// ---- phase 0: start ----------------------------------------------------------------------------

i32 COichoKabuStartStep::Update(f32) {
  const SMiniGamePad pad = MiniGamePad();
  // Decide is tested first, so pressing both buttons in one frame starts the round.
  if (MiniGamePressed(pad, MiniGameDecideBit())) return 1;
  if (MiniGamePressed(pad, MiniGameCancelBit())) Ctx().finished = 1;
  return kMiniGameStay;
}

void COichoKabuStartStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("\uE000おいちょかぶ開始！", 150.0f, 120.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 142.0f);
}

// ---- phases 1 and 3: the deals -------------------------------------------------------------------

i32 COichoKabuFirstDealStep::Update(f32) {
  OichoKabuContext& c = Ctx();
  ShuffleOichoKabuAtStart(c);
  for (u32 h = 0; h < kOichoKabuHands; ++h) DealOichoKabuCard(c, c.hands[h][0]);
  DealOichoKabuCard(c, c.dealerCards[0]);
  return 2;
}

i32 COichoKabuSecondDealStep::Update(f32) {
  OichoKabuContext& c = Ctx();
  ShuffleOichoKabuAtStart(c);
  // The dealer gets nothing here; its second card is dealt in phase 5, after the players' third
  // cards.
  for (u32 h = 0; h < kOichoKabuHands; ++h) DealOichoKabuCard(c, c.hands[h][1]);
  return 4;
}

// ---- phase 2: bets ---------------------------------------------------------------------------------

i32 COichoKabuBetStep::Update(f32) {
  OichoKabuContext& c = Ctx();
  const SMiniGamePad pad = MiniGamePad();
  // Up and down also follow the pad's repeat, while left and right need a fresh press.
  const u32 held = pad.pressed | pad.repeat;
  selected = std::min(selected, kOichoKabuHands - 1);
  i32& bet = c.bets[selected];
  if (MiniGamePressed(pad, MiniGameDecideBit())) {
    // The step's fields outlive the phase, so the next round would otherwise open on the last
    // selected hand.
    selected = 0;
    return 3;
  }
  if (held & kMiniGameDown) {
    bet = std::max(bet - kOichoKabuBetStep, 0);
  } else if (held & kMiniGameUp) {
    // Undone when the four bets would sum to more than the limit.
    i32 sum = kOichoKabuBetStep;
    // The sum starts with the raise itself: 300, 300, 300 and 0 reach exactly 1000 and pass, but
    // with 100 on the fourth hand it is 1100 and the bet stays.
    for (i32 b : c.bets) sum += b;
    if (sum <= kOichoKabuBetLimit) bet += kOichoKabuBetStep;
  } else if (MiniGamePressed(pad, kMiniGameLeft)) {
    selected = selected == 0 ? kOichoKabuHands - 1 : selected - 1;
  } else if (MiniGamePressed(pad, kMiniGameRight)) {
    selected = selected + 1 >= kOichoKabuHands ? 0 : selected + 1;
  }
  return kMiniGameStay;
}

void COichoKabuBetStep::Draw2D() {
  const OichoKabuContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrintf(150.0f, 120.0f, "所持金 : %d", c.money);
  MiniGamePrint("\uE016賭け金変更", 150.0f, 162.0f);
  MiniGamePrint("\uE000賭ける", 150.0f, 182.0f);
  for (u32 h = 0; h < kOichoKabuHands; ++h) MiniGamePrintf(OichoKabuColumnX(h), 248.0f, "%d", c.bets[h]);
  DrawOichoKabuArrow(std::min(selected, kOichoKabuHands - 1));
}

// ---- phase 4: third cards ------------------------------------------------------------------------

i32 COichoKabuThirdCardStep::Update(f32) {
  OichoKabuContext& c = Ctx();
  if (hand < kOichoKabuHands) {
    OichoKabuCard* cards = c.hands[hand];
    i32& total = c.totals[hand];
    // Set for hands without a bet as well, since the judgement reads every total. While a hand
    // waits, this just gives the same value each frame.
    total = OichoKabuTotal(cards);
    bool next = true;
    if (c.bets[hand] >= 1 && total <= 3) {
      DealOichoKabuCard(c, cards[2]);
      total = OichoKabuTotal(cards);
    } else if (c.bets[hand] >= 1 && total <= 6) {
      // 4-6: the player's choice; both bits in one frame draw.
      const SMiniGamePad pad = MiniGamePad();
      if (MiniGamePressed(pad, kOichoKabuDrawBit)) {
        DealOichoKabuCard(c, cards[2]);
        total = OichoKabuTotal(cards);
      } else {
        // With neither button pressed, the hand stays current and is looked at again next frame.
        next = MiniGamePressed(pad, kOichoKabuPassBit);
      }
    }
    if (next) hand += 1;
  }
  if (hand < kOichoKabuHands) return kMiniGameStay;
  // Reset for the next round, which would otherwise skip every hand and leave the totals at 0.
  hand = 0;
  return 5;
}

void COichoKabuThirdCardStep::Draw2D() {
  if (hand >= kOichoKabuHands) return;
  const OichoKabuContext& c = Ctx();
  MiniGameTextStyle();
  // Counted from the cards because c.totals for this hand is not set until Update has reached it.
  const i32 total = OichoKabuTotal(c.hands[hand]);
  if (c.bets[hand] >= 1 && total >= 4 && total <= 6) {
    MiniGamePrint("\uE000もう一枚引く", 150.0f, 120.0f);
    MiniGamePrint("\uE001引かない", 150.0f, 142.0f);
  }
  DrawOichoKabuArrow(hand);
}

// ---- phase 5: the dealer --------------------------------------------------------------------------

i32 COichoKabuDealerStep::Update(f32) {
  PlayOichoKabuDealer(Ctx());
  return 6;
}

void COichoKabuDealerStep::Draw2D() { StepDrawNone(); }

// ---- phase 6: result -------------------------------------------------------------------------------

void COichoKabuResultStep::Leave() {
  // Old third cards would count in the next round's totals, and old results would keep it from
  // being judged. Money, deck and deckPos are left alone.
  OichoKabuContext& c = Ctx();
  for (auto& hand : c.hands)
    for (OichoKabuCard& card : hand) card = OichoKabuCard{};
  for (OichoKabuCard& card : c.dealerCards) card = OichoKabuCard{};
  for (u32 h = 0; h < kOichoKabuHands; ++h) {
    c.bets[h] = c.totals[h] = 0;
    results[h] = kOichoKabuNotJudged;
  }
  c.dealerTotal = 0;
}

i32 COichoKabuResultStep::Update(f32) {
  OichoKabuContext& c = Ctx();
  // Update runs each frame while the result is shown, so this lets the money move only once. The
  // first entry is enough to test, as JudgeOichoKabu fills all four; moneyBefore has to be taken
  // ahead of it.
  if (results[0] == kOichoKabuNotJudged) {
    moneyBefore = c.money;
    JudgeOichoKabu(c, results);
  }
  return StepUpdateDecideToPhase0();
}

void COichoKabuResultStep::Draw2D() {
  if (results[0] == kOichoKabuNotJudged) return;
  const OichoKabuContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrintf(150.0f, 120.0f, "所持金 : %d -> %d", moneyBefore, c.money);
  MiniGamePrint("\uE000次へ", 150.0f, 142.0f);
  for (u32 h = 0; h < kOichoKabuHands; ++h) {
    MiniGamePrintf(OichoKabuColumnX(h), 268.0f, "%d", c.bets[h]);
    if (results[h] < kOichoKabuNotJudged) MiniGamePrint(kOichoKabuVerdicts[results[h]], OichoKabuColumnX(h), 248.0f);
  }
}

CMiniGameHolder* CreateOichoKabuGame(orgl::IMemoryAllocator* heap) { return OichoKabuGameHolder::Create(heap); }

void DestroyOichoKabuGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder) { DestroyMiniGameHolder(heap, holder); }

const SMiniGameKind kOichoKabuGameKind = {"oicho-kabu", &CreateOichoKabuGame, &DestroyOichoKabuGame, nullptr, nullptr};
