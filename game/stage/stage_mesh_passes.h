#pragma once
// The render states of the stage's five mesh passes around their list
// draws, and the restore after each. The lists themselves are drawn through
// IStageMeshLists (the stage mesh list draw).
#include "engine/gfx/recording_context.h"

// Draw lists of the stage's per-view set that the passes draw.
constexpr u32 kStageOpaqueList0 = 0;
constexpr u32 kStageOpaqueList1 = 1;
constexpr u32 kStageList3 = 3;
constexpr u32 kStageBlendedList = 5;
constexpr u32 kStageShadowList = 7;
constexpr u32 kStageMaskedList = 8;

constexpr u32 kStageStencilRef = 20;
constexpr u32 kStageBlendedBlendWord = 0x554400;

class IStageMeshLists {
 public:
  virtual ~IStageMeshLists() = default;
  // Every item of the list in the pass's bank.
  virtual void DrawMeshList(u32 list) = 0;
  // Only the items that belong to the masked bank.
  virtual void DrawMeshListMasked(u32 list) = 0;
  // Only the items drawn into the cascade.
  virtual void DrawShadowList(u32 cascade, u32 list) = 0;
};

// Lists 0 and 1, stencilled with reference 20; depth function 6 when the
// view draws with the greater-equal depth (`greaterDepth`), else 3.
void DrawStageOpaqueLists(orgl::CDX11SynergisticGraphicsContext* c, bool greaterDepth, IStageMeshLists* lists);
void DrawStageList3(orgl::CDX11SynergisticGraphicsContext* c, bool greaterDepth, IStageMeshLists* lists);
// List 5 blended (0x554400 on every target), alpha reference 0, no stencil.
void DrawStageBlendedList(orgl::CDX11SynergisticGraphicsContext* c, bool greaterDepth, IStageMeshLists* lists);
// List 8's masked items, depth function 3; the stencil stays as it is.
void DrawStageMaskedList(orgl::CDX11SynergisticGraphicsContext* c, IStageMeshLists* lists);
// List 7's items of the cascade, depth function 3, cull mode 2, no stencil.
void DrawStageShadowCascade(orgl::CDX11SynergisticGraphicsContext* c, u32 cascade, IStageMeshLists* lists);
