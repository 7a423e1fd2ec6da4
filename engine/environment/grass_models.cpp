// Grass models, palettes and the pooled instance streams.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "engine/core/memory.h"
#include "engine/core/system.h"
#include "engine/environment/choppy_water_tile.h"
#include "engine/environment/grass_instancing.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/format.h"
#include "engine/gfx/tex_context.h"

namespace orgl::grass {

namespace {

// Gives back a zeroed, constructed object with one reference owned by the caller, or null when
// there is no allocator or no memory. The allocator is stored in the object because
// FreeGrassObject must return the memory to the same one.
template <class T>
T* NewGrassObject(IMemoryAllocator* allocator) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEnvironment);
  void* memory = allocator->AllocAlignedZeroed(sizeof(T), 16, &info);
  if (!memory) return nullptr;
  T* object = new (memory) T();
  object->m_allocator = allocator;
  object->m_refCount = 1;
  return object;
}

template <class T>
void FreeGrassObject(T* object) {
  // Read before the destructor runs, since the object's members may not be used afterwards.
  IMemoryAllocator* allocator = object->m_allocator;
  object->~T();
  allocator->Free(object);
}

// Palette entries keep their parameters as u32, so floats are stored by bit pattern: 1.0f becomes
// 0x3F800000. memcpy does this without breaking the aliasing rules.
u32 GrassFloatBits(f32 value) {
  u32 bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// Instance elements on stream 1 with the description's semantics.
void GrassInstanceElements(S_VERTEX_ELEMENT (&out)[4], bool mesh, const u32 (&semantics)[4][2]) {
  // Cards: position, fade distance, atlas offset, size and attribute;
  // meshes: three matrix rows and the fade-distance vector.
  static constexpr u16 kCardOffsets[4] = {0, 16, 24, 12};
  // The type code is one less than the number of floats: three for the position, two for the atlas
  // offset, three for size and attribute, one for the fade distance.
  static constexpr u8 kCardTypes[4] = {2, 1, 2, 0};
  for (u32 i = 0; i < 4; ++i) {
    out[i].stream = 1;
    // Mesh elements are four floats each at offsets 0, 16, 32 and 48, a record of 64 bytes.
    out[i].offset = mesh ? u16(16 * i) : kCardOffsets[i];
    out[i].type = mesh ? 3 : kCardTypes[i];
    out[i].method = 0;
    // The semantics follow the order of the offset table, not offset order, so they must be
    // assigned before the swaps below, which move whole elements.
    out[i].usage = u8(semantics[i][0]);
    out[i].usageIndex = u8(semantics[i][1]);
  }
  if (!mesh) {
    // Declared in offset order: position, fade, atlas, size.
    std::swap(out[1], out[3]);
    // Offsets go from 0, 16, 24, 12 to 0, 12, 24, 16 with the first swap and to 0, 12, 16, 24 with
    // this one.
    std::swap(out[2], out[3]);
  }
}

}  // namespace

// The four parameters hold atlas row, atlas column, width and height, the last two as float bits.
// Mesh entries use the same slots differently, so they can only be read knowing the kind of model.
S_INST_PALETTE_ENTRY S_INST_PALETTE_ENTRY::Card(u8 model, f32 density, u32 atlasRow, u32 atlasColumn, f32 width,
                                                f32 height, f32 widthVariation, f32 heightVariation) {
  return {model, widthVariation, heightVariation, density, GrassFloatBits(1.0f),
          {atlasRow, atlasColumn, GrassFloatBits(width), GrassFloatBits(height)}};
}

// Here width and height come first, and the two extras pass through as plain integers.
S_INST_PALETTE_ENTRY S_INST_PALETTE_ENTRY::Mesh(u8 model, f32 density, f32 width, f32 height, u32 extra0, u32 extra1,
                                                f32 widthVariation, f32 heightVariation) {
  return {model, widthVariation, heightVariation, density, GrassFloatBits(1.0f),
          {GrassFloatBits(width), GrassFloatBits(height), extra0, extra1}};
}

// ---- models -----------------------------------------------------------------------------------------------

CGrassModel::~CGrassModel() {
  // The pointers are tested because the Create functions also destroy models that are only partly
  // filled.
  if (m_texture) ReleaseResourceRef(m_texture);
  if (m_declaration) ReleaseResourceRef(m_declaration);
  for (S_LEVEL& level : m_levels) {
    if (level.indices) ReleaseResourceRef(level.indices);
    if (level.vertices) ReleaseResourceRef(level.vertices);
  }
}

// Destroys at once without looking at the reference count, and is valid only for objects made by
// NewGrassObject.
void CGrassModel::Destroy() { FreeGrassObject(this); }

