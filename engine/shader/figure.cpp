/*
 * Builds a drawable rectangle and owns what it needs to draw. Create places the object in zeroed
 * memory and calls Initialize, which makes the vertex stream either from a temporary block or by
 * locking an empty stream; both routes write through FillVertices. Draw then sets the declaration
 * and the stream and issues one draw. On release, Destroy hands the memory back to the allocator
 * the figure remembers.
 */
#include "engine/shader/figure.h"

#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"

namespace orgl {

namespace {

constexpr u32 kAllocTagFigure = 13;
constexpr u32 kTriangleList = 3;

// Position, normal, colour, texture coordinate.
constexpr S_VERTEX_ELEMENT kPlaneElements[] = {
    {0, 0, 2, 0, 0, 0},
    {0, 12, 2, 0, 3, 0},
    {0, 24, 13, 0, 10, 0},
    {0, 28, 1, 0, 5, 0},
};

// The fields start at bytes 0, 12, 24 and 28, the offsets in the element table above. Change both
// together.
struct S_PLANE_VERTEX {
  f32 position[3];
  f32 normal[3];
  u32 colour;
  f32 uv[2];
};
static_assert(sizeof(S_PLANE_VERTEX) == CFigurePlane::kVertexBytes);

}  // namespace

CFigureBase::~CFigureBase() {
  if (m_stream) ReleaseOwnedResource(m_stream);
  m_stream = nullptr;
  if (m_secondStream) ReleaseOwnedResource(m_secondStream);
  m_secondStream = nullptr;
  if (m_declaration) ReleaseResourceRef(m_declaration);
  m_declaration = nullptr;
  if (m_device) ReleaseResourceRef(m_device);
  m_device = nullptr;
}

void CFigureBase::Destroy() {
  // Read before the destructor runs, since the member may not be used afterwards.
  IMemoryAllocator* allocator = m_allocator;
  this->~CFigureBase();
  if (allocator) allocator->Free(this);
}

CFigurePlane* CFigurePlane::Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator, u32 colour, f32 width,
                                   f32 height, IMemoryAllocator* temporary) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator || !device) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagFigure);
  void* memory = allocator->AllocAlignedZeroed(sizeof(CFigurePlane), alignof(CFigurePlane), &info);
  if (!memory) return nullptr;
  auto* plane = new (memory) CFigurePlane();
  // Set before Initialize, because a failure there releases the figure and Destroy needs the
  // allocator to free it.
  plane->m_allocator = allocator;
  plane->m_refCount = 1;
  if (!plane->Initialize(device, colour, width, height, temporary)) {
    ReleaseOwnedResource(plane);
    return nullptr;
  }
  // The device reference is taken only after success; until then m_device is null and the
  // destructor skips it.
  AddResourceRef(device);
  if (plane->m_device) ReleaseResourceRef(plane->m_device);
  plane->m_device = device;
  return plane;
}

bool CFigurePlane::Initialize(CDX11GraphicsDevice* device, u32 colour, f32 width, f32 height,
                              IMemoryAllocator* temporary) {
  m_colour = colour;
  if (temporary) {
    const S_ALLOCATION_INFO info = AllocInfo(kAllocTagFigure);
    void* vertices = temporary->Alloc(kStreamBytes, &info);
    if (!vertices) return false;
    FillVertices(vertices, width, height);
    m_stream = device->CreateVertexStream(vertices, kStreamBytes, 0);
    // Freed before the stream is tested, so the block is returned on failure as well.
    temporary->Free(vertices);
    if (!m_stream) return false;
  } else {
    m_stream = device->CreateVertexStream(nullptr, kStreamBytes, 0);
    if (!m_stream || !FillLockedStream(width, height)) return false;
  }
  m_declaration = device->CreateVertexDeclaration(kPlaneElements, u32(std::size(kPlaneElements)));
  return m_declaration != nullptr;
}

bool CFigurePlane::FillVertices(void* memory, f32 width, f32 height) const {
  if (!memory) return false;
  const f32 hw = width * 0.5f, hh = height * 0.5f;
  // The two triangles share the diagonal from top left to bottom right, and both run
  // counterclockwise seen from +z. For 4 x 2 the first is (-2, 1), (-2, -1), (2, -1). The second
  // texture coordinate is 0 at the top edge and 1 at the bottom.
  const f32 corners[kVertices][4] = {{-hw, hh, 0, 0}, {-hw, -hh, 0, 1}, {hw, -hh, 1, 1},
                                     {hw, hh, 1, 0},  {-hw, hh, 0, 0},  {hw, -hh, 1, 1}};
  S_PLANE_VERTEX vertices[kVertices];
  for (u32 i = 0; i < kVertices; ++i)
    vertices[i] = {{corners[i][0], corners[i][1], 0.0f}, {0, 0, 1}, m_colour, {corners[i][2], corners[i][3]}};
  // The vertices are built locally and copied once, so locked stream memory is written and never
  // read.
  std::memcpy(memory, vertices, sizeof vertices);
  return true;
}

bool CFigurePlane::FillLockedStream(f32 width, f32 height) {
  void* to = m_stream->Lock(0, kStreamBytes, kLockWrite);
  if (!to) return false;
  FillVertices(to, width, height);
  return m_stream->Unlock();
}

bool CFigurePlane::Draw(CDX11GraphicsDevice* device) {
  device->SetVertexDeclaration(m_declaration);
  device->SetVertexStream(0, m_stream, kVertexBytes, 0);
  device->Draw(kTriangleList, 0, kVertices);
  return true;
}

}  // namespace orgl
