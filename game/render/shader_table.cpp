/*
 * Turns the rows of a fixed table into live shaders and holds them, with their texture sets, in
 * arrays from one allocator. Init makes the arrays and comes first; LoadTextureSets belongs before
 * CreateShaders, which binds the pattern and ambient maps as it makes each shader and finds null
 * sets otherwise. A row's file id leads through LoadFile and a memory stream to one of two
 * factories, and the new shader goes into the row's record and a hash bucket. The later passes
 * walk the records and skip empty ones. Free unbinds and releases the shaders, then the sets, then
 * the arrays.
 */
#include "game/render/shader_table.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/stream.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture_set.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader.h"
#include "game/data/game_data_files.h"
#include "game/render/game_shader_factory.h"

// The position in this array is the row number used elsewhere, so rows must keep their order even
// where file ids do not ascend, as at row 17. FixedFlags and FixedType index it too. Flags combine
// by bits: 514 is 512 + 2, a row with both the pattern map and light transmission.
const SShaderDescriptor kGameShaderDescriptors[kShaderTableRows] = {
    {10671, 7, 0},  // 0
    {10672, 7, 0},  // 1
    {10673, 8, 0},  // 2
    {10674, 8, 0},  // 3
    {10675, 8, 0},  // 4
    {10676, 25, 0},  // 5
    {10677, 25, 0},  // 6
    {10678, 25, 0},  // 7
    {10679, 25, 0},  // 8
    {10680, 25, 0},  // 9
    {10681, 25, 0},  // 10
    {10682, 25, 0},  // 11
    {10683, 25, 0},  // 12
    {10684, 25, 0},  // 13
    {10685, 25, 0},  // 14
    {10687, 32, 0},  // 15
    {10688, 32, 0},  // 16
    {10686, 31, 0},  // 17
    {10689, 37, 0},  // 18
    {10690, 38, 0},  // 19
    {10691, 36, 0},  // 20
    {10692, 29, 0},  // 21
    {10693, 26, 0},  // 22
    {10694, 27, 0},  // 23
    {10695, 28, 0},  // 24
    {10696, 33, 0},  // 25
    {10697, 34, 0},  // 26
    {10698, 30, 0},  // 27
    {10699, 23, 0},  // 28
    {10702, 12, 0},  // 29
    {10703, 13, 0},  // 30
    {10709, 0, 0},  // 31
    {10705, 14, 0},  // 32
    {10707, 15, 0},  // 33
    {10708, 15, 0},  // 34
    {10704, 16, 0},  // 35
    {10706, 17, 0},  // 36
    {10710, 18, 0},  // 37
    {10711, 19, 0},  // 38
    {10700, 35, 0},  // 39
    {10701, 21, 0},  // 40
    {10788, 22, 512},  // 41
    {10668, 5, 0},  // 42
    {10712, 4, 512},  // 43
    {10713, 10, 512},  // 44
    {10714, 10, 512},  // 45
    {10715, 10, 512},  // 46
    {10716, 10, 512},  // 47
    {10717, 9, 512},  // 48
    {10718, 9, 512},  // 49
    {10719, 9, 512},  // 50
    {10720, 9, 512},  // 51
    {10722, 9, 512},  // 52
    {10721, 9, 512},  // 53
    {10723, 9, 512},  // 54
    {10724, 9, 512},  // 55
    {10725, 9, 512},  // 56
    {10726, 9, 512},  // 57
    {10727, 9, 512},  // 58
    {10728, 9, 512},  // 59
    {10729, 9, 512},  // 60
    {10731, 9, 512},  // 61
    {10732, 9, 512},  // 62
    {10730, 9, 512},  // 63
    {10733, 9, 512},  // 64
    {10735, 10, 512},  // 65
    {10736, 10, 512},  // 66
    {10737, 10, 512},  // 67
    {10738, 10, 512},  // 68
    {10739, 9, 512},  // 69
    {10740, 9, 514},  // 70
    {10741, 9, 514},  // 71
    {10742, 9, 512},  // 72
    {10744, 9, 512},  // 73
    {10743, 9, 512},  // 74
    {10745, 9, 512},  // 75
    {10746, 9, 512},  // 76
    {10747, 9, 514},  // 77
    {10748, 9, 514},  // 78
    {10749, 9, 512},  // 79
    {10750, 9, 514},  // 80
    {10751, 9, 514},  // 81
    {10753, 9, 512},  // 82
    {10754, 9, 512},  // 83
    {10752, 9, 512},  // 84
    {10755, 9, 512},  // 85
    {10734, 0, 512},  // 86
    {10669, 0, 0},  // 87
    {10670, 0, 0},  // 88
};

