/*
 * Builds the cloth objects of one model instance in a single allocation and runs operations over
 * them as a group. Creation sizes four pointer lists from the record tables, then makes one object
 * per record and stores null where none came back, so an index in a list is also the record's
 * index. Both update forms pass through StepObjects, which filters by each object's variant mask;
 * the buffered form relies on CaptureSnapshots having run for the same variant. Destroy releases
 * the objects before the scratch handle and the block that holds the lists.
 */
#include "engine/cloth/cloth_object_set.h"

#include <cassert>
#include <memory>
#include <new>
#include <vector>

#include "engine/cloth/cloth_object.h"
#include "engine/cloth/ponytail_object.h"
#include "engine/cloth/skinned_cloth_object.h"
#include "engine/cloth/verlet_cloth_object.h"
#include "engine/core/system.h"

namespace orgl {

namespace {
constexpr S_ALLOCATION_INFO kSetInfo = AllocInfo(kAllocTagCloth);
// Rounds up to a multiple of 16: 8 becomes 16, 24 becomes 32, and 0 stays 0, so an empty list
// takes no room.
constexpr u64 SetAlign16(u64 n) { return (n + 15) & ~u64{15}; }
// Keeps Verlet records apart from sheet records in a mesh's binding number: 2 names sheet record
// 2, 10002 names Verlet record 2.
constexpr u32 kVerletVariantBase = 10000;

// A mask has 32 bits, so variant numbers wrap: variant 33 shares bit 1 with variant 1.
u32 VariantBit(u32 variant) { return 1u << (variant % 32); }

// The sheet and grid records' layouts of one model data, built by the first
// set made of it: a model's every instance (a troop's characters) shares
// them. Read only once installed.
struct SClothRecordLayouts final : CModelData::IDerivedData {
  std::vector<ClothSheetLayout> sheets;
  std::vector<VerletClothLayout> grids;
};

// A copy's tables are its source's: the layouts are kept on the source.
const SClothRecordLayouts& RecordLayouts(const CModelData* data) {
  while (data->GetSource()) data = data->GetSource();
  // Only the cloth derives data of a model.
  if (const CModelData::IDerivedData* kept = data->GetDerivedData())
    return static_cast<const SClothRecordLayouts&>(*kept);
  // Reached only while the source holds no derived data. Both lists keep table order, refused
  // records included, because Create picks a layout by its record's index.
  auto made = std::make_unique<SClothRecordLayouts>();
  made->sheets.reserve(data->GetNodeSets().count);
  for (const S_MODEL_NODE_SET& record : data->GetNodeSets())
    made->sheets.push_back(CClothObject::BuildLayout(record, data));
  made->grids.reserve(data->GetVertexNodeSets().count);
  for (const S_MODEL_VERTEX_NODE_SET& record : data->GetVertexNodeSets())
    made->grids.push_back(CVerletClothObject::BuildLayout(record, data));
  return static_cast<const SClothRecordLayouts&>(*data->InstallDerivedData(std::move(made)));
}

// Gives up the set's reference on each object and nulls its slot. The count ends at zero, so
// releasing the same list again does nothing.
template <class T>
void ReleaseList(T** list, u32* count) {
  // The index is tested before it is decremented, so a count of 0 never enters the body and a
  // count of 3 visits 2, 1, 0.
  for (u32 i = *count; i-- > 0;) {
    if (list[i]) ReleaseOwnedResource(list[i]);
    list[i] = nullptr;
  }
  *count = 0;
}
}  // namespace

// Hands every live object to f as its base class, whatever its variant mask. The set is const here
// but the objects are not, so f may change them.
template <class F>
void CClothObjectSet::ForEach(F&& f) const {
  for (u32 i = 0; i < m_clothCount; ++i)
    if (m_cloth[i]) f(static_cast<CClothBaseObject*>(m_cloth[i]));
  for (u32 i = 0; i < m_ponytailCount; ++i)
    if (m_ponytails[i]) f(static_cast<CClothBaseObject*>(m_ponytails[i]));
  for (u32 i = 0; i < m_verletCount; ++i)
    if (m_verlet[i]) f(static_cast<CClothBaseObject*>(m_verlet[i]));
  for (u32 i = 0; i < m_skinnedCount; ++i)
    if (m_skinned[i]) f(static_cast<CClothBaseObject*>(m_skinned[i]));
}

// Places the set and its four pointer arrays in one block, so one Free returns them all. The
// counts stay zero; the creators raise them slot by slot, and for that reason the arrays are not
// cleared here.
CClothObjectSet* CClothObjectSet::Allocate(IMemoryAllocator* allocator, const S_MODEL_OBJECT* binding, u32 cloth,
                                           u32 verlet, u32 ponytails, u32 skinned) {
  const u64 head = SetAlign16(sizeof(CClothObjectSet));
  // Counts are widened to 64 bits before the multiplication so that a large one cannot wrap. Three
  // sheets and one ponytail need 24 and 8 bytes, rounded to 32 and 16.
  const u64 bytes = head + SetAlign16(u64{cloth} * 8) + SetAlign16(u64{verlet} * 8) + SetAlign16(u64{ponytails} * 8) +
                    SetAlign16(u64{skinned} * 8);
  u8* memory = static_cast<u8*>(allocator->AllocAligned(bytes, 16, &kSetInfo));
  if (!memory) return nullptr;
  auto* set = new (memory) CClothObjectSet;
  set->m_scratch.Init();
  // Destroy frees the block through this same pointer, so it must stay the allocator that made the
  // block.
  set->m_scratch.SetAllocator(allocator);
  set->m_binding = binding;
  // The cursor must advance by the same rounded sizes that were summed above, or the last array
  // would run past the end of the block.
  u8* at = memory + head;
  set->m_cloth = reinterpret_cast<CClothObject**>(at);
  at += SetAlign16(u64{cloth} * 8);
  set->m_verlet = reinterpret_cast<CVerletClothObject**>(at);
  at += SetAlign16(u64{verlet} * 8);
  set->m_ponytails = reinterpret_cast<CPonytailObject**>(at);
  at += SetAlign16(u64{ponytails} * 8);
  set->m_skinned = reinterpret_cast<CSkinnedClothObject**>(at);
  return set;
}

CClothObjectSet* CClothObjectSet::Create(const S_MODEL_OBJECT* binding, const IModelAttachment* pose,
                                         IMemoryAllocator* allocator, u32 extraColliders, u8 doubleBuffered,
                                         u8 computeVariantMasks) {
  if (!allocator) allocator = g_pSystem->GetDeviceHeap();
  CModelData* data = binding ? binding->modelData : nullptr;
  if (!data) return nullptr;
  const u32 cloth = data->GetNodeSets().count, ponytails = data->GetNodeLinks().count,
            verlet = data->GetVertexNodeSets().count, skinned = data->GetSoftNodeSets().count;
  if (cloth + ponytails + verlet + skinned == 0) return nullptr;
  CClothObjectSet* set = Allocate(allocator, binding, cloth, verlet, ponytails, skinned);
  if (!set) return nullptr;

  // Model data of the object this one hangs from, or null when there is no parent.
  CModelData* subModel = binding->parent ? binding->parent->modelData : nullptr;
  const bool doubled = doubleBuffered != 0;
  const SClothRecordLayouts& layouts = RecordLayouts(data);
  assert(layouts.sheets.size() == cloth && layouts.grids.size() == verlet);
  for (u32 i = 0; i < cloth; ++i) {
    CClothObject* object = CClothObject::Create(set, &data->GetNodeSets().items[i], data, pose, subModel,
                                                extraColliders, doubled, &layouts.sheets[i]);
    // This first reference belongs to the set; ReleaseObjects gives it up.
    if (object) object->m_refCount = 1;
    // Null is stored too: skipping it would shift later objects away from their record indices.
    set->m_cloth[set->m_clothCount++] = object;
    if (object && computeVariantMasks) set->CalcVariantMask(object, i, 0);
  }
  for (u32 i = 0; i < verlet; ++i) {
    CVerletClothObject* object = CVerletClothObject::Create(set, &data->GetVertexNodeSets().items[i], data, pose,
                                                            subModel, extraColliders, doubled, &layouts.grids[i]);
    if (object) object->m_refCount = 1;
    set->m_verlet[set->m_verletCount++] = object;
    if (object && computeVariantMasks) set->CalcVariantMask(object, i, kVerletVariantBase);
  }
  for (u32 i = 0; i < ponytails; ++i) {
    CPonytailObject* object =
        CPonytailObject::Create(set, &data->GetNodeLinks().items[i], data, pose, subModel, extraColliders, doubled);
    if (object) object->m_refCount = 1;
    // Ponytails and skinned cloths get no bits from CalcVariantMask here; only sheets and Verlet
    // grids are looked up among the meshes.
    set->m_ponytails[set->m_ponytailCount++] = object;
  }
  for (u32 i = 0; i < skinned; ++i) {
    CSkinnedClothObject* object = CSkinnedClothObject::Create(set, &data->GetSoftNodeSets().items[i], data, pose,
                                                              subModel, extraColliders, doubled);
    if (object) object->m_refCount = 1;
    set->m_skinned[set->m_skinnedCount++] = object;
  }
  return set;
}

// Passes no shared layout, since the records do not come from the model's own tables, and no
// parent model data. A count of 0 still gives a set, with empty lists, and no variant masks are
// computed.
CClothObjectSet* CClothObjectSet::CreateFromVerletRecords(const S_MODEL_OBJECT* binding, const IModelAttachment* pose,
                                                          IMemoryAllocator* allocator,
                                                          const S_MODEL_VERTEX_NODE_SET* records, u32 count,
                                                          u32 extraColliders, u8 doubleBuffered) {
  if (!allocator) allocator = g_pSystem->GetDeviceHeap();
  CClothObjectSet* set = Allocate(allocator, binding, 0, count, 0, 0);
  if (!set) return nullptr;
  CModelData* data = binding ? binding->modelData : nullptr;
  for (u32 i = 0; i < count; ++i) {
    CVerletClothObject* object =
        CVerletClothObject::Create(set, &records[i], data, pose, nullptr, extraColliders, doubleBuffered != 0);
    if (object) object->m_refCount = 1;
    set->m_verlet[set->m_verletCount++] = object;
  }
  return set;
}

void CClothObjectSet::Destroy(CClothObjectSet* set) {
  if (!set) return;
  assert(!set->m_channelPrevious && "destroyed while a channel worker steps it");
  // Read first, because the pointer lives inside the block that is about to be freed.
  IMemoryAllocator* allocator = set->m_scratch.allocator;
  // The objects were created with a pointer to this set, so they go while the set and its scratch
  // handle are still whole.
  set->ReleaseObjects();
  set->m_scratch.Release();
  set->~CClothObjectSet();
  allocator->Free(set);
}

void CClothObjectSet::ReleaseObjects() {
  ReleaseList(m_cloth, &m_clothCount);
  ReleaseList(m_ponytails, &m_ponytailCount);
  ReleaseList(m_verlet, &m_verletCount);
  ReleaseList(m_skinned, &m_skinnedCount);
}

// Masks the object out of each variant whose meshes do not name its record. Without mesh groups
// the mask is left alone. Example: groups of kinds 0, 1, 0 with the object named only in the last
// are variants 0 and 1, and only bit 0 is added.
void CClothObjectSet::CalcVariantMask(CClothBaseObject* object, u32 recordIndex, u32 base) const {
  const CModelData* data = m_binding ? m_binding->modelData : nullptr;
  const S_MODEL_MESH_GROUPS* groups = data ? data->GetMeshGroups() : nullptr;
  if (!groups || !groups->firstKind0) return;
  u32 v = 0;
  for (S_MODEL_MESH_GROUP* const* g = groups->firstKind0; g < groups->groups + groups->count; ++g) {
    if ((*g)->kind != 0) continue;
    bool named = false;
    for (u32 m = 0; m < (*g)->MeshCount() && !named; ++m) {
      const S_MODEL_MESH& mesh = *(*g)->Meshes()[m];
      // Only the low 15 bits are compared, so 0x8002 names record 2 just as 2 does.
      named = mesh.kind == 1 && (mesh.binding & 0x7FFFu) == recordIndex + base;
    }
    if (!named) object->AddVariantBits(VariantBit(v));
    // Advances for kind 0 groups alone, so v numbers variants and not positions in the group
    // table.
    ++v;
  }
}

void CClothObjectSet::StepObjects(u32 variant, f32 dt, bool buffered) {
  if (m_paused) return;
  const u32 bit = VariantBit(variant);
  const auto stepping = [bit](const CClothBaseObject* o) { return o && !(o->GetVariantMask() & bit); };
  // Called only for objects that passed the mask test, so skipped ones acquire nothing. A null
  // snapshot makes the step read the live pose.
  const auto snapshotOf = [buffered](CClothBaseObject* o) { return buffered ? o->AcquireSnapshot() : nullptr; };
  for (u32 i = 0; i < m_clothCount; ++i)
    if (stepping(m_cloth[i])) m_cloth[i]->Step(dt, snapshotOf(m_cloth[i]));
  for (u32 i = 0; i < m_ponytailCount; ++i) {
    CPonytailObject* o = m_ponytails[i];
    if (!stepping(o)) continue;
    const ClothSnapshot* snapshot = snapshotOf(o);
    o->Step(dt, snapshot);
    // Joints go out through the snapshot the step used, so both belong to the same capture;
    // without one they go into the binding.
    if (snapshot) o->WriteJoints(*snapshot);
    else WritePonytailJoints(o);
  }
  for (u32 i = 0; i < m_verletCount; ++i)
    if (stepping(m_verlet[i])) m_verlet[i]->Step(dt, snapshotOf(m_verlet[i]));
  for (u32 i = 0; i < m_skinnedCount; ++i) {
    CSkinnedClothObject* o = m_skinned[i];
    if (!stepping(o)) continue;
    const ClothSnapshot* snapshot = snapshotOf(o);
    o->Step(dt, snapshot);
    if (snapshot) o->WriteJoints(*snapshot);
    else if (m_binding) o->WriteJoints(*m_binding);
  }
}

void CClothObjectSet::WritePonytailJoints(const CPonytailObject* ponytail) const {
  if (m_binding) ponytail->WriteJoints(*m_binding);
}

void CClothObjectSet::Update(f32 dt) {
  // The calling thread's own shared stack.
  m_scratch.Bind(nullptr);
  // The live form takes its variant from the binding, or 0 without one.
  StepObjects(m_binding ? m_binding->group : 0, dt, false);
}

// Unlike Update, leaves the scratch handle bound as it is.
void CClothObjectSet::UpdateBuffered(u32 variant, f32 dt) { StepObjects(variant, dt, true); }

// Uses the same mask test as StepObjects, so the objects that will step are the ones captured. A
// binding is required, and pausing does not stop the capture.
void CClothObjectSet::CaptureSnapshots(u32 variant) {
  const u32 bit = VariantBit(variant);
  ForEach([&](CClothBaseObject* o) {
    if (!(o->GetVariantMask() & bit)) o->CaptureSnapshot(*m_binding);
  });
}

// Variant masks are not consulted, so objects hidden in the current variant are reset as well.
void CClothObjectSet::RequestResetAll() {
  ForEach([](CClothBaseObject* o) { o->RequestReset(); });
}
void CClothObjectSet::SetEnableAll(bool enable) {
  ForEach([&](CClothBaseObject* o) { o->SetEnable(enable); });
}
void CClothObjectSet::SetWarpCheckAll(bool on) {
  ForEach([&](CClothBaseObject* o) { o->SetFlagsLocked(kClothWarpCheck, on); });
}
void CClothObjectSet::SetWarpLimitsAll(f32 linear, f32 angular) {
  ForEach([&](CClothBaseObject* o) { o->SetWarpLimits(linear, angular); });
}
void CClothObjectSet::SetVectorAll(const S_FLOAT_VECTOR4& wind) {
  ForEach([&](CClothBaseObject* o) { o->SetWind(wind); });
}
void CClothObjectSet::RequestSnapAll(f32 scale) {
  ForEach([&](CClothBaseObject* o) { o->RequestSnap(scale); });
}
// Covers sheets and Verlet grids only; ponytails and skinned cloths deliver their result as joint
// matrices.
void CClothObjectSet::FlipOutputAll(u32 tag) {
  for (u32 i = 0; i < m_clothCount; ++i)
    if (m_cloth[i]) m_cloth[i]->FlipOutput(tag);
  for (u32 i = 0; i < m_verletCount; ++i)
    if (m_verlet[i]) m_verlet[i]->FlipOutput(tag);
}
// Reads the parent again at each call, so it must be run after the binding's parent changes; with
// no parent the objects are given null.
void CClothObjectSet::SetSubModelAll() {
  CModelData* subModel = m_binding && m_binding->parent ? m_binding->parent->modelData : nullptr;
  ForEach([&](CClothBaseObject* o) { o->SetSubModel(subModel); });
}

}  // namespace orgl
