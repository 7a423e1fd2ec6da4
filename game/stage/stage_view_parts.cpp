/*
 * Gathers what one stage view needs for drawing and culling. The river list and the occluder set
 * each copy the view record they are given, and later steps use that copy: Draw takes its camera
 * from the last Collect, and Run hands the occluder its own view, shifted when asked. The owned
 * parts share one scheme: Create returns null on failure, the part remembers its allocator, and
 * the static Destroy accepts null and frees through that allocator. The light-space helpers keep
 * no state and write into a culling result the caller supplies.
 */
#include "game/stage/stage_view_parts.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/gfx/recording_context.h"
#include "engine/scene/occluder_volume.h"
#include "engine/scene/terrain_display_list.h"
#include "game/stage/stage_records.h"

namespace {

// A full list keeps overwriting its last entry (never one past the end).
template <typename T>
void Append(T* list, u32* count, u32 capacity, const T& value) {
  // Without this return a capacity of 0 would make capacity - 1 wrap to the largest u32, and the
  // store below would land far outside the list.
  if (!capacity) return;
  // With capacity 32, a count of 31 writes index 31 and becomes 32; the next append writes index
  // 31 again and the count stays 32.
  list[*count < capacity ? *count : capacity - 1] = value;
  *count = *count + 1 < capacity ? *count + 1 : capacity;
}

constexpr u32 kStageViewTag = orgl::kAllocTagGame;

// River pass states (depth test and write on, no culling, stencil marking
// with reference 80).
constexpr u32 kRiverCullNone = 1;
constexpr u32 kRiverStencilFunc = 7, kRiverStencilRef = 80, kRiverStencilMask = 255;
constexpr u32 kRiverStencilPass = 2;
constexpr u32 kStencilMaskAll = 255;

}  // namespace

void RunPendingPassCallback(StagePassDrawContext* pass) {
  assert(pass);
  if (!pass->pending) return;
  // Callback and argument are taken out and cleared before the call, so a callback that leaves a
  // new one waiting does not have it wiped, and a nested run cannot call the same one twice.
  auto* callback = pass->pending;
  void* argument = pass->pendingArgument;
  pass->pending = nullptr;
  pass->pendingArgument = nullptr;
  callback(pass, argument);
}

// ---- river draw list ------------------------------------------------------------------

CStageRiverDrawList* CStageRiverDrawList::Create(u32 capacity, orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  CStageRiverDrawList* list = orgl::NewObject<CStageRiverDrawList>(allocator, kStageViewTag);
  if (!list) return nullptr;
  list->m_allocator = allocator;
  list->m_capacityA = list->m_capacityB = capacity;
  if (capacity) {
    list->m_listA = static_cast<StageRiverDrawEntry*>(
        allocator->AllocZeroed(u64{capacity} * sizeof(StageRiverDrawEntry), &orgl::kAllocInfoGame));
    list->m_listB =
        static_cast<IStageRiver**>(allocator->AllocZeroed(u64{capacity} * sizeof(IStageRiver*), &orgl::kAllocInfoGame));
  }
  // A list that could not be had keeps no room, so nothing is written to it.
  if (!list->m_listA) list->m_capacityA = 0;
  if (!list->m_listB) list->m_capacityB = 0;
  return list;
}

void CStageRiverDrawList::Destroy(CStageRiverDrawList* list) {
  if (!list) return;
  orgl::IMemoryAllocator* allocator = list->m_allocator;
  if (list->m_listA) allocator->Free(list->m_listA);
  if (list->m_listB) allocator->Free(list->m_listB);
  orgl::DeleteObject(allocator, list);
}

void CStageRiverDrawList::Collect(const CStageRiverSet* set, const StageViewRecord& view) {
  if (!set) {
    Collect(nullptr, 0, nullptr, 0, view);
    return;
  }
  m_view = view;
  m_countA = m_countB = 0;
  // The built sets carry no box list: list A stays empty for them.
  for (u32 i = 0; i < set->GetRiverCount(); ++i) Append(m_listB, &m_countB, m_capacityB, set->GetRiver(i));
}