CGrassModel* CGrassModel::CreateCard(IMemoryAllocator* allocator, CDX11GraphicsDevice* device, u32 atlasRows,
                                     u32 atlasColumns, u32 shape, const S_TEXTURE_STAGE_LIST& description, u32 blend,
                                     const f32* bounds, CDX11TexContext* texture, const u32 (&semantics)[4][2]) {
  // The atlas counts are divisors for the texture coordinates below, so zero is refused here.
  if (!device || !texture || atlasRows == 0 || atlasColumns == 0) return nullptr;
  CGrassModel* model = NewGrassObject<CGrassModel>(allocator);
  if (!model) return nullptr;
  // The model holds its own reference, which the destructor gives back; the caller keeps the one
  // it had.
  AddResourceRef(texture);
  model->m_texture = texture;
  model->m_atlasRows = atlasRows;
  model->m_atlasColumns = atlasColumns;
  model->m_blend = blend;
  model->m_description = description;
  model->m_topology = 3;
  model->m_bytes = kCardModelBytes;
  if (bounds) std::memcpy(model->m_bounds, bounds, sizeof model->m_bounds);

  struct S_CARD_VERTEX {
    f32 position[4];
    f32 corner[3];
    f32 normal[3];
    f32 second[3];
    f32 uv[2];
    u32 colour;
  };
  // The byte offsets in the element list below are written by hand and rely on this layout: 15
  // floats and a colour, with no padding.
  static_assert(sizeof(S_CARD_VERTEX) == kCardVertexBytes);
  static constexpr f32 kHalfRoot3 = 0.866f, kRoot2 = 0.7071f;
  S_CARD_VERTEX vertices[4];
  for (u32 i = 0; i < 4; ++i) {
    // Bit 0 of the index picks the right side and bit 1 the top, giving (-1, 0), (1, 0), (-1, 1)
    // and (1, 1).
    const f32 x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : 0.0f;
    S_CARD_VERTEX& v = vertices[i];
    // The position is the same for all four vertices; the corner tells them apart. Texture
    // coordinates span one atlas cell, with v growing downwards: in a 2 x 2 atlas the bottom right
    // is (0.5, 0.5) and the top left (0, 0).
    v = {{0, 0, 0, 1}, {x, y, 0}, {0, 1, 0}, {0, 1, 0}, {(i & 1) ? 1.0f / f32(atlasColumns) : 0.0f, (i & 2) ? 0.0f : 1.0f / f32(atlasRows)}, 0xFFFFFFFFu};
    // Shape 0 keeps the upward normal. Shape 1 leans the normals out to each side at about unit
    // length (0.75 + 0.25), and any other value tilts them all halfway between y and z.
    if (shape == 1) {
      v.normal[0] = (i & 1) ? kHalfRoot3 : -kHalfRoot3;
      v.normal[1] = 0.5f;
    } else if (shape != 0) {
      v.normal[1] = kRoot2;
      v.normal[2] = kRoot2;
    }
  }
  // Two triangles sharing the diagonal from 0 to 3, wound the same way.
  static constexpr u32 kIndices[6] = {0, 2, 3, 3, 1, 0};
  S_VERTEX_ELEMENT elements[10] = {
      {0, 0, 3, 0, 0, 0},   // position
      {0, 16, 2, 0, 5, 1},  // corner
      {0, 28, 2, 0, 3, 0},  // normal
      {0, 40, 2, 0, 6, 0},  // second direction
      {0, 52, 1, 0, 5, 0},  // texture coordinates
      {0, 60, 13, 0, 10, 0},  // colour
  };
  S_VERTEX_ELEMENT instance[4];
  GrassInstanceElements(instance, false, semantics);
  // Slots 6 to 9 were left empty for the instance elements, which makes ten in total.
  std::copy(std::begin(instance), std::end(instance), elements + 6);
  model->m_levels[0].vertices = device->CreateVertexStream(vertices, sizeof vertices, 0);
  model->m_levels[0].indices = device->CreateIndexStream(kIndices, sizeof kIndices, kIndex32, 0);
  model->m_levels[0].stride = kCardVertexBytes;
  model->m_declaration = device->CreateVertexDeclaration(elements, 10);
  // Checked once after all three calls; Destroy releases whichever of them succeeded.
  if (!model->m_levels[0].vertices || !model->m_levels[0].indices || !model->m_declaration) {
    model->Destroy();
    return nullptr;
  }
  return model;
}

