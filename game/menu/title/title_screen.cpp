/*
 * Runs the title screen: a backdrop overlay, a press-start page, a menu page with its list, and a
 * sub page for the online entry. Pages report results, and CTitleScreen::OnPageResult turns them
 * into page switches or an exit code for the owner. The menu page rebuilds its list on each open
 * from the save data and system flags, and a decided entry is later read back from the list's
 * cursor. OnPageEnter sets the backdrop's fade mode, and the backdrop moves its alphas toward it
 * step by step. Missing sprites are skipped when drawing.
 */
#include "game/menu/title/title_screen.h"

#include <algorithm>
#include <cassert>

#include "game/data/system_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_services.h"
#include "game/menu/options/options_menu.h"
#include "game/menu/ui_system.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kTitleSeCursor = 0, kTitleSeDecide = 1, kTitleSeCancel = 2, kTitleSeRefused = 4, kTitleSePrompt = 17,
              kTitleSePressStart = 53;
// Menu (system) bank texts of the two questions.
constexpr u32 kNewGameQuestionList = 5, kNewGameQuestion = 17, kQuitQuestionList = 18, kQuitQuestion = 90;
constexpr u32 kTitleLabelFaded = 128;

// Sprites of the title sheet: picture, prompt, logo, band, row bar, cursor
// bar; the label of each kind (kinds 5 and 6 from the menu sheet; the
// online entry takes the pair after continue's).
constexpr u32 kPictureSprite = 0, kPromptSprite = 1, kLogoSprite = 2, kBandSprite = 3, kRowSprite = 5,
              kRowCursorSprite = 6;
// Indexed by entry kind. Each value is the unlit label, and the sprite after it is the lit one:
// kind 1 gives 9, or 10 when lit.
constexpr u32 kKindLabel[7] = {7, 9, 15, 11, 0, 80, 78};

const SUiSpriteRecord* TitleLabelSprite(u32 kind, bool lit) {
  if (kind >= 7) return nullptr;
  const u32 n = kKindLabel[kind] + (lit ? 1 : 0);
  if (kind >= 5) {
    // Kinds 5 and 6 look in resource group 1 and yield null while the menu sheet is not there, so
    // the row is drawn without a label.
    const CUiResourceGroup& common = g_UiResourceGroups[1];
    return common.HasSheet(GetMenuSheetId()) ? common.GetSprite(GetMenuSheetId(), n) : nullptr;
  }
  return GetTitleSprite(n);
}

// An alpha moved toward `target` at `rate` a second over dt frames.
f32 StepTitleAlpha(f32 alpha, f32 target, f32 rate, f32 dt) {
  // The step is clamped at the target from both sides, so an alpha never overshoots. With rate 120
  // and dt 1 the step is 2, and 254 moving toward 255 ends at 255. An alpha already at the target
  // stays there.
  const f32 step = rate * dt / 60.0f;
  return alpha < target ? std::min(alpha + step, target) : std::max(alpha - step, target);
}

// Clamped first because converting a float outside the byte's range is undefined; the fraction is
// cut off, so 127.5 becomes 127.
u8 TitleAlphaByte(f32 alpha) { return static_cast<u8>(std::clamp(alpha, 0.0f, 255.0f)); }

void DrawTitleSprite(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 right, f32 bottom, u32 layer, u8 alpha) {
  if (sprite) g_Renderer2D.DrawSprite(*sprite, left, top, right, bottom, layer, alpha, nullptr, true);
}

// A sprite as a bar: fixed ends of a quarter of its width, the middle
// stretched.
void DrawTitleBar(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 right, f32 bottom, u32 layer, u8 alpha) {
  if (!sprite) return;
  // A sprite 80 wide has its cuts at 20 and 60, so both ends keep their shape and the middle 40
  // stretches.
  const f32 end = sprite->width * 0.25f;
  g_Renderer2D.DrawThreeSliceSprite(sprite, left, top, right, bottom, end, sprite->width - end, layer, alpha, nullptr,
                                    1.0f);
}

