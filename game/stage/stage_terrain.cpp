/*
 * Turns a stage's sectioned terrain file into one engine terrain, shaders in slots 0, 2 and 3 and
 * up to three texture sets, then draws that terrain in depth, pattern and shadow passes. The
 * object holds a reference on what the loaders produce until Destroy or a later successful load
 * gives it up. All passes share the one terrain, so SetCurrentShader attaches the slot's shader
 * before drawing, and it stays attached for the next pass. Pattern and shadow passes set their
 * context states first and then meet in DrawPatterned. The caller fills the display list with
 * UpdateView or UpdateViewNoLod beforehand.
 */
#include "game/stage/stage_terrain.h"

#include <cassert>
#include <cfloat>
#include <new>

#include "engine/collision/height_map.h"
#include "engine/core/byte_order.h"
#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture_set.h"
#include "engine/scene/camera.h"
#include "engine/scene/terrain.h"
#include "engine/scene/terrain_display_list.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/terrain_shader.h"
#include "game/stage/stage_terrain_shader.h"

namespace {

// In file order the bytes are 5F 53 32 47; LoadLe32 puts the first one lowest, which gives this
// value.
constexpr u32 kShaderFileMagic = 0x4732535Fu;  // "_S2G"
constexpr u32 kPatternTextureSlot = 7;
constexpr u32 kBlendWordOpaque = 0x554400;
constexpr u32 kDepthFuncLess = 3, kDepthFuncGreater = 6;
constexpr u32 kFillSolid = 3, kCullBack = 2;
constexpr u32 kStencilAlways = 7, kStencilKeep = 0, kStencilReplace = 2;
constexpr u32 kPatternStencilRef = 20;
// The terrain passes draw untinted.
constexpr orgl::S_FLOAT_VECTOR4 kStageTerrainMaterialColour = {1, 1, 1, 1};

// Accepts an empty holder and leaves it null, so a second release does nothing. The loaders use it
// to drop the old object just before storing a new one.
template <class T>
void ReleaseHeld(T** held) {
  if (*held) orgl::ReleaseResourceRef(*held);
  *held = nullptr;
}

// The states every terrain pass draws with (fill, cull, colour target 0,
// depth write, no alpha test, no blending, depth test) in recorded order.
void SetTerrainDrawStates(orgl::CDX11SynergisticGraphicsContext* c) {
  // The depth function is not set here because the callers differ: the pattern pass follows the
  // scene's depth direction, the shadow pass takes less.
  c->SetFillMode(kFillSolid);
  c->SetCullMode(kCullBack);
  c->SetColorWriteBits(0, 7, true);
  c->SetDepthWrite(true);
  c->SetAlphaTest(false);
  c->SetBlendEnable(0, false);
  c->SetDepthTest(true);
}

// Null both for a missing set and for one without entries, so callers can bind the result directly
// as "no texture".
const orgl::S_TEXTURE_BINDING* FirstTexture(orgl::CDX11TexContext* holder) {
  return holder && holder->GetCount() >= 1 ? holder->GetSlot(0) : nullptr;
}

}  // namespace

// Has the signature of orgl::g_CreateTerrainCollisionHook, so its address can be assigned to that
// hook.
orgl::CResource* CreateTerrainCollisionReader(orgl::IInputStream* stream, orgl::IMemoryAllocator* allocator) {
  return orgl::CreateHeightMapCollision(stream, allocator);
}

// ---- life --------------------------------------------------------------------------------------------

CStageTerrain* CStageTerrain::Create(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* shaderFileAllocator) {
  if (!allocator) allocator = orgl::g_pSystem ? orgl::g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kAllocTag);
  void* memory = allocator->AllocAligned(sizeof(CStageTerrain), alignof(CStageTerrain), &info);
  if (!memory) return nullptr;
  auto* terrain = new (memory) CStageTerrain();
  // Kept because Destroy has to free the object into the same heap it came from, and because the
  // terrain and its display lists are allocated there too.
  terrain->m_allocator = allocator;
  terrain->m_shaderFileAllocator = shaderFileAllocator;
  return terrain;
}

// Accepts null and a terrain whose load stopped halfway, since ReleaseHeld skips whatever was not
// loaded.
void CStageTerrain::Destroy(CStageTerrain* terrain) {
  if (!terrain) return;
  ReleaseHeld(&terrain->m_textureC);
  ReleaseHeld(&terrain->m_textureB);
  ReleaseHeld(&terrain->m_textureA);
  for (SSlot& slot : terrain->m_slots) ReleaseHeld(&slot.shader);
  ReleaseHeld(&terrain->m_terrain);
  // Copied out first: the member may not be read once the destructor has run, but Free still needs
  // it.
  orgl::IMemoryAllocator* allocator = terrain->m_allocator;
  terrain->~CStageTerrain();
  allocator->Free(terrain);
}

