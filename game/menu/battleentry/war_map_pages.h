#pragma once
// The battle-entry sequence's war-map pages as the 2-D scene script player
// uses them: the map page it waits for (its map value is parameter 103),
// the pin layer's base page that shows the talking pair's name plate, and
// the pin widget (a person's framed portrait with an arrow, centred on a
// map point). The war map itself is the map renderer's picture; these draw
// only what lies over it. Main thread only.
#include "game/menu/battleentry/script_overlays.h"

class CWarMapPage final : public CMenuPart {
 public:
  static constexpr u32 kMapParam = 103;

  CWarMapPage() { slideKind = kSlideNone; }
  // The page has no transition of its own: it is up at once, so a script
  // waiting for its opening goes on the next frame.
  void Open() override;
  void Draw(u32) override {}
  // Only the map value (103) is kept; other ids are ignored.
  void SetParam(u32 id, u32 value);

  u32 mapValue = 0;
};

// A pin: mode 0-7 an arrow direction, 8 none (a moving pin).
class CWarMapPin final : public CScriptPersonPin {
 public:
  // Centred on (centreX, centreY); the id is the pinned person.
  void Place(f32 centreX, f32 centreY, u32 id, u32 mode) { SetPin(centreX, centreY, id, mode); }
};

class CWarMapPinLayer final : public CScriptNamePlates {
 public:
  // No pair on the plate until a script's location plate puts one there.
  CWarMapPinLayer() { personA = personB = kNoPerson; }
  // The layer set up for a map value; the plate keeps its pair.
  void Setup(u32 value);
  // The two persons and the charas whose names show.
  void SetPlate(u32 first, u32 firstName, u32 second, u32 secondName);

  u32 mapValue = 0;
};
