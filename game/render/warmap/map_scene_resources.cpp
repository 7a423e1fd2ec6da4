/*
 * Loads the war map's textures, shaders and grid blobs by file id, points shared texture contexts
 * at bindings inside the loaded sets, and writes the water constants into two of the shaders. Load
 * works in dependency order: the river contexts copy slots of the water context, two others copy
 * slots of the terrain context, and the shaders are made last. Because contexts point into sets,
 * replacing a set obliges the caller to refill the contexts built from it, which
 * ReloadForAppearance does. A file that cannot be read leaves its member null and the later steps
 * accept that; Load returns false only when a reflection texture cannot be made.
 */
#include "game/render/warmap/map_scene_resources.h"

#include <cassert>
#include <cstring>

#include "engine/core/stream.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_parameter_table.h"
#include "game/render/warmap/map_renderer.h"
#include "engine/shader/standard_shaders.h"
#include "engine/shader/technique_words.h"
#include "engine/shader/water_shaders.h"
#include "game/data/game_data_files.h"
#include "game/render/warmap/map_render_settings.h"

namespace {

constexpr u32 kShaderSetMagic = 0x4732535Fu;  // "_S2G"
// All 32 bits are set, so LoadSet switches each texture whose index is below 32.
constexpr u32 kAllTextures = ~0u;
constexpr i32 kNoSampler = -1;
// Exclusive bound of the level search: a start level of 10 or more means no attempt at all and a
// null result.
constexpr u32 kMipSkipLimit = 10;

// `ids` is indexed by the appearance, 0 to 3. A set without variants repeats one id, and a row
// such as 15932, 15932, 15933, 15933 shares one file between two appearances.
struct SSetRow {
  u32 ids[4];
  bool skip;
  u32 srgb;  // bit per texture switched to its sRGB view
  // Address bits written into each texture's sampler key after loading; kNoSampler leaves the keys
  // as the file set them.
  i32 sampler;
};

// One row per EMapTextureSet.
constexpr SSetRow kSetRows[kMapTextureSetCount] = {
    {{15902, 15903, 15904, 15905}, false, kAllTextures, 5},
    {{15906, 15907, 15908, 15909}, true, 1u << 0, kNoSampler},
    {{15910, 15911, 15912, 15913}, true, 1u << 0, 5},
    {{15936, 15936, 15936, 15936}, true, 1u << 2, kNoSampler},
    {{15934, 15934, 15934, 15934}, true, 1u << 0 | 1u << 5, kNoSampler},
    {{15932, 15932, 15933, 15933}, true, 1u << 0 | 1u << 1, kNoSampler},
    {{15937, 15937, 15938, 15938}, true, 1u << 0 | 1u << 1, kNoSampler},
    {{15896, 15896, 15896, 15896}, true, 0, kNoSampler},
    {{15898, 15899, 15900, 15901}, true, 0, kNoSampler},
    {{15897, 15897, 15897, 15897}, false, 0, kNoSampler},  // every level, by the file reader
    {{15922, 15923, 15924, 15925}, true, 1u << 0, kNoSampler},
    {{15914, 15915, 15916, 15917}, false, kAllTextures, 5},
    {{15918, 15919, 15920, 15921}, true, 1u << 0, kNoSampler},
    {{15930, 15930, 15930, 15930}, true, 1u << 0, 4},
    {{15942, 15942, 15942, 15942}, true, 1u << 0, kNoSampler},
    {{15940, 15940, 15940, 15940}, true, 0, kNoSampler},
    {{15941, 15941, 15941, 15941}, true, 0, kNoSampler},
};

// Indexed by shader slot. The ids have a gap, slot 7 being 15959 and slot 8 being 15961, so an id
// cannot be computed from its slot.
constexpr u32 kShaderIds[kMapSceneShaderCount] = {15952, 15953, 15954, 15955, 15956, 15957,
                                                  15958, 15959, 15961, 15962, 15963, 15964};
constexpr u32 kGridBlobIds[2] = {15885, 15886};

// One static buffer for all callers: whatever one of them builds here is overwritten by the next
// that uses the same offsets. The alignment holds for the start and for offsets that are multiples
// of 16.
alignas(16) u8 g_buildScratch[kMapBuildScratchBytes];

// A null context yields a null binding, so the fill functions can read from a set that failed to
// load without testing it first.
orgl::S_TEXTURE_BINDING* SlotOf(orgl::CDX11TexContext* ctx, i32 i) { return ctx ? ctx->GetSlot(i) : nullptr; }

// Replaces the U and V address bits and keeps the rest of the key. The binding itself is edited,
// so the change shows through each context that points at it.
void SetSamplerLowBits(orgl::S_TEXTURE_BINDING* t, u32 bits) {
  if (t && t->samplerKey != orgl::kNoSamplerKey) t->samplerKey = (t->samplerKey & ~orgl::kSamplerKeyAddressUV) | (bits & orgl::kSamplerKeyAddressUV);
}

void PutStateBlock0(orgl::CShader* shader, u32 index) { PutMapStateBlock(shader, orgl::CShader::eSB_LIGHTING, index); }

// Written by name, or by id when the shader has no such name.
void SetStaticConstant(orgl::CShader* shader, const char* name, u32 id, u32 type, const f32* value) {
  // The id is tried only after the name fails, and its own result is dropped: a shader with
  // neither is left as it is.
  if (!shader->SetConstantByName(name, type, 1, value)) (void)shader->SetConstantById(id, type, 1, value);
}

// The cast is unchecked, so it is valid only for the calm and stream slots, which CreateShader
// fills with water classes.
orgl::CWaterShaderBase* AsWater(orgl::CShader* shader) { return static_cast<orgl::CWaterShaderBase*>(shader); }

}  // namespace

