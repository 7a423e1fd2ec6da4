/*
 * Gathers one view's character model sets into fixed-capacity draw lists that share a single heap
 * block. Each collection first empties the lists and binds them to the view's open render lists,
 * then filters, depth-sorts and submits the sets, counting those drawn and those casting. Sorting
 * links the sets through their own list pointers, so one collection has to finish before another
 * starts. Entries refer to pooled models, hence the need to forget them before the sets are
 * released.
 */
#include "game/battle/model/chara_draw_passes.h"

#include <new>

#include "engine/scene/shadow_mapper.h"
#include "game/battle/model/chara_model.h"

namespace {

// Below this opacity a set shows nothing in the view.
constexpr f32 kVisibleOpacity = 0.0011920929f;
// 2 * 3072 + 1024 + 4 * 1024 = 11264 entries. The constructor's slices must add up to this total.
constexpr u32 kEntryCount = 2 * CCharaViewPasses::kPartEntries + CCharaViewPasses::kBlendedEntries +
                            CCharaViewPasses::kCascades * CCharaViewPasses::kShadowEntries;
constexpr orgl::S_FLOAT_VECTOR4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// If the block could not be allocated, each list gets a null slice with zero room.
SCharaDrawEntry* Slice(SCharaDrawEntry* block, u32 first) { return block ? block + first : nullptr; }
u32 Room(const SCharaDrawEntry* block, u32 n) { return block ? n : 0; }

}  // namespace

bool IsModelSetDrawnInView(const CCharaModelSet& set, u32 view) {
  assert(view < 2);
  if (!(set.flags & kModelSetDrawn) || (set.stateBits & kModelSetStateExcluded)) return false;
  if (!set.poseView.jointMatrices || !set.poseView.jointCount) return false;
  const SCharaViewBlock& block = set.DrawBlock();
  return !(block.state & ViewCulled(view)) && block.colour[view].w >= kVisibleOpacity;
}

// The lists slice m_entries, so it must stay declared before them. The cascades start at entries
// 7168, 8192, 9216 and 10240.
CCharaViewPasses::CCharaViewPasses(u32 view)
    : m_view(view),
      m_entries(new (std::nothrow) SCharaDrawEntry[kEntryCount]),
      m_opaque(Slice(m_entries.get(), 0), Room(m_entries.get(), kPartEntries), view),
      m_translucent(Slice(m_entries.get(), kPartEntries), Room(m_entries.get(), kPartEntries), view),
      m_blended(Slice(m_entries.get(), 2 * kPartEntries), Room(m_entries.get(), kBlendedEntries), view),
      m_cascades{
          {Slice(m_entries.get(), 2 * kPartEntries + kBlendedEntries), Room(m_entries.get(), kShadowEntries), view},
          {Slice(m_entries.get(), 2 * kPartEntries + kBlendedEntries + kShadowEntries),
           Room(m_entries.get(), kShadowEntries), view},
          {Slice(m_entries.get(), 2 * kPartEntries + kBlendedEntries + 2 * kShadowEntries),
           Room(m_entries.get(), kShadowEntries), view},
          {Slice(m_entries.get(), 2 * kPartEntries + kBlendedEntries + 3 * kShadowEntries),
           Room(m_entries.get(), kShadowEntries), view}} {
  // The initialiser spells out one slice per cascade, so a changed count needs a matching edit
  // there.
  static_assert(kCascades == 4);
}

void CCharaViewPasses::Begin(CModelDrawListSet::SView* lists) {
  m_opaque.Begin(lists ? &lists->opaque : nullptr);
  m_translucent.Begin(lists ? &lists->translucent : nullptr);
  m_blended.Begin(lists ? &lists->blended : nullptr);
  for (u32 i = 0; i < kCascades; ++i) m_cascades[i].Begin(lists ? &lists->cascades.lists[i] : nullptr);
  m_setsDrawn = 0;
  m_setsCasting = 0;
}

void CCharaViewPasses::Forget() { Begin(nullptr); }

