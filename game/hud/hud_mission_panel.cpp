/*
 * Keeps the active missions and draws the current one: title bar, list dots, target rows, stamp or
 * blink, notification emblem, counter and time limit. AddMission and RemoveMission change the
 * entries, where a showTime of 0 or more marks an active one, and MakeCurrent picks the one on
 * screen. UpdateMain then rotates between them, with a switch that changes the title halfway
 * through, and feeds the map markers and the announcement panel. Mission data is read from
 * `ctx.source` through Record, which may give null. Draw shows what these steps left, but
 * DrawEmblem also starts the notification clock that UpdateMain runs on to the mission's removal.
 */
#include "game/hud/hud_mission_panel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "game/battle/state/officer_record.h"
#include "game/hud/hud_announce_panel.h"
#include "game/hud/hud_banners.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/ui_services.h"
#include "platform/saturate.h"

namespace {

constexpr f32 kBarRight = 1836.0f, kBarWidth = 570.0f;
constexpr f32 kTextLeft = 66.0f, kTextTop = 6.0f, kTextWidth = 480.0f;
constexpr u32 kTitleColour = 156, kTimeColour = 25;
constexpr u32 kBarSprite = 122, kCounterBarSprite = 123, kBlinkSprite = 11;
constexpr u32 kDotShown = 30, kDotOther = 29, kClockFirst = 49, kClockFrames = 9;
constexpr u32 kEmblemA = 69, kEmblemAMarked = 68, kEmblemB = 70;
constexpr u32 kSeEmblemA = 29, kSeEmblemB = 24, kSeEmblemLanded = 18;
constexpr f32 kRowTop = 816.0f, kRowPitch = 858.0f - 816.0f, kPlateX = 1512.0f;

// One counter icon. The first colour is for sub kind 0, the second for the others.
struct SCounterIcon {
  u32 sprite;
  u32 colour[2];
};
// Indexed by the counter variant. The rows with sprites 58 and 63 are first frames of five, which
// DrawCounterRow steps through.
constexpr SCounterIcon kCounterIcons[9] = {
    {130, {24, 25}}, {131, {24, 25}}, {58, {0, 0}},   {132, {24, 25}}, {63, {0, 0}},
    {130, {24, 24}}, {130, {25, 25}}, {131, {24, 24}}, {131, {25, 25}},
};

void DrawBar(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 right, f32 bottom, u32 layer) {
  // Must come first, as the sprite is dereferenced on the next line.
  if (!sprite) return;
  const SUiSpriteRect& row = GetSpriteRect(*sprite);
  g_Renderer2D.DrawThreeSliceSprite(sprite, left, top, right, bottom, 72, static_cast<f32>(row.w) - 80.0f, layer, 255,
                                    nullptr, 1.0f);
}

// Counts the decimal digits without the sign, from 1 for zero up to a limit of 4: 250 goes to 25
// and then 2, which gives 3.
u32 Digits(i32 n) {
  u32 d = 1;
  for (i32 v = n < 0 ? -n : n; v >= 10 && d < 4; v /= 10) ++d;
  return d;
}

}  // namespace

CHudMissionPanel::CHudMissionPanel(const SHudMissionContext& context) : ctx(context) {
  for (SEntry& e : entries) {
    // A negative time marks the entry as inactive; 0 would make it part of the rotation.
    e.name[0] = 0;
    e.showTime = -1.0f;
  }
  slideKind = kSlideNone;
}

bool CHudMissionPanel::Init(orgl::IMemoryAllocator*) {
  const u8 none[3] = {SHudMissionRecord::kNone, SHudMissionRecord::kNone, SHudMissionRecord::kNone};
  targetRows.SetRows(SHudOfficerRowList{});
  if (ctx.source) ctx.source->SetTargets(none, SHudMissionRecord::kNone, 0);
  frameTime = 0.0f;
  return true;
}

