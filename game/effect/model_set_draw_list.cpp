/*
 * Collects model meshes for one frame, has the base draw list sort them into an opaque and a
 * translucent range, and draws those ranges with matching blend and alpha state. Init takes one
 * block for the arena and one for mesh copies; the arena is needed only between BeginFrame and
 * Close, while the mesh copies must last until Draw. The rest of the code is independent of the
 * list: a material colour cache, and a small table that maps scenes to override shaders.
 */
#include "game/effect/model_set_draw_list.h"

#include <cassert>
#include <cstring>

#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/render_state.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader.h"

namespace {

// Sections a model set item may hand over: the entry block holds this many a item.
constexpr u32 kSectionsPerItem = 16;

orgl::CDX11SynergisticGraphicsContext* ContextOf(orgl::CScene* scene) { return scene->m_device; }

}  // namespace

CModelSetDrawList::~CModelSetDrawList() { Release(); }

// Either everything is allocated or nothing is kept. At least 2 buckets are required because the
// depth step divides by buckets - 1.
bool CModelSetDrawList::Init(orgl::IMemoryAllocator* allocator, u32 buckets, u32 items, u32 records) {
  assert(!m_arenaWords && "Init twice");
  if (!allocator) allocator = orgl::g_pSystem ? orgl::g_pSystem->GetAllocator() : nullptr;
  if (!allocator || buckets < 2 || items == 0 || records == 0) return false;
  if (!AllocateBuffers(allocator, buckets, items * kSectionsPerItem, items)) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagScene);
  // Room for the records, their per-list counters and a frame header.
  const u32 words = records * (kDrawPendingWords + kInstanceCounterWords + 2) + CDrawWordStack::kFrameWords + 2;
  m_arenaWords = static_cast<u32*>(allocator->AllocAligned(u64{words} * 4, 16, &info));
  m_meshes = static_cast<SDrawMesh*>(allocator->AllocAligned(sizeof(SDrawMesh) * items, 16, &info));
  if (!m_arenaWords || !m_meshes) {
    // One of the two allocations may have succeeded, so each is freed on its own before the base
    // buffers go.
    if (m_arenaWords) allocator->Free(m_arenaWords);
    if (m_meshes) allocator->Free(m_meshes);
    m_arenaWords = nullptr;
    m_meshes = nullptr;
    ReleaseBuffers();
    return false;
  }
  // Set only once both blocks exist; Release takes a non-null allocator as the sign that there is
  // memory to free.
  m_arenaAllocator = allocator;
  m_arena.Init(m_arenaWords, words);
  m_meshCapacity = items;
  // Spreads the buckets over depths 0 to 1: with 128 buckets the step is 1/127, so bucket 127
  // lands on 1.
  m_depthStep = 1.0f / static_cast<f32>(buckets - 1);
  opaqueFirst = translucentFirst = 0;
  opaqueMax = translucentMax = items * kSectionsPerItem;
  return true;
}

// Clears each pointer after freeing, so a second call, such as the destructor's after an explicit
// Release, frees nothing again.
void CModelSetDrawList::Release() {
  if (m_arenaAllocator) {
    m_arenaAllocator->Free(m_arenaWords);
    m_arenaAllocator->Free(m_meshes);
  }
  m_arenaWords = nullptr;
  m_meshes = nullptr;
  m_arenaAllocator = nullptr;
  m_meshCapacity = m_meshCount = 0;
  m_arena = CDrawWordStack{};
  m_frame = CDrawWordStack::kNoFrame;
  ReleaseBuffers();
}

bool CModelSetDrawList::BeginFrame() {
  if (IsOpen() || !m_arenaWords) return false;
  m_frame = m_arena.PushFrame();
  // The arena frame is already pushed at this point, so a failed Begin has to pop it or the arena
  // would stay partly used.
  if (!Begin(&m_arena)) {
    if (m_frame != CDrawWordStack::kNoFrame) m_arena.PopFrame(m_frame);
    m_frame = CDrawWordStack::kNoFrame;
    return false;
  }
  m_meshCount = 0;
  m_skipped = 0;
  return true;
}

// Describes the model as a mesh and passes it to AddMesh. A null model or one without a group
// returns false and is not counted as skipped.
bool CModelSetDrawList::AddModel(const orgl::CModelObject* model, u32 bucket, u16 mode, u8 lod, u16 flags,
                                 i16 offset1, i16 offset2, u64 user) {
  (void)offset1;
  (void)user;
  assert(IsOpen() && "AddModel outside BeginFrame/Close");
  const orgl::S_MODEL_MESH_GROUP* group = model ? orgl::GetObjectGroup(*model) : nullptr;
  if (!group) return false;  // an empty model object draws nothing
  SDrawMesh mesh;
  mesh.group = group;
  mesh.groupCount = orgl::GetLocalBoneCount(*model) + 1;
  // Only the low three bits are kept, so a lod of 9 becomes 1.
  mesh.groupIndex = static_cast<u8>(lod & 7);
  mesh.skinningMode = model->paletteMode;
  mesh.sixRows = model->scaleMode != orgl::kScaleModePlain ? 1 : 0;
  // The address is stored, not the matrices, so they must stay in place for as long as the mesh is
  // used.
  mesh.meshData[0] = reinterpret_cast<u64>(model->boneMatrices);
  mesh.boneCounts[0] = mesh.groupCount;
  mesh.model = model;
  return AddMesh(mesh, bucket, mode, flags, offset2);
}