u8* GetBuildScratch(u64 offset) {
  // An offset equal to the size is allowed and gives the end pointer, good for comparing but not
  // for access.
  assert(offset <= kMapBuildScratchBytes);
  return g_buildScratch + offset;
}

// Starts at the configured level and moves one level up after each failure. With value108 at 3 the
// attempts are 3, 4 and so on to 9, and the first set that loads is returned.
orgl::CDX11TexContext* LoadSceneTextureSet(orgl::CDX11GraphicsDevice* device, const u8* data, u64 size,
                                           bool applyMipSkip) {
  if (!device || !data) return nullptr;
  const CMapRenderSettings* settings = g_pMapRenderSettings;
  u32 level = applyMipSkip && settings ? settings->value108 : 0;
  const u32 maxLog2 = settings ? settings->count116 : 0;
  for (; level < kMipSkipLimit; ++level) {
    // A new stream per attempt, so that each load reads from the first byte again.
    orgl::CByteArrayInputStream stream;
    if (!stream.Open(data, 0, size)) return nullptr;
    if (orgl::CDX11TexContext* set = device->LoadTextureFile(&stream, level, maxLog2)) return set;
  }
  return nullptr;
}

// A null context passes null bindings too, which is how ReloadForAppearance makes a shader let go
// of its textures. The shader must be one of the two water shaders, as the cast is unchecked.
void SetWaterTextures(orgl::CShader* shader, orgl::CDX11TexContext* context, i32 first, i32 second) {
  if (!shader) return;
  auto* water = static_cast<orgl::CWaterTexturePairShader*>(shader);
  // The shader holds the context once per texture.
  water->SetTextureA(SlotOf(context, first), context);
  water->SetTextureB(SlotOf(context, second), context);
}

void SetDepthRange(orgl::CShaderParameterTable* block, f32 nearDepth, f32 farDepth) {
  // Equal depths would divide by zero below; the block then keeps its earlier vector.
  if (!block || nearDepth == farDepth) return;
  const f32 range = farDepth - nearDepth;
  // The first two numbers map a depth d to d * v[0] + v[1], 0 at near and 1 at far; the last two
  // map back. For near 20 and far 0 the range is -20 and the vector is -0.05, 1, -20, 20.
  const f32 v[4] = {1.0f / range, -(nearDepth / range), range, nearDepth};
  block->SetShaderConstantVector(0, v);
}

CMapSceneResources::~CMapSceneResources() { Release(); }

