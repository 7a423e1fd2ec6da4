/*
 * Turns a chunked model file into one zeroed memory block that holds the model object followed by
 * its tables. Load reads the count chunk first, sizes the block from those counts, then feeds the
 * remaining chunks to a loader that carves tables upward and creates device streams through a
 * callback. Cross references are checked and resolved after the last chunk, because they may point
 * at data that arrives later. Clones share the tables of their source and hold references on it
 * and on its device objects. A separate, optional registry under the resource lock maps mesh name
 * hashes back to names.
 */
#include "engine/scene/model_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/scene/model_file_format.h"
#include "engine/shader/shader_blocks.h"

namespace orgl {

namespace {

// Alignment of the model block and of each carve inside it. BlockSize charges up to 15 spare bytes
// per carve for this, so the two must change together.
constexpr u32 kCarveAlign = 16;
// All bits set marks an absent index. AssignPaletteStarts also uses it as the starting minimum
// when it looks for the lowest bone index.
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kMeshNameLimit = 33;
// Size of the stored name with its closing zero, so at most 31 characters are kept.
constexpr u32 kRegistryNameBytes = 32;

// Model names seen while loading with the registry enabled.
struct S_MODEL_NAME_ENTRY {
  u32 hash;
  char name[kRegistryNameBytes];
};
// Header of a single allocation; the entry array lies directly behind it, which is why Entries()
// starts at this + 1.
struct S_MODEL_NAME_REGISTRY {
  // Kept so that switching the registry off frees the memory with the allocator that supplied it.
  IMemoryAllocator* allocator;
  u32 capacity;
  u32 count;
  S_MODEL_NAME_ENTRY* Entries() { return reinterpret_cast<S_MODEL_NAME_ENTRY*>(this + 1); }
};
// Null while the registry is off. The functions here read and change it under GetResourceLock().
S_MODEL_NAME_REGISTRY* g_nameRegistry = nullptr;

// Adds a name unless its hash is already present, so the first name seen for a hash stays. With
// the registry off or full the call does nothing, and loading goes on unaffected.
void RegisterModelName(u32 hash, const char* name) {
  plat::CriticalSectionLock lock(GetResourceLock());
  S_MODEL_NAME_REGISTRY* registry = g_nameRegistry;
  if (!registry || registry->count >= registry->capacity) return;
  S_MODEL_NAME_ENTRY* entries = registry->Entries();
  for (u32 i = 0; i < registry->count; ++i)
    if (entries[i].hash == hash) return;
  S_MODEL_NAME_ENTRY& entry = entries[registry->count++];
  entry.hash = hash;
  std::memset(entry.name, 0, sizeof entry.name);
  // Copies at most 31 characters; the last byte stays zero from the memset, so a longer name is
  // cut but still terminated.
  std::strncpy(entry.name, name, kRegistryNameBytes - 1);
}

// Prefers the caller's allocator, then the system's, and gives null when there is no system
// either, so callers must test the result.
IMemoryAllocator* ResolveAllocator(IMemoryAllocator* allocator) {
  return allocator ? allocator : g_pSystem ? g_pSystem->GetAllocator() : nullptr;
}

// Rounds up to a multiple of `to`, which need not be a power of two but must not be zero.
// RoundUp(33, 16) is 48 / 16 * 16 = 48, and RoundUp(32, 16) stays 32.
u64 RoundUp(u64 value, u64 to) { return (value + to - 1) / to * to; }

// The bytes of one chunk, no further: reads past its end come back short.
class CChunkStream final : public IInputStream {
 public:
  // Borrows the stream and does not own it. Wrapping one chunk stream in another works: reading
  // from the inner one lowers the budget of both.
  CChunkStream(IInputStream* in, u64 size) : m_in(in), m_left(size) {}
  u32 ReadByte(u8* out) override {
    if (!m_left) return 0;
    const u32 got = m_in->ReadByte(out);
    m_left -= got;
    return got;
  }
  // The count is cut to what is left in the chunk, so a short result means either the chunk or the
  // underlying stream ran out.
  u64 Read(void* buffer, u64 offset, u64 count) override {
    const u64 got = m_in->Read(buffer, offset, std::min(count, m_left));
    m_left -= got;
    return got;
  }
  u64 Skip(u64 count) override {
    const u64 got = m_in->Skip(std::min(count, m_left));
    m_left -= got;
    return got;
  }

  // Succeeds only when the full amount arrived. After a failure the stream may already have
  // advanced, so the readers give up instead of retrying.
  [[nodiscard]] bool Get(void* to, u64 bytes) { return Read(to, 0, bytes) == bytes; }
  [[nodiscard]] bool U32(u32* value) {
    u8 b[4];
    if (!Get(b, 4)) return false;
    *value = LoadModelU32(b);
    return true;
  }
  // The limit is tested before skipping, so a request larger than the chunk consumes nothing.
  [[nodiscard]] bool SkipExactly(u64 bytes) { return bytes <= m_left && Skip(bytes) == bytes; }
  // True when `count` records of at least `stride` bytes can still follow.
  bool Holds(u64 count, u64 stride) const { return stride == 0 || count <= m_left / stride; }
  u64 Left() const { return m_left; }

 private:
  IInputStream* m_in;
  // Bytes of the chunk not yet consumed. It goes down by what was really read, not by what was
  // asked for.
  u64 m_left;
};

}  // namespace

// Outside the anonymous namespace: the loader, a friend of CModelData, holds one.
// Tables carved upward from a zeroed block; every carve is 16-byte aligned
// and checked against the room left.
class CCarver {
 public:
  // `at` must already be 16-byte aligned. Carve advances by multiples of 16, so each later pointer
  // stays aligned as well.
  CCarver(u8* at, u8* end) : m_at(at), m_end(end) {}
  template <class T>
  T* Carve(u64 bytes) {
    // A 20-byte request takes 32 bytes. A request for zero bytes takes nothing but still returns a
    // non-null pointer, which lets empty tables count as present.
    bytes = RoundUp(bytes, kCarveAlign);
    // Null means the counts in the file info chunk were too small for the data that followed. The
    // position does not move, and the loader turns the null into a failed load.
    if (bytes > u64(m_end - m_at)) return nullptr;
    T* p = reinterpret_cast<T*>(m_at);
    m_at += bytes;
    return p;
  }

