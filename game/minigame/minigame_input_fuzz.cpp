// Every mini-game holder driven by fuzzer pads: any pad words, stick values
// and frame steps (1.0 or 2.0) for up to 4,000 frames, drawn and updated as
// the launchers do, must keep every phase inside its game and leave nothing
// allocated once the holder is destroyed. Games join kFuzzGames as they are
// built.
//
// Input: byte 0 the game, byte 1 the decide button (bit 0: 8, else 4) and
// the generator's seed; then records of six bytes: pressed bits, further
// held bits, stick x, stick y, the frames the record lasts (bits 0-5, plus
// one) with bit 7 for dt 2.0, and pressed bits of the further buttons. A
// record's press is a press in its first frame, held for the record; held
// bits repeat after 16 frames and then every 4.
#include <vector>

#include "engine/core/maths.h"
#include "game/data/fake_file_source.h"
#include "game/minigame/arm_wrestling_game.h"
#include "game/minigame/blackjack_game.h"
#include "game/minigame/chinchirorin_game.h"
#include "game/minigame/cho_han_game.h"
#include "game/minigame/clones_game.h"
#include "game/minigame/concentration_game.h"
#include "game/minigame/copy_training_game.h"
#include "game/minigame/barrage_game.h"
#include "game/minigame/fishing_game.h"
#include "game/minigame/janken_game.h"
#include "game/minigame/meditation_game.h"
#include "game/minigame/oicho_kabu_game.h"
#include "game/minigame/picture_matching_game.h"
#include "game/minigame/quick_draw_game.h"
#include "game/minigame/shell_game.h"
#include "game/minigame/shooting_game.h"
#include "game/minigame/story_world_fake.h"
#include "game/minigame/slot_game.h"
#include "game/minigame/minigame_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/testing/fuzz.h"