// ---- loading -----------------------------------------------------------------------------------------

bool CStageTerrain::LoadTerrain(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range) {
  CSTBSectionStream stream(range);
  orgl::CBlendMapTerrain* terrain =
      orgl::CBlendMapTerrain::CreateBlendMapTerrain(&stream, device, m_allocator, nullptr, nullptr);
  stream.Close();
  if (!terrain) return false;
  // The old terrain goes only after the new one exists, so a failed load leaves the current
  // terrain in place.
  ReleaseHeld(&m_terrain);
  m_terrain = terrain;
  return true;
}

bool CStageTerrain::LoadShader(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range, u32 slot) {
  assert(slot < kSlots);
  // The loader also takes older shader-set files; the stage's are "_S2G" only.
  u8 magic[4] = {};
  // Reads straight from the source instead of through a stream, so the stream opened below still
  // starts at the section's first byte. A range without a source, one under four bytes and a short
  // read are all refused here.
  if (!range.source || range.size < 4 || range.source->ReadAt(magic, range.start, 4) != 4 ||
      orgl::LoadLe32(magic) != kShaderFileMagic)
    return false;
  CSTBSectionStream stream(range);
  orgl::CShaderFile* file = orgl::CShaderFile::Load(&stream, m_shaderFileAllocator, nullptr);
  stream.Close();
  if (!file) return false;
  // This call consumes the reference on the file even when it fails, so the file must not be
  // released here on either path.
  orgl::CPhysicallyBasedBlendMapTerrainShader* shader =
      CreateStageTerrainShader(device, file, 0, nullptr, nullptr, true, 0);
  if (!shader) return false;
  // Nothing in the slot changes before this point; a failed load keeps the earlier shader together
  // with its parameter ids.
  SSlot& s = m_slots[slot];
  ReleaseHeld(&s.shader);
  s.shader = shader;
  // The ids belong to this shader and are looked up again with each replacement. DrawPatterned
  // compares them with kNoParameter to skip constants the shader does not have.
  const orgl::S_SHADER_PARAM_LIST* names = shader->m_ownTable ? shader->m_ownTable->m_list : nullptr;
  s.patternMatrix = orgl::CShaderParameterTable::FindParameterId(names, "mW2Pt");
  s.patternValue = orgl::CShaderParameterTable::FindParameterId(names, "fPtn");
  return true;
}

// An empty slot 0 counts as success, as there is nothing to bind. With a shader in it, a terrain
// must already be loaded, so this has to follow LoadTerrain.
bool CStageTerrain::BindShader() {
  if (!m_slots[0].shader) return true;
  return m_terrain && m_terrain->SetShader(m_slots[0].shader);
}

// Shared by the three loaders below, which differ only in the member they pass as `out`. On
// failure that member keeps its previous set.
bool CStageTerrain::LoadTextureSet(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range,
                                   orgl::CDX11TexContext** out) {
  CSTBSectionStream stream(range);
  orgl::CDX11TexContext* set = orgl::LoadTextureSet(device, &stream, 0);
  stream.Close();
  if (!set) return false;
  ReleaseHeld(out);
  *out = set;
  return true;
}

bool CStageTerrain::LoadTextureA(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range) {
  return LoadTextureSet(device, range, &m_textureA);
}
bool CStageTerrain::LoadTextureB(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range) {
  return LoadTextureSet(device, range, &m_textureB);
}
bool CStageTerrain::LoadTextureC(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range) {
  return LoadTextureSet(device, range, &m_textureC);
}

// Section 0 is the terrain, 1 to 3 are the shaders, 4 is texture set B, 5 is A and 6 is C. A false
// return can leave the earlier sections loaded; Destroy releases them.
bool CStageTerrain::LoadStageTerrainFile(orgl::CDX11GraphicsDevice* device, ISTBSource* source, AbortTest aborted,
                                         void* abortContext) {
  CSTBSectionTable table(source);
  if (!table.ReadInline(CSTBSectionTable::kTopRoom)) return false;
  const u32 count = table.GetCount();
  const auto stop = [&] { return aborted && aborted(abortContext); };
  const auto range = [&](u32 i) { return i < count ? table.GetSectionRange(i) : STBSectionRange{}; };
  if (count < 4) return false;
  if (stop() || !LoadTerrain(device, range(0))) return false;
  // Section 1 goes to slot 0, section 2 to slot 2 and section 3 to slot 3. Slot 1 gets no shader
  // from the file, so SetCurrentShader refuses it.
  static constexpr u32 kShaderSlots[3] = {0, 2, 3};
  for (u32 k = 0; k < 3; ++k)
    if (stop() || !LoadShader(device, range(1 + k), kShaderSlots[k])) return false;
  if (stop() || !BindShader()) return false;
  if (stop()) return false;
  // Sets B and A are optional: a section that does not load is ignored and the member stays as it
  // was. Set C below does decide the result.
  if (count > 4) (void)LoadTextureB(device, range(4));
  if (stop()) return false;
  if (count > 5) (void)LoadTextureA(device, range(5));
  if (stop()) return false;
  // Without a seventh section, C is loaded from B's section. With 5 sections B and C both come
  // from section 4 and A stays unset; with 6, A comes from section 5 as well; with 4 there are no
  // textures and the load still succeeds.
  if (count > 6) return LoadTextureC(device, range(6));
  if (count > 4) return LoadTextureC(device, range(4));
  return true;
}

