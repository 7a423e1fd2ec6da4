#include "engine/gfx/render_texture.h"

namespace orgl {

namespace {
template <class T>
void DropResource(T*& resource) {
  if (resource) ReleaseResourceRef(resource);
  resource = nullptr;
}
}  // namespace

CRenderTexture::~CRenderTexture() {
  // The context first: it refers to the colour target's binding.
  DropResource(m_binding);
  DropResource(m_depth);
  DropResource(m_colour);
}

CRenderTexture* CRenderTexture::Create(CDX11GraphicsDevice* device, u32 size) {
  if (!device || size == 0 || size > 0xFFFF) return nullptr;
  CRenderTexture* target = device->NewResource<CRenderTexture>();
  if (!target) return nullptr;
  target->m_size = size;
  target->m_colour = device->CreateTexture(size, size, 1, kColourFormat, 0, 0);
  if (target->m_colour && target->m_colour->GetSurface(0)) {
    target->m_depth = device->CreateDepthSurface(size, size, kDepthFormat, 0, 0);
    target->m_binding = device->CreateTexContext(1);
  }
  // Every view must be there: a target that cannot be drawn into or read is none.
  const CDX11Surface* colour = target->m_colour ? target->m_colour->GetSurface(0) : nullptr;
  if (!colour || !colour->m_targetView || !target->m_colour->m_binding.view || !target->m_depth ||
      !target->m_depth->m_depthView || !target->m_binding || !target->m_binding->SetSlot(0, &target->m_colour->m_binding)) {
    ReleaseResourceRef(target);
    return nullptr;
  }
  return target;
}

}  // namespace orgl
