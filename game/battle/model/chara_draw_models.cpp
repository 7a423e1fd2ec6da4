/*
 * Turns the character model sets held by the pools into one view's chain of drawable parts. A
 * gather empties the list, filters the sets and sorts them by depth, then fills a fixed array of
 * part models and links them in that order; a solo set bypasses both the filter and the sort. Each
 * part model copies the set's colour, depth and state at that moment but keeps pointers to the
 * set, the part and the joints, so these must outlive the gathered list.
 */
#include "game/battle/model/chara_draw_models.h"

#include "game/battle/model/chara_model.h"

bool IsModelSetDrawnInView(const CCharaModelSet& set, u32 view) {
  assert(view < 2);
  if (!(set.flags & kModelSetDrawn) || (set.stateBits & kModelSetStateExcluded)) return false;
  if (!set.poseView.jointMatrices || !set.poseView.jointCount) return false;
  return !(set.DrawBlock().state & ViewCulled(view));
}

void CCharaPartDrawModel::Set(const CCharaModelSet& set, u32 index, u32 view) {
  assert(index < CCharaModelSet::kMaxParts && set.parts[index] && view < 2);
  const CGameCharaModel& part = *set.parts[index];
  const SCharaViewBlock& block = set.DrawBlock();
  m_set = &set;
  m_part = &part;
  // Slots are reused by later gathers. A last model that kept its old link would lead the walk on
  // into parts of an earlier gather.
  m_next = nullptr;
  m_layerMask = set.layerMask;
  m_drawFlags = kDrawInViews | ((set.flags & kModelSetNearRange) ? u32{kDrawCastsShadow} : 0u);
  m_blockState = block.state;
  m_depth = block.depth[view];
  // The view-0 faded bit sends the set's parts to the blended list.
  m_faded = (block.state & ViewFaded(0)) != 0;
  const orgl::S_FLOAT_VECTOR4& c = block.colour[view];
  m_colour[0] = c.x;
  m_colour[1] = c.y;
  m_colour[2] = c.z;
  m_colour[3] = c.w;

  m_mesh = SDrawMesh{};
  m_mesh.group = orgl::GetObjectGroup(part);
  m_mesh.model = &part;
  // Every part is skinned from the joints its set shares; an index of the
  // body's skeleton names the same joints.
  const orgl::S_FLOAT_MATRIX44* joints = part.jointMatrices ? part.jointMatrices : set.poseView.jointMatrices;
  // The count is the set's even when the part brings its own matrices, so those must cover as many
  // joints.
  const u32 jointCount = set.poseView.jointCount;
  m_mesh.groupCount = jointCount;
  m_mesh.meshData[0] = m_mesh.meshData[1] = reinterpret_cast<u64>(joints);
  m_mesh.boneCounts[0] = m_mesh.boneCounts[1] = jointCount;
  m_mesh.tintIndex = part.tintIndex;
  m_mesh.tintScale = part.tintScale;
  m_mesh.colourControllerIndex = part.colourPair;
  m_mesh.controllerKey = part.colourPair;
  m_mesh.materialIndex = part.rmIndex;
}

// Overrides values that Set copies from the set, so it must run after Set. With the block state
// zeroed and the faded mark cleared, ViewFlags returns no flags.
void CCharaPartDrawModel::SetSolo() {
  for (f32& c : m_colour) c = 1.0f;
  m_layerMask = ~0u;
  m_drawFlags = kDrawInViews;
  m_blockState = 0;
  m_faded = false;
  m_depth = 0.0f;
}

// Only view 0 can get the blended flag; a fade never sets it for view 1.
u32 CCharaPartDrawModel::ViewFlags(u32 view, bool) const {
  u32 flags = view == 0 && m_faded ? u32{kViewBlended} : 0u;
  // Beyond the near range a set casts no shadow in that view.
  if (view < 2 && (m_blockState & ViewOutOfNearRange(view))) flags |= kViewNoShadow;
  return flags;
}

void CCharaPartDrawModel::GetBounds(orgl::S_FLOAT_VECTOR4* min, orgl::S_FLOAT_VECTOR4* max,
                                    const orgl::S_FLOAT_MATRIX44** transform) const {
  *min = m_set ? m_set->boxMin : orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  *max = m_set ? m_set->boxMax : orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  *transform = m_set ? &m_set->DrawBlock().culling : nullptr;
}

bool CCharaPartDrawModel::MeshGroup(u32 i, SDrawModelMesh* out) const {
  if (i != 0 || !m_mesh.group) return false;
  *out = SDrawModelMesh{};
  out->mesh = &m_mesh;
  return true;
}

void CCharaDrawModelList::SortByDistance(u32 view) {
  assert(view < 2);
  m_count = 0;
  m_dropped = 0;
  if (m_solo) {
    GatherSolo(view);
    return;
  }
  const CModelPoolSet* pools = m_pools ? m_pools : g_pModelPoolSet;
  if (!pools) return;
  // The drawn sets in take order, then nearest first by their draw depth.
  SCharaModelSetList sets;
  // The chain runs through the sets' own link fields, so each gather overwrites the links of the
  // one before.
  for (SPooledModelSet* slot = pools->GetActiveModelSets(); slot; slot = slot->next) {
    CCharaModelSet& set = slot->set;
    if (!IsModelSetDrawnInView(set, view)) continue;
    set.listPrev = sets.tail;
    set.listNext = nullptr;
    if (sets.tail)
      sets.tail->listNext = &set;
    else
      sets.head = &set;
    sets.tail = &set;
  }
  CCharaModelSet::SortByDepth(&sets, view);
  CCharaPartDrawModel* previous = nullptr;
  for (CCharaModelSet* set = sets.head; set; set = set->listNext) {
    set->RefreshPartKeys();
    const u32 shown = set->DrawBlock().partMask;
    const u32 parts = set->partCount < CCharaModelSet::kMaxParts ? set->partCount : CCharaModelSet::kMaxParts;
    for (u32 i = set->firstDrawnPart; i < parts; ++i) {
      if (!(shown & (1u << i)) || !set->parts[i] || !set->parts[i]->modelData) continue;
      // Going on instead of stopping keeps the dropped count exact: 4100 drawable parts leave 4
      // dropped, and they belong to the farthest sets because the nearest were placed first.
      if (m_count == kMaxModels) {
        ++m_dropped;
        continue;
      }
      CCharaPartDrawModel& model = m_models[m_count++];
      model.Set(*set, i, view);
      if (previous) previous->m_next = &model;
      previous = &model;
    }
  }
}

void CCharaDrawModelList::GatherSolo(u32 view) {
  const CCharaModelSet& set = *m_solo;
  if (!set.poseView.jointMatrices || !set.poseView.jointCount) return;
  const u32 parts = set.partCount < CCharaModelSet::kMaxParts ? set.partCount : CCharaModelSet::kMaxParts;
  CCharaPartDrawModel* previous = nullptr;
  for (u32 i = set.firstDrawnPart; i < parts; ++i) {
    if (!set.parts[i] || !set.parts[i]->modelData) continue;
    // There is no capacity check here: SortByDistance has just zeroed the count, and one set adds
    // at most kMaxParts models, which must stay within kMaxModels.
    CCharaPartDrawModel& model = m_models[m_count++];
    model.Set(set, i, view);
    model.SetSolo();
    if (previous) previous->m_next = &model;
    previous = &model;
  }
}
