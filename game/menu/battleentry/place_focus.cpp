/*
 * Runs a timed announcement of one map place, driving the entry list and the map side by side.
 * Prepare hides the place's rows and icon, Start rewinds the clock, and Step then works through
 * the numbered states as the time passes each threshold. The place must stay set until the end,
 * because Step looks up its position every frame.
 */
#include "game/menu/battleentry/place_focus.h"

#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"

bool GetMapPlacePosition(i32 place, f32 out[3]) {
  const S_MAP_POINT_RECORD* record = GetMapPlaceRecord(place);
  if (!record) return false;
  out[0] = static_cast<f32>(record->x);
  out[1] = static_cast<f32>(record->y);
  out[2] = static_cast<f32>(record->z);
  return true;
}

void CPlaceFocusSequence::Prepare(i32 newPlace, CTypedEntryList* list) {
  place = newPlace;
  rows = list;
  if (rows) rows->SetShownByPlace(place, 0);
  menu::SetMapIconShown(place, 0);
  const i32 entry = g_BattleEntryState.pendingUnlockEntry;
  if (entry < 0 || static_cast<u32>(entry) >= kUnlockListEntries) return;
  const i32 at = GetUnlockEntryPlace(entry);
  f32 p[3];
  // If the place has no record or the camera cannot move, the icon focus and the list cursor stay
  // as they were.
  if (!GetMapPlacePosition(at, p) || !menu::MoveMapCamera(p[0], p[1], p[2], 0.0f)) return;
  menu::FocusMapIcon(at);
  if (rows) rows->SelectPlace(at);
}

void CPlaceFocusSequence::Start() {
  time = 0.0f;
  state = 0;
}

u32 CPlaceFocusSequence::Step(f32 dt) {
  if (!IsRunning()) return kNothing;
  f32 at[3];
  // No record to fly to: nothing to announce.
  if (!GetMapPlacePosition(place, at)) {
    state = kIdle;
    place = -1;
    return kEnded;
  }
  time += dt / static_cast<f32>(UiFramesPerSecond());
  u32 did = kNothing;
  // Equal thresholds (3.0, 3.0) pass in one frame; what single-precision
  // steps leave short of a threshold (60 x 1/60 < 1) counts as reached.
  while (state < kIdle && time + kTimeRest >= kThresholds[state]) {
    // One long frame may pass several thresholds; the states still run in order and their result
    // flags add up in did.
    switch (state) {
      case 0:
        (void)menu::MoveMapCamera(at[0], at[1], at[2], kThresholds[1] - kThresholds[0]);
        break;
      case 1:
        menu::SetMapIconShown(place, 1);
        break;
      case 2:
        if (rows) {
          rows->SetShownByPlace(place, 1);
          rows->SelectPlace(place);
        }
        menu::FocusMapIcon(place);
        UiPlaySe(kSeFocus);
        did |= kRowsShown;
        break;
      case 3:
        if (rows) rows->SetNewByPlace(place, 1);
        break;
      case 5:
        place = -1;
        did |= kEnded;
        break;
      default:
        break;
    }
    // State 4 has no action and only advances here; from 5 this reaches kIdle, which ends the
    // loop.
    ++state;
  }
  return did;
}
