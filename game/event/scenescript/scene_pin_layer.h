#pragma once
// The 2-D player's pin layer: 30 slots that put pins (a person's map
// portrait) and location labels on world points of the war map, projected
// every frame, and glide pins to a new point and offset style. The war-map
// page family (g_EventServices.menus) draws the pin widgets and the
// layer's plate; without it the slots are kept and nothing is drawn.
// Main thread only.
#include "game/ui/menu/menu_object.h"
#include "platform/types.h"

class ISceneMapView;

// A slot's widget: id, mode and centre point; opens and closes like any
// menu object, drawn through the page family.
class CScenePinWidget final : public CMenuPart {
 public:
  CScenePinWidget() { slideKind = 5; }  // fades without sliding
  // Centred on (x, y) of the virtual screen.
  void Place(f32 x, f32 y, u32 pinId, u32 pinMode);
  void Draw(u32 layer) override;

  u32 id = 0;
  u32 mode = 8;
  f32 x = 0.0f, y = 0.0f;
};

// The layer's own page (the plate), drawn through the page family.
class CScenePinLayerPage final : public CMenuPart {
 public:
  void Draw(u32 layer) override;
};

struct CScenePinSlot {
  enum : i32 { kFree = -1, kPin = 0, kLabel = 1 };

  i32 type = kFree;
  u32 id = 0;
  f32 position[4] = {0, 0, 0, 1};
  i32 style = 0;
  i32 offset[2] = {0, 0};
  f32 moveFrom[4] = {0, 0, 0, 1};
  f32 moveTo[4] = {0, 0, 0, 1};
  f32 moveDuration = 0.0f, moveElapsed = 0.0f;
  i32 offsetFrom[2] = {0, 0};
  i32 offsetTo[2] = {0, 0};
  CScenePinWidget widget;

  // Free, nothing moving; the widget hidden.
  void Clear();
  bool IsMoving() const { return moveDuration > 0.0f; }
};

class CScenePinLayer {
 public:
  static constexpr u32 kSlotCount = 30;
  static constexpr u32 kPortraitBase = 16196;
  static constexpr u32 kPageMapParam = 103;
  static constexpr u32 kLabelSheet = 17221;
  static constexpr u32 kLayerPins = 7, kLayerLabels = 6;

  CScenePinLayer() = default;
  CScenePinLayer(const CScenePinLayer&) = delete;
  CScenePinLayer& operator=(const CScenePinLayer&) = delete;

  void SetMapView(ISceneMapView* view) { m_view = view; }
  // Slots cleared; the listed persons' map portraits into the image bank;
  // the page and the layer take the war record's map value.
  void Prepare(u32 scriptNumber, const u16* portraits, u32 count);
  // The first free slot (none free: nothing).
  void AddPin(u32 id, const f32 position[4], i32 style);
  void AddLabel(u32 location, const f32 position[4]);
  // Every slot of that type and id freed.
  void RemovePin(u32 id);
  void RemoveLabel(u32 location);
  // The first pin with the id glides to the point and style.
  void MovePin(u32 id, const f32 position[4], i32 style, f32 seconds);
  void SetPlate(u32 personA, u32 valueA, u32 personB, u32 valueB);
  void Open();
  // The layer and every widget close.
  void Close();
  bool IsOpening() const { return m_base.IsOpening(); }
  // The layer and every widget hidden.
  bool AllHidden() const;
  void Update(f32 seconds);
  void Draw();
  void DrawPin(CScenePinSlot& slot);
  void DrawLabel(CScenePinSlot& slot);
  // Slots freed, the layer hidden.
  void Term();

  const CScenePinSlot& GetSlot(u32 n) const { return m_slots[n]; }
  u32 CountUsed() const;
  const CMenuObject& GetBase() const { return m_base; }
  u32 GetMapValue() const { return m_mapValue; }

 private:
  CScenePinSlot* FreeSlot();
  // The slot's screen point; false when it is not on the screen.
  bool ScreenPoint(const CScenePinSlot& slot, f32 out[2]) const;

  CScenePinSlot m_slots[kSlotCount];
  CScenePinLayerPage m_base;
  ISceneMapView* m_view = nullptr;
  u32 m_mapValue = 0;
};

// u16 field 52 of the war record (its map value); 0 without the record.
u32 GetWarRecordMapValue(u32 war);
