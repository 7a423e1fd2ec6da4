/*
 * Draws beams as flat textured quads, each stretched between two points by its world matrix, from
 * a single global pool. CFigurePoolLoads creates the pool, loads the shared texture set and tears
 * both down. Take hands out beams, SetBeam places them, and RefreshVertices writes the texture
 * extent that SetBeam worked out into the vertex streams. CFigureLayer then draws the visible
 * beams of the pool with the pool's one shader.
 */
#include "game/effect/figure_beam.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/texture_set.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader.h"
#include "game/data/game_data_files.h"

namespace {

constexpr u32 kAllocTagFigure = 13;
constexpr u32 kTriangleList = 3;
constexpr u32 kFillSolid = 3;

// Position, normal, packed colour (type 13), texture coordinate.
constexpr orgl::S_VERTEX_ELEMENT kBeamElements[] = {
    {0, 0, 2, 0, 0, 0},
    {0, 12, 2, 0, 3, 0},
    {0, 24, 13, 0, 10, 0},
    {0, 28, 1, 0, 5, 0},
};

// The field order must match the byte offsets in kBeamElements: normal at 12, colour at 24 and
// texture coordinate at 28, 36 bytes in all.
struct SBeamVertex {
  f32 position[3];
  f32 normal[3];
  u32 colour;
  f32 uv[2];
};
// The stride given to SetVertexStream is kVertexBytes, so a change to the struct alone would
// misread each vertex after the first.
static_assert(sizeof(SBeamVertex) == CFigureBeam::kVertexBytes);

CFigurePool* g_pFigurePool = nullptr;
// Shared by all beams and owned here, not by a beam; CFigurePool::ReleaseAll drops it.
orgl::CDX11TexContext* g_pFigureTextures = nullptr;

// The engine's device unless the battle presentation names another.
orgl::CDX11GraphicsDevice* FigureDevice() {
  return g_FigureSeams.device ? g_FigureSeams.device() : orgl::g_pGraphicsDevice;
}

}  // namespace

SFigureSeams g_FigureSeams;
CFigureLayer g_FigureLayer;

// Returns a beam holding one reference, or null. A null allocator means the system's; a null
// temporary makes Init fill the stream through a lock instead of a scratch buffer.
CFigureBeam* CFigureBeam::Create(orgl::CDX11GraphicsDevice* device, orgl::IMemoryAllocator* allocator, u32 colour,
                                 f32 width, f32 height, orgl::IMemoryAllocator* temporary) {
  if (!allocator) allocator = orgl::g_pSystem ? orgl::g_pSystem->GetAllocator() : nullptr;
  if (!allocator || !device) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kAllocTagFigure);
  void* memory = allocator->AllocAlignedZeroed(sizeof(CFigureBeam), alignof(CFigureBeam), &info);
  if (!memory) return nullptr;
  auto* beam = new (memory) CFigureBeam();
  beam->m_allocator = allocator;
  beam->m_refCount = 1;
  // The device is not yet referenced or stored at this point, so a failed beam gives up only what
  // Init itself made.
  if (!beam->Init(device, colour, width, height, temporary)) {
    orgl::ReleaseOwnedResource(beam);
    return nullptr;
  }
  orgl::AddResourceRef(device);
  beam->m_device = device;
  return beam;
}

bool CFigureBeam::Init(orgl::CDX11GraphicsDevice* device, u32 colour, f32 width, f32 height,
                       orgl::IMemoryAllocator* temporary) {
  assert(!m_stream && !m_declaration && "Init twice");
  m_world = orgl::kIdentityMatrix;
  m_width = width;
  m_height = height;
  m_colour = colour;
  if (temporary) {
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kAllocTagFigure);
    void* vertices = temporary->Alloc(kStreamBytes, &info);
    if (!vertices) return false;
    FillVertices(vertices);
    m_stream = device->CreateVertexStream(vertices, kStreamBytes, 0);
    // Freed before the stream is tested, so the failure path does not leak the scratch buffer.
    temporary->Free(vertices);
    if (!m_stream) return false;
  } else {
    m_stream = device->CreateVertexStream(nullptr, kStreamBytes, 0);
    // The stream starts without data, so a failed first write counts as a failed Init.
    if (!m_stream || !RewriteVertices()) return false;
  }
  m_declaration = device->CreateVertexDeclaration(kBeamElements, u32(std::size(kBeamElements)));
  return m_declaration != nullptr;
}

