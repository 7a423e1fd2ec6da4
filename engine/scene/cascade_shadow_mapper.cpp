/*
 * Renders and publishes a directional light's shadow map in several cascades, each covering one
 * depth slice of the camera's view. Per frame, ResetBounds clears the fits and masks, FinishBounds
 * fits each slice and marks those with receivers, AddCaster marks those with casters, and
 * ComputeLightProjection latches the caster mask, packs the viewports and builds the projections.
 * BeginShadowMap and EndShadowMap then bracket the drawing of each cascade, in ascending order,
 * and UpdateShaderConstants hands the results to receiving shaders. Cascades share one texture
 * split into cells, or have a texture each. The latched caster mask and the pending-clear mask
 * steer layout and pass.
 */
#include "engine/scene/cascade_shadow_mapper.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

// A bit above those of the cascades in the pending-clear mask. It never occurs in the caster mask,
// so it forces a new layout, and it forces a clear of a shared texture; the first cascade pass to
// update the mask drops it.
constexpr u32 kCascadeClearAll = 0x80000000u;
// Cascades a receiving shader samples, by its shadow index.
constexpr u32 kCascadeSamples[16] = {1, 1, 1, 1, 1, 1, 2, 3, 4, 2, 3, 4, 1, 2, 3, 4};

S_FLOAT_VECTOR4 CascadeRow(const S_FLOAT_VECTOR4& v, const S_FLOAT_MATRIX44& m) {
  S_FLOAT_VECTOR4 out;
  Vec4Transform(&out, &m, &v);
  return out;
}

// A texture's own size wins over the defaults. A default of zero or less becomes 0, which the
// shared-texture callers take as nothing to lay out.
void CascadeTextureSize(const CDX11Texture* texture, i32 defaultWidth, i32 defaultHeight, u32* w, u32* h) {
  if (texture) {
    *w = texture->m_binding.width;
    *h = texture->m_binding.height;
  } else {
    *w = defaultWidth > 0 ? static_cast<u32>(defaultWidth) : 0;
    *h = defaultHeight > 0 ? static_cast<u32>(defaultHeight) : 0;
  }
}

// Scale in xy and offset in zw of a whole cell in texture coordinates, with the one-texel gutter
// around the viewport included and half a texel added. Viewport {1, 1, 510, 510} in a 1024 square
// gives scale 0.5 and offset 0.5 / 1024.
S_FLOAT_VECTOR4 CascadeCellOffset(const S_CASCADE_VIEWPORT& v, f32 w, f32 h) {
  return {(static_cast<f32>(v.width) + 2.0f) / w, (static_cast<f32>(v.height) + 2.0f) / h,
          (static_cast<f32>(v.x) - 1.0f) / w + 0.5f / w, (static_cast<f32>(v.y) - 1.0f) / h + 0.5f / h};
}

}  // namespace

CCascadeShadowMapper* CCascadeShadowMapper::Create(IMemoryAllocator* allocator) {
  return CreateMapper<CCascadeShadowMapper>(allocator);
}

CCascadeShadowMapper::CCascadeShadowMapper(IMemoryAllocator* allocator, CShaderParameterTable* table)
    : CShadowMapper(allocator, table) {
  for (S_FLOAT_MATRIX44& m : m_cascadeProjections) m = kNullShadowMatrix;
  InitCascadeBlock();
  // The block must be initialised first, as the count comes from it: 2 cascades make the pending
  // mask 0x80000003.
  m_cascadeCount = m_block.count;
  m_casterMask = 0;
  m_pendingClear = ((1u << m_cascadeCount) - 1) | kCascadeClearAll;
}

void CCascadeShadowMapper::InitCascadeBlock() {
  for (S_DIRECTIONAL_SHADOW_FIT& r : m_block.records) r = MakeDirectionalShadowFit();
  for (S_FLOAT_MATRIX44& m : m_block.lightViews) m = kIdentityMatrix;
  m_block.count = 2;
  m_block.receiverMask = 0;
  m_block.casterMask = 0;
  // Points into this same object, so the block is valid only as long as the mapper lives.
  m_block.camera = &m_view;
}