// Rivers enter list B untested, while boxes must pass the frustum test to enter list A. List A
// points into the caller's box array, so that array has to stay alive for as long as the entries
// are read.
void CStageRiverDrawList::Collect(IStageRiver* const* rivers, u32 riverCount, const StageRiverBoxEntry* boxes,
                                  u32 boxCount, const StageViewRecord& view) {
  // Stored first because the frustum test below reads m_view.
  m_view = view;
  m_countA = m_countB = 0;
  if (!rivers && !boxes) return;
  for (u32 i = 0; rivers && i < riverCount; ++i) Append(m_listB, &m_countB, m_capacityB, rivers[i]);
  for (u32 i = 0; boxes && i < boxCount; ++i)
    if (IsBoxInViewFrustum(m_view, boxes[i].centre, boxes[i].halfExtent))
      Append(m_listA, &m_countA, m_capacityA, StageRiverDrawEntry{&boxes[i], boxes[i].resource});
}

void CStageRiverDrawList::Draw(StagePassDrawContext* pass, IStageRiverDrawing* drawing) const {
  assert(pass && pass->context && drawing);
  orgl::CDX11SynergisticGraphicsContext* c = pass->context;
  drawing->BindRiverPass(pass->resource, pass->parameterLists);
  c->SetDepthTest(true);
  c->SetDepthWrite(true);
  c->SetCullMode(kRiverCullNone);
  c->SetStencilEnable(true);
  c->SetStencilFunc(kRiverStencilFunc, kRiverStencilRef, kRiverStencilMask);
  c->SetStencilOps(0, 0, kRiverStencilPass);
  c->SetStencilWriteMask(kStencilMaskAll);

  // The rivers draw with the collected view as their camera.
  const orgl::S_CAMERA camera = m_view;
  // Collect stores river pointers without checking them, so null entries are skipped here.
  for (u32 i = 0; i < m_countB; ++i)
    if (m_listB[i]) drawing->DrawRiver(m_listB[i], pass, camera);

  // Only the stencil state is reset; depth and cull settings stay as set above.
  c->SetStencilEnable(false);
  c->SetStencilFunc(kRiverStencilFunc, kStencilMaskAll, kStencilMaskAll);
  c->SetStencilOps(0, 0, 0);
  c->SetStencilWriteMask(kStencilMaskAll);
  drawing->BindRiverPass(nullptr, nullptr);
}

// Rejects the box only when it lies wholly outside one of the six planes. A box near a frustum
// corner can be outside without any single plane showing it, so true may include boxes that are
// not visible.
bool IsBoxInViewFrustum(const StageViewRecord& view, const orgl::S_FLOAT_VECTOR4& centre,
                        const orgl::S_FLOAT_VECTOR4& halfExtent) {
  // Planes of clip space (row vectors, 0 <= z <= w): w + x, w - x, w + y,
  // w - y, z, w - z, each a column combination of the view-projection.
  const orgl::S_FLOAT_MATRIX44& m = view.viewProjection;
  auto column = [&](u32 k, u32 row) { return m.m[row][k]; };
  const f32 sign[6][2] = {{1, 1}, {1, -1}, {1, 1}, {1, -1}, {0, 1}, {1, -1}};
  const u32 axis[6] = {0, 0, 1, 1, 2, 2};
  for (u32 p = 0; p < 6; ++p) {
    f32 plane[4];
    // Column 3 gives w: for p = 1 the signs 1 and -1 with axis 0 yield w - x, and for p = 4 the 0
    // drops w and leaves z alone.
    for (u32 r = 0; r < 4; ++r) plane[r] = sign[p][0] * column(3, r) + sign[p][1] * column(axis[p], r);
    const f32 distance = plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z + plane[3];
    // The box's extent from its centre along the plane normal. The planes need no normalising,
    // because distance and reach scale alike and only the sign of their sum counts.
    const f32 reach = std::fabs(plane[0]) * halfExtent.x + std::fabs(plane[1]) * halfExtent.y +
                      std::fabs(plane[2]) * halfExtent.z;
    if (distance + reach < 0.0f) return false;
  }
  return true;
}

