/*
 * Draws the entries of finished lists, each list kind under its own render state. A draw saves the
 * cull mode, alpha function and material-remap switch, applies the list's state fields, sends the
 * opaque range and then the translucent one through DrawRange, and puts the saved values back.
 * Stencil state is reset to fixed values rather than saved, and blend, depth-write and
 * colour-write state stay as the draw left them. The cascade set forwards each call to all its
 * lists, and the functions at the end let a scene call a list through a plain integer argument.
 */
#include "game/render/model_draw_list_kinds.h"

#include <cassert>

#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/scene/scene.h"

namespace {

orgl::CDX11SynergisticGraphicsContext* ContextOf(orgl::CScene* scene) { return scene->m_device; }

// The compare function is touched only when the test is on, which is why callers put it back under
// the same condition. Alpha equal to the reference fails the test.
void SetAlphaTest(orgl::CDX11SynergisticGraphicsContext* c, u32 alphaTest, u32 reference) {
  c->SetAlphaTest(alphaTest != 0);
  if (alphaTest) c->SetAlphaTestFunc(orgl::kCompareGreater, reference);
}

void SetColourWrite(orgl::CDX11SynergisticGraphicsContext* c, bool alpha) { c->SetColorWriteBits(0, 7, alpha); }

// Draws a range with the given pass kind; true when it held entries.
bool DrawRange(orgl::CScene* scene, SDrawRange range, SDrawContext* context, u32 passKind, bool alternate) {
  // An empty range leaves the context alone, and the false result tells the caller that no scene
  // shader needs ending on its account.
  if (range.count == 0) return false;
  context->passKind = passKind;
  if (alternate)
    DrawListEntriesAlternate(scene, range.count, range.first, context);
  else
    DrawListEntries(scene, range.count, range.first, context);
  return true;
}

// Keeps the scene root's material-remap switch across a draw operation.
struct SRemapScope {
  // Has to be constructed before ApplyStencilAndCull overwrites the switch. The destructor runs
  // after Restore, so EndSceneShader still sees the list's own remap mode.
  SRemapScope() : saved(g_DrawListSceneRoot.materialRemap) {}
  ~SRemapScope() { g_DrawListSceneRoot.materialRemap = saved; }
  SRemapScope(const SRemapScope&) = delete;
  SRemapScope& operator=(const SRemapScope&) = delete;
  u32 saved;
};

}  // namespace

// Also turns the depth test on and writes the global remap switch. Callers must already hold an
// SRemapScope and the saved cull mode.
void CModelStateDrawList::ApplyStencilAndCull(orgl::CScene* scene) const {
  orgl::CDX11SynergisticGraphicsContext* c = ContextOf(scene);
  c->SetStencilEnable(stencilEnable != 0);
  c->SetStencilWriteMask(stencilWriteMask);
  c->SetStencilFunc(stencilFunc, stencilRef, stencilReadMask);
  c->SetStencilOps(stencilFailOp, stencilDepthFailOp, stencilPassOp);
  c->SetCullMode(cullMode);
  c->SetDepthTest(true);
  g_DrawListSceneRoot.materialRemap = remapMode;
}

void CModelStateDrawList::Restore(orgl::CScene* scene, u32 savedCull, bool drew) {
  // The shader is ended only if something was drawn, and before any state is changed back.
  if (drew) EndSceneShader(scene);
  orgl::CDX11SynergisticGraphicsContext* c = ContextOf(scene);
  c->SetCullMode(savedCull);
  c->SetStencilEnable(false);
  c->SetStencilWriteMask(255);
  c->SetStencilFunc(orgl::kCompareAlways, 255, 255);
  c->SetStencilOps(0, 0, 0);
}

// Draws both ranges in one go, both with pass kind 0, unlike DrawTranslucent, which uses kind 1.
// The list must have been closed by End, as its entries are not placed before that.
void CModelStateDrawList::Draw(orgl::CScene* scene) {
  assert(!IsOpen());
  orgl::CDX11SynergisticGraphicsContext* c = ContextOf(scene);
  const u32 savedCull = c->GetCullMode();
  const SRemapScope remap;
  const u32 savedFunc = c->GetAlphaFunc(), savedRef = c->GetAlphaRef();
  const SDrawRange opaque = OpaqueRange(*this), translucent = TranslucentRange(*this);
  bool drew = false;
  if (opaque.count) {
    SetColourWrite(c, alphaWrite != 0);
    c->SetDepthTest(true);
    c->SetDepthWrite(depthWrite != 0);
    ApplyStencilAndCull(scene);
    SetAlphaTest(c, alphaTest, opaqueAlphaRef);
    c->SetBlendEnable(0, false);
    drew |= DrawRange(scene, opaque, &m_context, 0, false);
  }
  if (translucent.count) {
    // Colour write, depth write, stencil and cull are still set from the opaque range if there was
    // one; only alpha reference and blending differ between the two.
    if (!opaque.count) {
      SetColourWrite(c, alphaWrite != 0);
      c->SetDepthWrite(depthWrite != 0);
      ApplyStencilAndCull(scene);
    }
    SetAlphaTest(c, alphaTest, translucentAlphaRef);
    c->SetBlendEnable(0, true);
    c->SetBlendFunction(blendWord);
    drew |= DrawRange(scene, translucent, &m_context, 0, false);
  }
  if (alphaTest) c->SetAlphaTestFunc(savedFunc, savedRef);
  // Runs even if both ranges were empty, so the stencil test is off after every call.
  Restore(scene, savedCull, drew);
}

