#pragma once
// The bytes of a model file: the file header, the chunk, section and
// record-entry headers, the fixed record heads, and the sizes that walk a
// section or record chunk without interpreting it. Little-endian throughout;
// magics and versions are four ASCII bytes read as one little-endian word.
#include <cstddef>

#include "platform/types.h"

namespace orgl {

// The word of four ASCII bytes in file order ("6300" > "5300": the first
// byte weighs least).
constexpr u32 ModelFourCC(const char (&text)[5]) {
  return u32{static_cast<u8>(text[0])} | u32{static_cast<u8>(text[1])} << 8 |
         u32{static_cast<u8>(text[2])} << 16 | u32{static_cast<u8>(text[3])} << 24;
}

constexpr u32 kModelFileMagic = ModelFourCC("_M1G");
constexpr u32 kModelFileVersionFirst = ModelFourCC("3300");
constexpr u32 kModelFileVersionLast = ModelFourCC("6300");  // also what the combiner writes

// True for "3300", "4300", "5300" and "6300": the word minus that of "3300"
// is at most 3, unsigned.
constexpr bool IsModelFileVersion(u32 version) { return version - kModelFileVersionFirst <= 3; }

// Chunk magics.
constexpr u32 kChunkFileInfo = ModelFourCC("FM1G");   // counts and sizes; always first
constexpr u32 kChunkSkeleton = ModelFourCC("SM1G");
constexpr u32 kChunkMatrices = ModelFourCC("MM1G");
constexpr u32 kChunkGeometry = ModelFourCC("GM1G");
constexpr u32 kChunkVolumes = ModelFourCC("LLOC");
constexpr u32 kChunkOnun = ModelFourCC("ONUN");
constexpr u32 kChunkVnun = ModelFourCC("VNUN");
constexpr u32 kChunkSnun = ModelFourCC("SNUN");
constexpr u32 kChunkRiah = ModelFourCC("RIAH");
constexpr u32 kChunkExtra = ModelFourCC("RTXE");
constexpr u32 kChunkNm1g = ModelFourCC("NM1G");

// Chunk versions the parser accepts ("FM1G" takes a range).
constexpr u32 kFileInfoVersionFirst = ModelFourCC("0000");
constexpr u32 kFileInfoVersionLast = ModelFourCC("3200");
constexpr u32 kSkeletonVersion = ModelFourCC("2300");
constexpr u32 kMatricesVersion = ModelFourCC("0200");
constexpr u32 kGeometryVersion = ModelFourCC("4400");
constexpr u32 kVolumesVersion = ModelFourCC("2100");
constexpr u32 kOnunVersion = ModelFourCC("4200");
constexpr u32 kVnunVersion = ModelFourCC("0100");
constexpr u32 kSnunVersion = ModelFourCC("0100");

// Record-entry header words {kind low, entry version high} as written.
constexpr u32 kVolumesEntryWord = 0x20001;
constexpr u32 kOnun1EntryWord = 0x30001;
constexpr u32 kOnun2EntryWord = 0x30002;
constexpr u32 kVnunEntryWord = 0x50001;
constexpr u32 kSnunEntryWord = 0x60001;

// "GM1G" section types.
enum : u16 {
  eMODEL_SECTION_MATERIALS = 1,
  eMODEL_SECTION_TEXTURE_SETS = 2,
  eMODEL_SECTION_PARAMETER_SETS = 3,
  eMODEL_SECTION_VERTEX_BUFFERS = 4,
  eMODEL_SECTION_VERTEX_LAYOUTS = 5,
  eMODEL_SECTION_JOINT_PALETTES = 6,
  eMODEL_SECTION_INDEX_BUFFERS = 7,
  eMODEL_SECTION_SUBMESHES = 8,
  eMODEL_SECTION_MESH_GROUPS = 9,
};
constexpr u32 kModelSectionTypeCount = 9;

struct S_MODEL_FILE_HEADER {
  u32 magic;
  u32 version;
  u32 fileSize;    // written; not checked by readers
  u32 headerSize;  // offset of the first chunk
  u32 reserved;
  i32 chunkCount;  // "FM1G" included
};
static_assert(sizeof(S_MODEL_FILE_HEADER) == 24);
static_assert(offsetof(S_MODEL_FILE_HEADER, headerSize) == 12 && offsetof(S_MODEL_FILE_HEADER, chunkCount) == 20);

struct S_MODEL_CHUNK_HEADER {
  u32 magic;
  u32 version;
  u32 size;  // the whole chunk, this header included
};
static_assert(sizeof(S_MODEL_CHUNK_HEADER) == 12);

// Both the "GM1G" section header and the record-chunk entry header.
struct S_MODEL_BLOCK_HEADER {
  u16 kind;     // section type, or entry kind
  u16 version;
  u32 size;     // header included; the parser does not use it for sections
};
static_assert(sizeof(S_MODEL_BLOCK_HEADER) == 8);

// "FM1G": 48 words in version "3200"; older versions carry fewer.
constexpr u32 kFileInfoWordCount = 48;

// "SM1G".
struct S_MODEL_SKELETON_HEAD {
  u32 boneOffset;  // from the chunk start
  u32 skeletonWord;
  u16 boneCount;
  u16 firstTableLength;
  u16 secondTableLength;
  u16 derivedCount;
};
static_assert(sizeof(S_MODEL_SKELETON_HEAD) == 16);
constexpr u32 kSkeletonHeadOffset = 12;
constexpr u32 kSkeletonTableOffset = 28;
constexpr u32 kBoneRecordSize = 48;

// "MM1G": a count at +12, then 4x4 f32 matrices.
constexpr u32 kMatrixCountOffset = 12;
constexpr u32 kMatrixTableOffset = 16;
constexpr u32 kMatrixRecordSize = 64;

// "GM1G" head (48 bytes, chunk header included).
struct S_MODEL_GEOMETRY_HEAD {
  S_MODEL_CHUNK_HEADER chunk;
  u8 opaque[8];
  f32 boundsMin[3];
  f32 boundsMax[3];
  u32 sectionCount;
};
static_assert(sizeof(S_MODEL_GEOMETRY_HEAD) == 48);
static_assert(offsetof(S_MODEL_GEOMETRY_HEAD, boundsMin) == 20 && offsetof(S_MODEL_GEOMETRY_HEAD, boundsMax) == 32 &&
              offsetof(S_MODEL_GEOMETRY_HEAD, sectionCount) == 44);

// Section 1 body: u32 count, u32 (256 as written), count x 64-byte materials.
constexpr u32 kMaterialTableOffset = 8;
constexpr u32 kMaterialRecordSize = 64;

// Section 2: a texture set head, then n entries.
struct S_MODEL_TEXTURE_SET_HEAD {
  u32 word0;
  u32 entryCount;  // at most 16 are used
  u32 a;
  u32 b;
};
static_assert(sizeof(S_MODEL_TEXTURE_SET_HEAD) == 16);
struct S_MODEL_TEXTURE_ENTRY {
  u16 textureIndex;
  u16 word1;
  u16 kind;
  u16 word3;
  u16 word4;
  u16 word5;
};
static_assert(sizeof(S_MODEL_TEXTURE_ENTRY) == 12 && offsetof(S_MODEL_TEXTURE_ENTRY, kind) == 4);

// Section 3: u32 parameter count, then parameter records {head, name, values}.
struct S_MODEL_PARAMETER_HEAD {
  u32 size;        // the whole record
  u32 nameLength;  // terminating zero included
  u32 word2;
  u32 valueType;
};
static_assert(sizeof(S_MODEL_PARAMETER_HEAD) == 16);

// Section 4 (versions from "1400" on).
struct S_MODEL_VERTEX_BUFFER_HEAD {
  u32 reserved;
  u32 stride;
  u32 vertexCount;
  u32 flags;
};
static_assert(sizeof(S_MODEL_VERTEX_BUFFER_HEAD) == 16);

// Section 5: u32 n, n stream indices, u32 m, m elements.
struct S_MODEL_VERTEX_ELEMENT {
  u16 stream;
  u16 offset;
  u8 type;
  u8 method;
  u8 usage;
  u8 usageIndex;
};
static_assert(sizeof(S_MODEL_VERTEX_ELEMENT) == 8);

// Section 6: u32 n, then n entries.
struct S_MODEL_JOINT_ENTRY {
  u32 matrixIndex;  // into "MM1G"
  u32 word1;        // top bit a flag
  u32 word2;        // top bit a flag
};
static_assert(sizeof(S_MODEL_JOINT_ENTRY) == 12);

// Section 7 (versions from "1400" on): indices follow, padded to 4 bytes.
struct S_MODEL_INDEX_BUFFER_HEAD {
  u32 indexCount;
  u32 bitsPerIndex;  // 16 or 32
  u32 flags;
};
static_assert(sizeof(S_MODEL_INDEX_BUFFER_HEAD) == 12);

// Section 8: head, then rangeCount ranges.
struct S_MODEL_SUBMESH_HEAD {
  u32 flags;  // bit 0: the material is this file's
  u32 vertexLayout;
  u32 jointPalette;
  u32 material;
  u32 skinning;
  u32 parameterSet;
  u32 textureSet;
  u32 indexBuffer;
  u32 rangeCount;
};
static_assert(sizeof(S_MODEL_SUBMESH_HEAD) == 36 && offsetof(S_MODEL_SUBMESH_HEAD, rangeCount) == 32);
struct S_MODEL_SUBMESH_RANGE {
  u32 primitiveKind;  // 4: triangle strip
  u32 firstVertex;
  u32 vertexCount;
  u32 firstIndex;
  u32 indexCount;
};
static_assert(sizeof(S_MODEL_SUBMESH_RANGE) == 20);

// Section 9 (versions from "2400" on): head, then countA + countB meshes.
struct S_MODEL_MESH_GROUP_HEAD {
  u32 skeleton;
  u32 kind;  // bit 31 a flag
  u32 groupWord;
  u32 countA;
  u32 countB;
  u32 firstMatrix;
  u32 matrixSpan;
  u32 word7;
  u32 word8;
};
static_assert(sizeof(S_MODEL_MESH_GROUP_HEAD) == 36 && offsetof(S_MODEL_MESH_GROUP_HEAD, countB) == 16);
struct S_MODEL_MESH_RECORD_HEAD {
  char name[16];
  u16 meshKind;
  u16 flags;
  u32 binding;     // -1: none
  u32 indexCount;  // submesh indices that follow
};
static_assert(sizeof(S_MODEL_MESH_RECORD_HEAD) == 28 && offsetof(S_MODEL_MESH_RECORD_HEAD, indexCount) == 24);

// Record chunks: the chunk header, u32 entry count, then entries
// {block header, u32 record count, records}.
constexpr u32 kRecordChunkHeadSize = 16;
constexpr u32 kRecordEntryHeadSize = 12;
constexpr u32 kVolumeItemSize = 96;
constexpr u32 kOnun1HeadSize = 100;
constexpr u32 kOnun2HeadSize = 80;
constexpr u32 kVnunHeadSize = 116;
constexpr u32 kSnunHeadSize = 192;

// Sizes of one record starting at `record`, with `available` bytes from
// there to the end of the data. 0 when the words that size it are not all
// there or the record runs past `available` (every real record is larger
// than 0 bytes).
u64 MeasureSectionRecord(u32 sectionType, const u8* record, u64 available);  // types 2-9
u64 MeasureVolumeRecord(const u8* record, u64 available);
u64 MeasureOnun1Record(const u8* record, u64 available);
u64 MeasureOnun2Record(const u8* record, u64 available);
u64 MeasureVnunRecord(const u8* record, u64 available);
u64 MeasureSnunRecord(const u8* record, u64 available);

// Little-endian words at any alignment.
inline u32 LoadModelU32(const u8* p) {
  return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24;
}
// The 32-bit word at a byte offset of a record.
inline u32 LoadModelWord(const u8* record, u64 offset) { return LoadModelU32(record + offset); }
inline u16 LoadModelU16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

}  // namespace orgl
