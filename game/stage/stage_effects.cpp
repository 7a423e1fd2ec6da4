/*
 * Turns stage effect and sound ids into calls on two installed managers, and keeps a pool of
 * effect requests that must be renewed between updates. The play functions translate the id, then
 * call the manager if there is one; without it they do nothing. In the request list an entry is
 * either on the free list or on the live list: Request moves it to the live list and marks it
 * touched, and Update starts or stops its effect and retires it once nobody asks. The list starts
 * its effects through the same PlayStageEffect as direct callers.
 */
#include "game/stage/stage_effects.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <new>

namespace {

// The store releases and the getters acquire, so a thread that reads the pointer also sees what
// was written to the manager before it was installed.
std::atomic<IStageEffects*> g_effects{nullptr};
std::atomic<IStageSounds*> g_sounds{nullptr};
constexpr orgl::S_ALLOCATION_INFO kListInfo = orgl::AllocInfo(orgl::kAllocTagGame);

// A handle is invalid only when serial and index both match the invalid one; a single match still
// counts as live.
bool IsLive(EffectHandle h) { return !(h.serial == kInvalidEffectHandle.serial && h.index == kInvalidEffectHandle.index); }

}  // namespace

void SetStageEffects(IStageEffects* effects) { g_effects.store(effects, std::memory_order_release); }
IStageEffects* GetStageEffects() { return g_effects.load(std::memory_order_acquire); }
void SetStageSounds(IStageSounds* sounds) { g_sounds.store(sounds, std::memory_order_release); }
IStageSounds* GetStageSounds() { return g_sounds.load(std::memory_order_acquire); }

bool GetStageEffectRecord(u32 id, u32* record) {
  const i32 signedId = static_cast<i32>(id);
  // The sign test refuses everything from 0x80000000 up, not just the none id, and leaves the
  // record unwritten. Of the rest, 999 gives 1499, 1000 gives 0 and 1304 gives 304.
  if (signedId < 0) return false;  // none, or a record no table holds
  *record = signedId < 1000 ? id + 500 : id - 1000;
  return true;
}

bool IsStageEffectAlive(EffectHandle handle) {
  IStageEffects* effects = GetStageEffects();
  return effects && IsLive(handle) && effects->IsEffectAlive(handle);
}

EffectHandle PlayStageEffect(EffectHandle* out, u32 id, const orgl::S_FLOAT_MATRIX44& matrix) {
  *out = kInvalidEffectHandle;
  u32 record;
  IStageEffects* effects = GetStageEffects();
  if (!GetStageEffectRecord(id, &record) || !effects) return *out;
  *out = effects->PlayEffectOnLayer1(record);
  // Out already holds the invalid handle if the start failed, so the transform is set only on an
  // effect that really runs.
  if (IsLive(*out) && effects->IsEffectAlive(*out)) effects->SetEffectTransform(*out, matrix);
  return *out;
}

EffectHandle PlayStageEffectAt(EffectHandle* out, u32 id, const orgl::S_FLOAT_VECTOR4& position) {
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  return PlayStageEffect(out, id, m);
}

EffectHandle PlayStageEffectScaled(EffectHandle* out, u32 id, const orgl::S_FLOAT_MATRIX44& matrix, f32 factor) {
  orgl::S_FLOAT_MATRIX44 m = matrix;
  // Rows 0 to 2 are the axes; row 3 holds the translation and is left out, so the effect changes
  // size but not place.
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 4; ++c) m.m[r][c] *= factor;
  return PlayStageEffect(out, id, m);
}

void PlayStageSound(u32 id, u32* outHandle) {
  IStageSounds* sounds = GetStageSounds();
  if (id == kStageSoundNone || !sounds) return;
  (void)sounds->Play(id + kStageSoundBase, outHandle);
}

void PlayStageSound3d(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* outHandle) {
  IStageSounds* sounds = GetStageSounds();
  if (id == kStageSoundNone || !sounds) return;
  (void)sounds->Play3d(id + kStageSoundBase, position, outHandle);
}

u32 FadeStageSound(const u32* handle) {
  IStageSounds* sounds = GetStageSounds();
  // The answer is 1 even when the handle is null or no manager is installed.
  if (handle && sounds) (void)sounds->FadeOutSe(*handle, kStageFadeFrames);
  return 1;
}

// ---- Request list.

CStageEffectRequests* CStageEffectRequests::Create(u32 count, orgl::IMemoryAllocator* allocator) {
  if (!allocator) return nullptr;
  void* memory = allocator->Alloc(sizeof(CStageEffectRequests), &kListInfo);
  if (!memory) return nullptr;
  auto* list = new (memory) CStageEffectRequests(allocator);
  // Set before Reset, which uses it to clear and chain the entries. A count of 0 gives a valid
  // list whose requests are all refused.
  list->m_count = count;
  if (count) {
    list->m_entries = static_cast<StageEffectRequest*>(
        allocator->AllocAligned(sizeof(StageEffectRequest) * u64{count}, 8, &kListInfo));
    if (!list->m_entries) {
      list->~CStageEffectRequests();
      allocator->Free(memory);
      return nullptr;
    }
  }
  list->Reset();
  return list;
}