// ---- views -------------------------------------------------------------------------------------------

void CStageTerrain::UpdateView(orgl::CTerrainDisplayList* displayList, const orgl::S_CAMERA& camera, u32 stage) {
  if (m_terrain && displayList)
    (void)m_terrain->BuildDisplayList(displayList, camera, orgl::kIdentityMatrix,
                                      m_terrain->ComputeLodScale(displayList, camera.fieldOfView));
  // Stages 70 to 74 use the smaller extent, 60000; every other number uses 64000. The projection
  // is refreshed even when there is no terrain or display list.
  const f32 r = stage >= 70 && stage <= 74 ? 60000.0f : 64000.0f;
  // For row vectors this gives (x / r, z / r, -y): with r = 64000 the point (32000, 10, 16000)
  // becomes (0.5, 0.25, -10). There is no translation, so the world origin maps to 0.
  m_projection = {{{1.0f / r, 0, 0, 0}, {0, 0, -1, 0}, {0, 1.0f / r, 0, 0}, {0, 0, 0, 1}}};
}

// Passes FLT_MAX where UpdateView passes the computed LOD scale, and leaves the projection
// untouched.
void CStageTerrain::UpdateViewNoLod(orgl::CTerrainDisplayList* displayList, const orgl::S_CAMERA& camera) {
  if (m_terrain && displayList) (void)m_terrain->BuildDisplayList(displayList, camera, orgl::kIdentityMatrix, FLT_MAX);
}

orgl::CTerrainDisplayList* CStageTerrain::CreateDisplayList() const {
  return m_terrain ? orgl::CTerrainDisplayList::Create(m_terrain->GetLeafNodeCount(), m_allocator) : nullptr;
}

// ---- passes ------------------------------------------------------------------------------------------

bool CStageTerrain::SetCurrentShader(u32 slot) {
  // Tells the passes whether they can draw: false for no terrain, a slot number of 4 or more, or a
  // slot without a shader.
  if (!m_terrain || slot >= kSlots || !m_slots[slot].shader) return false;
  if (m_terrain->GetShader() != m_slots[slot].shader) (void)m_terrain->ReplaceShader(m_slots[slot].shader);
  return true;
}

void CStageTerrain::DrawDepthPass(u32 slot, const SStageTerrainPass& pass, IStageRenderServices* services,
                                  orgl::CDX11Surface* const colour[2], orgl::CDX11Surface* depth) {
  assert(pass.context && services);
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  const bool shaderSet = SetCurrentShader(slot);
  // Without a shader for the slot, the current state manager, if there is one, still receives the
  // material colour and the pending fog.
  orgl::CShaderStateManager* sm = shaderSet ? m_slots[slot].shader->m_stateManager : orgl::CShaderStateManager::Peek();
  if (sm) {
    sm->SetMaterialColor(kStageTerrainMaterialColour);
    sm->CommitPendingFog();
  }
  const bool reversed = services->IsDepthReversed();
  // Read before the pass turns on all channels of colour target 1, because the end of the pass
  // puts this mask back.
  const u32 savedMask = c->GetColorWriteMask(1);

  c->SetBlendEnable(0, false);
  c->SetBlendFunction(kBlendWordOpaque);
  c->SetAlphaTest(false);
  c->SetDepthTest(true);
  // Reversed depth has its near end at 1, so the nearer surface is the greater value and the test
  // flips with it.
  c->SetDepthFunc(reversed ? kDepthFuncGreater : kDepthFuncLess);
  c->SetDepthWrite(true);
  c->SetFillMode(kFillSolid);
  c->SetCullMode(kCullBack);
  c->SetColorWriteBits(0, 7, true);
  c->SetColorWriteBits(1, 7, true);

  // The depth value handed over is the far end of the range, 0 when reversed and 1 otherwise, to
  // match the depth function above. The targets are begun and ended even when there is no shader
  // to draw with; EndRenderTarget runs only after a successful begin.
  if (c->BeginRenderTargetWithDepth(colour, depth, 2, false, 16, 0, reversed ? 0.0f : 1.0f, 0)) {
    if (shaderSet) m_terrain->Draw(c, pass.displayList);
    c->EndRenderTarget(3);
  }
  // Only the write mask of colour target 1 is put back; the other states set above stay as this
  // pass left them.
  c->SetColorWriteBits(1, (savedMask & orgl::kColourBitsRgb) ? orgl::kColourBitsRgb : 0,
                      (savedMask & orgl::kColourBitAlpha) != 0);
}