bool CFigureBeam::FillVertices(void* memory) const {
  if (!memory) return false;
  // The quad is centred on the origin in the plane z = 0: width 2 and height 4 give x of -1 and 1
  // and y of -2 and 2. SetBeam relies on this centring.
  const f32 hw = m_width * 0.5f, hh = m_height * 0.5f;
  // Two triangles without an index buffer, so the top left and bottom right corners appear twice.
  // Texture coordinates are looked up by corner, which keeps the copies equal.
  struct {
    f32 x, y;
    Corner corner;
  } const order[kVertices] = {{-hw, hh, kTopLeft},  {-hw, -hh, kBottomLeft}, {hw, -hh, kBottomRight},
                              {hw, hh, kTopRight}, {-hw, hh, kTopLeft},     {hw, -hh, kBottomRight}};
  SBeamVertex vertices[kVertices];
  for (u32 i = 0; i < kVertices; ++i) {
    const orgl::S_FLOAT_VECTOR2& uv = m_corners[order[i].corner];
    vertices[i] = {{order[i].x, order[i].y, 0.0f}, {0, 0, 1}, m_colour, {uv.x, uv.y}};
  }
  std::memcpy(memory, vertices, sizeof vertices);
  return true;
}

bool CFigureBeam::RewriteVertices() {
  if (!m_stream) return false;
  void* to = m_stream->Lock(0, kStreamBytes, orgl::kLockWrite);
  if (!to) return false;
  FillVertices(to);
  return m_stream->Unlock();
}

// Only the matrix and m_vExtent change here; the vertices keep their old texture coordinates until
// RefreshVertices runs.
void CFigureBeam::SetBeam(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const f32 length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // No direction to turn to: keep the last placement.
  if (!(length > 0.0f) || !(m_height > 0.0f)) return;
  // The quad's height lies along +Y, so the rotation that takes +Y to the beam's direction lays
  // the quad along the beam.
  const orgl::S_FLOAT_VECTOR4 up{0, 1, 0, 0}, dir{dx / length, dy / length, dz / length, 0};
  orgl::S_FLOAT_QUATERNION q;
  QuatFromTwoVectors(&q, &up, &dir);
  orgl::S_FLOAT_MATRIX44 rotation;
  QuatToMatrix(&rotation, &q);
  // Scale (1, L / height, 1) first: row 1 of the rotation carries it.
  const f32 stretch = length / m_height;
  // With height 2 and length 10 the stretch is 5, so the local ends at y -1 and 1 land 5 units
  // either side of the middle, on a and b.
  for (u32 c = 0; c < 3; ++c) rotation.m[1][c] *= stretch;
  // The translation sits in row 3. It is the midpoint of a and b because the quad is centred on
  // its own origin.
  rotation.m[3][0] = (a.x + b.x) * 0.5f;
  rotation.m[3][1] = (a.y + b.y) * 0.5f;
  rotation.m[3][2] = (a.z + b.z) * 0.5f;
  rotation.m[3][3] = 1.0f;
  m_world = rotation;
  // The length in texture repeats, so the pattern keeps its size on a longer beam instead of
  // stretching with it.
  m_vExtent = length / kTextureRepeatLength;
}

// Expects an open shader pass with this beam's matrix already committed, as CFigurePool::Draw
// arranges.
bool CFigureBeam::Draw(orgl::CDX11GraphicsDevice* device) {
  device->SetVertexDeclaration(m_declaration);
  device->SetVertexStream(0, m_stream, kVertexBytes, 0);
  device->Draw(kTriangleList, 0, kVertices);
  return true;
}

