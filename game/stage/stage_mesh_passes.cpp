/*
 * Wraps the stage's list draws in the render states of their pass. Each entry point sets the
 * states, calls the list draws through IStageMeshLists, and then puts the alpha test back as it
 * was; passes that touched the stencil leave it disabled with fixed values. The same StencilUse
 * has to go to the set-up and to the restore.
 */
#include "game/stage/stage_mesh_passes.h"

#include <cassert>

namespace {

constexpr u32 kCompareLessEqual = 3, kCompareGreater = 4, kCompareGreaterEqual = 6, kCompareAlways = 7;
constexpr u32 kStencilOpKeep = 0, kStencilOpReplace = 2;
constexpr u32 kFillSolid = 3;
constexpr u32 kCullFront = 2;
constexpr u32 kAlphaRefOpaque = 128;

enum class StencilUse { kOn, kOff, kUnchanged };

// What a pass changes of the alpha test, put back afterwards.
struct SavedAlpha {
  bool test;
  u32 func;
  u32 ref;
};

// The alpha state is read before it is overwritten, and it is all that the caller gets back. Fill,
// depth, colour write and blend states stay as set here, so a later pass must set its own.
SavedAlpha SetPassStates(orgl::CDX11SynergisticGraphicsContext* c, u32 depthFunc, u32 alphaRef, bool blend,
                         StencilUse stencil) {
  const SavedAlpha saved{c->GetAlphaTest(), c->GetAlphaFunc(), c->GetAlphaRef()};
  c->SetFillMode(kFillSolid);
  c->SetDepthTest(true);
  c->SetDepthWrite(true);
  c->SetDepthFunc(depthFunc);
  c->SetColorWriteBits(0, 7, true);
  c->SetAlphaTest(true);
  // The compare is strict: with reference 128 an alpha of 128 is dropped and 129 is drawn.
  c->SetAlphaTestFunc(kCompareGreater, alphaRef);
  c->SetBlendEnable(0, blend);
  if (blend) c->SetBlendFunction(kStageBlendedBlendWord);
  if (stencil == StencilUse::kOn) {
    c->SetStencilEnable(true);
    c->SetStencilFunc(kCompareAlways, kStageStencilRef, 255);
    c->SetStencilOps(kStencilOpKeep, kStencilOpKeep, kStencilOpReplace);
    c->SetStencilWriteMask(255);
  } else if (stencil == StencilUse::kOff) {
    c->SetStencilEnable(false);
  }
  return saved;
}

void RestorePassStates(orgl::CDX11SynergisticGraphicsContext* c, const SavedAlpha& saved, StencilUse stencil) {
  c->SetAlphaTest(saved.test);
  c->SetAlphaTestFunc(saved.func, saved.ref);
  // A pass that left the stencil alone must not reset it here, or it would destroy the state its
  // caller had set.
  if (stencil == StencilUse::kUnchanged) return;
  c->SetStencilEnable(false);
  c->SetStencilFunc(kCompareAlways, 255, 255);
  c->SetStencilOps(kStencilOpKeep, kStencilOpKeep, kStencilOpKeep);
  c->SetStencilWriteMask(255);
}

u32 ViewDepthFunc(bool greaterDepth) { return greaterDepth ? kCompareGreaterEqual : kCompareLessEqual; }

}  // namespace

void DrawStageOpaqueLists(orgl::CDX11SynergisticGraphicsContext* c, bool greaterDepth, IStageMeshLists* lists) {
  assert(c && lists);
  const SavedAlpha saved = SetPassStates(c, ViewDepthFunc(greaterDepth), kAlphaRefOpaque, false, StencilUse::kOn);
  lists->DrawMeshList(kStageOpaqueList0);
  lists->DrawMeshList(kStageOpaqueList1);
  RestorePassStates(c, saved, StencilUse::kOn);
}

void DrawStageList3(orgl::CDX11SynergisticGraphicsContext* c, bool greaterDepth, IStageMeshLists* lists) {
  assert(c && lists);
  const SavedAlpha saved = SetPassStates(c, ViewDepthFunc(greaterDepth), kAlphaRefOpaque, false, StencilUse::kOn);
  lists->DrawMeshList(kStageList3);
  RestorePassStates(c, saved, StencilUse::kOn);
}

void DrawStageBlendedList(orgl::CDX11SynergisticGraphicsContext* c, bool greaterDepth, IStageMeshLists* lists) {
  assert(c && lists);
  // Reference 0 drops only pixels whose alpha is zero; the rest are blended, and depth is still
  // written.
  const SavedAlpha saved = SetPassStates(c, ViewDepthFunc(greaterDepth), 0, true, StencilUse::kOff);
  lists->DrawMeshList(kStageBlendedList);
  RestorePassStates(c, saved, StencilUse::kOff);
}

void DrawStageMaskedList(orgl::CDX11SynergisticGraphicsContext* c, IStageMeshLists* lists) {
  assert(c && lists);
  const SavedAlpha saved = SetPassStates(c, kCompareLessEqual, kAlphaRefOpaque, false, StencilUse::kUnchanged);
  lists->DrawMeshListMasked(kStageMaskedList);
  RestorePassStates(c, saved, StencilUse::kUnchanged);
}

void DrawStageShadowCascade(orgl::CDX11SynergisticGraphicsContext* c, u32 cascade, IStageMeshLists* lists) {
  assert(c && lists);
  const SavedAlpha saved = SetPassStates(c, kCompareLessEqual, kAlphaRefOpaque, false, StencilUse::kOff);
  // Set after the common states, which do not include the cull mode; RestorePassStates does not
  // put it back either.
  c->SetCullMode(kCullFront);
  lists->DrawShadowList(cascade, kStageShadowList);
  RestorePassStates(c, saved, StencilUse::kOff);
}
