/*
 * Keeps a fixed table of minimap alerts and two countdowns for the battle's events, and turns
 * notice requests into records with map markers. Alerts enter through AddAlert, and FeedAlerts
 * sends each live one to the HUD before ageing it, so a freed slot can be taken again. Update and
 * UpdateAlways split the work by game mode and are meant to run as a pair with the same seconds.
 * The free functions reach the table through g_pBattleEventHudState and the outside world through
 * g_BattleRulesServices, and return early or use a fallback when a pointer they need is null.
 */
#include "game/battle/rules/battle_hud_state.h"

#include <cassert>
#include <cstring>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

CBattleEventHudState* g_pBattleEventHudState = nullptr;

namespace {

constexpr u32 kHudStateTag = orgl::kAllocTagGame;
constexpr f32 kCountdownFloor = 0.0000119f;
constexpr u32 kRefSkipped = 9999;
constexpr u8 kIconOfficerSide0 = 104;
constexpr u8 kIconCellSecond = 105;
constexpr u8 kIconLargePoint = 9;
constexpr u8 kIconSmallPoint = 10;
constexpr u8 kIconGridCell = 103;
constexpr u8 kIconListEnd = 255;
constexpr u32 kNoticeKindSpeaker = 6;
constexpr u32 kRefGridPoint = 1;
// Decided, and the other states in which the events' pausable update stands still.
constexpr u64 kHudUpdateStopBits = eBF_DECIDED | eBF_EVENTS_HELD | eBF_BRIEFING_PAUSE | eBF_UNKNOWN_BIT48 | eBF_UNKNOWN_BIT50;

void CountDown(f32& value, f32 seconds) {
  // A countdown at or below zero is finished and stays as it is.
  if (value <= 0.0f) return;
  value -= seconds;
  // Tiny and negative remainders become exactly 0, so tests for a positive value end cleanly: 1.0
  // less 1.5 seconds gives 0, not -0.5.
  if (value < kCountdownFloor) value = 0.0f;
}

// The own troop's live position while it has a character, else its stored one.
bool TroopPosition(const COfficer& o, SMapPosition* out) {
  const CTroop* t = o.firstTroop;
  if (!t) return false;
  *out = t->Has(eTF_SPAWNED) ? SMapPosition{t->liveX, t->liveZ} : SMapPosition{t->storedX, t->storedZ};
  return true;
}

// Unpacks a cell with x in the low 32 bits and y in the high 32. Cells are 1000 units wide and the
// 500 moves to the middle, so cell (2, 1) gives (2500, 1500). The step through i32 keeps negative
// cells negative.
SMapPosition CellCentre(u64 value) {
  return {f32(i32(u32(value))) * 1000.0f + 500.0f, f32(i32(u32(value >> 32))) * 1000.0f + 500.0f};
}

}  // namespace

CBattleEventHudState* MakeBattleEventHudState(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  CBattleEventHudState* s = orgl::NewObject<CBattleEventHudState>(allocator, kHudStateTag, allocator);
  if (s) s->Reset();
  return s;
}

void FreeBattleEventHudState(CBattleEventHudState* s) {
  // This test must come before the assert, which would otherwise fire for a null state while the
  // slot is empty.
  if (!s) return;
  assert(s != g_pBattleEventHudState && "take the event HUD state out of its slot before freeing it");
  orgl::DeleteObject(s->GetAllocator(), s);
}

// Touches only m_data, so alertsEnabled and fourthValue keep their values over a reset.
void CBattleEventHudState::Reset() {
  const u32 setOff = m_data.stageObjectsSetOff;  // kept over the reset
  m_data = SBattleEventHudData{};
  for (SEventTimer& t : m_data.timers) t = SEventTimer{};
  for (SHudAlert& a : m_data.alerts) a = SHudAlert{};
  for (SHudIdPair& p : m_data.idPairs) p = SHudIdPair{};
  // The fill above leaves these at 0, so the starting values that differ from 0 are set after it.
  m_data.lastDefeated[0] = m_data.lastDefeated[1] = -1;
  m_data.countdownA = 60.0f;
  m_data.stageObjectsSetOff = setOff;
}

void CBattleEventHudState::ClearAlerts() {
  for (SHudAlert& a : m_data.alerts) a = SHudAlert{};
}

// Frees the officer alerts with side flag 1 whatever time they have left; officer alerts flagged 0
// or 2 run out normally.
void CBattleEventHudState::ExpireSide1OfficerAlerts() {
  for (SHudAlert& a : m_data.alerts)
    if (a.kind == eHAK_OFFICER && a.sideFlag == 1) a = SHudAlert{};
}

