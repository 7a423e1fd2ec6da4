#pragma once
// A loaded shader-set file: every header layout widened to the 256-byte
// "_S2G" "3000" form, the body kept in one allocation behind the object and
// used in place through its offsets, the bytecode blob in a second
// allocation that can be dropped once the device shaders exist.
//
// Everything the loader accepts has been checked: tables, texture lists,
// names and accessory records lie inside the body, bytecode records inside
// the blob, so the accessors below never read outside the file.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11HLVertexShader;
class CDX11HLPixelShader;
class CDX11HLHullShader;
class CDX11HLDomainShader;
class CDX11HLGeometryShader;
class CDX11HLComputeShader;

// Stages in the order of the file's tables.
enum E_SHADER_FILE_STAGE : u32 {
  eSFS_VERTEX,
  eSFS_PIXEL,
  eSFS_HULL,
  eSFS_DOMAIN,
  eSFS_GEOMETRY,
  eSFS_COMPUTE,
  eSFS_COUNT
};

// Magics and versions as little-endian words of their four characters.
constexpr u32 FourCC(const char (&s)[5]) {
  return u32(u8(s[0])) | u32(u8(s[1])) << 8 | u32(u8(s[2])) << 16 | u32(u8(s[3])) << 24;
}

struct S_SHADER_PASS_ENTRY {
  i16 vertex;    // -1: no shader of that stage
  i16 pixel;
  u32 textureList;  // offset of the pass's texture list
  i16 hull;
  i16 domain;
  i16 geometry;
  i16 compute;
};
static_assert(sizeof(S_SHADER_PASS_ENTRY) == 16);

struct S_SHADER_TEXTURE_RECORD {
  i16 bindingA;
  i16 bindingB;
  i16 samplerSlot;
  i16 stageValue;
  u32 nameOffset;
};
static_assert(sizeof(S_SHADER_TEXTURE_RECORD) == 12);

// An accessory description as the file stores it.
struct S_SHADER_ACCESSORY_DESC {
  u32 nameHash = 0;
  u32 flags = 0;  // bit 1: required
  u32 optionCount = 0;
  u32 optionsOffset = 0;  // optionCount pairs {name hash, value}
  const char* name = nullptr;
  const u8* options = nullptr;  // the pairs themselves, little-endian words
};

class alignas(16) CShaderFile : public CResource {
 public:
  static constexpr u32 kHeaderSize = 256;
  static constexpr u32 kStateKinds = 7;  // kind 6: techniques
  static constexpr u32 kNoList = 0xFFFFFFFFu;

  // Header words of the widened layout.
  enum : u32 {
    kMagic = 0x00,
    kVersion = 0x04,
    kTotalSize = 0x08,
    kVariantWord = 0x0E,
    kInlineName = 0x10,
    kFormatTag = 0x30,
    kVertexProfile = 0x34,
    kPixelProfile = 0x38,
    kPassCount = 0x3C,
    kSceneMask = 0x40,
    kStateCounts = 0x48,
    kTechniqueSize = 0x64,
    kVertexCount = 0x68,
    kPixelCount = 0x6C,
    kAccessoryCount = 0x70,
    kNameOffset = 0x74,
    kStateTables = 0x78,
    kPassTable = 0x94,
    kVertexTable = 0x98,
    kPixelTable = 0x9C,
    kAccessoryTable = 0xA0,
    kBlobOffset = 0xB0,
    kBlobSize = 0xB4,
    kHullProfile = 0xB8,
    kDomainProfile = 0xBC,
    kGeometryProfile = 0xC0,
    kHullCount = 0xC4,
    kDomainCount = 0xC8,
    kGeometryCount = 0xCC,
    kHullTable = 0xD0,
    kDomainTable = 0xD4,
    kGeometryTable = 0xD8,
    kComputeProfile = 0xDC,
    kComputeCount = 0xE0,
    kComputeTable = 0xE4,
    kExtraTextureList = 0xE8,
    kComputeTextureList = 0xF8,
  };

  // Reference count 1 with its blob, or null (nothing left allocated). A
  // null allocator is the system object's; a null blob allocator is the
  // object's.
  [[nodiscard]] static CShaderFile* Load(IInputStream* stream, IMemoryAllocator* allocator, IMemoryAllocator* blobAllocator);
  // Header and body only: the stream is left at the blob.
  [[nodiscard]] static CShaderFile* LoadHeaderAndBody(IInputStream* stream, IMemoryAllocator* allocator);

  void Destroy() override;
  void ReleaseBytecode();
  bool HasBytecode() const { return m_blob != nullptr; }

  // The device shader of record i of the stage (one reference for the
  // caller); null when the blob is gone, i is beyond the stage's count or
  // the device refuses.
  [[nodiscard]] CDX11HLVertexShader* CreateVertexShader(CDX11GraphicsDevice* device, u32 i) const;
  [[nodiscard]] CDX11HLPixelShader* CreatePixelShader(CDX11GraphicsDevice* device, u32 i) const;
  [[nodiscard]] CDX11HLHullShader* CreateHullShader(CDX11GraphicsDevice* device, u32 i) const;
  [[nodiscard]] CDX11HLDomainShader* CreateDomainShader(CDX11GraphicsDevice* device, u32 i) const;
  [[nodiscard]] CDX11HLGeometryShader* CreateGeometryShader(CDX11GraphicsDevice* device, u32 i) const;
  [[nodiscard]] CDX11HLComputeShader* CreateComputeShader(CDX11GraphicsDevice* device, u32 i) const;
  // Bytecode of record i of the stage, null as above.
  const u8* GetBytecode(u32 stage, u32 i, u32* size) const;

