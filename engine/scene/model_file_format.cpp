/*
 * Computes how many bytes one record of a model file occupies from the counts and sizes stored in
 * the record itself, so a walker can step to the next record without interpreting this one. The
 * caller passes the bytes left from the record's start, and a result of 0 means the record cannot
 * be walked. Each measure checks that the words it reads are there, totals in 64 bits and compares
 * the total with the bytes left. Parameter sets and mesh groups, whose parts vary in length, are
 * walked part by part instead.
 */
#include "engine/scene/model_file_format.h"

namespace orgl {

namespace {

// Every sizing word is a u32, so each sum below stays far from the top of u64.
u64 Fit(u64 size, u64 available) { return size <= available ? size : 0; }

// Widening to u64 here makes the products of counts below 64-bit ones.
u64 Word(const u8* record, u32 offset) { return LoadModelU32(record + offset); }

u64 MeasureParameterSet(const u8* set, u64 available) {
  if (available < 4) return 0;
  const u64 count = Word(set, 0);
  u64 at = 4;
  for (u64 i = 0; i < count; ++i) {
    // The offset never exceeds available, so the subtraction cannot wrap. An accepted record has
    // at least 16 bytes, so a huge false count runs out of data early instead of looping 2^32
    // times.
    if (available - at < sizeof(S_MODEL_PARAMETER_HEAD)) return 0;
    const u64 size = Word(set, static_cast<u32>(at) + offsetof(S_MODEL_PARAMETER_HEAD, size));
    const u64 name = Word(set, static_cast<u32>(at) + offsetof(S_MODEL_PARAMETER_HEAD, nameLength));
    // The size counts the head and the name; a smaller one is no record.
    if (size < sizeof(S_MODEL_PARAMETER_HEAD) || name > size - sizeof(S_MODEL_PARAMETER_HEAD)) return 0;
    if (size > available - at) return 0;
    at += size;
  }
  return at;
}

u64 MeasureVertexLayout(const u8* layout, u64 available) {
  if (available < 4) return 0;
  const u64 streams = Word(layout, 0);
  const u64 elementCountAt = 4 + 4 * streams;
  if (available < elementCountAt + 4) return 0;
  // The offset can reach 4 + 4 * (2^32 - 1) = 2^34, more than the u32 offset of Word can hold, so
  // the pointer is advanced directly.
  const u64 elements = LoadModelU32(layout + elementCountAt);
  // One stream and two elements give 4 * (1 + 2 + 4) = 28: two counts, one index and two 8-byte
  // elements.
  return Fit(4 * (streams + 2 + 2 * elements), available);
}

u64 MeasureMeshGroup(const u8* group, u64 available) {
  if (available < sizeof(S_MODEL_MESH_GROUP_HEAD)) return 0;
  const u64 meshes = Word(group, offsetof(S_MODEL_MESH_GROUP_HEAD, countA)) +
                     Word(group, offsetof(S_MODEL_MESH_GROUP_HEAD, countB));
  u64 at = sizeof(S_MODEL_MESH_GROUP_HEAD);
  for (u64 i = 0; i < meshes; ++i) {
    if (available - at < sizeof(S_MODEL_MESH_RECORD_HEAD)) return 0;
    const u64 indices = LoadModelU32(group + at + offsetof(S_MODEL_MESH_RECORD_HEAD, indexCount));
    const u64 size = sizeof(S_MODEL_MESH_RECORD_HEAD) + 4 * indices;
    if (size > available - at) return 0;
    at += size;
  }
  return at;
}

}  // namespace

u64 MeasureSectionRecord(u32 sectionType, const u8* record, u64 available) {
  switch (sectionType) {
    case eMODEL_SECTION_TEXTURE_SETS:
      if (available < sizeof(S_MODEL_TEXTURE_SET_HEAD)) return 0;
      return Fit(sizeof(S_MODEL_TEXTURE_SET_HEAD) +
                     sizeof(S_MODEL_TEXTURE_ENTRY) * Word(record, offsetof(S_MODEL_TEXTURE_SET_HEAD, entryCount)),
                 available);
    case eMODEL_SECTION_PARAMETER_SETS: return MeasureParameterSet(record, available);
    case eMODEL_SECTION_VERTEX_BUFFERS:
      if (available < sizeof(S_MODEL_VERTEX_BUFFER_HEAD)) return 0;
      // The largest product, (2^32 - 1)^2, is 2^64 - 2^33 + 1, so adding the 16-byte head still
      // does not wrap.
      return Fit(sizeof(S_MODEL_VERTEX_BUFFER_HEAD) + Word(record, offsetof(S_MODEL_VERTEX_BUFFER_HEAD, stride)) *
                                                          Word(record, offsetof(S_MODEL_VERTEX_BUFFER_HEAD, vertexCount)),
                 available);
    case eMODEL_SECTION_VERTEX_LAYOUTS: return MeasureVertexLayout(record, available);
    case eMODEL_SECTION_JOINT_PALETTES:
      if (available < 4) return 0;
      return Fit(4 + sizeof(S_MODEL_JOINT_ENTRY) * Word(record, 0), available);
    case eMODEL_SECTION_INDEX_BUFFERS: {
      if (available < sizeof(S_MODEL_INDEX_BUFFER_HEAD)) return 0;
      const u64 bytes = Word(record, offsetof(S_MODEL_INDEX_BUFFER_HEAD, indexCount)) *
                        Word(record, offsetof(S_MODEL_INDEX_BUFFER_HEAD, bitsPerIndex)) / 8;
      // Rounds the index bytes up to a multiple of 4: five 16-bit indices take 10 bytes, padded to
      // 12, and 24 with the head.
      return Fit(sizeof(S_MODEL_INDEX_BUFFER_HEAD) + ((bytes + 3) & ~u64{3}), available);
    }
    case eMODEL_SECTION_SUBMESHES:
      if (available < sizeof(S_MODEL_SUBMESH_HEAD)) return 0;
      return Fit(sizeof(S_MODEL_SUBMESH_HEAD) +
                     sizeof(S_MODEL_SUBMESH_RANGE) * Word(record, offsetof(S_MODEL_SUBMESH_HEAD, rangeCount)),
                 available);
    case eMODEL_SECTION_MESH_GROUPS: return MeasureMeshGroup(record, available);
    // Materials, type 1, also end here: their records have a fixed size and need no measuring.
    default: return 0;
  }
}

u64 MeasureVolumeRecord(const u8* record, u64 available) {
  if (available < 8) return 0;
  return Fit(8 + kVolumeItemSize * Word(record, 4), available);
}

u64 MeasureOnun1Record(const u8* record, u64 available) {
  if (available < 24) return 0;
  const u64 a = Word(record, 4), b = Word(record, 8), c = Word(record, 12), d = Word(record, 16), e = Word(record, 20);
  return Fit(kOnun1HeadSize + 4 * (10 * a + 12 * b + c + d + e), available);
}

u64 MeasureOnun2Record(const u8* record, u64 available) {
  if (available < 16) return 0;
  return Fit(kOnun2HeadSize + 32 * Word(record, 8) + 4 * Word(record, 12), available);
}

u64 MeasureVnunRecord(const u8* record, u64 available) {
  if (available < 16) return 0;
  const u64 a = Word(record, 4), b = Word(record, 8), c = Word(record, 12);
  return Fit(kVnunHeadSize + 4 * (10 * a + 12 * b + c), available);
}

u64 MeasureSnunRecord(const u8* record, u64 available) {
  if (available < 32) return 0;
  const u64 a = Word(record, 4), c = Word(record, 12), d = Word(record, 16), e = Word(record, 20),
            f = Word(record, 24), g = Word(record, 28);
  // The word at 24 is added unscaled, as a byte count, while the others count items; the word at 8
  // has no part in the size.
  return Fit(f + 4 * c + 52 * a + 8 * g + 48 * d + 16 * e + kSnunHeadSize, available);
}

}  // namespace orgl
