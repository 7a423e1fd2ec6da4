/*
 * Keeps the map's effects in two fixed pools of records and plays them by group. Placing an effect
 * only fills a record; Update gives it a container once it is judged active, steps it and retires
 * it when it is over. Collect then registers the active containers in one display list per group,
 * and DrawGroups draws those lists. Between these two calls kCollected keeps a played-out effect
 * from being retired for having finished. The frame calls do nothing until Initialize has set
 * m_ready, and engine objects, records and containers are allocated from one private heap that
 * Terminate frees last.
 */
#include "game/render/warmap/map_effect_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/stream.h"
#include "engine/effect/effect_display_list.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_texture_set.h"
#include "engine/effect/particle_effect.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture_set.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/shader_state_manager.h"
#include "game/data/game_data_files.h"
#include "game/render/warmap/map_render_settings.h"
#include "game/render/warmap/map_renderer.h"

namespace {

// The arguments run data id, shared, persistent, flags, priority, while the record itself ends
// with the data id. The remaining fields are the same for each kind.
constexpr SMapEffectKind Row(u32 dataId, u32 shared, u32 persistent, u32 flags, u8 priority) {
  return {0, shared, persistent, flags, 0, {0, 0, 4}, priority, dataId};
}

// The bytes S, E, F, F read as a little-endian word, so S (0x53) is the lowest byte.
constexpr u32 kPlacementMagic = 0x46464553u;  // "SEFF"
constexpr f32 kDirectionEpsilon = 1.1920929e-5f;
constexpr u32 kLightCapacity = 0x8001;
// The pre-roll of a new container: 10 steps of 0.1 s (kind 6: 50).
constexpr f32 kPreRollStep = 0.1f;
constexpr u32 kPreRollSteps = 10, kPreRollStepsKind6 = 50;
// This kind runs at a hundredth of the frame time: a frame of 1/60 s advances it by 1/6000 s.
constexpr i32 kSlowKind = 15;
constexpr f32 kSlowKindTimeScale = 0.01f;
// Effects of a particle's colour are posted to every element.
constexpr u32 kColourCommand = orgl::MessageCommand(orgl::kMessageColour, orgl::kCommandElementsB);
// Entry k belongs to channel k in PostColour (x, y, z, w), so the order matters.
constexpr u32 kColourChannelNames[4] = {11, 12, 13, 14};

std::unique_ptr<IMapEffects> MakeMapEffectSystem() { return std::make_unique<CMapEffectSystem>(); }

// Copied rather than cast, since a pointer into file bytes need not be aligned for a 32-bit read.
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

// Rows 0 to 2 hold the scaled basis and row 3 the position. A direction shorter than about 1.2e-5
// has no usable heading, so those rows stay identity; the scale is applied only together with a
// basis.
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

template <class F>
void ForEachContainer(orgl::CEffectObject* object, F f) {
  for (u32 c = 0; c < object->GetContainerCount(); ++c) f(object->GetContainer(c));
}

// Takes the pointer by reference and clears it, so a second call on the same member does nothing.
// Terminate needs that to run on a half-finished set-up or twice in a row.
template <class T>
void ReleaseHeld(T*& resource) {
  if (resource) orgl::ReleaseResourceRef(resource);
  resource = nullptr;
}

// The colour on every particle element of every effect (each channel in turn).
void PostColour(orgl::CEffectObject* object, const orgl::S_FLOAT_VECTOR4& colour) {
  const f32 channels[4] = {colour.x, colour.y, colour.z, colour.w};
  ForEachContainer(object, [&](orgl::CEffectContainer* c) {
    for (u32 e = 0; e < c->GetEffectCount(); ++e)
      for (u32 k = 0; k < 4; ++k) {
        const orgl::S_EFFECT_PARAM param = orgl::MakeFloatParam(kColourChannelNames[k], channels[k]);
        const orgl::S_EFFECT_PARAM* pointer = &param;
        c->GetEffect(e)->SetParameter(kColourCommand, &pointer);
      }
  });
}

// Without a settings object the effects count as switched off.
bool EffectsOn() { return g_pMapRenderSettings && g_pMapRenderSettings->effectFlag != 0; }

// Every effect of every container stopped where it stands.
void EndEffects(orgl::CEffectObject* object) {
  ForEachContainer(object, [](orgl::CEffectContainer* c) {
    c->SetActive(false);
    c->Reset();
  });
}

// One frame of the object: `steps` equal steps of every container, and the
// whole step handed to the render side of its GPU elements.
void AdvanceObject(orgl::CEffectObject* object, f32 step, u32 steps) {
  // Splitting changes the fineness, not the time covered: 1/60 s in 3 steps is three advances of
  // 1/180 s. With steps = 0 the containers would not move at all, which is why RetireStep clamps
  // its count to at least 1.
  ForEachContainer(object, [&](orgl::CEffectContainer* c) {
    for (u32 i = 0; i < steps; ++i) c->Advance(step / static_cast<f32>(steps));
  });
  if (object->GetFlags() & orgl::kEffectObjectGPU) (void)object->PushTimeStep(step);
}

// Played out: no container has an effect left that runs.
bool IsFinished(const orgl::CEffectObject* object) {
  // A container that is empty or was never started does not hold the object back, so an object
  // without containers is finished at once.
  for (u32 c = 0; c < object->GetContainerCount(); ++c) {
    const orgl::CEffectContainer* container = object->GetContainer(c);
    if (container->GetEffectCount() > 0 && container->IsStarted() && !container->IsFinished()) return false;
  }
  return true;
}

// Groups lit and fogged like the map (the others like the sky above it).
bool IsMapLitGroup(u32 group) { return group == 0 || group == 1 || group == 3 || group == 6 || group == 7; }

}  // namespace