CGrassModel* CGrassModel::CreateMesh(IMemoryAllocator* allocator, CDX11GraphicsDevice* device,
                                     const S_GRASS_MESH* level0, const S_GRASS_MESH* level1,
                                     const S_GRASS_MESH* level2, const S_TEXTURE_STAGE_LIST& description, u32 blend,
                                     CDX11TexContext* texture, const u32 (&semantics)[4][2]) {
  const auto single = [](const S_GRASS_MESH* m) {
    return m->partCount == 1 && m->vertexStreamCount == 1 && m->indexStreamCount == 1 && m->vertexStream &&
           m->indexStream && m->declaration;
  };
  // Levels 0 and 2 must consist of a single part with single streams when given, while level 1
  // needs only its two streams. Levels 1 and 2 may be null and then stay empty in the model.
  if (!device || !texture || !level0 || !single(level0) || (level2 && !single(level2)) ||
      (level1 && (!level1->vertexStream || !level1->indexStream)))
    return nullptr;
  CGrassModel* model = NewGrassObject<CGrassModel>(allocator);
  if (!model) return nullptr;
  AddResourceRef(texture);
  model->m_texture = texture;
  model->m_blend = blend;
  model->m_description = description;
  model->m_topology = level0->topology;
  model->m_mesh = 1;
  std::memcpy(model->m_bounds, level0->bounds, sizeof model->m_bounds);
  const S_GRASS_MESH* levels[3] = {level0, level1, level2};
  for (u32 i = 0; i < 3; ++i)
    if (levels[i]) {
      AddResourceRef(levels[i]->indexStream);
      AddResourceRef(levels[i]->vertexStream);
      model->m_levels[i] = {levels[i]->indexStream, levels[i]->vertexStream, levels[i]->vertexStride};
    }
  S_VERTEX_ELEMENT instance[4];
  GrassInstanceElements(instance, true, semantics);
  // One declaration serves the whole model and is extended from level 0, so the other levels must
  // use the same vertex layout.
  model->m_declaration = device->CreateExtendedVertexDeclaration(level0->declaration, instance, 4);
  if (!model->m_declaration) {
    model->Destroy();
    return nullptr;
  }
  return model;
}

// ---- palettes ---------------------------------------------------------------------------------------------

CInstPalette* CInstPalette::Create(IMemoryAllocator* allocator, const S_INST_PALETTE_ENTRY* entries, u32 count) {
  // The upper limit protects the fixed entry array that the copy below fills.
  if (!entries || count == 0 || count > kMaxPaletteEntries) return nullptr;
  CInstPalette* palette = NewGrassObject<CInstPalette>(allocator);
  if (!palette) return nullptr;
  std::copy(entries, entries + count, palette->m_entries);
  palette->m_count = count;
  return palette;
}

void CInstPalette::Destroy() { FreeGrassObject(this); }

// ---- stream container -------------------------------------------------------------------------------------

CVertexStreamContainer* CVertexStreamContainer::Create(IMemoryAllocator* allocator, CDX11GraphicsDevice* device,
                                                       u32 rows, u32 columns, u32 budget, u32 mode) {
  // The product is tested in 64 bits so that rows * columns below cannot wrap in 32.
  if (!device || rows == 0 || mode > eBUILD_MEMORY || u64{rows} * columns > 0xFFFFFFFu) return nullptr;
  CVertexStreamContainer* container = NewGrassObject<CVertexStreamContainer>(allocator);
  if (!container) return nullptr;
  container->m_device = device;
  container->m_rows = rows;
  container->m_columns = columns;
  container->m_budget = budget;
  container->m_mode = mode;
  if (!container->m_entries.Init(container->m_allocator, rows * columns, S_STREAM_ENTRY{nullptr, 0, 0, eSTREAM_FREE, 0})) {
    container->Destroy();
    return nullptr;
  }
  return container;
}

CVertexStreamContainer::~CVertexStreamContainer() {
  // Frees buffers in any state, even those in use. Detached ones are not touched, as their entry
  // no longer points to them.
  for (u32 i = 0; i < m_entries.Size(); ++i) FreeBuffer(&m_entries[i]);
}

void CVertexStreamContainer::Destroy() { FreeGrassObject(this); }

// The mode decides what the buffer is: allocator memory or a counted vertex stream. Byte totals
// and the entry's state are left to the caller.
void CVertexStreamContainer::FreeBuffer(S_STREAM_ENTRY* entry) {
  if (!entry->buffer) return;
  if (m_mode == eBUILD_MEMORY)
    m_allocator->Free(entry->buffer);
  else
    ReleaseResourceRef(static_cast<CDX11VertexStream*>(entry->buffer));
  entry->buffer = nullptr;
}