// Shared body of DrawOpaque and DrawTranslucent, for scenes that draw the two ranges in separate
// passes. The flag picks the alpha reference, blending and the pass kind.
void CModelStateDrawList::DrawStatePass(orgl::CScene* scene, const SDrawRange& range, bool translucent) {
  if (!range.count) return;
  orgl::CDX11SynergisticGraphicsContext* c = ContextOf(scene);
  const u32 savedCull = c->GetCullMode();
  const SRemapScope remap;
  const u32 savedFunc = c->GetAlphaFunc(), savedRef = c->GetAlphaRef();
  ApplyStencilAndCull(scene);
  SetColourWrite(c, alphaWrite != 0);
  c->SetDepthWrite(depthWrite != 0);
  SetAlphaTest(c, alphaTest, translucent ? translucentAlphaRef : opaqueAlphaRef);
  c->SetBlendEnable(0, translucent);
  if (translucent) c->SetBlendFunction(blendWord);
  DrawRange(scene, range, &m_context, translucent ? 1 : 0, false);
  if (alphaTest) c->SetAlphaTestFunc(savedFunc, savedRef);
  // The early return has ruled out an empty range, so a draw took place.
  Restore(scene, savedCull, true);
}

void CModelStateDrawList::DrawOpaque(orgl::CScene* scene) { DrawStatePass(scene, OpaqueRange(*this), false); }

void CModelStateDrawList::DrawTranslucent(orgl::CScene* scene) {
  DrawStatePass(scene, TranslucentRange(*this), true);
}

// Draws the opaque range through DrawListEntriesAlternate. Depth write is forced on whatever
// depthWrite says, and the colour write bits stay as the caller set them.
void CModelStateDrawList::DrawOpaqueAlternate(orgl::CScene* scene) {
  orgl::CDX11SynergisticGraphicsContext* c = ContextOf(scene);
  const u32 savedCull = c->GetCullMode();
  const SRemapScope remap;
  const u32 savedFunc = c->GetAlphaFunc(), savedRef = c->GetAlphaRef();
  const SDrawRange opaque = OpaqueRange(*this);
  bool drew = false;
  if (opaque.count) {
    ApplyStencilAndCull(scene);
    c->SetDepthWrite(true);
    SetAlphaTest(c, alphaTest, opaqueAlphaRef);
    c->SetBlendEnable(0, false);
    drew = DrawRange(scene, opaque, &m_context, 0, true);
    if (alphaTest) c->SetAlphaTestFunc(savedFunc, savedRef);
  }
  Restore(scene, savedCull, drew);
}

// Opaque entries in such a list are not drawn here. The alpha test and depth write are on
// regardless of the list's alphaTest and depthWrite fields.
void CTranslucentDrawList::Draw(orgl::CScene* scene) {
  const SDrawRange translucent = TranslucentRange(*this);
  if (!translucent.count) return;
  orgl::CDX11SynergisticGraphicsContext* c = ContextOf(scene);
  const u32 savedCull = c->GetCullMode();
  const SRemapScope remap;
  const u32 savedFunc = c->GetAlphaFunc(), savedRef = c->GetAlphaRef();
  SetColourWrite(c, alphaWrite != 0);
  c->SetAlphaTest(true);
  c->SetAlphaTestFunc(orgl::kCompareGreater, translucentAlphaRef);
  c->SetBlendEnable(0, true);
  c->SetBlendFunction(blendWord);
  c->SetDepthWrite(true);
  ApplyStencilAndCull(scene);
  DrawRange(scene, translucent, &m_context, 1, false);
  // Unconditional, unlike in the other kinds, because the compare function was changed whatever
  // alphaTest holds.
  c->SetAlphaTestFunc(savedFunc, savedRef);
  Restore(scene, savedCull, true);
}

