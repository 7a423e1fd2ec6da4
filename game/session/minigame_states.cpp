/*
 * Runs the mini-game list and the states that each host one game. A decided row goes through
 * MiniGameStateTable to a state id, and GetMiniGameLauncher turns that id into a table row saying
 * which game to build, how many pictures to read and which order to follow. A launcher builds its
 * holder in Load, finishes the set-up in Enter, steps the game in Update and gives everything back
 * in Leave, which must also cope with a Load that failed. Pushes and pops are requests that the
 * flow-state manager carries out later.
 */
#include "game/session/minigame_states.h"

#include <algorithm>
#include <cassert>

#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "engine/core/link_data.h"
#include "game/minigame/arm_wrestling_game.h"
#include "game/minigame/blackjack_game.h"
#include "game/minigame/chinchirorin_game.h"
#include "game/minigame/cho_han_game.h"
#include "game/minigame/clones_game.h"
#include "game/minigame/concentration_game.h"
#include "game/minigame/copy_training_game.h"
#include "game/minigame/janken_game.h"
#include "game/minigame/meditation_game.h"
#include "game/minigame/oicho_kabu_game.h"
#include "game/minigame/picture_matching_game.h"
#include "game/minigame/quick_draw_game.h"
#include "game/minigame/shooting_game.h"
#include "game/minigame/slot_game.h"
#include "game/minigame/mini_game_base.h"
#include "game/minigame/mini_game_input.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

// Indexed by the same row number as MiniGameStateTable, so both must keep one order: row 3 here is
// state 59 there.
const char* const MiniGameNameTable[kMiniGameRowCount] = {
    "神経衰弱", "丁半",     "チンチロリン", "じゃんけん", "ブラックジャック", "物真似修行", "おいちょかぶ", "絵合わせ",
    "射的",     "瞑想",     "居合い切り",   "腕相撲",     "スロット",         "分身",       "ダミー",
};

const S_MINI_GAME_STATE_ROW MiniGameStateTable[kMiniGameRowCount] = {
    {56, 0}, {57, 0}, {58, 0}, {59, 0}, {60, 0}, {61, 0}, {62, 0}, {63, 0},
    {64, 0}, {65, 0}, {66, 0}, {67, 0}, {68, 0}, {69, 0}, {56, 0},  // the spare row starts concentration again
};

