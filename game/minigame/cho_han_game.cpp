/*
 * Runs a dice-guessing game as five steps that hand control on by returning the next phase number.
 * The steps share one ChoHanContext: the roll writes the dice and their parity, the call compares
 * the player's choice with that parity, and the result only reads them. The free functions manage
 * the holder that owns game, context and prompt box; it must be created, then prepared, before its
 * steps can reach the context.
 */
#include "game/minigame/cho_han_game.h"

#include "game/minigame/mini_game_input.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr i32 kChoHanCallColour = 4;
constexpr f32 kChoHanRowY[2] = {150.0f, 172.0f};
constexpr const char* kChoHanNames[2] = {"丁", "半"};

// The cast has no runtime type check, so the holder must be one made by CreateChoHanGame.
ChoHanHolder& AsChoHan(CMiniGameHolder* holder) {
  assert(holder && "a cho-han holder");
  return *static_cast<ChoHanHolder*>(holder);
}

}  // namespace

bool CChoHanGame::Init() {
  // The order of the types fixes the phase numbers that the Update methods return.
  if (!MakeSteps<CChoHanTitleStep, CChoHanRollStep, CChoHanCallStep, CChoHanPassStep, CChoHanResultStep>())
    return false;
  SetStartPhase(0);
  return true;
}

// ---- phase 0: title ----------------------------------------------------------------

i32 CChoHanTitleStep::Update(f32) {
  const SMiniGamePad pad = MiniGamePad();
  if (MiniGamePressed(pad, MiniGameDecideBit())) return 1;
  // Cancel leaves the phase alone; the finished word alone reports the quit.
  if (MiniGamePressed(pad, MiniGameCancelBit())) Ctx().finished = 1;
  return kMiniGameStay;
}

void CChoHanTitleStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("\uE000丁半開始！", 150.0f, 120.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 142.0f);
}

// ---- phase 1: roll -------------------------------------------------------------------

i32 CChoHanRollStep::Update(f32) {
  ChoHanContext& c = Ctx();
  c.dice[0] = static_cast<u16>(RollDie());
  c.dice[1] = static_cast<u16>(RollDie());
  // 3 and 5 sum to 8, remainder 0, so even; 2 and 5 sum to 7, so odd.
  c.parity = (c.dice[0] + c.dice[1]) % 2 ? kChoHanOdd : kChoHanEven;
  return 2;
}

// ---- phase 2: call -------------------------------------------------------------------

i32 CChoHanCallStep::Update(f32) {
  ChoHanContext& c = Ctx();
  const SMiniGamePad pad = MiniGamePad();
  if (MiniGamePressed(pad, MiniGameDecideBit())) {
    c.won = c.choice == c.parity ? 1 : 0;
    return 3;
  }
  // A choice still at 2 is not even, so the first press gives even and the next odd.
  if (MiniGamePressed(pad, kMiniGameUp | kMiniGameDown)) c.choice = c.choice == kChoHanEven ? kChoHanOdd : kChoHanEven;
  return kMiniGameStay;
}

void CChoHanCallStep::Draw2D() {
  const ChoHanContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrint("「丁」「半」どちらかを選択して下さい", 150.0f, 120.0f);
  for (u32 row = 0; row < 2; ++row) {
    if (row == c.choice) {
      g_TextPrinter.SetColor(kChoHanCallColour);
      MiniGamePrint("->", 100.0f, kChoHanRowY[row]);
    }
    MiniGamePrint(kChoHanNames[row], 150.0f, kChoHanRowY[row]);
    // Back to colour 0, or the highlight would carry over to the next row.
    g_TextPrinter.SetColor(0);
  }
}

// ---- phases 3 and 4: pass and result ---------------------------------------------------

i32 CChoHanPassStep::Update(f32) { return 4; }

i32 CChoHanResultStep::Update(f32) { return StepUpdateDecideToPhase0(); }

void CChoHanResultStep::Draw2D() {
  const ChoHanContext& c = Ctx();
  MiniGameTextStyle();
  // The guard keeps parity 2, no throw yet, from indexing past the two names.
  if (c.parity <= kChoHanOdd) MiniGamePrint(kChoHanNames[c.parity], 300.0f, 150.0f);
  MiniGamePrint(c.won ? "勝ち！" : "負け…", 400.0f, 120.0f);
  MiniGamePrintf(300.0f, 200.0f, "「%1d」「%1d」", c.dice[0], c.dice[1]);
}

// ---- the holder -----------------------------------------------------------------------------

CMiniGameHolder* CreateChoHanGame(orgl::IMemoryAllocator* heap) {
  if (!heap) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = heap->AllocAligned(sizeof(ChoHanHolder), alignof(ChoHanHolder) > 16 ? alignof(ChoHanHolder) : 16,
                                    &info);
  if (!memory) return nullptr;
  auto* holder = new (memory) ChoHanHolder(heap);
  if (!holder->game.Init()) {
    // Placement new needs the destructor called by hand before the block is returned.
    holder->~ChoHanHolder();
    heap->Free(memory);
    return nullptr;
  }
  return holder;
}

bool PrepareChoHanGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* base) {
  ChoHanHolder& holder = AsChoHan(base);
  holder.leadingWords[0] = holder.leadingWords[1] = 0;
  // A prompt already held is kept, so preparing twice does not leak one.
  if (!holder.prompt) holder.prompt = CMenuPromptBox::Create(heap);
  if (!holder.prompt) return false;
  return holder.game.SetContext(&holder.context);
}

void UpdateChoHanGame(CMiniGameHolder* holder, f32 dt) { AsChoHan(holder).Update(dt); }

void ReleaseChoHanPrompt(orgl::IMemoryAllocator* heap, CMiniGameHolder* base) {
  ChoHanHolder& holder = AsChoHan(base);
  if (holder.prompt) CMenuObject::Delete(heap, holder.prompt);
  holder.prompt = nullptr;
}

void DestroyChoHanGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder) {
  // Must come before the release, whose cast asserts a non-null holder.
  if (!holder) return;
  ReleaseChoHanPrompt(heap, holder);
  DestroyFivePhaseHolder(heap, holder);
}

const SMiniGameKind kChoHanGameKind = {"cho-han", &CreateChoHanGame, &DestroyChoHanGame, &PrepareChoHanGame,
                                       &ReleaseChoHanPrompt};
