#include "game/render/warmap/map_effect_system.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/gfx/device.h"
#include "engine/scene/scene_context.h"
#include "game/data/game_data_files.h"
#include "game/render/warmap/map_render_settings.h"
#include "game/render/warmap/map_renderer.h"

namespace {

constexpr SMapEffectKind Row(u32 dataId, u32 shared, u32 persistent, u32 flags, u8 priority) {
  return {0, shared, persistent, flags, 0, {0, 0, 4}, priority, dataId};
}

constexpr u32 kPlacementMagic = 0x46464553u;  // "SEFF"
constexpr f32 kDirectionEpsilon = 1.1920929e-5f;
constexpr u32 kLightCapacity = 0x8001;

std::unique_ptr<IMapEffects> MakeMapEffectSystem() { return std::make_unique<CMapEffectSystem>(); }

u32 Read32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}
f32 ReadF32(const u8* p) {
  f32 v;
  std::memcpy(&v, p, 4);
  return v;
}

MapMatrix MakeTransform(const MapVec& position, const MapVec& direction, f32 scale) {
  MapMatrix m = orgl::kIdentityMatrix;
  const f32 length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (std::fabs(length) > kDirectionEpsilon) {
    MapVec basis[3];
    MakeBasis(basis, direction, GetUpVector());
    for (u32 r = 0; r < 3; ++r) {
      m.m[r][0] = basis[r].x * scale;
      m.m[r][1] = basis[r].y * scale;
      m.m[r][2] = basis[r].z * scale;
      m.m[r][3] = 0.0f;
    }
  }
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  m.m[3][3] = 1.0f;
  return m;
}

bool EffectsOn() { return g_pMapRenderSettings && g_pMapRenderSettings->effectFlag != 0; }

}  // namespace

const SMapEffectKind kMapEffectKindTable[kMapEffectKinds] = {
    Row(15991, 0, 1, 1, 2), Row(15990, 1, 1, 0, 2), Row(15992, 0, 1, 0, 2), Row(15997, 0, 0, 0, 2),
    Row(16002, 1, 0, 0, 2), Row(16005, 0, 0, 1, 2), Row(16004, 0, 0, 1, 2), Row(16000, 0, 1, 0, 2),
    Row(15996, 0, 1, 1, 0), Row(16006, 0, 0, 0, 2), Row(16007, 0, 0, 0, 2), Row(16008, 0, 0, 0, 2),
    Row(15993, 0, 1, 0, 2), Row(15998, 0, 1, 0, 2), Row(15994, 0, 1, 0, 2), Row(15995, 0, 1, 0, 2),
    Row(16001, 1, 0, 0, 2), Row(16003, 1, 1, 0, 2), Row(15999, 1, 1, 0, 2), Row(16009, 0, 0, 1, 0),
    Row(16010, 0, 0, 1, 2),
};

i32 MapPlacementKind(u32 type) {
  constexpr i32 kKinds[7] = {3, 4, 5, 9, 10, 11, 6};
  return type < 7 ? kKinds[type] : kMapEffectNone;
}

bool IsMapEffectSuppressed(i32 kind) {
  return (kind >= 0 && kind <= 6) || (kind >= 8 && kind <= 11) || kind == 13 || kind == 14;
}

void CMapEffectInstance::Empty() {
  kind = kMapEffectNone;
  group = 0;
  detailLevel = 3;
  active = 0;
  reusable = 1;
  userData = 0;
}

void UseMapEffectSystem() { SetMapEffectsFactory(&MakeMapEffectSystem); }

CMapEffectSystem::~CMapEffectSystem() { Terminate(); }