void CBattleEventHudState::AddAlert(u32 kind, u64 value, i32 sideFlag) {
  // Happens for every request, also for one that turns out to be a duplicate or finds no room.
  if (g_BattleRulesServices.eventHud) g_BattleRulesServices.eventHud->ClearMinimapRefresh();
  SHudAlert* free = nullptr;
  // The scan runs over the whole table even after a free slot is found, because a live duplicate
  // may sit behind it. Kind, value and side flag must all match: the same officer flagged 0 and 2
  // takes two slots. A duplicate does not restart the time of the first.
  for (SHudAlert& a : m_data.alerts) {
    if (a.remaining >= 0.0f) {
      if (a.kind == kind && a.sideFlag == sideFlag && a.value == value) return;
    } else if (!free) {
      free = &a;
    }
  }
  // With all slots live the new alert is dropped and no older one gives way.
  if (!free) return;
  free->remaining = kind == eHAK_OFFICER && sideFlag == 1 ? kEnemyOfficerAlertSeconds : kAlertSeconds;
  free->kind = kind;
  free->value = value;
  free->sideFlag = sideFlag;
}

void CBattleEventHudState::FeedAlerts(f32 seconds) {
  IBattleRulesEventHud* hud = g_BattleRulesServices.eventHud;
  // Returning here also skips the ageing, so alerts keep their full time until they can be shown.
  if (!alertsEnabled || !hud || !hud->HasMinimap()) return;
  for (SHudAlert& a : m_data.alerts) {
    if (a.remaining < 0.0f) continue;
    SMapPosition p{-1.0f, -1.0f};
    switch (a.kind) {
      case eHAK_OFFICER:
        if (const COfficer* o = a.value < kOfficerCount ? GetBattleOfficer(u32(a.value)) : nullptr) {
          // An officer without a troop gets no entry, but the alert still ages. Adding the side to
          // the icon gives 104 for side 0 and 105 for side 1.
          if (TroopPosition(*o, &p))
            hud->AddMinimapEntry(eMEK_OFFICER_STYLE, kIconOfficerSide0 + o->side, p.x, p.z, a.sideFlag);
        }
        break;
      case eHAK_LARGE_POINT:
        p = GetLargePointPosition(u32(a.value));
        hud->AddMinimapEntry(eMEK_POINT, kIconLargePoint, p.x, p.z, a.sideFlag);
        break;
      case eHAK_SMALL_POINT:
        p = GetSmallPointPosition(u32(a.value));
        hud->AddMinimapEntry(eMEK_POINT, kIconSmallPoint, p.x, p.z, a.sideFlag);
        break;
      case eHAK_CELL:
        p = CellCentre(a.value);
        hud->AddMinimapEntry(eMEK_CELL, kIconGridCell, p.x, p.z, a.sideFlag);
        break;
      case eHAK_CELL_ICON:
      case eHAK_CELL_ICON2:
        p = CellCentre(a.value);
        hud->AddMinimapEntry(eMEK_OFFICER_STYLE, a.kind == eHAK_CELL_ICON ? kIconOfficerSide0 : kIconCellSecond,
                             p.x, p.z, a.sideFlag);
        break;
      default:
        break;
    }
    // Ageing follows the drawing, so even an alert that ends in this step is sent once more. One
    // that lands on exactly 0 is still live and lasts until the next feed.
    a.remaining -= seconds;
    if (a.remaining < 0.0f) a = SHudAlert{};
  }
}

void CBattleEventHudState::UpdateAlways(f32 seconds) {
  // Mode 3 feeds the alerts here and the other modes in Update. The two conditions must stay
  // opposites, or alerts would age twice or not at all.
  if (g_BattleGlobals.gameMode == 3) FeedAlerts(seconds);
  // Counted here because IsHeld reads it: the hold has to run out even while Update stands still.
  CountDown(m_data.countdownB, seconds);
}

void CBattleEventHudState::Update(f32 seconds) {
  if (g_BattleGlobals.flags & kHudUpdateStopBits) return;
  if (g_BattleRulesServices.story && g_BattleRulesServices.story->SequenceHoldsEvents()) return;
  if (g_BattleGlobals.gameMode != 3) FeedAlerts(seconds);
  CountDown(m_data.countdownA, seconds);
}

void AddAlertsForRefs(const SMapRefList& refs, u32 sideChoice, SMapRefList* used) {
  // Cleared before the state is looked up, so the caller gets an empty list on the early return
  // too. For the same reason `used` must not be the list passed as `refs`.
  if (used) used->count = 0;
  CBattleEventHudState* s = g_pBattleEventHudState;
  if (!s) return;
  for (u32 i = 0; i < refs.count && i < kMapRefMax; ++i) {
    const SMapRef& r = refs.refs[i];
    if (r.id == kRefSkipped) continue;
    switch (r.kind) {
      case eMRK_OFFICER: {
        const COfficer* o = GetBattleOfficer(r.id);
        // Inside the switch, continue goes on to the next reference and so also skips the listing
        // in `used`.
        if (!o || o->Has(eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN)) continue;
        if (o->Has(eOS_DEFEATED) && !sideChoice) continue;
        s->AddOfficerAlert(r.id, sideChoice ? 2 : 0);
        break;
      }
      case eMRK_LARGE_POINT:
        s->AddLargePointAlert(r.id, 0);
        break;
      case eMRK_SMALL_POINT:
        s->AddSmallPointAlert(r.id, 0);
        break;
      default:
        continue;
    }
    // Lists the reference even if AddAlert found it already shown or had no room for it.
    if (used && used->count < kMapRefMax) used->refs[used->count++] = r;
  }
}