// ---- occluder set ---------------------------------------------------------------------

u32 GetStageOccluderFileId(u32 stage) {
  // The offset changes per band and the id ranges overlap: stage 50 gives 7194, while stages 53
  // and 60 both give 7197. Each test relies on the ones above it having failed.
  if (stage < 50) return stage + 7137;
  if (stage < 60) return stage + 7144;
  if (stage < 70) return stage + 7137;
  if (stage < kStageFirstWithoutOccluders) return stage + 7132;
  return 0;
}

CStageOccluderSet* CStageOccluderSet::Create(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  CStageOccluderSet* set = orgl::NewObject<CStageOccluderSet>(allocator, kStageViewTag);
  if (!set) return nullptr;
  set->m_allocator = allocator;
  set->m_occluder = orgl::COccluder::Create(kStageOccluderCapacity, allocator);
  // The other methods use m_occluder unchecked, so a set without one is freed here and not handed
  // out.
  if (!set->m_occluder) {
    orgl::DeleteObject(allocator, set);
    return nullptr;
  }
  return set;
}

void CStageOccluderSet::Destroy(CStageOccluderSet* set) {
  if (!set) return;
  if (set->m_occluder) orgl::ReleaseResourceRef(set->m_occluder);
  orgl::DeleteObject(set->m_allocator, set);
}

bool CStageOccluderSet::Load(const void* data, u32 size, bool reset) {
  // The reset comes before the data check, so a call with reset and null data empties the occluder
  // and still returns false.
  if (reset) m_occluder->Reset();
  if (!data) return false;
  orgl::CByteArrayInputStream stream;
  if (!stream.Open(data, 0, size)) return false;
  return m_occluder->LoadFromStream(&stream) != -1;
}

bool CStageOccluderSet::Run(const StageViewRecord& view, bool extend) {
  m_view = view;
  if (extend) {
    orgl::S_FLOAT_VECTOR4& eye = m_view.eye;
    orgl::S_FLOAT_VECTOR4& target = m_view.target;
    // The old target is saved because it is overwritten before the eye takes it. Each axis becomes
    // t + (t - e): eye z 3 and target z 7 give target z 11 and eye z 7. Only the m_view copy
    // moves.
    const f32 tx = target.x, ty = target.y, tz = target.z;
    target.x = 2.0f * tx - eye.x;
    target.y = 2.0f * ty - eye.y;
    target.z = 2.0f * tz - eye.z;
    eye.x = tx;
    eye.y = ty;
    eye.z = tz;
  }
  return m_occluder->Update(m_view);
}

void CStageOccluderSet::SetTerrainView(orgl::CTerrainDisplayList* list) const {
  if (list) (void)list->RemoveOccluded(m_occluder);
}

void CStageOccluderSet::Disable() {
  // The loaded quads stay: default data brings the occluders back.
  m_occluder->SetVolumes(nullptr, 0);
  m_occluder->SetEnabled(false);
}

// ---- draw parameters ------------------------------------------------------------------

CStageDrawParams* CStageDrawParams::Create(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  CStageDrawParams* params = orgl::NewObject<CStageDrawParams>(allocator, kStageViewTag);
  if (params) params->m_allocator = allocator;
  return params;
}

void CStageDrawParams::Destroy(CStageDrawParams* params) {
  if (!params) return;
  for (orgl::CResource*& r : params->resource) {
    if (r) orgl::ReleaseResourceRef(r);
    r = nullptr;
  }
  orgl::DeleteObject(params->m_allocator, params);
}

// A null resource empties the slot, and a null block leaves the slot's old vectors in place.
void CStageDrawParams::SetSlot(u32 slot, orgl::CResource* newResource,
                               const orgl::S_FLOAT_VECTOR4 newBlock[kStageDrawParamVectors]) {
  if (slot >= kStageDrawParamSlots) return;
  // Reference first: the same resource again must not reach zero between.
  if (newResource) orgl::AddResourceRef(newResource);
  if (resource[slot]) orgl::ReleaseResourceRef(resource[slot]);
  resource[slot] = newResource;
  if (newBlock) std::memcpy(block[slot], newBlock, sizeof block[slot]);
}

