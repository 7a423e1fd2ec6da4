#pragma once
// The characters' draw passes of one view: the drawn model sets the pools
// hold, nearest first, submit themselves into the view's character draw
// lists, and each list hands its entries on to the render list it feeds
// (the model draw-list set's opaque, translucent, blended and cascade
// lists of the view). A set shows in the two-list pass (its parts' opaque
// meshes to the opaque list, the translucent ones to the translucent list)
// or, while it fades in view 0, in the single-list translucent pass; a set
// casting shadows in the view gives its second instances to the cascades
// the shadow mapper names.
//
// Calling order (main thread, after the model update has synced): the
// draw-list set opens the view's lists (CollectShadowCasters), Collect
// submits, ClearCascadeLists closes; the entries stay valid until the
// view's next Collect or Forget.
#include <memory>

#include "game/battle/model/model_pools.h"
#include "game/render/model_draw_list_set.h"

namespace orgl {
class CShadowMapper;
}  // namespace orgl

class CCharaViewPasses {
 public:
  static constexpr u32 kPartEntries = 3072;  // each of the two-list pass's lists
  static constexpr u32 kBlendedEntries = 1024;
  static constexpr u32 kShadowEntries = 1024;  // each cascade
  static constexpr u32 kCascades = CCascadeDrawListSet::kLists;

  explicit CCharaViewPasses(u32 view);
  CCharaViewPasses(const CCharaViewPasses&) = delete;
  CCharaViewPasses& operator=(const CCharaViewPasses&) = delete;

  // The view's passes over the pools' drawn sets into `lists` (the view's
  // render lists, open). The mapper (null: no shadows) names each caster's
  // cascades; at most `casterLimit` sets cast, the nearest first.
  void Collect(const CModelPoolSet& pools, CModelDrawListSet::SView& lists, orgl::CShadowMapper* mapper,
               u32 casterLimit);
  // One set drawn on its own (a portrait): every part from the first drawn
  // one, opaque white, whatever its flags and view block say; no shadow.
  // Nothing for a set without joint matrices.
  void CollectSolo(CCharaModelSet& set, CModelDrawListSet::SView& lists);
  // Forgets the entries (their sets may be released after this).
  void Forget();

  u32 View() const { return m_view; }
  const CCharaDrawList& Opaque() const { return m_opaque; }
  const CCharaDrawList& Translucent() const { return m_translucent; }
  const CCharaDrawList& Blended() const { return m_blended; }
  const CCharaDrawList& Cascade(u32 i) const { return m_cascades[i < kCascades ? i : 0]; }
  // The sets the last collection drew, and those that cast.
  u32 SetsDrawn() const { return m_setsDrawn; }
  u32 SetsCasting() const { return m_setsCasting; }
  // The parts the last collection submitted (each once, whichever pass).
  u32 PartsSubmitted() const { return m_opaque.Count() + m_blended.Count(); }
  // Of those, the parts with a mesh group to draw.
  u32 PartsWithMeshes() const;
  // Entries a full list dropped in the last collection.
  u32 Dropped() const;

 private:
  void Begin(CModelDrawListSet::SView* lists);

  u32 m_view;
  std::unique_ptr<SCharaDrawEntry[]> m_entries;
  CCharaDrawList m_opaque, m_translucent, m_blended;
  CCharaDrawList m_cascades[kCascades];
  u32 m_setsDrawn = 0;
  u32 m_setsCasting = 0;
};

// Whether a model set is drawn in view `view` this frame: taken for drawing
// (flags bit 0), not excluded, with joint matrices, not culled in the view
// by its draw-side block, and not faded out there.
[[nodiscard]] bool IsModelSetDrawnInView(const CCharaModelSet& set, u32 view);
