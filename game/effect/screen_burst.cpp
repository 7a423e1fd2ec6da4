/*
 * Throws a set of models about in front of the camera for a limited time and draws them over the
 * picture. Load reads the requested sets, Start picks one and rolls each model's motion, and a
 * frame then runs Update, BuildDrawList and Render in that order. Start marks the burst active but
 * not ready; the first Update makes it ready, so nothing is drawn from unplaced models. Unload
 * gives everything back, also after a Load that failed halfway.
 */
#include "game/effect/screen_burst.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/stream.h"
#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_context.h"
#include "game/data/game_data_files.h"

// The way to the root scene, device, view and player count. Each entry is tested before it is
// called, so an unset one counts as absent.
SScreenBurstSeams g_ScreenBurstSeams;

namespace {

constexpr f32 kPi = 3.14159265358979f;

u32 ReadBurstU32(const u8* p) {
  // Copied byte by byte because the pointer need not be aligned for a u32.
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// A draw in [0, 1) from the shared generator; the state stepped is returned too.
f32 BurstRandom(u32* state) {
  *state = StepSharedRandom();
  // The upper 16 bits modulo 65535 give 0 to 65534, so the result peaks just below 1; an upper
  // half of 65535 wraps to 0.
  return static_cast<f32>((*state >> 16) % 65535u) / 65536.0f;
}

orgl::S_FLOAT_MATRIX44 Identity() {
  orgl::S_FLOAT_MATRIX44 m{};
  for (u32 i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

}  // namespace

// The file is a count n, then n + 1 offsets from the file's start, then the data. Model j runs
// from offset j to offset j + 1. On failure the count stays 0, though some entries may already be
// written.
bool ParseScreenBurstSet(const u8* bytes, u32 size, SBurstSetEntry (&entries)[kScreenBurstModels], u32* count) {
  *count = 0;
  if (!bytes || size < 4) return false;
  const u32 n = ReadBurstU32(bytes);
  // Tested before the header size is computed, so a huge count can neither overflow that sum nor
  // run past the entries. For n = 2 the header is 4 + 4 * 3 = 16 bytes.
  if (n > kScreenBurstModels) return false;
  const u32 header = 4 + 4 * (n + 1);
  if (header > size) return false;
  for (u32 j = 0; j < n; ++j) {
    const u32 begin = ReadBurstU32(bytes + 4 + 4 * j), end = ReadBurstU32(bytes + 8 + 4 * j);
    entries[j] = {};
    // Offset 0 marks an empty slot. It keeps its index with size 0, and Load passes over it.
    if (begin == 0) continue;
    if (begin < header || end < begin || end > size) return false;
    entries[j] = {begin, end - begin};
  }
  *count = n;
  return true;
}

bool CScreenBurst::Load(bool set0, bool set1, orgl::IMemoryAllocator* heap) {
  assert(!m_loaded && "Load twice");
  m_active = m_ready = 0;
  m_arenaUsed[0] = m_arenaUsed[1] = 0;
  if (!heap) heap = orgl::g_pSystem ? orgl::g_pSystem->GetAllocator() : nullptr;
  if (!heap) return false;
  // Stored before anything is allocated, since Unload frees the arenas through it.
  m_heap = heap;
  m_lights = orgl::CSceneContext::Create(kScreenBurstLightCapacity, heap);
  if (!m_lights) return false;
  if (!m_list.Init(heap, 128, kScreenBurstModels, kScreenBurstModels)) {
    orgl::ReleaseResourceRef(m_lights);
    m_lights = nullptr;
    return false;
  }
  orgl::CScene* scene = g_ScreenBurstSeams.rootScene ? g_ScreenBurstSeams.rootScene() : nullptr;
  orgl::CDX11GraphicsDevice* device = g_ScreenBurstSeams.device ? g_ScreenBurstSeams.device() : nullptr;
  const bool flags[2] = {set0, set1};
  for (u32 k = 0; k < 2; ++k) {
    m_requested[k] = flags[k] ? 1 : 0;
    m_count[k] = 0;
    if (!flags[k]) continue;
    IGameDataFileSource* source = GetGameDataFileSource();
    u32 size = 0;
    u8* file = source ? static_cast<u8*>(source->LoadLinkDataFile(kScreenBurstSetFile[k], nullptr, &size, false)) : nullptr;
    SBurstSetEntry entries[kScreenBurstModels];
    u32 count = 0;
    const bool parsed = file && ParseScreenBurstSet(file, size, entries, &count);
    // A missing or malformed file fails the whole load, including a set already read. The file
    // goes back to its source's heap first, as Unload knows nothing of it.
    if (!parsed) {
      if (file) source->GetFileHeap()->Free(file);
      Unload();
      return false;
    }
    m_count[k] = count;
    for (u32 j = 0; j < count; ++j) {
      if (entries[j].size == 0) continue;
      orgl::CByteArrayInputStream stream;
      if (!stream.Open(file + entries[j].offset, 0, entries[j].size)) continue;
      orgl::CModelData* data = orgl::CModelData::Load(&stream, device, heap);
      // One model that does not load leaves a gap at its index; the rest of the set goes on.
      if (!data) continue;
      m_data[k][j] = data;
      // The data is already recorded in m_data, so ReleaseSets drops it even when the slots do not
      // resolve and the object stays without a model.
      if (scene && scene->ResolveModelParameterSlots(data, false))
        m_objects[k][j].SetModelData(data, nullptr, m_lights, nullptr);
    }
    source->GetFileHeap()->Free(file);
  }
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagScene);
  // Two arenas, swapped by each Update, keep the previous frame's matrices intact while new ones
  // are written. A failed allocation does not fail the load: with capacity 0, Update leaves the
  // models without bone matrices.
  for (u32 a = 0; a < 2; ++a) {
    m_arena[a] = static_cast<u8*>(heap->AllocAligned(kScreenBurstArenaBytes, 16, &info));
    m_arenaCapacity[a] = m_arena[a] ? kScreenBurstArenaBytes : 0;
    m_arenaUsed[a] = 0;
  }
  m_arenaIndex = 0;
  m_set = 0;
  m_loaded = true;
  return true;
}

// A set that was not requested at Load is ignored. Starting again restarts the timing, and since
// m_models is shared by both sets, it replaces the motion of a burst still running.
void CScreenBurst::Start(u32 set) {
  if (set > 1 || !m_requested[set]) return;
  m_set = static_cast<i32>(set);
  m_active = 1;
  m_ready = 0;
  m_elapsed = kScreenBurstIdleTime;
  m_delay = kScreenBurstDelay;
  sidewaysRange = 200.0f;
  risingSpeed = 70.0f;
  gravity = -100.0f;
  u32 x = 0;
  for (u32 i = 0; i < m_count[set]; ++i) {
    SModel& m = m_models[i];
    const f32 ax = BurstRandom(&x), ay = BurstRandom(&x), az = BurstRandom(&x);
    // A zero vector cannot be normalised, so the x axis stands in.
    if (ax == 0.0f && ay == 0.0f && az == 0.0f) {
      m.axis = {1.0f, 0.0f, 0.0f, 0.0f};
    } else {
      const f32 len = std::sqrt(ax * ax + ay * ay + az * az);
      m.axis = {ax / len, ay / len, az / len, 0.0f};
    }
    BurstRandom(&x);
    // The drawn number is dropped and bit 16 of the generator's state picks the side. Each model
    // takes six draws in all; another number would shift the sequence for the generator's other
    // users.
    const f32 sign = (x & 0x10000u) ? -1.0f : 1.0f;
    m.sideways = BurstRandom(&x) * sidewaysRange * sign;
    m.rising = risingSpeed;
    // a lies within about 0.126 either side of 0. Adding pi away from 0 gives a spin of at least
    // half a turn per time unit: a = -0.1 becomes -3.24.
    const f32 a = BurstRandom(&x) * 0.25132743f - 0.12566371f;
    m.spin = a < 0.0f ? a - kPi : a + kPi;
    m.world = Identity();
  }
}

void CScreenBurst::BurstFrame(const SScreenBurstView& view, u32 players, orgl::S_FLOAT_MATRIX44* out) {
  const f32 d = view.nearPlane + 2.0f;
  // Scales 80 model units to the view's extent at distance d. A near plane of 1 and a 60 degree
  // field of view give 0.5 * 3 * 2 / 80 = 0.0375.
  f32 size = std::sin(view.fieldOfView * 0.5f) * d * 2.0f / 80.0f;
  if (players == 2) size *= 2.0f;
  f32 f[3] = {view.target.x - view.eye.x, view.target.y - view.eye.y, view.target.z - view.eye.z};
  const f32 len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  if (len > 0.0f)
    for (f32& c : f) c /= len;
  // r = f x (0, 1, 0), u = r x f, both left unnormalised.
  const f32 r[3] = {-f[2], 0.0f, f[0]};
  // r and u are as long as the horizontal part of f, so both shrink as the camera tilts: 60
  // degrees up or down halves them.
  const f32 u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  *out = orgl::S_FLOAT_MATRIX44{};
  for (u32 c = 0; c < 3; ++c) {
    out->m[0][c] = r[c] * size;
    out->m[1][c] = u[c] * size;
    out->m[2][c] = f[c] * size;
  }
  out->m[3][0] = view.eye.x + d * f[0];
  out->m[3][1] = view.eye.y + d * f[1];
  out->m[3][2] = view.eye.z + d * f[2];
  out->m[3][3] = 1.0f;
}

void CScreenBurst::PlaceModel(const SModel& model, f32 t, f32 drop, const orgl::S_FLOAT_MATRIX44& frame,
                              orgl::S_FLOAT_MATRIX44* out) {
  orgl::S_FLOAT_MATRIX44 spin, turned;
  Mat44FromAxisAngle(&spin, &model.axis, t * model.spin);
  Mat44RotateY(&turned, &spin, kPi);
  // Added after the rotation, so the path does not turn with the spin. It is in model units, which
  // the frame matrix then scales and places before the camera.
  turned.m[3][0] += t * model.sideways;
  turned.m[3][1] += t * model.rising + drop;
  Mat44Multiply(out, &turned, &frame);
}

void CScreenBurst::Update(u32 scene, f32 step) {
  if (!m_active) return;
  if (m_elapsed > m_delay + kScreenBurstDuration) {
    m_active = m_ready = 0;
    return;
  }
  f32 t = kScreenBurstIdleTime, drop = kScreenBurstIdleTime;
  if (m_elapsed > m_delay) {
    t = m_elapsed - m_delay;
    // With a rising speed of 70 and gravity of -100 the height is 70t - 100t * t: it peaks at
    // 12.25 for t = 0.35 and is back at 0 for t = 0.7.
    drop = gravity * t * t;
  }
  SScreenBurstView view;
  const bool haveView = g_ScreenBurstSeams.getView && g_ScreenBurstSeams.getView(scene, &view);
  const u32 players = g_ScreenBurstSeams.playerCount ? g_ScreenBurstSeams.playerCount() : 1;
  // Without a view the frame stays the identity, and the burst still runs its time.
  orgl::S_FLOAT_MATRIX44 frame = Identity();
  if (haveView) BurstFrame(view, players, &frame);
  m_arenaIndex ^= 1;
  m_arenaUsed[m_arenaIndex] = 0;
  const u32 set = static_cast<u32>(m_set);
  for (u32 i = 0; i < m_count[set]; ++i) {
    PlaceModel(m_models[i], t, drop, frame, &m_models[i].world);
    orgl::CModelObject& object = m_objects[set][i];
    // Bone matrices for the frame from the arena; no room leaves the model without them.
    const u32 bytes = (orgl::GetLocalBoneCount(object) + 1) * sizeof(orgl::S_FLOAT_MATRIX44);
    object.worldMatrix = &m_models[i].world;
    // A model that does not fit leaves the arena's fill level as it was, so a smaller one after it
    // may still get room.
    if (!object.modelData || m_arenaUsed[m_arenaIndex] + bytes > m_arenaCapacity[m_arenaIndex]) {
      object.boneMatrices = nullptr;
      continue;
    }
    auto* matrices = reinterpret_cast<orgl::S_FLOAT_MATRIX44*>(m_arena[m_arenaIndex] + m_arenaUsed[m_arenaIndex]);
    m_arenaUsed[m_arenaIndex] += bytes;
    // The world matrix takes the slot just before the bones, hence the extra matrix in the byte
    // count: 10 bones need 11 * 64 = 704 bytes.
    matrices[0] = m_models[i].world;
    object.boneMatrices = matrices + 1;
    object.ApplyPose(&m_models[i].world);
  }
  // Time advances after placing, so the first Update shows the starting pose.
  m_elapsed += step;
  m_ready = 1;
}

void CScreenBurst::BuildDrawList() {
  if (!m_active || !m_ready || !m_list.BeginFrame()) return;
  const u32 set = static_cast<u32>(m_set);
  for (u32 i = 0; i < m_count[set]; ++i) m_list.AddModel(&m_objects[set][i], 0, kSplitByCounts, 0, 0, 0, 0, 0);
  m_list.Close();
}

void CScreenBurst::Render(u32 scene) {
  if (!m_active || !m_ready) return;
  orgl::CScene* root = g_ScreenBurstSeams.rootScene ? g_ScreenBurstSeams.rootScene() : nullptr;
  SScreenBurstView view;
  if (!root || !g_ScreenBurstSeams.getView || !g_ScreenBurstSeams.getView(scene, &view) || !view.camera) return;
  CopyLights(view.lights);
  if (!root->Begin(*view.camera, nullptr, m_lights)) return;
  if (orgl::CDX11SynergisticGraphicsContext* c = root->m_device) {
    // The reset has to come first, or it would undo the states set below. With depth testing and
    // writing off, the models cover the picture whatever its depth and leave the depth buffer
    // unchanged.
    c->ResetRenderStates();
    c->SetDepthTest(false);
    c->SetDepthWrite(false);
    c->SetBlendEnable(0, false);
    c->SetCullMode(0);
  }
  m_list.Draw(root);
  root->End();
}

void CScreenBurst::CopyLights(const orgl::CSceneContext* from) {
  if (!m_lights) return;
  for (u32 kind : {u32{orgl::eLIGHT_DIRECTIONAL}, u32{orgl::eLIGHT_HEMISPHERE}}) {
    const u32 count = from ? from->LightCount(kind) : 0;
    // A count of 0 is passed on as well, which clears lights left from an earlier frame.
    m_lights->SetLights(kind, count, count ? from->Lights(kind) : nullptr, nullptr);
  }
  const f32 ambient[4] = {kScreenBurstAmbient, kScreenBurstAmbient, kScreenBurstAmbient, 1.0f};
  m_lights->SetAmbient(ambient);
}

void CScreenBurst::ReleaseSets() {
  for (u32 k = 0; k < 2; ++k) {
    // Walks every slot and not just m_count, because a slot may be empty anywhere in a set. The
    // object lets go of the model before the reference in m_data is released.
    for (u32 j = 0; j < kScreenBurstModels; ++j) {
      m_objects[k][j].ReleaseModelData();
      m_objects[k][j].boneMatrices = nullptr;
      if (m_data[k][j]) orgl::ReleaseResourceRef(m_data[k][j]);
      m_data[k][j] = nullptr;
    }
    m_count[k] = 0;
    m_requested[k] = 0;
  }
}

// Pointers are tested and then nulled, so a second call finds nothing left to free.
void CScreenBurst::Unload() {
  for (u32 a = 0; a < 2; ++a) {
    if (m_arena[a]) m_heap->Free(m_arena[a]);
    m_arena[a] = nullptr;
    m_arenaCapacity[a] = m_arenaUsed[a] = 0;
  }
  ReleaseSets();
  m_list.Release();
  if (m_lights) orgl::ReleaseResourceRef(m_lights);
  m_lights = nullptr;
  m_active = m_ready = 0;
  m_loaded = false;
}