// Gives every entry of a row its buffer up front and leaves it free. The budget is not consulted
// here or in Allocate for this mode, so the number of columns has to be chosen to fit it
// beforehand.
bool CVertexStreamContainer::Preallocate(u32 row, u32 bytes) {
  assert(m_mode == eBUILD_PREALLOCATE && row < m_rows);
  if (bytes == 0) return true;
  for (u32 c = 0; c < m_columns; ++c) {
    S_STREAM_ENTRY& e = m_entries[row * m_columns + c];
    FreeBuffer(&e);
    e.buffer = m_device->CreateVertexStream(nullptr, bytes, 1);
    if (!e.buffer) return false;
    e = {e.buffer, 0, bytes, eSTREAM_FREE, 0};
  }
  return true;
}

S_STREAM_ENTRY* CVertexStreamContainer::Allocate(u32 row, u32 bytes) {
  if (row >= m_rows || bytes == 0) return nullptr;
  if (m_mode == eBUILD_PREALLOCATE) {
    for (u32 c = 0; c < m_columns; ++c) {
      S_STREAM_ENTRY& e = m_entries[row * m_columns + c];
      if (e.state != eSTREAM_FREE) continue;
      // Preallocate gives a row buffers of one size, so if the first free one is too small the
      // others would be as well.
      if (!e.buffer || e.bytes < bytes) return nullptr;
      e.state = eSTREAM_IN_USE;
      e.instances = 0;
      // Adds the size of the whole buffer, not of the request, because Housekeep later subtracts
      // e.bytes.
      m_inUse += e.bytes;
      return &e;
    }
    return nullptr;
  }
  // Waiting entries still count in m_inUse. With room for 4800 bytes and 4800 in use, another 4800
  // is refused until Housekeep frees the first. The sum is 64-bit so it cannot wrap.
  if (u64{m_inUse} + bytes > m_budget) return nullptr;
  // Outside preallocated mode any free entry will do; the row is only checked for range.
  for (u32 i = 0; i < m_entries.Size(); ++i) {
    S_STREAM_ENTRY& e = m_entries[i];
    if (e.state != eSTREAM_FREE) continue;
    if (m_mode == eBUILD_MEMORY) {
      const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEnvironment);
      e.buffer = m_allocator->AllocAligned(bytes, 16, &info);
    } else {
      e.buffer = m_device->CreateVertexStream(nullptr, bytes, 1);
    }
    if (!e.buffer) return nullptr;
    e = {e.buffer, 0, bytes, eSTREAM_IN_USE, 0};
    m_inUse += bytes;
    return &e;
  }
  return nullptr;
}

// The buffer and its bytes stay as they are; only Housekeep gives them up, after the delay.
void CVertexStreamContainer::Release(S_STREAM_ENTRY* entry) {
  assert(entry && entry->state == eSTREAM_IN_USE);
  entry->state = eSTREAM_WAITING;
  entry->framesLeft = kReleaseDelay;
}

// Hands the buffer to the caller, who must free it from now on. The entry is free again at once,
// without the delay of Release.
void* CVertexStreamContainer::Detach(S_STREAM_ENTRY* entry) {
  assert(entry && entry->state == eSTREAM_IN_USE && m_mode != eBUILD_PREALLOCATE);
  void* buffer = entry->buffer;
  m_inUse -= entry->bytes;
  *entry = {nullptr, 0, 0, eSTREAM_FREE, 0};
  return buffer;
}

void CVertexStreamContainer::Housekeep() {
  for (u32 i = 0; i < m_entries.Size(); ++i) {
    S_STREAM_ENTRY& e = m_entries[i];
    // The countdown runs only for waiting entries, as the first test cuts the second off. An entry
    // with 2 left survives one call and is freed by the next.
    if (e.state != eSTREAM_WAITING || --e.framesLeft != 0) continue;
    m_inUse -= e.bytes;
    e.state = eSTREAM_FREE;
    e.instances = 0;
    // Preallocated entries keep buffer and size so that Allocate can hand them out again.
    if (m_mode != eBUILD_PREALLOCATE) {
      FreeBuffer(&e);
      e.bytes = 0;
    }
  }
}

void* CVertexStreamContainer::Map(S_STREAM_ENTRY* entry) {
  if (m_mode == eBUILD_MEMORY) return entry->buffer;
  // Discarding drops the old contents, so the caller must write every record it means to draw.
  return static_cast<CDX11VertexStream*>(entry->buffer)->Lock(0, entry->bytes, kLockDiscard);
}

void CVertexStreamContainer::Unmap(S_STREAM_ENTRY* entry) {
  if (m_mode != eBUILD_MEMORY) (void)static_cast<CDX11VertexStream*>(entry->buffer)->Unlock();
}

u32 CVertexStreamContainer::CountEntries(u32 state) const {
  u32 n = 0;
  for (u32 i = 0; i < m_entries.Size(); ++i) n += m_entries[i].state == state;
  return n;
}

}  // namespace orgl::grass
