/*
 * Turns a stage's two grass files into an instance scene and draws it into the view banks. Load
 * copies the header, checks its sections and makes the block textures. Build then registers blocks
 * as card models, palettes over those models and finally the maps that refer to palettes, so each
 * step depends on the ids the previous one stored. Each frame the holder's SetField runs Update,
 * which passes wind, eye and clip distances to the shaders before Draw uses them. The header copy
 * must outlive Build, because the section pointers lead into it. A missing file, shader or scene
 * leaves the field without grass and the calls that follow do nothing.
 */
#include "game/stage/stage_grass.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/core/stream.h"
#include "engine/environment/grass_instancing.h"
#include "engine/environment/vegetation_shaders.h"
#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture_set.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_file.h"
#include "game/data/game_data_files.h"
#include "game/stage/stage.h"
#include "game/stage/stb_sections.h"

namespace {

constexpr u32 kFieldTag = 45;
constexpr u32 kMaxSlots = orgl::grass::kMaxPaletteEntries;
constexpr f32 kRatioEpsilon = 1.1920929e-5f;
// Bank slot for each row of kStageGrassShaderFiles. Bank 1 has no row, so its shaders stay null
// and Draw returns early for it.
constexpr u32 kShaderBanks[3] = {0, 2, 3};

// Zero-based section indices, while the header's comments count sections from 1: kBlockFlags is 8
// here and section 9 there.
enum : u32 { kParams, kModelParams, kGrassKinds, kPalettes, kEntries, kPaletteMap, kScales, kIndices, kBlockFlags, kSection10 };

// Reads word i of a record as little-endian. Records sit at whatever offsets the file gives, so
// words are loaded bytewise or through memcpy and never through a cast pointer.
u32 Word(const u8* record, u32 i) { return orgl::LoadLe32(record + 4 * i); }
f32 Float(const u8* record, u32 i) {
  f32 f;
  std::memcpy(&f, record + 4 * i, 4);
  return f;
}
f32 Bits(u32 w) {
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}

// The stage file's index k for stages 0 to 59.
u32 StageIndex(u32 stage, u32 variant) { return (GetStageFileId(stage, variant) - 6261) / 2; }

// First ids of the header or block rule for (stage, variant); 0 none.
u32 GrassFileId(u32 stage, u32 variant, u32 base, u32 band60, u32 band70, u32 band75) {
  // For stages 0 to 59 the grass id runs parallel to the stage file's own index, which already
  // takes the variant into account.
  if (stage < 60) return base + StageIndex(stage, variant);
  // Variants 2 and 3 shift the id by a fixed step and other variants use the plain band. For a
  // header, stage 60 with variant 2 gives 60 + 6864 + 5 = 6929.
  if (stage < 70) return stage + (variant == 2 ? band60 + 5 : variant == 3 ? band60 + 10 : band60);
  if (stage < 75) return stage + (variant == 2 ? band70 + 4 : variant == 3 ? band70 + 8 : band70);
  // The variant plays no part from stage 75 on: the header of stage 75 is 75 + 6876 = 6951. Larger
  // numbers, including a negative one converted to u32, fall through to 0.
  if (stage <= 120) return stage + band75;
  return 0;
}

// Takes the pointer by reference and clears it, so a second call on the same slot does nothing.
void ReleaseShader(orgl::CShader*& shader) {
  if (shader) orgl::ReleaseResourceRef(shader);
  shader = nullptr;
}

// A grass shader from a shader-set file of the archive; null when it fails.
orgl::CShader* LoadGrassShader(orgl::CDX11GraphicsDevice* device, orgl::IMemoryAllocator* allocator, u32 fileId) {
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source || !device) return nullptr;
  u32 size = 0;
  void* bytes = source->LoadLinkDataFile(fileId, nullptr, &size, source->IsLinkDataFileCompressed(fileId));
  if (!bytes) return nullptr;
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes, 0, size);
  orgl::CShader* shader = nullptr;
  // An empty file is never parsed; it leaves file null, and the function returns null after the
  // same cleanup.
  orgl::CShaderFile* file = size > 0 ? orgl::CShaderFile::Load(&stream, allocator, source->GetFileHeap()) : nullptr;
  // Only a file with this magic becomes a shader. One with another magic is released here, because
  // no shader is made from it.
  if (file && file->Word(orgl::CShaderFile::kMagic) == orgl::FourCC("_S2G"))
    shader = orgl::CreateShader<orgl::CPhysicallyBasedGrassShader>(device, file, 0, nullptr, allocator, true);
  else if (file)
    orgl::ReleaseOwnedResource(file);
  stream.Close();
  // The raw bytes go back to the file heap only after the stream over them is closed.
  source->GetFileHeap()->Free(bytes);
  return shader;
}