// Drops the previous context before making the new one, so a slot filled earlier has to be filled
// again. The result can be null, and the callers test for that.
orgl::CDX11TexContext* CMapSceneResources::NewContext(EMapTextureContext c, u32 slots) {
  ReleaseContext(c);
  m_contexts[c] = m_device->CreateTexContext(slots);
  return m_contexts[c];
}

// Gives up this object's reference only. A water shader that was handed the context has its own
// hold until SetWaterTextures replaces it.
void CMapSceneResources::ReleaseContext(EMapTextureContext c) {
  if (m_contexts[c]) orgl::ReleaseResourceRef(m_contexts[c]);
  m_contexts[c] = nullptr;
}

// Replaces one set with the file for the current appearance: with appearance 2, kMapSet15902 reads
// 15904. The old set goes first, so a failure leaves null and not the previous appearance's
// textures.
void CMapSceneResources::LoadSet(EMapTextureSet set) {
  if (m_sets[set]) orgl::ReleaseResourceRef(m_sets[set]);
  m_sets[set] = nullptr;
  const SSetRow& row = kSetRows[set];
  CDataFile file;
  // The mask keeps the index inside the four ids whatever the host answers.
  if (!file.LoadToFileHeap(row.ids[m_host->GetAppearanceSet() & 3])) return;
  orgl::CDX11TexContext* loaded;
  // This set bypasses the level search, so neither the mip skip nor the size limit from the
  // settings reaches it.
  if (set == kMapSet15897) {
    orgl::CByteArrayInputStream stream;
    loaded = stream.Open(file.GetData(), 0, file.GetSize()) ? m_device->CreateTextureFromStream(&stream) : nullptr;
  } else {
    loaded = LoadSceneTextureSet(m_device, file.GetData(), file.GetSize(), row.skip);
  }
  // Freed before the result is tested, so the file's bytes go back after a failed load as well.
  file.Free();
  m_sets[set] = loaded;
  if (!loaded) return;
  for (i32 i = 0; i < loaded->GetCount(); ++i) {
    // The shift binds tighter than the mask, so this tests bit i; a value of 1u << 2 switches the
    // third texture alone. The bound on i is needed because shifting a 32-bit value by 32 or more
    // is undefined.
    if (i < 32 && (row.srgb >> i & 1)) (void)loaded->SetTexture(i, true);
    if (row.sampler != kNoSampler) SetSamplerLowBits(loaded->GetSlot(i), u32(row.sampler));
  }
}

// Copies the file from the file heap into a 16-byte aligned block of the main heap. Pointer and
// size are stored together, so after any failure the slot still reads as null with size 0.
void CMapSceneResources::LoadBlob(u32 grid, u32 id) {
  CDataFile file;
  if (!m_allocator) return;
  if (!file.LoadToFileHeap(id)) return;
  const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
  if (void* block = m_allocator->AllocAligned(file.GetSize(), 16, &info)) {
    std::memcpy(block, file.GetData(), file.GetSize());
    m_gridBlobs[grid] = static_cast<u8*>(block);
    m_gridBlobSizes[grid] = file.GetSize();
  }
  file.Free();
}

// The set's third texture goes to slot 3, because slot 2 belongs to the reflection target. In Load
// the shaders do not exist yet and the two SetWaterTextures calls do nothing; on a reload they
// hand the new context over.
void CMapSceneResources::LoadWaterSet() {
  LoadSet(kMapSetWater);
  orgl::CDX11TexContext* water = NewContext(kMapContextWater, 4);
  if (water) {
    orgl::CDX11TexContext* set = m_sets[kMapSetWater];
    (void)water->SetSlot(0, SlotOf(set, 0));
    (void)water->SetSlot(1, SlotOf(set, 1));
    (void)water->SetSlot(3, SlotOf(set, 2));
  }
  SetWaterTextures(m_shaders[kMapShaderCalmWater], water, 0, 1);
  SetWaterTextures(m_shaders[kMapShaderStreamWater], water, 0, 1);
  // Fills slot 2 of the new context, which has to happen before LoadRiverSet copies the four water
  // slots.
  SetupWaterShaders();
}