// Type 8 with flags 0 gives kind 1 and transmit 0; type 9 with flags 514 gives kind 0 and transmit
// 1. The pattern bit is not carried over, which is why the pattern code asks the fixed descriptors
// and not the row copy.
SShaderTableRow MakeShaderTableRow(const SShaderDescriptor& d) {
  return {d.fileId, d.typeId, (d.typeId == 7 || d.typeId == 8) ? 1u : 0u, (d.flags & kShaderFlagTransmit) ? 1u : 0u};
}

// The rows are built on the first call, as a function-local static, and the pointer stays valid
// for the rest of the program.
const SShaderTableRow* GetGameShaderTableRows() {
  static const struct SRows {
    SShaderTableRow rows[kShaderTableRows];
    SRows() {
      for (u32 i = 0; i < kShaderTableRows; ++i) rows[i] = MakeShaderTableRow(kGameShaderDescriptors[i]);
    }
  } table;
  return table.rows;
}

namespace {

using orgl::CShader;

// The physically based classes (types 9, 10, 11) take the ambient maps.
bool TakesAmbientMaps(u32 type) { return type == 9 || type == 10 || type == 11; }

// Null when the shader does not derive from this base, so callers test the result even after the
// row's type has matched.
orgl::CPhysicallyBasedShaderBase<CShader>* AsPhysicallyBased(CShader* shader) {
  return dynamic_cast<orgl::CPhysicallyBasedShaderBase<CShader>*>(shader);
}

// The set's first texture, null for no set or an empty one.
const orgl::S_TEXTURE_BINDING* FirstTexture(const orgl::CDX11TexContext* set) {
  return set && set->GetCount() > 0 ? set->GetSlot(0) : nullptr;
}

template <class T>
T* AllocTableArray(orgl::IMemoryAllocator* allocator, u32 count, u64 alignment) {
  // Hands out raw memory without running constructors, so Init has to fill each element itself.
  // The byte count is worked out in 64 bits and cannot wrap at 32.
  const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
  return static_cast<T*>(allocator->AllocAligned(u64{count} * sizeof(T), alignment, &info));
}

template <class T>
void FreeTableArray(orgl::IMemoryAllocator* allocator, T*& array) {
  // The pointer is taken by reference and set to null, so a second Free finds nothing to give
  // back.
  if (array) allocator->Free(array);
  array = nullptr;
}

}  // namespace

// 64-bit FNV-1a over the eight bytes of the address, lowest byte first. The object behind the
// pointer is not read.
u64 CShaderTable::HashPointer(const void* pointer) {
  u64 value = reinterpret_cast<uptr>(pointer);
  u64 h = 0xcbf29ce484222325ull;
  for (u32 i = 0; i < 8; ++i) {
    h ^= value & 0xFF;
    h *= 0x100000001b3ull;
    value >>= 8;
  }
  return h;
}

u32 CShaderTable::BucketOf(const void* pointer) const {
  const u64 h = HashPointer(pointer);
  // The upper half of the hash is folded into the lower so that both affect the bucket. The bucket
  // count must not be zero here: FindRecord checks it, and CreateShaders gets this far only with
  // at least one row, for which Init makes two buckets.
  return u32(((h >> 32) ^ h) % m_bucketCount);
}