namespace {

// Fishing, as the field starts a cast: a fake character in a recording
// world, the rank from the generator (ranks past the tables too).
talv::testing::CStoryWorldFake* g_fuzzWorld = nullptr;
CMiniGameHolder* CreateFuzzFishing(orgl::IMemoryAllocator* heap) { return CreateFishingGame(heap); }
bool PrepareFuzzFishing(orgl::IMemoryAllocator*, CMiniGameHolder* holder) {
  g_fuzzWorld->effects.clear();
  g_fuzzWorld->Install();
  StartFishingCast(static_cast<FishingGameHolder*>(holder), g_fuzzWorld->Character(), 200, 1, RandomBelow(10));
  return true;
}
const SMiniGameKind kFuzzFishingKind = {"fishing", &CreateFuzzFishing, &DestroyMiniGameHolder, &PrepareFuzzFishing,
                                        nullptr};

// The barrage game as the field starts it; the gate and bonus level from
// the generator (negative ones too), the motion's time stepping with each
// read so loops and the finish come.
CMiniGameHolder* CreateFuzzBarrage(orgl::IMemoryAllocator* heap) { return CreateBarrageGame(heap); }
bool PrepareFuzzBarrage(orgl::IMemoryAllocator*, CMiniGameHolder* holder) {
  g_fuzzWorld->effects.clear();
  g_fuzzWorld->actions.clear();
  g_fuzzWorld->shots.clear();
  g_fuzzWorld->announcements.clear();
  g_fuzzWorld->Install();
  g_fuzzWorld->roles.characters.motionTime = [](const CCharacter*) {
    g_fuzzWorld->motionTime = static_cast<f32>(RandomBelow(300)) / 100.0f;
    return g_fuzzWorld->motionTime;
  };
  g_fuzzWorld->roles.characters.playingMotion = [](const CCharacter*) {
    return RandomBelow(4) == 0 ? kBarrageMotionAfterFinish : kBarrageMotionFinish;
  };
  BarrageContext& c = static_cast<BarrageGameHolder*>(holder)->context;
  c.character = g_fuzzWorld->Character();
  c.gateValue = static_cast<f32>(RandomBelow(40)) - 20.0f;
  c.bonusLevel = static_cast<i32>(RandomBelow(40)) - 10;
  c.hudX = 735.0f;
  c.hudY = 810.0f;
  return true;
}
const SMiniGameKind kFuzzBarrageKind = {"barrage", &CreateFuzzBarrage, &DestroyFivePhaseHolder, &PrepareFuzzBarrage,
                                        nullptr};

// The shell game as the field starts it; items (past the last too), the
// prize cover, the difficulty and the level (swaps of no length too) from
// the generator, the character's action switching between the watched ones.
CMiniGameHolder* CreateFuzzShell(orgl::IMemoryAllocator* heap) { return CreateShellGame(heap); }
void DestroyFuzzShell(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder) {
  DestroyShellGame(heap, static_cast<ShellGameHolder*>(holder));
}
bool PrepareFuzzShell(orgl::IMemoryAllocator*, CMiniGameHolder* holder) {
  g_fuzzWorld->effects.clear();
  g_fuzzWorld->Install();
  g_fuzzWorld->roles.effects.playScreenEffect = [](i32 record) {
    return g_MiniGameServices.effects->PlayEffect(record, {});
  };
  g_fuzzWorld->roles.characters.playingMotion = [](const CCharacter*) {
    const u32 r = RandomBelow(8);
    return r == 0 ? kShellActionWatched : r == 1 ? kShellActionEnd : -1;
  };
  auto* shell = static_cast<ShellGameHolder*>(holder);
  ShellGameContext& c = shell->context;
  c.character = g_fuzzWorld->Character();
  for (u32 i = 0; i < 3; ++i) {
    c.eventCameraPosition[i] = static_cast<f32>(RandomBelow(3)) * 100.0f;
    c.anchor[i] = static_cast<f32>(RandomBelow(3)) * 100.0f;
  }
  c.difficulty = RandomBelow(4);
  const i32 ids[3] = {static_cast<i32>(RandomBelow(400)) - 1, static_cast<i32>(RandomBelow(400)) - 1,
                      static_cast<i32>(RandomBelow(400)) - 1};
  SetShellGameItems(shell, 3, ids);
  c.prizeCover = RandomBelow(3);
  c.level = RandomBelow(20);
  return true;
}
const SMiniGameKind kFuzzShellKind = {"shell", &CreateFuzzShell, &DestroyFuzzShell, &PrepareFuzzShell, nullptr};

const SMiniGameKind* const kFuzzGames[] = {
    &kJankenGameKind,   &kMeditationGameKind, &kArmWrestlingGameKind, &kQuickDrawGameKind,    &kShootingGameKind,
    &kClonesGameKind,   &kBlackjackGameKind,  &kOichoKabuGameKind,    &kConcentrationGameKind, &kChinchirorinGameKind,
    &kChoHanGameKind,   &kSlotGameKind,       &kCopyTrainingGameKind, &kPictureMatchingGameKind,
    &kFuzzFishingKind,  &kFuzzBarrageKind,    &kFuzzShellKind};
constexpr u32 kFuzzGameCount = sizeof kFuzzGames / sizeof kFuzzGames[0];
constexpr u32 kFuzzFrames = 4000;
constexpr size_t kFuzzRecord = 6;
// Bit k of a record's byte is the pad bit kFuzzPadBits[k]; of its last
// byte, kFuzzFurtherBits[k].
constexpr u32 kFuzzPadBits[8] = {0x1, 0x2, 0x4, 0x8, 0x200000, 0x400000, 0x800000, 0x1000000};
constexpr u32 kFuzzFurtherBits[8] = {0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800};

class CFuzzPads final : public IUiInput {
 public:
  S_UI_PAD GetPad(u32 player) override { return player == 0 ? pad : S_UI_PAD{}; }
  void SetPadVibration(u32, u32, u32, f32) override {}
  S_UI_PAD pad{};
};

u32 g_fuzzDecide = 4;

// Prints go to a capture list emptied every frame, so no frame's glyphs
// pile up in the 2-D layer; the shapes the games queue there are dropped
// with the layer every kFuzzLayerFrames frames and at the end of an input
// (nothing draws them without a device).
struct Environment {
  Environment() {
    g_UiServices.mainHeap = &heap;
    g_UiServices.input = &pads;
    input.decideButtonMask = [] { return g_fuzzDecide; };
    g_MiniGameServices.input = &input;
    if (!Draw2DInit() || !CTextCapture::Alloc(&capture, &heap, static_cast<i32>(kTextPrimitiveBudget)))
      __builtin_trap();
    g_TextPrinter.SetCapture(&capture);
    g_fuzzWorld = &world;
  }
  talv::testing::CStoryWorldFake world;
  ::test::MiniGameInputFake input;
  CTestHeap heap;
  CFuzzPads pads;
  CTextCapture capture;
};

constexpr u32 kFuzzLayerFrames = 128;

void ResetLayers() {
  Draw2DTerm();
  if (!Draw2DInit()) __builtin_trap();
}

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

u32 PadBits(u8 byte, const u32 (&table)[8] = kFuzzPadBits) {
  u32 bits = 0;
  for (u32 k = 0; k < 8; ++k)
    if (byte >> k & 1) bits |= table[k];
  return bits;
}

f32 StickValue(u8 byte) {
  const f32 v = static_cast<f32>(static_cast<i8>(byte)) / 127.0f;
  return v < -1.0f ? -1.0f : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Environment& env = Env();
  const u32 usedBefore = env.heap.CountUsedBlocks();
  const SMiniGameKind& kind = *kFuzzGames[data[0] % kFuzzGameCount];
  g_fuzzDecide = (data[1] & 1) ? 8 : 4;
  g_sharedRandomState.store(data[1] * 0x9E3779B9u);
  CMiniGameHolder* holder = kind.create(&env.heap);
  if (!holder) __builtin_trap();
  // As the launcher's Enter: a holder that needs preparing is ready after it.
  if (kind.prepare && !kind.prepare(&env.heap, holder)) __builtin_trap();
  const CMiniGameBase& game = holder->GetGame();

  u32 frames = 0;
  for (size_t at = 2; at + kFuzzRecord <= size && frames < kFuzzFrames && !holder->finished; at += kFuzzRecord) {
    const u8* r = data + at;
    const u32 pressed = PadBits(r[0]) | PadBits(r[5], kFuzzFurtherBits);
    const u32 held = pressed | PadBits(r[1]);
    const f32 dt = (r[4] & 0x80) ? 2.0f : 1.0f;
    const u32 length = 1 + (r[4] & 0x3F);
    for (u32 k = 0; k < length && frames < kFuzzFrames && !holder->finished; ++k, ++frames) {
      const bool repeats = k == 0 || (k >= 16 && (k - 16) % 4 == 0);
      env.pads.pad = S_UI_PAD{held, k == 0 ? pressed : 0, repeats ? held : 0, {StickValue(r[2]), StickValue(r[3]), 0, 0}};
      // Render first, update second, as the loop runs a frame.
      env.capture.count = 0;
      if (frames % kFuzzLayerFrames == 0) ResetLayers();
      g_TextPrinter.BeginFrame();
      holder->Draw();
      holder->Draw2D();
      holder->Update(dt);
      const i32 phase = game.GetCurrentPhase();
      if (phase < 0 || phase >= game.GetPhaseCount()) __builtin_trap();
      const i32 next = game.GetNextPhase();
      if (next != kMiniGameNoPhase && (next < 0 || next >= game.GetPhaseCount())) __builtin_trap();
    }
  }
  if (kind.releaseExtra) kind.releaseExtra(&env.heap, holder);
  kind.destroy(&env.heap, holder);
  ResetLayers();
  if (env.heap.CountUsedBlocks() != usedBefore) __builtin_trap();
  return 0;
}

// An input runs up to 4,000 frames of a game: the regression run takes a
// share of the usual mutations and the session explores the rest.
int TalvFuzzRegressCost() { return 20; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Records: a press held for `frames` (at most 64), at dt 2.0 when asked.
  struct Writer {
    std::vector<std::uint8_t> bytes;
    Writer(u8 game, u8 setting) : bytes{game, setting} {}
    Writer& Hold(u8 pressedBits, u32 frames, bool slow = false, u8 stick = 0, u8 repeatBits = 0,
                 u8 furtherBits = 0) {
      for (; frames > 0;) {
        const u32 n = frames > 64 ? 64 : frames;
        bytes.insert(bytes.end(), {pressedBits, repeatBits, stick, static_cast<u8>(-static_cast<i8>(stick)),
                                   static_cast<u8>((n - 1) | (slow ? 0x80 : 0)), furtherBits});
        frames -= n;
        pressedBits = furtherBits = 0;
      }
      return *this;
    }
    // The stick at (x, y) for `frames` (at most 64), with a press in the
    // first.
    Writer& Move(u8 x, u8 y, u32 frames, u8 pressedBits = 0) {
      bytes.insert(bytes.end(), {pressedBits, 0, x, y, static_cast<u8>(frames - 1), 0});
      return *this;
    }
  };
  constexpr u8 kB1 = 0x01, kB2 = 0x02, kDecide = 0x04, kB8 = 0x08, kUp = 0x10, kRight = 0x20, kDown = 0x40,
               kLeft = 0x80;
  std::vector<std::vector<std::uint8_t>> seeds;
  // Rock-paper-scissors: four players to three wins, rounds with each hand,
  // the result's waits and bit 0x8 after the match; then quit.
  Writer janken(0, 0);
  janken.Hold(kRight, 1).Hold(kRight, 1).Hold(kDown, 1).Hold(kRight, 1).Hold(kRight, 1).Hold(kDecide, 2);
  for (u8 hand : {kB1, kB2, kB8, kB1, kB2, kB8, kB1, kB2}) janken.Hold(0, 12).Hold(hand, 1).Hold(0, 160);
  janken.Hold(kB8, 2).Hold(kLeft, 1, true).Hold(0x08, 1);
  seeds.push_back(janken.bytes);
  // The same at 30 frames a second with 8 deciding, then quit with 4.
  Writer slow(0, 1);
  slow.Hold(kB8, 2, true);
  for (u8 hand : {kB8, kB1, kB2}) slow.Hold(0, 6, true).Hold(hand, 1, true).Hold(0, 80, true);
  slow.Hold(kB8, 1, true).Hold(kDecide, 1, true);
  seeds.push_back(slow.bytes);
  // Meditation: the target up and down, two tries, then quit.
  Writer meditation(1, 0);
  meditation.Hold(kRight, 1).Hold(kRight, 1).Hold(kLeft, 1).Hold(kDecide, 2).Hold(0, 150).Hold(kB8, 2);
  meditation.Hold(kDecide, 2).Hold(kDecide, 2, true).Hold(0, 40, true, 0x40).Hold(kB8, 2).Hold(kUp, 1);
  meditation.Hold(kDecide, 2).Hold(kB8, 1);
  seeds.push_back(meditation.bytes);
  // Arm wrestling: hard, a bout won by pressing every other frame, a bout
  // lost without presses at 30 frames a second, then quit.
  Writer arm(2, 0);
  arm.Hold(kRight, 1).Hold(kLeft, 1).Hold(kRight, 1).Hold(kDecide, 2).Hold(0, 240);
  for (int n = 0; n < 120; ++n) arm.Hold(kB8, 2);
  arm.Hold(0, 100).Hold(kDecide, 2).Hold(kDecide, 2).Hold(0, 120, true).Hold(0, 1600, true);
  arm.Hold(kDecide, 2).Hold(kB8, 1);
  seeds.push_back(arm.bytes);
  // Quick draw: five duels drawn early, in time and late, then quit.
  Writer draw(3, 0);
  draw.Hold(kDecide, 2).Hold(0, 240).Hold(kB8, 1).Hold(0, 70);
  for (u32 wait : {330u, 200u, 400u, 360u}) draw.Hold(0, wait).Hold(kB8, 1).Hold(0, 70);
  draw.Hold(0, 200).Hold(kDecide, 2).Hold(kB8, 1);
  seeds.push_back(draw.bytes);
  // Shooting gallery: the speed up and down, targets 0, 1, 3, 2 and 4 shot
  // in turn with the stick, the rest let go, then quit.
  constexpr u8 kStickLeft = 0x81, kStickRight = 0x7F, kStickUp = 0x7F, kStickDown = 0x81;
  Writer shoot(4, 0);
  shoot.Hold(kRight, 1).Hold(kLeft, 1).Hold(kDecide, 2).Hold(0, 240);
  shoot.Move(kStickLeft, 0, 35).Move(0, kStickUp, 20).Hold(kB8, 1);
  shoot.Move(kStickRight, 0, 64).Move(kStickRight, 0, 7).Hold(kB8, 1);
  shoot.Move(0, kStickDown, 40).Hold(kB8, 1);
  shoot.Move(kStickLeft, 0, 64).Move(kStickLeft, 0, 7).Hold(kB8, 1);
  shoot.Move(kStickRight, 0, 35).Move(0, kStickUp, 20).Hold(kB8, 1);
  shoot.Hold(0, 1300).Hold(kDecide, 2).Hold(kB8, 1);
  seeds.push_back(shoot.bytes);
  // Clones: hard, a whole go with a pick moved left and right, then quit.
  Writer clones(5, 0);
  clones.Hold(kRight, 1).Hold(kDecide, 2).Hold(0, 1200).Hold(kRight, 1).Hold(kLeft, 1).Hold(kLeft, 1);
  clones.Hold(kDecide, 2).Hold(kDecide, 2).Hold(kLeft, 1).Hold(kB8, 1);
  seeds.push_back(clones.bytes);
  // Blackjack: the bet held up to its end, hands hit, stood and doubled,
  // each settled; then quit.
  Writer blackjack(6, 0);
  blackjack.Hold(kDecide, 2).Hold(kUp, 60, false, 0, kUp).Hold(kDown, 20, false, 0, kDown).Hold(kDecide, 2);
  blackjack.Hold(kB2, 2).Hold(kB2, 2).Hold(kB8, 30).Hold(kDecide, 2).Hold(kDecide, 2).Hold(kDecide, 2);
  blackjack.Hold(kB1, 30).Hold(kDecide, 2);
  for (int hand = 0; hand < 12; ++hand)
    blackjack.Hold(kDecide, 2).Hold(kDecide, 2).Hold(kB2, 2).Hold(kB8, 30).Hold(kDecide, 2);
  blackjack.Hold(kB8, 1);
  seeds.push_back(blackjack.bytes);
  // Oicho-kabu: bets on every hand up to the limit, waiting hands drawn,
  // several deals; then quit.
  Writer kabu(7, 0);
  for (int deal = 0; deal < 6; ++deal) {
    kabu.Hold(kDecide, 2).Hold(0, 2);
    for (int h = 0; h < 4; ++h) kabu.Hold(kUp, 1).Hold(kUp, 1).Hold(kUp, 1).Hold(kRight, 1);
    kabu.Hold(kLeft, 1).Hold(kDown, 1).Hold(kDecide, 2).Hold(0, 2);
    for (int h = 0; h < 4; ++h) kabu.Hold(kB8, 1).Hold(0, 1);
    kabu.Hold(0, 4).Hold(kDecide, 2);
  }
  kabu.Hold(kB8, 1);
  seeds.push_back(kabu.bytes);
  // Concentration, easy: the quit question answered no, the tries used up
  // card by card over the grid, the reveal skipped, the replay answered
  // yes, then the quit question answered yes and the game quit.
  constexpr u8 kFurther800 = 0x80;
  Writer memory(8, 0);
  memory.Hold(kDecide, 2).Hold(kDecide, 2).Hold(0, 2);
  memory.Hold(0, 1, false, 0, 0, kFurther800).Hold(0, 20).Hold(kDecide, 30);
  for (int t = 0; t < 10; ++t) memory.Hold(kDecide, 1).Hold(kRight, 1).Hold(kDecide, 1).Hold(kDown, 1).Hold(0, 90);
  memory.Hold(0, 125).Hold(kDecide, 1).Hold(0, 30).Hold(kLeft, 1).Hold(kDecide, 30).Hold(kDecide, 2).Hold(0, 2);
  memory.Hold(0, 1, false, 0, 0, kFurther800).Hold(0, 20).Hold(kLeft, 1).Hold(kDecide, 30).Hold(kB8, 1);
  seeds.push_back(memory.bytes);
  // Chinchirorin: the deciding throw, the player's throws whenever its
  // turn comes (decide now and then) through four dealers, the continue
  // question answered yes, more rounds, then no and quit at the title.
  Writer dice(9, 0);
  dice.Hold(0, 2).Hold(kDecide, 2);
  for (int t = 0; t < 40; ++t) dice.Hold(0, 60).Hold(kDecide, 1);
  dice.Hold(0, 20).Hold(kLeft, 1).Hold(kDecide, 2).Hold(0, 20);
  for (int t = 0; t < 10; ++t) dice.Hold(0, 60, true).Hold(kDecide, 1, true);
  dice.Hold(0, 600).Hold(kDecide, 2).Hold(0, 30).Hold(kB8, 1);
  seeds.push_back(dice.bytes);
  // Cho-han: calls with and without moving the cursor, then quit.
  Writer choHan(10, 0);
  for (int t = 0; t < 4; ++t)
    choHan.Hold(kDecide, 2).Hold(0, 2).Hold(t % 2 ? kUp : kDown, 1).Hold(kDecide, 2).Hold(0, 2).Hold(kDecide, 2);
  choHan.Hold(kDecide, 2).Hold(0, 2).Hold(kDecide, 2).Hold(0, 2).Hold(kDecide, 2).Hold(kB8, 1);
  seeds.push_back(choHan.bytes);
  // Slot machine: the bet held up and down, spins stopped quickly and
  // slowly at both frame rates, each settled; then quit.
  Writer slot(11, 0);
  slot.Hold(kRight, 40, false, 0, kRight).Hold(kLeft, 3, false, 0, kLeft);
  for (int spin = 0; spin < 12; ++spin) {
    slot.Hold(kDecide, 2).Hold(0, 5 + spin * 3, spin % 2 != 0);
    for (int r = 0; r < 3; ++r) slot.Hold(kB8, 1).Hold(0, 7 * r, spin % 3 == 0);
    slot.Hold(0, 3).Hold(kDecide, 2);
  }
  slot.Hold(kB8, 1);
  seeds.push_back(slot.bytes);
  // Copy training: the menu's rows and values, attempts entered with every
  // button and with several at once, then quit.
  Writer copy(12, 0);
  copy.Hold(kRight, 1).Hold(kRight, 1).Hold(kDown, 1).Hold(kLeft, 1).Hold(kUp, 1).Hold(kLeft, 1);
  for (u8 buttons : {kB2, kB8, kDecide, kB1, static_cast<u8>(kB1 | kB2)}) {
    copy.Hold(kDecide, 2).Hold(0, 700, true);
    for (int n = 0; n < 10; ++n) copy.Hold(buttons, 1).Hold(0, 1);
    copy.Hold(0, 4).Hold(kDecide, 2);
  }
  copy.Hold(kB8, 1);
  seeds.push_back(copy.bytes);
  // Picture matching: the fastest row, slots and pictures placed round the
  // row, judged; once at once; then quit.
  Writer pictures(13, 0);
  pictures.Hold(kDown, 1).Hold(kRight, 1).Hold(kDecide, 2).Hold(0, 600);
  for (int i = 0; i < 8; ++i) pictures.Hold(kB8, 1).Hold(i % 2 ? kLeft : kRight, 1).Hold(kB8, 1).Hold(kRight, 1);
  pictures.Hold(kB2, 2).Hold(kDecide, 2).Hold(kDecide, 2).Hold(0, 600, true).Hold(kB2, 2).Hold(kDecide, 2);
  pictures.Hold(kB8, 1);
  seeds.push_back(pictures.bytes);
  // Fishing: a cast waited out, one pulled at once, one pulled later.
  Writer fishing(14, 0);
  fishing.Hold(0, 600).Hold(0, 300).Hold(kDecide, 1).Hold(0, 400).Hold(0, 320).Hold(kDecide, 1).Hold(0, 400);
  seeds.push_back(fishing.bytes);
  // The barrage game: thirty presses and more, the finish, the result's
  // early and late decide, the run again.
  Writer barrage(15, 0);
  for (int n = 0; n < 40; ++n) barrage.Hold(kDecide, 1).Hold(0, 1);
  barrage.Hold(0, 600).Hold(kDecide, 1).Hold(0, 120).Hold(kDecide, 1).Hold(0, 60).Hold(kDecide, 1, true);
  seeds.push_back(barrage.bytes);
  // The shell game: the intro to its prompt and decide, the countdown, the
  // shuffle and the pause, the cursor round both ends, then the pick.
  Writer shell(16, 0);
  shell.Hold(0, 400).Hold(kDecide, 1).Hold(0, 700);
  shell.Hold(kLeft, 1).Hold(0, 1).Hold(kRight, 1).Hold(0, 1).Hold(kRight, 1).Hold(0, 1).Hold(kRight, 1);
  shell.Hold(kDecide, 1).Hold(0, 200);
  seeds.push_back(shell.bytes);
  return seeds;
}