 private:
  u8* m_at;
  u8* m_end;
};

namespace {

// What one block must hold for the "FM1G" counts: each carve costs its bytes
// plus at most the alignment. Words 0-2 count skeletons, bones and map
// entries, word 16 the draw ranges of all submeshes, word 31 the extra records.
u64 BlockSize(const u32 (&w)[kFileInfoWordCount]) {
  // The model object comes first in the block, and Load starts the carver at this same rounded
  // offset.
  u64 size = RoundUp(sizeof(CModelData), kCarveAlign);
  // One carve of 20 bytes is charged 20 + 15 = 35 while the carver really takes 32, so the
  // estimate never falls below the rounded use. A new carve in the loader needs its bytes and its
  // carve count added here.
  auto add = [&size](u64 carves, u64 bytes) { size += bytes + carves * (kCarveAlign - 1); };
  add(1, u64{CModelData::kMaxSkeletons} * sizeof(void*));
  // Two carves per skeleton: the object with its 2-byte map entries behind it, and the bone
  // records.
  add(2 * u64{w[0]}, u64{w[0]} * sizeof(S_MODEL_SKELETON) + 2 * u64{w[2]} + u64{w[1]} * sizeof(S_MODEL_BONE));
  add(1, 64 * u64{w[3]});
  add(1, sizeof(S_MODEL_MATERIAL) * u64{w[4]});
  add(1, sizeof(S_MODEL_TEXTURE_SET) * u64{w[5]});
  // Carves are the pointer table, one per set, and a name and a data carve per parameter. The
  // extra byte per parameter is the closing zero that ParameterSets writes behind each name; words
  // 8 and 9 add plain byte counts.
  add(1 + u64{w[6]} + 2 * u64{w[7]}, 8 * u64{w[6]} + sizeof(S_MODEL_PARAMETER_SET) * u64{w[6]} +
                                         (sizeof(S_MODEL_PARAMETER) + 1) * u64{w[7]} + u64{w[8]} + u64{w[9]});
  add(1, sizeof(S_MODEL_VERTEX_BUFFER) * u64{w[10]});
  // Buffer indices are charged at the maximum per layout, which is why VertexLayouts refuses a
  // larger buffer count.
  add(1 + u64{w[11]}, (8 + sizeof(S_MODEL_VERTEX_LAYOUT) + 4 * CModelData::kMaxLayoutBuffers) * u64{w[11]});
  add(1, sizeof(S_MODEL_INDEX_BUFFER) * u64{w[12]});
  add(1 + u64{w[13]}, (8 + sizeof(S_MODEL_JOINT_PALETTE)) * u64{w[13]} + 12 * u64{w[14]});
  // The 8 bytes per submesh are its slot in the pointer table; the draw ranges sit behind the
  // submesh in the same carve.
  add(1 + u64{w[15]}, (8 + sizeof(S_MODEL_SUBMESH)) * u64{w[15]} + sizeof(S_MODEL_DRAW_RANGE) * u64{w[16]});
  // Two fixed carves hold the group table and its pointer array. Each group and each mesh then
  // costs one carve plus an 8-byte pointer, and word 20 counts the 4-byte submesh indices stored
  // behind the meshes.
  add(2 + u64{w[18]} + u64{w[19]}, sizeof(S_MODEL_MESH_GROUPS) + (8 + sizeof(S_MODEL_MESH_GROUP)) * u64{w[18]} +
                                       (8 + sizeof(S_MODEL_MESH)) * u64{w[19]} + 4 * u64{w[20]});
  add(2 + u64{w[21]}, sizeof(TModelTable<S_MODEL_COLLISION_LIST>) + sizeof(S_MODEL_COLLISION_LIST) * u64{w[21]} +
                          sizeof(S_MODEL_COLLISION_BOX) * u64{w[22]});
  // Record chunks: the records, then one carve per array.
  add(1 + 2 * u64{w[23]}, sizeof(S_MODEL_NODE_LINKS) * u64{w[23]} + 4 * u64{w[24]} + 32 * u64{w[25]});
  // Five arrays per record at most. The 40 bytes for word 28 are the 16-byte and 24-byte arrays
  // that share one count in RecordEntry.
  add(1 + 5 * u64{w[26]}, sizeof(S_MODEL_NODE_SET) * u64{w[26]} + 4 * u64{w[27]} + 40 * u64{w[28]} +
                              48 * u64{w[29]} + 4 * u64{w[30]});
  add(1 + 4 * u64{w[33]}, sizeof(S_MODEL_VERTEX_NODE_SET) * u64{w[33]} + 4 * u64{w[34]} + 40 * u64{w[35]} +
                              48 * u64{w[36]});
  // The 8 bytes added to each record pay for the default pair that RecordEntry carves when the
  // file has none. The 52 bytes are 16 + 32 + 4 for the three arrays that share a count.
  add(1 + 8 * u64{w[37]}, (sizeof(S_MODEL_SOFT_NODE_SET) + 8) * u64{w[37]} + 4 * u64{w[38]} + 52 * u64{w[39]} +
                              48 * u64{w[40]} + 16 * u64{w[41]} + u64{w[42]} + 8 * u64{w[43]});
  add(1 + 3 * u64{w[44]}, sizeof(S_MODEL_HAIR) * u64{w[44]} + 28 * u64{w[45]} + 4 * u64{w[46]} + 12 * u64{w[47]});
  add(2, sizeof(S_MODEL_EXTRA_TABLE) + 48 * u64{w[31]});
  return size;
}

// With a count of 3, the indices 0 to 2 and the absent mark pass and everything else fails.
bool IsOwnIndex(u32 index, u32 count) { return index == kNone || index < count; }

// Loaded palettes keep their entries directly behind the 4-byte count. The static default palette
// below copies that layout, so its entry must start at offset 4.
static_assert(sizeof(S_MODEL_JOINT_PALETTE) == 4);
struct S_DEFAULT_PALETTE {
  S_MODEL_JOINT_PALETTE palette{1};
  S_MODEL_JOINT_ENTRY entry{0, 0, 0};
};
// Static storage shared by the models that Create makes. The model destructor does not touch
// palettes, so nothing tries to free it.
S_DEFAULT_PALETTE g_defaultPalette;
S_MODEL_JOINT_PALETTE* g_defaultPaletteTable[1] = {&g_defaultPalette.palette};

}  // namespace

// Adds character k times 31 to the power k + 1, and the first character once more with weight 1.
// For "ab" that is 97 + 97 * 31 + 98 * 961 = 97282. Arithmetic wraps at 32 bits. `name` must not
// be null, and its first byte is read even when `limit` is 0.
u32 HashParameterName(const char* name, u32 limit) {
  // Going through signed char makes bytes from 0x80 up count as negative on every platform,
  // whatever the signedness of plain char, so hashes stay comparable.
  u32 hash = static_cast<u32>(static_cast<i32>(static_cast<signed char>(name[0])));
  u32 power = 31;
  for (u32 k = 0; k < limit; ++k, power *= 31) {
    hash += static_cast<u32>(static_cast<i32>(static_cast<signed char>(name[k]))) * power;
    // The zero byte has added nothing to the sum, so stopping here gives the same hash for any
    // limit that reaches the terminator.
    if (name[k] == '\0') break;
  }
  return hash;
}

// ---- callbacks ------------------------------------------------------------------------------------------

bool ICreateModelDataCallBack::CreateVertexStream(S_MODEL_VERTEX_BUFFER* entry, u64* bytes, const u32 header[4],
                                                  IInputStream* stream, CDX11GraphicsDevice* device) {
  *bytes = 0;
  // Stride times vertex count, multiplied in 64 bits so that large values cannot wrap before the
  // 32-bit limit is tested.
  const u64 size = u64{header[1]} * header[2];
  if (!device || size > 0xFFFFFFFFu) return false;
  CDX11VertexStream* vertices = device->CreateVertexStream(nullptr, static_cast<u32>(size), header[3]);
  if (!vertices) return false;
  entry->stride = header[1];
  entry->offset = 0;
  // Stored before the lock and the read, so that a later failure still leaves the stream in the
  // entry, where VertexBuffers counts it and the model destructor releases it.
  entry->stream = vertices;
  void* to = LockVertexStream(vertices, 0, 0, kLockWrite);
  if (!to) return false;
  *bytes = stream->Read(to, 0, size);
  // Unlocking comes first in the condition, so the stream is unlocked even when the read came back
  // short.
  return UnlockVertexStream(vertices) && *bytes == size;
}

bool ICreateModelDataCallBack::CreateIndexStream(S_MODEL_INDEX_BUFFER* entry, u64* bytes, const u32 header[3],
                                                 IInputStream* stream, CDX11GraphicsDevice* device) {
  *bytes = 0;
  // The second header word is the index width in bits: 300 indices of 16 bits take 300 * 16 / 8 =
  // 600 bytes.
  const u64 size = u64{header[0]} * header[1] / 8;
  if (!device || size > 0xFFFFFFFFu) return false;
  // The width is passed on in 16-bit units, 1 for 16-bit and 2 for 32-bit indices. IndexBuffers
  // has already refused other widths.
  CDX11IndexStream* indices = device->CreateIndexStream(nullptr, static_cast<u32>(size), header[1] / 16, header[2]);
  if (!indices) return false;
  entry->base = 0;
  entry->stream = indices;
  *bytes = size;
  void* to = indices->Lock(kLockWrite);
  if (!to) return true;  // the reader finds the bytes unread
  const u64 got = stream->Read(to, 0, size);
  indices->Unlock();
  // A short read still returns true; the caller learns of it by comparing the byte count with the
  // size it expects, as IndexBuffers does.
  if (got != size) *bytes = got;
  return true;
}

void* ICreateModelDataCallBack::LockVertexStream(CDX11VertexStream* stream, u32 offset, u32 size, u32 mode) {
  return stream->Lock(offset, size, mode);
}

bool ICreateModelDataCallBack::UnlockVertexStream(CDX11VertexStream* stream) { return stream->Unlock(); }

// Exact, case-sensitive comparison of two zero-terminated strings. ParameterSets terminates the
// name before it calls this.
bool ICreateModelDataCallBack::CompareNames(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// ---- loading --------------------------------------------------------------------------------------------

class CModelDataLoader {
 public:
  // Borrows the model, device and callback. A failing loader leaves cleanup to Load, which
  // destroys the half-built model.
  CModelDataLoader(CModelData* model, CCarver carver, CDX11GraphicsDevice* device, ICreateModelDataCallBack* callback)
      : m(model), m_carver(carver), m_device(device), m_callback(callback) {}

  // Called once per chunk in file order. After a false result the stream position is undefined and
  // loading must stop.
  [[nodiscard]] bool Chunk(IInputStream* in, const S_MODEL_CHUNK_HEADER& header);
  // Called once after the last chunk, since indices may refer to tables from chunks that come
  // later in the file.
  [[nodiscard]] bool Finish();

 private:
  template <class T>
  T* Carve(u64 bytes) {
    return m_carver.Carve<T>(bytes);
  }
  // Count-and-records tables read whole.
  template <class T>
  [[nodiscard]] bool InlineTable(CChunkStream& s, TModelTable<T>* table, u64 recordBytes) {
    u32 count = 0;
    // A non-null `items` means the table was already read, so a second one is refused. The count
    // is tested against the bytes left before memory is carved; `recordBytes` is the size in the
    // file, which can differ from sizeof(T).
    if (table->items || !s.U32(&count) || !s.Holds(count, recordBytes)) return false;
    table->items = Carve<T>(u64{count} * sizeof(T));
    if (!table->items) return false;
    // Set only once the storage exists, so the destructor cannot walk a table without items.
    table->count = count;
    return true;
  }
  // Carves the pointer slots only. They start out null in the zeroed block, and the caller carves
  // each record separately. `minRecordBytes` is the least a record can take in the file.
  template <class T>
  [[nodiscard]] bool PointerTable(CChunkStream& s, TModelTable<T*>* table, u64 minRecordBytes) {
    return InlineTable(s, table, minRecordBytes);
  }

  bool Skeleton(CChunkStream& s);
  bool Matrices(CChunkStream& s);
  bool Geometry(CChunkStream& s, u32 version);
  bool Section(CChunkStream& s, u32 type, u32 version);
  bool TextureSets(CChunkStream& s);
  bool ParameterSets(CChunkStream& s);
  bool VertexBuffers(CChunkStream& s, u32 version);
  bool VertexLayouts(CChunkStream& s);
  bool JointPalettes(CChunkStream& s);
  bool IndexBuffers(CChunkStream& s, u32 version);
  bool Submeshes(CChunkStream& s);
  bool MeshGroups(CChunkStream& s, u32 version);
  bool Collision(CChunkStream& s);
  bool RecordChunk(CChunkStream& s, u32 magic, u32 version);
  bool RecordEntry(CChunkStream& entry, u32 magic, u32 kind, u32 version);
  template <class T>
  bool NodeRecords(CChunkStream& entry, TModelTable<T>* table, u32 fileHeadBytes, void (*sizes)(const T&, u64*));
  bool Extra(CChunkStream& entry);
  bool Validate() const;
  void AssignPaletteStarts();

  CModelData* m;
  CCarver m_carver;
  CDX11GraphicsDevice* m_device;
  ICreateModelDataCallBack* m_callback;
  // Kept from the geometry chunk because AssignPaletteStarts runs after that chunk has been
  // consumed.
  u32 m_geometryVersion = 0;
  bool m_geometrySeen = false, m_matricesSeen = false, m_collisionSeen = false;
  // Bit n is set once section type n has been read, so type 3 sets 0x8.
  u32 m_sectionsSeen = 0;
};

// Dispatches one chunk by its magic. Unknown chunks pass through the default case and are skipped
// by size, so files with additional chunks still load.
bool CModelDataLoader::Chunk(IInputStream* in, const S_MODEL_CHUNK_HEADER& header) {
  // The stored size includes the chunk header itself. Without this test the subtraction below
  // would wrap and give the stream a huge budget.
  if (header.size < sizeof(S_MODEL_CHUNK_HEADER)) return false;
  CChunkStream s(in, header.size - sizeof(S_MODEL_CHUNK_HEADER));
  bool ok = true;
  switch (header.magic) {
    case kChunkSkeleton: ok = Skeleton(s); break;
    case kChunkMatrices: ok = Matrices(s); break;
    case kChunkGeometry: ok = Geometry(s, header.version); break;
    case kChunkVolumes: ok = Collision(s); break;
    case kChunkRiah:
      // For this chunk type any version other than these two refuses the whole file instead of
      // skipping the chunk.
      ok = (header.version == ModelFourCC("0100") || header.version == ModelFourCC("1100")) &&
           RecordChunk(s, header.magic, header.version);
      break;
    case kChunkOnun:
    case kChunkVnun:
    case kChunkSnun:
    case kChunkExtra: ok = RecordChunk(s, header.magic, header.version); break;
    default: break;
  }
  // Every chunk is consumed to its size, so the next header is where it says.
  return ok && s.SkipExactly(s.Left());
}

// Reads one skeleton per chunk: a head, two map parts stored as one array, then the bone records
// at an offset given by the head.
bool CModelDataLoader::Skeleton(CChunkStream& s) {
  if (m->m_skeletons.count >= CModelData::kMaxSkeletons) return false;
  // The pointer table is carved at full size with the first skeleton, since skeletons arrive one
  // chunk at a time and a carve cannot grow later.
  if (!m->m_skeletons.items) {
    m->m_skeletons.items = Carve<S_MODEL_SKELETON*>(CModelData::kMaxSkeletons * sizeof(void*));
    if (!m->m_skeletons.items) return false;
  }
  u8 head[sizeof(S_MODEL_SKELETON_HEAD)];
  if (!s.Get(head, sizeof head)) return false;
  const u32 boneOffset = LoadModelU32(head + offsetof(S_MODEL_SKELETON_HEAD, boneOffset));
  const u16 bones = LoadModelU16(head + offsetof(S_MODEL_SKELETON_HEAD, boneCount));
  const u16 mapA = LoadModelU16(head + offsetof(S_MODEL_SKELETON_HEAD, firstTableLength));
  const i16 mapB = static_cast<i16>(LoadModelU16(head + offsetof(S_MODEL_SKELETON_HEAD, secondTableLength)));
  // The second length is signed in the file; a negative one would turn into a huge entry count in
  // the cast below.
  if (mapB < 0) return false;
  const u32 entries = u32{mapA} + static_cast<u32>(mapB);
  // The map entries follow the skeleton object in the same carve, two bytes each.
  S_MODEL_SKELETON* skeleton = Carve<S_MODEL_SKELETON>(sizeof(S_MODEL_SKELETON) + 2 * u64{entries});
  S_MODEL_BONE* boneRecords = Carve<S_MODEL_BONE>(sizeof(S_MODEL_BONE) * u64{bones});
  if (!skeleton || !boneRecords) return false;
  skeleton->flags = LoadModelU32(head + offsetof(S_MODEL_SKELETON_HEAD, skeletonWord));
  skeleton->boneCount = bones;
  skeleton->mapCountA = mapA;
  skeleton->mapCountB = mapB;
  skeleton->bones = boneRecords;
  u16* map = const_cast<u16*>(skeleton->Map());
  // The file pads the map to four bytes: 3 entries take 6 bytes, so 2 more are skipped.
  const u64 tableBytes = RoundUp(2 * u64{entries}, 4);
  if (!s.Get(map, 2 * u64{entries}) || !s.SkipExactly(tableBytes - 2 * u64{entries})) return false;
  const u64 consumed = kSkeletonTableOffset + tableBytes;
  // The bone offset may leave a gap behind the map, which is skipped. It may not point backwards,
  // because the stream only moves forward.
  if (boneOffset < consumed || !s.SkipExactly(boneOffset - consumed)) return false;
  if (!s.Get(boneRecords, sizeof(S_MODEL_BONE) * u64{bones})) return false;

  // The local bones: all but those the tail of the second map part accounts for.
  u32 external = 0;
  // Each entry from this start on stands for its value plus one bones. With flags 4 the start is 2
  // + 1 = 3; if the second part has 5 entries and the last two hold 1 and 0, that gives 2 + 1 = 3
  // external bones, leaving 7 local ones out of 10.
  for (u32 j = ((skeleton->flags >> 1) & 0x7FFF) + 1; j < static_cast<u32>(mapB); ++j) external += u32{map[mapA + j]} + 1;
  // Keeps the subtraction below from wrapping.
  if (external > bones) return false;
  skeleton->localBoneCount = static_cast<u16>(bones - external);

  // Entries of the first map part must name a bone of this skeleton; 0xFFFF is let through as no
  // bone.
  for (u32 k = 0; k < mapA; ++k)
    if (map[k] != 0xFFFF && map[k] >= bones) return false;
  // Bone 0 passes only with a negative parent. The order allows parents to be handled before their
  // children in one forward pass.
  for (u32 b = 0; b < bones; ++b)
    if (boneRecords[b].parent >= static_cast<i32>(b)) return false;  // a parent comes before its children
  // Added last, so the table holds only skeletons that passed the checks above.
  m->m_skeletons.items[m->m_skeletons.count++] = skeleton;
  return true;
}

bool CModelDataLoader::Matrices(CChunkStream& s) {
  if (m_matricesSeen) return false;
  m_matricesSeen = true;
  // The count is followed directly by the matrices, which are copied unchanged. A count of zero is
  // accepted.
  return InlineTable(s, &m->m_inverseBind, sizeof(S_FLOAT_MATRIX44)) &&
         s.Get(m->m_inverseBind.items, u64{m->m_inverseBind.count} * sizeof(S_FLOAT_MATRIX44));
}

bool CModelDataLoader::Geometry(CChunkStream& s, u32 version) {
  if (m_geometrySeen) return false;
  m_geometrySeen = true;
  m_geometryVersion = version;
  // The chunk header was consumed by Load, so this buffer starts behind it and the struct offsets
  // are reduced by kBase.
  u8 head[sizeof(S_MODEL_GEOMETRY_HEAD) - sizeof(S_MODEL_CHUNK_HEADER)];
  if (!s.Get(head, sizeof head)) return false;
  constexpr u32 kBase = sizeof(S_MODEL_CHUNK_HEADER);
  // Three floats are copied from the file; w is set to 1 below.
  std::memcpy(&m->m_boundsMin, head + (offsetof(S_MODEL_GEOMETRY_HEAD, boundsMin) - kBase), 12);
  std::memcpy(&m->m_boundsMax, head + (offsetof(S_MODEL_GEOMETRY_HEAD, boundsMax) - kBase), 12);
  m->m_boundsMin.w = m->m_boundsMax.w = 1.0f;
  const u32 sections = LoadModelU32(head + (offsetof(S_MODEL_GEOMETRY_HEAD, sectionCount) - kBase));
  for (u32 i = 0; i < sections; ++i) {
    u8 section[sizeof(S_MODEL_BLOCK_HEADER)];
    if (!s.Get(section, sizeof section)) return false;
    const u32 type = LoadModelU16(section);
    // Each table is carved once; types the format does not have refuse the file.
    if (type < 1 || type > kModelSectionTypeCount || (m_sectionsSeen & (1u << type))) return false;
    // Marked before the section is read, so a repeated type is refused on the next pass through
    // the loop.
    m_sectionsSeen |= 1u << type;
    // No section size is used here, so each reader must stop exactly at the next section header.
    // One that reads too little makes the next type come out wrong.
    if (!Section(s, type, version)) return false;
  }
  return true;
}

bool CModelDataLoader::Section(CChunkStream& s, u32 type, u32 version) {
  switch (type) {
    case eMODEL_SECTION_MATERIALS: {
      u32 unused = 0;
      if (!InlineTable(s, &m->m_materials, sizeof(S_MODEL_MATERIAL))) return false;
      // The count comes first, then a word not read.
      return s.U32(&unused) && s.Get(m->m_materials.items, u64{m->m_materials.count} * sizeof(S_MODEL_MATERIAL));
    }
    case eMODEL_SECTION_TEXTURE_SETS: return TextureSets(s);
    case eMODEL_SECTION_PARAMETER_SETS: return ParameterSets(s);
    case eMODEL_SECTION_VERTEX_BUFFERS: return VertexBuffers(s, version);
    case eMODEL_SECTION_VERTEX_LAYOUTS: return VertexLayouts(s);
    case eMODEL_SECTION_JOINT_PALETTES: return JointPalettes(s);
    case eMODEL_SECTION_INDEX_BUFFERS: return IndexBuffers(s, version);
    case eMODEL_SECTION_SUBMESHES: return Submeshes(s);
    // Geometry has already refused types outside the valid range, so what remains here is read as
    // mesh groups.
    default: return MeshGroups(s, version);
  }
}

bool CModelDataLoader::TextureSets(CChunkStream& s) {
  if (!InlineTable(s, &m->m_textureSets, sizeof(S_MODEL_TEXTURE_SET_HEAD))) return false;
  for (S_MODEL_TEXTURE_SET& set : m->m_textureSets) {
    u32 head[4];
    if (!s.Get(head, sizeof head)) return false;
    const u32 entries = head[1];
    // The entries are read into an array of fixed capacity inside the set, so the count must be
    // bounded before the read.
    if (entries > CModelData::kMaxTextureEntries) return false;
    set.entryCount = static_cast<u16>(entries);
    set.stageCount = static_cast<u16>(head[2]);
    set.spMapEntry = static_cast<i16>(head[3]);
    if (!s.Get(set.entries, sizeof(S_MODEL_TEXTURE_ENTRY) * u64{entries})) return false;
  }
  return true;
}

bool CModelDataLoader::ParameterSets(CChunkStream& s) {
  // Four bytes, its parameter count, is the least a set can take in the file.
  if (!PointerTable(s, &m->m_parameterSets, 4)) return false;
  for (S_MODEL_PARAMETER_SET*& set : m->m_parameterSets) {
    u32 count = 0;
    if (!s.U32(&count) || !s.Holds(count, sizeof(S_MODEL_PARAMETER_HEAD))) return false;
    set = Carve<S_MODEL_PARAMETER_SET>(sizeof(S_MODEL_PARAMETER_SET) + u64{count} * sizeof(S_MODEL_PARAMETER));
    if (!set) return false;
    set->count = count;
    for (u32 i = 0; i < count; ++i) {
      u8 head[sizeof(S_MODEL_PARAMETER_HEAD)];
      if (!s.Get(head, sizeof head)) return false;
      // The size covers the head, the name and the data that follow each other in the file.
      const u32 size = LoadModelU32(head);
      const u32 nameLength = LoadModelU32(head + 4);
      // The order matters: the size must hold the head before the head is subtracted, and the name
      // must fit in the rest before the data size is derived. With a 16-byte head, size 40 and
      // name length 8 leave 40 - 16 - 8 = 16 data bytes.
      if (size < sizeof head || nameLength > size - sizeof head || size - sizeof head > s.Left()) return false;
      const u32 dataSize = size - static_cast<u32>(sizeof head) - nameLength;
      char* name = Carve<char>(u64{nameLength} + 1);
      // A parameter without data gets a null pointer and costs no carve.
      u8* data = dataSize ? Carve<u8>(dataSize) : nullptr;
      if (!name || (dataSize && !data)) return false;
      if (!s.Get(name, nameLength) || !s.Get(data, dataSize)) return false;
      name[nameLength] = '\0';  // a name without its zero still ends inside its carve
      S_MODEL_PARAMETER& p = set->Records()[i];
      p.dataSize = dataSize;
      p.nameLength = nameLength;
      // One reserved name overrides the kind stored in the file with 2.
      p.sourceKind = m_callback->CompareNames(name, "fBW") ? 2 : LoadModelU16(head + 8);
      p.slot = LoadModelU16(head + 10);
      p.type = LoadModelU16(head + 12);
      p.count = LoadModelU16(head + 14);
      p.name = name;
      p.data = data;
    }
  }
  return true;
}

bool CModelDataLoader::VertexBuffers(CChunkStream& s, u32 version) {
  // Older versions store three words per buffer. The fourth stays zero from the initialiser and
  // reaches the callback that way.
  const u32 headBytes = version <= ModelFourCC("0400") ? 12 : 16;
  TModelTable<S_MODEL_VERTEX_BUFFER>& table = m->m_vertexBuffers;
  if (!InlineTable(s, &table, headBytes)) return false;
  const u32 declared = table.count;
  for (u32 i = 0; i < declared; ++i) {
    u32 head[4] = {};
    table.count = i;  // only the streams made so far are released on failure
    if (!s.Get(head, headBytes)) return false;
    // The vertex data must fit in the chunk before a device buffer of that size is created.
    if (u64{head[1]} * head[2] > s.Left()) return false;
    u64 bytes = 0;
    const bool made = m_callback->CreateVertexStream(&table.items[i], &bytes, head, &s, m_device);
    // The stream is counted even when the callback then reports failure, because the destructor
    // releases only entries below the count.
    if (table.items[i].stream) table.count = i + 1;
    if (!made) return false;
  }
  return true;
}

bool CModelDataLoader::VertexLayouts(CChunkStream& s) {
  if (!PointerTable(s, &m->m_vertexLayouts, 8)) return false;
  TModelTable<S_MODEL_VERTEX_LAYOUT*>& table = m->m_vertexLayouts;
  const u32 declared = table.count;
  for (u32 i = 0; i < declared; ++i) {
    // Keeps the count at the finished layouts, so after a failure the destructor sees only entries
    // with a declaration.
    table.count = i;
    u32 buffers = 0, elements = 0;
    if (!s.U32(&buffers) || buffers > CModelData::kMaxLayoutBuffers) return false;
    S_MODEL_VERTEX_LAYOUT* layout = Carve<S_MODEL_VERTEX_LAYOUT>(sizeof(S_MODEL_VERTEX_LAYOUT) + 4 * u64{buffers});
    if (!layout || !s.Get(layout->Buffers(), 4 * u64{buffers})) return false;
    layout->bufferCount = buffers;
    // The elements are needed only to create the declaration, so they stay on the stack and are
    // not stored in the model.
    S_VERTEX_ELEMENT read[kMaxVertexElements];
    static_assert(sizeof(S_VERTEX_ELEMENT) == sizeof(S_MODEL_VERTEX_ELEMENT));
    if (!s.U32(&elements) || elements > kMaxVertexElements || !s.Get(read, sizeof(S_VERTEX_ELEMENT) * u64{elements}))
      return false;
    // Files with at least one layout therefore need a device, while a file without layouts gets
    // past this section without one.
    if (!m_device) return false;
    layout->declaration = m_device->CreateVertexDeclaration(read, elements);
    if (!layout->declaration) return false;
    table.items[i] = layout;
    table.count = i + 1;
  }
  return true;
}

bool CModelDataLoader::JointPalettes(CChunkStream& s) {
  if (!PointerTable(s, &m->m_jointPalettes, 4)) return false;
  for (S_MODEL_JOINT_PALETTE*& palette : m->m_jointPalettes) {
    u32 entries = 0;
    if (!s.U32(&entries) || !s.Holds(entries, sizeof(S_MODEL_JOINT_ENTRY))) return false;
    palette = Carve<S_MODEL_JOINT_PALETTE>(sizeof(S_MODEL_JOINT_PALETTE) + sizeof(S_MODEL_JOINT_ENTRY) * u64{entries});
    if (!palette) return false;
    palette->count = entries;
    // The entries go directly behind the palette header, the layout that the default palette
    // imitates.
    if (!s.Get(palette + 1, sizeof(S_MODEL_JOINT_ENTRY) * u64{entries})) return false;
  }
  return true;
}

bool CModelDataLoader::IndexBuffers(CChunkStream& s, u32 version) {
  const u32 headBytes = version <= ModelFourCC("0400") ? 8 : 12;
  TModelTable<S_MODEL_INDEX_BUFFER>& table = m->m_indexBuffers;
  if (!InlineTable(s, &table, headBytes)) return false;
  const u32 declared = table.count;
  for (u32 i = 0; i < declared; ++i) {
    u32 head[3] = {};
    table.count = i;
    if (!s.Get(head, headBytes)) return false;
    // Keeps the width division in CreateIndexStream exact.
    if (head[1] != 16 && head[1] != 32) return false;
    const u64 size = u64{head[0]} * head[1] / 8;
    if (size > s.Left()) return false;
    u64 bytes = 0;
    const bool made = m_callback->CreateIndexStream(&table.items[i], &bytes, head, &s, m_device);
    if (table.items[i].stream) table.count = i + 1;
    // The callback can report success after a short read, so the byte count is compared as well.
    if (!made || bytes != size) return false;
    // Index data is padded to four bytes: 3 indices of 16 bits take 6 bytes, and 2 are skipped.
    if (!s.SkipExactly(RoundUp(size, 4) - size)) return false;
  }
  return true;
}

bool CModelDataLoader::Submeshes(CChunkStream& s) {
  if (!PointerTable(s, &m->m_submeshes, sizeof(S_MODEL_SUBMESH_HEAD))) return false;
  for (S_MODEL_SUBMESH*& submesh : m->m_submeshes) {
    u8 head[sizeof(S_MODEL_SUBMESH_HEAD)];
    if (!s.Get(head, sizeof head)) return false;
    const u32 ranges = LoadModelU32(head + offsetof(S_MODEL_SUBMESH_HEAD, rangeCount));
    if (!s.Holds(ranges, sizeof(S_MODEL_SUBMESH_RANGE))) return false;
    submesh = Carve<S_MODEL_SUBMESH>(sizeof(S_MODEL_SUBMESH) + sizeof(S_MODEL_DRAW_RANGE) * u64{ranges});
    if (!submesh) return false;
    // The head is copied over the object as raw bytes, so both must have the same size and field
    // order. A field added to the object alone would break this.
    static_assert(sizeof(S_MODEL_SUBMESH) == sizeof(S_MODEL_SUBMESH_HEAD));
    std::memcpy(submesh, head, sizeof head);
    if (!s.Get(submesh + 1, sizeof(S_MODEL_DRAW_RANGE) * u64{ranges})) return false;
  }
  return true;
}

bool CModelDataLoader::MeshGroups(CChunkStream& s, u32 version) {
  u32 count = 0;
  // The short head has five words. The four bone range words behind them then stay zero, and
  // AssignPaletteStarts computes them for kind-0 groups of those versions.
  const u32 headBytes = version <= ModelFourCC("1400") ? 20 : sizeof(S_MODEL_MESH_GROUP_HEAD);
  if (!s.U32(&count) || !s.Holds(count, headBytes)) return false;
  S_MODEL_MESH_GROUPS* table = Carve<S_MODEL_MESH_GROUPS>(sizeof(S_MODEL_MESH_GROUPS));
  S_MODEL_MESH_GROUP** groups = Carve<S_MODEL_MESH_GROUP*>(u64{count} * sizeof(void*));
  if (!table || !groups) return false;
  table->count = count;
  table->groups = groups;
  m->m_meshGroups = table;
  for (u32 g = 0; g < count; ++g) {
    u32 head[9] = {};
    if (!s.Get(head, headBytes)) return false;
    // Added in 64 bits, so that two large counts cannot wrap to a small sum and pass the check
    // below.
    const u64 meshes = u64{head[3]} + head[4];
    if (!s.Holds(meshes, sizeof(S_MODEL_MESH_RECORD_HEAD))) return false;
    S_MODEL_MESH_GROUP* group = Carve<S_MODEL_MESH_GROUP>(sizeof(S_MODEL_MESH_GROUP) + meshes * sizeof(void*));
    if (!group) return false;
    groups[g] = group;
    group->skeletonIndex = head[0];
    // The top bit is a flag and the other 31 bits are the kind: 0x80000001 gives flag 1 and kind
    // 1.
    group->flag = static_cast<u8>(head[1] >> 31);
    group->kind = head[1] & 0x7FFFFFFFu;
    group->paletteWord = head[2];
    group->meshCountA = head[3];
    group->meshCountB = head[4];
    std::copy(head + 5, head + 9, group->boneRanges);
    // The old count is zero only for the first group of the kind, so the pointer is set once while
    // the count goes on rising. It points at the slot in the group array, from which later groups
    // can be walked.
    if (group->kind == 0 && !table->kind0++) table->firstKind0 = groups + g;
    if (group->kind == 1 && !table->kind1++) table->firstKind1 = groups + g;
    S_MODEL_MESH** slots = const_cast<S_MODEL_MESH**>(group->Meshes());
    for (u64 i = 0; i < meshes; ++i) {
      u8 record[sizeof(S_MODEL_MESH_RECORD_HEAD)];
      if (!s.Get(record, sizeof record)) return false;
      const u32 n = LoadModelU32(record + offsetof(S_MODEL_MESH_RECORD_HEAD, indexCount));
      if (!s.Holds(n, 4)) return false;
      S_MODEL_MESH* mesh = Carve<S_MODEL_MESH>(sizeof(S_MODEL_MESH) + 4 * u64{n});
      // The submesh indices go directly behind the mesh. Validate checks them once all submeshes
      // are known.
      if (!mesh || !s.Get(mesh + 1, 4 * u64{n})) return false;
      // The name is hashed within its 16-byte field.
      char name[17] = {};
      // The field may fill all 16 bytes without a terminator; the 17th byte of the buffer supplies
      // the zero.
      std::memcpy(name, record, 16);
      mesh->nameHash = m_callback->HashName(name, kMeshNameLimit);
      RegisterModelName(mesh->nameHash, name);
      // Written explicitly because the zeroed block would otherwise read as slot 0.
      mesh->resourceSlot = -1;
      mesh->kind = LoadModelU16(record + offsetof(S_MODEL_MESH_RECORD_HEAD, meshKind));
      const u16 flags = LoadModelU16(record + offsetof(S_MODEL_MESH_RECORD_HEAD, flags));
      mesh->flags = static_cast<u8>(flags);
      // Flags 0x0302 give flags 2 and twin 3. In kind-1 groups of older versions the twin is the
      // mesh's own position instead. AssignPaletteStarts uses it to find the matching mesh of the
      // kind-0 group.
      mesh->twin = version < ModelFourCC("4400") && group->kind == 1 ? static_cast<u8>(i) : static_cast<u8>(flags >> 8);
      mesh->binding = LoadModelU16(record + offsetof(S_MODEL_MESH_RECORD_HEAD, binding));
      mesh->submeshCount = n;
      slots[i] = mesh;
    }
  }
  return true;
}

bool CModelDataLoader::Collision(CChunkStream& s) {
  if (m_collisionSeen) return false;
  m_collisionSeen = true;
  u32 present = 0;
  if (!s.U32(&present)) return false;
  // A zero word means no volumes. The chunk is still valid and m_collision stays null.
  if (!present) return true;
  if (!s.SkipExactly(sizeof(S_MODEL_BLOCK_HEADER))) return false;
  // The table object itself is carved, because the model holds only a pointer to this optional
  // part.
  m->m_collision = Carve<TModelTable<S_MODEL_COLLISION_LIST>>(sizeof(TModelTable<S_MODEL_COLLISION_LIST>));
  if (!m->m_collision || !InlineTable(s, m->m_collision, 8)) return false;
  for (S_MODEL_COLLISION_LIST& list : *m->m_collision) {
    if (!s.U32(&list.word) || !s.U32(&list.boxCount) || !s.Holds(list.boxCount, sizeof(S_MODEL_COLLISION_BOX)))
      return false;
    list.boxes = Carve<S_MODEL_COLLISION_BOX>(sizeof(S_MODEL_COLLISION_BOX) * u64{list.boxCount});
    if (!list.boxes || !s.Get(list.boxes, sizeof(S_MODEL_COLLISION_BOX) * u64{list.boxCount})) return false;
    for (u32 b = 0; b < list.boxCount; ++b) {
      S_MODEL_COLLISION_BOX& box = list.boxes[b];
      const f32 extents[3] = {box.extents.x, box.extents.y, box.extents.z};
      for (u32 a = 0; a < 3; ++a) {
        S_FLOAT_VECTOR4& axis = box.axes[a];
        // Each axis is brought to the length of its extent, so the box no longer needs the extents
        // separately to span its size. Axis (0, 3, 4) with extent 10 has length 5 and scale 2 and
        // becomes (0, 6, 8). The w component is scaled too but does not count towards the length.
        const f32 length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        // A zero axis stays zero rather than turning into NaNs.
        const f32 scale = length > 0.0f ? extents[a] / length : 0.0f;
        axis.x *= scale;
        axis.y *= scale;
        axis.z *= scale;
        axis.w *= scale;
      }
    }
  }
  return true;
}

// Entries {u16 kind, u16 version, u32 size}; each is read within its size and
// consumed to it, kinds without a reader skipped.
bool CModelDataLoader::RecordChunk(CChunkStream& s, u32 magic, u32 version) {
  u32 entries = 0;
  if (!s.U32(&entries)) return false;
  for (u32 e = 0; e < entries; ++e) {
    u32 head[2];
    // The entry size includes its own 8-byte head, so a smaller size is refused before the
    // subtraction can wrap.
    if (!s.Get(head, sizeof head) || head[1] < sizeof head || head[1] - sizeof head > s.Left()) return false;
    CChunkStream entry(&s, head[1] - sizeof head);
    // The low half of the first word is the kind. The entry's own version in the high half is not
    // used; the chunk version decides the layout.
    if (!RecordEntry(entry, magic, head[0] & 0xFFFF, version) || !entry.SkipExactly(entry.Left())) return false;
  }
  return true;
}

// Picks the record type by chunk and kind and passes a function that derives array sizes from the
// record head. Those sizes must agree with the charges in BlockSize, or the carver runs out of
// room.
bool CModelDataLoader::RecordEntry(CChunkStream& entry, u32 magic, u32 kind, u32 version) {
  switch (magic) {
    case kChunkOnun: {
      // Older chunks have shorter record heads; the head words they lack stay zero from the zeroed
      // block.
      const bool old = version < kOnunVersion;
      if (kind == 1)
        return NodeRecords<S_MODEL_NODE_SET>(entry, &m->m_nodeSets, old ? 84 : kOnun1HeadSize,
                                             [](const S_MODEL_NODE_SET& r, u64* b) {
                                               // The first two arrays share one count: with 10 in
                                               // that word they take 160 and 240 bytes.
                                               b[0] = 16 * u64{r.Word(4)};
                                               b[1] = 24 * u64{r.Word(4)};
                                               b[2] = 48 * u64{r.Word(8)};
                                               // Two counts from the head describe one joined array
                                               // of 4-byte values.
                                               b[3] = 4 * (u64{r.Word(12)} + r.Word(16));
                                               b[4] = 4 * u64{r.Word(20)};
                                             });
      if (kind == 2)
        return NodeRecords<S_MODEL_NODE_LINKS>(entry, &m->m_nodeLinks, old ? 64 : kOnun2HeadSize,
                                               [](const S_MODEL_NODE_LINKS& r, u64* b) {
                                                 b[0] = 32 * u64{r.Word(8)};
                                                 b[1] = 4 * u64{r.Word(12)};
                                               });
      // Other kinds are no error: RecordChunk skips their bytes after this returns.
      return true;
    }
    case kChunkVnun:
      if (kind != 1) return true;
      // 100-byte heads below "0100", 116 from it on, as the parser and the combiner size them.
      return NodeRecords<S_MODEL_VERTEX_NODE_SET>(entry, &m->m_vertexNodeSets,
                                                  version < kVnunVersion ? 100 : kVnunHeadSize,
                                                  [](const S_MODEL_VERTEX_NODE_SET& r, u64* b) {
                                                    b[0] = 16 * u64{r.Word(4)};
                                                    b[1] = 24 * u64{r.Word(4)};
                                                    b[2] = 48 * u64{r.Word(8)};
                                                    b[3] = 4 * u64{r.Word(12)};
                                                  });
    case kChunkSnun: {
      if (kind != 1) return true;
      if (!NodeRecords<S_MODEL_SOFT_NODE_SET>(entry, &m->m_softNodeSets, kSnunHeadSize,
                                              [](const S_MODEL_SOFT_NODE_SET& r, u64* b) {
                                                // The first three arrays share a count and take 16,
                                                // 32 and 4 bytes per item.
                                                b[0] = 16 * u64{r.Word(4)};
                                                b[1] = 32 * u64{r.Word(4)};
                                                b[2] = 4 * u64{r.Word(4)};
                                                b[3] = 4 * u64{r.Word(12)};
                                                b[4] = 48 * u64{r.Word(16)};
                                                b[5] = 16 * u64{r.Word(20)};
                                                b[6] = r.Word(24);
                                                b[7] = 8 * u64{r.Word(28)};
                                              }))
        return false;
      // Without pairs, one pair stands for the whole range.
      for (S_MODEL_SOFT_NODE_SET& r : m->m_softNodeSets)
        if (!r.arrays[7]) {
          // With 12 in word 8 the pair becomes 0 and 11, the first and last position. Code that
          // walks the pairs then needs no special case for a record without them.
          u32* pair = Carve<u32>(8);
          if (!pair) return false;
          pair[0] = 0;
          pair[1] = r.Word(8) - 1;
          r.arrays[7] = pair;
        }
      return true;
    }
    case kChunkRiah: {
      if (kind != 1) return true;
      const bool old = version == ModelFourCC("0100");
      if (!NodeRecords<S_MODEL_HAIR>(entry, &m->m_hair, old ? 48 : 52, [](const S_MODEL_HAIR& r, u64* b) {
            b[0] = 28 * u64{r.Word(4)};
            b[1] = 4 * u64{r.Word(8)};
            b[2] = 12 * u64{r.Word(12)};
          }))
        return false;
      // The 48-byte head ends one word before the 52-byte one, so the missing last word gets a
      // fixed value.
      if (old)
        for (S_MODEL_HAIR& r : m->m_hair) r.head[12] = 20;
      return true;
    }
    default: return kind != 1 || Extra(entry);
  }
}

// Reads a count, then for each record its head followed directly by its arrays. `fileHeadBytes` is
// the head size in the file, and `sizes` fills in one byte size per array from the head just read.
template <class T>
bool CModelDataLoader::NodeRecords(CChunkStream& entry, TModelTable<T>* table, u32 fileHeadBytes,
                                   void (*sizes)(const T&, u64*)) {
  static_assert(T::kHeadBytes % 4 == 0);
  u32 count = 0;
  // One table of each record type per model: a second entry of the same kind refuses the file.
  if (table->items || !entry.U32(&count) || !entry.Holds(count, fileHeadBytes)) return false;
  table->items = Carve<T>(u64{count} * sizeof(T));
  if (!table->items) return false;
  table->count = count;
  for (T& record : *table) {
    if (!entry.Get(record.head, fileHeadBytes)) return false;
    u64 bytes[T::kArrays];
    sizes(record, bytes);
    // The arrays of a record are checked together against the bytes left before any of them is
    // carved. The sum is 64-bit, so large counts cannot wrap it.
    u64 total = 0;
    for (u64 b : bytes) total += b;
    if (total > entry.Left()) return false;
    for (u32 a = 0; a < T::kArrays; ++a) {
      if (!bytes[a]) continue;  // empty arrays stay null
      void* array = Carve<u8>(bytes[a]);
      if (!array || !entry.Get(array, bytes[a])) return false;
      record.arrays[a] = array;
    }
  }
  return true;
}

bool CModelDataLoader::Extra(CChunkStream& entry) {
  u32 count = 0;
  if (m->m_extra || !entry.U32(&count) || !entry.Holds(count, 48)) return false;
  S_MODEL_EXTRA_TABLE* table = Carve<S_MODEL_EXTRA_TABLE>(sizeof(S_MODEL_EXTRA_TABLE));
  u8* records = Carve<u8>(48 * u64{count});
  if (!table || !records || !entry.Get(records, 48 * u64{count})) return false;
  table->count = count;
  table->records = records;
  // One record with the top bit set in either of its first two words is enough to raise the flag
  // for the whole table.
  for (u32 i = 0; i < count; ++i)
    if ((LoadModelU32(records + 48 * i) | LoadModelU32(records + 48 * i + 4)) & 0x80000000u) table->flag = 1;
  // Set last, so the model never points at a table whose records were not fully read.
  m->m_extra = table;
  return true;
}

// Checks the indices that link the tables, which cannot be done while reading because the targets
// may come later. The code that runs after it in Finish indexes without further checks.
bool CModelDataLoader::Validate() const {
  const u32 layouts = m->m_vertexLayouts.count, buffers = m->m_vertexBuffers.count;
  for (const S_MODEL_VERTEX_LAYOUT* layout : m->m_vertexLayouts)
    for (u32 k = 0; k < layout->bufferCount; ++k)
      if (layout->Buffers()[k] >= buffers) return false;
  for (const S_MODEL_JOINT_PALETTE* palette : m->m_jointPalettes)
    for (u32 k = 0; k < palette->count; ++k) {
      // Indices that carry the external mark do not refer to this model's matrices, so only the
      // others are bounded here.
      const u32 inverse = palette->Entries()[k].matrixIndex;
      if (!(inverse & kModelExternalIndex) && inverse >= m->m_inverseBind.count) return false;
    }
  for (const S_MODEL_SUBMESH* sm : m->m_submeshes) {
    if (!IsOwnIndex(sm->vertexLayout, layouts) || !IsOwnIndex(sm->jointPalette, m->m_jointPalettes.count) ||
        !IsOwnIndex(sm->parameterSet, m->m_parameterSets.count) || !IsOwnIndex(sm->textureSet, m->m_textureSets.count) ||
        !IsOwnIndex(sm->indexBuffer, m->m_indexBuffers.count))
      return false;
    // The material index is checked only when bit 0 of the flags is set; otherwise it may hold any
    // value and must not be used.
    if ((sm->flags & 1) && !IsOwnIndex(sm->material, m->m_materials.count)) return false;
  }
  if (!m->m_meshGroups) return true;
  for (u32 g = 0; g < m->m_meshGroups->count; ++g) {
    const S_MODEL_MESH_GROUP* group = m->m_meshGroups->groups[g];
    if (!IsOwnIndex(group->skeletonIndex, m->m_skeletons.count)) return false;
    for (u32 i = 0; i < group->MeshCount(); ++i) {
      const S_MODEL_MESH* mesh = group->Meshes()[i];
      for (u32 k = 0; k < mesh->submeshCount; ++k)
        if (mesh->Submeshes()[k] >= m->m_submeshes.count) return false;
      // 0xFFFF and values with the top bit set are not checked. The rest select a node set below
      // 10000 and a vertex node set from there on: 10002 is vertex node set 2.
      if (mesh->binding != 0xFFFF && !(mesh->binding & 0x8000)) {
        const u32 index = mesh->binding & 0x7FFF;
        if (index < 10000 ? index >= m->m_nodeSets.count : index - 10000 >= m->m_vertexNodeSets.count) return false;
      }
    }
  }
  return true;
}

// Gives each mesh of a kind-0 group its starting position in the sequence of joint palettes the
// group uses, then hands these starts to the kind-1 groups. Needs Validate to have passed.
void CModelDataLoader::AssignPaletteStarts() {
  S_MODEL_MESH_GROUPS& table = *m->m_meshGroups;
  const bool kind3Holds = m_geometryVersion > ModelFourCC("1400");
  const bool computeRanges = m_geometryVersion <= ModelFourCC("1400");
  // A submesh without a palette adds nothing.
  auto paletteCount = [&](u32 index) { return index < m->m_jointPalettes.count ? m->m_jointPalettes.items[index]->count : 0; };
  for (u32 g = 0; g < table.count; ++g) {
    S_MODEL_MESH_GROUP& group = *table.groups[g];
    if (group.kind != 0) continue;
    u32 running = 0, last = kNone;
    // Index 0 collects the model's own matrix indices, index 1 the external ones.
    u32 low[2] = {kNone, kNone}, high[2] = {0, 0};
    for (u32 i = 0; i < group.MeshCount(); ++i) {
      S_MODEL_MESH& mesh = *group.Meshes()[i];
      mesh.paletteStart = running;
      // Meshes that the default paths do not draw take the running start and leave it.
      if (kind3Holds && mesh.kind == 3) continue;
      for (u32 k = 0; k < mesh.submeshCount; ++k) {
        const S_MODEL_SUBMESH& sm = *m->m_submeshes.items[mesh.Submeshes()[k]];
        // Consecutive submeshes with the same palette share one copy, also across meshes. If mesh
        // A uses a palette of 20 entries, the running total is 20; mesh B beginning with the same
        // palette starts at 20 - 20 = 0 and adds nothing.
        if (sm.jointPalette != last) {
          running += paletteCount(sm.jointPalette);
          last = sm.jointPalette;
        } else if (k == 0) {
          // The mesh starts at the shared palette.
          mesh.paletteStart -= std::min(mesh.paletteStart, paletteCount(sm.jointPalette));
        }
        if (computeRanges && sm.jointPalette < m->m_jointPalettes.count) {
          const S_MODEL_JOINT_PALETTE& palette = *m->m_jointPalettes.items[sm.jointPalette];
          for (u32 e = 0; e < palette.count; ++e) {
            const u32 inverse = palette.Entries()[e].matrixIndex;
            // The top bit chooses the side, and the value is the index without the external mark.
            const u32 side = inverse >> 31, value = inverse & ~kModelExternalIndex;
            low[side] = std::min(low[side], value);
            high[side] = std::max(high[side], value);
          }
        }
      }
    }
    group.paletteTotal = running;
    if (computeRanges)
      for (u32 side = 0; side < 2; ++side) {
        // Stored as first index and length: lowest 5 and highest 9 give 5 and 5. A side without
        // indices gets the absent mark and length 0.
        group.boneRanges[2 * side] = low[side];
        group.boneRanges[2 * side + 1] = low[side] == kNone ? 0 : high[side] - low[side] + 1;
      }
  }
  // Kind-1 groups mirror the kind-0 group at the same position through their twin bytes.
  u32 position1 = 0;
  for (u32 g = 0; g < table.count; ++g) {
    S_MODEL_MESH_GROUP& group = *table.groups[g];
    if (group.kind != 1) continue;
    const S_MODEL_MESH_GROUP* partner = nullptr;
    // Finds the kind-0 group with the same rank among its kind. For kinds 0, 1, 0, 1 the last
    // group is the second of kind 1 and gets the third group, the second of kind 0.
    for (u32 h = 0, position0 = 0; h < table.count && !partner; ++h)
      if (table.groups[h]->kind == 0 && position0++ == position1) partner = table.groups[h];
    ++position1;
    // Without a partner the total and the palette starts remain zero.
    if (!partner) continue;
    group.paletteTotal = partner->paletteTotal;
    for (u32 i = 0; i < group.MeshCount(); ++i) {
      S_MODEL_MESH& mesh = *group.Meshes()[i];
      // A twin beyond the partner's meshes leaves the start at zero.
      if (mesh.twin < partner->MeshCount()) mesh.paletteStart = partner->Meshes()[mesh.twin]->paletteStart;
    }
  }
}

bool CModelDataLoader::Finish() {
  // Must come first: the steps below use the group and submesh indices without testing them.
  if (!Validate()) return false;
  for (u32 g = 0; m->m_meshGroups && g < m->m_meshGroups->count; ++g) {
    S_MODEL_MESH_GROUP& group = *m->m_meshGroups->groups[g];
    // Skeletons may arrive after the geometry chunk, so the index becomes a pointer only now. A
    // group without a skeleton keeps null pointers.
    if (group.skeletonIndex != kNone) {
      group.skeleton = m->m_skeletons.items[group.skeletonIndex];
      group.bones = group.skeleton->bones;
    }
  }
  if (m->m_meshGroups) AssignPaletteStarts();
  return true;
}

CModelData* CModelData::Load(IInputStream* stream, CDX11GraphicsDevice* device, IMemoryAllocator* allocator,
                             ICreateModelDataCallBack* callback) {
  // Lives on the stack for the duration of the load, which is enough because the loader is gone
  // before Load returns.
  ICreateModelDataCallBack defaultCallback;
  if (!callback) callback = &defaultCallback;
  allocator = ResolveAllocator(allocator);
  if (!stream || !allocator) return nullptr;
  auto read = [stream](void* to, u64 bytes) { return stream->Read(to, 0, bytes) == bytes; };

  u8 fileHead[sizeof(S_MODEL_FILE_HEADER)];
  if (!read(fileHead, sizeof fileHead)) return nullptr;
  const u32 headerSize = LoadModelU32(fileHead + offsetof(S_MODEL_FILE_HEADER, headerSize));
  if (LoadModelU32(fileHead) != kModelFileMagic ||
      !IsModelFileVersion(LoadModelU32(fileHead + offsetof(S_MODEL_FILE_HEADER, version))) ||
      headerSize < sizeof fileHead)
    return nullptr;
  // A header longer than the known struct is accepted and its remainder skipped.
  const u64 padding = headerSize - sizeof fileHead;
  if (stream->Skip(padding) != padding) return nullptr;
  const i32 chunks = static_cast<i32>(LoadModelU32(fileHead + offsetof(S_MODEL_FILE_HEADER, chunkCount)));

  u8 chunkHead[sizeof(S_MODEL_CHUNK_HEADER)];
  // The counts must come first, because the block size depends on them and the block cannot grow
  // later.
  if (!read(chunkHead, sizeof chunkHead) || LoadModelU32(chunkHead) != kChunkFileInfo) return nullptr;
  const u32 infoVersion = LoadModelU32(chunkHead + 4);
  const u32 infoSize = LoadModelU32(chunkHead + 8);
  // Older versions store fewer counts: 128 bytes are 32 words. The missing ones stay zero in
  // infoBody, so BlockSize reserves nothing for the records they would count.
  const u32 infoBytes = infoVersion == ModelFourCC("0200")   ? 128
                        : infoVersion == ModelFourCC("1200") ? 132
                        : infoVersion == ModelFourCC("2200") ? 148
                                                             : 4 * kFileInfoWordCount;
  if (infoSize < sizeof chunkHead + infoBytes) return nullptr;
  u8 infoBody[4 * kFileInfoWordCount] = {};
  if (!read(infoBody, infoBytes)) return nullptr;
  const u64 infoRest = infoSize - sizeof chunkHead - infoBytes;
  if (stream->Skip(infoRest) != infoRest) return nullptr;
  u32 words[kFileInfoWordCount];
  for (u32 i = 0; i < kFileInfoWordCount; ++i) words[i] = LoadModelU32(infoBody + 4 * i);

  const u64 size = BlockSize(words);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagScene);
  // Zeroing is relied on throughout: unread fields, null array pointers and empty tables all come
  // from it.
  u8* block = static_cast<u8*>(allocator->AllocAlignedZeroed(size, kCarveAlign, &info));
  if (!block) return nullptr;
  // The object sits at the start of the block, so freeing its address in Destroy frees the tables
  // too.
  CModelData* model = new (block) CModelData();
  // The caller receives this first reference.
  model->m_refCount = 1;
  model->m_allocator = allocator;
  CModelDataLoader loader(model, CCarver(block + RoundUp(sizeof(CModelData), kCarveAlign), block + size), device,
                          callback);
  // Starts at 1 because the chunk count includes the file info chunk already read.
  for (i32 c = 1; c < chunks; ++c) {
    S_MODEL_CHUNK_HEADER header;
    if (!read(chunkHead, sizeof chunkHead)) {
      // Runs the destructor, which releases the device streams and declarations made so far, and
      // then frees the block.
      model->Destroy();
      return nullptr;
    }
    header.magic = LoadModelU32(chunkHead);
    header.version = LoadModelU32(chunkHead + 4);
    header.size = LoadModelU32(chunkHead + 8);
    if (!loader.Chunk(stream, header)) {
      model->Destroy();
      return nullptr;
    }
  }
  if (!loader.Finish()) {
    model->Destroy();
    return nullptr;
  }
  return model;
}

// ---- creation, clones and release -----------------------------------------------------------------------

CModelData* CModelData::Create(IMemoryAllocator* allocator) {
  allocator = ResolveAllocator(allocator);
  if (!allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagScene);
  void* memory = allocator->AllocAlignedZeroed(sizeof(CModelData), kCarveAlign, &info);
  if (!memory) return nullptr;
  CModelData* model = new (memory) CModelData();
  model->m_refCount = 1;
  model->m_allocator = allocator;
  // Gives an empty model one palette with a single zero entry in static memory. Clone replaces it
  // with the source's table.
  model->m_jointPalettes = {1, g_defaultPaletteTable};
  return model;
}

// Makes a shallow copy: the table headers are copied and the records stay in the source's block.
// Derived data and owned layouts are not carried over. Returns null for a null source or when the
// allocation fails.
CModelData* CModelData::Clone(CModelData* source) {
  if (!source) return nullptr;
  CModelData* clone = Create(source->m_allocator);
  if (!clone) return nullptr;
  clone->m_meshGroups = source->m_meshGroups;
  clone->m_indexBuffers = source->m_indexBuffers;
  clone->m_vertexBuffers = source->m_vertexBuffers;
  // The destructor releases one reference per entry for clones as well, so the clone must take its
  // own here.
  for (S_MODEL_INDEX_BUFFER& b : clone->m_indexBuffers)
    if (b.stream) AddResourceRef(b.stream);
  for (S_MODEL_VERTEX_BUFFER& b : clone->m_vertexBuffers)
    if (b.stream) AddResourceRef(b.stream);
  clone->m_vertexLayouts = source->m_vertexLayouts;
  for (S_MODEL_VERTEX_LAYOUT* layout : clone->m_vertexLayouts)
    if (layout->declaration) AddResourceRef(layout->declaration);
  clone->m_inverseBind = source->m_inverseBind;
  clone->m_jointPalettes = source->m_jointPalettes;
  clone->m_materials = source->m_materials;
  clone->m_parameterSets = source->m_parameterSets;
  clone->m_textureSets = source->m_textureSets;
  clone->m_submeshes = source->m_submeshes;
  clone->m_skeletons = source->m_skeletons;
  clone->m_collision = source->m_collision;
  clone->m_nodeSets = source->m_nodeSets;
  clone->m_nodeLinks = source->m_nodeLinks;
  clone->m_vertexNodeSets = source->m_vertexNodeSets;
  clone->m_softNodeSets = source->m_softNodeSets;
  clone->m_hair = source->m_hair;
  clone->m_extra = source->m_extra;
  clone->m_boundsMin = source->m_boundsMin;
  clone->m_boundsMax = source->m_boundsMax;
  clone->m_attached = source->m_attached;
  if (clone->m_attached) clone->m_attached->Acquire();
  // Keeps the source, and with it the memory of the shared tables, alive for as long as the clone
  // exists.
  AddResourceRef(source);
  clone->m_source = source;
  return clone;
}

// Acquires the new object before releasing the old one, so attaching the object already held
// cannot drop its last reference. Null detaches.
void CModelData::Attach(IAttachedObject* object) {
  if (object) object->Acquire();
  if (m_attached) m_attached->Release();
  m_attached = object;
}

CModelData::IDerivedData* CModelData::InstallDerivedData(std::unique_ptr<IDerivedData> made) const {
  IDerivedData* expected = nullptr;
  // The first caller to install wins. On success the model owns the object and deletes it in its
  // destructor; a later caller's object is deleted with its unique_ptr, and that caller gets the
  // one already installed. The ordering makes the winner's contents visible to the loser.
  if (m_derived.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return made.release();
  return expected;
}

CModelData::~CModelData() {
  // Relaxed order is enough here because no other thread may still be using the model when it is
  // destroyed.
  delete m_derived.load(std::memory_order_relaxed);
  // A clone's tables are its source's: drop the references, leave the entries.
  for (S_MODEL_INDEX_BUFFER& entry : m_indexBuffers)
    if (entry.stream) ReleaseResourceRef(entry.stream);
  for (S_MODEL_VERTEX_BUFFER& entry : m_vertexBuffers)
    if (entry.stream) ReleaseResourceRef(entry.stream);
  for (S_MODEL_VERTEX_LAYOUT* layout : m_vertexLayouts)
    if (layout && layout->declaration) ReleaseResourceRef(layout->declaration);
  if (m_ownedLayouts) FreeVertexLayouts(m_ownedLayouts);
  if (m_attached) m_attached->Release();
  // Must stay last: the loops above read entries that, for a clone, lie in the source's block, and
  // this release may free it.
  if (m_source) ReleaseResourceRef(m_source);
}

// Takes ownership of the table and frees the one held before. Passing the current table again is
// harmless, and null just drops it.
void CModelData::SetOwnedVertexLayouts(S_MODEL_LAYOUT_TABLE* layouts) {
  if (m_ownedLayouts && m_ownedLayouts != layouts) FreeVertexLayouts(m_ownedLayouts);
  m_ownedLayouts = layouts;
}

// Copies the layouts into one block of its own, with declarations extended by `extra`. The block
// holds the table header, the pointers and the layouts in that order. The caller owns the result
// and passes it to FreeVertexLayouts or SetOwnedVertexLayouts.
S_MODEL_LAYOUT_TABLE* CloneVertexLayouts(const TModelTable<S_MODEL_VERTEX_LAYOUT*>& layouts, IMemoryAllocator* allocator,
                                         const S_VERTEX_ELEMENT* extra, u32 extraCount) {
  allocator = ResolveAllocator(allocator);
  CDX11GraphicsDevice* device = GetGraphicsDevice();
  if (!allocator || !device) return nullptr;
  u64 size = sizeof(S_MODEL_LAYOUT_TABLE) + u64{layouts.count} * sizeof(void*);
  for (const S_MODEL_VERTEX_LAYOUT* layout : layouts)
    size += RoundUp(sizeof(S_MODEL_VERTEX_LAYOUT) + 4 * u64{layout->bufferCount}, alignof(S_MODEL_VERTEX_LAYOUT));
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagScene);
  auto* copy = static_cast<S_MODEL_LAYOUT_TABLE*>(allocator->AllocAlignedZeroed(size, kCarveAlign, &info));
  if (!copy) return nullptr;
  copy->allocator = allocator;
  copy->table.items = reinterpret_cast<S_MODEL_VERTEX_LAYOUT**>(copy + 1);
  u8* at = reinterpret_cast<u8*>(copy->table.items + layouts.count);
  for (const S_MODEL_VERTEX_LAYOUT* layout : layouts) {
    auto* made = reinterpret_cast<S_MODEL_VERTEX_LAYOUT*>(at);
    // Must round exactly as in the size loop above, or the last layout would run past the block.
    at += RoundUp(sizeof(S_MODEL_VERTEX_LAYOUT) + 4 * u64{layout->bufferCount}, alignof(S_MODEL_VERTEX_LAYOUT));
    made->bufferCount = layout->bufferCount;
    std::memcpy(made->Buffers(), layout->Buffers(), 4 * u64{layout->bufferCount});
    made->declaration = device->CreateExtendedVertexDeclaration(layout->declaration, extra, extraCount);
    if (!made->declaration) {
      FreeVertexLayouts(copy);  // the layouts made so far
      return nullptr;
    }
    // The count rises only after a layout is complete, so FreeVertexLayouts can be called on a
    // partly filled copy.
    copy->table.items[copy->table.count++] = made;
  }
  return copy;
}

// Drops the declarations and frees the block with the allocator stored in it. The pointer must not
// be null.
void FreeVertexLayouts(S_MODEL_LAYOUT_TABLE* layouts) {
  for (S_MODEL_VERTEX_LAYOUT* layout : layouts->table)
    if (layout->declaration) ReleaseResourceRef(layout->declaration);
  layouts->allocator->Free(layouts);
}

// Returns a new set with the records of `set` followed by those of `extra` whose names are not yet
// present. Names and data are shared by pointer, so the memory behind both inputs must outlive the
// result.
S_MODEL_PARAMETER_SET* MergeParameterSet(const S_MODEL_PARAMETER_SET* set, IMemoryAllocator* allocator, u32 count,
                                         const S_MODEL_PARAMETER* extra) {
  allocator = ResolveAllocator(allocator);
  if (!set || !allocator) return nullptr;
  // At most 32 extra records are considered, and none when the pointer is null.
  count = extra ? std::min(count, 32u) : 0;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagScene);
  // Sized as if no extra record were a duplicate, so the loop below cannot overrun it.
  auto* merged = static_cast<S_MODEL_PARAMETER_SET*>(allocator->AllocAlignedZeroed(
      sizeof(S_MODEL_PARAMETER_SET) + (u64{set->count} + count) * sizeof(S_MODEL_PARAMETER), alignof(S_MODEL_PARAMETER),
      &info));
  if (!merged) return nullptr;
  const S_MODEL_PARAMETER* own = const_cast<S_MODEL_PARAMETER_SET*>(set)->Records();
  std::copy(own, own + set->count, merged->Records());
  merged->count = set->count;
  for (u32 i = 0; i < count; ++i) {
    const S_MODEL_PARAMETER& candidate = extra[i];
    // Taken anew on each pass because the count grows, which also filters duplicates within
    // `extra`: a, b merged with b, c, c gives a, b, c.
    const S_MODEL_PARAMETER* end = merged->Records() + merged->count;
    const S_MODEL_PARAMETER* begin = merged->Records();
    const bool held = std::any_of(begin, end, [&](const S_MODEL_PARAMETER& p) {
      // The stored lengths must match as well, so equal text with different stored lengths counts
      // as two names.
      return p.nameLength == candidate.nameLength && std::strcmp(p.name, candidate.name) == 0;
    });
    if (!held) merged->Records()[merged->count++] = candidate;
  }
  return merged;
}