bool CShaderTable::Init(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* shaderAllocator,
                        orgl::IMemoryAllocator* shaderFileAllocator, u32 count, u32 textureSetCount,
                        const SShaderTableRow* rows, const u32* textureSetFileIds) {
  assert(allocator && !m_records && !m_textureSets && "Init once, with an allocator");
  m_allocator = allocator;
  m_shaderAllocator = shaderAllocator;
  m_shaderFileAllocator = shaderFileAllocator;
  // The counts are stored before their arrays exist. After a failed allocation a count can be
  // above zero beside a null array, so the getters and release loops test the pointer as well.
  m_count = count;
  if (count > 0) {
    m_records = AllocTableArray<SShaderRecord>(allocator, count, 8);
    if (!m_records) return false;
    // The records are emptied before the next allocation can fail, because Free then walks them
    // and would release whatever the raw memory held.
    for (u32 i = 0; i < count; ++i) m_records[i] = {nullptr, kShaderNoType, 0, {}, nullptr};
    m_rows = AllocTableArray<SShaderTableRow>(allocator, count, 4);
    if (!m_rows) return false;
    // The rows are copied, as are the file ids below, so the caller's arrays need not outlive
    // Init.
    std::memcpy(m_rows, rows, u64{count} * sizeof(SShaderTableRow));
    // Rounding up keeps at least one bucket for any row: 1 row gives 2 buckets, and 89 rows give
    // 145, as 89 x 1.618 is just over 144.
    m_bucketCount = u32(std::ceil(f32(count) * 1.618f));
    m_buckets = AllocTableArray<SShaderRecord*>(allocator, m_bucketCount, 8);
    if (!m_buckets) return false;
    for (u32 i = 0; i < m_bucketCount; ++i) m_buckets[i] = nullptr;
  }
  m_textureSetCount = textureSetCount;
  if (textureSetCount > 0) {
    m_textureSets = AllocTableArray<orgl::CDX11TexContext*>(allocator, textureSetCount, 8);
    if (!m_textureSets) return false;
    // Nulls go in before the next allocation for the same reason as with the records:
    // ReleaseTextureSets releases each entry that is not null.
    for (u32 i = 0; i < textureSetCount; ++i) m_textureSets[i] = nullptr;
    m_textureSetFileIds = AllocTableArray<u32>(allocator, textureSetCount, 4);
    if (!m_textureSetFileIds) return false;
    std::memcpy(m_textureSetFileIds, textureSetFileIds, u64{textureSetCount} * sizeof(u32));
  }
  return true;
}

// On success the caller owns the bytes and returns them through FreeFile. A missing source, a
// failed load and an empty file all give null.
void* CShaderTable::LoadFile(u32 fileId, u32* size) const {
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return nullptr;
  *size = 0;
  void* bytes = source->LoadLinkDataFile(fileId, nullptr, size, source->IsLinkDataFileCompressed(fileId));
  // An empty file may still come with a buffer, which is freed here before the result becomes
  // null.
  return bytes && *size > 0 ? bytes : (FreeFile(bytes), nullptr);
}

void CShaderTable::FreeFile(void* bytes) const {
  // The bytes go back to the file source's heap and not to one of the table's own allocators.
  if (bytes) GetGameDataFileSource()->GetFileHeap()->Free(bytes);
}

bool CShaderTable::LoadTextureSets() {
  for (u32 i = 0; i < m_textureSetCount; ++i) {
    u32 size = 0;
    void* bytes = LoadFile(m_textureSetFileIds[i], &size);
    // Stops at the first missing file; sets loaded before it stay, and later entries keep what
    // they held.
    if (!bytes) return false;
    orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
    orgl::CDX11TexContext* set = device ? orgl::LoadTextureSetFromMemory(device, bytes, size, 0) : nullptr;
    // A repeated load replaces the old set, so its reference is dropped first. This also happens
    // when the new set came out null.
    if (m_textureSets[i]) orgl::ReleaseResourceRef(m_textureSets[i]);
    m_textureSets[i] = set;
    FreeFile(bytes);
  }
  return true;
}

CShader* CShaderTable::CreateShader(u32 row, void* loadToken, orgl::CShadowMapper* shadowMapper) const {
  // Refusing here, before the file is loaded, leaves nothing to clean up. The function is const
  // and stores nothing in the records, so a caller that uses it directly owns the result.
  if (!m_shaderAllocator || !loadToken || row >= m_count) return nullptr;
  u32 size = 0;
  void* bytes = LoadFile(m_rows[row].fileId, &size);
  if (!bytes) return nullptr;
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes, 0, size);
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  CShader* shader = nullptr;
  // Kind 1 also needs the shadow mapper. Any other kind leaves the shader null, and the file is
  // still closed and freed below.
  if (m_rows[row].kind == 0)
    shader = CreateShaderById(loadToken, m_rows[row].typeId, device, &stream, m_shaderAllocator, m_shaderFileAllocator);
  else if (m_rows[row].kind == 1)
    shader = CreateShadowShaderById(loadToken, m_rows[row].typeId, device, &stream, shadowMapper, m_shaderAllocator,
                                    m_shaderFileAllocator);
  // The stream was opened on the file's bytes, so it is closed before they are freed.
  stream.Close();
  FreeFile(bytes);
  return shader;
}