// Refuses too large a count before writing anything. Splits are forced to ascend and the last one
// fills the remaining entries: {10, 5, 40} becomes 10, 10, 40 and then 40 throughout. A count of 0
// leaves the old splits.
bool CCascadeShadowMapper::SetSplits(S_CASCADE_BLOCK* block, u32 count, const f32* splits) {
  if (count > kMaxCascades) return false;
  block->count = count;
  for (u32 i = 0; i < count; ++i) block->splits[i] = i ? std::max(splits[i], block->splits[i - 1]) : splits[i];
  for (u32 i = count; i < kMaxCascades && count; ++i) block->splits[i] = block->splits[count - 1];
  return true;
}

// ---- targets and layout -----------------------------------------------------

bool CCascadeShadowMapper::SetShadowTargets(CDX11Texture* texture, CDX11Surface* surface) {
  const bool result = CShadowMapper::SetShadowTargets(texture, surface);
  // Back to one shared texture. This comes before the layout, which branches on it, and the
  // offsets come last because they are computed from the viewports.
  m_texturePerCascade = 0;
  m_sharedTargetSet = 0;
  m_casterMask = 0;
  m_pendingClear = ((1u << m_cascadeCount) - 1) | kCascadeClearAll;
  if (!m_fixedViewports) LayoutCascadeViewports(m_cascadeCount, m_viewports);
  ComputeCascadeTextureOffsets();
  return result;
}

// Lays out up to n cascades, each in its own texture. With n equal to the cascade count all take
// part, otherwise just those with casters. Results are stored by cascade number, not packed, and a
// texture under 3 texels a side leaves its entry untouched.
u32 CCascadeShadowMapper::LayoutLayeredViewports(u32 n, S_CASCADE_VIEWPORT* out) const {
  u32 reached = 0;
  for (u32 i = 0; i < m_cascadeCount && reached < n; ++i) {
    if (n != m_cascadeCount && !(m_block.casterMask & (1u << i))) continue;
    u32 w, h;
    CascadeTextureSize(m_shadowTextures[i], m_defaultWidth, m_defaultHeight, &w, &h);
    if (w >= 3 && h >= 3) out[i] = {1, 1, w - 2, h - 2};
    ++reached;
  }
  return reached;
}

void CCascadeShadowMapper::LayoutCascadeViewports(u32 n, S_CASCADE_VIEWPORT* out) const {
  if (m_texturePerCascade) {
    (void)LayoutLayeredViewports(n, out);
    return;
  }
  u32 w, h;
  CascadeTextureSize(m_shadowTextures[0], m_defaultWidth, m_defaultHeight, &w, &h);
  if (w == 0 || h == 0) return;
  // Two or three cells form a strip along the longer side, stacked in rows when the texture is
  // square; one cell takes the whole texture.
  u32 columns = 1, rows = 1;
  if (n == 2 || n == 3) {
    (w > h ? columns : rows) = n;
  } else if (n == 4) {
    // The shorter cell side for four columns, four rows and a 2×2 grid; the largest wins, and ties
    // for the columns go to the grid. A 2048×512 texture gives 512, 128 and 256, so four columns;
    // a 1024 square gives 256, 256 and 512, so the grid.
    const u32 a = std::min(w / 4, h), b = std::min(w, h / 4), c = std::min(w / 2, h / 2);
    if (b > a && b > c) {
      rows = 4;
    } else if (a <= b || a <= c) {
      columns = rows = 2;
    } else {
      columns = 4;
    }
  }
  const u32 cellW = w / columns, cellH = h / rows;
  // Cells narrower than their gutters are not laid out.
  if (cellW < 3 || cellH < 3) return;
  for (u32 k = 0; k < std::min(n, kMaxCascades); ++k) {
    // Cells fill row by row, each viewport inset by a one-texel gutter. In a 1024 square with four
    // cells, k = 3 gives {513, 513, 510, 510}.
    const u32 col = k % columns, row = k / columns;
    out[k] = {1 + col * cellW, 1 + row * cellH, cellW - 2, cellH - 2};
  }
}