namespace {

using LaunchEnter = EMiniGameLaunchEnter;
using LaunchLeave = EMiniGameLaunchLeave;

// The launchers in state order.
constexpr S_MINI_GAME_LAUNCHER kMiniGameLaunchers[] = {
    {56, &kConcentrationGameKind, 56, false, LaunchEnter::kPollSprites, LaunchLeave::kUnloadSpritesFirst},
    {57, &kChoHanGameKind, 0, true, LaunchEnter::kPrepareHolder, LaunchLeave::kReleaseExtraFirst},
    {58, &kChinchirorinGameKind, 0, false, LaunchEnter::kNone, LaunchLeave::kNone},
    {59, &kJankenGameKind, 0, true, LaunchEnter::kNone, LaunchLeave::kNone},
    {60, &kBlackjackGameKind, 0, false, LaunchEnter::kNone, LaunchLeave::kNone},
    {61, &kCopyTrainingGameKind, 0, false, LaunchEnter::kNone, LaunchLeave::kNone},
    {62, &kOichoKabuGameKind, 0, false, LaunchEnter::kNone, LaunchLeave::kNone},
    {63, &kPictureMatchingGameKind, 5, false, LaunchEnter::kPollSprites, LaunchLeave::kUnloadSpritesAfter},
    {64, &kShootingGameKind, 0, false, LaunchEnter::kNone, LaunchLeave::kNone},
    {65, &kMeditationGameKind, 0, false, LaunchEnter::kNone, LaunchLeave::kNone},
    {66, &kQuickDrawGameKind, 0, false, LaunchEnter::kNone, LaunchLeave::kNone},
    {67, &kArmWrestlingGameKind, 0, false, LaunchEnter::kNone, LaunchLeave::kNone},
    {68, &kSlotGameKind, 10, false, LaunchEnter::kPollSprites, LaunchLeave::kUnloadSpritesAfter},
    {69, &kClonesGameKind, 0, false, LaunchEnter::kNone, LaunchLeave::kNone},
};
// A launcher's index is its state id minus this, so the table must run in state order without
// gaps: state 63 is entry 7.
constexpr u32 kMiniGameFirstLauncher = 56;
constexpr u32 kMiniGameLauncherCount = sizeof kMiniGameLaunchers / sizeof kMiniGameLaunchers[0];
// Size of the file array in Load; concentration, the largest row, fills it exactly.
constexpr u32 kMiniGameMaxPictureFiles = 56;
// The changeable copy below lists its entries by hand. A longer table without matching entries
// there would leave zeroed rows, which have no game.
static_assert(kMiniGameLauncherCount == 14);

// The rows as the states use them (tests may give a row another game).
S_MINI_GAME_LAUNCHER g_miniGameLaunchers[kMiniGameLauncherCount] = {
    kMiniGameLaunchers[0], kMiniGameLaunchers[1], kMiniGameLaunchers[2],  kMiniGameLaunchers[3],
    kMiniGameLaunchers[4], kMiniGameLaunchers[5], kMiniGameLaunchers[6],  kMiniGameLaunchers[7],
    kMiniGameLaunchers[8], kMiniGameLaunchers[9], kMiniGameLaunchers[10], kMiniGameLaunchers[11],
    kMiniGameLaunchers[12], kMiniGameLaunchers[13],
};

constexpr f32 kSelectFadeSeconds = 0.25f;
constexpr f32 kSelectRowX = 120.0f, kSelectArrowX = 70.0f, kSelectTopY = 110.0f, kSelectRowStep = 22.0f;
constexpr i32 kSelectCursorColour = 4;

// Screens and games ignore the pad while the screen fades in or out.
bool MiniGameScreenFading() {
  IFlowUiHooks* ui = g_FrameServices.ui;
  // Without a UI system there is no fade to wait for, so input stays live.
  if (!ui) return false;
  const u32 state = ui->GetFadeState();
  // A screen held black does not count as fading; only the two transitions block updates.
  return state == IFlowUiHooks::kFadeOut || state == IFlowUiHooks::kFadeIn;
}

}  // namespace

const S_MINI_GAME_LAUNCHER* GetMiniGameLauncher(u32 stateId) {
  // Unsigned arithmetic: id 55 wraps to a huge index and id 70 gives 14, and both end as null.
  const u32 index = stateId - kMiniGameFirstLauncher;
  return stateId >= kMiniGameFirstLauncher && index < kMiniGameLauncherCount ? &g_miniGameLaunchers[index] : nullptr;
}

namespace test {
void SetMiniGameLauncherGame(u32 stateId, const SMiniGameKind* game) {
  if (!GetMiniGameLauncher(stateId)) return;
  const u32 index = stateId - kMiniGameFirstLauncher;
  // Launch states refer to this row rather than copy it, so a change made while one holds a game
  // also changes which destroy function it will call.
  g_miniGameLaunchers[index].game = game ? game : kMiniGameLaunchers[index].game;
}
void RemoveMiniGameLauncherGame(u32 stateId) {
  if (!GetMiniGameLauncher(stateId)) return;
  g_miniGameLaunchers[stateId - kMiniGameFirstLauncher].game = nullptr;
}
}  // namespace test

// ---- the selection ------------------------------------------------------------------

