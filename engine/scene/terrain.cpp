// Loading "VFRV" terrain files: the tables, one allocation sized from the
// count table, the records in file order, the quadtree linked by pointers,
// every index between tables checked, then the device objects.
#include "engine/scene/terrain.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/core/byte_order.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/core/system.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/format.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"

namespace orgl {

// While this is null, a terrain file that announces a height-map block fails to load; files
// without one load as usual.
CreateTerrainCollisionFn g_CreateTerrainCollisionHook = nullptr;

namespace {

const S_ALLOCATION_INFO kTerrainAllocInfo = AllocInfo(kAllocTagTerrain);

// A request for zero bytes succeeds without touching the stream, so a table whose count is 0 needs
// no special case in the callers.
bool ReadExact(IInputStream* stream, void* to, u64 bytes) { return bytes == 0 || stream->Read(to, 0, bytes) == bytes; }

u64 Align16(u64 n) { return (n + 15) & ~u64{15}; }

template <class T>
void Release(T*& resource) {
  // Clearing the pointer makes a second call harmless, and a member that was never filled is
  // simply skipped.
  if (resource) ReleaseResourceRef(resource);
  resource = nullptr;
}

// Depth-stencil formats whose depth offset is 875 x 2^-22; others take 1/65535.
constexpr u32 kCoarseDepthFormats[] = {5, 19, 31, 32, 74, 75, 78, 79, 108, 109};
constexpr u32 kCoarseDepthOffsetBits = 0x395AC000u;
// This is 2^-16 x (1 + 2^-16), the float nearest to 1/65535; the bit pattern keeps the value
// exact.
constexpr u32 kFineDepthOffsetBits = 0x37800080u;

// Node room: an inner node carries its four child links.
constexpr u32 kInnerNodeBytes = sizeof(S_TERRAIN_INNER_NODE);
// 40 bytes against 72 for an inner node. Both are multiples of 8, so any mix of the two keeps the
// child pointers at the same alignment as the first node.
constexpr u32 kLeafNodeBytes = sizeof(S_TERRAIN_NODE);

}  // namespace

// ---- default callback ----------------------------------------------------------------------

namespace {

// Reads `size` bytes into a new stream: through a temporary buffer when
// there is a temporary allocator, else straight into the locked stream.
template <class Stream, class Make>
bool ReadIntoNewStream(Stream** out, u32 size, IMemoryAllocator* temp, IInputStream* stream, Make make) {
  *out = nullptr;
  // Here the stream is made only after all bytes have arrived. The buffer is freed right after
  // `make` returns, whether or not the read worked, so `make` must be finished with the bytes by
  // then.
  if (temp) {
    void* buffer = temp->Alloc(size, &kTerrainAllocInfo);
    if (!buffer) return false;
    const bool read = ReadExact(stream, buffer, size);
    if (read) *out = make(buffer);
    temp->Free(buffer);
    return read && *out;
  }
  *out = make(nullptr);
  if (!*out) return false;
  void* to = (*out)->Lock(kLockDiscard);
  // On this failure and the later ones `*out` keeps the new stream. During a load that is the
  // terrain's own member, which ~CTerrain releases.
  if (!to) return false;
  const bool read = ReadExact(stream, to, size);
  // A short read leaves nothing worth copying into the stream (the size
  // comes from the file and may be far past its end).
  return (*out)->Unlock(read) && read;
}

}  // namespace

bool ICreateTerrainCallBack::CreateVertexStream(S_TERRAIN_VERTEX_STREAM* out, u32 size, IMemoryAllocator* temp,
                                                IInputStream* stream, CDX11GraphicsDevice* device) {
  out->offset = 0;
  return ReadIntoNewStream(&out->stream, size, temp, stream,
                           [&](const void* data) { return device->CreateVertexStream(data, size, 0); });
}

bool ICreateTerrainCallBack::CreateIndexStream(S_TERRAIN_INDEX_STREAM* out, u32 size, u32 indexFormat,
                                               IMemoryAllocator* temp, IInputStream* stream,
                                               CDX11GraphicsDevice* device) {
  out->offset = 0;
  return ReadIntoNewStream(&out->stream, size, temp, stream,
                           [&](const void* data) { return device->CreateIndexStream(data, size, indexFormat, 0); });
}

// ---- terrain ---------------------------------------------------------------------------------

CTerrain::~CTerrain() {
  // Only the separately created objects are released. The record tables lie in the same allocation
  // as the terrain and go with it in Destroy.
  Release(m_layerTextures);
  Release(m_parameterTextures);
  Release(m_collision);
  Release(m_declaration);
  Release(m_vertices.stream);
  Release(m_indices.stream);
}

void CTerrain::Destroy() {
  // The allocator is copied out first because the member may not be read once the destructor has
  // run. The destructor is virtual, so the derived part is torn down too, and freeing `this` frees
  // the whole block because the object sits at its start.
  IMemoryAllocator* allocator = m_allocator;
  this->~CTerrain();
  allocator->Free(this);
}

bool CTerrain::SetDepthOffsetForFormat(CDX11GraphicsDevice*) { return true; }

CBlendMapTerrain::~CBlendMapTerrain() {
  (void)SetShader(nullptr);
  SetSecondPassShader(nullptr);
  Release(m_chunkTextures);
  Release(m_detailTextures);
}

// Format 19 is in the list and gives 875 x 2^-22, about 0.000209; format 20 is not and gives about
// 0.0000153.
f32 CBlendMapTerrain::DepthOffsetForFormat(u32 depthFormat) {
  u32 bits = kFineDepthOffsetBits;
  for (u32 format : kCoarseDepthFormats)
    if (format == depthFormat) bits = kCoarseDepthOffsetBits;
  f32 offset;
  std::memcpy(&offset, &bits, 4);
  return offset;
}

bool CBlendMapTerrain::SetDepthOffsetForFormat(CDX11GraphicsDevice* device) {
  if (!CTerrain::SetDepthOffsetForFormat(device)) return false;
  m_depthOffset = DepthOffsetForFormat(device->GetDepthFormat());
  // Bit 0 tells users of GetFlags that m_depthOffset holds a real value, so it is set only after
  // the value is stored.
  m_flags |= 1;
  return true;
}

CBlendMapTerrain* CBlendMapTerrain::CreateBlendMapTerrain(IInputStream* stream, CDX11GraphicsDevice* device,
                                                          IMemoryAllocator* allocator, IMemoryAllocator* temp,
                                                          ICreateTerrainCallBack* callback) {
  // Without an engine system the allocator stays null, and the next test turns that into a failed
  // load.
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!stream || !device || !allocator) return nullptr;
  u8 head[8];
  if (!ReadExact(stream, head, 8) || LoadLe32(head) != kTerrainFileMagic) return nullptr;
  const u32 version = LoadLe32(head + 4);
  // The word is compared as one number, so values between the named versions, such as 0x30323530,
  // are accepted too.
  if (version < kTerrainVersionOldest || version > kTerrainVersionNewest) return nullptr;