// Slots 0 to 3 repeat the water context's bindings and 4 to 6 take the set's own textures. The
// pointers are copied, so this must run again whenever the water context is rebuilt.
void CMapSceneResources::LoadRiverSet(EMapTextureSet set, EMapTextureContext context) {
  LoadSet(set);
  orgl::CDX11TexContext* river = NewContext(context, 7);
  if (!river) return;
  for (i32 i = 0; i < 4; ++i) (void)river->SetSlot(i, SlotOf(m_contexts[kMapContextWater], i));
  for (i32 i = 0; i < 3; ++i) (void)river->SetSlot(4 + i, SlotOf(m_sets[set], i));
}

// Slot 2 is left out on purpose: Load fills it from a set that has no variants. The other five are
// emptied and refilled, with the set's textures 0, 2, 3 and 1 going to slots 0, 1, 3 and 4.
void CMapSceneResources::LoadTerrainSet() {
  orgl::CDX11TexContext* terrain = m_contexts[kMapContextTerrain];
  // The context stops pointing into the old set before it goes.
  if (terrain)
    for (i32 slot : {0, 1, 3, 4, 5}) (void)terrain->SetSlot(slot, nullptr);
  LoadSet(kMapSet15898);
  orgl::CDX11TexContext* set = m_sets[kMapSet15898];
  // Without the set all five slots stay empty, slot 5 included, although its texture comes from
  // another set.
  if (!terrain || !set) return;
  (void)terrain->SetSlot(0, SlotOf(set, 0));
  (void)terrain->SetSlot(1, SlotOf(set, 2));
  (void)terrain->SetSlot(3, SlotOf(set, 3));
  (void)terrain->SetSlot(4, SlotOf(set, 1));
  (void)terrain->SetSlot(5, SlotOf(m_sets[kMapSet15897], 0));
}

// Takes two slots from the terrain context, so it has to follow LoadTerrainSet; slot 3 there
// changes with the appearance.
void CMapSceneResources::FillContext15922() {
  orgl::CDX11TexContext* ctx = m_contexts[kMapContext15922];
  if (!ctx) return;
  (void)ctx->SetSlot(0, SlotOf(m_sets[kMapSet15922], 0));
  (void)ctx->SetSlot(1, SlotOf(m_sets[kMapSet15922], 1));
  (void)ctx->SetSlot(2, SlotOf(m_contexts[kMapContextTerrain], 2));
  (void)ctx->SetSlot(3, SlotOf(m_contexts[kMapContextTerrain], 3));
}

void CMapSceneResources::FillSeaFloorContext() {
  orgl::CDX11TexContext* ctx = m_contexts[kMapContextSeaFloor];
  if (!ctx) return;
  orgl::S_TEXTURE_BINDING* floor = SlotOf(m_sets[kMapSet15910], 0);
  // LoadSet has just given this texture address bits 5 from the table. They are cleared for
  // texture 0 alone, so this function must follow each load of that set.
  SetSamplerLowBits(floor, 0);
  (void)ctx->SetSlot(0, floor);
  (void)ctx->SetSlot(1, SlotOf(m_contexts[kMapContextTerrain], 1));
  (void)ctx->SetSlot(2, nullptr);
  (void)ctx->SetSlot(3, SlotOf(m_contexts[kMapContextTerrain], 3));
}

