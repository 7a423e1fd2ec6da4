/*
 * Fills a fixed array of field points from 8-byte records and keeps three things in step for each:
 * the point's enabled flag, the low bit of its site's world-state byte and the states of its stage
 * part. Both loaders go through Take, which places the point and binds its part, and then through
 * Enable or Disable, which write that state. Points taken while there is no stage stay unbound
 * until BindStageParts binds them and sends their state again.
 */
#include "game/event/field/field_points.h"
#include <cassert>
#include "game/data/campaign_services.h"
#include "game/data/item_data.h"
#include "game/data/world_state.h"
#include "game/event/event_services.h"

CFieldPointList* g_pFieldPointList = nullptr;

namespace {

// The site's world-state record; null for sites past the 72 records, which
// count as disabled and are never written.
S_WORLD_SITE* SiteRecord(i32 site) {
  return site >= 0 ? g_WorldStateData.GetSite(static_cast<u32>(site)) : nullptr;
}

// An unknown site gets a kind that matches none of the list's kinds, so its point switches no
// part.
u32 SiteKind(u32 site) {
  const S_WORLD_SITE_RECORD* record = g_WorldSiteTable.GetSite(site);
  return record ? record->siteClass : 0xFFFFFFFF;
}

// The two stage-part states an enable or a disable sets, in order; none
// for kinds that switch no part.
bool PartStates(u32 kind, bool enable, u32 states[2]) {
  if (kind == CFieldPointList::kPartSwitch) {
    states[0] = enable ? 0 : 1;
  } else if (kind == CFieldPointList::kGate7 || kind == CFieldPointList::kGate8) {
    states[0] = enable ? 4 : 5;
  } else {
    return false;
  }
  // Both families share the second state: a part switch is enabled with 0 then 2 and a gate with 4
  // then 2; disabling sends 1 or 5, then 3.
  states[1] = enable ? 2 : 3;
  return true;
}

}  // namespace

CFieldPointList* CFieldPointList::Make(orgl::IMemoryAllocator* allocator, IFieldWorld& world) {
  CFieldPointList* list = allocator ? orgl::NewObject<CFieldPointList>(allocator, orgl::kAllocTagGame, &world) : nullptr;
  // The list remembers its allocator because Free has no other way to know where to return it.
  if (list) list->m_allocator = allocator;
  return list;
}

void CFieldPointList::Free(CFieldPointList* list) {
  if (!list) return;
  assert(list != g_pFieldPointList && "the global's list is freed with it");
  orgl::DeleteObject(list->m_allocator, list);
}

bool CFieldPointList::Create(orgl::IMemoryAllocator* allocator, IFieldWorld& world) {
  if (g_pFieldPointList) return true;
  g_pFieldPointList = Make(allocator, world);
  return g_pFieldPointList != nullptr;
}

void CFieldPointList::Destroy() {
  // The global is emptied before Free, which asserts that the list is no longer the global one.
  CFieldPointList* list = g_pFieldPointList;
  g_pFieldPointList = nullptr;
  Free(list);
}

// Fills the slot at m_count but doesn't advance the count: the caller must do that before the next
// Take, and then call Enable or Disable, since the point comes back with no flags.
FieldPoint& CFieldPointList::Take(const SFieldPointRecord& record, u32 source, bool fromMap) {
  assert(m_count < kCapacity);
  FieldPoint& point = m_points[m_count];
  // The slot may hold a point of an earlier list, whose used flag must not carry over.
  point = FieldPoint{};
  point.flags = 0;
  point.sourceIndex = source;
  point.site = record.site;
  point.kind = SiteKind(record.site);
  point.angle = static_cast<f32>(record.angle);
  point.x = static_cast<f32>(record.x) * 100.0f;
  point.z = static_cast<f32>(record.z) * 100.0f;
  // When the conversion fails, the point keeps the scaled map position.
  if (fromMap && GetGameMode() == 3) {
    f32 x = point.x, z = point.z;
    if (m_world->ConvertAreaMapToWorld(point.x, point.z, &x, &z)) point.x = x, point.z = z;
  }
  if (m_world->HasStage()) (void)m_world->BindStagePart(point.sourceIndex, point.kind, point.x, point.z, point.angle);
  return point;
}