const SHudMissionRecord* CHudMissionPanel::Record(u32 index) const {
  // Null without a source or for an index outside the list, so callers test the record alone.
  return ctx.source && index < kMissions ? ctx.source->GetMission(index) : nullptr;
}

bool CHudMissionPanel::OnShowEndsBriefingLayout() const {
  const SHudMissionRecord* r = Record(current);
  return r && (r->flags & SHudMissionRecord::kEndsBriefingLayout);
}

bool CHudMissionPanel::BriefingRuns() const { return ctx.briefingBanner && ctx.briefingBanner->IsHudBannerShowing(); }

// ---- the list ---------------------------------------------------------------------------------------

void CHudMissionPanel::Recount() {
  listMask = 0;
  listCount = 0;
  listPos = -1;
  for (u32 i = 0; i < kMissions; ++i) {
    const SHudMissionRecord* r = Record(i);
    if (!r || r->status != 0 || !(r->flags & SHudMissionRecord::kListed)) continue;
    if (i == current) listPos = static_cast<i32>(listCount);
    listMask |= 1u << i;
    ++listCount;
  }
}

void CHudMissionPanel::FetchResultOrWarning() {
  // Cleared first, so that a mark of the mission shown before can't stay on this one. A result
  // takes precedence over a warning.
  stampShown = blinkShown = 0;
  const SHudMissionRecord* r = Record(current);
  result = r ? r->result : SHudMissionRecord::kNoResult;
  if (!r) return;
  if (result != SHudMissionRecord::kNoResult)
    ShowResultStamp();
  else if (r->warningSlot != SHudMissionRecord::kNoWarning)
    ShowWarningBlink();
}

void CHudMissionPanel::RecordResult(u32 index) {
  // Results of other missions, or ones that arrive during a switch, are not shown from here;
  // MakeCurrent's callers read the record again when a mission comes up.
  if (index >= kMissions || index != current || switchTime >= 0.0f) return;
  FetchResultOrWarning();
}

void CHudMissionPanel::ShowResultStamp() {
  stampShown = 1;
  const i32 sprite = CHudAnnouncePanel::StampSpriteOf(result);
  // A negative number means a result without an image. `stampShown` stays set even so, and the
  // result still reaches the announcement panel.
  stampSprite = sprite < 0 ? nullptr : HudSprite(ctx.hudGroup, kHudSheetId, static_cast<u32>(sprite));
}

void CHudMissionPanel::ShowWarningBlink() {
  const SHudMissionRecord* r = Record(current);
  blinkShown = 1;
  blinkSlot = r ? r->warningSlot : SHudMissionRecord::kNoWarning;
  blinkSprite = HudSprite(ctx.hudGroup, kHudSheetId, kBlinkSprite);
}

void CHudMissionPanel::RefreshTargets() {
  u8 officers[3] = {SHudMissionRecord::kNone, SHudMissionRecord::kNone, SHudMissionRecord::kNone};
  u8 point = SHudMissionRecord::kNone;
  u32 side = 0;
  if (const SHudMissionRecord* r = Record(current)) {
    std::memcpy(officers, r->targetOfficers, 3);
    // Only one stage point is shown: the first if it is set, otherwise the second with side 1.
    point = r->stagePoints[0];
    if (point == SHudMissionRecord::kNone && r->stagePoints[1] != SHudMissionRecord::kNone) {
      point = r->stagePoints[1];
      side = 1;
    }
  }
  // Each officer's own troop; the point goes to the first row left free.
  SHudOfficerRowList rows;
  IHudMapData* data = g_HudServices.mapData;
  for (u32 i = 0; i < 3; ++i) {
    const COfficer* officer = data && officers[i] != SHudMissionRecord::kNone ? data->GetOfficer(officers[i]) : nullptr;
    // A null troop leaves the row without an officer, as happens for an unset id, an unknown
    // officer or no map data.
    rows.troops[i] = officer ? officer->firstTroop : nullptr;
    rows.pointIds[i] = point == SHudMissionRecord::kNone ? CHudOfficerRows::kNoPoint : point;
    rows.pointSides[i] = side;
  }
  targetRows.SetRows(rows);
  // The source gets the same targets because Draw has it draw its own view of them beside the
  // rows.
  if (ctx.source) ctx.source->SetTargets(officers, point, side);
}