// After a pass the pending-clear mask holds the cascades that were drawn, so comparing it with the
// new caster mask tells whether the same cascades cast again and the layout can stay.
void CCascadeShadowMapper::PackCascadeViewports() {
  if (!m_fixedViewports) {
    // The previous frame's layout still fits.
    if (m_casterMask == m_pendingClear) return;
    u32 n = 0;
    for (u32 i = 0; i < m_cascadeCount; ++i) n += (m_casterMask >> i) & 1;
    S_CASCADE_VIEWPORT cells[kMaxCascades] = {};
    LayoutCascadeViewports(n, cells);
    u32 k = 0;
    for (u32 i = 0; i < m_cascadeCount; ++i) {
      if (m_casterMask & (1u << i)) {
        // Shared cells are handed out densely: with casters in cascades 0 and 2, cascade 2 gets
        // cell 1. Separate textures are indexed by cascade.
        m_viewports[i] = m_texturePerCascade ? cells[i] : cells[k];
        ++k;
      } else {
        // A one-texel placeholder for a cascade that draws nothing.
        m_viewports[i] = {0, 0, 1, 1};
      }
    }
  }
  for (u32 i = 0; i < kMaxCascades; ++i) {
    // The fit works with the full cell, so both gutters are added back.
    m_block.records[i].mapWidth = static_cast<i32>(m_viewports[i].width + 2);
    m_block.records[i].mapHeight = static_cast<i32>(m_viewports[i].height + 2);
  }
  ComputeCascadeTextureOffsets();
}

void CCascadeShadowMapper::ComputeLayeredTextureOffsets() {
  for (u32 i = 0; i < m_cascadeCount; ++i) {
    // A cascade without a texture counts as 1×1, which keeps the divisions defined.
    u32 w = 1, h = 1;
    if (const CDX11Texture* t = m_shadowTextures[i]) CascadeTextureSize(t, 0, 0, &w, &h);
    m_cellOffsets[i] = CascadeCellOffset(m_viewports[i], static_cast<f32>(std::max(w, 1u)), static_cast<f32>(std::max(h, 1u)));
  }
}

void CCascadeShadowMapper::ComputeCascadeTextureOffsets() {
  if (m_texturePerCascade) {
    ComputeLayeredTextureOffsets();
    return;
  }
  u32 w, h;
  CascadeTextureSize(m_shadowTextures[0], m_defaultWidth, m_defaultHeight, &w, &h);
  if (w == 0 || h == 0) return;
  for (u32 i = 0; i < m_cascadeCount; ++i) {
    m_cellOffsets[i] = CascadeCellOffset(m_viewports[i], static_cast<f32>(w), static_cast<f32>(h));
  }
}

// ---- the frame's fit --------------------------------------------------------

S_FLOAT_MATRIX44 CCascadeShadowMapper::GetCascadeMatrix(u32 i) const {
  assert(i < kMaxCascades);
  // Cascade 0 keeps its matrix even without casters, and so does every cascade while no caster is
  // marked at all.
  if (i > 0 && m_block.casterMask != 0 && !(m_block.casterMask & (1u << i))) return kNullShadowMatrix;
  return m_cascadeProjections[i];
}

void CCascadeShadowMapper::ResetCascadeRecords() {
  for (u32 i = 0; i < m_block.count && i < kMaxCascades; ++i) ResetDirectionalShadowFit(&m_block.records[i]);
  // Both masks are only added to while fitting, so they have to start each frame empty.
  m_block.receiverMask = 0;
  m_block.casterMask = 0;
}

bool CCascadeShadowMapper::ResetBounds() {
  if (m_view.mode != kShadowModeDirectional) return false;
  ResetCascadeRecords();
  return true;
}