  u32 extras[eTERRAIN_EXTRAS] = {};
  // The oldest version stores six entries. The seventh, for the parameter texture, then keeps its
  // zero and reads as an absent block.
  if (!ReadExact(stream, extras, version == kTerrainVersionOldest ? 24 : 28)) return nullptr;
  u32 counts[eTERRAIN_COUNTS] = {};
  const bool flagsWord = version > kTerrainVersionNoFlags;
  // Without a flags word the file starts at the layer count, so reading begins one slot later and
  // the flags stay 0, which also means no layer extension records.
  if (!ReadExact(stream, flagsWord ? counts : counts + 1, flagsWord ? 36 : 32)) return nullptr;

  const u64 layers = counts[eTERRAIN_LAYERS], infos = counts[eTERRAIN_CHUNK_INFOS];
  const u64 nodes = counts[eTERRAIN_NODES], leaves = counts[eTERRAIN_LEAVES];
  const u64 chunks = counts[eTERRAIN_CHUNKS], draws = counts[eTERRAIN_DRAWS];
  const bool hasExts = (counts[eTERRAIN_FLAGS] & 1) != 0;
  // This must come before the subtraction below, which would wrap around. With 5 nodes and 4
  // leaves the node area takes 1 x 72 + 4 x 40 = 232 bytes.
  if (leaves > nodes) return nullptr;
  const u64 innerRoom = (nodes - leaves) * kInnerNodeBytes;
  const u64 leafRoom = leaves * kLeafNodeBytes;