// Runs on each step outside a switch, unless the cut-in banner or the briefing announcement is
// showing. The lists end at their first unset entry, so an id behind a gap is not marked.
void CHudMissionPanel::AddMapMarkers() {
  constexpr u32 kStyle = 2, kCellColour = 107, kForceColour = 104;
  const SHudMissionRecord* r = Record(current);
  if (!r) return;
  f32 x = 0.0f, z = 0.0f;
  for (const u8 officer : r->mapOfficers) {
    if (officer == SHudMissionRecord::kNone) break;
    u32 force = 0;
    // The force number picks the colour from 104 up: force 2 gets 106.
    if (hud::OfficerMapPosition(officer, &x, &z, &force)) hud::AddMapMarker(x, z, force + kForceColour, kStyle);
  }
  // Each point list through the lookup of its own point kind.
  const std::pair<const u8*, u32> points[] = {{r->mapTroops, kPointLookupLarge}, {r->furtherTroops, kPointLookupSmall}};
  for (const auto& [list, lookup] : points) {
    for (u32 i = 0; i < 8 && list[i] != SHudMissionRecord::kNone; ++i)
      if (hud::TroopMapPosition(list[i], lookup, &x, &z)) hud::AddMapGrowingPing(x, z, kStyle);
  }
  for (const auto& cell : r->cells) {
    if (cell[0] == SHudMissionRecord::kCellEnd) break;
    hud::AddMapMarker(hud::CellCentre(cell[0]), hud::CellCentre(cell[1]), kCellColour, kStyle);
  }
  for (const auto& cell : r->secondCells) {
    if (cell[0] == SHudMissionRecord::kCellEnd) break;
    hud::AddMapShrinkingPing(hud::CellCentre(cell[0]), hud::CellCentre(cell[1]), kStyle);
  }
}

void CHudMissionPanel::SetForceRoutes() {
  if (!ctx.source || current == kNone) return;
  for (u32 force = 0; force < 4; ++force) {
    f32 fromX = 0.0f, fromZ = 0.0f, toX = 0.0f, toZ = 0.0f;
    // A force without a leader position or without a goal in this mission is skipped, and its
    // route is left as it was.
    if (!hud::ForceLeaderPosition(force, &fromX, &fromZ)) continue;
    if (!ctx.source->ResolveForceGoal(current, force, &toX, &toZ)) continue;
    hud::SetForceRoute(force, fromX, fromZ, toX, toZ);
  }
}

void CHudMissionPanel::SetWorldMarkers(u32 index) {
  const SHudMissionRecord* r = Record(index);
  if (!r) return;
  // Room for the longest list, the 18 officers. The cells below need two numbers each, at most 8.
  i32 values[18];
  auto pass = [&](u32 list, u32 kind, const u8* ids, u32 n) {
    assert(n <= sizeof(values) / sizeof(values[0]));
    u32 count = 0;
    while (count < n && ids[count] != SHudMissionRecord::kNone) {
      values[count] = ids[count];
      ++count;
    }
    // Called for an empty list too, with a count of 0.
    hud::SetWorldMarkers(list, kind, values, count);
  };
  pass(eHWM_OFFICERS, 2, r->mapOfficers, 18);
  pass(eHWM_LARGE_POINTS, 2, r->mapTroops, 8);
  pass(eHWM_SMALL_POINTS, 0, r->furtherTroops, 8);
  u32 cellCount = 0;
  while (cellCount < 4 && r->cells[cellCount][0] != SHudMissionRecord::kCellEnd) {
    // Cell 1, for example, fills values[2] and values[3].
    values[2 * cellCount] = r->cells[cellCount][0];
    values[2 * cellCount + 1] = r->cells[cellCount][1];
    ++cellCount;
  }
  // Passes the number of cells, not of the numbers stored for them.
  hud::SetWorldMarkers(eHWM_CELLS, 0, values, cellCount);
}