// Once loaded, later calls return true at once. A failure leaves the pointer null, so the next
// call tries again.
bool LoadFigureTextures() {
  if (g_pFigureTextures) return true;
  IGameDataFileSource* source = GetGameDataFileSource();
  orgl::CDX11GraphicsDevice* device = FigureDevice();
  if (!source || !device) return false;
  u32 size = 0;
  void* file = source->LoadLinkDataFile(kFigureTextureFile, nullptr, &size, true);
  if (!file) return false;
  g_pFigureTextures = orgl::LoadTextureSetFromMemory(device, file, size, 0);
  // The file goes back to the source's own heap whether or not the texture set could be made.
  source->GetFileHeap()->Free(file);
  return g_pFigureTextures != nullptr;
}

orgl::CDX11TexContext* GetFigureTextures() { return g_pFigureTextures; }

bool CFigurePool::Create(orgl::IMemoryAllocator* allocator) {
  assert(!g_pFigurePool && "pool created twice");
  if (!allocator) allocator = orgl::g_pSystem ? orgl::g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagScene);
  void* memory = allocator->AllocAlignedZeroed(sizeof(CFigurePool), alignof(CFigurePool), &info);
  if (!memory) return false;
  auto* pool = new (memory) CFigurePool();
  pool->m_allocator = allocator;
  // Asked for once, so the seam must be set before the pool is created. Without a shader the pool
  // still exists but draws no beams.
  pool->m_shader = g_FigureSeams.beamShader ? g_FigureSeams.beamShader() : nullptr;
  g_pFigurePool = pool;
  return true;
}

void CFigurePool::Destroy() {
  CFigurePool* pool = g_pFigurePool;
  if (!pool) return;
  pool->ReleaseAll();
  // Read out before the destructor runs, because the allocator is a member of the pool it has to
  // free.
  orgl::IMemoryAllocator* allocator = pool->m_allocator;
  pool->~CFigurePool();
  allocator->Free(pool);
  g_pFigurePool = nullptr;
}

CFigurePool* CFigurePool::Get() { return g_pFigurePool; }

void CFigurePool::ReleaseAll() {
  for (CFigureBeam*& beam : m_beams) {
    if (!beam) continue;
    // Gives up the pool's own reference and empties the slot, so a second call finds nothing left
    // to release.
    orgl::ReleaseResourceRef(beam);
    beam = nullptr;
    assert(m_created > 0);
    --m_created;
  }
  if (g_pFigureTextures) orgl::ReleaseResourceRef(g_pFigureTextures);
  g_pFigureTextures = nullptr;
}

// Reuses an idle beam before filling an empty slot. It does not set m_inUse, so the caller must do
// so, or the next call returns the same beam. Null means that all slots are in use or that a beam
// could not be made.
CFigureBeam* CFigurePool::Take() {
  for (CFigureBeam* beam : m_beams)
    if (beam && !beam->m_inUse) return beam;
  for (u32 i = 0; i < kSlots; ++i) {
    if (m_beams[i]) continue;
    CFigureBeam* beam = CFigureBeam::Create(FigureDevice(), m_allocator, kBeamColour, kBeamWidth, kBeamHeight, nullptr);
    if (!beam) return nullptr;
    beam->m_poolSlot = static_cast<i32>(i);
    m_beams[i] = beam;
    ++m_created;
    return beam;
  }
  return nullptr;
}

void CFigurePool::RefreshVertices() {
  for (CFigureBeam* beam : m_beams) {
    if (!beam) continue;
    // Only the bottom corners get the extent, so the texture runs further along the beam as it
    // grows. Call this after SetBeam and before drawing.
    beam->m_corners[CFigureBeam::kBottomLeft].y = beam->m_vExtent;
    beam->m_corners[CFigureBeam::kBottomRight].y = beam->m_vExtent;
    beam->RewriteVertices();
  }
}