// InitGrassWind has to run first: it sets up the whole record, and the six values then replace its
// settings.
void SetWindDefaults(orgl::S_GRASS_WIND* w, f32 w0, f32 w3, f32 w10, f32 w11, f32 w13, f32 w14) {
  orgl::InitGrassWind(w);
  w->attribute.x = w0;
  w->attribute.w = w3;
  w->attributeSource = w10;
  w->phaseRate = w11;
  w->attributeFactor = w13;
  w->oscillationRate = w14;
}

// The tables take their length from the struct, so the memcpy of sizeof description in Build reads
// exactly one whole table.
constexpr u32 kDescriptionWords = sizeof(orgl::S_TEXTURE_STAGE_LIST) / 4;
constexpr u32 kFirstDescription[kDescriptionWords] = {0x10003, 1, 0, 0x10001, 0x40004, 2, 2, 0, 1, 3};
constexpr u32 kSecondDescription[kDescriptionWords] = {0x10001, 0xFFFF, 0, 0x10001, 0x40004, 0, 0, 0, 0, 0};

// A divisor within kRatioEpsilon of zero gives 0 instead of a huge or infinite quotient.
// Ratio(0.5, 2.0) is 0.25 and Ratio(0.5, 0.0) is 0.
f32 Ratio(f32 numerator, f32 divisor) {
  return divisor >= -kRatioEpsilon && divisor <= kRatioEpsilon ? 0.0f : numerator / divisor;
}

}  // namespace

// Header and block bases differ by 140 in all four bands, so a stage's block file id is its header
// id plus 140, and both are 0 for the same stages.
u32 GetStageGrassHeaderFileId(u32 stage, u32 variant) { return GrassFileId(stage, variant, 6857, 6864, 6869, 6876); }
u32 GetStageGrassBlockFileId(u32 stage, u32 variant) { return GrassFileId(stage, variant, 6997, 7004, 7009, 7016); }

// Without a stage the ground is flat at height 0, matching the straight-up normal that
// GrassGroundNormal gives.
f32 GrassGroundHeight(f32 x, f32 z, void* stage) {
  return stage ? static_cast<const CStage*>(stage)->GroundHeightAt({x, 0.0f, z, 1.0f}) : 0.0f;
}

void GrassGroundNormal(orgl::S_FLOAT_VECTOR4* out, f32 x, f32 z, void* stage) {
  if (stage)
    static_cast<const CStage*>(stage)->TerrainNormalAt(out, x, z);
  else
    *out = {0.0f, 1.0f, 0.0f, 0.0f};
}

const void* StageGrassBlockDescription(bool first) { return first ? kFirstDescription : kSecondDescription; }

// ---- field -------------------------------------------------------------------------------------------------

CStageGrassField* CStageGrassField::Create(orgl::IMemoryAllocator* allocator, orgl::CDX11GraphicsDevice* device) {
  // A shader that fails to load leaves a null slot and does not fail the call; Draw skips a bank
  // unless both its shaders are there.
  assert(allocator);
  CStageGrassField* field = orgl::NewObject<CStageGrassField>(allocator, kFieldTag);
  if (!field) return nullptr;
  field->m_allocator = allocator;
  field->m_device = device;
  for (u32 b = 0; b < 3; ++b)
    for (u32 i = 0; i < 2; ++i)
      field->m_shaders[kShaderBanks[b]][i] = LoadGrassShader(device, allocator, kStageGrassShaderFiles[b][i]);
  SetWindDefaults(&field->m_windA, 4.0f, 1.0f, 0.02f, 0.02f, 0.04f, 1.0f);
  SetWindDefaults(&field->m_windB, 0.4f, 0.5f, 0.01f, 0.02f, 0.03f, 1.0f);
  return field;
}

