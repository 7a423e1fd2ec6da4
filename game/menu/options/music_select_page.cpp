/*
 * Builds the track rows and turns button presses into music changes. Fill filters the display
 * order and records each row's track in rowTracks, which is how a decide press gets from the list
 * cursor back to a track number. UpdateInput then keeps three things in step: the battle's
 * chosen-music word, the music playing, and the list's playingRow with its icon. OnInit has to
 * succeed before the page opens, since Fill and OnOpen use the child objects without checking
 * them.
 */
#include "game/menu/options/music_select_page.h"

#include "game/battle/state/battle_state.h"
#include "game/data/game_flags.h"
#include "game/data/progress_queries.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kSelectPlayingIcon = 116;
constexpr i32 kSelectTitleIcon = 22;
constexpr u32 kSelectVisibleRows = 12;
constexpr f32 kSelectRowPitch = 48;

bool IsSelectTrack(i32 track) { return track >= 0 && static_cast<u32>(track) < library::kTrackCount; }

}  // namespace

void CMusicSelectList::Draw(u32 layer) {
  CMenuListEx::Draw(layer);
  if (IsHidden() || playingRow < 0) return;
  const i32 shown = playingRow - static_cast<i32>(firstVisible);
  // playingRow counts from the top of the whole list, so scrolling moves the icon: row 14 with
  // firstVisible 5 is shown row 9, 432 below the first. Outside 0 to 11 the row is scrolled out of
  // view.
  if (shown < 0 || shown >= static_cast<i32>(kSelectVisibleRows)) return;
  const SUiSpriteRecord* icon = GetCommonSprite(kSelectPlayingIcon);
  if (!icon) return;
  const f32 dy = kSelectRowPitch * static_cast<f32>(shown);
  const f32 r[4] = {rect[0] + 36, rect[1] + 36 + dy, rect[0] + 96, rect[1] + 84 + dy};
  g_Renderer2D.DrawSpriteInRect(*icon, r, layer, GetAlpha(), nullptr, true);
}

bool CMusicSelectPage::OnInit(orgl::IMemoryAllocator* allocator) {
  for (i32& t : rowTracks) t = -1;
  list = CreateMenuObject<CMusicSelectList>(allocator);
  scrollBar = CMenuScrollBar::Create(allocator);
  info = CreateMenuObject<CNowPlayingPart>(allocator);
  if (!list || !scrollBar || !info || !AllocChildren(allocator, 2)) return false;
  SetChild(0, list, kDefaultChildLayer, true, false, false, false);
  SetChild(1, info, kDefaultChildLayer, true, false, false, false);
  return true;
}

void CMusicSelectPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The list still points at the bar that Fill gave it, so the link is cut before either object is
  // destroyed.
  if (list) list->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, scrollBar);
  CMenuObject::Destroy(allocator, info);
  list = nullptr;
  scrollBar = nullptr;
  info = nullptr;
}

void CMusicSelectPage::SetStart(i32 start, i32 restore, u32 restoreSecondWord) {
  startTrack = start;
  restoreTrack = restore;
  restoreSecond = restoreSecondWord;
}

void CMusicSelectPage::Fill(i32 selected) {
  list->ResetRows();
  for (i32& t : rowTracks) t = -1;
  u32 rows = 0;
  u32 selectedRow = 0;
  for (u32 position = 0; position < library::kTrackCount; ++position) {
    const i32 track = GetMusicTrackAt(position);
    // The range test comes first because the other two cast the track to u32.
    if (!IsSelectTrack(track) || !IsGameFlagSet(static_cast<u32>(track)) || !IsMusicTrackListed(static_cast<u32>(track)))
      continue;
    // On a full list the loop stops before rowTracks is written, so list rows and rowTracks stay
    // in step.
    if (list->AddItem(g_MainTextBank.GetText(library::kTrackNameList, static_cast<u32>(track))) >= CMenuList::kMaxItems)
      break;
    if (track == selected) selectedRow = rows;
    rowTracks[rows++] = track;
  }
  list->SetLayout(174, 270, 906, static_cast<i32>(kSelectVisibleRows), 36, 36, 12, 90, 0, 0, 0);
  list->shrinkToFit = 1;
  list->widthLimit = 648;
  list->scrollBar = scrollBar;
  list->inputOn = 1;
  list->SetSelection(static_cast<i32>(selectedRow), -1);
}

void CMusicSelectPage::OnOpen() {
  startTrack = ChosenMusicWord();
  Fill(startTrack);
  captionMessage = kCaption;
  iconGroup = kSelectTitleIcon;
  iconIndex = -1;
  info->rect[0] = 1098;
  info->rect[1] = 294;
  info->rect[2] = 1818;
  info->rect[3] = 462;
}

// An out-of-range restoreTrack, such as the initial -1, starts nothing.
void CMusicSelectPage::PlayRestoreTrack() {
  if (IsSelectTrack(restoreTrack)) menu::PlayBgm(static_cast<u32>(restoreTrack), restoreSecond, false);
}

void CMusicSelectPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  SBattleGlobals& g = g_BattleGlobals;
  // Tested first and returns, so cancel wins over decide or reset pressed in the same frame.
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    PlayRestoreTrack();
    menu::ResetBgmTrackFlags();
    UiPlaySe(kSeCancel);
    return;
  }
  if (pressed & menu::DecideButtonMask()) {
    const i32 t = TrackOfRow(list->cursor);
    if (!IsSelectTrack(t)) {
      UiPlaySe(kSeRefuse);
      return;
    }
    const i32 playing = menu::PlayingBgmTrack();
    // A reference, so the assignment further down is what stores the choice.
    i32& chosen = ChosenMusicWord();
    if (chosen < 0) {
      if (playing == t) return;
      if (!IsGameFlagSet(static_cast<u32>(t))) {
        UiPlaySe(kSeRefuse);
        return;
      }
    } else if (t == chosen && playing == t) {
      // Both must match: with 8 stored but 40 playing, as when the page opens on an earlier
      // choice, deciding on 8 still starts it.
      return;
    }
    UiPlaySe(kSeDecide);
    info->SetTrack(t);
    chosen = t;
    menu::StopBgm(library::kMusicFadeFrames);
    menu::PlayBgm(static_cast<u32>(t), 0, true);
    list->playingRow = static_cast<i32>(list->cursor);
    return;
  }
  if (!(pressed & kResetButton)) return;
  if (g.bgmTrackA >= 0 || g.bgmTrackB >= 0) {
    const u32 pending = menu::PendingBgmTrack();
    // The music is restarted only if a track other than restoreTrack is playing or pending; a
    // pending value of kTrackCount does not count as one.
    if (menu::PlayingBgmTrack() != restoreTrack ||
        (pending != library::kTrackCount && static_cast<i32>(pending) != restoreTrack)) {
      menu::StopBgm(library::kMusicFadeFrames);
      PlayRestoreTrack();
    }
    UiPlaySe(kSeDecide);
  }
  // Runs even when neither word was set, so the icon and the info part are cleared without a
  // sound.
  g.bgmTrackA = g.bgmTrackB = -1;
  list->playingRow = -1;
  info->Close();
}

CMusicSelectPage* CreateMusicSelectPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMusicSelectPage>(allocator);
}