void CCascadeShadowMapper::FinishCascadeBounds() {
  // The fit reads its slice from the camera's clip range, which is narrowed in place for each
  // cascade. The loop must reach the restore at the end, or later users would see the last slice
  // as the whole range.
  S_CAMERA& camera = m_view.camera;
  const f32 nearZ = camera.nearZ, farZ = camera.farZ;
  for (u32 i = 0; i < m_block.count && i < kMaxCascades; ++i) {
    // With near 0.5 and splits {10, 40} the slices are 0.5 to 10 and 10 to 40; the last split, not
    // the far plane, ends the covered range.
    const f32 from = i ? m_block.splits[i - 1] : nearZ;
    const f32 to = m_block.splits[i];
    // An empty split range is not fitted.
    if (!(to > from)) continue;
    camera.nearZ = from;
    camera.farZ = to;
    if (FinishBoundsDirectional(&m_block.records[i], &m_block.lightViews[i], m_view, m_receiverVolumes)) {
      m_block.receiverMask |= 1u << i;
    }
  }
  camera.nearZ = nearZ;
  camera.farZ = farZ;
}

void CCascadeShadowMapper::FinishBounds() {
  for (S_DIRECTIONAL_SHADOW_FIT& r : m_block.records) r.stabilise = m_directional.stabilise;
  FinishCascadeBounds();
  // The volumes serve a single fit and must be set again before the next one.
  m_receiverVolumes = nullptr;
}

// Called through a plain function pointer, so the mapper has to be a CCascadeShadowMapper. Extends
// the fit of each cascade that has receivers and returns a bit for each one the box casts into: 5
// means cascades 0 and 2.
u32 CCascadeShadowMapper::AddCaster(CShadowMapper* mapper, const S_FLOAT_MATRIX44& box) {
  auto* self = static_cast<CCascadeShadowMapper*>(mapper);
  S_CASCADE_BLOCK& block = self->m_block;
  u32 result = 0;
  for (u32 i = 0; i < block.count && i < kMaxCascades; ++i) {
    if (!(block.receiverMask & (1u << i))) continue;
    if (AddCasterDirectional(&block.records[i], box, &self->m_casterDepth[i], block.lightViews[i])) result |= 1u << i;
  }
  block.casterMask |= result;
  return result;
}

// Answers like AddCaster but changes neither the fits nor the masks, so it can cull after the
// bounds are final.
u32 CCascadeShadowMapper::TestCaster(CShadowMapper* mapper, const S_FLOAT_MATRIX44& box) {
  const auto* self = static_cast<const CCascadeShadowMapper*>(mapper);
  const S_CASCADE_BLOCK& block = self->m_block;
  u32 result = 0;
  for (u32 i = 0; i < block.count && i < kMaxCascades; ++i) {
    if ((block.receiverMask & (1u << i)) && TestCasterDirectional(block.records[i], box, block.lightViews[i])) {
      result |= 1u << i;
    }
  }
  return result;
}

ShadowCasterFunction CCascadeShadowMapper::GetBoundsFunction(u32 mode, void*, u32 enable) {
  if (mode != kShadowModeDirectional || !enable) return nullptr;
  // With no receivers there is nothing to collect casters for, so the projections are finished
  // here at once and null tells the caller to skip that step.
  if (m_block.receiverMask) return AddCaster;
  ComputeLightProjection();
  return nullptr;
}

ShadowCasterFunction CCascadeShadowMapper::GetCullFunction(u32 mode) {
  return mode == kShadowModeDirectional ? TestCaster : nullptr;
}

void CCascadeShadowMapper::ComputeLightProjection() {
  // The latched copy drives layout, pass and shader constants. Packing comes before the
  // projections because it writes the map sizes into the records they are built from.
  m_casterMask = m_block.casterMask;
  PackCascadeViewports();
  for (S_DIRECTIONAL_SHADOW_FIT& r : m_block.records) r.stabilise = m_directional.stabilise;
  ComputeCascadeProjections();
}

void CCascadeShadowMapper::ComputeCascadeProjections() {
  for (u32 i = 0; i < m_block.count && i < kMaxCascades; ++i) {
    ComputeProjectionDirectional(&m_block.records[i], &m_cascadeProjections[i], &m_block.lightViews[i],
                                 m_cascadeDepthParameters[i], &m_view);
  }
  ComputeSplitDepthConstants();
}