// The object goes last, since FreeData and the final delete both need its m_allocator.
void CStageGrassField::Destroy(CStageGrassField* field) {
  if (!field) return;
  field->FreeData();
  for (auto& bank : field->m_shaders)
    for (orgl::CShader*& s : bank) ReleaseShader(s);
  orgl::DeleteObject(field->m_allocator, field);
}

// Also cleans up after a load that stopped halfway: null pointers are skipped and block slots not
// reached hold null. m_blockCount must stay valid until the textures are released, so the counts
// are cleared at the end.
void CStageGrassField::FreeData() {
  if (m_scene) orgl::ReleaseResourceRef(m_scene);
  m_scene = nullptr;
  if (m_blockTextures) {
    for (u32 i = 0; i < m_blockCount; ++i)
      if (m_blockTextures[i]) orgl::ReleaseResourceRef(m_blockTextures[i]);
    m_allocator->Free(m_blockTextures);
  }
  m_blockTextures = nullptr;
  for (void* p : {static_cast<void*>(m_paletteMap), static_cast<void*>(m_scales), static_cast<void*>(m_indices),
                  static_cast<void*>(m_header)})
    if (p) m_allocator->Free(p);
  m_paletteMap = nullptr;
  m_scales = nullptr;
  m_indices = nullptr;
  m_header = nullptr;
  m_headerSize = 0;
  // These pointers lead into m_header, which has just been freed.
  std::memset(m_sections, 0, sizeof m_sections);
  m_paletteCount = m_paletteMapCount = m_scaleCount = m_indexCount = m_blockCount = m_section10Count = 0;
  m_kindCount = m_entryCount = 0;
}

void* CStageGrassField::AllocWork(u64 bytes) {
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kFieldTag);
  // A request for 0 bytes still gets 4, so an empty section yields a non-null array and
  // ParseHeader can take null to mean failure. The memory is not cleared.
  return m_allocator->AllocAligned(bytes ? bytes : 4, 16, &info);
}

bool CStageGrassField::Load(CStage* stage, u32 variant) {
  // A null stage loads the grass of stage number 0, with the ground callbacks falling back to flat
  // ground.
  return Load(stage, stage ? stage->m_stageNumber : 0, variant);
}

bool CStageGrassField::Load(CStage* stage, u32 stageNumber, u32 variant) {
  const u32 headerId = GetStageGrassHeaderFileId(stageNumber, variant);
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!headerId || !source) return false;
  u32 headerSize = 0;
  // This copy is temporary: LoadFromMemory makes its own, and this one is freed below whether or
  // not the load succeeded. The block file comes from the file heap and must be returned there.
  u8* header = static_cast<u8*>(source->LoadLinkDataFile(headerId, m_allocator, &headerSize, false));
  if (!header) return false;
  const u32 blockId = GetStageGrassBlockFileId(stageNumber, variant);
  u32 blockSize = 0;
  u8* blocks = static_cast<u8*>(source->LoadLinkDataFile(blockId, nullptr, &blockSize, false));
  bool ok = false;
  if (blocks) ok = LoadFromMemory(stage, header, headerSize, blocks, blockSize);
  if (blocks) source->GetFileHeap()->Free(blocks);
  m_allocator->Free(header);
  return ok;
}

bool CStageGrassField::LoadFromMemory(CStage* stage, const u8* header, u32 headerSize, const u8* blocks,
                                      u32 blockSize) {
  assert(!m_header && "a field is loaded once");
  m_stage = stage;
  if (!header || headerSize < 17) return false;
  m_header = static_cast<u8*>(AllocWork(headerSize));
  if (!m_header) return false;
  std::memcpy(m_header, header, headerSize);
  m_headerSize = headerSize;
  // The order matters: LoadBlocks checks the block file against m_blockCount and reads the flags
  // section, both set by ParseHeader.
  return ParseHeader() && LoadBlocks(blocks, blockSize);
}

