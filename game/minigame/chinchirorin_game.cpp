/*
 * Plays a dice game for four seats, with seat 0 thrown by the player's button and the others
 * thrown automatically. The phase steps share a ChinchirorinContext: a throw is evaluated, judged
 * and either repeated, passed to the next seat or settled, after which the dealer's role moves on
 * until it has gone round the table. The first throw of a game has no dealer yet and serves to
 * choose one. The game's Update runs the current step, then copies the seats to a separate board
 * for drawing, and holds the steps still during a pause. Judging must come before the deltas, and
 * the deltas before the money is paid.
 */
#include "game/minigame/chinchirorin_game.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/maths.h"
#include "game/minigame/mini_game_input.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/text/text_printer.h"

namespace {

// Indexed by the hand code, so the order has to follow the codes. Codes 1 to 6 are the face of the
// odd die beside a pair, and kChinchirorinNotThrown lies past the last name.
constexpr const char* kHandNames[kChinchirorinNotThrown] = {
    "役なし", "出目一", "出目二", "出目三", "出目四", "出目五", "出目六", "ヒフミ", "ジゴロ", "アラシ", "ピンゾロ", "ションベン"};
constexpr const char* kSeatNames[kChinchirorinSeats] = {"RENJIRO0", "町人1", "商人2", "KORVASHI3"};
constexpr f32 kPanelPositions[kChinchirorinSeats][2] = {{500, 500}, {300, 300}, {500, 100}, {700, 300}};
constexpr f32 kEvaluateSeconds = 1.0f, kSettleStageSeconds = 0.5f;
constexpr f32 kHandNameSize = 30.0f;
// Board colours of the text table: the role and outcome boxes.
constexpr u32 kDealerColour = 7, kChildColour = 6, kWinColour = 3, kLoseColour = 2, kDrawColour = 6;
constexpr i32 kPlayerTurnColour = 4;

// The seat of a seat number, null for "none" and anything past the table.
ChinchirorinSeat* SeatAt(ChinchirorinContext& c, i32 seat) {
  return seat >= 0 && seat < static_cast<i32>(kChinchirorinSeats) ? &c.seats[seat] : nullptr;
}
const ChinchirorinSeat* SeatAt(const ChinchirorinContext& c, i32 seat) {
  return seat >= 0 && seat < static_cast<i32>(kChinchirorinSeats) ? &c.seats[seat] : nullptr;
}

// Wraps round the table: after seat 3 comes seat 0.
i32 NextSeat(i32 seat) { return (seat + 1) % static_cast<i32>(kChinchirorinSeats); }

// The payout multiple of a hand.
i32 HandMultiple(i32 hand) {
  switch (hand) {
    case kChinchirorinHifumi:
    case kChinchirorinJigoro:
      return 2;
    case kChinchirorinArashi:
      return 3;
    case kChinchirorinPinzoro:
      return 5;
    // The plain points, no hand and a die out of the bowl all count once.
    default:
      return 1;
  }
}

// The queued throws of the tests.
struct SThrowQueue {
  u16 throws[16][3] = {};
  u32 count = 0, next = 0;
};
// Shared by every game in the process. Queued throws are used up in order, and once they run out
// the dice are random again.
SThrowQueue g_throwQueue;

void ThrowDice(ChinchirorinContext& c) {
  if (g_throwQueue.next < g_throwQueue.count) {
    std::memcpy(c.dice, g_throwQueue.throws[g_throwQueue.next++], sizeof c.dice);
    return;
  }
  // The order matters: a later die looks at the ones already thrown.
  for (u32 k = 0; k < 3; ++k) ThrowChinchirorinDie(c, k);
}

// Drops the low 16 bits of the shared generator's value. Each call advances that generator, so the
// number and order of calls shape every later throw.
u32 DrawValue() { return StepSharedRandom() >> 16; }

// The board's texts stand on its own layer, over its boxes.
void BoardPrint(const char* text, f32 x, f32 y, u32 layer) { (void)g_TextPrinter.Print(text, x, y, layer); }
__attribute__((format(printf, 4, 5))) void BoardPrintf(f32 x, f32 y, u32 layer, const char* format, ...) {
  // A longer text is cut to fit, with its terminator, in these 64 bytes.
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  BoardPrint(text, x, y, layer);
}

}  // namespace

