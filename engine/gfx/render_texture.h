#pragma once
// A square off-screen colour target with a depth surface of its size: a
// scene is drawn into it through the context's render-target push and pop
// and read back as a texture through its one-slot texture context (the
// binding the sprite and material paths take). Reference-counted: the last
// ReleaseResourceRef frees the colour target, the depth surface and the
// context with it.
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"

namespace orgl {

class CRenderTexture final : public TDX11DeviceResource<> {
 public:
  static constexpr u32 kColourFormat = 1;  // 8-bit RGBA, as the other colour targets
  static constexpr u32 kDepthFormat = 5;

  explicit CRenderTexture(CDX11GraphicsDevice* device) : TDX11DeviceResource(device) {}
  ~CRenderTexture() override;

  // A `size` x `size` target with one reference; null (nothing kept) when
  // the size is 0 or the device cannot make a part of it.
  [[nodiscard]] static CRenderTexture* Create(CDX11GraphicsDevice* device, u32 size);

  [[nodiscard]] u32 GetSize() const { return m_size; }
  [[nodiscard]] CDX11Texture* GetTexture() const { return m_colour; }
  [[nodiscard]] CDX11Surface* GetColourSurface() const { return m_colour->GetSurface(0); }
  [[nodiscard]] CDX11Surface* GetDepthSurface() const { return m_depth; }
  // The texture context whose slot 0 binds the colour target.
  [[nodiscard]] CDX11TexContext* GetBinding() const { return m_binding; }

 private:
  u32 m_size = 0;
  CDX11Texture* m_colour = nullptr;
  CDX11Surface* m_depth = nullptr;
  CDX11TexContext* m_binding = nullptr;
};

}  // namespace orgl