// Indexed by kind, so the order of the rows is fixed: MapPlacementKind, IsMapEffectSuppressed and
// the tests for kinds 6, 15, 16 and 14 to 17 below all use the position as a number. The
// persistent column chooses the pool, and a lower priority number is the stronger one.
const SMapEffectKind kMapEffectKindTable[kMapEffectKinds] = {
    Row(15991, 0, 1, 1, 2), Row(15990, 1, 1, 0, 2), Row(15992, 0, 1, 0, 2), Row(15997, 0, 0, 0, 2),
    Row(16002, 1, 0, 0, 2), Row(16005, 0, 0, 1, 2), Row(16004, 0, 0, 1, 2), Row(16000, 0, 1, 0, 2),
    Row(15996, 0, 1, 1, 0), Row(16006, 0, 0, 0, 2), Row(16007, 0, 0, 0, 2), Row(16008, 0, 0, 0, 2),
    Row(15993, 0, 1, 0, 2), Row(15998, 0, 1, 0, 2), Row(15994, 0, 1, 0, 2), Row(15995, 0, 1, 0, 2),
    Row(16001, 1, 0, 0, 2), Row(16003, 1, 1, 0, 2), Row(15999, 1, 1, 0, 2), Row(16009, 0, 0, 1, 0),
    Row(16010, 0, 0, 1, 2),
};

// Turns the type number of a placement record into a kind, for example type 3 into kind 9. All
// seven kinds belong to the general pool, which is why RestartAll looks through that pool alone.
i32 MapPlacementKind(u32 type) {
  constexpr i32 kKinds[7] = {3, 4, 5, 9, 10, 11, 6};
  return type < 7 ? kKinds[type] : kMapEffectNone;
}

// Kinds that neither start nor keep a container while the effect setting is off. The others, 7, 12
// and 15 upwards, play regardless of it.
bool IsMapEffectSuppressed(i32 kind) {
  return (kind >= 0 && kind <= 6) || (kind >= 8 && kind <= 11) || kind == 13 || kind == 14;
}

// Makes the record free for the choosers. It does not touch the container, so that must be
// released before or never have been made. The serial is kept too and goes on counting through
// later uses.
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

// ---- set-up and tear-down