void CBlendedDrawList::Draw(orgl::CScene* scene) {
  const SDrawRange opaque = OpaqueRange(*this), translucent = TranslucentRange(*this);
  if (!opaque.count && !translucent.count) return;
  orgl::CDX11SynergisticGraphicsContext* c = ContextOf(scene);
  const u32 savedCull = c->GetCullMode();
  const SRemapScope remap;
  const u32 savedFunc = c->GetAlphaFunc(), savedRef = c->GetAlphaRef();
  // Both ranges are blended with the same blend word; only the alpha reference and the pass kind
  // tell them apart.
  const struct {
    SDrawRange range;
    u32 reference, passKind;
  } ranges[] = {{opaque, opaqueAlphaRef, 0}, {translucent, translucentAlphaRef, 1}};
  for (const auto& r : ranges) {
    if (!r.range.count) continue;
    SetColourWrite(c, alphaWrite != 0);
    SetAlphaTest(c, alphaTest, r.reference);
    c->SetBlendEnable(0, true);
    c->SetBlendFunction(blendWord);
    c->SetDepthWrite(true);
    ApplyStencilAndCull(scene);
    DrawRange(scene, r.range, &m_context, r.passKind, false);
  }
  if (alphaTest) c->SetAlphaTestFunc(savedFunc, savedRef);
  Restore(scene, savedCull, true);
}

// Neither range is blended, and both use pass kind 0. The stencil test is switched off at the
// start and its other settings are never touched, so this kind does without Restore.
void CCascadeDrawList::Draw(orgl::CScene* scene) {
  orgl::CDX11SynergisticGraphicsContext* c = ContextOf(scene);
  const u32 savedCull = c->GetCullMode();
  const SRemapScope remap;
  const u32 savedFunc = c->GetAlphaFunc(), savedRef = c->GetAlphaRef();
  c->SetColorWriteBits(0, 7, true);
  c->SetBlendEnable(0, false);
  c->SetAlphaTest(alphaTest != 0);
  c->SetDepthTest(true);
  c->SetDepthWrite(depthWrite != 0);
  c->SetCullMode(cullMode);
  c->SetStencilEnable(false);
  g_DrawListSceneRoot.materialRemap = remapMode;
  bool drew = false;
  if (alphaTest) c->SetAlphaTestFunc(orgl::kCompareGreater, opaqueAlphaRef);
  drew |= DrawRange(scene, OpaqueRange(*this), &m_context, 0, false);
  // The translucent range needs its own reference even without blending, since the alpha test
  // alone decides which of its pixels are kept.
  if (alphaTest) c->SetAlphaTestFunc(orgl::kCompareGreater, translucentAlphaRef);
  drew |= DrawRange(scene, TranslucentRange(*this), &m_context, 0, false);
  if (drew) EndSceneShader(scene);
  if (alphaTest) c->SetAlphaTestFunc(savedFunc, savedRef);
  c->SetCullMode(savedCull);
}

// All lists take their records from the same stack. Stopping at a failure leaves the earlier lists
// open; calling End on the set closes them and passes over those that never opened.
bool CCascadeDrawListSet::Begin(CDrawWordStack* stack) {
  for (CCascadeDrawList& list : lists)
    if (!list.Begin(stack)) return false;
  return true;
}

// Lists are ended in array order, so where they share an instance source, each list's ranges
// follow those of the lists before it.
void CCascadeDrawListSet::End(bool translucentByDepthOnly, bool sortWithinBucket, bool singleInstanceTranslucent) {
  for (CCascadeDrawList& list : lists) list.End(translucentByDepthOnly, sortWithinBucket, singleInstanceTranslucent);
}

// The sizes apply to each list, not to the set as a whole. After a failure the earlier lists keep
// their blocks until ReleaseBuffers or another attempt, which frees them first.
bool CCascadeDrawListSet::AllocateBuffers(orgl::IMemoryAllocator* allocator, u32 buckets, u32 entries,
                                          u32 instances) {
  for (CCascadeDrawList& list : lists)
    if (!list.AllocateBuffers(allocator, buckets, entries, instances)) return false;
  return true;
}

void CCascadeDrawListSet::ReleaseBuffers() {
  for (CCascadeDrawList& list : lists) list.ReleaseBuffers();
}

namespace {
// The integer must come from a CModelStateDrawList pointer, as reinterpret_cast makes no
// adjustment for another base type. The list has to stay alive until the scene has made the call.
CModelStateDrawList* ListOf(u64 argument) { return reinterpret_cast<CModelStateDrawList*>(argument); }
}  // namespace

void CallDrawListDraw(orgl::CScene* scene, u64 list) { ListOf(list)->Draw(scene); }
void CallDrawListDrawTranslucent(orgl::CScene* scene, u64 list) { ListOf(list)->DrawTranslucent(scene); }
void CallDrawListDrawOpaqueAlternate(orgl::CScene* scene, u64 list) { ListOf(list)->DrawOpaqueAlternate(scene); }