void CHudMissionPanel::OpenObjectivePage() {
  if (current != kNone) SetWorldMarkers(current);
}

// Changes only the index and the title with its layout. The caller has to refresh the result, the
// targets and the list afterwards, as these read `current`.
void CHudMissionPanel::MakeCurrent(u32 index) {
  assert(index < kMissions);
  current = index;
  CTextPrinter::CopyText(title, kNameBytes, entries[index].name);
  LayoutTitle();
}

// Shows the new mission at once and cancels a switch under way. MakeCurrent has to come before
// Recount, FetchResultOrWarning and RefreshTargets, which work on the current mission.
void CHudMissionPanel::AddMission(u32 index, const char* name) {
  if (index >= kMissions) return;
  stampShown = blinkShown = 0;
  CTextPrinter::CopyText(entries[index].name, kNameBytes, name ? name : "");
  // Zero makes the entry active and starts its turn in the rotation.
  entries[index].showTime = 0.0f;
  next = kNone;
  MakeCurrent(index);
  Open();
  switchTime = -1.0f;
  Recount();
  FetchResultOrWarning();
  hasTimeLimit = ctx.source && ctx.source->HasTimeLimit(index);
  RefreshTargets();
  // Lets the next update pass this mission's stamp or seal to the announcement panel, once.
  announce = 1;
}

void CHudMissionPanel::AddMissionQuiet(u32 index, const char* name) {
  AddMission(index, name);
  // Cleared before an update can act on it, so the mission appears without a stamp in the
  // announcement.
  announce = 0;
}

void CHudMissionPanel::RemoveMission(u32 index) {
  if (index >= kMissions) return;
  // A full notification time means that none is running; without this the rotation would stay
  // blocked and UpdateMain could remove another mission.
  notifyTime = kNotify;
  stampShown = blinkShown = 0;
  hasTimeLimit = 0;
  // The mission is neither on screen nor about to be, so dropping its entry is enough.
  if (index != current && index != next) {
    entries[index].showTime = -1.0f;
    Recount();
    return;
  }
  // Takes the first active entry after the removed one, wrapping round: for mission 3 it tries 4
  // and up, then 0 to 2. The steps stop short of `index` itself, which is still marked active
  // here.
  u32 found = kNone;
  for (u32 step = 1; step < kMissions && found == kNone; ++step) {
    const u32 i = (index + step) % kMissions;
    if (entries[i].showTime >= 0.0f) found = i;
  }
  next = kNone;
  switchTime = -1.0f;
  if (found != kNone) {
    MakeCurrent(found);
    FetchResultOrWarning();
  } else {
    current = kNone;
    Close();
  }
  entries[index].showTime = -1.0f;
  RefreshTargets();
  Recount();
}

void CHudMissionPanel::ScheduleRemoval(u32 index) {
  // There is a single slot: a second call replaces the mission and starts the wait anew.
  pendingRemove = 1;
  pendingIndex = index;
  InitStopwatch(&pendingWatch);
  StartStopwatch(&pendingWatch);
}

void CHudMissionPanel::UpdatePendingRemoval() {
  if (!pendingRemove) return;
  i64 seconds = 0;
  if (ctx.source) {
    seconds = ctx.source->RealSecondsSince(pendingWatch);
  } else {
    StopStopwatch(&pendingWatch);
    seconds = GetStopwatchSeconds(&pendingWatch);
  }
  // The mission goes as soon as the whole seconds reach kRemovalDelay.
  if (seconds < kRemovalDelay) return;
  // Cleared before the removal, so it runs once.
  pendingRemove = 0;
  RemoveMission(pendingIndex);
}