CTitleScreen* TitleOf(CMenuLayout* layout) { return static_cast<CTitleScreen*>(layout); }

}  // namespace

// The first group holding the title sheet answers; with none the result is null, which the drawing
// helpers here accept.
const SUiSpriteRecord* GetTitleSprite(u32 n) {
  for (const CUiResourceGroup& group : g_UiResourceGroups)
    if (group.HasSheet(kTitleSheetId)) return group.GetSprite(kTitleSheetId, n);
  return nullptr;
}

// ---- backdrop ---------------------------------------------------------------

bool CTitleBackdropPage::OnInit(orgl::IMemoryAllocator*) {
  fadeMode = kFadeIn;
  bandAlpha = logoAlpha = 0.0f;
  return true;
}

u32 CTitleBackdropPage::UpdateMain(f32 dt) {
  switch (fadeMode) {
    case kFadeIn:
      bandAlpha = StepTitleAlpha(bandAlpha, 255.0f, kRiseRate, dt);
      logoAlpha = StepTitleAlpha(logoAlpha, 255.0f, kRiseRate, dt);
      break;
    case kLogoOnly:
      bandAlpha = StepTitleAlpha(bandAlpha, 0.0f, kFallRate, dt);
      logoAlpha = StepTitleAlpha(logoAlpha, 255.0f, kRiseRate, dt);
      break;
    // Any other mode fades out both the band and the logo.
    default:
      bandAlpha = StepTitleAlpha(bandAlpha, 0.0f, kFallRate, dt);
      logoAlpha = StepTitleAlpha(logoAlpha, 0.0f, kFallRate, dt);
      break;
  }
  return stepResult;
}

void CTitleBackdropPage::DrawMain(u32) {
  DrawTitleSprite(GetTitleSprite(kPictureSprite), 0.0f, 0.0f, 1920.0f, 1080.0f, kLayer, 255);
  DrawTitleSprite(GetTitleSprite(kLogoSprite), 960.0f, 104.0f, 1920.0f, 404.0f, kLayer, TitleAlphaByte(logoAlpha));
  DrawTitleSprite(GetTitleSprite(kBandSprite), 240.0f, 948.0f, 1680.0f, 1020.0f, kLayer, TitleAlphaByte(bandAlpha));
}

// ---- press start --------------------------------------------------------------

void CPressStartPage::UpdateInput(f32) {
  // The page's param is the number of the pad it listens to.
  const S_UI_PAD pad = UiGetPad(param);
  if (!(pad.pressed & (menu::DecideButtonMask() | kStartButton))) return;
  // Result 1 is what OnPageResult waits for before it switches to the menu.
  CloseWithResult(1);
  UiPlaySe(kTitleSePressStart);
}

u32 CPressStartPage::UpdateMain(f32 dt) {
  promptAlpha = StepTitleAlpha(promptAlpha, 255.0f, CTitleBackdropPage::kRiseRate, dt);
  return stepResult;
}

void CPressStartPage::DrawMain(u32) {
  const SUiSpriteRecord* prompt = GetTitleSprite(kPromptSprite);
  DrawTitleSprite(prompt, 1074.0f, 504.0f, 1770.0f, 600.0f, 7, TitleAlphaByte(promptAlpha));
  // The prompt is drawn a second time in additive mode to make it glow with the pulse. A pulse of
  // 0.5 at a prompt alpha of 128 adds it at 64, so the glow also fades in with the prompt. Normal
  // mode must be queued again afterwards, or later sprites on layer 7 would be added too.
  QueueAdditiveRenderMode(7);
  DrawTitleSprite(prompt, 1074.0f, 504.0f, 1770.0f, 600.0f, 7,
                  TitleAlphaByte(g_BlinkPulse.pulseValue * 255.0f * promptAlpha / 255.0f));
  QueueNormalRenderMode(7);
}

// ---- the menu list ------------------------------------------------------------

void CTitleMenuList::Clear() {
  for (SEntry& entry : entries) entry = SEntry{};
  count = 0;
  cursor = 0;
}