namespace test {
void QueueChinchirorinThrows(const u16 (*throws)[3], u32 count) {
  // Starts from an empty queue, so throws left over from an earlier call are discarded. A count
  // above 16 is cut to the queue's size.
  g_throwQueue = {};
  if (count > 16) count = 16;
  for (u32 i = 0; i < count; ++i) std::memcpy(g_throwQueue.throws[i], throws[i], sizeof g_throwQueue.throws[i]);
  g_throwQueue.count = count;
}
}  // namespace test

const char* ChinchirorinHandName(i32 hand) {
  return hand >= 0 && hand < kChinchirorinNotThrown ? kHandNames[hand] : "";
}

i32 EvaluateChinchirorinHand(const u16 dice[3]) {
  // Counts how often each face fell, with index 0 unused, so the order of the dice does not
  // matter. The faces are then walked from the lowest up.
  u32 counts[7] = {};
  for (u32 k = 0; k < 3; ++k) {
    // A face that is no face counts as a die out of the bowl.
    if (dice[k] == 0 || dice[k] > 6) return kChinchirorinShonben;
    counts[dice[k]] += 1;
  }
  for (u32 face = 1; face <= 6; ++face) {
    if (counts[face] == 3) return face == 1 ? kChinchirorinPinzoro : kChinchirorinArashi;
    if (counts[face] == 2) {
      // With a pair, the die that differs is the point: 2, 2, 5 returns 5, and 1, 4, 4 passes over
      // the single 1 and returns 1 at the pair of fours.
      for (u32 k = 0; k < 3; ++k)
        if (dice[k] != face) return dice[k];
    }
    if (counts[face] == 1) {
      // A run is recognised at its lowest face, so 1, 2, 3 is found at 1 and 4, 5, 6 at 4.
      if (face == 1 && counts[2] == 1 && counts[3] == 1) return kChinchirorinHifumi;
      if (face == 4 && counts[5] == 1 && counts[6] == 1) return kChinchirorinJigoro;
      // A single face proves nothing while a higher one is still to come, as that may be a pair.
      // For 1, 2, 4 the walk goes on to 4, finds nothing above it and returns no hand.
      bool higher = false;
      for (u32 f = face + 1; f <= 6; ++f) higher = higher || counts[f] != 0;
      if (!higher) return kChinchirorinNoHand;
    }
  }
  return kChinchirorinNoHand;
}

void ThrowChinchirorinDie(ChinchirorinContext& c, u32 k) {
  assert(k < 3);
  if (k >= 3) return;
  // Drawn first even when one of the later rules replaces it, so the generator is advanced in any
  // case.
  const i32 face = RollDie();
  // A 5 in 100 chance that the die leaves the bowl, stored as face 0. The loop below cancels it
  // when an earlier die is already out, which needs dice 0 to k - 1 to hold this throw's results.
  bool out = DrawValue() % 100 < 5;
  for (u32 j = 0; j < k; ++j) out = out && c.dice[j] != 0;
  if (out) {
    c.dice[k] = 0;
    return;
  }
  if (DrawValue() % 100 < 10) {
    // One time in ten the die is redrawn as 4, 5 or 6, which tilts the throw towards the high
    // faces.
    c.dice[k] = static_cast<u16>(DrawValue() % 3 + 4);
    return;
  }
  // The first two dice stop here without another draw. The third keeps its own face nine times in
  // ten.
  if (k < 2 || DrawValue() % 100 >= 10) {
    c.dice[k] = static_cast<u16>(face);
    return;
  }
  // Otherwise the third die copies one of the first two, at even odds, which makes pairs and
  // triples more frequent. Copying a die that is out gives 0 as well.
  c.dice[2] = DrawValue() % 100 < 50 ? c.dice[0] : c.dice[1];
}

