#pragma once
// The battle's characters as the model list of the model draw-list set.
// Each view collection takes the shown parts of every drawn model set the
// pools hold, read from the sets' draw-side view blocks, nearest set first;
// each part goes to the lists as one model whose mesh group is the part's
// kind-0 group, skinned from the joint matrices its set shares. A set that
// casts shadows (flags bit 11) gives each part as its one shadow part, unless
// the set is out of the view's near range.
//
// Calling order (main thread, after the model update has synced): the
// draw-list set's collection calls SortByDistance, which gathers; the models
// stay valid until the next gather or Clear.
#include <cassert>

#include "game/battle/model/model_pools.h"
#include "game/render/model_draw_list.h"
#include "game/render/model_draw_list_set.h"

class CCharaPartDrawModel final : public IDrawModel {
 public:
  CCharaPartDrawModel() = default;
  CCharaPartDrawModel(const CCharaPartDrawModel&) = delete;
  CCharaPartDrawModel& operator=(const CCharaPartDrawModel&) = delete;

  // Takes part `index` of the set as it is drawn in view `view`.
  void Set(const CCharaModelSet& set, u32 index, u32 view);

  u32 HideFlags() const override { return 0; }
  u32 LayerMask() const override { return m_layerMask; }
  bool HasModelData() const override { return m_mesh.group != nullptr; }
  u32 DrawFlags() const override { return m_drawFlags; }
  u32 ViewFlags(u32 view, bool current) const override;
  void ChangeViewFlags(u32, u32, bool) override {}
  const f32* Colour(u32) const override { return m_colour; }
  f32 Depth(u32) const override { return m_depth; }
  f32 ShadowDepth(u32) const override { return m_depth; }
  f32 DrawDistance(u32) const override { return 0.0f; }
  // A set's fade shows in its colour's opacity, never as a detail change.
  f32 Fade(u32, u32) const override { return 1.0f; }
  void SetTranslucentInView(u32) override {}
  SModelTransition* Transition(u32) override { return &m_transition; }
  void RefreshSlotOffsets(u32) override {}
  u32 ShadowPartCount() const override { return m_mesh.group ? 1u : 0u; }
  u32 ShadowPartMask() const override { return 1; }
  void GetBounds(orgl::S_FLOAT_VECTOR4* min, orgl::S_FLOAT_VECTOR4* max,
                 const orgl::S_FLOAT_MATRIX44** transform) const override;
  u32 MeshGroupCount() const override { return 1; }
  bool MeshGroup(u32 i, SDrawModelMesh* out) const override;
  bool ShadowPart(u32 i, SDrawModelMesh* out) const override { return MeshGroup(i, out); }
  IDrawModel* Next() const override { return m_next; }

  // Drawn as it stands: opaque white on every layer, never blended, casting
  // no shadow.
  void SetSolo();

  const SDrawMesh& Mesh() const { return m_mesh; }
  const CGameCharaModel* Part() const { return m_part; }

 private:
  friend class CCharaDrawModelList;
  const CGameCharaModel* m_part = nullptr;
  const CCharaModelSet* m_set = nullptr;
  SDrawMesh m_mesh;
  f32 m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  f32 m_depth = 0.0f;
  u32 m_layerMask = 0;
  u32 m_drawFlags = kDrawInViews;
  u32 m_blockState = 0;  // the set's draw-side view block state word
  bool m_faded = false;
  SModelTransition m_transition;
  CCharaPartDrawModel* m_next = nullptr;
};

class CCharaDrawModelList final : public IDrawModelList {
 public:
  static constexpr u32 kMaxModels = 4096;

  CCharaDrawModelList() = default;
  CCharaDrawModelList(const CCharaDrawModelList&) = delete;
  CCharaDrawModelList& operator=(const CCharaDrawModelList&) = delete;

  // The pools read; null (the default) reads g_pModelPoolSet.
  void SetPools(const CModelPoolSet* pools) { m_pools = pools; }
  // While set, gathers only `set`, drawn on its own outside the battle's
  // views (a portrait): every part with model data, opaque and white on
  // every layer, whatever its draw flags and view block say; a set without
  // joint matrices gathers nothing. Null goes back to the pools.
  void SetSolo(const CCharaModelSet* set) { m_solo = set; }
  const CCharaModelSet* Solo() const { return m_solo; }

  // Gathers the view's models, nearest set first.
  void SortByDistance(u32 view) override;
  IDrawModel* First() const override { return m_count ? &m_models[0] : nullptr; }
  u32 VisibleLayerMask() const override { return m_visibleLayers; }
  void SetVisibleLayerMask(u32 mask) { m_visibleLayers = mask; }

  // Forgets the gathered models (their sets may be released after this).
  void Clear() { m_count = 0; }
  u32 Count() const { return m_count; }
  // Parts that did not fit in the last gather.
  u32 Dropped() const { return m_dropped; }
  const CCharaPartDrawModel& Model(u32 i) const {
    assert(i < m_count);
    return m_models[i];
  }

 private:
  void GatherSolo(u32 view);

  const CModelPoolSet* m_pools = nullptr;
  const CCharaModelSet* m_solo = nullptr;
  u32 m_visibleLayers = ~0u;
  u32 m_count = 0;
  u32 m_dropped = 0;
  mutable CCharaPartDrawModel m_models[kMaxModels];
};

// Whether a model set is drawn in view `view` this frame: taken for drawing
// (flags bit 0), not excluded, with joint matrices, and not culled in the
// view by its draw-side block.
[[nodiscard]] bool IsModelSetDrawnInView(const CCharaModelSet& set, u32 view);