// Every section's records are checked against the file before anything is
// read from them; a violation leaves the field without grass.
bool CStageGrassField::ParseHeader() {
  // Held in 64 bits so that the sums and products compared with it cannot wrap.
  const u64 size = m_headerSize;
  // The header opens with the section count and ten offsets, 44 bytes in all.
  if (size < 4 + 4 * kStageGrassSections || Word(m_header, 0) != kStageGrassSections) return false;
  u32 offsets[kStageGrassSections];
  u32 counts[kStageGrassSections];
  for (u32 s = 0; s < kStageGrassSections; ++s) {
    offsets[s] = Word(m_header, 1 + s);
    // Requires each section's 16-byte head to lie inside the file. The subtraction in the record
    // check further down relies on this to stay non-negative.
    if (u64{offsets[s]} + kStageGrassSectionHead > size) return false;
    counts[s] = Word(m_header + offsets[s], 0);
  }
  // Build reads one record from each of these sections without looking at a count.
  if (counts[kParams] != 1 || counts[kModelParams] != 1) return false;
  // Where a section's records may run: to the next section's head or the end.
  // A section that starts inside this one's head leaves it no records.
  auto extent = [&](u32 s) {
    // The nearest higher offset ends the section, so sections may come in any order. With this
    // section at 100 and the next at 400, the records start at 116 and span 284 bytes, room for
    // five 56-byte kinds.
    u64 end = size;
    for (u32 t = 0; t < kStageGrassSections; ++t)
      if (offsets[t] > offsets[s] && offsets[t] < end) end = offsets[t];
    const u64 records = u64{offsets[s]} + kStageGrassSectionHead;
    return end > records ? end - records : 0;
  };
  // A 0 means the count in the section's head is not checked. Kinds and entries are bounded by the
  // space they span instead, and only the count is kept of section 10.
  static constexpr u32 kRecordBytes[kStageGrassSections] = {
      kStageGrassParameterBytes, kStageGrassModelParameterBytes, 0, 4, 0, 4, 4, 4, 4, 0};
  for (u32 s = 0; s < kStageGrassSections; ++s) {
    if (kRecordBytes[s] && u64{counts[s]} * kRecordBytes[s] > size - offsets[s] - kStageGrassSectionHead) return false;
    m_sections[s] = m_header + offsets[s] + kStageGrassSectionHead;
  }
  m_kindCount = u32(extent(kGrassKinds) / kStageGrassKindBytes);
  m_entryCount = u32(extent(kEntries) / 4);
  m_paletteCount = counts[kPalettes];
  m_paletteMapCount = counts[kPaletteMap];
  m_scaleCount = counts[kScales];
  m_indexCount = counts[kIndices];
  m_blockCount = counts[kBlockFlags];
  m_section10Count = counts[kSection10];
  // m_blockIds has room for kStageGrassMaxBlocks ids, and Build indexes it by block number.
  if (m_blockCount > kStageGrassMaxBlocks) return false;
  // A failed work array fails the load rather than leaving Build a null.
  m_paletteMap = static_cast<u8*>(AllocWork(m_paletteMapCount));
  m_scales = static_cast<f32*>(AllocWork(u64{m_scaleCount} * 4));
  m_indices = static_cast<u32*>(AllocWork(u64{m_indexCount} * 4));
  return m_paletteMap && m_scales && m_indices;
}

bool CStageGrassField::LoadBlocks(const u8* bytes, u32 size) {
  // The file starts with a word n and n offsets, where block i runs from offset i to offset i + 1.
  // Two blocks therefore need n = 3, and n must be one more than the header's block count.
  if (!bytes || size <= 16) return false;
  const u32 n = Word(bytes, 0);
  if (n < 2 || n > kStageGrassMaxBlocks + 1 || n != m_blockCount + 1 || 4 + 4 * u64{n} > size) return false;
  m_blockTextures = static_cast<orgl::CDX11TexContext**>(AllocWork(sizeof(void*) * m_blockCount));
  if (!m_blockTextures) return false;
  // Cleared before the loop so that FreeData can tell loaded slots from untouched ones if a later
  // block fails.
  std::memset(m_blockTextures, 0, sizeof(void*) * m_blockCount);
  const u8* flags = m_sections[kBlockFlags];
  for (u32 i = 0; i < m_blockCount; ++i) {
    // Byte 1 of a block's flags says whether it has a texture. A block without one keeps a null
    // slot and gets no card model in Build.
    if (flags[4 * i + 1] == 0) continue;
    const u32 from = Word(bytes, 1 + i), to = Word(bytes, 2 + i);
    if (from > to || to > size) return false;
    m_blockTextures[i] = m_device ? orgl::LoadTextureSetFromMemory(m_device, bytes + from, to - from, 0) : nullptr;
    // One failed texture fails the whole load, as does a missing device once a block wants a
    // texture.
    if (!m_blockTextures[i]) return false;
  }
  return m_blockCount > 0;
}