i32 JudgeChinchirorinThrow(const ChinchirorinContext& c, i32 seat) {
  const ChinchirorinSeat* s = SeatAt(c, seat);
  // Without a seated thrower there is nothing to decide, and the result stays open.
  if (!s) return kChinchirorinOpen;
  const i32 hand = s->hand;
  // These hands decide at once for dealer and child alike, before any comparison with the dealer's
  // hand.
  if (hand == kChinchirorinJigoro || hand == kChinchirorinArashi || hand == kChinchirorinPinzoro)
    return kChinchirorinWin;
  if (hand == kChinchirorinHifumi || hand == kChinchirorinShonben) return kChinchirorinLose;
  // The dealer has nobody to compare with yet: a point of 6 wins and 1 loses outright, while 2 to
  // 5 or no hand stay open and let the children throw.
  if (seat == c.dealer) {
    if (hand == 6) return kChinchirorinWin;
    if (hand == 1) return kChinchirorinLose;
    return kChinchirorinOpen;
  }
  const ChinchirorinSeat* dealer = SeatAt(c, c.dealer);
  const i32 against = dealer ? dealer->hand : kChinchirorinNotThrown;
  // The hand codes are compared as numbers, so a child's 4 beats a dealer's 3 and equal hands
  // draw. This depends on the points rising with their codes.
  if (hand == against) return kChinchirorinDraw;
  return hand > against ? kChinchirorinWin : kChinchirorinLose;
}

void ComputeChinchirorinDelta(ChinchirorinContext& c, i32 seat) {
  ChinchirorinSeat* s = SeatAt(c, seat);
  if (!s) return;
  const ChinchirorinSeat* dealer = SeatAt(c, c.dealer);
  const i32 dealerHand = dealer ? dealer->hand : kChinchirorinNotThrown;
  // A child that never threw is paid by the dealer's hand.
  auto multiple = [&](const ChinchirorinSeat& child) {
    // When the dealer's throw ends the round early, the children have no hand of their own. If the
    // dealer wins with 4, 5, 6, each of them loses twice its bet.
    return HandMultiple(child.hand == kChinchirorinNotThrown ? dealerHand : child.hand);
  };
  // A child is paid by its own outcome: a bet of 100 won with a triple of fours adds 300. Draws
  // and open outcomes add nothing. The amounts are added to delta, so it must be 0 when the
  // settlement starts.
  if (seat != c.dealer) {
    if (s->outcome == kChinchirorinWin) s->delta += s->bet * multiple(*s);
    if (s->outcome == kChinchirorinLose) s->delta -= s->bet * multiple(*s);
    return;
  }
  // The dealer takes the opposite of every child's result, using the same multiple, so the four
  // deltas add up to zero. The dealer's own outcome and bet play no part.
  for (i32 q = 0; q < static_cast<i32>(kChinchirorinSeats); ++q) {
    if (q == seat) continue;
    const ChinchirorinSeat& child = c.seats[q];
    if (child.outcome == kChinchirorinWin) s->delta -= child.bet * multiple(child);
    if (child.outcome == kChinchirorinLose) s->delta += child.bet * multiple(child);
  }
}

void ResetChinchirorinRound(ChinchirorinContext& c) {
  for (ChinchirorinSeat& s : c.seats) {
    // Money is left alone, so it carries over into the next round. With no dealer seated, the next
    // throw chooses a new one.
    s.hand = kChinchirorinNotThrown;
    s.outcome = kChinchirorinOpen;
    s.delta = 0;
  }
  c.firstDealer = c.dealer = c.thrower = kChinchirorinNoSeat;
  c.dice[0] = c.dice[1] = c.dice[2] = 1;
  c.boardRefresh = 0;
}

// ---- the board ---------------------------------------------------------------------------