i32 CMapEffectSystem::Initialize() {
  if (m_ready) return 0;
  if (!m_heapBlock) {
    orgl::IMemoryAllocator* main = GetGameDataMainHeap();
    m_heapBlock = main ? main->AllocAligned(kMapEffectHeapSize, 16, &orgl::kAllocInfoGame) : nullptr;
    if (!m_heapBlock) return kMapRenderFailure;
    m_heapOwner = main;
    m_heap.Initialize(m_heapBlock, kMapEffectHeapSize, 4, 4, 16);
  }
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  const f32 aspect = device && device->GetHeight() ? static_cast<f32>(device->GetWidth()) / device->GetHeight()
                                                   : 16.0f / 9.0f;
  m_camera.SetupAndUpdate({0.0f, 100.0f, 100.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0.0f,
                          0.08726647f, 1.0f, 10000.0f, aspect, 1.0f);
  m_lights = orgl::CSceneContext::Create(kLightCapacity, &m_heap);
  if (m_lights) {
    const orgl::S_FLOAT_VECTOR4 light[2] = {{0.0f, 1.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 1.0f}};
    m_lights->SetLights0(1, light);
  }
  i32 result = 0;
  for (CMapEffectInstance*& slot : m_instances) {
    void* block = m_heap.Alloc(sizeof(CMapEffectInstance), &orgl::kAllocInfoGame);
    slot = block ? new (block) CMapEffectInstance() : nullptr;
    if (!slot) result = kMapRenderFailure;
  }
  for (CMapEffectInstance*& slot : m_persistent) {
    void* block = m_heap.Alloc(sizeof(CMapEffectInstance), &orgl::kAllocInfoGame);
    slot = block ? new (block) CMapEffectInstance() : nullptr;
    if (!slot) result = kMapRenderFailure;
  }
  m_nextInstance = m_nextPersistent = 0;
  m_ready = 1;
  return result;
}

void CMapEffectSystem::Terminate() {
  for (CMapEffectInstance*& slot : m_instances) {
    if (slot) Kill(slot, true), m_heap.Free(slot);
    slot = nullptr;
  }
  for (CMapEffectInstance*& slot : m_persistent) {
    if (slot) Kill(slot, true), m_heap.Free(slot);
    slot = nullptr;
  }
  if (m_lights) orgl::ReleaseResourceRef(m_lights);
  m_lights = nullptr;
  // The heap goes also after a failed set-up, so the next one starts clean.
  if (m_heapBlock) {
    m_heap.Terminate();
    m_heapOwner->Free(m_heapBlock);
    m_heapBlock = nullptr;
    m_heapOwner = nullptr;
  }
  m_ready = 0;
}

bool CMapEffectSystem::LoadResources(u32 dataId) {
  CDataFile file;
  if (!file.LoadToFileHeap(dataId)) return false;
  const bool placed = LoadPlacements(file.GetData(), file.GetSize()) != 0;
  file.Free();
  return placed;
}

void CMapEffectSystem::FinishSetup() {
  // Restarting the placed effects needs their containers; without them the
  // placed instances start in their first update.
}

CMapEffectInstance* CMapEffectSystem::ChooseGeneral() {
  CMapEffectInstance* found = nullptr;
  for (u32 n = 0; n < kMapEffectInstances && !found; ++n) {
    CMapEffectInstance* slot = m_instances[(m_nextInstance + n) % kMapEffectInstances];
    if (slot && slot->kind == kMapEffectNone && slot->reusable) found = slot;
  }
  m_nextInstance = (m_nextInstance + 1) % kMapEffectInstances;
  return found;
}

CMapEffectInstance* CMapEffectSystem::ChoosePersistent(i32 kind) {
  CMapEffectInstance* found = nullptr;
  CMapEffectInstance* fallback = nullptr;
  const u8 priority = kMapEffectKindTable[kind].priority;
  for (u32 n = 0; n < kMapPersistentInstances && !found; ++n) {
    CMapEffectInstance* slot = m_persistent[(m_nextPersistent + n) % kMapPersistentInstances];
    if (!slot) continue;
    if (slot->kind == kMapEffectNone && slot->reusable) found = slot;
    else if (slot->kind >= 0 && slot->kind < static_cast<i32>(kMapEffectKinds) &&
             kMapEffectKindTable[slot->kind].priority >= priority)
      fallback = slot;
  }
  if (!found && fallback) {
    Kill(fallback, true);
    found = fallback;
  }
  m_nextPersistent = (m_nextPersistent + 1) % kMapPersistentInstances;
  return found;
}

CMapEffectInstance* CMapEffectSystem::Place(i32 kind, const MapMatrix& transform, u64 userData, u32 group) {
  if (kind < 0 || kind >= static_cast<i32>(kMapEffectKinds) || !m_ready) return nullptr;
  const bool persistent = kMapEffectKindTable[kind].persistent != 0;
  CMapEffectInstance* instance = persistent ? ChoosePersistent(kind) : ChooseGeneral();
  if (!instance) return nullptr;
  if (EffectsOn() || !IsMapEffectSuppressed(kind)) {
    instance->kind = kind;
    instance->group = group;
    instance->reusable = persistent ? 1u : 0u;
    instance->userData = userData;
    instance->detailLevel = 3;
    instance->active = 1;
    instance->container = nullptr;
    instance->transform = transform;
  }
  return userData ? instance : nullptr;
}

CMapEffectInstance* CMapEffectSystem::Spawn(i32 kind, const MapVec& position, const MapVec& direction, f32 scale,
                                            u64 userData, u32 group) {
  return Place(kind, MakeTransform(position, direction, scale), userData, group);
}

CMapEffectInstance* CMapEffectSystem::SpawnAt(i32 kind, const MapVec& position, f32 scale, u64 userData, u32 group) {
  return Spawn(kind, position, {0.0f, 0.0f, 1.0f, 0.0f}, scale, userData, group);
}

void CMapEffectSystem::Stop(CMapEffectInstance* instance, bool) {
  if (!instance || instance->kind == kMapEffectNone) return;
  if (instance->container) return;  // the retire step releases a finished container
  if (instance->reusable)
    instance->Empty();
  else
    instance->active = 0;
}

void CMapEffectSystem::Kill(CMapEffectInstance* instance, bool release) {
  if (!instance) return;
  instance->container = nullptr;
  if (!release && !instance->reusable)
    instance->active = 0;  // its holder keeps it
  else
    instance->Empty();
}

i32 CMapEffectSystem::LoadPlacements(const u8* data, u64 size) {
  if (!data || size < kMapPlacementHeader || Read32(data) != kPlacementMagic) return 0;
  const i32 count = static_cast<i32>(Read32(data + 16));
  if (count < 1) return 1;
  const u32 records = std::min(static_cast<u32>(count), kMapPlacementMax);
  for (u32 i = 0; i < records; ++i) {
    const u64 at = kMapPlacementHeader + u64{i} * kMapPlacementRecord;
    if (at + kMapPlacementRecord > size) return 0;  // cut short
    const u8* r = data + at;
    const MapVec position{ReadF32(r + 4), ReadF32(r + 8), ReadF32(r + 12), 1.0f};
    const MapVec direction{ReadF32(r + 16), ReadF32(r + 20), ReadF32(r + 24), 0.0f};
    const u64 self = reinterpret_cast<u64>(this);
    if (!Place(MapPlacementKind(Read32(r)), MakeTransform(position, direction, 1.0f), self, 0)) return 0;
  }
  return 1;
}

void CMapEffectSystem::Judge(CMapEffectInstance* instance, const orgl::S_CAMERA& camera) {
  if (instance->group >= 2) {
    instance->active = 1;
    instance->detailLevel = 3;
    return;
  }
  const MapVec p{instance->transform.m[3][0], instance->transform.m[3][1], instance->transform.m[3][2], 1.0f};
  const MapMatrix& vp = camera.viewProjection;
  f32 clip[4];
  for (u32 c = 0; c < 4; ++c) clip[c] = p.x * vp.m[0][c] + p.y * vp.m[1][c] + p.z * vp.m[2][c] + vp.m[3][c];
  const f32 w = clip[3];
  bool visible = -w <= clip[0] && clip[0] <= w && -w <= clip[1] && clip[1] <= w && -w <= clip[2] && clip[2] <= w;
  if (instance->kind == 16) visible = true;
  instance->active = visible ? 1u : 0u;
  instance->detailLevel = 3;
  if (!g_pMapRenderer) return;
  const f32 dx = camera.eye.x - p.x, dy = camera.eye.y - p.y, dz = camera.eye.z - p.z;
  const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
  instance->detailLevel = d <= 160.0f ? 3u : d <= 380.0f ? 2u : 1u;
  if (d > 500.0f && (instance->kind < 14 || instance->kind > 17)) instance->active = 0;
}

void CMapEffectSystem::StartStep(CMapEffectInstance* instance, u32 cameraMoved, const orgl::S_CAMERA& camera,
                                 bool persistentPool) {
  if (!EffectsOn() && IsMapEffectSuppressed(instance->kind)) {
    if (instance->container) Kill(instance, false);
    return;
  }
  if (instance->kind == kMapEffectNone) return;
  if (instance->container && !cameraMoved) return;
  if ((kMapEffectKindTable[instance->kind].persistent != 0) != persistentPool) return;
  Judge(instance, camera);
  // No container can be made: the engine containers are not hooked up yet,
  // so a persistent instance is handed back as if its resource were missing.
  if (instance->active && !instance->container && persistentPool) instance->Empty();
}

void CMapEffectSystem::RetireStep(CMapEffectInstance* instance) {
  if (instance->kind == kMapEffectNone || instance->container) return;
  if (!instance->active && instance->reusable) instance->Empty();
}

void CMapEffectSystem::Update(u32 cameraMoved, const orgl::S_CAMERA& camera, f32, u32 groupMask) {
  if (!m_ready) return;
  for (u32 g = 0; g < kMapEffectGroups; ++g) {
    if (!(groupMask >> g & 1)) continue;
    for (CMapEffectInstance* i : m_instances)
      if (i && i->group == g) StartStep(i, cameraMoved, camera, false);
    for (CMapEffectInstance* i : m_persistent)
      if (i && i->group == g) StartStep(i, cameraMoved, camera, true);
    for (CMapEffectInstance* i : m_instances)
      if (i && i->group == g) RetireStep(i);
    for (CMapEffectInstance* i : m_persistent)
      if (i && i->group == g) RetireStep(i);
  }
}

void CMapEffectSystem::Draw(const orgl::S_CAMERA&, u32 groupMask) {
  if (!m_ready) return;
  auto collect = [&](CMapEffectInstance* i) {
    if (i && i->group < kMapEffectGroups && (groupMask >> i->group & 1) && i->active && i->container)
      i->flags = CMapEffectInstance::kCollected;
  };
  for (CMapEffectInstance* i : m_instances) collect(i);
  for (CMapEffectInstance* i : m_persistent) collect(i);
}

void CMapEffectSystem::FinishLayers(u32 groupMask) {
  if (!m_ready) return;
  auto clear = [&](CMapEffectInstance* i) {
    if (i && i->group < kMapEffectGroups && (groupMask >> i->group & 1)) i->flags = 0;
  };
  for (CMapEffectInstance* i : m_instances) clear(i);
  for (CMapEffectInstance* i : m_persistent) clear(i);
}