bool CStageGrassField::Build(f32 scale) {
  const u8* params = m_sections[kParams];
  const u8* model = m_sections[kModelParams];
  // A field whose header was never parsed builds successfully but has no scene, which Update and
  // Draw check for.
  if (!params || !model) return true;
  m_far = Float(params, 2);
  // The fade starts 300 before the far distance but no nearer than 10: far 500 gives 200, far 250
  // gives 10.
  m_near = std::max(10.0f, m_far - 300.0f);
  m_nearClip = 10.0f;
  for (u32 i = 0; i < 4; ++i) m_fieldParams[i] = Float(params, 6 + i);
  m_lastTime = 0.0f;
  // The extents are stored as signed integers, unlike the neighbouring float words, so they are
  // converted by value.
  m_extent[0] = f32(i32(Word(params, 0)));
  m_extent[1] = f32(i32(Word(params, 1)));
  const orgl::S_FLOAT_VECTOR4 range = {0.0f, 0.0f, m_extent[0], m_extent[1]};
  for (auto& bank : m_shaders)
    for (orgl::CShader* s : bank)
      if (s) static_cast<orgl::CGrassShader*>(s)->SetFieldRange(range);

  // The 27-word creation record, word by word.
  orgl::grass::S_INST_SCENE_DESC d{};
  d.sizeX = m_extent[0];
  d.sizeZ = m_extent[1];
  d.originX = 0.0f;
  d.originZ = 0.0f;
  d.rows = Word(params, 13);
  d.columns = Word(params, 14);
  d.keepNearest = 1;
  d.farDistance = m_far;
  d.mirrorProbability = 0.0f;
  d.unused0 = 1.0f;
  d.nearThinFactor = Bits(Word(params, 4));
  d.nearThinThreshold = Float(params, 5);
  d.unused1 = 1.0f;
  d.lowestHeight = -10000.0f;
  d.highestHeight = 30000.0f;
  d.edgeFadeWidth = Bits(Word(params, 12));
  d.budget = 0x800000;
  d.buildMode = orgl::grass::eBUILD_PRECOMPUTE;
  d.seed = Word(params, 11);
  const u32 semantics[4][2] = {{5, 5}, {10, 1}, {5, 7}, {1, 0}};
  std::memcpy(d.semantics, semantics, sizeof semantics);
  // Cells past the palette ids could never hold grass; a grid the file
  // does not cover is refused before its maps are allocated.
  if (u64{d.rows} * d.columns > m_paletteMapCount) return false;
  m_scene = orgl::grass::CInstScene::Create(m_allocator, m_device, d, orgl::grass::kStageIndexCountHint,
                                            orgl::grass::kStageBlockLimit);
  if (!m_scene) return false;
  m_scene->SetHeightCallback(GrassGroundHeight, m_stage, true);
  if (Word(params, 15) != 0) m_scene->SetNormalCallback(GrassGroundNormal, m_stage, true);

  // Card models come before the palettes because BuildPalettes looks up m_blockIds. Blocks skipped
  // here keep id 0.
  if (m_paletteCount > 0 && m_blockTextures) {
    // Bytes 0 and 1 of the first palette serve all blocks, hence the need for at least one
    // palette.
    const u8* palette0 = m_sections[kPalettes];
    const u8* flags = m_sections[kBlockFlags];
    f32 bounds[16];  // the record's first 16 words, copied out of the unaligned file
    std::memcpy(bounds, model, sizeof bounds);
    for (u32 i = 0; i < m_blockCount; ++i) {
      if (!m_blockTextures[i]) continue;
      orgl::S_TEXTURE_STAGE_LIST description;
      std::memcpy(&description, StageGrassBlockDescription(flags[4 * i] != 0), sizeof description);
      m_blockIds[i] = m_scene->AddCardModel(m_device, palette0[0], palette0[1], 0, description, Word(model, 16),
                                            bounds, m_blockTextures[i]);
    }
  }
  // The palettes must be added before the map is translated, since the scene's ids are known only
  // then.
  BuildPalettes();
  for (u32 i = 0; i < m_paletteMapCount; ++i) {
    const u32 p = Word(m_sections[kPaletteMap], i);
    // The file numbers palettes by position, while the scene wants the ids AddPalette returned. A
    // number past the palettes or past the 32 stored ids becomes 0.
    m_paletteMap[i] = p < m_paletteCount && p < 32 ? m_paletteIds[p] : 0;
  }
  (void)m_scene->SetPaletteMap(m_paletteMap, m_paletteMapCount);
  // The caller's scale multiplies each density value: a stored 0.5 with scale 2.0 becomes 1.0.
  for (u32 i = 0; i < m_scaleCount; ++i) m_scales[i] = Float(m_sections[kScales], i) * scale;
  (void)m_scene->SetDensityMap(m_scales, m_scaleCount);
  // The index values go over bit for bit; the scene reads them as its size map.
  std::memcpy(m_indices, m_sections[kIndices], u64{m_indexCount} * 4);
  // A float copy of the same bits, needed because m_indices is a u32 array. The vector only has to
  // last for the SetSizeMap call.
  std::vector<f32> sizes(m_indexCount);
  if (m_indexCount) std::memcpy(sizes.data(), m_indices, u64{m_indexCount} * 4);
  (void)m_scene->SetSizeMap(sizes.data(), m_indexCount);
  return m_scene->Build(m_device);
}