ChinchirorinBoard::ChinchirorinBoard() {
  for (u32 i = 0; i < kChinchirorinSeats; ++i) {
    panels[i].x = kPanelPositions[i][0];
    panels[i].y = kPanelPositions[i][1];
  }
}

void ChinchirorinBoard::SetName(u32 seat, const char* name) {
  if (seat >= kChinchirorinSeats) return;
  char* out = panels[seat].name;
  // A null name becomes an empty one.
  size_t n = name ? std::strlen(name) : 0;
  if (n >= ChinchirorinPanel::kNameBytes) {
    n = ChinchirorinPanel::kNameBytes - 1;
    // Not in the middle of a character.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  }
  if (n) std::memcpy(out, name, n);
  out[n] = '\0';
}

void ChinchirorinBoard::Draw(u32 layer) const {
  MiniGameTextStyle();
  for (const ChinchirorinPanel& p : panels) {
    const f32 x = p.x, y = p.y;
    // No role box is drawn until a dealer has been chosen.
    if (p.role != kChinchirorinNoRole) {
      const bool dealer = p.role == kChinchirorinDealerRole;
      MiniGameFillRect(x, y, x + 20.0f, y + 20.0f, dealer ? kDealerColour : kChildColour, 255, layer);
      BoardPrint(dealer ? "親" : "子", x, y, layer);
    }
    BoardPrint(p.name, x + 24.0f, y, layer);
    if (p.hand != kChinchirorinNotThrown) BoardPrint(ChinchirorinHandName(p.hand), x + 100.0f, y, layer);
    if (p.outcome != kChinchirorinOpen) {
      static constexpr u32 kColours[3] = {kWinColour, kLoseColour, kDrawColour};
      static constexpr const char* kTags[3] = {"勝", "負", "分"};
      // The outcome indexes both tables, so anything outside win, lose and draw is skipped.
      if (p.outcome >= kChinchirorinWin && p.outcome <= kChinchirorinDraw) {
        MiniGameFillRect(x + 200.0f, y, x + 220.0f, y + 20.0f, kColours[p.outcome], 255, layer);
        BoardPrint(kTags[p.outcome], x + 200.0f, y, layer);
      }
    }
    BoardPrintf(x, y + 24.0f, layer, "%5d/%5d", p.bet, p.money);
    BoardPrintf(x + 24.0f, y + 48.0f, layer, "増減%6d", p.delta);
  }
}

void SyncChinchirorinBoard(ChinchirorinBoard& board, const ChinchirorinContext& c) {
  for (u32 i = 0; i < kChinchirorinSeats; ++i) {
    ChinchirorinPanel& p = board.panels[i];
    const ChinchirorinSeat& s = c.seats[i];
    // The role is not copied here, as it does not live in the seat. The game's Update sets it when
    // boardRefresh asks for it.
    p.hand = s.hand;
    p.outcome = s.outcome;
    p.bet = s.bet;
    p.money = s.money;
    p.delta = s.delta;
  }
}

// ---- the game ---------------------------------------------------------------------------------

bool CChinchirorinGame::Init() {
  // Positions in this list are the phase numbers. The plain CMiniGameStep holds place 8, so that
  // the continue step sits at 9, where GetStep and the next-dealer step look for it.
  if (!MakeSteps<CChinchirorinTitleStep, CChinchirorinDealerStep, CChinchirorinBetStep, CChinchirorinThrowStep,
                 CChinchirorinEvaluateStep, CChinchirorinJudgeStep, CChinchirorinSettleStep,
                 CChinchirorinNextDealerStep, CMiniGameStep, CChinchirorinContinueStep>())
    return false;
  orgl::IMemoryAllocator* heap = GetAllocator();
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = heap->AllocAligned(sizeof(ChinchirorinBoard), 16, &info);
  if (!memory) {
    // The steps were already made, so a failed board allocation gives them back before reporting
    // failure.
    ReleaseSteps();
    return false;
  }
  board = new (memory) ChinchirorinBoard();
  // The continue step creates its prompt box from this heap. Without it the question would be
  // answered with no.
  static_cast<CChinchirorinContinueStep*>(GetStep(9))->heap = heap;
  // No current phase: the title is entered, with its Enter, on the first
  // Update.
  RequestPhase(0);
  return true;
}

CChinchirorinGame::~CChinchirorinGame() {
  // The board is null when Init was not run or failed.
  if (!board) return;
  // The board was built by placement new in allocator memory, so its destructor is called by hand
  // before the memory goes back to the same allocator.
  board->~ChinchirorinBoard();
  GetAllocator()->Free(board);
  board = nullptr;
}

bool CChinchirorinGame::SetContext(void* context) {
  assert(board && "SetContext follows Init");
  // The board is tested before the base takes the context, because the names below are written
  // straight into it.
  if (!board || !context || !CMiniGameBase::SetContext(context)) return false;
  auto& c = *static_cast<ChinchirorinContext*>(context);
  for (u32 i = 0; i < kChinchirorinSeats; ++i) {
    // Every seat starts with the same money, whatever the context held before. The rounds
    // themselves never refill it.
    c.seats[i].money = kChinchirorinStartMoney;
    board->SetName(i, kSeatNames[i]);
    board->panels[i].role = kChinchirorinNoRole;
  }
  c.firstDealer = c.dealer = c.thrower = kChinchirorinNoSeat;
  pauseTimer = 0.0f;
  pauseFrames = 0;
  paused = 0;
  return true;
}

void CChinchirorinGame::Update(f32 dt) {
  // A phase requested in the last frame takes over here, before the pause is looked at, so the new
  // phase is already current while the pause runs.
  ApplyPendingPhase();
  auto* c = static_cast<ChinchirorinContext*>(GetContext());
  assert(c && "the game runs only after SetContext");
  if (!c) return;
  if (!paused) {
    const i32 next = UpdatePhase(dt);
    if (next != kMiniGameStay) RequestPhase(next);
    // A step asks for a pause by writing waitFrames. The request is taken over and cleared, so it
    // takes effect once.
    if (c->waitFrames != 0) {
      paused = 1;
      pauseFrames = c->waitFrames;
      c->waitFrames = 0;
    }
    // Copied after the step has run, so the board shows this frame's hands and money.
    SyncChinchirorinBoard(*board, *c);
    // Roles change only on request, so the marks on the panels move when a step announces a new
    // dealer.
    if (c->boardRefresh == 1) {
      for (i32 i = 0; i < static_cast<i32>(kChinchirorinSeats); ++i)
        board->panels[i].role = i == c->dealer ? kChinchirorinDealerRole : kChinchirorinChildRole;
      c->boardRefresh = 0;
    }
  }
  // Not an else: the frame that starts the pause already counts towards it.
  if (paused) {
    pauseTimer += dt * kMiniGameSecondsPerFrame;
    // The pause is given in sixtieths of a second, so 30 frames last half a second. The timer adds
    // up elapsed time and does not count updates.
    if (pauseTimer >= static_cast<f32>(pauseFrames) / 60.0f) {
      pauseTimer = 0.0f;
      pauseFrames = 0;
      paused = 0;
    }
  }
}

void CChinchirorinGame::DrawOverlay2D() {
  const i32 phase = GetCurrentPhase();
  const auto* c = static_cast<const ChinchirorinContext*>(GetContext());
  // The title shows no table, and neither does the time before the first phase is entered.
  if (!c || phase == 0 || phase == kMiniGameNoPhase) return;
  board->Draw(kMiniGameShapeLayer);
  MiniGameTextStyle();
  MiniGamePrintf(580.0f, 250.0f, "「%d」\n「%d」\n「%d」\n", c->dice[0], c->dice[1], c->dice[2]);
  // While the dealer is being chosen nobody has the turn, so the turn line is left out.
  if (c->thrower == kChinchirorinNoSeat) return;
  g_TextPrinter.SetColor(c->thrower == 0 ? kPlayerTurnColour : 0);
  if (c->thrower == c->dealer) {
    MiniGamePrint("親の番", 200.0f, 180.0f);
  } else {
    MiniGamePrintf(200.0f, 180.0f, "プレイヤー%dの番", c->thrower);
  }
  // The printer is shared, so the turn's colour is taken back for the texts that follow.
  g_TextPrinter.SetColor(0);
}

// ---- phases 0-2: title, dealer, bet -------------------------------------------------------------

i32 CChinchirorinTitleStep::Update(f32) {
  const SMiniGamePad pad = MiniGamePad();
  // Goes straight to the throw. With no dealer seated, that throw leads to phase 1, which picks
  // one.
  if (MiniGamePressed(pad, MiniGameDecideBit())) return 3;
  if (MiniGamePressed(pad, MiniGameCancelBit())) Ctx().finished = 1;
  return kMiniGameStay;
}

void CChinchirorinTitleStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("\uE000チンチロリン開始！", 150.0f, 120.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 142.0f);
}

