#include "game/session/adapters/war_map_pages.h"

#include "game/menu/battleentry/war_map_pages.h"

namespace adapters {

namespace {

class CWarMapPagesAdapter final : public IEventWarMapPages {
 public:
  bool IsPageHidden() override { return page.IsHidden(); }
  bool IsPageOpening() override { return page.IsOpening(); }
  void OpenPage() override { page.Open(); }
  void ShowPage() override { page.Show(); }
  void SetPageParam(u32 id, u32 value) override { page.SetParam(id, value); }
  void InitPinLayer(u32 mapValue) override { layer.Setup(mapValue); }
  void SetPlate(u32 personA, u32 valueA, u32 personB, u32 valueB) override {
    layer.SetPlate(personA, valueA, personB, valueB);
  }
  // The plate fades with the layer's page; it does not slide of its own.
  void DrawPinLayer(u8 alpha, u32 drawLayer) override { layer.DrawAt(drawLayer, 0.0f, alpha); }
  // One widget serves every slot: placed, then drawn at the slot's alpha.
  void DrawPin(u32 id, u32 mode, f32 x, f32 y, u8 alpha, u32 drawLayer) override {
    pin.Place(x, y, id, mode);
    pin.DrawAt(drawLayer, alpha);
  }

  CWarMapPage page;
  CWarMapPinLayer layer;
  CWarMapPin pin;
};

CWarMapPagesAdapter& Pages() {
  static CWarMapPagesAdapter pages;
  return pages;
}

}  // namespace

IEventWarMapPages* WarMapPages() { return &Pages(); }
CWarMapPage& WarMapPage() { return Pages().page; }
CWarMapPinLayer& WarMapPinLayer() { return Pages().layer; }

}  // namespace adapters