void CStageGrassField::BuildPalettes() {
  const u8* palettes = m_sections[kPalettes];
  const u8* entries = m_sections[kEntries];
  const u8* kinds = m_sections[kGrassKinds];
  // Palettes store only an entry count; their entries follow one another in a single run. With
  // counts 3 and 2, the first palette takes entries 0 to 2 and the second 3 and 4, so the cursor
  // must not restart per palette.
  u32 cursor = 0;
  for (u32 p = 0; p < m_paletteCount; ++p) {
    const u32 count = palettes[4 * p + 2];
    orgl::grass::S_INST_PALETTE_ENTRY slots[kMaxSlots] = {};
    u32 used = 0;
    // The running cursor stays inside section 5: entries past it are none.
    for (u32 e = 0; e < count && cursor < m_entryCount; ++e, ++cursor) {
      const u8* entry = entries + 4 * cursor;
      const u32 k = entry[2];
      // A skipped entry still moves the cursor through the loop header, which keeps later palettes
      // aligned with their entries. It uses up no slot, so the filled slots stay contiguous.
      if (k >= m_kindCount || used >= kMaxSlots) continue;
      const u8* kind = kinds + kStageGrassKindBytes * k;
      const u32 index = Word(kind, 13);
      if (index >= kMaxSlots) continue;
      orgl::grass::S_INST_PALETTE_ENTRY& s = slots[used++];
      // Byte 51 is the top byte of word 12 and picks the layout: not 0 takes the variations
      // directly from words 5 and 6, while 0 derives them as ratios and refers to a block's card
      // model.
      if (kind[51] != 0) {
        s.modelId = 0;  // the stage field has no models
        s.widthVariation = Float(kind, 5);
        s.heightVariation = Float(kind, 6);
        s.density = Float(kind, 4);
        s.attribute = Word(kind, 11);
        for (u32 w = 0; w < 4; ++w) s.words[w] = Word(kind, 7 + w);
      } else {
        s.modelId = index < kStageGrassMaxBlocks ? m_blockIds[index] : 0;
        // Variation relative to the base size: word 0 of 2.0 and word 1 of 0.5 give 0.25. A base
        // of about zero gives no variation.
        s.widthVariation = Ratio(Float(kind, 1), Float(kind, 0));
        s.heightVariation = Ratio(Float(kind, 3), Float(kind, 2));
        s.density = Float(kind, 4);
        s.attribute = Word(kind, 11);
        s.words[0] = entry[0];
        s.words[1] = entry[1];
        // The base width and height go over as raw bits, the same words that served as divisors
        // above.
        s.words[2] = Word(kind, 0);
        s.words[3] = Word(kind, 2);
      }
    }
    // Added even when no slot was filled, so that each file palette receives an id of its own
    // call. Ids past the 32nd are not kept.
    const u8 id = m_scene->AddPalette(slots, used);
    if (p < 32) m_paletteIds[p] = id;
  }
}