orgl::CEffectObject* CMapEffectSystem::LoadEffectResource(u32 dataId) {
  CDataFile file;
  if (!file.LoadToFileHeap(dataId)) return nullptr;
  orgl::CByteArrayInputStream stream;
  orgl::CEffectObject* object = nullptr;
  if (stream.Open(file.GetData(), 0, file.GetSize())) {
    object = m_system->LoadEffectObject(&stream, m_textures, &m_heap);
    stream.Close();
  }
  // The stream was opened on the file's bytes, so it is closed before they are freed.
  file.Free();
  return object;
}

// The order matters: the lists and effect objects are made by m_system, and LoadEffectResource
// passes m_textures on, so the shared resource comes last. On false, whatever was made stays in
// the members for Terminate to release.
bool CMapEffectSystem::LoadEngineObjects(orgl::CDX11GraphicsDevice* device) {
  m_shader = LoadMapShader(device, kMapEffectShaderFile, EMapShaderKind::kEffect, &m_heap, nullptr);
  if (!m_shader) return false;
  // No device means no effect system, and with it the whole set-up fails.
  m_system = device ? orgl::CEffectSystem::Create(device, &orgl::kWarMapEffectSystemParam, &m_heap) : nullptr;
  if (!m_system) return false;
  for (orgl::CDX11EffectDisplayList*& list : m_lists) {
    list = m_system->CreateDisplayList(orgl::kWarMapEffectListBuckets, kMapEffectListEntries,
                                       orgl::kWarMapEffectListFrames, &m_heap, 0, nullptr);
    if (!list) return false;
  }
  {
    CDataFile file;
    if (!file.LoadToFileHeap(kMapEffectTextureFile)) return false;
    orgl::CDX11TexContext* set = orgl::LoadTextureSetFromMemory(device, file.GetData(), file.GetSize(), 0);
    file.Free();
    if (!set) return false;
    m_textures = orgl::CEffectTextureSet::Create(device, set, &m_heap);
    orgl::ReleaseResourceRef(set);  // the textures keep what they bind
    if (!m_textures) return false;
  }
  m_sharedResource = LoadEffectResource(kMapEffectSharedFile);
  return m_sharedResource != nullptr;
}