  // The offsets are computed in 64 bits because the counts are 32-bit values from the file. Only
  // the object's size is rounded up; the tables follow each other without padding, so each one's
  // alignment depends on the record sizes before it.
  const u64 objectBytes = Align16(sizeof(CBlendMapTerrain));
  const u64 layerAt = objectBytes;
  const u64 infoAt = layerAt + layers * sizeof(S_TERRAIN_LAYER);
  const u64 nodeAt = infoAt + infos * sizeof(S_TERRAIN_CHUNK_INFO);
  const u64 chunkAt = nodeAt + innerRoom + leafRoom;
  const u64 drawAt = chunkAt + chunks * sizeof(S_TERRAIN_CHUNK);
  const u64 extAt = drawAt + draws * sizeof(S_TERRAIN_DRAW);
  const u64 total = extAt + (hasExts ? layers * sizeof(S_TERRAIN_LAYER_EXT) : 0);
  // The zeroing matters: ReadNodes writes nothing for a missing child and relies on that link
  // being null already.
  u8* memory = static_cast<u8*>(allocator->AllocAlignedZeroed(total, 16, &kTerrainAllocInfo));
  if (!memory) return nullptr;

  auto* terrain = new (memory) CBlendMapTerrain();
  terrain->m_refCount = 1;
  terrain->m_allocator = allocator;
  std::memcpy(terrain->m_counts, counts, sizeof counts);
  terrain->m_layers = reinterpret_cast<S_TERRAIN_LAYER*>(memory + layerAt);
  terrain->m_chunkInfos = reinterpret_cast<S_TERRAIN_CHUNK_INFO*>(memory + infoAt);
  terrain->m_nodes = reinterpret_cast<S_TERRAIN_NODE*>(memory + nodeAt);
  terrain->m_chunks = reinterpret_cast<S_TERRAIN_CHUNK*>(memory + chunkAt);
  terrain->m_draws = reinterpret_cast<S_TERRAIN_DRAW*>(memory + drawAt);
  // The pointer doubles as the presence flag: ReadBlocks reads extension records only when it is
  // set.
  if (hasExts) terrain->m_layerExts = reinterpret_cast<S_TERRAIN_LAYER_EXT*>(memory + extAt);

  ICreateTerrainCallBack defaultCallback;
  if (!terrain->ReadBlocks(stream, device, temp, callback ? callback : &defaultCallback, extras, innerRoom,
                           leafRoom)) {
    // Members not reached yet are still null, so a load that stopped at any block can be undone by
    // the ordinary release.
    ReleaseOwnedResource(terrain);
    return nullptr;
  }
  return terrain;
}