void SetDynamicMeshMatrix(u8* dynamicBlock, u32 index, const orgl::S_FLOAT_MATRIX44& world) {
  constexpr u32 kOffset = 64, kGroupBytes = 48, kBytes = 6144;
  // 6144 / 48 leaves room for indices 0 to 127. Index 127 ends at byte 64 + 6144 = 6208 of the
  // block, which must be at least that long.
  if (!dynamicBlock || (index + 1) * kGroupBytes > kBytes) return;
  f32 rows[3][4];
  // Stores the transpose: the translation from row 3 of the matrix becomes the fourth value of
  // each row, and the matrix's last column is dropped.
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 4; ++c) rows[r][c] = world.m[c][r];
  std::memcpy(dynamicBlock + kOffset + index * kGroupBytes, rows, sizeof rows);
}

void CFigurePool::Draw(orgl::CDX11GraphicsDevice* c) {
  if (!c) return;
  c->ResetRenderStates();
  c->SetFillMode(kFillSolid);
  c->SetCullMode(orgl::kCullNone);
  c->SetAlphaTest(false);
  c->SetDepthTest(true);
  c->SetDepthFunc(orgl::kCompareLessEqual);
  c->SetBlendEnable(0, true);
  c->SetBlendFunction(kBlendWord);
  orgl::CShader* shader = m_shader;
  // Without the shader or the texture set the beams draw nothing.
  if (shader && g_pFigureTextures && shader->Begin()) {
    shader->SetSkinningConfig(0, 0, 0, 0);
    shader->SetTextureStageList(&shader->m_stageList, g_pFigureTextures, 0);
    const u32 passes = shader->ResolvePassCount();
    for (u32 p = 0; p < passes; ++p) {
      // A pass that did not begin is skipped whole, without its EndPass.
      if (!shader->BeginPass(p)) continue;
      for (CFigureBeam* beam : m_beams) {
        if (!beam || !beam->m_visible) continue;
        shader->UpdateDynamicVertexRange(m_dynamic, 0, 1);
        // Each beam overwrites the same group 0, so the change must be committed before its draw
        // call; otherwise beams would be drawn with another beam's matrix.
        SetDynamicMeshMatrix(m_dynamic, 0, beam->m_world);
        shader->CommitChanges();
        beam->Draw(c);
      }
      shader->EndPass();
    }
    shader->End();
  }
  // Runs even when no beam was drawn, so the blend, cull and depth settings above do not carry
  // over into later draws.
  c->ResetRenderStates();
}

void CFigureLayer::Draw(orgl::CScene* scene) {
  CFigurePool* pool = CFigurePool::Get();
  if (!pool || !pool->HasBeams() || !scene) return;
  // The pool draws with its own shader, so an override on the scene is removed first. It is not
  // put back here.
  if (GetSceneOverrideShader(scene)) (void)SetSceneOverrideShader(scene, nullptr);
  pool->Draw(scene->m_device);
}

// The draw list carries the layer as an integer, which must be the address of a live CFigureLayer.
void CallFigureLayerDraw(orgl::CScene* scene, u64 layer) {
  assert(layer && "the figure list is registered with its layer");
  reinterpret_cast<CFigureLayer*>(layer)->Draw(scene);
}

void CFigurePoolLoads::Create() {
  // The check makes repeated calls harmless, where CFigurePool::Create would assert on a second
  // pool.
  if (!CFigurePool::Get()) (void)CFigurePool::Create(nullptr);
}

// True means nothing is left to load, which includes having no pool; false means the textures are
// not there yet.
bool CFigurePoolLoads::ProcessPending() { return !CFigurePool::Get() || LoadFigureTextures(); }

// Also releases the shared textures, through ReleaseAll, and does nothing when there is no pool.
void CFigurePoolLoads::Stop() { CFigurePool::Destroy(); }