i32 GetEventCounter(u32 n) {
  return g_pBattleEventHudState && n < kEventCounterCount ? g_pBattleEventHudState->Data().counters[n] : 0;
}

SMapPosition GetSmallPointPosition(u32 point) {
  SMapPosition p{-1.0f, -1.0f};
  IBattleRulesEventStage* stage = g_BattleRulesServices.eventStage;
  if (!stage || !stage->SmallPointPosition(point, &p.x, &p.z))
    return {-1.0f, -1.0f};
  return p;
}

SMapPosition GetLargePointPosition(u32 point) {
  SMapPosition p{-1.0f, -1.0f};
  IBattleRulesEventStage* stage = g_BattleRulesServices.eventStage;
  if (!stage || !stage->LargePointPosition(point, &p.x, &p.z))
    return {-1.0f, -1.0f};
  return p;
}

bool GetOfficerMapPosition(u32 officer, SMapPosition* out) {
  const COfficer* o = GetBattleOfficer(officer);
  if (!o) return false;
  // Tried before the troop, so such an officer needs no troop to have a position. When the
  // function returns false, `out` has not been written.
  if (o->IsPlayable() && o->forceIndex < kForceCount && g_pForceTable) {
    const orgl::S_FLOAT_VECTOR4 p = GetForcePosition(&g_pForceTable->forces[o->forceIndex]);
    *out = {p.x, p.z};
    return true;
  }
  return TroopPosition(*o, out);
}

void PostBattleNotice(const SNoticeRequest& request) {
  IBattleRulesEventPosts* posts = g_BattleRulesServices.eventPosts;
  if (!g_pBattleTextManager || !posts) return;
  SBattleNotice n{};
  n.id = request.id;
  n.kind = request.kind;
  // The notice starts zeroed and the last byte is never copied over, so text cut at 199 characters
  // still ends in a null.
  std::strncpy(n.text, request.text ? request.text : "", sizeof(n.text) - 1);
  if (n.kind == kNoticeKindSpeaker && n.id >= 0) {
    if (request.sideChoice == 1) {
      n.sideFlag = 0;
    } else if (request.sideChoice != 0) {
      n.sideFlag = 1;
    } else if (g_pOfficerTable) {
      const COfficer* o = FindOfficerByPerson(g_pOfficerTable, u32(n.id));
      n.sideFlag = o ? u8(o->side) : 0;
    }
  }
  u32 markers = 0;
  // Both blocks fill one marker array in order: with ten usable references in each, the second
  // block gets only six in.
  for (const SMapRefList* block : request.blocks) {
    for (u32 i = 0; block && i < block->count && i < kMapRefMax && markers < kMapRefMax; ++i) {
      const SMapRef& r = block->refs[i];
      SMapPosition p{};
      u8 icon = 0;
      switch (r.kind) {
        case kRefGridPoint:
        case eMRK_GRID_CELL:
          // The widening to u64 must come before the shift, since shifting a 32-bit value by 32 is
          // undefined.
          p = CellCentre(u64(r.a) | u64(r.b) << 32);
          icon = r.kind == eMRK_GRID_CELL ? kIconGridCell : r.id != 0 ? kIconCellSecond : kIconOfficerSide0;
          break;
        case eMRK_OFFICER: {
          const COfficer* o = GetBattleOfficer(r.id);
          // Skipped references leave no gap, because the marker index advances only after a
          // complete entry.
          if (!o || o->Has(eOS_HIDDEN) || !GetOfficerMapPosition(r.id, &p)) continue;
          icon = u8(kIconOfficerSide0 + o->side);
          break;
        }
        case eMRK_LARGE_POINT:
          p = GetLargePointPosition(r.id);
          icon = kIconLargePoint;
          break;
        case eMRK_SMALL_POINT:
          p = GetSmallPointPosition(r.id);
          icon = kIconSmallPoint;
          break;
        default:
          continue;
      }
      n.markers[markers][0] = p.x;
      n.markers[markers][1] = p.z;
      n.icons[markers] = icon;
      n.refIds[markers] = r.id;
      ++markers;
    }
  }
  // A full list has no room for the closing 255, so readers must also stop at kMapRefMax.
  if (markers < kMapRefMax) n.icons[markers] = kIconListEnd;
  posts->AppendNotice(n);
}