bool CShaderTable::CreateShaders(void* loadToken, orgl::CShadowMapper* shadowMapper) {
  for (u32 row = 0; row < m_count; ++row) {
    SShaderRecord& record = m_records[row];
    assert(!record.shader && "shaders are created once until released");
    record.next = nullptr;
    CShader* shader = CreateShader(row, loadToken, shadowMapper);
    // A row that failed stays out of the buckets too, so FindRecord meets only records that hold a
    // shader.
    if (!shader) continue;
    record.shader = shader;
    record.typeId = m_rows[row].typeId;
    // The record goes to the head of its bucket's list through a reference to the bucket entry.
    // The link lives in the record itself, so no allocation is needed and the records must not
    // move.
    SShaderRecord*& bucket = m_buckets[BucketOf(shader)];
    record.next = bucket;
    bucket = &record;
    // These three look the shader up by row, so they have to follow the store into the record.
    ApplyPatternDefaults(row);
    BindAmbientSpecularMap(row);
    BindMultiAmbientSpecularMap(row);
  }
  return true;
}

// Different pointers can share a bucket, so the chain is compared by address. The shader itself is
// not dereferenced, and an unknown pointer gives null.
SShaderRecord* CShaderTable::FindRecord(const CShader* shader) const {
  if (!m_buckets || m_bucketCount == 0 || !shader) return nullptr;
  for (SShaderRecord* r = m_buckets[BucketOf(shader)]; r; r = r->next)
    if (r->shader == shader) return r;
  return nullptr;
}

const orgl::S_TEXTURE_BINDING* CShaderTable::GetFirstTexture(u32 i) const { return FirstTexture(GetTextureSet(i)); }

void CShaderTable::ApplyPatternDefaults(u32 row) {
  CShader* shader = GetShader(row);
  if (!shader || !(FixedFlags(row) & kShaderFlagPattern)) return;
  orgl::CDX11TexContext* set = GetTextureSet(kPatternTextureSet);
  const orgl::S_TEXTURE_BINDING* texture = FirstTexture(set);
  // The set goes along as the resource only when it has a texture; with a missing or empty set
  // both arguments are null.
  shader->SetTextureParameter(kPatternTextureSlot, texture, texture ? set : nullptr);
  const f32 one = 1.0f;
  shader->SetConstantByName("mW2Pt", orgl::eSPT_MATRIX, 1, &orgl::kIdentityMatrix);
  shader->SetConstantByName("fPtn", orgl::eSPT_FLOAT, 1, &one);
}

void CShaderTable::SetPatternMap(u32 row, const orgl::S_TEXTURE_BINDING* texture, const orgl::S_FLOAT_MATRIX44* matrix,
                                 f32 value) {
  CShader* shader = GetShader(row);
  if (!shader || !(FixedFlags(row) & kShaderFlagPattern)) return;
  // Replaces what ApplyPatternDefaults bound. No resource is handed over with the binding here.
  shader->SetTextureParameter(kPatternTextureSlot, texture, nullptr);
  shader->SetConstantByName("mW2Pt", orgl::eSPT_MATRIX, 1, matrix);
  shader->SetConstantByName("fPtn", orgl::eSPT_FLOAT, 1, &value);
}

void CShaderTable::BindAmbientSpecularMap(u32 row) {
  CShader* shader = GetShader(row);
  if (!shader || !TakesAmbientMaps(FixedType(row))) return;
  orgl::CDX11TexContext* set = GetTextureSet(kAmbientTextureSet);
  shader->SetTextureParameter(kAmbientTextureSlot, FirstTexture(set), set);
}

void CShaderTable::BindMultiAmbientSpecularMap(u32 row) {
  CShader* shader = GetShader(row);
  if (!shader || !TakesAmbientMaps(FixedType(row))) return;
  auto* pb = AsPhysicallyBased(shader);
  // The row's type number does not prove the class, so a shader without the physically based base
  // is left as it is.
  if (!pb) return;
  orgl::CDX11TexContext* set = GetTextureSet(kMultiAmbientTextureSet);
  // Without a set, index 0 gets a null texture and 0.0, the same values that ReleaseShaders
  // writes.
  pb->SetAmbientSpecularMap(0, FirstTexture(set), set, set ? 1.0f : 0.0f);
}

void CShaderTable::SetAmbientOcclusionAlbedoScale(u32 row, f32 value) {
  // Unlike the map binders this does not look at the row's type; an empty or out-of-range row is
  // skipped.
  if (CShader* shader = GetShader(row)) shader->SetConstantByName("fOccAlbScl", orgl::eSPT_FLOAT, 1, &value);
}