bool CModelSetDrawList::AddMesh(const SDrawMesh& mesh, u32 bucket, u16 mode, u16 flags, i16 offset2) {
  assert(IsOpen() && "AddMesh outside BeginFrame/Close");
  if (!mesh.group) return false;
  if (m_meshCount >= m_meshCapacity || bucket >= BucketCount()) {
    ++m_skipped;
    return false;
  }
  // The lists keep pointers to the mesh until they are drawn.
  SDrawMesh& kept = m_meshes[m_meshCount];
  kept = mesh;
  // The slot is claimed only after this succeeds; after a failure the next mesh overwrites it.
  // Bucket 5 of 128 is passed as depth 5/127, about 0.039.
  if (!AddMeshToDrawList(this, &kept, static_cast<f32>(bucket) * m_depthStep, mode, 0, flags, offset2, nullptr)) {
    ++m_skipped;
    return false;
  }
  ++m_meshCount;
  return true;
}

void CModelSetDrawList::Close() {
  assert(IsOpen());
  // Has to come before the pop, because the items being sorted are recorded in the arena that the
  // pop rewinds.
  End(false, false, false);
  if (m_frame != CDrawWordStack::kNoFrame) m_arena.PopFrame(m_frame);
  m_frame = CDrawWordStack::kNoFrame;
}

void CModelSetDrawList::DrawRange(orgl::CScene* scene, const SDrawRange& range, u32 passKind) {
  orgl::CDX11SynergisticGraphicsContext* c = ContextOf(scene);
  const u32 savedCull = c->GetCullMode();
  m_context.passKind = passKind;
  // The saved mode also goes into the context, where the part draws can read it; they may change
  // the cull mode themselves.
  m_context.savedCull = savedCull;
  DrawListEntries(scene, range.count, range.first, &m_context);
  if (c->GetCullMode() != savedCull) c->SetCullMode(savedCull);
}

// Opaque goes first so that translucent sections blend over it. An empty range sets no state at
// all.
void CModelSetDrawList::Draw(orgl::CScene* scene) {
  assert(!IsOpen() && "drawn before Close");
  if (!scene || !scene->m_device) return;
  orgl::CDX11SynergisticGraphicsContext* c = ContextOf(scene);
  const bool base = m_variant == Variant::kBase;
  const SDrawRange opaque = OpaqueRange(*this), translucent = TranslucentRange(*this);
  if (opaque.count) {
    c->SetAlphaTest(false);
    c->SetBlendEnable(0, false);
    if (base) c->SetDepthTest(true);
    DrawRange(scene, opaque, 0);
  }
  if (translucent.count) {
    c->SetAlphaTest(true);
    c->SetBlendEnable(0, true);
    if (base) c->SetAlphaTestFunc(orgl::kCompareGreater, kTranslucentAlphaRef);
    DrawRange(scene, translucent, 1);
  }
  // Both ranges can share one shader run, so it is ended once, after the second, and only if
  // something was drawn.
  if (opaque.count || translucent.count) EndSceneShader(scene);
}

// The colour is the only change looked for, so the factors must be in place before it is set; a
// new factor alone does not refresh the constants.
void SetMaterialColor(SMaterialColourObject* object, const orgl::S_FLOAT_VECTOR4& colour) {
  if (std::memcmp(&object->colour, &colour, sizeof(colour)) == 0) return;
  object->colour = colour;
  for (u32 k = 0; k < 2; ++k) {
    const orgl::S_FLOAT_VECTOR4& f = object->factor[k];
    object->constants[k] = {colour.x * f.x, colour.y * f.y, colour.z * f.z, colour.w * f.w};
  }
  // Bits 0 and 1 stand for constants 0 and 1; other bits already set are kept.
  object->dirtyMask |= 3u;
}

namespace {

// Override shaders of the scenes that have one (a few scenes draw model sets).
struct SSceneOverride {
  const orgl::CScene* scene;
  orgl::CShader* shader;
};
// Room for eight scenes with an override at a time. A null scene marks a free entry.
SSceneOverride g_sceneOverrides[8] = {};

// Searches the whole table before using a free entry, since the scene's own entry may lie behind
// one that was given back.
SSceneOverride* FindOverride(const orgl::CScene* scene, bool create) {
  SSceneOverride* free = nullptr;
  for (SSceneOverride& o : g_sceneOverrides) {
    if (o.scene == scene) return &o;
    if (!o.scene && !free) free = &o;
  }
  if (create && free) free->scene = scene;
  return create ? free : nullptr;
}

}  // namespace

orgl::CShader* GetSceneOverrideShader(const orgl::CScene* scene) {
  const SSceneOverride* o = FindOverride(scene, false);
  return o ? o->shader : nullptr;
}

bool SetSceneOverrideShader(orgl::CScene* scene, orgl::CShader* shader) {
  // An entry is created only for a real shader. Clearing a scene that has none therefore succeeds
  // without using room, while a ninth scene is refused.
  SSceneOverride* o = FindOverride(scene, shader != nullptr);
  if (!o) return shader == nullptr;
  // Setting the same shader again must not end and restart it.
  if (o->shader == shader) return true;
  if (o->shader) o->shader->End();
  o->shader = shader;
  if (!shader) {
    // Gives the entry back for another scene to use.
    o->scene = nullptr;
    return true;
  }
  return shader->Begin();
}