// Derives a vector whose dot product with a position in cascade 0's shadow space gives its view
// depth minus the first split. The inverse leads from shadow space to world space, and the view's
// z column from there to depth.
void CCascadeShadowMapper::ComputeSplitDepthConstants() {
  S_FLOAT_MATRIX44 t0, inverse, view;
  BuildTextureProjectionMatrix(&t0, &m_cascadeProjections[0]);
  MatrixInverse(&inverse, nullptr, &t0);
  const S_CAMERA& c = m_view.camera;
  S_FLOAT_VECTOR4 forward = {c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z, 0};
  Vec3NormalizeSafe(&forward);
  BuildLookToViewMatrix(&view, forward, c.up, c.eye);
  const f32 z[4] = {view.m[0][2], view.m[1][2], view.m[2][2], view.m[3][2] - m_block.splits[0]};
  f32 out[4];
  for (u32 r = 0; r < 4; ++r) out[r] = inverse.m[r][0] * z[0] + inverse.m[r][1] * z[1] + inverse.m[r][2] * z[2] + inverse.m[r][3] * z[3];
  m_shadowToViewZ = {out[0], out[1], out[2], out[3]};
  const f32* s = m_block.splits;
  // Measured from the first split, like the depth above: splits 10, 30, 60, 100 give 20, 50, 90.
  m_splitDifferences = {s[1] - s[0], s[2] - s[0], s[3] - s[0], 0.0f};
}

// ---- the pass ---------------------------------------------------------------

bool CCascadeShadowMapper::BeginShadowMap(CDX11GraphicsDevice* context, u32 cascade) {
  if ((m_casterMask | m_pendingClear) == 0 || cascade >= m_cascadeCount || cascade >= kMaxCascades) return false;
  CDX11Texture* texture = CascadeTexture(cascade);
  if (!texture || !CShaderStateManager::Peek() || !context) return false;
  CDX11Surface* surface = texture->GetSurface(0);
  if (!surface) return false;
  const u32 bit = 1u << cascade;
  // A shared target set is opened by cascade 0 and closed by the last one, so its cascades must be
  // begun in ascending order; otherwise each cascade opens and closes its own.
  bool push = !m_sharedTargetSet || cascade == 0;
  bool pop = !m_sharedTargetSet || cascade + 1 == m_cascadeCount;
  // A shared texture is cleared once, at cascade 0, if anything at all is pending; a separate one
  // by its own bit.
  const bool clear = m_texturePerCascade ? (m_pendingClear & bit) != 0 : (cascade == 0 && m_pendingClear != 0);
  const bool draw = (m_casterMask & bit) != 0;
  // A cascade drawn now is marked for clearing next time, and one not drawn is done with.
  m_pendingClear = (((1u << m_cascadeCount) - 1) & ~bit & m_pendingClear) | (draw ? bit : 0);
  // Nothing is left for later cascades, whose calls will return at the top, so an open set must be
  // closed here.
  if (m_casterMask == 0 && m_pendingClear == 0) {
    pop = true;
    if (push && !clear && !draw) return false;
  } else if (push == pop && !clear && !draw) {
    return false;
  }
  // Direct3D 11 does not allow a texture to be sampled while it is a render target, so earlier
  // bindings are dropped first.
  for (u32 slot = 0; slot < 16; ++slot) context->SetTextureSampler(kStagePixel, slot, nullptr);
  CDX11Surface* colour[8] = {};
  const u32 count = GatherColourTargets(texture, m_companions[m_texturePerCascade ? cascade : 0], colour);
  ApplyDepthRangeBias(m_cascadeDepthParameters[cascade]);
  // Either the shadow texture is itself the depth buffer, or it takes colour and a companion
  // supplies the depth.
  CDX11Surface* depth = m_depthFormat ? surface : m_companions[m_texturePerCascade ? cascade : 0];
  if (push && !PushTargets(context, depth, colour, count, clear)) return false;
  // The targets were needed only for clearing or closing. False means nothing was set up to draw,
  // so EndShadowMap must not follow.
  if (!draw) {
    if (pop) context->EndRenderTarget(PopFlags(count));
    return false;
  }
  SaveAndSetCasterStates(context, count);
  const S_CASCADE_VIEWPORT& v = m_viewports[cascade];
  S_VIEWPORT current;
  const bool known = context->GetViewport(&current);
  S_VIEWPORT viewport;
  // The viewport covers the cell with its gutter, matching the cell offsets, while the scissor
  // keeps drawing out of the gutter.
  viewport.x = static_cast<i32>(v.x) - 1;
  viewport.y = static_cast<i32>(v.y) - 1;
  viewport.width = v.width + 2;
  viewport.height = v.height + 2;
  viewport.minDepth = known ? current.minDepth : 0.0f;
  viewport.maxDepth = known ? current.maxDepth : 1.0f;
  context->SetViewport(viewport);
  S_SURFACE_RECT scissor = {static_cast<i32>(v.x), static_cast<i32>(v.y), static_cast<i32>(v.width),
                            static_cast<i32>(v.height)};
  // Separate textures open the gutter row on each side that has a neighbouring cascade: at height
  // 512, a middle cascade goes from y 1, height 510 to y 0, height 512.
  if (m_texturePerCascade) {
    if (cascade > 0) scissor.y -= 1, scissor.height += 1;
    if (cascade + 1 < m_cascadeCount) scissor.height += 1;
  }
  context->SetScissorEnable(true);
  context->SetScissorRect(scissor);
  SetWorldToProjection(m_cascadeProjections[cascade]);
  m_currentCascade = static_cast<i16>(cascade);
  return true;
}

