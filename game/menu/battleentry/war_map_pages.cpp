#include "game/menu/battleentry/war_map_pages.h"

void CWarMapPage::Open() {
  CMenuPart::Open();
  state = kOpen;
  timer = kTransition;
}

void CWarMapPage::SetParam(u32 id, u32 value) {
  if (id == kMapParam) mapValue = value;
}

// The script's location plate is set before the layer is set up (the
// runner's Prepare runs first): the pair stays.
void CWarMapPinLayer::Setup(u32 value) { mapValue = value; }

void CWarMapPinLayer::SetPlate(u32 first, u32 firstName, u32 second, u32 secondName) {
  SetPersons(static_cast<i32>(first), firstName, static_cast<i32>(second), secondName);
}