i32 CChinchirorinDealerStep::Update(f32) {
  ChinchirorinContext& c = Ctx();
  // The sum of the dice picks the seat: 3, 5 and 6 make 14, and 14 % 4 is seat 2. The dealer also
  // throws first, and firstDealer remembers where the circle began.
  c.firstDealer = c.dealer = c.thrower =
      (c.dice[0] + c.dice[1] + c.dice[2]) % static_cast<i32>(kChinchirorinSeats);
  c.boardRefresh = 1;
  return 2;
}

i32 CChinchirorinBetStep::Update(f32) {
  ChinchirorinContext& c = Ctx();
  // The dealer places no bet, as its gain or loss comes from the children's bets.
  for (i32 i = 0; i < static_cast<i32>(kChinchirorinSeats); ++i)
    if (i != c.dealer) c.seats[i].bet = kChinchirorinBet;
  return 3;
}

void CChinchirorinBetStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("賭け金設定", 150.0f, 150.0f);
}

// ---- phase 3: throw ------------------------------------------------------------------------------

void CChinchirorinThrowStep::Enter() {
  const ChinchirorinContext& c = Ctx();
  timer = 0.0f;
  // State 0 waits for the button and applies to seat 0 once a dealer exists. The throw for the
  // dealer and those of the other seats begin rolling at once.
  state = c.dealer == kChinchirorinNoSeat || c.thrower != 0 ? 1 : 0;
}

