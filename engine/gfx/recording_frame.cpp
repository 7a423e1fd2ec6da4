// The recording context's frames and target sets, viewports, scissors and
// clears, 2-D mode, draws and the other counted commands, and UnbindAll.
#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"

namespace orgl {

using namespace plat::gpu;

namespace {

// Caps an unsigned size at INT_MAX so it stays positive when the signed rectangles hold it: 1920
// stays 1920, while 0x80000000 becomes 2147483647 instead of a negative number.
i32 RecordedI32(u32 v) { return static_cast<i32>(std::min<u32>(v, INT_MAX)); }

S_SURFACE_RECT WholeOf(const CDX11Surface* surface) {
  return {0, 0, RecordedI32(surface->m_width), RecordedI32(surface->m_height)};
}

// The surface itself carries the viewport and scissor last recorded for it. They outlive its time
// on the target stack, so a later push without wholeTarget can bring them back.
void RememberWhole(CDX11Surface* surface) {
  surface->m_recordedViewport = {surface->m_width, surface->m_height, 0, 0, 0.0f, 1.0f};
  surface->m_recordedScissor = WholeOf(surface);
}

}  // namespace

// ---- frames ---------------------------------------------------------------------------------

bool CDX11SynergisticGraphicsContext::BeginFrame(u32 clearFlags, u32 colour, f32 depth, u32 stencil) {
  // Without a device or a command buffer the back buffer stays null, and the check below then
  // refuses the frame.
  CDX11Surface* backBuffer = m_pDevice && m_buffer ? m_pDevice->GetBackBufferSurface() : nullptr;
  CDX11Surface* depthSurface = m_pDevice ? m_pDevice->GetDepthSurface() : nullptr;
  // m_top is the index of the current set and is negative when the stack is empty. With a depth of
  // 4, a push at m_top 3 is refused because 3 + 1 reaches the capacity.
  if (!backBuffer || m_top + 1 >= static_cast<i32>(m_capacities.targetStackDepth) ||
      !CDX11GraphicsContext::IsPushableSet(&backBuffer, depthSurface, 1))
    return false;
  // Recorded before the stack moves, so a command that finds no room leaves the sets as they were.
  if (!Record(CommandHeader(kCmdBeginFrame, clearFlags, stencil), colour, FloatWord(depth))) return false;
  m_targets[++m_top] = {{backBuffer}, depthSurface, 1, backBuffer};
  RememberWhole(backBuffer);
  return true;
}

// Closes the frame in a fixed order: the set comes off the stack, the end command goes into the
// list, the bindings are forgotten and the list is submitted. The end command has to precede
// SubmitList to travel with the frame it ends. An empty stack is tolerated and m_top is then left
// alone.
void CDX11SynergisticGraphicsContext::EndFrame(u32 flags) {
  if (!m_buffer) return;
  if (m_top >= 0) --m_top;
  Record(kCmdEndFrame, flags);
  ForgetBindings();
  SubmitList(true, false);
}

// ---- target sets ----------------------------------------------------------------------------

bool CDX11SynergisticGraphicsContext::PushRenderTargets(CDX11Surface* const* colour, CDX11Surface* depth, u32 count,
                                                        bool wholeTarget, u32 clearFlags, u32 clearColour,
                                                        f32 clearDepth, u32 stencil) {
  // These checks come before Reserve, so a refused set takes no words in the buffer and changes
  // nothing on the stack.
  if (!m_buffer || m_top + 1 >= static_cast<i32>(m_capacities.targetStackDepth) ||
      !CDX11GraphicsContext::IsPushableSet(colour, depth, count))
    return false;
  // Six fixed words (header, packed counts and flags, colour, depth value, two for the depth
  // pointer), two per colour pointer, and eight for the rectangles if they are sent. Two colours
  // take 10 words as a whole target and 18 with the remembered rectangles.
  u32* at = Reserve(6 + 2 * count + (wholeTarget ? 0 : 8));
  if (!at) return false;
  S_TARGET_SET& set = m_targets[++m_top];
  // The first colour surface supplies the set's viewport and scissor; a set without colours uses
  // its depth surface. BeginDepthTarget passes a null colour array with count 0, so the array may
  // be read only when count is not zero.
  set = {{}, depth, count, count ? colour[0] : depth};
  std::copy(colour, colour + count, set.colour);
  at[0] = kCmdPushRenderTargets;
  // One byte each, from the lowest: count, whole-target bit, clear flags, stencil. Count 2, whole
  // target, flags 0x3F and stencil 1 give 0x013F0102. The masks keep wide flags from spilling into
  // the stencil byte.
  at[1] = count | (wholeTarget ? 1u : 0u) << 8 | (clearFlags & 0xFF) << 16 | (stencil & 0xFF) << 24;
  at[2] = clearColour;
  at[3] = FloatWord(clearDepth);
  PutPointer(at + 4, depth);
  for (u32 i = 0; i < count; ++i) PutPointer(at + 6 + 2 * i, colour[i]);
  CDX11Surface* first = set.first;
  if (wholeTarget) {
    RememberWhole(first);
  } else {
    // The viewport and scissor this surface had when it was last a target.
    const S_VIEWPORT& v = first->m_recordedViewport;
    const S_SURFACE_RECT& s = first->m_recordedScissor;
    // Negative offsets travel as their bit pattern, so an x of -1 is recorded as 0xFFFFFFFF.
    const u32 rects[8] = {static_cast<u32>(v.x),
                          static_cast<u32>(v.y),
                          v.width,
                          v.height,
                          static_cast<u32>(s.x),
                          static_cast<u32>(s.y),
                          static_cast<u32>(s.width),
                          static_cast<u32>(s.height)};
    // The rectangles start right behind the last colour pointer, at the same 6 + 2 * count that
    // Reserve was sized with. Both expressions must change together.
    std::memcpy(at + 6 + 2 * count, rects, sizeof rects);
    // The eight words carry no depth range, so the remembered one returns to 0 to 1; a surface
    // left with a minDepth of 0.5 reports 0 after this push.
    first->m_recordedViewport.minDepth = 0.0f;
    first->m_recordedViewport.maxDepth = 1.0f;
  }
  // Direct3D 11 does not let a resource be read by a shader while it is bound as an output, so the
  // new targets are taken out of the other bindings.
  UnbindSetSurfaces(set);
  // Has to follow the stack and viewport updates above, because it works out the cleared area from
  // the top set's remembered rectangles.
  InvalidateShadersForClear(clearFlags);
  return true;
}

// The null depth is not "no depth": it makes the call below take over the depth surface of the
// current set, if there is one.
bool CDX11SynergisticGraphicsContext::BeginRenderTarget(CDX11Surface* const* colour, u32 count, bool wholeTarget,
                                                        u32 clearFlags, u32 clearColour) {
  return BeginRenderTargetWithDepth(colour, nullptr, count, wholeTarget, clearFlags, clearColour, 1.0f, 0);
}

bool CDX11SynergisticGraphicsContext::BeginRenderTargetWithDepth(CDX11Surface* const* colour, CDX11Surface* depth,
                                                                 u32 count, bool wholeTarget, u32 clearFlags,
                                                                 u32 clearColour, f32 clearDepth, u32 stencil) {
  // Guards the eight-entry array below, which is filled before PushRenderTargets checks the set.
  if (count > 8) return false;
  const S_TARGET_SET* top = Top();
  CDX11Surface* surfaces[8] = {};
  // A null entry inherits the surface at the same index of the current set. Over a set {A, B}, a
  // request for three targets {null, C, null} becomes {A, C, null}, since index 2 lies beyond the
  // current count. That null is passed on for IsPushableSet to judge.
  for (u32 i = 0; i < count; ++i)
    surfaces[i] = colour && colour[i] ? colour[i] : top && i < top->count ? top->colour[i] : nullptr;
  if (!depth && top) depth = top->depth;
  return PushRenderTargets(surfaces, depth, count, wholeTarget, clearFlags, clearColour, clearDepth, stencil);
}

// A push with no colour targets. A null depth means the current set's depth surface, and it stays
// null if the stack is empty.
bool CDX11SynergisticGraphicsContext::BeginDepthTarget(CDX11Surface* depth, bool wholeTarget, u32 clearFlags,
                                                       f32 clearDepth, u32 stencil) {
  if (!depth && Top()) depth = Top()->depth;
  return PushRenderTargets(nullptr, depth, 0, wholeTarget, clearFlags, 0, clearDepth, stencil);
}

// Pops only once the command is recorded, so both sides keep the same stack depth when there is no
// room. The set that comes back may have had its surfaces bound as textures in the meantime, so
// they are unbound again. Its remembered viewport and scissor are left as they are.
void CDX11SynergisticGraphicsContext::EndRenderTarget(u32 flags) {
  if (m_top < 0 || !Record(kCmdPopRenderTargets, flags)) return;
  m_targets[m_top--] = {};
  if (const S_TARGET_SET* top = Top()) UnbindSetSurfaces(*top);
}

// The colour surfaces below count are dereferenced without a check and must not be null; the depth
// surface may be.
void CDX11SynergisticGraphicsContext::UnbindSetSurfaces(const S_TARGET_SET& set) {
  for (u32 i = 0; i < set.count; ++i) UnbindResource(set.colour[i]->m_resource.get());
  if (set.depth) UnbindResource(set.depth->m_resource.get());
}

// Gives null for an empty stack as well as for an index beyond the set, which CopyTargetRect uses
// to drop a copy without a source.
CDX11Surface* CDX11SynergisticGraphicsContext::GetRenderTargetSurface(u32 index) const {
  const S_TARGET_SET* top = Top();
  return top && index < top->count ? top->colour[index] : nullptr;
}

// Answers from the recording side's memory, so it reflects what has been recorded and does not
// wait for execution. On false, out is left untouched.
bool CDX11SynergisticGraphicsContext::GetViewport(S_VIEWPORT* out) const {
  if (!Top()) return false;
  *out = Top()->first->m_recordedViewport;
  return true;
}

bool CDX11SynergisticGraphicsContext::GetScissorRect(S_SURFACE_RECT* out) const {
  if (!Top()) return false;
  *out = Top()->first->m_recordedScissor;
  return true;
}

// The remembered values change only if the command was recorded; otherwise the getters would
// report a viewport that is never executed.
void CDX11SynergisticGraphicsContext::SetViewport(const S_VIEWPORT& v) {
  const S_TARGET_SET* top = Top();
  if (!top || !Record(CommandHeader(kCmdSetViewports, 1), static_cast<u32>(v.x), static_cast<u32>(v.y), v.width,
                      v.height, FloatWord(v.minDepth), FloatWord(v.maxDepth)))
    return;
  // The executing side sets the scissor with the viewport.
  top->first->m_recordedViewport = v;
  // A viewport at 10, 20 of 300 by 200 leaves exactly that rectangle as the scissor and replaces
  // an earlier one.
  top->first->m_recordedScissor = {v.x, v.y, RecordedI32(v.width), RecordedI32(v.height)};
}

// A scissor that should differ from the viewport must be set after SetViewport, which overwrites
// it.
void CDX11SynergisticGraphicsContext::SetScissorRect(const S_SURFACE_RECT& r) {
  const S_TARGET_SET* top = Top();
  if (top && Record(CommandHeader(kCmdScissorRects, 1), static_cast<u32>(r.x), static_cast<u32>(r.y),
                    static_cast<u32>(r.width), static_cast<u32>(r.height)))
    top->first->m_recordedScissor = r;
}

void CDX11SynergisticGraphicsContext::Clear(u32 flags, u32 colour, f32 depth, u32 stencil) {
  if (Record(CommandHeader(kCmdClear, flags, stencil), colour, FloatWord(depth))) InvalidateShadersForClear(flags);
}

// Predicts a side effect of a clear on the executing side. A clear of part of the target is
// painted with shaders, which replaces the vertex and pixel shader the mirror believes are bound,
// so both entries are reset. Nothing is done if none of the low six flag bits is set, in 2-D mode
// or without a target.
void CDX11SynergisticGraphicsContext::InvalidateShadersForClear(u32 clearFlags) {
  const S_TARGET_SET* top = Top();
  if (!(clearFlags & 0x3F) || m_in2D || !top) return;
  // The area the executing side clears: the viewport, cut by the scissor.
  const S_VIEWPORT& v = top->first->m_recordedViewport;
  // Signed offsets and unsigned 32-bit sizes both fit in 64 bits, so the clipping and the
  // comparisons below cannot wrap or change sign.
  i64 x = v.x, y = v.y, w = v.width, h = v.height;
  if (m_mirror.scissorEnable) ClipToScissor(top->first->m_recordedScissor, &x, &y, &w, &h);
  // On a 1280 by 720 surface, an area of 0, 0, 1280, 720 or larger keeps the shaders, while a
  // scissor that cuts it to 700 rows resets them. An area with a negative origin counts as partial
  // even if it covers the surface.
  if (x == 0 && y == 0 && w >= top->first->m_width && h >= top->first->m_height) return;
  // It paints the area with its own 2-D shaders.
  m_mirror.shaders[kStageVertex] = nullptr;
  m_mirror.shaders[kStagePixel] = nullptr;
}

// ---- 2-D -------------------------------------------------------------------------------------

CDX11HLPixelShader* CDX11SynergisticGraphicsContext::PixelShaderOf2DVariant() const {
  // Variant 5 selects the caller's own shader; the other variants are looked up in the device and
  // give null without one.
  return m_mirror.variant2D == 5 ? m_mirror.custom2D
         : m_pDevice             ? m_pDevice->Get2DPixelShader(m_mirror.variant2D)
                                 : nullptr;
}

CDX11HLVertexShader* CDX11SynergisticGraphicsContext::VertexShaderOf2D() const {
  return m_mirror.vertexOverride2D ? m_mirror.vertexOverride2D : m_pDevice ? m_pDevice->Get2DVertexShader() : nullptr;
}

// Does not nest: a second call records nothing and returns true, and a single End2D leaves the
// mode. It needs a current target set. The mirror is changed to match what 2-D mode sets up, so
// that later state calls compare against the right values.
bool CDX11SynergisticGraphicsContext::Begin2D() {
  if (m_in2D) return true;
  if (!Top() || !Record(kCmdBegin2D)) return false;
  S_MIRROR& m = m_mirror;
  // Taken before the overwrites below. The shaders are not saved, since End2D resets them instead
  // of restoring them.
  m_saved2D = {m.depthTest, m.cullMode, m.clipPlaneMask, m.streams[0], m.declaration, m.indexStream};
  m.depthTest = false;
  m.cullMode = kCullNone;
  m.clipPlaneMask = 0;
  m.shaders[kStageVertex] = VertexShaderOf2D();
  m.shaders[kStagePixel] = PixelShaderOf2DVariant();
  m.declaration = m_pDevice ? m_pDevice->Get2DDeclaration() : nullptr;
  m_in2D = true;
  return true;
}

// Brings back what Begin2D saved, but leaves the vertex and pixel shader null, so the mirror does
// not claim that the shaders from before 2-D mode are bound.
void CDX11SynergisticGraphicsContext::End2D() {
  if (!m_in2D || !Record(kCmdEnd2D)) return;
  S_MIRROR& m = m_mirror;
  m.depthTest = m_saved2D.depthTest;
  m.cullMode = m_saved2D.cullMode;
  m.clipPlaneMask = m_saved2D.clipPlaneMask;
  m.streams[0] = m_saved2D.stream0;
  m.declaration = m_saved2D.declaration;
  // A null saved index stream is not put back; the mirror then keeps the one it holds at this
  // point.
  if (m_saved2D.indexStream) m.indexStream = m_saved2D.indexStream;
  m.shaders[kStageVertex] = nullptr;
  m.shaders[kStagePixel] = nullptr;
  m_in2D = false;
}

// Skips variants above 6 and a pair that is already set. Outside 2-D mode the choice is just
// stored, and Begin2D picks it up.
void CDX11SynergisticGraphicsContext::Set2DPixelShader(u32 variant, CDX11HLPixelShader* custom) {
  S_MIRROR& m = m_mirror;
  if (variant > 6 || (variant == m.variant2D && custom == m.custom2D) ||
      !RecordPointer(CommandHeader(kCmd2DPixelShader, variant), custom))
    return;
  m.variant2D = variant;
  m.custom2D = custom;
  // Needs the two assignments above first, because PixelShaderOf2DVariant reads the mirror.
  if (m_in2D) m.shaders[kStagePixel] = PixelShaderOf2DVariant();
}

// Null removes the override, after which VertexShaderOf2D falls back to the device's shader.
void CDX11SynergisticGraphicsContext::Set2DVertexShader(CDX11HLVertexShader* shader) {
  if (shader == m_mirror.vertexOverride2D || !RecordPointer(kCmd2DVertexShader, shader)) return;
  m_mirror.vertexOverride2D = shader;
  if (m_in2D) m_mirror.shaders[kStageVertex] = VertexShaderOf2D();
}

void CDX11SynergisticGraphicsContext::Draw2DStreamset(CDX112DStreamset* set, u32 start, u32 count) {
  if (u32* at = Reserve(5)) {
    at[0] = kCmdDraw2DStreamset;
    at[1] = start;
    at[2] = count;
    PutPointer(at + 3, set);
    // Comes after the last word is written: counted commands can trigger an automatic submit, and
    // the list must be complete by then.
    Counted();
  }
}

namespace {

// The words of a 2-D primitive, in command order: its coordinates, as many
// texture coordinates, its colours and its depth.
template <u32 kCoords, u32 kColours>
struct S_WORDS_2D {
  // A rectangle with 4 coordinates and 1 colour takes 4 + 4 + 1 + 1 = 10 words; a quad with 8
  // coordinates and 4 colours takes 21.
  static constexpr u32 kCount = 2 * kCoords + kColours + 1;
  u32 w[kCount];
  S_WORDS_2D(const f32* coords, const f32* texture, const u32* colours, f32 depth) {
    for (u32 i = 0; i < kCoords; ++i) {
      w[i] = FloatWord(coords[i]);
      w[kCoords + i] = FloatWord(texture[i]);
    }
    // Colours are copied as they are, without FloatWord. For the rectangle the colour lands in
    // w[8] and the depth in w[9].
    std::copy(colours, colours + kColours, w + 2 * kCoords);
    w[kCount - 1] = FloatWord(depth);
  }
};

}  // namespace

void CDX11SynergisticGraphicsContext::DrawRect2D(const f32 rect[4], const f32 texture[4], u32 colour, f32 depth) {
  const S_WORDS_2D<4, 1> w(rect, texture, &colour, depth);
  if (RecordInline(kCmdDrawRect2D, w.w, w.kCount, nullptr, 0)) Counted();
}

// Converts and forwards, so the draw is counted once, in DrawRect2D. A 32-bit float holds integers
// exactly up to 16777216; larger coordinates may be rounded.
void CDX11SynergisticGraphicsContext::DrawRect2DInt(const i32 rect[4], const f32 texture[4], u32 colour, f32 depth) {
  const f32 r[4] = {static_cast<f32>(rect[0]), static_cast<f32>(rect[1]), static_cast<f32>(rect[2]),
                    static_cast<f32>(rect[3])};
  DrawRect2D(r, texture, colour, depth);
}

void CDX11SynergisticGraphicsContext::DrawQuad2D(const f32 positions[8], const f32 texture[8], u32 colour, f32 depth) {
  const S_WORDS_2D<8, 1> w(positions, texture, &colour, depth);
  if (RecordInline(kCmdDrawQuad2D, w.w, w.kCount, nullptr, 0)) Counted();
}

void CDX11SynergisticGraphicsContext::DrawColoredQuad2D(const f32 positions[8], const f32 texture[8],
                                                        const u32 colours[4], f32 depth) {
  const S_WORDS_2D<8, 4> w(positions, texture, colours, depth);
  if (RecordInline(kCmdDrawColoredQuad2D, w.w, w.kCount, nullptr, 0)) Counted();
}

void CDX11SynergisticGraphicsContext::DrawTriangle2D(const f32 positions[6], const f32 texture[6], u32 colour,
                                                     f32 depth) {
  const S_WORDS_2D<6, 1> w(positions, texture, &colour, depth);
  if (RecordInline(kCmdDrawTriangle2D, w.w, w.kCount, nullptr, 0)) Counted();
}

void CDX11SynergisticGraphicsContext::DrawColoredTriangle2D(const f32 positions[6], const f32 texture[6],
                                                            const u32 colours[3], f32 depth) {
  const S_WORDS_2D<6, 3> w(positions, texture, colours, depth);
  if (RecordInline(kCmdDrawColoredTriangle2D, w.w, w.kCount, nullptr, 0)) Counted();
}

// A line has no texture coordinates, so it does not fit S_WORDS_2D and records its six words
// directly.
void CDX11SynergisticGraphicsContext::DrawLine2D(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour, f32 depth) {
  if (Record(kCmdDrawLine2D, FloatWord(x0), FloatWord(y0), FloatWord(x1), FloatWord(y1), colour, FloatWord(depth)))
    Counted();
}

// A null source rectangle stands for the whole target at index, and a null destination rectangle
// for the whole destination surface. If the destination is null too, its rectangle goes out as
// zeros.
void CDX11SynergisticGraphicsContext::CopyTargetRect(u32 index, const i32* sourceRect, CDX11Surface* destination,
                                                     const i32* destinationRect) {
  i32 rects[8] = {};
  if (sourceRect) {
    std::memcpy(rects, sourceRect, 16);
  } else {
    const CDX11Surface* source = GetRenderTargetSurface(index);
    // Reached only without a source rectangle. With one, the index is not compared with the
    // current set, just with the limit of 8 below.
    if (!source) return;
    // The origin stays at zero, so a 640 by 360 target gives {0, 0, 640, 360}.
    rects[2] = RecordedI32(source->m_width);
    rects[3] = RecordedI32(source->m_height);
  }
  if (destinationRect) {
    std::memcpy(rects + 4, destinationRect, 16);
  } else if (destination) {
    rects[6] = RecordedI32(destination->m_width);
    rects[7] = RecordedI32(destination->m_height);
  }
  // Eight words for the two rectangles, source first, then two for the destination pointer.
  u32 fixed[10];
  std::memcpy(fixed, rects, sizeof rects);
  PutPointer(fixed + 8, destination);
  if (index < 8 && RecordInline(CommandHeader(kCmdCopyTargetRect, index), fixed, 10, nullptr, 0)) Counted();
}

// ---- draws and other counted work ------------------------------------------------------------------

void CDX11SynergisticGraphicsContext::Draw(u32 kind, u32 startVertex, u32 vertexCount) {
  // As with the other draws, Counted runs only if the command was recorded, so a refused one does
  // not move the count.
  if (Record(CommandHeader(kCmdDraw, kind), startVertex, vertexCount)) Counted();
}

void CDX11SynergisticGraphicsContext::DrawIndexed(u32 kind, u32 startIndex, u32 indexCount) {
  if (Record(CommandHeader(kCmdDrawIndexed, kind), startIndex, indexCount)) Counted();
}

void CDX11SynergisticGraphicsContext::DrawAllIndexedInstanced(u32 kind, u32 instanceCount) {
  if (Record(CommandHeader(kCmdDrawAllIndexedInstanced, kind), instanceCount)) Counted();
}

void CDX11SynergisticGraphicsContext::DrawIndexedInstanced(u32 kind, u32 startIndex, u32 indicesPerInstance,
                                                           u32 instanceCount) {
  if (Record(CommandHeader(kCmdDrawIndexedInstanced, kind), startIndex, indicesPerInstance, instanceCount)) Counted();
}

// The vertex and instance counts come before the start values here, whereas Draw puts its start
// first. The executing side has to read the words in this order.
void CDX11SynergisticGraphicsContext::DrawInstanced(u32 kind, u32 verticesPerInstance, u32 instanceCount,
                                                    u32 startVertex, u32 startInstance) {
  if (Record(CommandHeader(kCmdDrawInstanced, kind), verticesPerInstance, instanceCount, startVertex, startInstance))
    Counted();
}

void CDX11SynergisticGraphicsContext::DrawInstancedIndirect(u32 kind, CDX11Buffer* arguments, u32 offset) {
  // The offset takes the first word and the argument buffer's pointer the other two.
  u32 fixed[3] = {offset};
  PutPointer(fixed + 1, arguments);
  if (RecordInline(CommandHeader(kCmdDrawInstancedIndirect, kind), fixed, 3, nullptr, 0)) Counted();
}

void CDX11SynergisticGraphicsContext::DrawAuto(u32 kind) {
  if (Record(CommandHeader(kCmdDrawAuto, kind))) Counted();
}

// Kind and stride share the header and must fit in a byte each, or the draw is dropped. The byte
// size is computed in 64 bits: 0x2000000 vertices of 128 bytes make 4294967296, which would be 0
// in 32 bits.
void CDX11SynergisticGraphicsContext::DrawInlineVertices(u32 kind, u32 count, const void* data, u32 stride) {
  if (kind <= 0xFF && stride <= 0xFF &&
      RecordInline(CommandHeader(kCmdDrawInlineVertices, kind, stride), &count, 1, data, u64{count} * stride))
    Counted();
}

void CDX11SynergisticGraphicsContext::Dispatch(u32 x, u32 y, u32 z) {
  if (Record(kCmdDispatch, x, y, z)) Counted();
}

void CDX11SynergisticGraphicsContext::CopyResource(Resource* destination, Resource* source) {
  u32 fixed[4];
  PutPointer(fixed, destination);
  PutPointer(fixed + 2, source);
  if (RecordInline(kCmdCopyResource, fixed, 4, nullptr, 0)) Counted();
}

// ---- unbinding everything -------------------------------------------------------------------------

bool CDX11SynergisticGraphicsContext::UnbindAll() {
  // Refused while a target set is on the stack, so it belongs after EndFrame or the last
  // EndRenderTarget.
  if (m_top >= 0 || !m_buffer) return false;
  S_MIRROR& m = m_mirror;
  // The 2-D choices are reset first. In 2-D mode these calls write the mirror's vertex and pixel
  // shader entries, so the plain shader calls that follow must have the last word.
  Set2DVertexShader(nullptr);
  if (m.variant2D != 0 || m.custom2D) Set2DPixelShader(0, nullptr);
  SetPixelShader(nullptr);
  SetVertexShader(nullptr);
  SetGeometryShader(nullptr);
  SetHullShader(nullptr);
  SetDomainShader(nullptr);
  SetComputeShader(nullptr);
  SetIndexStream(nullptr);
  for (u32 slot = 0; slot < CDX11GraphicsContext::kSamplerSlots; ++slot)
    BindTexture(kStagePixel, slot, kNoSamplerKey, nullptr, nullptr);
  SetVertexDeclaration(nullptr);
  // Skips the slots the mirror shows as empty, so no calls are spent on streams that are not set.
  for (u32 slot = 0; slot < CDX11GraphicsContext::kVertexStreamSlots; ++slot)
    if (m.streams[slot].stream) SetVertexStream(slot, nullptr, 0, 0);
  return true;
}

}  // namespace orgl