bool CMapSceneResources::Load(orgl::CDX11GraphicsDevice* device, IMapResourcesHost* host, void* scene,
                              const f32* eyeAndViewProjection) {
  assert(device && host);
  // Must come before m_allocator is assigned, since blobs of an earlier Load are freed through the
  // allocator they came from.
  Release();
  m_device = device;
  m_host = host;
  m_allocator = GetGameDataMainHeap();
  m_scene = scene;
  m_eyeAndViewProjection = eyeAndViewProjection;
  LoadBlob(0, kGridBlobIds[0]);
  LoadBlob(1, kGridBlobIds[1]);
  LoadSet(kMapSet15902);
  LoadSet(kMapSet15906);
  m_reflectionTarget = device->CreateTexture(kMapReflectionSize, kMapReflectionSize, 1, 1, 0, 1);
  m_reflectionDepth = device->CreateTexture(kMapReflectionSize, kMapReflectionSize, 1, 78, 0, 0);
  // The water shaders and the reflection pass need both targets.
  if (!m_reflectionTarget || !m_reflectionDepth) {
    // Two blobs, two sets and perhaps one of the targets exist by now; this returns them.
    Release();
    return false;
  }
  LoadSet(kMapSet15910);
  // Needs the reflection target made above, and must precede the rivers, which copy the finished
  // water slots.
  LoadWaterSet();
  LoadSet(kMapSet15934);
  LoadRiverSet(kMapSetRiverA, kMapContextRiverA);
  LoadRiverSet(kMapSetRiverB, kMapContextRiverB);
  LoadSet(kMapSet15896);
  LoadSet(kMapSet15897);
  if (orgl::CDX11TexContext* terrain = NewContext(kMapContextTerrain, 6))
    (void)terrain->SetSlot(2, SlotOf(m_sets[kMapSet15896], 0));
  LoadTerrainSet();
  LoadSet(kMapSet15922);
  NewContext(kMapContext15922, 4);
  FillContext15922();
  LoadSet(kMapSet15914);
  LoadSet(kMapSet15918);
  NewContext(kMapContextSeaFloor, 4);
  FillSeaFloorContext();
  LoadSet(kMapSet15930);
  LoadSet(kMapSet15942);
  LoadSet(kMapSet15940);
  LoadSet(kMapSet15941);
  // Set before the shaders are made, because UpdateWater does nothing while it is 0 and the new
  // shaders would miss their water values.
  m_loaded = 1;
  CreateShaders();
  return true;
}

// Index 0 checks shader slot 6 and index 1 slot 8. The pointer leads into a member array, whose
// entries Release resets in place.
SMapWaterReflection* CMapSceneResources::GetWaterReflection(u32 index) {
  if (index > 1 || !m_shaders[index == 0 ? kMapShaderCalmWater : kMapShaderStreamWater]) return nullptr;
  return &m_waterReflections[index];
}

void CMapSceneResources::ReloadForAppearance(bool all) {
  if (!m_loaded) return;
  LoadTerrainSet();
  LoadSet(kMapSet15902);
  LoadSet(kMapSet15906);
  LoadSet(kMapSet15910);
  LoadSet(kMapSet15922);
  FillContext15922();
  LoadSet(kMapSet15914);
  LoadSet(kMapSet15918);
  if (all) {
    // The shaders let go of the old pair before its set goes.
    SetWaterTextures(m_shaders[kMapShaderCalmWater], nullptr, 0, 1);
    SetWaterTextures(m_shaders[kMapShaderStreamWater], nullptr, 0, 1);
    ReleaseContext(kMapContextWater);
    LoadWaterSet();
    LoadSet(kMapSet15934);
    LoadSet(kMapSet15930);
    LoadSet(kMapSet15942);
  }
  // The rivers come after the optional water reload, so that they copy the slots of the context
  // that is now current.
  LoadRiverSet(kMapSetRiverA, kMapContextRiverA);
  LoadRiverSet(kMapSetRiverB, kMapContextRiverB);
  FillContext15922();
  // Reads set 15910 and terrain slots 1 and 3, all replaced above.
  FillSeaFloorContext();
}

// Goes from users to what they use: shaders, then contexts, then sets, then the reflection states
// and targets. Each member is nulled as it goes, so a second call finds nothing to release.
void CMapSceneResources::Release() {
  for (orgl::CShader*& shader : m_shaders) {
    if (shader) orgl::ReleaseOwnedResource(shader);
    shader = nullptr;
  }
  for (u32 c = 0; c < kMapTextureContextCount; ++c) ReleaseContext(EMapTextureContext(c));
  for (orgl::CDX11TexContext*& set : m_sets) {
    if (set) orgl::ReleaseResourceRef(set);
    set = nullptr;
  }
  // The water shaders' reflection states hold the colour target too.
  for (SMapWaterReflection& water : m_waterReflections) {
    if (water.texture) orgl::ReleaseResourceRef(water.texture);
    water = SMapWaterReflection{};
  }
  for (orgl::CDX11Texture** t : {&m_reflectionTarget, &m_reflectionDepth}) {
    if (*t) orgl::ReleaseResourceRef(*t);
    *t = nullptr;
  }
  for (u32 g = 0; g < 2; ++g) {
    // A blob exists only if LoadBlob had an allocator, so m_allocator needs no test here.
    if (m_gridBlobs[g]) m_allocator->Free(m_gridBlobs[g]);
    m_gridBlobs[g] = nullptr;
    m_gridBlobSizes[g] = 0;
  }
  m_loaded = 0;
}