void CModelData::Destroy() {
  // Read before the destructor runs, since the members may not be used afterwards.
  IMemoryAllocator* allocator = m_allocator;
  this->~CModelData();
  allocator->Free(this);  // a loaded model's object starts its block
}

// Releases the streams but keeps the count and the records. The null pointers stop the destructor,
// which walks the same table, from releasing them again.
void ReleaseStreamTable(TModelTable<S_MODEL_INDEX_BUFFER>* table) {
  for (S_MODEL_INDEX_BUFFER& entry : *table)
    if (entry.stream) {
      ReleaseResourceRef(entry.stream);
      entry.stream = nullptr;
    }
}

void ReleaseStreamTable(TModelTable<S_MODEL_VERTEX_BUFFER>* table) {
  for (S_MODEL_VERTEX_BUFFER& entry : *table)
    if (entry.stream) {
      ReleaseResourceRef(entry.stream);
      entry.stream = nullptr;
    }
}

// ---- name registry --------------------------------------------------------------------------------------

bool EnableModelNameRegistry(bool enable, u32 capacity, IMemoryAllocator* allocator) {
  plat::CriticalSectionLock lock(GetResourceLock());
  // Switching off succeeds even when the registry is already off. Names returned earlier by
  // FindModelName point into the freed memory and must not be used after this.
  if (!enable) {
    if (g_nameRegistry) g_nameRegistry->allocator->Free(g_nameRegistry);
    g_nameRegistry = nullptr;
    return true;
  }
  // A second enable is refused, so the names collected and the capacity stay as they are.
  if (g_nameRegistry) return false;
  allocator = ResolveAllocator(allocator);
  if (!allocator) return false;
  // A capacity of zero becomes one.
  capacity = std::max(capacity, 1u);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagScene);
  auto* registry = static_cast<S_MODEL_NAME_REGISTRY*>(
      allocator->AllocZeroed(sizeof(S_MODEL_NAME_REGISTRY) + u64{capacity} * sizeof(S_MODEL_NAME_ENTRY), &info));
  if (!registry) return false;
  registry->allocator = allocator;
  registry->capacity = capacity;
  // Published last, after the fields are set, and still under the lock that readers take.
  g_nameRegistry = registry;
  return true;
}

// Returns the stored name, possibly cut to 31 characters, or null when the hash is unknown or the
// registry is off. The text stays owned by the registry and is valid until it is switched off.
const char* FindModelName(u32 hash) {
  plat::CriticalSectionLock lock(GetResourceLock());
  if (!g_nameRegistry) return nullptr;
  for (u32 i = 0; i < g_nameRegistry->count; ++i)
    if (g_nameRegistry->Entries()[i].hash == hash) return g_nameRegistry->Entries()[i].name;
  return nullptr;
}

}  // namespace orgl