void CCascadeShadowMapper::EndShadowMap(CDX11GraphicsDevice* context) {
  if (!context) return;
  // BeginShadowMap put the light's matrix here, so the camera's is set again.
  SetWorldToProjection(m_view.camera.viewProjection);
  RestoreCasterStates(context);
  context->SetScissorEnable(false);
  const bool last = m_currentCascade < 0 || static_cast<u32>(m_currentCascade) + 1 >= m_cascadeCount;
  // A shared set stays open until the last cascade.
  if (!m_sharedTargetSet || last) context->EndRenderTarget(PassEndFlags());
  m_currentCascade = -1;
}

// ---- receivers' constants ---------------------------------------------------

void CCascadeShadowMapper::UpdateShaderConstants(CShader* shader) {
  CShaderStateManager* manager = shader ? shader->m_stateManager : nullptr;
  if (!manager) return;
  CShaderParameterTable* scene = manager->GetTable(eST_SCENE);
  const u32 count = std::min<u32>(m_cascadeCount, kMaxCascades);
  // The slot refers to the mapper's own array, so new values reach it without another attach;
  // widening the dirty range marks them as changed.
  const auto bind = [scene](u32 slot, void* storage, u32 bytes, u32 dirty) {
    if (scene->Slot(slot).value.storage != storage) (void)scene->AttachStorage(slot, storage, bytes);
    scene->WidenDirtyRange(slot, 0, dirty);
  };
  if (m_texturePerCascade) {
    for (u32 i = 0; i < count; ++i) {
      const CDX11Texture* t = m_sampledTextures[i];
      const f32 w = t ? t->m_binding.width : 0.0f, h = t ? t->m_binding.height : 0.0f;
      if (w > 0.0f && h > 0.0f) {
        m_mapSizes[i] = {1.0f / w, 1.0f / h, w, h};
        m_filterSteps[i] = {-1.5f / w, -1.5f / h, 2.0f / w, 2.0f / h};
      } else {
        m_mapSizes[i] = m_filterSteps[i] = {};
      }
    }
    bind(eSS_SMD, m_mapSizes, sizeof m_mapSizes, count);
    bind(eSS_SM2D, m_filterSteps, sizeof m_filterSteps, count);
  } else {
    WriteMapSize(manager, m_sampledTextures[0]);
  }
  S_FLOAT_MATRIX44 t[kMaxCascades];
  for (u32 i = 0; i < count; ++i) {
    // Cascades without casters get the null matrix, except cascade 0, which stays usable at all
    // times.
    if (i > 0 && !(m_casterMask & (1u << i))) {
      t[i] = kNullShadowMatrix;
    } else {
      BuildTextureProjectionMatrix(&t[i], &m_cascadeProjections[i]);
    }
  }
  SetShadowMatrices(manager, t, count);
  scene->SetShaderConstantVector(eSS_S2VZ, &m_shadowToViewZ.x);
  if (!shader->HasLightingBlock()) return;
  const u32 index = shader->m_lighting[eLW_SHADOW_MAP_KIND];
  // A kind of 8 samples 4 cascades; kinds outside the table count as 1.
  const u32 n = index < 16 ? kCascadeSamples[index] : 1;
  if (n > 2) scene->SetShaderConstantVector(eSS_SMDF, &m_splitDifferences.x);
  bind(eSS_SMOF, m_cellOffsets, sizeof m_cellOffsets, count);
  const u32 type = shader->m_lighting[eLW_SHADOW];
  if (type == 9) {
    bind(eSS_S2LZ, m_cascadeDepthParameters, sizeof m_cascadeDepthParameters, 2 * count);
    scene->SetShaderConstantFloat(eSS_LIGHT_SIZE, GetLightSizeConstant());
  } else if (type >= 4) {
    for (u32 i = 0; i < count; ++i) {
      // Two vectors per cascade: the filter axes carried into its shadow space.
      m_cascadeFilterVectors[2 * i] = CascadeRow(m_filterAxisA, t[i]);
      m_cascadeFilterVectors[2 * i + 1] = CascadeRow(m_filterAxisB, t[i]);
    }
    bind(eSS_LIGHT_PLANE, m_cascadeFilterVectors, sizeof m_cascadeFilterVectors, 2 * n);
    if (type & 4) {
      const f32* jitter = scene->Slot(eSS_JITTER).value.floats;
      // Only the first two and the last component are replaced; the third is read back from the
      // slot and kept.
      const f32 value[4] = {m_jitterScale / 32.0f, m_jitterScale / 32.0f, jitter[2], 1.0f};
      scene->SetShaderConstantVector(eSS_JITTER, value);
    } else if (type == 8) {
      // The directions follow the 2 · n axis vectors in the same array, so this runs after they
      // are written. With 4 cascades and n = 2 they overwrite entries 4 to 7, which held axes
      // beyond the sampled cascades.
      for (u32 i = 0; i < count && 2 * n + i < 12; ++i) {
        S_FLOAT_MATRIX44 inverse;
        MatrixInverse(&inverse, nullptr, &t[i]);
        const S_FLOAT_VECTOR4& d = m_lightDirection;
        f32 row[4];
        // Transformed like a plane, by the inverse applied to a column, so that dot products with
        // positions carry over to shadow space; the fourth component is then replaced.
        for (u32 k = 0; k < 4; ++k) row[k] = inverse.m[k][0] * d.x + inverse.m[k][1] * d.y + inverse.m[k][2] * d.z + inverse.m[k][3] * d.w;
        m_cascadeFilterVectors[2 * n + i] = {row[0], row[1], row[2], m_directionW};
      }
      scene->WidenDirtyRange(eSS_LIGHT_PLANE, 2 * n, n);
      SetSoftShadowLoopCount(manager, m_softShadowLoop);
      if (shader->m_lighting[eLW_AUX_TARGET] == 2) BindAuxiliaryTarget(manager->m_context);
    }
  }
  if (shader->m_lighting[eLW_FLAGS] & 0x400) manager->ComputeDepthPlane();
}

// ---- exponential shadow-map utility -----------------------------------------

CExponentialShadowMapUtil* CExponentialShadowMapUtil::Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator) {
  // Null arguments fall back to the global device and the system's allocator; without an
  // allocator, or when allocation fails, the result is null.
  if (!device) device = GetGraphicsDevice();
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagShader);
  void* memory = allocator->AllocAlignedZeroed(sizeof(CExponentialShadowMapUtil), 16, &info);
  if (!memory) return nullptr;
  auto* util = new (memory) CExponentialShadowMapUtil();
  // The caller holds this first reference.
  util->m_refCount = 1;
  util->m_allocator = allocator;
  util->m_device = device;
  return util;
}

void CExponentialShadowMapUtil::Destroy() {
  if (m_held) ReleaseResourceRef(m_held);
  m_held = nullptr;
  // Copied out because the member is gone once the destructor has run; the memory came from this
  // allocator and must go back to it.
  IMemoryAllocator* allocator = m_allocator;
  this->~CExponentialShadowMapUtil();
  allocator->Free(this);
}

}  // namespace orgl