bool CMiniGameSelectState::Enter(u32, u32, u32, u32) {
  m_bar = CMenuScrollBar::Create(g_UiServices.mainHeap);
  m_cursor.SetRangeWithScroll(0, kMiniGameRowCount, kMiniGameVisibleRows, 0, m_bar, &m_top, 1, 0);
  if (m_bar) {
    // The list's own place, over the geometry the cursor gave the bar.
    m_bar->origin[0] = 50.0f;
    m_bar->origin[1] = 100.0f;
    m_bar->size[0] = 20.0f;
    m_bar->size[1] = 400.0f;
    // The centre is derived and must follow any change of place or size: 50 + 20 * 0.5 = 60
    // across, 100 + 400 * 0.5 = 300 down.
    m_bar->centre[0] = m_bar->origin[0] + m_bar->size[0] * 0.5f;
    m_bar->centre[1] = m_bar->origin[1] + m_bar->size[1] * 0.5f;
  }
  if (g_FrameServices.ui) g_FrameServices.ui->FadeIn(kSelectFadeSeconds);
  return true;
}

void CMiniGameSelectState::Leave() {
  CMenuObject::Destroy(g_UiServices.mainHeap, m_bar);
  m_bar = nullptr;
}

void CMiniGameSelectState::Update(f32) {
  if (MiniGameScreenFading()) return;
  // The cursor moves before the buttons are tested, so a direction and decide in one frame act on
  // the row just reached.
  m_cursor.StepAndScroll(&m_top, m_bar, 1, nullptr);
  const SMiniGamePad pad = MiniGamePad();
  // Decide before cancel: a frame with both starts the game.
  if (MiniGamePressed(pad, MiniGameDecideBit())) {
    // The remainder keeps the index inside the table; the last row, 14, gives state 56.
    const u32 id = MiniGameStateTable[m_cursor.cursor % kMiniGameRowCount].stateId;
    const S_MINI_GAME_LAUNCHER* launcher = GetMiniGameLauncher(id);
    // A launcher without its game would end the game in its Load.
    if (!launcher || !launcher->game) {
      // A refusal makes no request, and a cancel pressed in the same frame is not looked at.
      UiPlaySe(kSeRefuse);
      return;
    }
    UiPlaySe(kSeDecide);
    PushFlowState(id, 0, 0, 0, 0);
  } else if (MiniGamePressed(pad, MiniGameCancelBit())) {
    UiPlaySe(kSeCancel);
    PopFlowState(0, 0, 0, 0);
  }
}

void CMiniGameSelectState::Draw2D() {
  MiniGameTextStyle();
  const u32 rows = std::min(m_cursor.pageSize, m_cursor.count);
  for (u32 r = 0; r < rows; ++r) {
    const u32 index = m_top + r;
    // With the top at 1 the fourteenth line is index 14, the last name; the check stops a larger
    // top from reading past the table.
    if (index >= kMiniGameRowCount) break;
    const f32 y = kSelectTopY + kSelectRowStep * static_cast<f32>(r);
    if (index == m_cursor.cursor) {
      g_TextPrinter.SetColor(kSelectCursorColour);
      MiniGamePrint("->", kSelectArrowX, y);
      MiniGamePrint(MiniGameNameTable[index], kSelectRowX, y);
      // The printer is shared and keeps its colour, so the rows after the cursor's would otherwise
      // be highlighted too.
      g_TextPrinter.SetColor(0);
    } else {
      MiniGamePrint(MiniGameNameTable[index], kSelectRowX, y);
    }
  }
}

// ---- the launchers ------------------------------------------------------------------