// ---- shaders

void CMapSceneResources::CreateShader(u32 index) {
  CDataFile data;
  if (!data.LoadToFileHeap(kShaderIds[index])) return;
  orgl::CByteArrayInputStream stream;
  orgl::CShaderFile* file =
      stream.Open(data.GetData(), 0, data.GetSize()) ? orgl::CShaderFile::Load(&stream, nullptr, nullptr) : nullptr;
  data.Free();
  if (!file) return;
  // A file that parses but carries another magic is refused, and it is released here because no
  // shader has taken it over.
  if (file->GetStoredMagic() != kShaderSetMagic) {
    orgl::ReleaseOwnedResource(file);
    return;
  }
  orgl::CShader* shader = nullptr;
  // The slot decides the class. The water code later casts slots 6 and 8 to water types, so these
  // cases must stay in step with it.
  switch (index) {
    case kMapShaderCalmWater:
      shader = orgl::CreateShader<orgl::CCalmWaterShader2>(m_device, file, 0, nullptr, nullptr, true);
      break;
    case kMapShaderStreamWater:
      shader = orgl::CreateShader<orgl::CStreamWaterShader>(m_device, file, 0, nullptr, nullptr, true);
      break;
    case kMapShaderConstantColor:
    case 11:
      shader = orgl::CreateShader<orgl::CConstantColorShader>(m_device, file, 0, nullptr, nullptr, true);
      break;
    default:
      shader = orgl::CreateShader<orgl::CStaticIlluminationShader>(m_device, file, 0, nullptr, nullptr, true);
      break;
  }
  m_shaders[index] = shader;
  if (!shader) return;
  switch (index) {
    case 2:
    case 3:
    case 5: {
      // Passed as a single float, so only the leading 1 is meant to be read.
      static constexpr f32 kOne[4] = {1.0f, 0.0f, 0.0f, 0.0f};
      static constexpr f32 kZero[4] = {};
      (void)shader->SetConstantByName("detailUVScale", orgl::eSPT_FLOAT, 1, kOne);
      SetStaticConstant(shader, "cstAm", orgl::eSI_AM, orgl::eSPT_FLOAT3, kZero);
      SetStaticConstant(shader, "cstEm", orgl::eSI_EM, orgl::eSPT_FLOAT3, kZero);
      break;
    }
    case kMapShaderCalmWater:
    case kMapShaderStreamWater:
      if (orgl::RequestedTechniqueWord(shader, 1) != 0) orgl::SetRequestedTechniqueWord(shader, 1, 0);
      // In Load the water context was filled before any shader existed, so this is where a new
      // water shader gets its textures.
      SetWaterTextures(shader, m_contexts[kMapContextWater], 0, 1);
      if (index == kMapShaderStreamWater) PutStateBlock0(shader, 0);
      break;
    case 11:
      PutStateBlock0(shader, 0);
      break;
    default:
      break;
  }
}

void CMapSceneResources::CreateShaders() {
  for (u32 i = 0; i < kMapSceneShaderCount; ++i) {
    if (m_shaders[i]) orgl::ReleaseOwnedResource(m_shaders[i]);
    m_shaders[i] = nullptr;
    CreateShader(i);
  }
  RefreshShaderStates();
  SetupWaterShaders();
  UpdateCalmWater();
  UpdateStreamWater();
}

// Stops at the first absent shader: without shader 2, shaders 0 and 1 are done and 3 to 5, 7 and 9
// are not reached.
void CMapSceneResources::RefreshShaderStates() {
  if (!m_scene) return;
  // Every entry of the two state-block tables is 0, whatever the shadow and fog settings.
  constexpr u32 kStateBlock = 0;
  for (u32 i = 0; i <= 5; ++i) {
    orgl::CShader* shader = m_shaders[i];
    if (!shader) return;
    PutStateBlock0(shader, kStateBlock);
    m_host->SetShaderColorBlock(shader);
  }
  for (u32 i : {7u, 9u}) {
    orgl::CShader* shader = m_shaders[i];
    if (!shader) return;
    PutStateBlock0(shader, kStateBlock);
  }
}