bool CFieldPointList::AddFromEventList(const SFieldPointRecord* records, u32 count, bool append) {
  if (!append) m_count = 0;
  if (!records) return true;
  // With kept state the site's bit decides and the record's enabled byte is ignored. Otherwise the
  // record decides, and the call below overwrites the site's bit with it.
  const bool kept = IsEventPointStateKept();
  for (u32 i = 0; i < count && m_count < kCapacity; ++i) {
    // The point's own position keys its stage part, so a second list's
    // parts lead to its own points and not to the first list's.
    FieldPoint& point = Take(records[i], m_count, false);
    ++m_count;
    const S_WORLD_SITE* site = SiteRecord(point.site);
    const bool on = kept ? (site && (site->byte0 & 1)) : records[i].enabled != 0;
    on ? Enable(&point) : Disable(&point);
  }
  return true;
}

// Unlike the event list, a map list always follows its records' enabled bytes. Null records still
// leave the list empty.
bool CFieldPointList::LoadFromMapList(const SFieldPointRecord* records, u32 count) {
  m_count = 0;
  if (!records) return true;
  const u32 n = count < kCapacity ? count : kCapacity;
  for (u32 i = 0; i < n; ++i) {
    FieldPoint& point = Take(records[i], i, true);
    ++m_count;
    records[i].enabled ? Enable(&point) : Disable(&point);
  }
  return true;
}

FieldPoint* CFieldPointList::Find(i32 site) {
  // The test comes before the decrement, so an empty list ends at once and the unsigned index
  // never wraps inside the loop.
  for (u32 i = m_count; i-- > 0;)
    if (m_points[i].site == site) return &m_points[i];
  return nullptr;
}

// Doesn't return early for a point that is already enabled: BindStageParts relies on the part
// states being sent again. The flag is set even when the site has no record.
void CFieldPointList::Enable(FieldPoint* point) {
  if (!point) return;
  point->flags |= FieldPoint::kEnabled;
  if (S_WORLD_SITE* site = SiteRecord(point->site)) site->byte0 |= 1;
  u32 states[2];
  if (PartStates(point->kind, true, states))
    for (u32 s : states) m_world->SetStagePartState(point->sourceIndex, s);
}

void CFieldPointList::Disable(FieldPoint* point) {
  if (!point) return;
  point->flags &= ~FieldPoint::kEnabled;
  if (S_WORLD_SITE* site = SiteRecord(point->site)) site->byte0 &= static_cast<u8>(~1u);
  u32 states[2];
  if (PartStates(point->kind, false, states))
    for (u32 s : states) m_world->SetStagePartState(point->sourceIndex, s);
}

void CFieldPointList::BindStageParts() {
  if (!m_world->HasStage()) return;
  for (u32 i = 0; i < m_count; ++i) {
    FieldPoint& point = m_points[i];
    (void)m_world->BindStagePart(point.sourceIndex, point.kind, point.x, point.z, point.angle);
    (point.flags & FieldPoint::kEnabled) ? Enable(&point) : Disable(&point);
  }
}

// Looks at all points of the site, while Find stops at the last one, so a used earlier point still
// counts.
bool CFieldPointList::IsUsed(i32 site) const {
  for (u32 i = 0; i < m_count; ++i)
    if (m_points[i].site == site && (m_points[i].flags & FieldPoint::kUsed)) return true;
  return false;
}

// Marks by kind and not by site. Enable and Disable leave the mark alone; it goes when the slot is
// refilled.
void CFieldPointList::MarkUsed(u32 kind) {
  for (u32 i = 0; i < m_count; ++i)
    if (m_points[i].kind == kind) m_points[i].flags |= FieldPoint::kUsed;
}

f32* SetRectXYWH(f32 rect[4], f32 x, f32 y, f32 width, f32 height) {
  rect[0] = x;
  rect[1] = y;
  rect[2] = x + width;
  rect[3] = y + height;
  return rect;
}