// ---- stepping ------------------------------------------------------------------------------------------

u32 CHudMissionPanel::Update(f32 dt) {
  // The panel does not animate: open and close take effect at once.
  if (IsOpening()) Show();
  if (IsClosing()) Hide();
  // UpdateMain works in seconds, while `frameTime` stays in frames; the drawing code divides it by
  // 60 for seconds or by 10 for sprite frames.
  UpdateMain(dt / 60.0f);
  frameTime += dt;
  return 0;
}

void CHudMissionPanel::UpdateCounter() {
  counterShown = 0;
  const SHudMissionRecord* r = Record(current);
  if (!r || r->objectiveKind == SHudMissionRecord::kNoCounter || r->targetCount < 1) return;
  // Record gave a mission, so the source is known to exist here.
  counterValue = ctx.source->GetProgress(current, BriefingRuns());
  counterTarget = r->targetCount;
  CounterIcon(ctx.source->GetCounterVariant(current), r->objectiveSubKind, &counterIcon, &counterColor);
  counterShown = 1;
}

// Acts once for each AddMission. The stamp has priority over the fail seal, and the request is
// used up even when there is neither or no panel to take it.
void CHudMissionPanel::PassToAnnouncement() {
  if (!announce) return;
  if (ctx.announce) {
    if (stampShown) {
      ctx.announce->ShowStamp(result);
      if (ctx.briefingBanner) ctx.briefingBanner->stampHeader = 1;
    } else if (blinkShown) {
      ctx.announce->ShowFailSeal();
    }
  }
  announce = 0;
}

void CHudMissionPanel::UpdateMain(f32 seconds) {
  const bool bannerIdle = !BriefingRuns();
  // While the announcement shows a briefing and its banner is idle, the switch, the rotation and
  // the notification stand still; only the counter is kept up to date.
  if (ctx.announce && ctx.announce->IsShowingBriefing() && bannerIdle) {
    PassToAnnouncement();
    UpdateCounter();
    return;
  }
  if (switchTime >= 0.0f) {
    switchTime += seconds;
    // At the halfway point the title is fully faded out, so the text can change unseen. Clearing
    // `next` keeps this from running again in the second half.
    if (switchTime > kSwitchHalf && next != kNone) {
      const u32 to = next;
      next = kNone;
      MakeCurrent(to);
      RefreshTargets();
      FetchResultOrWarning();
      Recount();
    }
    if (switchTime > kSwitch) switchTime = -1.0f;
    // The rest is left out during a switch: no markers or routes are added, and the counter keeps
    // its last value.
    return;
  }
  if (current == kNone) return;

  SEntry& shown = entries[current];
  if (shown.showTime >= 0.0f) {
    shown.showTime += seconds;
    // The turn is over, but the mission stays while a notification runs or the briefing pause is
    // set.
    if (shown.showTime > kRotation && notifyTime >= kNotify && !HudFlag(eBF_BRIEFING_PAUSE)) {
      // The last active entry met walking on from the current one wins: the
      // rotation runs through the missions in descending cyclic order.
      for (u32 step = 1; step < kMissions; ++step) {
        const u32 i = (current + step) % kMissions;
        if (entries[i].showTime < 0.0f) continue;
        next = i;
        switchTime = 0.0f;
        const SHudMissionRecord* r = Record(i);
        result = r ? r->result : SHudMissionRecord::kNoResult;
      }
      // Starts over even when no other mission is active, so a lone mission simply stays for
      // another turn.
      shown.showTime = 0.0f;
    }
  }
  if (!ctx.cutInBanner || !ctx.cutInBanner->IsHudBannerShowing()) AddMapMarkers();
  SetForceRoutes();
  UpdateCounter();
  // A notified mission elsewhere in the list gets the screen ahead of its turn, replacing a
  // rotation chosen above. Here the first one found wins, and clearing `notifyStarted` lets
  // DrawEmblem begin its emblem afresh.
  if (notifyTime >= kNotify && bannerIdle) {
    for (u32 step = 1; step < kMissions; ++step) {
      const u32 i = (current + step) % kMissions;
      const SHudMissionRecord* r = Record(i);
      if (entries[i].showTime < 0.0f || !r || !(r->flags & SHudMissionRecord::kNotified)) continue;
      next = i;
      switchTime = 0.0f;
      notifyTime = kNotify;
      notifyStarted = notifySound = 0;
      break;
    }
  }
  hasTimeLimit = ctx.source && ctx.source->HasTimeLimit(current);
  PassToAnnouncement();
  targetRows.Update(seconds);
  if (ctx.source) ctx.source->UpdateTargets(seconds);
  // The time is below kNotify only after DrawEmblem has set it to 0. It stands still during the
  // briefing pause, and when it is full the notified mission leaves the panel.
  if (!HudFlag(eBF_BRIEFING_PAUSE) && notifyTime < kNotify) {
    notifyTime += seconds;
    if (notifyTime >= kNotify) {
      // Drops a scheduled removal as well, so that it can't act later on an entry that was added
      // again.
      pendingRemove = 0;
      RemoveMission(current);
    }
  }
}