u32 CCharaViewPasses::Dropped() const {
  u32 n = m_opaque.Dropped() + m_translucent.Dropped() + m_blended.Dropped();
  for (const CCharaDrawList& c : m_cascades) n += c.Dropped();
  return n;
}

// The translucent list is left out because the two-list pass puts each part in both lists, and
// counting it would count those parts twice.
u32 CCharaViewPasses::PartsWithMeshes() const {
  u32 n = 0;
  for (const CCharaDrawList* list : {&m_opaque, &m_blended})
    for (u32 i = 0; i < list->Count(); ++i) n += list->Entries()[i].drawn && list->Entries()[i].drawn->group ? 1u : 0u;
  return n;
}

void CCharaViewPasses::Collect(const CModelPoolSet& pools, CModelDrawListSet::SView& lists,
                               orgl::CShadowMapper* mapper, u32 casterLimit) {
  Begin(&lists);
  const u32 v = m_view;
  // The drawn sets in take order, then nearest first by their draw depth.
  SCharaModelSetList sets;
  for (SPooledModelSet* slot = pools.GetActiveModelSets(); slot; slot = slot->next) {
    CCharaModelSet& set = slot->set;
    if (!IsModelSetDrawnInView(set, v)) continue;
    // Both links are rewritten for each set taken, so nothing remains from an earlier collection
    // or the other view.
    set.listPrev = sets.tail;
    set.listNext = nullptr;
    if (sets.tail)
      sets.tail->listNext = &set;
    else
      sets.head = &set;
    sets.tail = &set;
  }
  // Sorting before submission is also what gives the limited caster places to the nearest sets.
  CCharaModelSet::SortByDepth(&sets, v);
  const orgl::ShadowCasterFunction bounds = mapper ? mapper->m_boundsFunction : nullptr;
  for (CCharaModelSet* set = sets.head; set; set = set->listNext) {
    // Must precede submission, which copies the key into the entry: key 2 moves a mesh in slot 5
    // to slot 7.
    set->RefreshPartKeys();
    const SCharaViewBlock& block = set->DrawBlock();
    const void* colour = &block.colour[v];
    // While it fades in view 0 the set shows in the translucent pass alone.
    if (block.state & ViewFaded(0))
      set->SubmitPartsToList(&m_blended, kCharaPassTranslucent, colour, CCharaModelSet::kOwnPartKey);
    else
      set->SubmitParts(&m_opaque, &m_translucent, colour);
    ++m_setsDrawn;
    // A shadow-casting set within the view's near range, at full opacity,
    // gives its second instances to the cascades its box falls in.
    const bool casts = (set->flags & kModelSetNearRange) && !(block.state & ViewOutOfNearRange(v)) &&
                       block.colour[v].w >= 1.0f && block.secondMask;
    if (!bounds || !casts || m_setsCasting >= casterLimit) continue;
    const u32 cascades = bounds(mapper, ComputeModelBox(set->boxMin, set->boxMax, &block.culling));
    // A set whose box meets no cascade uses up no caster place.
    if (!cascades) continue;
    // Bit i selects cascade i, so a mask of 0b0101 feeds cascades 0 and 2.
    for (u32 i = 0; i < kCascades; ++i)
      if (cascades >> i & 1) set->SubmitSecondInstances(&m_cascades[i], block.secondMask);
    ++m_setsCasting;
  }
}

void CCharaViewPasses::CollectSolo(CCharaModelSet& set, CModelDrawListSet::SView& lists) {
  // Runs before the joint check, so an unposed set leaves empty lists, not the previous
  // collection's entries.
  Begin(&lists);
  if (!set.poseView.jointMatrices || !set.poseView.jointCount) return;
  SCharaViewBlock& block = set.DrawBlock();
  const u32 shown = block.partMask;
  // SubmitParts reads the mask from the block, so it is widened for this call and then put back
  // for the ordinary passes.
  block.partMask = kAllPartsShown;
  set.RefreshPartKeys();
  set.SubmitParts(&m_opaque, &m_translucent, &kWhite);
  block.partMask = shown;
  m_setsDrawn = 1;
}