bool CBlendMapTerrain::ReadBlocks(IInputStream* stream, CDX11GraphicsDevice* device, IMemoryAllocator* temp,
                                  ICreateTerrainCallBack* callback, const u32 extras[eTERRAIN_EXTRAS],
                                  u64 innerRoom, u64 leafRoom) {
  const u32* n = m_counts;
  S_TERRAIN_VERTEX_LAYOUT layout;
  // The order of these reads is the order of the blocks in the file, and the first failure skips
  // the rest.
  if (!ReadExact(stream, &m_desc, sizeof m_desc) || !ReadExact(stream, &layout, sizeof layout) ||
      !ReadExact(stream, m_layers, u64{n[eTERRAIN_LAYERS]} * sizeof(S_TERRAIN_LAYER)) ||
      (m_layerExts && !ReadExact(stream, m_layerExts, u64{n[eTERRAIN_LAYERS]} * sizeof(S_TERRAIN_LAYER_EXT))) ||
      !ReadExact(stream, m_chunkInfos, u64{n[eTERRAIN_CHUNK_INFOS]} * sizeof(S_TERRAIN_CHUNK_INFO)) ||
      !ReadNodes(stream, innerRoom, leafRoom))
    return false;
  // A chunk record is split in the file: its first 16 bytes, up to `flags`, come here, and the two
  // stream offsets follow after the draw records.
  for (u32 i = 0; i < n[eTERRAIN_CHUNKS]; ++i)
    if (!ReadExact(stream, &m_chunks[i], 16)) return false;
  if (!ReadExact(stream, m_draws, u64{n[eTERRAIN_DRAWS]} * sizeof(S_TERRAIN_DRAW))) return false;
  const u32 indexSize = m_desc.IndexSize();
  for (u32 i = 0; i < n[eTERRAIN_CHUNKS]; ++i) {
    u8 second[8];
    if (!ReadExact(stream, second, 8)) return false;
    const u32 vertexOffset = LoadLe32(second), indexOffset = LoadLe32(second + 4);
    if (vertexOffset > n[eTERRAIN_VERTEX_BYTES] || indexOffset > n[eTERRAIN_INDEX_BYTES]) return false;
    m_chunks[i].vertexOffset = vertexOffset;
    // The file gives bytes but the record holds an index number: with 2-byte indices, offset 600
    // becomes first index 300. The vertex offset stays in bytes.
    m_chunks[i].firstIndex = indexOffset / indexSize;
  }
  // More than three elements would read past the layout.
  if (layout.elementCount > 3 || !CheckRecords()) return false;

  S_VERTEX_ELEMENT elements[3];
  std::memcpy(elements, layout.elements, sizeof elements);
  m_declaration = device->CreateVertexDeclaration(elements, layout.elementCount);
  if (!m_declaration) return false;
  m_stride = layout.stride;
  // With no vertex bytes the callback is not called and the stream stays null; the index data
  // below is treated the same way.
  if (n[eTERRAIN_VERTEX_BYTES] &&
      !callback->CreateVertexStream(&m_vertices, n[eTERRAIN_VERTEX_BYTES], temp, stream, device))
    return false;
  if (n[eTERRAIN_INDEX_BYTES] &&
      !callback->CreateIndexStream(&m_indices, n[eTERRAIN_INDEX_BYTES], indexSize == 2 ? kIndex16 : kIndex32, temp,
                                   stream, device))
    return false;

  // The array order must match both the order of the blocks in the file and the consecutive extras
  // entries, which are indexed with the same `k`.
  CDX11TexContext** textures[] = {&m_layerTextures, &m_chunkTextures, &m_detailTextures};
  for (u32 k = 0; k < 3; ++k)
    if (extras[eTERRAIN_EXTRA_LAYER_TEXTURE + k] && !(*textures[k] = device->CreateTextureFromStream(stream)))
      return false;
  // The block sizes only say whether a block is there: without a reader for
  // the height map its end cannot be found, so the file is refused.
  if (extras[eTERRAIN_EXTRA_HEIGHT_MAP]) {
    if (!g_CreateTerrainCollisionHook) return false;
    // The hook has to consume its block exactly, since the parameter texture is read from wherever
    // it leaves the stream.
    m_collision = g_CreateTerrainCollisionHook(stream, m_allocator);
    if (!m_collision) return false;
  }
  if (extras[eTERRAIN_EXTRA_PARAMETER_TEXTURE] && !(m_parameterTextures = device->CreateTextureFromStream(stream)))
    return false;
  return SetDepthOffsetForFormat(device);
}