// ---- drawing -------------------------------------------------------------------------------------------

void CHudMissionPanel::LayoutTitle() {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 30.0f;
  f32 width = 0.0f;
  p.MeasureF(title, &width, nullptr, nullptr, 1);
  p.ResetStyle();
  // The bar is 90 pixels wider than its text, which counts for at most 480. A title of 200 gives a
  // width of 290 and, with the right edge fixed at 1836, a left edge of 1546.
  titleW = static_cast<i32>(std::min(kBarWidth, kBarWidth - kTextWidth + std::min(width, kTextWidth)));
  titleX = static_cast<i32>(kBarRight) - titleW;
  titleY = 774;
  titleH = 48;
}

u8 CHudMissionPanel::TitleAlpha() const {
  if (switchTime < 0.0f) return 255;
  // Falls from 255 to 0 at kSwitchHalf and rises again: a quarter of the fade's full span, half of
  // kSwitchHalf, gives 127. The cap keeps a late step from overflowing the byte.
  return static_cast<u8>(255.0f * std::min(std::fabs(switchTime - kSwitchHalf) / kSwitchHalf, 1.0f));
}

void CHudMissionPanel::DrawTitleBar(u32 layer) {
  DrawBar(HudSprite(ctx.hudGroup, kHudSheetId, kBarSprite), static_cast<f32>(titleX), static_cast<f32>(titleY),
          static_cast<f32>(titleX + titleW), static_cast<f32>(titleY + titleH), layer);
}

void CHudMissionPanel::DrawTitle(u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  // The printer is shared, so the style is reset before use and again after it; otherwise the
  // alpha and colour would carry over to the next text.
  p.ResetStyle();
  p.size = p.lineHeight = 30.0f;
  p.SetAlpha(TitleAlpha());
  p.SetColor(kTitleColour);
  p.Print(title, static_cast<f32>(titleX) + kTextLeft, static_cast<f32>(titleY) + kTextTop, layer + 1);
  p.ResetStyle();
}

void CHudMissionPanel::Draw(u32 layer) {
  if (current == kNone) return;
  if (ctx.cutInBanner && ctx.cutInBanner->IsHudBannerShowing()) return;
  // During the briefing banner only the targets are drawn, placed with the banner's help.
  if (BriefingRuns()) {
    targetRows.Draw(layer, ctx.briefingBanner);
    if (ctx.source) ctx.source->DrawTargets(layer);
    return;
  }
  if (!ctx.announce || !ctx.announce->IsShowingBriefing()) {
    DrawTitleBar(layer);
    if (listCount > 1) DrawDots(layer);
    targetRows.Draw(layer, ctx.briefingBanner);
    if (ctx.source) ctx.source->DrawTargets(layer);
    DrawTitle(layer);
    DrawStampAndBlink(layer);
    DrawEmblem(layer);
  }
  // DrawCounterRow moves the index on only if it drew something, so the time limit takes the upper
  // row when there is no counter. The two calls must keep this order.
  rowIndex = 0;
  DrawCounterRow(layer);
  DrawTimeLimitRow(layer);
}