void CTitleMenuList::Append(u32 kind, bool enabled) {
  assert(count < kCapacity);
  // With asserts compiled out, an entry beyond the capacity is dropped instead of written past the
  // array.
  if (count >= kCapacity) return;
  entries[count++] = SEntry{kind, enabled ? 1u : 0u};
}

void CTitleMenuList::UpdateInput(f32) {
  // The empty check also protects count - 1 below, which would wrap round to a huge unsigned
  // value.
  if (!inputEnabled || count == 0) return;
  const S_UI_PAD p = UiGetPad(pad);
  const u32 before = cursor;
  const u32 last = count - 1;
  // A fresh press wraps round the ends, but a held button's repeat stops there. With five entries
  // and the cursor on 4, pressing down goes to 0, while repeating down stays on 4.
  if (p.pressed & kUiButtonUp) {
    cursor = cursor == 0 ? last : cursor - 1;
  } else if (p.pressed & kUiButtonDown) {
    cursor = cursor >= last ? 0 : cursor + 1;
  } else if (p.repeat & kUiButtonUp) {
    if (cursor > 0) --cursor;
  } else if (p.repeat & kUiButtonDown) {
    if (cursor < last) ++cursor;
  }
  // Comparing with the old position keeps the sound silent when nothing moved, as at an end or in
  // a list of one.
  if (cursor != before) UiPlaySe(kTitleSeCursor);
}

void CTitleMenuList::Draw(u32 layer) {
  for (u32 i = 0; i < count; ++i) {
    // Rows are 72 apart but their bars are 84 high, so neighbours overlap by 12. Entry 2 starts at
    // 504 + 144 = 648.
    const f32 x = 1110.0f, y = 504.0f + 72.0f * static_cast<f32>(i);
    const bool atCursor = i == cursor;
    DrawTitleBar(GetTitleSprite(kRowSprite), x, y, x + 600.0f, y + 84.0f, layer, 255);
    if (atCursor)
      DrawTitleBar(GetTitleSprite(kRowCursorSprite), x, y, x + 600.0f, y + 84.0f, layer,
                   TitleAlphaByte(g_BlinkPulse.pulseValue * 255.0f));
    const bool enabled = entries[i].enabled != 0;
    // A disabled entry under the cursor still gets the cursor bar, but its label stays unlit and
    // faded.
    DrawTitleSprite(TitleLabelSprite(entries[i].kind, atCursor && enabled), x + 174.0f, y, x + 426.0f, y + 72.0f,
                    layer, enabled ? 255 : kTitleLabelFaded);
  }
}

// ---- the menu page --------------------------------------------------------------

bool CTitleMenuPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateMenuObject<CTitleMenuList>(allocator);
  if (!list || !AllocChildren(allocator, 1)) return false;
  SetChild(0, list, 7, false, false, false, false);
  return true;
}

void CTitleMenuPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, list);
  list = nullptr;
}

// Everything is rebuilt on each open, so saves or flags changed since the last visit show up.
// Entries appear in the order of their kind numbers, and kinds that are not listed leave no gap.
void CTitleMenuPage::OnOpen() {
  decided = reported = 0;
  inputLock = 0;
  list->Clear();
  const bool anyUsed = IsSaveSlotUsed(g_SystemData, -1) != 0;
  const u8 flags = GetSystemFlagByte();
  for (u32 kind = 0; kind < CTitleMenuList::kCapacity; ++kind) {
    switch (kind) {
      case kNewGame:
      case kOptions:
      case kQuit: list->Append(kind, true); break;
      // Continue is listed even without a save, but then disabled, so choosing it only plays the
      // refused sound.
      case kContinue: list->Append(kind, anyUsed); break;
      case kOnline:
        if (onlineEntry) list->Append(kind, true);
        break;
      case kFurtherMode:
        // The enabled bit wins over the shown bit. Shown alone lists the entry as disabled, and
        // with neither bit it is left out.
        if (flags & kFurtherEnabled)
          list->Append(kind, true);
        else if (flags & kFurtherShown)
          list->Append(kind, false);
        break;
      default: break;
    }
  }
  // If the preselected kind is not in the list, the cursor stays on the first entry, where Clear
  // put it.
  for (u32 i = 0; i < list->count; ++i)
    if (list->entries[i].kind == preselectedKind) {
      list->cursor = i;
      break;
    }
  list->inputEnabled = 1;
  list->pad = param;
  list->Open();
}

