/*
 * Draws a unit square as a triangle strip for passes that cover the whole target. Create has to
 * succeed before Draw, which uses the declaration and stream without checking them, and Release
 * sets both to null so that Create can build them again. Draw leaves its declaration and stream
 * bound and restores only the five render states.
 */
#include "engine/shader/screen_quad.h"

#include "engine/gfx/buffer.h"
#include "engine/gfx/context.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/texture.h"

namespace orgl {

namespace {

constexpr u32 kQuadTriangleStrip = 4;
constexpr S_VERTEX_ELEMENT kQuadElements[] = {{0, 0, 1, 0, 0, 0}};  // float2 position
constexpr f32 kQuadVertices[2 * S_SCREEN_QUAD::kVertices] = {0, 0, 1, 0, 0, 1, 1, 1};

}  // namespace

bool S_SCREEN_QUAD::Create(CDX11GraphicsDevice* device) {
  if (!device) return false;
  // Only what is missing is made, so a call after a partial failure picks up where the last one
  // stopped.
  if (!declaration) declaration = device->CreateVertexDeclaration(kQuadElements, 1);
  if (!declaration) return false;
  if (!stream) stream = device->CreateVertexStream(kQuadVertices, sizeof kQuadVertices, 0);
  return stream != nullptr;
}

void S_SCREEN_QUAD::Release() {
  // Declarations are counted under the global lock, which the release takes.
  if (declaration) ReleaseResourceRef(declaration);
  declaration = nullptr;
  if (stream) ReleaseOwnedResource(stream);
  stream = nullptr;
}

void S_SCREEN_QUAD::Draw(CDX11SynergisticGraphicsContext* c) const {
  // The old states are read before the first one is changed; read later, they would be this pass's
  // own values.
  const u32 cull = c->GetCullMode();
  const bool depthWrite = c->GetDepthWrite(), depthTest = c->GetDepthTest();
  const bool alphaTest = c->GetAlphaTest(), blend = c->GetBlendEnable(0);
  c->SetCullMode(kCullNone);
  c->SetDepthWrite(false);
  c->SetDepthTest(false);
  c->SetAlphaTest(false);
  c->SetBlendEnable(0, false);
  c->SetVertexDeclaration(declaration);
  c->SetVertexStream(0, stream, kStride, 0);
  c->Draw(kQuadTriangleStrip, 0, kVertices);
  c->SetCullMode(cull);
  c->SetDepthWrite(depthWrite);
  c->SetDepthTest(depthTest);
  c->SetAlphaTest(alphaTest);
  c->SetBlendEnable(0, blend);
}

void ColourTargetSize(const CDX11SynergisticGraphicsContext* context, f32* width, f32* height) {
  const CDX11Surface* target = context->GetRenderTargetSurface(0);
  *width = target ? f32(target->m_width) : 0.0f;
  *height = target ? f32(target->m_height) : 0.0f;
}

}  // namespace orgl