void CHudMissionPanel::DrawDots(u32 layer) {
  u32 n = 0;
  for (u32 i = 0; i < kMissions; ++i) {
    if (!(listMask & (1u << i))) continue;
    // The dots run from right to left in mission order: the first listed one starts at 1772, the
    // second at 1736.
    const f32 left = 1772.0f - 36.0f * static_cast<f32>(n++);
    const f32 r[4] = {left, 744, left + 36, 780};
    DrawHudSprite(HudSprite(ctx.hudGroup, kHudSheetId, i == current ? kDotShown : kDotOther), r, layer, 255);
  }
}

void CHudMissionPanel::DrawStampAndBlink(u32 layer) {
  // A box of 96 x 96 around the left end of the title bar, with the same centre as the emblem.
  const f32 r[4] = {titleX - 24.0f, titleY - 31.0f, titleX + 72.0f, titleY + 65.0f};
  if (stampShown) DrawHudSprite(stampSprite, r, layer, 255);
  if (!blinkShown || !ctx.source) return;
  const f32 left = ctx.source->GetWarningTime(blinkSlot);
  if (left <= 0.0f) return;  // the blink ends when the time runs out
  u8 alpha = 255;
  // The mark is steady until the last ten seconds and then pulses. At frame 12, 0.2 s in, the
  // phase is 0.25 and the alpha 127.
  if (left < 10.0f) {
    const f32 phase = std::fmod(frameTime / 60.0f, 0.8f) / 0.8f;  // 0-255-0 over 0.8 s
    alpha = static_cast<u8>(255.0f * (phase < 0.5f ? phase * 2.0f : 2.0f - phase * 2.0f));
  }
  DrawHudSprite(blinkSprite, r, layer, alpha);
}

void CHudMissionPanel::DrawEmblem(u32 layer) {
  const SHudMissionRecord* rec = Record(current);
  if (!rec || !(rec->flags & SHudMissionRecord::kNotified) || switchTime >= 0.0f) return;
  const bool kindA = (rec->flags & SHudMissionRecord::kNotifyA) != 0;
  // The notification starts with its first drawn frame, not when the mission is chosen, so its
  // sound and its time begin when the emblem is seen.
  if (!notifyStarted) {
    notifyStarted = 1;
    UiPlaySe(kindA ? kSeEmblemA : kSeEmblemB);
    notifyTime = 0.0f;
  }
  const u32 sprite = kindA ? (stampShown || blinkShown ? kEmblemAMarked : kEmblemA) : kEmblemB;
  const f32 t = notifyTime;
  // The emblem shrinks onto the bar in half a second: 6 times its size at 0, 3.5 times at 0.25 s,
  // and normal from 0.5 s on, when the landing sound plays once.
  const f32 scale = t < 0.5f ? 1.0f + 5.0f * (1.0f - 2.0f * t) : 1.0f;
  if (t >= 0.5f && !notifySound) {
    notifySound = 1;
    UiPlaySe(kSeEmblemLanded);
  }
  const f32 cx = titleX + 24.0f, cy = titleY + 17.0f, half = 48.0f * scale;
  const f32 r[4] = {cx - half, cy - half, cx + half, cy + half};
  DrawHudSprite(HudSprite(ctx.hudGroup, kHudSheetId, sprite), r, layer, 255);
}