  // ---- header
  const u8* GetHeader() const { return reinterpret_cast<const u8*>(this + 1); }
  u32 Word(u32 offset) const;
  u32 GetFormatTag() const { return Word(kFormatTag); }
  u16 GetVariantWord() const;
  u32 GetPassCount() const { return Word(kPassCount); }
  u64 GetSceneParameterMask() const;
  u32 GetStateBlockCount(u32 kind) const { return kind < kStateKinds ? Word(kStateCounts + 4 * kind) : 0; }
  u32 GetStateBlockSize(u32 kind) const;
  // Record i of a state-block table (GetStateBlockSize bytes), or null.
  const u8* GetStateBlock(u32 kind, u32 i) const;
  u32 GetShaderCount(u32 stage) const;
  u32 GetProfile(u32 stage) const;
  const char* GetName() const;

  // ---- passes
  u32 CountPassEntries() const { return CountPassEntries(GetHeader()); }
  // P x the product of max(1, count[k]); saturates at 0xFFFFFFFF.
  static u32 CountPassEntries(const u8* header);
  u32 GetPassEntryIndex(u32 s0, u32 s1, u32 s2, u32 s3, u32 s4, u32 s5, u32 s6, u32 pass) const;
  u32 GetPassEntryIndexTail(u32 s2, u32 s3, u32 s4, u32 s5, u32 s6, u32 pass) const;
  // Index of the first of the combination's P entries.
  u32 GetPassGroup(u32 s0, u32 s1, u32 s2, u32 s3, u32 s4, u32 s5, u32 s6) const;
  // False when index is beyond the table.
  bool GetPassEntry(u32 index, S_SHADER_PASS_ENTRY* out) const;

  // ---- texture lists (pass lists, and the extra and compute lists)
  // Record count of the list at the offset; false for none or a list that
  // does not lie in the file.
  bool GetTextureList(u32 offset, u32* count, u32* extraSamplers) const;
  bool GetTextureRecord(u32 listOffset, u32 i, S_SHADER_TEXTURE_RECORD* out) const;
  // The record's name; null when the list or record is not there.
  const char* GetTextureName(u32 listOffset, u32 i) const;
  u32 GetExtraTextureList() const { return Word(kExtraTextureList); }
  u32 GetComputeTextureList() const { return Word(kComputeTextureList); }

  // ---- accessories
  u32 GetAccessoryCount() const { return Word(kAccessoryCount); }
  bool GetAccessory(u32 i, S_SHADER_ACCESSORY_DESC* out) const;
  bool GetAccessoryOption(const S_SHADER_ACCESSORY_DESC& desc, u32 i, u32* nameHash, u32* value) const;

  // ---- closest state-block records: the index, or -1 for an empty table;
  // `exact` (may be null) tells whether the record serves the request
  // exactly. Requests have the record layout of their kind.
  i32 FindStateBlock0(const void* request, bool* exact) const;  // lighting, 12 words
  i32 FindStateBlock1(const void* request, bool* exact) const;  // options, 1 word
  i32 FindStateBlock2(const void* request, bool* exact) const;  // skinning, 4 words
  i32 FindStateBlock3(const void* request, bool* exact) const;  // vertex sources, 2 words
  i32 FindStateBlock4(const void* request, bool* exact) const;  // texture stages, 2 words + 8 u16 pairs
  i32 FindStateBlock5(const void* request, bool* exact) const;  // key, 3 signed bytes

  // Bytes of header and body.
  u32 GetImageSize() const { return m_imageSize; }
  // The version word the file was stored with, before widening to "3000".
  u32 GetStoredVersion() const { return m_storedVersion; }
  // The magic the file was stored with, before widening to "_S2G".
  u32 GetStoredMagic() const { return m_storedMagic; }

 private:
  CShaderFile() = default;
  ~CShaderFile() override = default;
  u8* Image() { return reinterpret_cast<u8*>(this + 1); }
  const char* StringAt(u32 offset) const;
  bool Validate() const;
  // Runs score(record) -> {distance, exact, stop} over the kind's records.
  template <class F>
  i32 FindClosest(u32 kind, bool* exact, F score) const;
  bool ValidateTextureList(u32 offset) const;
  bool InImage(u64 offset, u64 size) const { return offset <= m_imageSize && size <= m_imageSize - offset; }

  IMemoryAllocator* m_allocator = nullptr;
  u8* m_blob = nullptr;
  IMemoryAllocator* m_blobAllocator = nullptr;
  u32 m_imageSize = 0;  // header + body (+ the rebuilt pass table)
  u32 m_storedVersion = 0;
  u32 m_storedMagic = 0;
};
static_assert(sizeof(CShaderFile) % 16 == 0, "the header follows the object");

}  // namespace orgl
