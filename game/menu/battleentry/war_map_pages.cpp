#include "game/menu/battleentry/war_map_pages.h"

void CWarMapPage::Open() {
  CMenuPart::Open();
  state = kOpen;
  timer = kTransition;
}

void CWarMapPage::SetParam(u32 id, u32 value) {
  if (id == kMapParam) mapValue = value;
}

void CWarMapPinLayer::Setup(u32 value) {
  mapValue = value;
  personA = personB = kNoPerson;
  nameA = nameB = 0;
}

void CWarMapPinLayer::SetPlate(u32 first, u32 firstName, u32 second, u32 secondName) {
  SetPersons(static_cast<i32>(first), firstName, static_cast<i32>(second), secondName);
}