// ---- light-space boxes ----------------------------------------------------------------

namespace {

// The far box of a slice of depth d along the light.
void FarBox(const StageViewRecord& view, const orgl::S_FLOAT_VECTOR4& v, f32 d, f32 w, f32 h,
            orgl::S_FLOAT_VECTOR4* min, orgl::S_FLOAT_VECTOR4* max) {
  orgl::S_FLOAT_VECTOR4 q;
  Vec3TransformNormal(&q, &view.view, &v);
  // With q at half of -farZ times v, adding and subtracting |q| stretches the box by 2q on one
  // side only: farZ 100 and v.x 1 give q.x -50, so with w 25 min.x is -125 while max.x stays 25.
  const f32 s = view.farZ * -0.5f;
  q.x *= s;
  q.y *= s;
  q.z *= s;
  // View space looks down -z, so the unstretched slice runs from z = -d to z = -n.
  const f32 n = view.nearZ;
  *min = {q.x - (w + std::fabs(q.x)), q.y - (h + std::fabs(q.y)), q.z - std::fabs(q.z) - d, 1.0f};
  *max = {q.x + w + std::fabs(q.x), q.y + h + std::fabs(q.y), q.z + std::fabs(q.z) - n, 1.0f};
}

}  // namespace

void ComputeCascadeBounds(CStageCullingResult* result, const StageViewRecord& view, const orgl::S_FLOAT_VECTOR4& v,
                          f32 d) {
  assert(result);
  // Half width and half height of a perspective view at depth d: d 50 with scales 2 and 4 gives w
  // 25 and h 12.5. Both scales must be non-zero.
  const f32 w = d / view.projection.m[0][0];
  const f32 h = d / view.projection.m[1][1];
  orgl::S_FLOAT_VECTOR4& nmin = result->nearBox.min;
  orgl::S_FLOAT_VECTOR4& nmax = result->nearBox.max;
  // Only x, y and z of the near box are written; its w components keep their earlier values, while
  // the far box gets w 1.
  nmin.x = -w;
  nmin.y = -h;
  nmin.z = -d;
  nmax.x = w;
  nmax.y = h;
  nmax.z = -view.nearZ;
  FarBox(view, v, d, w, h, &result->farBox.min, &result->farBox.max);
}

void SetSecondViewBounds(CStageCullingResult* result, const StageViewRecord& view, const orgl::S_FLOAT_VECTOR4& v) {
  assert(result);
  const f32 d = view.farZ;
  const f32 w = d / view.projection.m[0][0];
  const f32 h = d / view.projection.m[1][1];
  orgl::S_FLOAT_MATRIX44 toWorld;
  // FarBox works in view space, so the inverse view matrix carries its box into the world. This
  // kind of inverse holds only for a view made of rotation and translation.
  Mat44InverseOrthonormal(&toWorld, &view.view);
  StageLocalBox box{};
  FarBox(view, v, d, w, h, &box.min, &box.max);
  box.matrix = &toWorld;
  MakeOrientedBoxRecord(&result->focusBox, box);
}

// ---- stage query context --------------------------------------------------------------

bool FillStageQueryContext(const StageQuerySources* stage, StageQueryContext* record) {
  if (!record) return false;
  if (!stage) {
    *record = {};
    record->word = 1.0f;
    return false;
  }
  // Only pointers are copied, so the stage's data must outlive the record. On this path word is
  // not written and keeps the caller's value.
  record->mapData = stage->mapData;
  record->words[0] = record->words[1] = 0x10001;
  record->wallGrid = stage->wallGrid;
  record->objectGrid = stage->objectGrid;
  record->infoTable4 = stage->infoTable4;
  record->stageObjects = stage->stageObjects;
  record->zero = 0;
  const u32 pairs[3][2] = {{0, 352}, {0, 128}, {0, 128}};
  std::memcpy(record->pairs, pairs, sizeof pairs);
  return true;
}