bool CMiniGameLaunchState::Load(u32, u32, u32, u32) {
  orgl::IMemoryAllocator* heap = g_UiServices.mainHeap;
  // A holder that already exists is kept. One built here stays in m_holder even if the pictures
  // fail below, and Leave then frees it.
  if (!m_holder) {
    if (!m_row.game) return false;
    m_holder = m_row.game->create(heap);
    if (!m_holder) return false;
  }
  if (m_row.spriteFiles == 0) return true;
  assert(m_row.spriteFiles <= kMiniGameMaxPictureFiles);
  S_UI_GROUP_FILE files[kMiniGameMaxPictureFiles];
  // Where asserts are compiled out, this clamp is what keeps the loop inside the array.
  const u32 n = std::min(m_row.spriteFiles, kMiniGameMaxPictureFiles);
  for (u32 i = 0; i < n; ++i) {
    // Ids are consecutive: a row with 5 files reads 8982 to 8986.
    files[i].fileId = kFirstPictureFile + i;
    files[i].spriteCount = 1;
    files[i].compressed = 1;
  }
  orgl::CLinkDataManager* archives = orgl::g_pLinkDataManager;
  // The batch must be open before the group loads, because the group's reads are staged into it
  // and started together by the kick.
  if (archives) archives->BeginBatch();
  if (!SceneSpriteGroup().Load(files, n, nullptr)) {
    if (archives) archives->DropBatch();  // the failed group freed the buffers its staged reads would fill
    return false;
  }
  if (!archives) return true;
  archives->KickBatch();
  // Holds the loader thread until the reads are done, so that Enter finds the picture data in
  // place; a failed read fails the Load.
  return archives->WaitAll();
}

bool CMiniGameLaunchState::Enter(u32, u32, u32, u32) {
  switch (m_row.enter) {
    case LaunchEnter::kPollSprites:
      // Without textures the group is emptied; the game then shows no pictures.
      if (!SceneSpriteGroup().Poll()) SceneSpriteGroup().Unload();
      return true;
    case LaunchEnter::kPrepareHolder:
      // Preparation is optional, and a game without it succeeds. On failure the holder is kept for
      // Leave to free.
      return !m_row.game->prepare || m_row.game->prepare(g_UiServices.mainHeap, m_holder);
    case LaunchEnter::kNone:
      break;
  }
  return true;
}

void CMiniGameLaunchState::DestroyHolder() {
  // The holder goes back through the same kind and heap that made it. The null test lets Leave run
  // after a Load that built nothing.
  if (m_holder && m_row.game) m_row.game->destroy(g_UiServices.mainHeap, m_holder);
  // Update and the draws test this pointer, so clearing it turns them into no-ops.
  m_holder = nullptr;
}

void CMiniGameLaunchState::Leave() {
  switch (m_row.leave) {
    case LaunchLeave::kUnloadSpritesFirst:
      SceneSpriteGroup().Unload();
      DestroyHolder();
      break;
    case LaunchLeave::kUnloadSpritesAfter:
      // These games are destroyed while their pictures are still loaded, the reverse of the case
      // above.
      DestroyHolder();
      SceneSpriteGroup().Unload();
      break;
    case LaunchLeave::kReleaseExtraFirst:
      // The extra object is reached through the holder, so it has to be released while the holder
      // still exists.
      if (m_holder && m_row.game->releaseExtra) m_row.game->releaseExtra(g_UiServices.mainHeap, m_holder);
      DestroyHolder();
      break;
    case LaunchLeave::kNone:
      DestroyHolder();
      break;
  }
}

void CMiniGameLaunchState::Update(f32 factor) {
  if (MiniGameScreenFading() || !m_holder) return;
  // Decides the frame of the pop. If the second update finishes the game, a row testing afterwards
  // pops in that same frame; a row testing first pops in the third frame, without running a third
  // update.
  if (!m_row.testsAfterUpdate) {
    if (m_holder->finished) {
      PopFlowState(0, 0, 0, 0);
      return;
    }
    m_holder->Update(factor);
    return;
  }
  m_holder->Update(factor);
  if (m_holder->finished) PopFlowState(0, 0, 0, 0);
}

void CMiniGameLaunchState::Draw() {
  // Drawing does not depend on the fade, so the game stays visible, though frozen, while the
  // screen fades.
  if (m_holder) m_holder->Draw();
}

void CMiniGameLaunchState::Draw2D() {
  if (m_holder) m_holder->Draw2D();
}