i32 CChinchirorinThrowStep::Update(f32 dt) {
  ChinchirorinContext& c = Ctx();
  switch (state) {
    case 0:
      if (MiniGamePressed(MiniGamePad(), MiniGameDecideBit())) state = 1;
      return kMiniGameStay;
    case 1:
      // The dice tumble until the throw lands.
      for (u16& die : c.dice) die = static_cast<u16>(RollDie());
      // The faces rolled above are for show. The real throw replaces them when the time is up, and
      // the landed dice stand until the next frame moves on.
      timer += dt * kMiniGameSecondsPerFrame;
      if (timer >= kChinchirorinRollSeconds) {
        ThrowDice(c);
        state = 2;
      }
      return kMiniGameStay;
    default:
      // Pauses the game after the landing, so the dice can be read before the next phase runs.
      c.waitFrames = kChinchirorinPauseFrames;
      // The throw that chooses the dealer is not counted, as it belongs to no seat's turn.
      if (c.dealer == kChinchirorinNoSeat) return 1;
      c.throwCount += 1;
      return 4;
  }
}

void CChinchirorinThrowStep::Draw2D() {
  const ChinchirorinContext& c = Ctx();
  MiniGameTextStyle();
  if (state == 0) MiniGamePrint("\uE000サイコロを振る", 150.0f, 150.0f);
  if (c.dealer == kChinchirorinNoSeat) MiniGamePrint("親を決めます", 150.0f, 150.0f);
  const ChinchirorinSeat* thrower = SeatAt(c, c.thrower);
  // The seat still holds the hand of its last throw, so no hand together with a counted throw
  // means this is a repeat.
  if (c.throwCount >= 1 && thrower && thrower->hand == kChinchirorinNoHand)
    MiniGamePrint("もう１回！", 200.0f, 210.0f);
}