// Runs from LoadWaterSet and again from CreateShaders, since either the context or the shaders may
// be the newer part. The slot is filled even when both shaders are absent.
void CMapSceneResources::SetupWaterShaders() {
  if (orgl::CDX11TexContext* water = m_contexts[kMapContextWater])
    (void)water->SetSlot(2, m_reflectionTarget ? &m_reflectionTarget->m_binding : nullptr);
  for (u32 index : {kMapShaderCalmWater, kMapShaderStreamWater}) {
    orgl::CShader* shader = m_shaders[index];
    if (!shader) continue;
    orgl::SetRequestedTechniqueWord(shader, 0, 3);
    // With two or more technique records, record 1 is selected at once and the pending flag is
    // cleared. With fewer, just the requested word is left in place.
    if (shader->m_file && shader->m_file->GetStateBlockCount(orgl::CShader::eSB_TECHNIQUE) >= 2) {
      shader->m_flags &= ~orgl::CShader::kFlagTechniquePending;
      if (shader->m_indices[orgl::CShader::eSB_TECHNIQUE] != 1) (void)shader->SetTechnique(1);
    }
    m_host->SetReflectionTarget(shader, &m_waterReflections[index == kMapShaderCalmWater ? 0 : 1], m_reflectionTarget);
    if (orgl::CShaderParameterTable* own = shader->m_ownTable) own->SetShaderConstantFloat(orgl::eWT_AMP, kMapWaterAmplitude);
  }
}

// Vector i starts at value 4 * i, so vector 1 is values 4 to 6, here with a fourth component of 1,
// and vector 5 starts at value 20. Absent shaders are skipped.
void CMapSceneResources::UpdateWater(u32 index, const SMapParamBlock& water, f32 depth, const char* rateName,
                                     u32 rateCount) {
  orgl::CShader* shader = m_shaders[index];
  if (!m_loaded || !shader) return;
  const f32* rfIdx = MapWaterVector(water, 1);
  const f32 index4[4] = {rfIdx[0], rfIdx[1], rfIdx[2], 1.0f};
  (void)shader->SetConstantByName("wtRfIdx", orgl::eSPT_FLOAT4, 1, index4);
  (void)shader->SetConstantByName("wtDep", orgl::eSPT_FLOAT, 1, &depth);
  (void)shader->SetConstantByName("wtRfCol", orgl::eSPT_FLOAT3, 1, MapWaterVector(water, 5));
  (void)shader->SetConstantByName(rateName, rateCount == 2 ? orgl::eSPT_FLOAT2 : orgl::eSPT_FLOAT4, 1,
                                  MapWaterVector(water, 4));
  SetDepthRange(AsWater(shader)->m_depthRange, depth, 0.0f);
}

void CMapSceneResources::UpdateCalmWater() {
  // The host is null until the first Load, and it is asked for its record before UpdateWater can
  // test m_loaded.
  if (!m_host) return;
  UpdateWater(kMapShaderCalmWater, m_host->GetCalmWater(), kMapCalmWaterDepth, "cwCyc", 2);
}

void CMapSceneResources::UpdateStreamWater() {
  if (!m_host) return;
  UpdateWater(kMapShaderStreamWater, m_host->GetStreamWater(), kMapStreamWaterDepth, "swSpd", 4);
  orgl::CShader* shader = m_shaders[kMapShaderStreamWater];
  if (!m_loaded || !shader) return;
  // The stream's own wave vector wins over the preset's.
  static constexpr f32 kWave[4] = {0.4f, 0.4f, -0.07f, -0.13f};
  orgl::CShaderParameterTable* own = shader->m_ownTable;
  // The slot is written directly when the table reaches that far; otherwise the constant is set by
  // id.
  if (own && own->m_slotCount > orgl::eWT_RATE)
    own->SetShaderConstantVector(orgl::eWT_RATE, kWave);
  else
    (void)shader->SetConstantById(orgl::eWT_RATE, orgl::eSPT_FLOAT4, 1, kWave);
}