void CShaderTable::FlagTransmitShaders() {
  for (u32 row = 0; row < m_count; ++row) {
    SShaderRecord& record = m_records[row];
    if (!record.shader) continue;
    // Either source is enough, and the bit is only ever added here; ClearRecordFlags takes it away
    // again.
    if (record.shader->FindAccessory("SSSTransmit") || m_rows[row].transmit == 1) record.flags |= kShaderFlagTransmit;
  }
}

void CShaderTable::ClearRecordFlags() {
  // The mask keeps the bits above the lowest two: flags of 7 become 4.
  for (u32 row = 0; row < m_count && m_records; ++row) m_records[row].flags &= ~3u;
}

void CShaderTable::ApplyTransmitPass(const STransmitPassInput& in) {
  for (u32 row = 0; row < m_count; ++row) {
    CShader* shader = m_records[row].shader;
    if (!shader) continue;
    // The accessory is found by name and the cast is unchecked, so that name must belong to this
    // class alone. The record's transmit flag plays no part: a row flagged without the accessory
    // is skipped.
    auto* transmit = static_cast<orgl::CSSSTransmitAccessory*>(shader->FindAccessory("SSSTransmit"));
    if (!transmit) continue;
    // The cascades share one depth texture, while offset and matrix are their own. The input holds
    // four of each, so kCascades must not exceed four.
    for (u32 c = 0; c < orgl::CSSSTransmitAccessory::kCascades; ++c) {
      transmit->SetDepthTexture(c, in.depthView, in.depthTexture);
      transmit->SetCascadeOffset(c, &in.cascadeVectors[c]);
      transmit->SetTransmitMatrix(c, &in.cascadeMatrices[c]);
    }
    transmit->SetLight(&in.lightDirection, &in.lightColour);
    transmit->SetScaleOffset(&in.scaleOffset);
    transmit->SetScaleDivisor(&in.scaleDivisor);
    transmit->SetScreenScale(in.screenScale);
  }
}

void CShaderTable::ReleaseShaders() {
  // The buckets are emptied first, so no chain leads to a record that is being cleared.
  for (u32 i = 0; i < m_bucketCount && m_buckets; ++i) m_buckets[i] = nullptr;
  for (u32 row = 0; row < m_count && m_records; ++row) {
    SShaderRecord& record = m_records[row];
    if (!record.shader) continue;
    CShader* shader = record.shader;
    // The maps are unbound while the shader is still held. The release below drops the table's
    // reference alone, and a shader that is also held elsewhere would otherwise keep these
    // bindings.
    if (FixedFlags(row) & kShaderFlagPattern) shader->SetTextureParameter(kPatternTextureSlot, nullptr, nullptr);
    if (TakesAmbientMaps(FixedType(row))) {
      shader->SetTextureParameter(kAmbientTextureSlot, nullptr, nullptr);
      if (auto* pb = AsPhysicallyBased(shader)) pb->SetAmbientSpecularMap(0, nullptr, nullptr, 0.0f);
    }
    orgl::ReleaseResourceRef(shader);
    record.shader = nullptr;
    record.typeId = kShaderNoType;
    record.next = nullptr;
  }
}

void CShaderTable::ReleaseTextureSets() {
  for (u32 i = 0; i < m_textureSetCount && m_textureSets; ++i) {
    if (m_textureSets[i]) orgl::ReleaseResourceRef(m_textureSets[i]);
    // Nulling the entry makes a second call harmless and lets GetTextureSet report no set.
    m_textureSets[i] = nullptr;
  }
}

void CShaderTable::Free() {
  // Without an allocator Init has not run, as for a table that is destroyed unused.
  if (!m_allocator) return;
  // The shaders go first because they may still have the sets bound, and both steps need the
  // arrays that are freed after them.
  ReleaseShaders();
  ReleaseTextureSets();
  FreeTableArray(m_allocator, m_textureSetFileIds);
  FreeTableArray(m_allocator, m_textureSets);
  FreeTableArray(m_allocator, m_buckets);
  FreeTableArray(m_allocator, m_rows);
  FreeTableArray(m_allocator, m_records);
  // With the counts at zero and the arrays null, the getters return null and the condition that
  // Init asserts holds again.
  m_count = m_bucketCount = m_textureSetCount = 0;
}