// A failure has two grades. If the heap or an engine object is missing, the system stays unready
// and its calls do nothing. If only a kind's resource or a record is missing, the failure is
// returned but m_ready is set, and the rest plays.
i32 CMapEffectSystem::Initialize() {
  if (m_ready) return 0;
  Terminate();  // what a failed set-up left
  orgl::IMemoryAllocator* main = GetGameDataMainHeap();
  m_heapBlock = main ? main->AllocAligned(m_heapSize, 16, &orgl::kAllocInfoGame) : nullptr;
  if (!m_heapBlock) return kMapRenderFailure;
  m_heapOwner = main;
  m_heap.Initialize(m_heapBlock, m_heapSize, 4, 4, 16);
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  // The cast keeps the division in floating point: 1920 x 1080 gives 1.78, not 1. The test for the
  // height avoids a division by zero.
  const f32 aspect = device && device->GetHeight() ? static_cast<f32>(device->GetWidth()) / device->GetHeight()
                                                   : 16.0f / 9.0f;
  m_camera.SetupAndUpdate({0.0f, 100.0f, 100.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0.0f,
                          0.08726647f, 1.0f, 10000.0f, aspect, 1.0f);
  m_lights = orgl::CSceneContext::Create(kLightCapacity, &m_heap);
  if (m_lights) {
    // Collect uses these fixed lights for groups that are not lit like the map, and for all groups
    // when there is no renderer.
    const orgl::S_FLOAT_VECTOR4 light[2] = {{0.0f, 1.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 1.0f}};
    m_lights->SetLights0(1, light);
  }
  if (!LoadEngineObjects(device)) return kMapRenderFailure;
  i32 result = 0;
  // A kind that fails to load does not stop the others; CreateContainer later refuses a kind
  // without a resource.
  for (u32 k = 0; k < kMapEffectKinds; ++k)
    if (!(m_kindResources[k] = LoadEffectResource(kMapEffectKindTable[k].dataId))) result = kMapRenderFailure;
  // A record that cannot be had leaves its slot empty; no spawn chooses it.
  for (CMapEffectInstance*& slot : m_instances) {
    slot = orgl::NewObject<CMapEffectInstance>(&m_heap, orgl::kAllocTagGame);
    if (!slot) result = kMapRenderFailure;
  }
  for (CMapEffectInstance*& slot : m_persistent) {
    slot = orgl::NewObject<CMapEffectInstance>(&m_heap, orgl::kAllocTagGame);
    if (!slot) result = kMapRenderFailure;
  }
  m_nextInstance = m_nextPersistent = 0;
  m_ready = 1;
  return result;
}

// Releases in reverse order of dependence: records with their containers, then resources, lists,
// textures, the system and at last the heap they were allocated from. It accepts members that were
// never set, so Initialize can call it first.
void CMapEffectSystem::Terminate() {
  for (CMapEffectInstance*& slot : m_instances) {
    if (slot) Kill(slot, true), orgl::DeleteObject(&m_heap, slot);
    slot = nullptr;
  }
  for (CMapEffectInstance*& slot : m_persistent) {
    if (slot) Kill(slot, true), orgl::DeleteObject(&m_heap, slot);
    slot = nullptr;
  }
  for (orgl::CEffectObject*& resource : m_kindResources) ReleaseHeld(resource);
  ReleaseHeld(m_sharedResource);
  // The lists draw no more; their kept objects go with them.
  for (orgl::CDX11EffectDisplayList*& list : m_lists) ReleaseHeld(list);
  for (SGroupFrame& frame : m_groupFrames) frame = {};
  ReleaseHeld(m_textures);
  ReleaseHeld(m_system);
  if (m_shader) orgl::ReleaseOwnedResource(m_shader);
  m_shader = nullptr;
  ReleaseHeld(m_lights);
  // The heap goes also after a failed set-up, so the next one starts clean.
  if (m_heapBlock) {
    // The heap is closed before its block is given back, and the block goes to the allocator it
    // came from, remembered in m_heapOwner.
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
  // Placing copies the values into the records, so the file can be freed straight afterwards.
  const bool placed = LoadPlacements(file.GetData(), file.GetSize()) != 0;
  file.Free();
  return placed;
}

// Restarts the containers of kinds that a placement file can name. The kind alone decides, so a
// spawned effect of such a kind restarts too. Records without a container are passed over; theirs
// begins afresh when it is made.
void CMapEffectSystem::RestartAll() {
  for (CMapEffectInstance* i : m_instances) {
    if (!i || !i->container) continue;
    const i32 kind = i->kind;
    bool placed = false;
    for (u32 type = 0; type < 7; ++type) placed = placed || MapPlacementKind(type) == kind;
    if (!placed) continue;
    ForEachContainer(i->container, [](orgl::CEffectContainer* c) {
      c->Reset();
      c->SetActive(true);
    });
  }
}

// ---- spawning

CMapEffectInstance* CMapEffectSystem::ChooseGeneral() {
  // Looks once round the pool from m_nextInstance, which moves on by one per call whatever was
  // found. From 5, with slots 5 and 6 taken, slot 7 is returned and the next search starts at 6.
  // Nothing is pushed out here, so a full pool gives null.
  CMapEffectInstance* found = nullptr;
  for (u32 n = 0; n < kMapEffectInstances && !found; ++n) {
    CMapEffectInstance* slot = m_instances[(m_nextInstance + n) % kMapEffectInstances];
    if (slot && slot->kind == kMapEffectNone && slot->reusable) found = slot;
  }
  m_nextInstance = (m_nextInstance + 1) % kMapEffectInstances;
  return found;
}

// Prefers a free record; failing that, it takes over one whose priority number is equal or higher.
// Kind 8 (priority 0) can replace kind 7 (priority 2), but not the other way round. With several
// candidates the last one scanned is used.
CMapEffectInstance* CMapEffectSystem::ChoosePersistent(i32 kind) {
  CMapEffectInstance* found = nullptr;
  CMapEffectInstance* fallback = nullptr;
  const u8 priority = kMapEffectKindTable[kind].priority;
  for (u32 n = 0; n < kMapPersistentInstances && !found; ++n) {
    CMapEffectInstance* slot = m_persistent[(m_nextPersistent + n) % kMapPersistentInstances];
    if (!slot) continue;
    if (slot->kind == kMapEffectNone && slot->reusable)
      found = slot;
    else if (slot->kind >= 0 && slot->kind < static_cast<i32>(kMapEffectKinds) &&
             kMapEffectKindTable[slot->kind].priority >= priority)
      fallback = slot;
  }
  if (!found && fallback) {
    // Ends the old effect and empties the record before it is handed out again.
    Kill(fallback, true);
    found = fallback;
  }
  m_nextPersistent = (m_nextPersistent + 1) % kMapPersistentInstances;
  return found;
}

// Fills a record without making anything to draw; the container follows in StartStep. Null is
// returned when the kind is out of range, the system is not ready or no record can be had, and
// also after a successful placing if userData is zero. Callers that need the record or the outcome
// must pass a non-zero value.
CMapEffectInstance* CMapEffectSystem::Place(i32 kind, const MapMatrix& transform, u64 userData, u32 group) {
  if (kind < 0 || kind >= static_cast<i32>(kMapEffectKinds) || !m_ready) return nullptr;
  const bool persistent = kMapEffectKindTable[kind].persistent != 0;
  CMapEffectInstance* instance = persistent ? ChoosePersistent(kind) : ChooseGeneral();
  if (!instance) return nullptr;
  if (EffectsOn() || !IsMapEffectSuppressed(kind)) {
    instance->kind = kind;
    instance->group = group;
    // Decides who frees the record: RetireStep empties a persistent one by itself, while a general
    // one stays taken until it is killed with release set.
    instance->reusable = persistent ? 1u : 0u;
    instance->userData = userData;
    instance->detailLevel = 3;
    instance->active = 1;
    instance->container = nullptr;
    instance->transform = transform;
    instance->timeScale = 1.0f;
    instance->colour = {1.0f, 1.0f, 1.0f, 1.0f};
    // Changes with each use, so a holder can tell whether its pointer still means the same effect.
    ++instance->serial;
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

// With a container this only ends or fades the effects; RetireStep releases it afterwards. Without
// one there is nothing to play out, so the record is dealt with at once.
void CMapEffectSystem::Stop(CMapEffectInstance* instance, bool fade) {
  if (!instance || instance->kind == kMapEffectNone) return;
  if (orgl::CEffectObject* object = instance->container) {
    // The retire step releases the container once its effects are over.
    if (fade)
      ForEachContainer(object, [](orgl::CEffectContainer* c) { c->FadeOutEffects(); });
    else
      EndEffects(object);
    return;
  }
  if (instance->reusable)
    instance->Empty();
  else
    instance->active = 0;
}

// Releases the container immediately, without a fade. With release set the record is always
// emptied; otherwise a general record keeps its kind and user data and only becomes inactive.
void CMapEffectSystem::Kill(CMapEffectInstance* instance, bool release) {
  if (!instance) return;
  ReleaseContainer(instance);
  if (!release && !instance->reusable)
    instance->active = 0;  // its holder keeps it
  else
    instance->Empty();
}

// The header has the magic at byte 0 and the count at 16; each record has its type at 0, the
// position at 4 and the direction at 16. A count below 1 is a valid file with nothing to place. On
// a return of 0 the records already placed stay: if the second of two is cut short, the first
// still plays.
i32 CMapEffectSystem::LoadPlacements(const u8* data, u64 size) {
  if (!data || size < kMapPlacementHeader || Read32(data) != kPlacementMagic) return 0;
  const i32 count = static_cast<i32>(Read32(data + 16));
  if (count < 1) return 1;
  const u32 records = std::min(static_cast<u32>(count), kMapPlacementMax);
  for (u32 i = 0; i < records; ++i) {
    // Computed in 64 bits, so the end of the record can be compared with the size without
    // wrapping.
    const u64 at = kMapPlacementHeader + u64{i} * kMapPlacementRecord;
    if (at + kMapPlacementRecord > size) return 0;  // cut short
    const u8* r = data + at;
    const MapVec position{ReadF32(r + 4), ReadF32(r + 8), ReadF32(r + 12), 1.0f};
    const MapVec direction{ReadF32(r + 16), ReadF32(r + 20), ReadF32(r + 24), 0.0f};
    // The system's own address serves as the non-zero user data, so that a null from Place means a
    // refusal here.
    const u64 self = reinterpret_cast<u64>(this);
    if (!Place(MapPlacementKind(Read32(r)), MakeTransform(position, direction, 1.0f), self, 0)) return 0;
  }
  return 1;
}

// ---- containers and their parameters

bool CMapEffectSystem::CreateContainer(CMapEffectInstance* instance) {
  const i32 kind = instance->kind;
  orgl::CEffectObject* resource = m_kindResources[kind];
  const bool shared = kMapEffectKindTable[kind].shared != 0;
  if (!m_system || !resource || (shared && !m_sharedResource)) return false;
  orgl::CEffectObject* object = m_system->CreateEffectObject(resource, &m_heap);
  if (!object) return false;
  for (u32 c = 0; c < object->GetContainerCount(); ++c) {
    orgl::CEffectContainer* container = object->GetContainer(c);
    // The local matrix is read from the kind's resource and combined with the record's transform,
    // so each new container starts from the same base.
    const orgl::S_FLOAT_MATRIX44 local = resource->GetContainer(c)->LocalMatrix();
    Mat44Multiply(&container->LocalMatrix(), &local, &instance->transform);
    container->Reset();
    container->SetActive(true);
  }
  // Ten steps of 0.1 s put the effect 1 s into its course before it is first drawn, kind 6 even 5
  // s. The pre-roll ignores timeScale, so the slow kind runs through it at full speed.
  const u32 preRoll = kind == 6 ? kPreRollStepsKind6 : kPreRollSteps;
  for (u32 i = 0; i < preRoll; ++i) AdvanceObject(object, kPreRollStep, 1);
  instance->container = object;
  if (shared) {
    // The record holds a reference of its own, which ReleaseContainer gives back.
    orgl::AddResourceRef(m_sharedResource);
    instance->shared = m_sharedResource;
  }
  // Place sets the scale to 1, so the slow rate is put in here; it replaces any scale set before
  // the container existed.
  if (kind == kSlowKind) SetTimeScale(instance, kSlowKindTimeScale);
  static constexpr orgl::S_FLOAT_VECTOR4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
  // Only a colour other than the white that Place sets has to be posted to the new elements.
  if (std::memcmp(&instance->colour, &kWhite, sizeof kWhite) != 0) PostColour(object, instance->colour);
  return true;
}

void CMapEffectSystem::ReleaseContainer(CMapEffectInstance* instance) {
  if (orgl::CEffectObject* object = instance->container) {
    // The release gives up just this record's reference, so the effects are ended first in case
    // the object is still held elsewhere.
    EndEffects(object);
    orgl::ReleaseResourceRef(object);
  }
  instance->container = nullptr;
  ReleaseHeld(instance->shared);
}

void CMapEffectSystem::SetTimeScale(CMapEffectInstance* instance, f32 scale) {
  if (instance) instance->timeScale = scale;
}

void CMapEffectSystem::SetColour(CMapEffectInstance* instance, const orgl::S_FLOAT_VECTOR4& colour) {
  // An unchanged colour is dropped here, which spares posting four messages to every effect of the
  // object.
  if (!instance || std::memcmp(&instance->colour, &colour, sizeof colour) == 0) return;
  instance->colour = colour;
  // Without a container the colour waits for the one the next update makes.
  if (instance->container) PostColour(instance->container, colour);
}

// Unlike the colour, the value is not remembered: without a container the call has no effect.
void CMapEffectSystem::SetKindParameter(CMapEffectInstance* instance, u32 index, f32 value) {
  if (!instance || !instance->container) return;
  ForEachContainer(instance->container, [&](orgl::CEffectContainer* c) { c->SetParameter(index, value); });
}

// ---- the frame

void CMapEffectSystem::Judge(CMapEffectInstance* instance, const orgl::S_CAMERA& camera) {
  // Groups from 2 upwards are never culled and run at full detail.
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
  // Tests the position only, not the extent of the effect. Behind the camera w is negative, so no
  // value can lie between -w and w and the effect is not visible.
  bool visible = -w <= clip[0] && clip[0] <= w && -w <= clip[1] && clip[1] <= w && -w <= clip[2] && clip[2] <= w;
  if (instance->kind == 16) visible = true;
  instance->active = visible ? 1u : 0u;
  instance->detailLevel = 3;
  if (!g_pMapRenderer) return;
  const f32 dx = camera.eye.x - p.x, dy = camera.eye.y - p.y, dz = camera.eye.z - p.z;
  const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The level is also the number of steps per frame in RetireStep: at distance 200 it is 2, at 400
  // it is 1.
  instance->detailLevel = d <= 160.0f ? 3u : d <= 380.0f ? 2u : 1u;
  // Kinds 14 to 17 stay active at any distance; others beyond 500 are switched off even when in
  // view.
  if (d > 500.0f && (instance->kind < 14 || instance->kind > 17)) instance->active = 0;
}

void CMapEffectSystem::StartStep(CMapEffectInstance* instance, u32 cameraMoved, const orgl::S_CAMERA& camera,
                                 bool persistentPool) {
  if (!EffectsOn() && IsMapEffectSuppressed(instance->kind)) {
    // Without release, a general record keeps its kind and can start again once the setting is
    // back on.
    if (instance->container) Kill(instance, false);
    return;
  }
  if (instance->kind == kMapEffectNone) return;
  // A running effect is judged again only when the camera has moved; one without a container is
  // judged on each update.
  if (instance->container && !cameraMoved) return;
  if ((kMapEffectKindTable[instance->kind].persistent != 0) != persistentPool) return;
  Judge(instance, camera);
  if (!instance->active || instance->container) return;
  // A persistent effect that cannot play is handed back; a general one
  // stays with its holder and is tried again.
  if (!CreateContainer(instance) && persistentPool) instance->Empty();
}

void CMapEffectSystem::RetireStep(CMapEffectInstance* instance, f32 dt) {
  if (instance->kind == kMapEffectNone) return;
  orgl::CEffectObject* object = instance->container;
  if (!object) {
    // A persistent effect judged out of view before it got a container ends here, whereas a
    // general one keeps its record and waits.
    if (!instance->active && instance->reusable) instance->Empty();
    return;
  }
  const bool collected = (instance->flags & CMapEffectInstance::kCollected) != 0;
  // Losing its active state releases the container at once. Having played out counts only once
  // DrawGroups has cleared kCollected.
  if (!instance->active || (!collected && IsFinished(object))) {
    ReleaseContainer(instance);
    if (instance->reusable)
      instance->Empty();
    else
      instance->active = 0;
    return;
  }
  const u32 steps = std::clamp<u32>(instance->detailLevel, 1, 3);
  AdvanceObject(object, dt * instance->timeScale, steps);
}

void CMapEffectSystem::Update(u32 cameraMoved, const orgl::S_CAMERA& camera, f32 dt, u32 groupMask) {
  if (!m_ready) return;
  for (u32 g = 0; g < kMapEffectGroups; ++g) {
    if (!(groupMask >> g & 1)) continue;
    // Effects read the camera through the system's (their attachment 1).
    if (m_system) static_cast<orgl::S_CAMERA&>(*m_system->GetCamera()) = camera;
    // Both pools start before either retires, so a container made in this update also takes its
    // first frame step in it. Groups outside the mask stand still.
    for (CMapEffectInstance* i : m_instances)
      if (i && i->group == g) StartStep(i, cameraMoved, camera, false);
    for (CMapEffectInstance* i : m_persistent)
      if (i && i->group == g) StartStep(i, cameraMoved, camera, true);
    for (CMapEffectInstance* i : m_instances)
      if (i && i->group == g) RetireStep(i, dt);
    for (CMapEffectInstance* i : m_persistent)
      if (i && i->group == g) RetireStep(i, dt);
  }
}

void CMapEffectSystem::Collect(const orgl::S_CAMERA& camera, u32 groupMask) {
  if (!m_ready) return;
  CMapRenderer* renderer = g_pMapRenderer;
  for (u32 g = 0; g < kMapEffectGroups; ++g) {
    if (!(groupMask >> g & 1)) continue;
    SGroupFrame& frame = m_groupFrames[g];
    // Cleared first, so a group whose list cannot begin is not drawn from an earlier frame's data.
    frame = {};
    if (renderer && IsMapLitGroup(g)) {
      SMapEnvironmentBlocks& blocks = renderer->GetEnvironmentBlocks();
      // Group 3 takes the second light set of the environment, the other map-lit groups the first.
      // The fog is kept as a pointer into the renderer's blocks, so DrawGroups uses the values it
      // has then.
      frame.lights = orgl::EffectLightSetOf(blocks.lightsD[g == 3 ? 1 : 0]);
      frame.fog = &blocks.fog;
    } else {
      frame.lights = orgl::EffectLightSetOf(m_lights);
    }
    orgl::CDX11EffectDisplayList* list = m_lists[g];
    if (!list || !list->BeginFrame(1, camera, nullptr, &frame.lights)) continue;
    ForEachInstance([&](CMapEffectInstance* i, bool) {
      if (i->group != g || !i->active || !i->container) return;
      list->RegisterEffectObject(i->container);
      i->flags = CMapEffectInstance::kCollected;
    });
    list->EndFrame(m_system->GetDrawContext());
    // Set only once the list is complete; DrawGroups draws no group without it.
    frame.collected = true;
  }
}

void CMapEffectSystem::DrawGroups(u32 groupMask) {
  if (!m_ready) return;
  CMapRenderer* renderer = g_pMapRenderer;
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  orgl::CShaderStateManager* manager = orgl::CShaderStateManager::Peek();
  // Copied by value, since each drawn group sets its own fog; the copy is put back at the end. The
  // cull mode and depth test are left as the last group set them.
  const orgl::S_FOG_BLOCK keptFog = manager ? manager->m_fog : orgl::S_FOG_BLOCK{};
  if (device) device->SetCullMode(orgl::kCullNone);
  for (u32 g = 0; g < kMapEffectGroups; ++g) {
    if (!(groupMask >> g & 1)) continue;
    SGroupFrame& frame = m_groupFrames[g];
    if (device) device->SetDepthTest(g == 0 || g == 2);
    if (device && m_system && frame.collected) {
      orgl::CShader* shader = m_shader;
      // The renderer's shader in this slot takes precedence over the system's own, except for
      // groups 2 and 4.
      if (renderer && g != 2 && g != 4)
        if (orgl::CShader* slot = renderer->GetShader(kMapEffectShaderSlot)) shader = slot;
      // The scene's current shader ends here: the groups begin their own.
      if (renderer) {
        const SMapDrawContext ctx = renderer->MakeDrawContext();
        if (ctx.current && *ctx.current && *ctx.current != shader) {
          (*ctx.current)->End();
          *ctx.current = nullptr;
        }
      }
      if (manager) {
        // A group without fog gets a zeroed block, so the fog of the group before does not carry
        // over.
        orgl::S_FOG_BLOCK none{};
        manager->SetFog(frame.fog ? frame.fog : &none);
      }
      orgl::S_EFFECT_LIGHT_SET lights = frame.lights;
      // With a renderer, its current lights replace those noted in Collect, for every group.
      if (renderer) lights = orgl::EffectLightSetOf(renderer->GetEnvironmentBlocks().lightsD[g == 3 ? 1 : 0]);
      m_system->Draw(m_lists[g], dynamic_cast<orgl::CORGLEffectShaderBase*>(shader), &lights, 0, nullptr);
    }
    // Done for each group in the mask, drawn or not, so a list is drawn once per Collect and the
    // next Update may retire finished effects.
    frame.collected = false;
    ForEachInstance([&](CMapEffectInstance* i, bool) {
      if (i->group == g) i->flags &= ~CMapEffectInstance::kCollected;
    });
  }
  if (manager) manager->SetFog(&keptFog);
}