void CHudMissionPanel::CounterIcon(u32 variant, u32 subKind, u32* sprite, u32* colour) {
  // A variant outside the table falls back to the first icon.
  const SCounterIcon& c = kCounterIcons[variant < 9 ? variant : 0];
  *sprite = c.sprite;
  *colour = c.colour[subKind ? 1 : 0];
}

void CHudMissionPanel::DrawCounterRow(u32 layer) {
  if (!counterShown) return;
  const f32 top = kRowTop + kRowPitch * static_cast<f32>(rowIndex);
  const f32 textRight = kPlateX + 90.0f + 210.0f;
  // Reserves 30 pixels a character for two numbers as long as the target and the slash. A target
  // of 50 takes 5 x 30 = 150, so the bar starts at 1662 and doesn't jump as the value gains
  // digits.
  const f32 textLeft = textRight - static_cast<f32>(2 * Digits(counterTarget) + 1) * 30.0f;
  DrawBar(HudSprite(ctx.hudGroup, kHudSheetId, kCounterBarSprite), textLeft, top, kPlateX + 316.0f, top + 48.0f,
          layer);
  u32 icon = counterIcon;
  // Moves on by one sprite every ten frames, 58 to 62 or 63 to 67, and starts over.
  if (icon == 58 || icon == 63) icon += static_cast<u32>(frameTime / 10.0f) % 5;
  u8 tint[4];
  HudTableColour(counterColor, tint);
  const f32 r[4] = {kPlateX, top, kPlateX + 60.0f, top + 48.0f};
  DrawHudSprite(HudSprite(ctx.hudGroup, kHudSheetId, icon), r, layer, 255, tint);
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", counterValue, counterTarget);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 30.0f;
  p.SetColor(kTitleColour);
  p.alignment = 1;
  p.Print(text, textRight, top + 12.0f, layer + 1);
  p.ResetStyle();
  ++rowIndex;
}

void CHudMissionPanel::FormatTimeLimit(f32 seconds, char* out, u32 size) {
  // Negative times count as 0, and huge ones stop at the integer limit. The small addition keeps a
  // time that rounds just below a whole hundredth from losing one. 83.456 s becomes 8345, printed
  // as 1 minute, 23 seconds and 45 hundredths.
  const i32 hundredths = SaturateToInt<i32>(std::max(seconds, 0.0f) * 100.0f + 0.001f);
  std::snprintf(out, size, "%02d'%02d%s%02d", hundredths / 6000, hundredths / 100 % 60, "\xE2\x80\x9D",
                hundredths % 100);
}

void CHudMissionPanel::DrawTimeLimitRow(u32 layer) {
  // Hidden during a switch, where `current` changes halfway and the time would jump from one
  // mission's to the other's.
  if (!hasTimeLimit || switchTime >= 0.0f || !ctx.source) return;
  const f32 left = ctx.source->GetTimeLimit(current, BriefingRuns());
  if (left <= 0.0f) return;
  // 816 without a counter row, 858 below one.
  const f32 top = kRowTop + kRowPitch * static_cast<f32>(rowIndex);
  DrawBar(HudSprite(ctx.hudGroup, kHudSheetId, kBarSprite), kPlateX + 8.0f, top + 12.0f, kPlateX + 324.0f,
          top + 60.0f, layer);
  // Runs through sprites 49 to 57, ten frames each.
  const u32 clock = kClockFirst + static_cast<u32>(frameTime / 10.0f) % kClockFrames;
  const f32 r[4] = {kPlateX, top, kPlateX + 60.0f, top + 60.0f};
  DrawHudSprite(HudSprite(ctx.hudGroup, kHudSheetId, clock), r, layer, 255);
  char text[32];
  FormatTimeLimit(left, text, sizeof text);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 22.0f;
  // Equal steps for the characters keep the running digits from shifting sideways.
  p.fixedAdvanceOn = 1;
  p.SetColor(kTimeColour);
  p.Print(text, kPlateX + 60.0f, top + 18.0f, layer + 1);
  p.ResetStyle();
}