// Hides the list but leaves its entries and cursor alone, because OnPageResult still reads the
// chosen kind from them once UpdateMain has reported the decision.
void CTitleMenuPage::Decide() {
  list->inputEnabled = 0;
  list->Hide();
  decided = 1;
  inputLock = 1;
}

void CTitleMenuPage::UpdateInput(f32) {
  const S_UI_PAD pad = UiGetPad(param);
  if (pad.pressed & menu::DecideButtonMask()) {
    if (list->count == 0) return;
    const CTitleMenuList::SEntry& entry = list->entries[list->cursor];
    // Tested before the kinds, so a disabled entry can neither open a question nor be decided.
    if (!entry.enabled) {
      UiPlaySe(kTitleSeRefused);
    } else if (entry.kind == kNewGame && IsSaveSlotUsed(g_SystemData, 0)) {
      // A new game asks first when save slot 0 is used; otherwise it is decided at once. The
      // list's input stays off while the question is open, so the cursor still names the same
      // entry when Yes calls Decide.
      list->inputEnabled = 0;
      ShowPrompt(g_MenuTextBank.GetText(kNewGameQuestionList, kNewGameQuestion), OnPromptYes, OnPromptNo,
                 kTitleSePrompt, 0);
    } else if (entry.kind == kQuit) {
      list->inputEnabled = 0;
      ShowPrompt(g_MenuTextBank.GetText(kQuitQuestionList, kQuitQuestion), OnPromptYes, OnPromptNo, kTitleSePrompt,
                 0);
    } else {
      Decide();
      UiPlaySe(kTitleSeDecide);
    }
  } else if (pad.pressed & menu::CancelButtonMask()) {
    // Result 2 takes the screen back to press start. Decide is tested first, so it wins when both
    // buttons are pressed together.
    CloseWithResult(2);
    list->inputEnabled = 0;
    UiPlaySe(kTitleSeCancel);
  }
}

u32 CTitleMenuPage::UpdateMain(f32) {
  // Reported once: the screen's owner acts on the first report.
  if (decided && !reported) {
    // decided stays set until the next OnOpen, so without this mark the same choice would be
    // reported every frame.
    reported = 1;
    return decided;
  }
  return stepResult;
}

// The cast relies on the window handed to the callback being the menu page that asked the
// question.
void CTitleMenuPage::OnPromptYes(CMenuWindow* window) { static_cast<CTitleMenuPage*>(window)->Decide(); }

// Gives the list its input back, with the cursor still on the entry that asked.
void CTitleMenuPage::OnPromptNo(CMenuWindow* window) {
  static_cast<CTitleMenuPage*>(window)->list->inputEnabled = 1;
}

// ---- the root -------------------------------------------------------------------

bool CTitleScreen::OnInit(orgl::IMemoryAllocator* allocator) {
  backdrop = CreateMenuObject<CTitleBackdropPage>(allocator);
  pressStart = CreateMenuObject<CPressStartPage>(allocator);
  menuPage = CreateMenuObject<CTitleMenuPage>(allocator);
  subPage = CreateTitleSubPage(allocator);
  // All four pages are requested before this one check, so a false return can leave some pointers
  // set and others null.
  if (!backdrop || !pressStart || !menuPage || !subPage) return false;
  pages[kBackdrop] = backdrop;
  pages[kPressStart] = pressStart;
  pages[kMenu] = menuPage;
  pages[kSubPage] = subPage;
  ShowPageAsOverlay(kBackdrop);
  for (i32 i = 0; i < kPageCount; ++i) rows[i] = CMenuLayoutRow{OnPageEnter, nullptr, OnPageResult};
  return true;
}

