// The executing context's frames, target stack, clears, viewports and
// scissors, shader and resource bindings, draws, copies, GPU event markers
// and the re-application of every mirrored binding.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "engine/gfx/buffer.h"
#include "engine/gfx/context.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"
#include "platform/text.h"

namespace orgl {

using namespace plat::gpu;

namespace {

// Keeps a mirror of what is bound on the device context and lets most setters return early when
// nothing changes. The top of the target stack supplies the targets, viewports and scissors:
// pushing just records a set, and the Apply methods send it. A 2-D batch may be pending on the
// same device context, so calls that would alter how it is drawn flush it first. Fixed-function
// state and the input layout are marked in m_dirty and left for CommitDrawState, which runs before
// each draw. At the end of a frame bindings are dropped, and RebindAllState can send the mirror to
// the device again.
i32 ToI32(u32 v) { return static_cast<i32>(std::min<u32>(v, INT_MAX)); }

// Direct3D 11 wants the views bound together to agree in size, sample count and array size, so a
// set is checked for this before it is pushed.
bool SameShape(const CDX11Surface* a, const CDX11Surface* b) {
  return a->m_width == b->m_width && a->m_height == b->m_height && a->m_multisample == b->m_multisample &&
         a->m_sliceCount == b->m_sliceCount;
}

}  // namespace

// ---- frames ---------------------------------------------------------------------------

void CDX11GraphicsContext::PrepareFrame() {
  if (m_settings.immediateExecution) m_pDevice->RunFrameHook(true);
  // Clears the pixel stage alone; textures and samplers of the other stages stay as they are.
  for (u32 slot = 0; slot < kSamplerSlots; ++slot) SetTextureSampler(kStagePixel, slot, kNoSamplerKey, nullptr);
}

// On success the lock stays entered until the matching EndFrame, so a caller must pair the two on
// the same thread of work. On failure it is left here and no frame is counted as open.
bool CDX11GraphicsContext::BeginFrame(u32 clearFlags, u32 colour, f32 depth, u32 stencil) {
  if (m_lock) m_lock->Enter();
  if (m_immediate) m_pDevice->RunFrameHook(true);
  CDX11Surface* backBuffer = m_pDevice->GetBackBufferSurface();
  S_RENDER_TARGET_SET* set = backBuffer ? PushRenderTargets(&backBuffer, m_pDevice->GetDepthSurface(), 1) : nullptr;
  if (!set) {
    if (m_lock) m_lock->Leave();
    return false;
  }
  ++m_openFrames;
  ApplyRenderTargets();
  const S_SURFACE_RECT whole{0, 0, ToI32(backBuffer->m_width), ToI32(backBuffer->m_height)};
  // The set may refer to rectangles the back-buffer surface remembers from earlier use, so both
  // are reset to the whole surface. ToI32 holds a size above INT_MAX at INT_MAX instead of letting
  // it turn negative.
  set->viewports[0] = set->scissors[0] = whole;
  ApplyViewports(1);
  ApplyScissorRects(1);
  // Clear reads the top set's viewport and scissor, so it comes after both are reset; covering the
  // whole surface, it can use the direct device clears.
  Clear(clearFlags, colour, depth, stencil);
  return true;
}

void CDX11GraphicsContext::EndFrame(u32 popFlags) {
  FlushIfMapped();
  // Only the set a successful BeginFrame pushed is the frame's to pop.
  if (m_openFrames) PopRenderTargets(popFlags);
  // Textures are unbound through the device as well as the mirror, which ends their use as shader
  // inputs before the next frame may render to them.
  for (u32 stage = 0; stage < kStageCount; ++stage)
    for (u32 slot = 0; slot < kSamplerSlots; ++slot) UnbindTextureSlot(stage, slot);
  ForgetShaders();
  // An immediate context keeps the rest of its mirror from frame to frame; the other kind forgets
  // it and starts the next frame from nothing.
  if (m_immediate)
    m_pDevice->RunFrameHook(false);
  else
    ResetBindings();
  // The lock is left last, after the final device call, and just for a frame that entered it. A
  // surplus EndFrame neither leaves the lock nor takes the count below zero.
  if (m_openFrames) {
    --m_openFrames;
    if (m_lock) m_lock->Leave();
  }
}

void CDX11GraphicsContext::ForgetShaders() {
  for (u32 stage = 0; stage < kStageCount; ++stage) {
    if (!m_shaders[stage]) continue;
    FlushIfMapped();
    // The pending batch was flushed just before, since it may still need the shader that is
    // removed here.
    SetD3DShader(stage, nullptr);
    m_shaders[stage] = nullptr;
  }
}

// Apart from the flush, this changes the mirror and makes no device call. It is meant for a point
// where the device context's own bindings are void too, because the setters trust the mirror when
// they skip a call.
void CDX11GraphicsContext::ResetBindings() {
  FlushIfMapped();
  // Clearing by bytes works because the views are held as plain pointers, which own nothing.
  std::memset(m_views, 0, sizeof m_views);
  for (auto& stage : m_samplerKeys) std::fill(std::begin(stage), std::end(stage), kNoSamplerKey);
  std::fill(std::begin(m_computeUavs), std::end(m_computeUavs), nullptr);
  std::fill(std::begin(m_pixelUavs), std::end(m_pixelUavs), nullptr);
  m_pixelUavCount = 0;
  for (auto& stage : m_shadows)
    for (S_SHADOW& shadow : stage) {
      // The shadow's data stays; just the record of which buffer was bound, and how large, is
      // dropped.
      shadow.bound = nullptr;
      shadow.boundSize = 0;
    }
  std::fill(std::begin(m_constantDirty), std::end(m_constantDirty), 0u);
  std::fill(std::begin(m_streamOut), std::end(m_streamOut), nullptr);
  std::fill(std::begin(m_streamOutOffsets), std::end(m_streamOutOffsets), 0u);
  m_indexStream = nullptr;
  m_declaration = nullptr;
  std::fill(std::begin(m_shaders), std::end(m_shaders), nullptr);
  std::fill(std::begin(m_streams), std::end(m_streams), S_STREAM_BINDING{});
  std::fill(std::begin(m_stepValues), std::end(m_stepValues), u8{1});
  m_2DFirstVertex = m_2DFirstIndex = m_2DVertexPosition = m_2DIndexPosition = 0;
  // This value matches no real topology, so the next draw has to set one.
  m_topology = kNoTopology;
  m_dirty |= kDirtyRasterizer | kDirtyBlend | kDirtyDepthStencil;
}

// ---- target stack -------------------------------------------------------------------------

bool CDX11GraphicsContext::IsPushableSet(CDX11Surface* const* colour, CDX11Surface* depth, u32 count) {
  // A depth-only set is allowed: with count 0 the colour array is not read and the depth surface
  // has nothing to match. A set with neither colour nor depth is refused.
  if (count > 8 || (count == 0 && !depth)) return false;
  for (u32 i = 0; i < count; ++i)
    if (!colour[i] || !colour[i]->m_targetView || !SameShape(colour[i], colour[0])) return false;
  return !depth || (depth->m_depthView && (count == 0 || SameShape(depth, colour[0])));
}

S_RENDER_TARGET_SET* CDX11GraphicsContext::PushRenderTargets(CDX11Surface* const* colour, CDX11Surface* depth,
                                                             u32 count) {
  // m_top is -1 while the stack is empty. With a depth of 4, indices 0 to 3 are usable and a push
  // at m_top 3 fails, because 3 + 1 is not below 4. A refused push leaves the stack untouched.
  if (m_top + 1 >= static_cast<i32>(m_capacities.targetStackDepth) || !IsPushableSet(colour, depth, count))
    return nullptr;
  S_RENDER_TARGET_SET& set = m_targets[++m_top];
  set = S_RENDER_TARGET_SET{};
  set.colourCount = count;
  set.depth = depth;
  std::copy(colour, colour + count, set.colour);
  // The first colour surface, or the depth surface of a depth-only set, stands for the size and
  // sample count of the whole set.
  set.first = count ? colour[0] : depth;
  if (m_immediate) {
    // The surface remembers its last viewports and scissors.
    set.viewports = set.first->m_viewports;
    set.scissors = set.first->m_scissors;
  } else {
    // These refer to storage inside the set itself, so the entry must stay where it is in the
    // stack while they are in use.
    set.viewports = set.ownViewports;
    set.scissors = set.ownScissors;
    set.viewports[0] = set.scissors[0] = {0, 0, ToI32(set.first->m_width), ToI32(set.first->m_height)};
  }
  // The pointer leads into the stack and is good until this entry is popped. Nothing has reached
  // the device yet; the caller still has to apply the set.
  return &set;
}

bool CDX11GraphicsContext::PushAndClearRenderTargets(CDX11Surface* const* colour, CDX11Surface* depth, u32 count,
                                                     const S_SURFACE_RECT* viewport, const S_SURFACE_RECT* scissor,
                                                     u32 clearFlags, u32 clearColour, f32 clearDepth, u32 stencil) {
  const S_RENDER_TARGET_SET* set = PushRenderTargets(colour, depth, count);
  if (!set) return false;
  ApplyRenderTargets();
  const S_SURFACE_RECT whole{0, 0, ToI32(set->first->m_width), ToI32(set->first->m_height)};
  const S_SURFACE_RECT& v = viewport ? *viewport : whole;
  // SetViewport also overwrites the scissor, so the scissor has to be set after it. Negative
  // extents become 0 before the cast, as -5 would turn into a huge unsigned size. The depth range
  // goes back to 0 to 1.
  SetViewport({static_cast<u32>(std::max(v.width, 0)), static_cast<u32>(std::max(v.height, 0)), v.x, v.y, 0.0f, 1.0f});
  // With no scissor given the whole target is used, even if the viewport is smaller.
  SetScissorRects(1, scissor ? scissor : &whole);
  // The clear is limited to the viewport just set, so a partial viewport clears that part alone.
  Clear(clearFlags, clearColour, clearDepth, stencil);
  return true;
}

void CDX11GraphicsContext::PopRenderTargets(u32 flags) {
  S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  if (!top) return;
  // The pending batch was meant for the set about to go, so it is drawn while those targets are
  // still bound.
  FlushIfMapped();
  const CDX11Surface* depth = top->depth;
  // Bit 30 asks for the depth contents to be copied into the surface's separate depth texture
  // before the set is dropped.
  if ((flags & (1u << 30)) && depth && depth->m_depthTexture) {
    Resource* to = depth->m_depthTexture.get();
    Resource* from = depth->m_resource.get();
    const u32 slices = std::max(depth->m_sliceCount, 1u);
    for (u32 slice = 0; slice < slices; ++slice) {
      // Subresources are numbered mip first, then slice: with 3 mip levels, slice 2 at mip 1 is 2
      // x 3 + 1 = 7. A single-slice surface already stores its own number.
      const u32 sub = slices == 1 ? depth->m_subresource : slice * to->GetMipLevels() + depth->m_subresource;
      m_context->CopySubresourceRegion(to, sub, 0, 0, 0, from, sub, nullptr);
    }
  }
  PopRenderTargetSet();
  top = GetTopRenderTargetSet();
  // When the last set goes, the device keeps the targets it had; there is nothing beneath to
  // apply.
  if (!top) return;
  ApplyRenderTargets();
  // Just the first viewport and scissor of the uncovered set come back, whatever number it had
  // before.
  top->viewportCount = 1;
  ApplyViewports(1);
  ApplyScissorRects(1);
}

void CDX11GraphicsContext::PopRenderTargetSet() {
  if (m_top < 0) return;
  // Resetting the entry lets go of the surfaces it named, so a stale set cannot be seen above the
  // top.
  m_targets[m_top] = S_RENDER_TARGET_SET{};
  --m_top;
}

// Direct3D 11 does not let a resource be read by a shader while it is a render target; the runtime
// would drop the view on its own and the mirror would then disagree. Unbinding it here first keeps
// the two in step.
void CDX11GraphicsContext::UnbindResourceEverywhere(Resource* resource) {
  for (u32 stage = 0; stage < kStageCount; ++stage)
    for (u32 slot = 0; slot < kSamplerSlots; ++slot) {
      ShaderResourceView* view = m_views[stage][slot];
      if (!view || view->GetResourcePtr() != resource) continue;
      FlushIfMapped();
      UnbindTextureSlot(stage, slot);
    }
}

// Sends the top set to the output merger and refreshes the state that depends on it. It does
// nothing on an empty stack.
void CDX11GraphicsContext::ApplyRenderTargets() {
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  if (!top) return;
  FlushIfMapped();
  RenderTargetView* views[8] = {};
  for (u32 i = 0; i < top->colourCount; ++i) {
    views[i] = top->colour[i]->m_targetView.get();
    UnbindResourceEverywhere(top->colour[i]->m_resource.get());
  }
  DepthStencilView* depth = top->depth ? top->depth->m_depthView.get() : nullptr;
  if (top->depth) UnbindResourceEverywhere(top->depth->m_resource.get());
  const u32 count = top->colourCount;
  // Pixel-stage unordered views share their slots with the render targets and start after them.
  // With 2 colour targets and a count of 4, slots 2 and 3 are bound, and views stored in slots 0
  // and 1 wait until a smaller set uncovers them.
  if (m_pixelUavCount > count)
    m_context->OMSetRenderTargetsAndUnorderedAccessViews(count, views, depth, count, m_pixelUavCount - count,
                                                          m_pixelUavs + count, nullptr);
  else
    m_context->OMSetRenderTargets(count, views, depth);
  // The bit is derived anew for each set: it needs both a multisampled first surface and the
  // context's own switch.
  m_rasterizerKey &= ~kRasterMultisample;
  if (top->first->m_multisample && m_multisample) m_rasterizerKey |= kRasterMultisample;
  m_dirty |= kDirtyRasterizer;
  // The constant bias is counted in units of the top set's depth surface.
  if (m_depthBiasEnable) UpdateDepthBias();
}

u32 CDX11GraphicsContext::GetRenderTargetCount() const {
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  return top ? top->colourCount : 0;
}

bool CDX11GraphicsContext::GetScissorRect(S_SURFACE_RECT* out) const {
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  if (!top) return false;
  *out = top->scissors[0];
  return true;
}

bool CDX11GraphicsContext::GetViewport(S_VIEWPORT* out) const {
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  if (!top) return false;
  // Extents below zero are reported as 0. The depth range is kept per context and not per set, so
  // it is the one last given to SetViewports.
  const S_SURFACE_RECT& v = top->viewports[0];
  *out = {static_cast<u32>(std::max(v.width, 0)), static_cast<u32>(std::max(v.height, 0)), v.x, v.y,
          m_depthRange[0][0], m_depthRange[0][1]};
  return true;
}

// ---- clears, viewports and scissors ----------------------------------------------------------

void CDX11GraphicsContext::Clear(u32 flags, u32 colour, f32 depth, u32 stencil) {
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  // Bits 0x0F select colour, 0x10 depth and 0x20 stencil; other bits alone clear nothing.
  if (!(flags & 0x3F) || !top) return;
  const S_SURFACE_RECT& v = top->viewports[0];
  // 64-bit values leave room for sums of positions and extents near INT_MAX.
  i64 x = v.x, y = v.y, w = v.width, h = v.height;
  if (m_scissorEnable) ClipToScissor(top->scissors[0], &x, &y, &w, &h);
  // Negative extents (a scissor beyond the viewport) clear nothing.
  if (w <= 0 || h <= 0) return;
  const CDX11Surface* first = top->first;
  // The device clears ignore viewport and scissor and fill the whole view. A 32 x 32 viewport on a
  // 64 x 32 target has w = 32 < 64, so the area is painted as a rectangle instead.
  if (x != 0 || y != 0 || w < first->m_width || h < first->m_height) {
    PaintClear({static_cast<i32>(x), static_cast<i32>(y), static_cast<i32>(w), static_cast<i32>(h)}, flags, colour,
               depth, stencil);
    return;
  }
  FlushIfMapped();
  if (flags & 0xF) {
    // Red sits in the low byte, and the factor is about 1/255: 0xFF332211 gives red 0x11, or 17 x
    // 0.003921569 = 0.067, and alpha 1.
    const f32 rgba[4] = {static_cast<f32>(colour & 0xFF) * 0.003921569f,
                         static_cast<f32>((colour >> 8) & 0xFF) * 0.003921569f,
                         static_cast<f32>((colour >> 16) & 0xFF) * 0.003921569f,
                         static_cast<f32>(colour >> 24) * 0.003921569f};
    for (u32 i = 0; i < top->colourCount; ++i) m_context->ClearRenderTargetView(top->colour[i]->m_targetView.get(), rgba);
  }
  if ((flags & 0x30) && top->depth)
    m_context->ClearDepthStencilView(top->depth->m_depthView.get(),
                                     ((flags & 0x10) ? CLEAR_DEPTH : 0) | ((flags & 0x20) ? CLEAR_STENCIL : 0), depth,
                                     static_cast<u8>(stencil));
}

// Clears part of the targets by drawing a rectangle under temporary state, then puts the state
// back. It works inside and outside 2-D mode, and if that mode cannot be entered nothing is
// painted.
void CDX11GraphicsContext::PaintClear(const S_SURFACE_RECT& area, u32 flags, u32 colour, f32 depth, u32 stencil) {
  const bool entered = !m_2DMode;
  if (entered && !Begin2D()) return;
  // The state is saved after Begin2D, so what is restored below is the state of 2-D mode; End2D
  // then gives back what belonged to the caller.
  const u32 variant = m_2DVariant;
  CDX11HLPixelShader* custom = m_2DPixelShaders[5];
  const bool depthTest = m_depthTest, depthWrite = m_depthWrite, stencilEnable = m_stencilEnable,
             alphaTest = m_alphaTest, blend = m_blendEnable[0];
  const u32 depthFunc = m_depthFunc, stencilFunc = m_stencilFunc, stencilRef = m_stencilRef,
            readMask = m_stencilReadMask, fail = m_stencilFail, depthFail = m_stencilDepthFail, pass = m_stencilPass,
            writeMask = m_stencilWriteMask;
  // The mask holds red, green and blue in bits 1, 2 and 4, which is how it is taken apart again at
  // the end.
  const u8 rgb = m_colourWriteRgb[0], alpha = m_colourWriteAlpha[0];
  const bool paintColour = (flags & 0xF) != 0;

  Set2DPixelShader(0, nullptr);
  SetAlphaTest(false);
  SetBlendEnable(0, false);
  // Without colour bits the clear leaves colour alone.
  if (!paintColour) SetColorWriteMask(0, false, false, false, false);
  if (flags & 0x10) {
    // Depth is written just where the depth test is enabled, so the test goes on with a comparison
    // that passes everywhere. That makes the rectangle's z the cleared depth.
    SetDepthFunc(kCompareAlways);
    SetDepthWrite(true);
    SetDepthTest(true);
  } else {
    SetDepthTest(false);
  }
  if (flags & 0x20) {
    SetStencilFunc(kCompareAlways, stencil, 255);
    // With a comparison that passes always, the third operation is the one that applies, and it
    // stores the reference value, here the clear's stencil.
    SetStencilOps(kStencilKeep, kStencilKeep, kStencilReplace);
    SetStencilWriteMask(255);
    SetStencilEnable(true);
  } else {
    SetStencilEnable(false);
  }
  // Turns position and extent into edges: 8, 4 with size 16 x 16 becomes 8, 4, 24, 20.
  const f32 rect[4] = {static_cast<f32>(area.x), static_cast<f32>(area.y), static_cast<f32>(area.x + area.width),
                       static_cast<f32>(area.y + area.height)};
  static constexpr f32 kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  DrawRect2D(rect, kWhole, colour, depth);
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  if (paintColour && top->colourCount > 1) {
    // Depth and stencil are already written by the first rectangle, and the passes below bind no
    // depth view.
    SetDepthTest(false);
    SetStencilEnable(false);
    for (u32 i = 1; i < top->colourCount; ++i) {
      // The batch is flushed on both sides of the target change; a rectangle still pending would
      // otherwise land on the wrong target.
      Flush2DBatch();
      RenderTargetView* view = top->colour[i]->m_targetView.get();
      m_context->OMSetRenderTargets(1, &view, nullptr);
      DrawRect2D(rect, kWhole, colour, depth);
      Flush2DBatch();
    }
    // The loop bound its targets behind the stack's back, so the top set is sent again in full.
    ApplyRenderTargets();
  }
  Set2DPixelShader(variant, custom);
  SetDepthTest(depthTest);
  SetDepthFunc(depthFunc);
  SetDepthWrite(depthWrite);
  SetStencilEnable(stencilEnable);
  SetStencilFunc(stencilFunc, stencilRef, readMask);
  SetStencilOps(fail, depthFail, pass);
  SetStencilWriteMask(writeMask);
  SetAlphaTest(alphaTest);
  SetBlendEnable(0, blend);
  if (!paintColour) SetColorWriteMask(0, rgb & 1, rgb & 2, rgb & 4, alpha);
  // 2-D mode is left just if it was entered here; a caller already in it stays in it.
  if (entered) End2D();
}

void CDX11GraphicsContext::SetViewports(u32 count, const S_VIEWPORT* viewports) {
  S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  if (!top || count == 0 || count > kViewportSlots) return;
  FlushIfMapped();
  for (u32 i = 0; i < count; ++i) {
    const S_VIEWPORT& v = viewports[i];
    // Setting viewports also sets the matching scissors to the same rectangles, so a narrower
    // scissor has to be given afterwards.
    top->viewports[i] = top->scissors[i] = {v.x, v.y, ToI32(v.width), ToI32(v.height)};
    m_depthRange[i][0] = v.minDepth;
    m_depthRange[i][1] = v.maxDepth;
  }
  top->viewportCount = count;
  ApplyViewports(count);
  ApplyScissorRects(count);
  // The 2-D transform is made from the viewport's size, so vertices added from now on need a new
  // one. It is skipped while another vertex shader is bound, whose constants it would overwrite.
  if (m_2DMode && m_2DVertexShader && m_shaders[kStageVertex] == m_2DVertexShader) Write2DTransform(top->viewports[0]);
}

void CDX11GraphicsContext::SetViewport(const S_VIEWPORT& viewport) { SetViewports(1, &viewport); }

// The caller must know that a set is on the stack and that count is within the slots; neither is
// checked here.
void CDX11GraphicsContext::ApplyViewports(u32 count) {
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  Viewport out[kViewportSlots];
  for (u32 i = 0; i < count; ++i) {
    const S_SURFACE_RECT& v = top->viewports[i];
    out[i] = {static_cast<f32>(v.x), static_cast<f32>(v.y), static_cast<f32>(v.width), static_cast<f32>(v.height),
              m_depthRange[i][0], m_depthRange[i][1]};
  }
  m_context->RSSetViewports(count, out);
  // A viewport change rewrites just the third group of point constants, while binding a geometry
  // shader writes all three.
  WritePointConstants(false, false, true);
}

void CDX11GraphicsContext::SetScissorRects(u32 count, const S_SURFACE_RECT* rects) {
  S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  if (!top || count == 0 || count > kViewportSlots) return;
  FlushIfMapped();
  std::copy(rects, rects + count, top->scissors);
  // As many rectangles are sent as the set has viewports. With two viewports and one new
  // rectangle, slot 1 is sent again with the value it had.
  ApplyScissorRects(top->viewportCount);
}

void CDX11GraphicsContext::ApplyScissorRects(u32 count) {
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  Rect out[kViewportSlots];
  for (u32 i = 0; i < count; ++i) {
    const S_SURFACE_RECT& s = top->scissors[i];
    // The device takes edges, not extents: 2, 2, 10, 10 becomes 2, 2, 12, 12.
    out[i] = {s.x, s.y, s.x + s.width, s.y + s.height};
  }
  m_context->RSSetScissorRects(count, out);
}

// ---- shaders ----------------------------------------------------------------------------------

void CDX11GraphicsContext::SetD3DShader(u32 stage, const CDX11ShaderConstTable* shader) {
  // A null table unbinds the stage. The casts rely on the caller passing a shader of that very
  // stage, and the mirror is left for the caller to update.
  Shader* s = shader ? shader->GetShader() : nullptr;
  switch (stage) {
    case kStageVertex: m_context->VSSetShader(static_cast<VertexShader*>(s)); break;
    case kStageHull: m_context->HSSetShader(static_cast<HullShader*>(s)); break;
    case kStageDomain: m_context->DSSetShader(static_cast<DomainShader*>(s)); break;
    case kStageGeometry: m_context->GSSetShader(static_cast<GeometryShader*>(s)); break;
    case kStagePixel: m_context->PSSetShader(static_cast<PixelShader*>(s)); break;
    default: m_context->CSSetShader(static_cast<ComputeShader*>(s)); break;
  }
}

// True when the shader changed (and was set).
bool CDX11GraphicsContext::SetStageShader(u32 stage, CDX11ShaderConstTable* shader) {
  if (m_shaders[stage] == shader) return false;
  // Pending primitives were issued under the old shader and are drawn before it is replaced.
  FlushIfMapped();
  SetD3DShader(stage, shader);
  m_shaders[stage] = shader;
  if (shader) CheckConstantBufferSizes(stage, shader);
  return true;
}

void CDX11GraphicsContext::SetVertexShader(CDX11HLVertexShader* shader) {
  // Read before SetStageShader overwrites the mirror, since the layout comparison needs the old
  // shader.
  const auto* previous = static_cast<CDX11HLVertexShader*>(m_shaders[kStageVertex]);
  if (!SetStageShader(kStageVertex, shader) || !shader) return;
  // An input layout is matched to a vertex shader's inputs. Shaders that share a layout set can
  // keep the current one, so just a different set, or no earlier shader, asks for a new layout.
  if (!previous || previous->m_layoutSet != shader->m_layoutSet) m_dirty |= kDirtyInputLayout;
  WriteClipPlaneConstants();
}

void CDX11GraphicsContext::SetPixelShader(CDX11HLPixelShader* shader) {
  // A location of zero means the shader has no alpha reference. Otherwise the current value is
  // written again, because a newly bound shader has not received it.
  if (SetStageShader(kStagePixel, shader) && shader && shader->m_alphaTestLocation)
    WriteConstant(kStagePixel, shader->m_alphaTestLocation, &m_alphaTestValue, 4);
}

void CDX11GraphicsContext::SetGeometryShader(CDX11HLGeometryShader* shader) {
  if (SetStageShader(kStageGeometry, shader)) WritePointConstants(true, true, true);
}

void CDX11GraphicsContext::SetHullShader(CDX11HLHullShader* shader) {
  // Going from a hull shader with 3 input control points to one with 4 needs another patch
  // topology, though the draw kind is still the same.
  if (!SetStageShader(kStageHull, shader) || !shader || shader->m_inputControlPoints == m_controlPoints) return;
  m_controlPoints = shader->m_inputControlPoints;
  // The next patch draw sets the topology with the new count.
  if (m_topology == kPrimitivePatches) m_topology = kNoTopology;
}

void CDX11GraphicsContext::SetDomainShader(CDX11HLDomainShader* shader) { SetStageShader(kStageDomain, shader); }

void CDX11GraphicsContext::SetComputeShader(CDX11HLComputeShader* shader) { SetStageShader(kStageCompute, shader); }

// ---- other bindings ----------------------------------------------------------------------------

void CDX11GraphicsContext::SetVertexStream(u32 slot, CDX11VertexStream* stream, u32 stride, u32 offset, u32 step) {
  if (slot >= kVertexStreamSlots) return;
  S_STREAM_BINDING& binding = m_streams[slot];
  if (binding.stream == stream && binding.offset == offset && binding.stride == stride) return;
  binding = {stream, stride, offset};
  // Clearing a slot changes the mirror alone; the device buffer stays bound until another stream
  // takes the slot.
  if (!stream) return;
  Buffer* buffer = stream->GetBuffer();
  m_context->IASetVertexBuffers(slot, 1, &buffer, &stride, &offset);
  stream->m_stride = stride;
  // Reduced to 0 or 1, so steps of 1 and 3 count as the same. The step mode is part of the
  // Direct3D 11 input layout, which is why a change marks the layout and not the stream.
  const u8 stepValue = step != 0;
  if (m_stepValues[slot] != stepValue) {
    m_stepValues[slot] = stepValue;
    m_dirty |= kDirtyInputLayout;
  }
}

void CDX11GraphicsContext::SetIndexStream(CDX11IndexStream* stream) {
  if (m_indexStream == stream) return;
  m_indexStream = stream;
  if (stream) m_context->IASetIndexBuffer(stream->m_buffer.get(), stream->m_format, 0);
}

void CDX11GraphicsContext::SetVertexDeclaration(CDX11VertexDeclaration* declaration) {
  if (m_declaration == declaration) return;
  m_declaration = declaration;
  // The layout depends on declaration and vertex shader together, so it is left to the next draw,
  // when both are known.
  m_dirty |= kDirtyInputLayout;
}

void CDX11GraphicsContext::SetStreamOutTarget(u32 target, Buffer* buffer, u32 offset) {
  if (target >= 4 || (m_streamOut[target] == buffer && m_streamOutOffsets[target] == offset)) return;
  m_streamOut[target] = buffer;
  m_streamOutOffsets[target] = offset;
  // The call replaces all four targets at once, so the unchanged ones are passed along with the
  // new one.
  m_context->SOSetTargets(4, m_streamOut, m_streamOutOffsets);
}

void CDX11GraphicsContext::SetConstantBuffer(u32 stage, u32 slot, CDX11ConstantBuffer* buffer, const void* data) {
  if (stage >= kStageCount || slot >= kConstantBufferSlotCount) return;
  Buffer* d3d = buffer ? buffer->m_buffer.get() : nullptr;
  S_SHADOW& shadow = m_shadows[stage][slot];
  // A flush is needed if the contents or the binding will change; setting the same buffer without
  // data leaves the batch mapped.
  if ((d3d && data) || shadow.bound != d3d) FlushIfMapped();
  if (d3d && data) {
    MappedSubresource mapped;
    if (plat::SUCCEEDED(m_context->Map(d3d, 0, MapType::WriteDiscard, 0, &mapped))) {
      // The copy is held to the smaller of the two sizes, so it cannot run past the mapped memory.
      // If the map fails the old contents stay and the binding below still takes place.
      std::memcpy(mapped.pData, data, std::min(buffer->m_size, d3d->ByteWidth()));
      m_context->Unmap(d3d, 0);
    }
  }
  if (shadow.bound == d3d) return;
  m_context->SetConstantBuffers(GpuStageOf(stage), slot, 1, &d3d);
  shadow.bound = d3d;
  shadow.boundSize = buffer ? buffer->m_size : 0;
  // A pending shadow upload belonged to the buffer just replaced, so it is cancelled and does not
  // overwrite the new one.
  m_constantDirty[stage] &= ~(1u << slot);
}

void CDX11GraphicsContext::SetPixelUav(u32 slot, UnorderedAccessView* uav) {
  if (slot >= kUavSlots || m_pixelUavs[slot] == uav) return;
  FlushIfMapped();
  m_pixelUavs[slot] = uav;
  if (uav) {
    // The count is the highest used slot plus one. With slots 0 and 3 in use it is 4; clearing
    // slot 3 skips the empty slots 2 and 1 and leaves 1.
    m_pixelUavCount = std::max(m_pixelUavCount, slot + 1);
  } else if (slot + 1 == m_pixelUavCount) {
    while (m_pixelUavCount && !m_pixelUavs[m_pixelUavCount - 1]) --m_pixelUavCount;
  }
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  // A slot below the colour count is covered by a render target, so the change is stored and waits
  // for a set with fewer targets.
  if (top && slot >= top->colourCount) ApplyRenderTargets();
}

void CDX11GraphicsContext::SetComputeUav(u32 slot, UnorderedAccessView* uav) {
  if (slot >= kUavSlots || m_computeUavs[slot] == uav) return;
  FlushIfMapped();
  m_computeUavs[slot] = uav;
  m_context->CSSetUnorderedAccessViews(slot, 1, &uav, nullptr);
}

void CDX11GraphicsContext::SetShaderResource(u32 stage, u32 slot, CDX11Buffer* buffer) {
  if (stage >= kStageCount || slot >= kResourceSlots) return;
  ShaderResourceView* view = buffer ? buffer->m_view.get() : nullptr;
  if (m_views[stage][slot] == view) return;
  FlushIfMapped();
  BindResource(stage, slot, view);
  m_views[stage][slot] = view;
}

// ---- draws ------------------------------------------------------------------------------------

bool CDX11GraphicsContext::DrawReady(u32 kind) {
  // A pending 2-D batch was asked for first: it is drawn first.
  FlushIfMapped();
  // Sends the deferred state for this primitive kind. If that fails the draw is left out and not
  // counted.
  if (!CommitDrawState(kind)) return false;
  ++m_drawCount;
  return true;
}

void CDX11GraphicsContext::Draw(u32 kind, u32 startVertex, u32 vertexCount) {
  if (DrawReady(kind)) m_context->Draw(vertexCount, startVertex);
}

void CDX11GraphicsContext::DrawIndexed(u32 kind, u32 startIndex, u32 indexCount) {
  if (DrawReady(kind)) m_context->DrawIndexed(indexCount, startIndex, 0);
}

void CDX11GraphicsContext::DrawAllIndexedInstanced(u32 kind, u32 instanceCount) {
  // The stream is tested first, so a call without one neither flushes nor commits state.
  if (m_indexStream && DrawReady(kind))
    m_context->DrawIndexedInstanced(m_indexStream->m_indexCount, instanceCount, 0, 0, 0);
}

void CDX11GraphicsContext::DrawIndexedInstanced(u32 kind, u32 startIndex, u32 indicesPerInstance, u32 instanceCount) {
  if (DrawReady(kind)) m_context->DrawIndexedInstanced(indicesPerInstance, instanceCount, startIndex, 0, 0);
}

void CDX11GraphicsContext::DrawInstanced(u32 kind, u32 verticesPerInstance, u32 instanceCount, u32 startVertex,
                                         u32 startInstance) {
  if (DrawReady(kind)) m_context->DrawInstanced(verticesPerInstance, instanceCount, startVertex, startInstance);
}

void CDX11GraphicsContext::DrawInstancedIndirect(u32 kind, CDX11Buffer* arguments, u32 offset) {
  // The GPU reads the vertex and instance counts from the buffer, starting at this byte offset.
  if (arguments && DrawReady(kind)) m_context->DrawInstancedIndirect(arguments->m_buffer.get(), offset);
}

void CDX11GraphicsContext::DrawAuto(u32 kind) {
  // The vertex count comes from what stream output wrote to the bound buffer, so none is passed.
  if (DrawReady(kind)) m_context->DrawAuto();
}

void CDX11GraphicsContext::Dispatch(u32 x, u32 y, u32 z) {
  // A dispatch does not go through DrawReady, so it flushes and uploads the compute constants
  // itself, and it is not added to the draw count.
  FlushIfMapped();
  if (m_shaders[kStageCompute] && m_constantDirty[kStageCompute])
    UploadStageConstants(kStageCompute, m_shaders[kStageCompute]);
  m_context->Dispatch(x, y, z);
}

void CDX11GraphicsContext::CopyResource(Resource* destination, Resource* source) {
  if (!destination || !source) return;
  // Either resource may be a target of the pending batch, which must be drawn before the copy to
  // keep the order of the calls.
  FlushIfMapped();
  m_context->CopyResource(destination, source);
}

// ---- GPU event markers ---------------------------------------------------------------------------

bool CDX11GraphicsContext::EnableGpuMarkers(bool on) {
  // The functions are looked up just when markers are switched on and no other means is at hand,
  // so later calls do not load them again.
  if (on && !m_annotation && !m_beginEvent && !m_endEvent &&
      !m_pDevice->LoadMarkerFunctions(&m_beginEvent, &m_endEvent)) {
    m_markersOn = 0;
    return false;
  }
  m_markersOn = on;
  return true;
}

bool CDX11GraphicsContext::BeginGpuMarker(u32 colour, const char* text) {
  if (!m_markersOn) return false;
  FlushIfMapped();
  std::u16string name;
  // Text that does not convert gives an empty name, but the event still begins, so the caller's
  // EndGpuMarker has a partner.
  if (text && !plat::Utf8ToUtf16(text, &name)) name.clear();
  if (name.size() > 1024) name.resize(1024);
  if (m_annotation) {
    m_annotation->BeginEvent(name.c_str());
  } else if (m_beginEvent) {
    // Swaps red and blue and keeps green and alpha: 0xFF332211 becomes 0xFF112233.
    const u32 swapped = (colour & 0xFF00FF00u) | (colour & 0xFFu) << 16 | ((colour >> 16) & 0xFFu);
    m_beginEvent(swapped, name.c_str());
  }
  return true;
}

void CDX11GraphicsContext::EndGpuMarker() {
  if (!m_markersOn) return;
  // Pending primitives were issued inside the marker and must be drawn before it closes.
  FlushIfMapped();
  if (m_annotation)
    m_annotation->EndEvent();
  else if (m_endEvent)
    m_endEvent();
}

void CDX11GraphicsContext::CallFunction(CommandFunction function, void* argument) {
  FlushIfMapped();
  // The function gets the raw device context, and bindings it changes there are unknown to the
  // mirror until RebindAllState sends them again. The call record lives on this stack frame and
  // must not be kept.
  const S_COMMAND_CALL call{m_context.get(), this};
  function(&call, argument);
}

void CDX11GraphicsContext::EndQuery(Query* query) {
  if (query) m_context->End(query);
}

// ---- re-application ---------------------------------------------------------------------------------

void CDX11GraphicsContext::RebindAllState() {
  // Sends the whole mirror without the setters' equality checks, for use when the device context
  // has lost its bindings. Empty entries are mostly skipped, so it fills a cleared context and
  // does not clear a used one.
  FlushIfMapped();
  for (u32 stage = 0; stage < kStageCount; ++stage) {
    for (u32 slot = 0; slot < kResourceSlots; ++slot)
      if (m_views[stage][slot]) BindResource(stage, slot, m_views[stage][slot]);
    SamplerState* samplers[kSamplerSlots];
    for (u32 slot = 0; slot < kSamplerSlots; ++slot) {
      const u64 key = m_samplerKeys[stage][slot];
      samplers[slot] = key == kNoSamplerKey ? nullptr : GetSamplerState(key);
      // A slot without a key, or whose state cannot be had, gets the default sampler and not a
      // null one.
      if (!samplers[slot]) samplers[slot] = m_defaultSampler.get();
    }
    m_context->SetSamplers(GpuStageOf(stage), 0, kSamplerSlots, samplers);
    for (u32 slot = 0; slot < kConstantBufferSlotCount; ++slot) {
      S_SHADOW& shadow = m_shadows[stage][slot];
      if (!shadow.bound) continue;
      MappedSubresource mapped;
      // Just slots with changed shadow data are uploaded again; the others still have their
      // contents and need no more than the binding. The smallest of the three sizes bounds the
      // copy.
      if ((m_constantDirty[stage] & (1u << slot)) &&
          plat::SUCCEEDED(m_context->Map(shadow.bound, 0, MapType::WriteDiscard, 0, &mapped))) {
        std::memcpy(mapped.pData, shadow.data, std::min({shadow.boundSize, shadow.size, shadow.bound->ByteWidth()}));
        m_context->Unmap(shadow.bound, 0);
      }
      m_context->SetConstantBuffers(GpuStageOf(stage), slot, 1, &shadow.bound);
    }
    m_constantDirty[stage] = 0;
  }
  for (u32 slot = 0; slot < kUavSlots; ++slot)
    if (m_computeUavs[slot]) m_context->CSSetUnorderedAccessViews(slot, 1, &m_computeUavs[slot], nullptr);
  if (std::any_of(std::begin(m_streamOut), std::end(m_streamOut), [](Buffer* b) { return b != nullptr; }))
    m_context->SOSetTargets(4, m_streamOut, m_streamOutOffsets);
  if (m_indexStream) m_context->IASetIndexBuffer(m_indexStream->m_buffer.get(), m_indexStream->m_format, 0);
  for (u32 stage = 0; stage < kStageCount; ++stage) {
    // In 2-D mode these stages are empty on the device while the mirror still names the 3-D
    // shaders to give back later. Binding them now would send the 2-D primitives through them.
    const bool hidden2D = stage == kStageHull || stage == kStageDomain || stage == kStageGeometry;
    if (m_shaders[stage] && !(hidden2D && m_2DMode)) SetD3DShader(stage, m_shaders[stage]);
  }
  if (m_shaders[kStageVertex]) m_dirty |= kDirtyInputLayout;
  for (u32 slot = 0; slot < kVertexStreamSlots; ++slot) {
    const S_STREAM_BINDING& b = m_streams[slot];
    if (!b.stream) continue;
    Buffer* buffer = b.stream->GetBuffer();
    m_context->IASetVertexBuffers(slot, 1, &buffer, &b.stride, &b.offset);
  }
  m_topology = kNoTopology;
  // The patch topology follows the bound hull shader.
  const auto* hs = static_cast<const CDX11HLHullShader*>(m_shaders[kStageHull]);
  m_controlPoints = hs ? hs->m_inputControlPoints : 0;
  // The 2-D buffers start from the front again, so nothing is appended to contents from before.
  m_2DFirstVertex = m_2DFirstIndex = m_2DVertexPosition = m_2DIndexPosition = 0;
  if (const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet()) {
    ApplyRenderTargets();
    // The set's full viewport count is restored here, unlike after a pop.
    ApplyViewports(top->viewportCount);
    ApplyScissorRects(top->viewportCount);
  }
  m_dirty |= kDirtyRasterizer | kDirtyBlend | kDirtyDepthStencil;
}

}  // namespace orgl
