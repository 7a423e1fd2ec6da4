/*
 * Derives a texel step and a slope scale from the size of the current colour target and draws a
 * strip that turns the bound height map into normals. InitParameters makes the strip once,
 * BeginDraw opens the single pass, and Render fills the constants and commits them before drawing.
 * A colour target must therefore be in place before Render.
 */
#include "engine/shader/height2normal_shader.h"

#include <iterator>

#include "engine/gfx/device.h"
#include "engine/shader/shader_accessory.h"

namespace orgl {

namespace {

// Render writes these by enum index, so the order must match; the assertion below checks just the
// count.
const S_SHADER_PARAM_DESC kHeight2NormalParams[] = {
    {"vDeltaUV", 1u << eSPS_VERTEX, eSPT_FLOAT2, 0},
    {"vHeightScale", 1u << eSPS_PIXEL, eSPT_FLOAT2, 0},
};
static_assert(std::size(kHeight2NormalParams) == CHeight2NormalShader::eHN_COUNT);
const S_SHADER_PARAM_LIST kHeight2NormalList = {nullptr, 0, CHeight2NormalShader::eHN_COUNT, kHeight2NormalParams};

}  // namespace

const S_SHADER_PARAM_LIST* CHeight2NormalShader::OwnParameters() { return &kHeight2NormalList; }

CHeight2NormalShader::~CHeight2NormalShader() { m_quad.Release(); }

bool CHeight2NormalShader::InitParameters() { return m_ownTable && m_quad.Create(GetGraphicsDevice()); }

bool CHeight2NormalShader::BeginDraw() {
  if (!Begin()) return false;
  (void)ResolvePassCount();
  return BeginPass(0);
}

void CHeight2NormalShader::Render(const S_TEXTURE_BINDING* height) {
  for (const S_TEXTURE_BINDING*& slot : m_textureSlots) slot = UnsetTexture();
  const u32 slot = BoundTextureSlot(this, kHeightTextureId);
  if (slot != kNoSlot && height) m_textureSlots[slot] = height;
  f32 w = 0.0f, h = 0.0f;
  ColourTargetSize(m_context, &w, &h);
  const f32 delta[2] = {w > 0.0f ? 1.0f / w : 0.0f, h > 0.0f ? 1.0f / h : 0.0f};
  // A scale of 2 on a 256-texel target covering 64 units gives 8; a zero extent gives 0 instead of
  // a division by zero.
  const f32 scale[2] = {m_extentX != 0.0f ? m_heightScale * w / m_extentX : 0.0f,
                        m_extentY != 0.0f ? m_heightScale * h / m_extentY : 0.0f};
  m_ownTable->SetShaderConstantVector2(eHN_DELTA_UV, delta);
  m_ownTable->SetShaderConstantVector2(eHN_HEIGHT_SCALE, scale);
  CommitChanges();
  m_quad.Draw(m_context);
}

}  // namespace orgl