void CTitleScreen::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, backdrop);
  CMenuObject::Destroy(allocator, pressStart);
  CMenuObject::Destroy(allocator, menuPage);
  CMenuObject::Destroy(allocator, subPage);
  backdrop = nullptr;
  pressStart = nullptr;
  menuPage = nullptr;
  subPage = nullptr;
  // The page and overlay tables still point at the destroyed pages, the backdrop being in both, so
  // they are cleared. Either table may be null here.
  if (pages)
    for (i32 i = 0; i < kPageCount; ++i) pages[i] = nullptr;
  if (overlays)
    for (i32 i = 0; i < kPageCount; ++i) overlays[i] = nullptr;
}

void CTitleScreen::OnOpen(u32) {
  backdrop->OpenWithParam(0);
  // Set before SwitchPage, so that a start on the menu page can still change it to kLogoOnly
  // through OnPageEnter.
  backdrop->fadeMode = CTitleBackdropPage::kFadeIn;
  SwitchPage(static_cast<i32>(startPage));
}

// Both values are only stored: the page is used at the next OnOpen and the kind when the menu page
// next opens. The menu page must already exist.
void CTitleScreen::SetStart(u32 page, u32 kind) {
  startPage = page;
  menuPage->preselectedKind = kind;
}

// Read while the list is being built, so a menu that is already open does not change.
void CTitleScreen::SetOnlineEntry(bool listed) { menuPage->onlineEntry = listed ? 1 : 0; }

u32 CTitleScreen::GetPage3State() const { return subPage ? subPage->chosenAction : 0; }

void CTitleScreen::ClearPage3State() {
  if (subPage) subPage->chosenAction = 0;
}

// The sub page and the backdrop have no case here, so the sub page keeps the fade mode set by the
// menu.
void CTitleScreen::OnPageEnter(CMenuLayout* layout) {
  CTitleScreen* title = TitleOf(layout);
  if (title->currentPage == kPressStart) title->backdrop->fadeMode = CTitleBackdropPage::kFadeIn;
  if (title->currentPage == kMenu) title->backdrop->fadeMode = CTitleBackdropPage::kLogoOnly;
}

// Returns 4 after a page switch, 1 once exitCode holds the choice, 3 when the menu reports 3, and
// 0 when there is nothing to pass on. exitCode is written before the 1 is returned, so the owner
// can read it on that report.
u32 CTitleScreen::OnPageResult(CMenuLayout* layout, u32 result) {
  CTitleScreen* title = TitleOf(layout);
  if (title->currentPage == kPressStart) {
    if (result != 1) return 0;
    title->SwitchPage(kMenu);
    return 4;
  }
  // Page 3 cancelled goes back to the menu; its decide stays on it.
  if (title->currentPage == kSubPage) {
    // Any result but cancel leaves the sub page current and its chosenAction in place for
    // GetPage3State.
    if (result != 2) return 0;
    title->ClearPage3State();
    title->SwitchPage(kMenu);
    return 4;
  }
  if (title->currentPage != kMenu) return 0;
  switch (result) {
    case 2: title->SwitchPage(kPressStart); return 4;
    case 3: return 3;
    case 1:
      switch (title->menuPage->list->CursorKind()) {
        case CTitleMenuPage::kNewGame: title->exitCode = kExitNewGame; return 1;
        case CTitleMenuPage::kContinue: title->exitCode = kExitContinue; return 1;
        case CTitleMenuPage::kFurtherMode: title->exitCode = kExitFurtherMode; return 1;
        case CTitleMenuPage::kOptions: title->exitCode = kExitOptions; return 1;
        case CTitleMenuPage::kOnline:
          // Cleared before the switch, so an action chosen on an earlier visit is not taken for a
          // new one.
          title->ClearPage3State();
          title->SwitchPage(kSubPage);
          return 4;
        // Quitting goes through its own call and sets no exit code, so 0 is returned.
        case CTitleMenuPage::kQuit: menu::QuitFromTitle(); return 0;
        default: return 0;
      }
    default: return 0;
  }
}

CTitleScreen* CreateTitleScreen(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CTitleScreen>(allocator); }