void CStageGrassField::UpdateWind(f32 time, f32 strength, const orgl::S_FLOAT_VECTOR4& direction, bool enabled) {
  const f32 dt = time - m_lastTime;
  // Stored before the early return, so time spent with wind disabled is not made up in one large
  // step later. If wind is off at 10.0 and on again at 10.5, the step is 0.5.
  m_lastTime = time;
  // Written as a negation so that a NaN step is refused along with zero and backward ones.
  if (!(dt > 0.0f) || !enabled) return;
  orgl::AdvanceGrassWind(&m_windA, strength, direction, dt);
  orgl::AdvanceGrassWind(&m_windB, strength, direction, dt);
}

void CStageGrassField::Update(const orgl::S_CAMERA& camera) {
  if (!m_scene) return;
  // The shaders receive their values before the scene updates, and m_near and m_far are those
  // Build derived from the file.
  for (auto& bank : m_shaders)
    for (orgl::CShader* s : bank) {
      if (!s) continue;
      auto* g = static_cast<orgl::CGrassShader*>(s);
      g->SetWind(m_windA);
      g->SetEyePosition(camera.eye);
      g->SetFarClipBegin(m_near);
      g->SetFarClipEnd(m_far);
      g->SetNearClip(m_nearClip);
      g->SetFarScale(m_fieldParams[0], m_fieldParams[1], m_fieldParams[2], m_fieldParams[3]);
    }
  m_scene->SetCamera(camera);
  m_scene->Update(m_device);
  // Kept for ApplyToShader, which has no camera of its own.
  m_viewer = camera.eye;
}

// Gives a shader outside the field the same distances but wind B instead of A. The eye is that of
// the last Update, so this should follow it within a frame.
void CStageGrassField::ApplyToShader(orgl::CGrassShader* shader) const {
  if (!shader) return;
  shader->SetWind(m_windB);
  shader->SetEyePosition(m_viewer);
  shader->SetFarClipBegin(m_near);
  shader->SetFarClipEnd(m_far);
  shader->SetNearClip(m_nearClip);
  shader->SetFarScale(m_fieldParams[0], m_fieldParams[1], m_fieldParams[2], m_fieldParams[3]);
}