// ---- phases 4 and 5: evaluate and judge ------------------------------------------------------------

i32 CChinchirorinEvaluateStep::Update(f32 dt) {
  ChinchirorinContext& c = Ctx();
  ChinchirorinSeat* thrower = SeatAt(c, c.thrower);
  if (state == 0) {
    // Evaluated once on the first frame. The name then stays on screen for a second before the
    // phase goes on.
    if (thrower) thrower->hand = EvaluateChinchirorinHand(c.dice);
    state = 1;
    timer = 0.0f;
    return kMiniGameStay;
  }
  if (state != 1) return kMiniGameStay;
  timer += dt * kMiniGameSecondsPerFrame;
  if (timer < kEvaluateSeconds) return kMiniGameStay;
  timer = 0.0f;
  // Only no hand earns another throw, up to the limit, and throwCount already includes this one. A
  // die out of the bowl ends the turn at once.
  if (thrower && thrower->hand == kChinchirorinNoHand && c.throwCount < static_cast<i32>(kChinchirorinMaxThrows))
    return 3;
  // Cleared on the way to the judge, so the next seat starts with its full number of throws.
  c.throwCount = 0;
  return 5;
}

void CChinchirorinEvaluateStep::Draw2D() {
  const ChinchirorinContext& c = Ctx();
  const ChinchirorinSeat* thrower = SeatAt(c, c.thrower);
  if (state != 1 || !thrower || thrower->hand == kChinchirorinNotThrown) return;
  MiniGameTextStyle();
  g_TextPrinter.size = g_TextPrinter.lineHeight = kHandNameSize;
  MiniGamePrint(ChinchirorinHandName(thrower->hand), 500.0f, 400.0f);
}

i32 CChinchirorinJudgeStep::Update(f32) {
  ChinchirorinContext& c = Ctx();
  ChinchirorinSeat* thrower = SeatAt(c, c.thrower);
  // Only a seated thrower reaches the judge; anything else settles.
  if (!thrower) return 6;
  const i32 outcome = JudgeChinchirorinThrow(c, c.thrower);
  thrower->outcome = outcome;
  // The children take the opposite outcome and go to the settlement without throwing. Their hands
  // stay unthrown, which is what ComputeChinchirorinDelta tests for.
  if (c.thrower == c.dealer && outcome != kChinchirorinOpen) {
    // The dealer's throw decides for the whole table.
    for (i32 i = 0; i < static_cast<i32>(kChinchirorinSeats); ++i)
      if (i != c.dealer) c.seats[i].outcome = outcome == kChinchirorinWin ? kChinchirorinLose : kChinchirorinWin;
    return 6;
  }
  c.thrower = NextSeat(c.thrower);
  // The turn passes round until it is back at the dealer: with dealer 2 the seats 3, 0 and 1
  // throw, then the settlement follows.
  return c.thrower == c.dealer ? 6 : 3;
}

// ---- phases 6 and 7: settle and next dealer -----------------------------------------------------------

i32 CChinchirorinSettleStep::Update(f32 dt) {
  ChinchirorinContext& c = Ctx();
  switch (state) {
    case 0:
      // Computed once, before any money moves, so the board can show the changes while the two
      // timed stages run.
      for (i32 i = 0; i < static_cast<i32>(kChinchirorinSeats); ++i) ComputeChinchirorinDelta(c, i);
      state = 1;
      timer = 0.0f;
      return kMiniGameStay;
    case 1:
    case 2:
      timer += dt * kMiniGameSecondsPerFrame;
      if (timer <= kSettleStageSeconds) return kMiniGameStay;
      timer = 0.0f;
      if (state == 1) {
        state = 2;
        return kMiniGameStay;
      }
      // Payment waits for the end of the second stage. The deltas stay on the board until the next
      // round clears them.
      for (ChinchirorinSeat& s : c.seats) {
        s.bet = 0;
        s.money += s.delta;
      }
      // A state with no work of its own, so a further Update cannot pay the deltas twice.
      state = 3;
      return 7;
    default:
      return kMiniGameStay;
  }
}

void CChinchirorinSettleStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("賭け金精算中", 150.0f, 150.0f);
}

i32 CChinchirorinNextDealerStep::Update(f32) {
  ChinchirorinContext& c = Ctx();
  c.dealer = NextSeat(c.dealer);
  // Back at the first dealer, every seat has dealt once: starting from 2, the dealers were 2, 3, 0
  // and 1. The game then asks whether to continue.
  if (c.dealer == c.firstDealer) return 9;
  c.thrower = c.dealer;
  // The deltas are added up during settlement, so the old ones must be gone before the next hand.
  // The round goes on with the bets, as phase 1 would set a new first dealer.
  for (ChinchirorinSeat& s : c.seats) {
    s.hand = kChinchirorinNotThrown;
    s.outcome = kChinchirorinOpen;
    s.delta = 0;
  }
  c.boardRefresh = 1;
  return 2;
}

void CChinchirorinNextDealerStep::Draw2D() {
  const ChinchirorinContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrint(NextSeat(c.dealer) == c.firstDealer ? "親が１順したので終了です" : "親を変更します", 150.0f, 150.0f);
}

// ---- phase 9: continue ----------------------------------------------------------------------------------

void CChinchirorinContinueStep::Enter() {
  state = 0;
  // The box lives as long as the phase. It stays null when there is no heap, and Update then takes
  // the no branch.
  prompt = heap ? CMenuPromptBox::Create(heap) : nullptr;
}

void CChinchirorinContinueStep::Leave() {
  state = 2;
  if (prompt) CMenuObject::Delete(heap, prompt);
  // Cleared after deletion, so the destructor does not delete the box again.
  prompt = nullptr;
}

CChinchirorinContinueStep::~CChinchirorinContinueStep() {
  // Covers a game destroyed while the question is still open, when Leave has not run.
  if (prompt) CMenuObject::Delete(heap, prompt);
}

i32 CChinchirorinContinueStep::Update(f32 dt) {
  ChinchirorinContext& c = Ctx();
  if (!prompt) {
    // Without its box the question answers no.
    ResetChinchirorinRound(c);
    return 0;
  }
  // Stepped before the state is looked at, so the box keeps moving while it opens, waits and
  // closes.
  prompt->StepBox(dt);
  if (state == 0) {
    prompt->SetText("続けますか？", 1);
    prompt->Open();
    state = 1;
    return kMiniGameStay;
  }
  // The answer is read once the box has closed, not at the moment of the choice.
  if (state != 1 || prompt->textState != CMenuFadePanel::kClosed) return kMiniGameStay;
  const bool yes = prompt->answer == 0;
  // Both answers clear the round. Yes goes to the throw, where the missing dealer is chosen anew,
  // and no returns to the title.
  ResetChinchirorinRound(c);
  prompt->Stop();
  return yes ? 3 : 0;
}

void CChinchirorinContinueStep::Draw2D() {
  if (prompt) prompt->DrawIfActive(kMiniGameShapeLayer);
}

CMiniGameHolder* CreateChinchirorinGame(orgl::IMemoryAllocator* heap) { return ChinchirorinGameHolder::Create(heap); }

void DestroyChinchirorinGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder) {
  DestroyMiniGameHolder(heap, holder);
}

const SMiniGameKind kChinchirorinGameKind = {"chinchirorin", &CreateChinchirorinGame, &DestroyChinchirorinGame,
                                             nullptr, nullptr};