// Works in two passes, because a child may come later in the file than its parent: the first
// places the nodes and notes each address, the second turns the child indices into pointers.
bool CBlendMapTerrain::ReadNodes(IInputStream* stream, u64 innerRoom, u64 leafRoom) {
  const u32 count = m_counts[eTERRAIN_NODES];
  if (count == 0) return true;
  // The file's index of every node, and whether some node names it as a child.
  const u64 tableBytes = u64{count} * (sizeof(S_TERRAIN_NODE*) + 1);
  // One block holds both arrays: for 10 nodes, 80 bytes of pointers and then 10 marker bytes.
  auto* table = static_cast<S_TERRAIN_NODE**>(m_allocator->AllocZeroed(tableBytes, &kTerrainAllocInfo));
  if (!table) return false;
  u8* named = reinterpret_cast<u8*>(table + count);
  u8* cursor = reinterpret_cast<u8*>(m_nodes);
  const u8* const end = cursor + innerRoom + leafRoom;
  u64 innerUsed = 0, leafUsed = 0;
  bool ok = true;
  for (u32 i = 0; ok && i < count; ++i) {
    auto* node = reinterpret_cast<S_TERRAIN_NODE*>(cursor);
    u32 words[9];
    // The common 40 bytes are read in place before the kind of node is known, so the room for the
    // smaller kind is tested first.
    ok = cursor + sizeof(S_TERRAIN_NODE) <= end && ReadExact(stream, node, sizeof(S_TERRAIN_NODE));
    if (!ok) break;
    // Room is checked per node, before anything is written past it.
    if (node->IsInner()) {
      innerUsed += kInnerNodeBytes;
      // The file has 36 more bytes for an inner node and 20 for a leaf. The first five words are
      // read only to move the stream on; words 5 to 8 are the children.
      ok = innerUsed <= innerRoom && ReadExact(stream, words, 36);
    } else {
      leafUsed += kLeafNodeBytes;
      ok = leafUsed <= leafRoom && ReadExact(stream, words, 20);
    }
    if (!ok) break;
    table[i] = node;
    if (node->IsInner()) {
      auto* inner = static_cast<S_TERRAIN_INNER_NODE*>(node);
      for (u32 k = 0; k < 4; ++k) {
        const i32 child = static_cast<i32>(words[5 + k]);
        // Every node but the root has at most one parent: the links form a
        // tree, which the walk can never loop in.
        if (child == -1) continue;
        // Index 0 is refused because the root can be nobody's child, and a marked index because it
        // already has a parent.
        ok = ok && child > 0 && static_cast<u32>(child) < count && !named[child];
        if (ok) named[child] = 1;
        // Until the second pass the link holds the file index plus one, so that 0 can mean no
        // child: child 3 is stored as 4 and later becomes table[3].
        inner->children[k] = reinterpret_cast<S_TERRAIN_NODE*>(static_cast<uintptr_t>(child) + 1);
      }
      cursor += kInnerNodeBytes;
    } else {
      cursor += kLeafNodeBytes;
    }
  }
  // With the node total fixed, an exact leaf count makes the inner count exact as well. The nodes
  // then end precisely at m_chunks, which the walk in CheckRecords needs in order to stop.
  ok = ok && leafUsed == leafRoom;
  if (ok)
    for (u32 i = 0; i < count; ++i)
      if (table[i]->IsInner())
        for (S_TERRAIN_NODE*& child : static_cast<S_TERRAIN_INNER_NODE*>(table[i])->children)
          child = child ? table[reinterpret_cast<uintptr_t>(child) - 1] : nullptr;
  // Reached after success and failure alike, so the loop above must leave through `ok` and not by
  // returning.
  m_allocator->Free(table);
  return ok;
}

bool CBlendMapTerrain::CheckRecords() const {
  const u32* n = m_counts;
  // Nodes differ in size, so the walk steps by each node's kind instead of by array index. With no
  // nodes both pointers are equal and nothing runs.
  for (const S_TERRAIN_NODE* node = m_nodes; node != reinterpret_cast<const S_TERRAIN_NODE*>(m_chunks);) {
    if (node->HasGeometry() && (node->chunk < 0 || static_cast<u32>(node->chunk) >= n[eTERRAIN_CHUNKS])) return false;
    node = reinterpret_cast<const S_TERRAIN_NODE*>(reinterpret_cast<const u8*>(node) +
                                                   (node->IsInner() ? kInnerNodeBytes : kLeafNodeBytes));
  }
  for (u32 i = 0; i < n[eTERRAIN_CHUNKS]; ++i) {
    const S_TERRAIN_CHUNK& c = m_chunks[i];
    if (c.info < 0 || static_cast<u32>(c.info) >= n[eTERRAIN_CHUNK_INFOS]) return false;
    // The sum is taken in 64 bits; in 32 bits a first draw of 0xFFFFFFFF plus an end of 1 would
    // wrap to 0 and pass.
    if (u64{c.firstDraw} + c.end > n[eTERRAIN_DRAWS]) return false;
    if (c.layeredEnd > c.end || c.morph1End > c.end || c.morph2End > c.end) return false;
  }
  for (u32 i = 0; i < n[eTERRAIN_DRAWS]; ++i) {
    const S_TERRAIN_DRAW& d = m_draws[i];
    // This limit comes first because the loop below uses the count to index `layers`.
    if (d.layerCount > 3) return false;
    for (u32 k = 0; k < d.layerCount; ++k)
      if (d.layers[k] >= n[eTERRAIN_LAYERS]) return false;
  }
  return true;
}

}  // namespace orgl