void CStageGrassField::Draw(const StageGrassPass& pass, u32 bank) {
  if (!m_scene || !m_sections[kModelParams] || bank >= kStageGrassBanks || !pass.context) return;
  orgl::CShader* first = m_shaders[bank][0];
  orgl::CShader* second = m_shaders[bank][1];
  if (!first || !second) return;
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  constexpr u32 kAlways = 7, kKeep = 0, kReplace = 2;
  // Alpha test and cull state are saved here and restored at the end. Stencil state is not saved;
  // it is left disabled with fixed values.
  const bool alphaTest = c->GetAlphaTest();
  const u32 alphaFunc = c->GetAlphaFunc(), alphaRef = c->GetAlphaRef(), cull = c->GetCullMode();
  // The test lets all pixels through and the last operation replaces, so grass marks the stencil
  // with kStageGrassStencilRef.
  c->SetStencilEnable(true);
  c->SetStencilFunc(kAlways, kStageGrassStencilRef, 255);
  c->SetStencilOps(kKeep, kKeep, kReplace);
  c->SetStencilWriteMask(255);
  c->SetAlphaTest(true);
  c->SetAlphaTestFunc(4, 128);
  c->SetCullMode(3);

  // Doubles as the test for pattern support: without this accessory the second shader gets no
  // pattern texture, matrix or factor.
  orgl::CShaderAccessory* pattern = second->FindAccessory("PatternMap");
  if (pass.ambientSpecular) second->SetTextureParameter(26, pass.ambientSpecular, nullptr);
  if (pass.multiAmbientSpecular) second->SetTextureParameter(27, pass.multiAmbientSpecular, nullptr);
  if (pattern) {
    second->SetTextureParameter(7, pass.patternMap, nullptr);
    const orgl::S_FLOAT_MATRIX44* matrix = pass.patternMatrix ? pass.patternMatrix : &pass.defaultPatternMatrix;
    // patternFactor counts only together with a pattern matrix. With a null matrix, a
    // patternFactor of 0.3 is ignored and 1.0 is used.
    const f32 factor = pass.patternMatrix ? pass.patternFactor : 1.0f;
    (void)second->SetConstantByName("mW2Pt", 7, 1, matrix);
    (void)second->SetConstantByName("fPtn", 1, 1, &factor);
  }
  (void)m_scene->Draw(c, first, second);
  // The pass's bindings are taken off the second shader again and the factor set to 0, so they do
  // not carry over into its next use.
  if (pattern) {
    const f32 zero = 0.0f;
    second->SetTextureParameter(7, nullptr, nullptr);
    (void)second->SetConstantByName("fPtn", 1, 1, &zero);
  }
  if (pass.ambientSpecular) second->SetTextureParameter(26, nullptr, nullptr);
  if (pass.multiAmbientSpecular) second->SetTextureParameter(27, nullptr, nullptr);

  c->SetStencilEnable(false);
  c->SetStencilFunc(kAlways, 255, 255);
  c->SetStencilOps(kKeep, kKeep, kKeep);
  c->SetAlphaTest(alphaTest);
  c->SetAlphaTestFunc(alphaFunc, alphaRef);
  c->SetCullMode(cull);
}

// ---- heap -------------------------------------------------------------------------------------------------

CStageGrassHeap* CStageGrassHeap::Create(orgl::IMemoryAllocator* stageAllocator) {
  // Failing to get or initialize the block is not an error: m_block stays null and GetAllocator
  // then hands out the stage allocator.
  assert(stageAllocator);
  CStageGrassHeap* heap = orgl::NewObject<CStageGrassHeap>(stageAllocator, kFieldTag);
  if (!heap) return nullptr;
  heap->m_stage = stageAllocator;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kFieldTag);
  heap->m_block = stageAllocator->AllocAligned(kBytes, 16, &info);
  if (heap->m_block && !heap->m_heap.Initialize(heap->m_block, kBytes, orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                                               orgl::kHeapClassCount)) {
    // The block must be returned and cleared together, because a non-null m_block is what marks
    // the heap as usable.
    stageAllocator->Free(heap->m_block);
    heap->m_block = nullptr;
  }
  return heap;
}

void CStageGrassHeap::Destroy(CStageGrassHeap* heap) {
  if (!heap) return;
  // The emptiness check applies only to a carved heap; without a block the field's memory belongs
  // to the stage allocator.
  assert((!heap->m_block || heap->m_heap.GetUsedSize() == 0) && "the field is destroyed before its heap");
  // The heap is shut down before its block is freed, since it manages that memory.
  heap->m_heap.Terminate();
  if (heap->m_block) heap->m_stage->Free(heap->m_block);
  orgl::DeleteObject(heap->m_stage, heap);
}

// ---- holder ------------------------------------------------------------------------------------------------

CStageGrassHolder* CStageGrassHolder::Create(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  CStageGrassHolder* holder = orgl::NewObject<CStageGrassHolder>(allocator, kFieldTag);
  if (holder) holder->m_allocator = allocator;
  return holder;
}

// Leaves the field alone: the holder only points at it and does not own it.
void CStageGrassHolder::Destroy(CStageGrassHolder* holder) {
  if (holder) orgl::DeleteObject(holder->m_allocator, holder);
}

// Each call with a field also runs its Update, so calling it once per frame keeps the shaders and
// scene on the current camera. Passing null stops the drawing.
void CStageGrassHolder::SetField(CStageGrassField* field, const orgl::S_CAMERA& camera) {
  m_field = field;
  if (field) field->Update(camera);
}

void CStageGrassHolder::Draw(const StageGrassPass& pass, u32 bank) {
  if (m_field) m_field->Draw(pass, bank);
}
