#pragma once
// Figures: small self-contained pieces of geometry with their own vertex
// stream and declaration that draw themselves with one call. The caller
// sets shader, constants and textures before Draw.
#include "engine/core/memory.h"
#include "engine/core/resource.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11VertexDeclaration;
class CDX11VertexStream;

class CFigureBase : public CResource {
 public:
  static constexpr u32 kDefaultColour = 0xFF000000u;

  CFigureBase() = default;
  ~CFigureBase() override;
  // Runs the destructor, then frees the figure through its allocator.
  void Destroy() override;
  virtual bool Draw(CDX11GraphicsDevice* device) = 0;
  virtual u32 GetKind() const = 0;

  CDX11GraphicsDevice* m_device = nullptr;  // counted under the resource lock
  IMemoryAllocator* m_allocator = nullptr;
  CDX11VertexDeclaration* m_declaration = nullptr;
  CDX11VertexStream* m_stream = nullptr;
  CDX11VertexStream* m_secondStream = nullptr;
  u32 m_colour = kDefaultColour;
};

// A rectangle of width x height in the xy plane, centred on the origin,
// facing +z: six vertices (two triangles) of 36 bytes.
class CFigurePlane : public CFigureBase {
 public:
  static constexpr u32 kKind = 3;
  static constexpr u32 kVertexBytes = 36;
  static constexpr u32 kVertices = 6;
  static constexpr u32 kStreamBytes = kVertexBytes * kVertices;

  // One reference; null when allocation or a resource fails. A null
  // allocator is the system object's; a temporary allocator, when given,
  // holds the vertices while the stream is made from them.
  [[nodiscard]] static CFigurePlane* Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator, u32 colour,
                                            f32 width, f32 height, IMemoryAllocator* temporary);
  [[nodiscard]] bool Initialize(CDX11GraphicsDevice* device, u32 colour, f32 width, f32 height,
                                IMemoryAllocator* temporary);
  // False only for null memory.
  bool FillVertices(void* memory, f32 width, f32 height) const;
  bool FillLockedStream(f32 width, f32 height);
  bool Draw(CDX11GraphicsDevice* device) override;
  u32 GetKind() const override { return kKind; }
};

}  // namespace orgl
