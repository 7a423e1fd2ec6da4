#pragma once
// The game shader table: the battle renderer's 89 shaders, one per row of a
// fixed descriptor table (shader-set file, factory class id, flags). Load
// builds every row through the game shader factory, keeps it in a record
// with its type and flags, indexes the records by shader pointer and binds
// the per-type textures (pattern map, ambient specular maps) from six
// texture sets. The render system refers to shaders by row.
#include "engine/core/memory.h"
#include "engine/core/maths.h"
#include "platform/types.h"

namespace orgl {
class CDX11TexContext;
class CResource;
class CShader;
class CShadowMapper;
struct S_TEXTURE_BINDING;
}  // namespace orgl

// A row as the game fixes it.
struct SShaderDescriptor {
  u32 fileId;
  u32 typeId;
  u32 flags;
};
inline constexpr u32 kShaderTableRows = 89;
inline constexpr u32 kShaderFlagTransmit = 2;    // light passes through the surface
inline constexpr u32 kShaderFlagPattern = 512;   // samples the pattern map
inline constexpr u32 kShaderNoType = 0xFFFFFFFFu;
extern const SShaderDescriptor kGameShaderDescriptors[kShaderTableRows];

// A row as the render system is handed it: {file id, type id, factory kind
// (1 for the shadow casters, types 7 and 8), transmit (1 for flag 2)}.
struct SShaderTableRow {
  u32 fileId;
  u32 typeId;
  u32 kind;
  u32 transmit;
};
SShaderTableRow MakeShaderTableRow(const SShaderDescriptor& d);
// The 89 rows of kGameShaderDescriptors.
const SShaderTableRow* GetGameShaderTableRows();

inline constexpr u32 kTextureSetCount = 6;
inline constexpr u32 kTextureSetFileIds[kTextureSetCount] = {10814, 10815, 10816, 10817, 10818, 10819};
inline constexpr u32 kPatternTextureSet = 0, kAmbientTextureSet = 2, kMultiAmbientTextureSet = 3;
inline constexpr u32 kPatternTextureSlot = 7, kAmbientTextureSlot = 26;

struct SShaderRecord {
  orgl::CShader* shader;  // one reference; null when the row has none
  u32 typeId;             // kShaderNoType when empty
  u32 flags;              // bit 1: transmits light
  u32 reserved[4];
  SShaderRecord* next;    // same hash bucket
};

// The transmit accessory's inputs of one frame (the frame record's
// cascaded shadow mapper, first light and subsurface settings).
struct STransmitPassInput {
  const orgl::S_TEXTURE_BINDING* depthView = nullptr;  // the cascaded shadow map
  orgl::CResource* depthTexture = nullptr;
  orgl::S_FLOAT_VECTOR4 cascadeVectors[4] = {};
  orgl::S_FLOAT_MATRIX44 cascadeMatrices[4] = {};
  orgl::S_FLOAT_VECTOR4 lightDirection = {};
  orgl::S_FLOAT_VECTOR4 lightColour = {};
  // The frame's subsurface settings: words 1, 2 and 5.
  f32 scaleOffset = 0.83f, scaleDivisor = 0.012f, screenScale = 1.0f;
};

class CShaderTable {
 public:
  CShaderTable() = default;
  CShaderTable(const CShaderTable&) = delete;
  CShaderTable& operator=(const CShaderTable&) = delete;
  ~CShaderTable() { Free(); }

  // Allocates the records (empty), the row copy, ceil(count x 1.618)
  // buckets and the texture-set slots. False on a failed allocation (the
  // arrays made stay for Free).
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* shaderAllocator,
                          orgl::IMemoryAllocator* shaderFileAllocator, u32 count, u32 textureSetCount,
                          const SShaderTableRow* rows, const u32* textureSetFileIds);
  // False when a file is missing; a file that is no texture set leaves a
  // null set.
  [[nodiscard]] bool LoadTextureSets();
  // Every row; a row that cannot be built stays empty. Always true.
  bool CreateShaders(void* loadToken, orgl::CShadowMapper* shadowMapper);
  // The new shader with one reference, or null.
  [[nodiscard]] orgl::CShader* CreateShader(u32 row, void* loadToken, orgl::CShadowMapper* shadowMapper) const;
  SShaderRecord* FindRecord(const orgl::CShader* shader) const;
  void ReleaseShaders();
  void ReleaseTextureSets();
  void Free();

  void SetAmbientOcclusionAlbedoScale(u32 row, f32 value);
  void ApplyPatternDefaults(u32 row);
  void SetPatternMap(u32 row, const orgl::S_TEXTURE_BINDING* texture, const orgl::S_FLOAT_MATRIX44* matrix, f32 value);
  void BindAmbientSpecularMap(u32 row);
  void BindMultiAmbientSpecularMap(u32 row);
  // Flag bit 1 on every record whose shader has the transmit accessory or
  // whose row says so.
  void FlagTransmitShaders();
  // Clears flag bits 0 and 1 of every record.
  void ClearRecordFlags();
  void ApplyTransmitPass(const STransmitPassInput& input);

  static u64 HashPointer(const void* pointer);

  u32 GetCount() const { return m_count; }
  u32 GetBucketCount() const { return m_bucketCount; }
  u32 GetTextureSetCount() const { return m_textureSetCount; }
  // Null for a row >= count.
  SShaderRecord* GetRecord(u32 row) const { return row < m_count && m_records ? &m_records[row] : nullptr; }
  orgl::CShader* GetShader(u32 row) const { return row < m_count && m_records ? m_records[row].shader : nullptr; }
  orgl::CDX11TexContext* GetTextureSet(u32 i) const {
    return i < m_textureSetCount && m_textureSets ? m_textureSets[i] : nullptr;
  }
  // The first texture of set i; null for no set or an empty one.
  const orgl::S_TEXTURE_BINDING* GetFirstTexture(u32 i) const;

 private:
  // The fixed row's type and flags (none for rows past the fixed table).
  static u32 FixedFlags(u32 row) { return row < kShaderTableRows ? kGameShaderDescriptors[row].flags : 0; }
  static u32 FixedType(u32 row) { return row < kShaderTableRows ? kGameShaderDescriptors[row].typeId : kShaderNoType; }
  u32 BucketOf(const void* pointer) const;
  void* LoadFile(u32 fileId, u32* size) const;
  void FreeFile(void* bytes) const;

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::IMemoryAllocator* m_shaderAllocator = nullptr;
  orgl::IMemoryAllocator* m_shaderFileAllocator = nullptr;
  SShaderRecord* m_records = nullptr;
  SShaderRecord** m_buckets = nullptr;
  orgl::CDX11TexContext** m_textureSets = nullptr;
  SShaderTableRow* m_rows = nullptr;
  u32* m_textureSetFileIds = nullptr;
  u32 m_count = 0;
  u32 m_bucketCount = 0;
  u32 m_textureSetCount = 0;
};