void CStageEffectRequests::Destroy(CStageEffectRequests* list) {
  if (!list) return;
  // Read out first, because the list must not be touched after its destructor has run.
  orgl::IMemoryAllocator* allocator = list->m_allocator;
  if (list->m_entries) allocator->Free(list->m_entries);
  list->~CStageEffectRequests();
  allocator->Free(list);
}

void CStageEffectRequests::Reset() {
  m_free = nullptr;
  m_live = nullptr;
  if (!m_entries) return;
  std::memset(static_cast<void*>(m_entries), 0, sizeof(StageEffectRequest) * u64{m_count});
  // Chained from the last entry to the first, so entry 0 is handed out first.
  for (u32 i = m_count; i-- > 0;) {
    m_entries[i].next = m_free;
    m_free = &m_entries[i];
  }
}

StageEffectRequest* CStageEffectRequests::Request(StageEffectRequest** slot, const orgl::S_FLOAT_MATRIX44* matrix,
                                                  u32 id, u8 priority) {
  assert(slot);
  if (StageEffectRequest* e = *slot) {
    e->touched = 1;
    // An equal or higher priority replaces the request, so the last of equals wins. The 255 left
    // by Update lets the first request of a new round in at any priority.
    if (e->priority == 255 || e->priority <= priority) {
      e->priority = priority;
      e->matrix = matrix;
      e->requestedId = id;
    }
    return e;
  }
  StageEffectRequest* e = m_free;
  if (!e) return nullptr;
  m_free = e->next;
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  // The zero fill is not enough here: 0 is a real effect id, which plays record 500.
  e->handle = kInvalidEffectHandle;
  e->currentId = kStageEffectNone;
  e->slot = slot;
  *slot = e;
  e->next = m_live;
  if (m_live) m_live->prevNext = &e->next;
  // Pointing at the link that leads here lets Retire unlink the entry without walking the list.
  e->prevNext = &m_live;
  m_live = e;
  e->touched = 1;
  e->priority = priority;
  e->matrix = matrix;
  e->requestedId = id;
  return e;
}

void CStageEffectRequests::Release(StageEffectRequest** slot) {
  if (!slot) return;
  StageEffectRequest* e = *slot;
  // Does nothing while a matrix is set. The none id makes the next update stop the effect gently
  // instead of releasing it at once.
  if (e && !e->matrix) e->requestedId = kStageEffectNone;
}

void CStageEffectRequests::Retire(StageEffectRequest* e) {
  *e->prevNext = e->next;
  if (e->next) e->next->prevNext = e->prevNext;
  if (e->slot) *e->slot = nullptr;
  e->slot = nullptr;
  e->prevNext = nullptr;
  e->next = m_free;
  m_free = e;
}

void CStageEffectRequests::Update() {
  IStageEffects* effects = GetStageEffects();
  StageEffectRequest* e = m_live;
  while (e) {
    // Kept now, because Retire reuses the next field for the free list.
    StageEffectRequest* next = e->next;
    // False without a manager, so the calls below guarded by it never go through a null pointer.
    const bool alive = IsStageEffectAlive(e->handle);
    if (e->matrix) {
      if (e->currentId != e->requestedId && alive) effects->NotifyEffectEmitters(e->handle);
      // An entry nobody asked for since the last update leaves, alive or
      // not: a dead one would otherwise be started again for nobody.
      if (!e->touched) {
        if (alive) effects->NotifyEffectEmitters(e->handle);
        Retire(e);
        e = next;
        continue;
      }
      // A changed id waits here until the old effect has died, and only then starts the new one.
      if (!alive) {
        if (e->requestedId == kStageEffectNone)
          e->handle = kInvalidEffectHandle;
        else
          PlayStageEffect(&e->handle, e->requestedId, *e->matrix);
      }
      e->priority = 255;
      // Now equal to the requested id, so an old effect that is still fading is not notified again
      // in the next update.
      e->currentId = e->requestedId;
      e->touched = 0;
    } else {
      if (alive) {
        if (e->requestedId == kStageEffectNone)
          effects->NotifyEffectEmitters(e->handle);
        else
          effects->ReleaseEffect(e->handle);
      }
      Retire(e);
    }
    e = next;
  }
}

u32 CStageEffectRequests::GetLiveCount() const {
  u32 n = 0;
  for (const StageEffectRequest* e = m_live; e; e = e->next) ++n;
  return n;
}