void CStageTerrain::DrawPatterned(u32 slot, const SStageTerrainPass& pass, IStageRenderServices* services,
                                  bool pattern) {
  // Leaves before the draw target, the current shader or any parameter is touched, so a slot
  // without a shader needs no undoing.
  if (!SetCurrentShader(slot)) return;
  orgl::CPhysicallyBasedBlendMapTerrainShader* shader = m_slots[slot].shader;
  const SSlot& s = m_slots[slot];
  if (pattern) shader->m_stateManager->SetMaterialColor(kStageTerrainMaterialColour);
  // The two modes leave the caller's current shader differently. A pattern draw ends it and leaves
  // null. A shadow draw keeps this shader if it is already current; otherwise it ends the old one
  // first and stores the new one only if Begin succeeds. A shadow draw after a pattern draw
  // therefore begins its shader again.
  if (pass.currentShader) {
    orgl::CShader*& current = *pass.currentShader;
    if (pattern) {
      if (current) current->End();
      current = nullptr;
    } else if (current != shader) {
      if (current) current->End();
      current = shader->Begin() ? shader : nullptr;
    }
  }
  services->SetDrawTarget(pass.target);
  const SStagePatternProjector* p = pass.projector;
  if (pattern) {
    (void)shader->SetTextureParameter(kPatternTextureSlot, pass.passTexture, pass.passTextureHolder);
    if (p) {
      if (s.patternMatrix != kNoParameter) (void)shader->SetConstantByName("mW2Pt", 7, 1, &p->worldToPattern);
      if (s.patternValue != kNoParameter) (void)shader->SetConstantByName("fPtn", 1, 1, &p->pattern);
    }
  }
  // Applied in both modes, unlike the constants above. It is set back to null after the draw so
  // the shader does not keep the projector's pointer.
  if (p && p->base) shader->SetShaderParameter(p->base);
  using Base = orgl::CPhysicallyBasedShaderBase<orgl::CBlendMapTerrainShader>;
  // When false, the two map slots are explicitly set to null, so a shadow draw does not pick up
  // maps from an earlier use of the shader.
  const bool textures = pattern && p;
  (void)shader->SetTextureParameter(Base::kAmbientMapId, textures ? FirstTexture(p->textures[0]) : nullptr,
                                    textures ? p->textures[0] : nullptr);
  (void)shader->SetTextureParameter(Base::kSpecularMapId, textures ? FirstTexture(p->textures[1]) : nullptr,
                                    textures ? p->textures[1] : nullptr);
  // Set A is the terrain's first extra texture, set B (when loaded) its second.
  m_terrain->DrawWithTextures(pass.context, pass.displayList, m_textureA, m_textureB, nullptr);
  m_patternPassesDrawn += pattern ? 1 : 0;
  // Null returns to the pass's default target.
  services->SetDrawTarget(nullptr);
  shader->SetShaderParameter(nullptr);
  (void)shader->SetTextureParameter(Base::kAmbientMapId, nullptr, nullptr);
  (void)shader->SetTextureParameter(Base::kSpecularMapId, nullptr, nullptr);
}

void CStageTerrain::DrawPatternPass(u32 slot, const SStageTerrainPass& pass, IStageRenderServices* services) {
  assert(pass.context && services);
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  SetTerrainDrawStates(c);
  c->SetDepthFunc(services->IsDepthReversed() ? kDepthFuncGreater : kDepthFuncLess);
  c->SetStencilEnable(true);
  // The stencil test lets everything through, so the depth test alone decides which terrain pixels
  // are marked with 20; hidden ones keep their old stencil value.
  c->SetStencilFunc(kStencilAlways, kPatternStencilRef, 255);
  c->SetStencilOps(kStencilKeep, kStencilKeep, kStencilReplace);
  c->SetStencilWriteMask(255);
  DrawPatterned(slot, pass, services, true);
  // Restored whether or not anything was drawn, so no stencil state leaks.
  c->SetStencilEnable(false);
  c->SetStencilFunc(kStencilAlways, 255, 255);
  c->SetStencilOps(kStencilKeep, kStencilKeep, kStencilKeep);
  c->SetStencilWriteMask(255);
}

void CStageTerrain::DrawShadowPass(u32 slot, const SStageTerrainPass& pass, IStageRenderServices* services) {
  assert(pass.context && services);
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  SetTerrainDrawStates(c);
  // Fixed to less, without asking IsDepthReversed.
  c->SetDepthFunc(kDepthFuncLess);
  DrawPatterned(slot, pass, services, false);
}
