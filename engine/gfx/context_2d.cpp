// The executing context's 2-D mode: the fixed 2-D pipeline set-up, the
// batch of rectangles, quads, triangles and lines in one dynamic vertex and
// index buffer, stream-set and inline-vertex draws, and target copies.
#include <algorithm>
#include <cstring>

#include "engine/gfx/buffer.h"
#include "engine/gfx/context.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"

namespace orgl {

using namespace plat::gpu;

namespace {

// The line and triangle values double as the primitive kind handed to CommitDrawState. kBatchNone
// equals neither, so the first Reserve2D after creation sees a change of mode and sets the real
// one.
constexpr u32 kBatchLines = 1, kBatchTriangles = 3, kBatchNone = 4;
// Stream-set kinds beyond the drawable ones.
constexpr u32 kSetFan = 5, kSetQuads = 6, kSetStrip4 = 7, kSetNothing = 8;
// Batch positions count in units of this size, and so do the slots that DrawInlineVertices takes
// from the same buffer.
constexpr u32 kVertexBytes = sizeof(S_2D_VERTEX);

// Gives up one reference and clears the pointer, so dropping the same member twice releases it
// once.
template <class T>
void Drop(T*& object) {
  if (object) ReleaseResourceRef(object);
  object = nullptr;
}

// Takes the reference that Drop later gives back. Null passes through, which lets
// Create2DResources test all its results together.
template <class T>
T* Hold(T* object) {
  if (object) AddResourceRef(object);
  return object;
}

}  // namespace

// ---- resources ------------------------------------------------------------------------------

bool CDX11GraphicsContext::Create2DResources(const S_CONTEXT_SETTINGS& settings) {
  // Starting from empty lets a second call change the capacity without leaking the first set.
  Release2DResources();
  const u32 capacity = settings.vertexCapacity2D;
  // Nothing is created here, so Begin2D later fails on the missing vertex shader, and the batch
  // and inline draws return on the zero capacity.
  if (capacity == 0) return true;  // a context that never batches
  // Quads need 4 vertices; indices are 16-bit.
  if (capacity < 4 || capacity > 65536) return false;
  // Six indices for every four vertices: 1000 vertices give 1500 indices. Triangles need one index
  // per vertex, so they stay within the same ratio.
  const u32 indexCapacity = capacity / 4 * 6;
  m_2DVertexStream = m_pDevice->CreateVertexStream(nullptr, capacity * kVertexBytes, 1);
  m_2DIndexStream = m_pDevice->CreateIndexStream(nullptr, indexCapacity * 2, kIndex16, 1);
  m_2DVertexShader = Hold(m_pDevice->Get2DVertexShader());
  m_2DViewportLocation = m_pDevice->Get2DViewportLocation();
  m_2DDeclaration = Hold(m_pDevice->Get2DDeclaration());
  bool ok = m_2DVertexStream && m_2DIndexStream && m_2DVertexShader && m_2DDeclaration;
  // Slot 5 belongs to the caller's custom shader and holds no reference, so it is skipped here and
  // in the release. Testing ok last keeps the assignment running after an earlier failure.
  for (u32 variant = 0; variant < 7; ++variant)
    if (variant != 5) ok = (m_2DPixelShaders[variant] = Hold(m_pDevice->Get2DPixelShader(variant))) != nullptr && ok;
  if (!ok) {
    Release2DResources();
    return false;
  }
  // Set after everything exists: a nonzero capacity is what Reserve2D and DrawInlineVertices take
  // as proof that the buffers are there.
  m_2DVertexCapacity = capacity;
  m_2DIndexCapacity = indexCapacity;
  m_2DBatchMode = kBatchNone;
  return true;
}

void CDX11GraphicsContext::Release2DResources() {
  // Both buffers are mapped together, so one pointer answers for the two. They must be unmapped
  // while their streams are still held; queued primitives are discarded, not drawn.
  if (m_mappedVertices) {
    m_context->Unmap(m_2DVertexStream->GetBuffer(), 0);
    m_context->Unmap(m_2DIndexStream->m_buffer.get(), 0);
    m_mappedVertices = nullptr;
    m_mappedIndices = nullptr;
  }
  Drop(m_2DVertexStream);
  Drop(m_2DIndexStream);
  Drop(m_2DVertexShader);
  for (u32 variant = 0; variant < 7; ++variant)
    if (variant != 5) Drop(m_2DPixelShaders[variant]);
  // Cleared without a release, because Set2DPixelShader stored it without taking a reference.
  m_2DPixelShaders[5] = nullptr;
  Drop(m_2DDeclaration);
  // These two go through DropIndexStream because m_indexStream or the saved 2-D state may still
  // point at them.
  DropIndexStream(&m_quadIndexStream);
  DropIndexStream(&m_fanIndexStream);
  m_quadCount = m_fanVertexCount = 0;
  m_2DViewportLocation = 0;
  m_2DVertexCapacity = m_2DIndexCapacity = 0;
  m_2DFirstVertex = m_2DFirstIndex = m_2DVertexPosition = m_2DIndexPosition = 0;
  m_2DMode = 0;
  m_2DVertexOverride = nullptr;
}

// ---- 2-D mode -----------------------------------------------------------------------------------

void CDX11GraphicsContext::Bind2DVertexShader() {
  // A caller's override wins over the built-in shader until it is set back to null.
  SetVertexShader(m_2DVertexOverride ? m_2DVertexOverride : m_2DVertexShader);
}

void CDX11GraphicsContext::Bind2DPixelShader() { SetPixelShader(m_2DPixelShaders[m_2DVariant]); }

// Holds x and y scale, then x and y offset, from pixels to clip space with y pointing down. For
// 800 by 600, pixel (0, 0) becomes (-1, 1) and (400, 300) becomes (0, 0). An empty viewport gets
// scale 0 instead of a division by zero.
void CDX11GraphicsContext::Write2DTransform(const S_SURFACE_RECT& viewport) {
  const f32 transform[4] = {viewport.width ? 2.0f / static_cast<f32>(viewport.width) : 0.0f,
                            viewport.height ? -2.0f / static_cast<f32>(viewport.height) : 0.0f, -1.0f, 1.0f};
  // Location 0 means there is no transform constant to write.
  if (m_2DViewportLocation) WriteConstant(kStageVertex, m_2DViewportLocation, transform, sizeof transform);
}

// Calls do not nest: a second Begin2D changes nothing, and the first End2D leaves the mode. On
// false no state has been touched.
bool CDX11GraphicsContext::Begin2D() {
  if (m_2DMode) return true;
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  // Needs the 2-D resources and a set whose viewport the transform takes.
  if (!top || !m_2DVertexShader) return false;
  // Taken before the setters below overwrite these values. There is one saved copy, so the mode
  // must end before it can be entered afresh.
  m_saved2D = {m_depthTest != 0, m_cullMode, m_clipPlaneMask, m_declaration, m_streams[0], m_indexStream};
  SetDepthTest(false);
  SetCullMode(kCullNone);
  SetClipPlaneMask(0);
  Bind2DVertexShader();
  Bind2DPixelShader();
  SetVertexDeclaration(m_2DDeclaration);
  // The transform is written for the built-in shader alone; an override receives nothing from
  // here.
  if (m_shaders[kStageVertex] == m_2DVertexShader) Write2DTransform(top->viewports[0]);
  // Only the device binding is cleared. End2D reads m_shaders to bind these stages again, so the
  // entries have to survive.
  for (u32 stage : {kStageHull, kStageDomain, kStageGeometry})
    if (m_shaders[stage]) SetD3DShader(stage, nullptr);
  m_2DMode = 1;
  return true;
}

void CDX11GraphicsContext::End2D() {
  if (!m_2DMode) return;
  // Queued primitives must be drawn while the 2-D shaders, declaration and depth state are still
  // set.
  FlushIfMapped();
  m_2DMode = 0;
  SetDepthTest(m_saved2D.depthTest);
  SetCullMode(m_saved2D.cull);
  SetClipPlaneMask(m_saved2D.clipMask);
  const S_STREAM_BINDING& stream = m_saved2D.stream0;
  // With no saved stream there is no object to read the step from, so 1 stands in.
  SetVertexStream(0, stream.stream, stream.stride, stream.offset, stream.stream ? stream.stream->m_step : 1);
  SetVertexDeclaration(m_saved2D.declaration);
  // If no index stream was bound before, the current one stays bound.
  if (m_saved2D.indexStream) SetIndexStream(m_saved2D.indexStream);
  // The caller's vertex and pixel shaders are not part of m_saved2D. Both stages end up empty, and
  // whoever draws next has to set them, as DrawCopy does.
  SetVertexShader(nullptr);
  SetPixelShader(nullptr);
  for (u32 stage : {kStageHull, kStageDomain, kStageGeometry})
    if (m_shaders[stage]) SetD3DShader(stage, m_shaders[stage]);
}

void CDX11GraphicsContext::Set2DVertexShader(CDX11HLVertexShader* shader) {
  if (m_2DVertexOverride == shader) return;
  // Kept without a reference, so the caller must keep the shader alive while it is the override.
  // Outside 2-D mode it is just remembered until Begin2D binds it.
  m_2DVertexOverride = shader;
  if (!m_2DMode) return;
  Bind2DVertexShader();
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  // Begin2D skips the transform while an override is bound, so returning to the built-in shader
  // has to write it now.
  if (!shader && top) Write2DTransform(top->viewports[0]);
}

// Variants run from 0 to 6, and 5 selects the custom shader. The custom pointer is stored whatever
// the variant, so a caller changing the variant alone must pass the current pointer again.
bool CDX11GraphicsContext::Set2DPixelShader(u32 variant, CDX11HLPixelShader* custom) {
  if (variant > 6) return false;
  if (variant != m_2DVariant) {
    // What is already queued was meant for the old variant, so it is drawn before the switch.
    FlushIfMapped();
    m_2DVariant = variant;
  }
  if (custom != m_2DPixelShaders[5]) {
    // Replacing the custom shader affects queued primitives only when variant 5 is selected.
    if (m_2DVariant == 5) FlushIfMapped();
    m_2DPixelShaders[5] = custom;
  }
  if (m_2DMode) Bind2DPixelShader();
  return true;
}

// ---- the batch ------------------------------------------------------------------------------------

bool CDX11GraphicsContext::Map2DBatch() {
  Buffer* vertices = m_2DVertexStream->GetBuffer();
  Buffer* indices = m_2DIndexStream->m_buffer.get();
  MappedSubresource v, i;
  // Data still to be drawn is never overwritten: discard only at 0.
  if (plat::FAILED(m_context->Map(vertices, 0, m_2DFirstVertex ? MapType::WriteNoOverwrite : MapType::WriteDiscard, 0,
                                  &v)))
    return false;
  if (plat::FAILED(m_context->Map(indices, 0, m_2DFirstIndex ? MapType::WriteNoOverwrite : MapType::WriteDiscard, 0,
                                  &i))) {
    // Either both buffers are mapped or neither is; the rest of the batch code tests
    // m_mappedVertices alone.
    m_context->Unmap(vertices, 0);
    return false;
  }
  m_mappedVertices = static_cast<u8*>(v.pData);
  m_mappedIndices = static_cast<u16*>(i.pData);
  return true;
}

// Makes room for one primitive and leaves the buffers mapped. With capacity 1000 and position 998
// a quad would reach 1002, so the batch is flushed and restarts at 0. The minimum capacity of 4
// lets any primitive fit an empty buffer.
bool CDX11GraphicsContext::Reserve2D(u32 mode, u32 vertices, u32 indices) {
  if (!m_2DVertexCapacity) return false;
  const bool overflow = m_2DVertexPosition + vertices > m_2DVertexCapacity ||
                        m_2DIndexPosition + indices > m_2DIndexCapacity;
  if (overflow || m_2DBatchMode != mode) {
    // Must come before the new mode is stored, because Flush2DBatch picks its draw call from
    // m_2DBatchMode.
    FlushIfMapped();
    m_2DBatchMode = mode;
    // Position 0 makes the next map discard the old contents. A mere change of mode keeps
    // appending behind the drawn data.
    if (overflow) m_2DFirstVertex = m_2DFirstIndex = m_2DVertexPosition = m_2DIndexPosition = 0;
  }
  return m_mappedVertices || Map2DBatch();
}

// The index counts from the start of the buffer, not of the batch. The vertex is built on the
// stack and copied whole, so mapped memory is written and not read.
void CDX11GraphicsContext::Put2DVertex(u32 index, f32 x, f32 y, f32 depth, u32 colour, f32 u, f32 v) {
  const S_2D_VERTEX vertex{x, y, depth, colour, u, v};
  std::memcpy(m_mappedVertices + u64{index} * kVertexBytes, &vertex, kVertexBytes);
}

void CDX11GraphicsContext::Flush2DBatch() {
  if (!m_mappedVertices) return;
  m_context->Unmap(m_2DVertexStream->GetBuffer(), 0);
  m_context->Unmap(m_2DIndexStream->m_buffer.get(), 0);
  // Cleared before any state is set below: Set2DPixelShader calls FlushIfMapped itself, and a
  // nested flush must find nothing mapped.
  m_mappedVertices = nullptr;
  m_mappedIndices = nullptr;
  SetVertexStream(0, m_2DVertexStream, kVertexBytes, 0, 1);
  if (m_indexStream != m_2DIndexStream) SetIndexStream(m_2DIndexStream);
  if (m_2DBatchMode == kBatchTriangles) {
    if (CommitDrawState(3)) {
      // The indices stored in the batch are absolute buffer positions, hence base vertex 0.
      m_context->DrawIndexed(m_2DIndexPosition - m_2DFirstIndex, m_2DFirstIndex, 0);
      ++m_drawCount;
    }
  } else if (m_2DBatchMode == kBatchLines) {
    // Lines are drawn untextured whatever variant is set.
    const u32 variant = m_2DVariant;
    // Passed back unchanged in both calls, so slot 5 keeps its shader while the variant goes to 0
    // and returns.
    CDX11HLPixelShader* custom = m_2DPixelShaders[5];
    Set2DPixelShader(0, custom);
    if (CommitDrawState(1)) {
      m_context->Draw(m_2DVertexPosition - m_2DFirstVertex, m_2DFirstVertex);
      ++m_drawCount;
    }
    Set2DPixelShader(variant, custom);
  }
  // A skipped draw still takes its primitives as done.
  m_2DFirstVertex = m_2DVertexPosition;
  // The next batch starts behind this one. With a nonzero start Map2DBatch maps without overwrite,
  // leaving data the GPU may still be reading alone.
  m_2DFirstIndex = m_2DIndexPosition;
}

void CDX11GraphicsContext::DrawColoredQuad2D(const f32 positions[8], const f32 texture[8], const u32 colours[4],
                                             f32 depth) {
  if (!Reserve2D(kBatchTriangles, 4, 6)) return;
  // Corners come top-left, top-right, bottom-left, bottom-right; vertices go
  // top-left, bottom-left, bottom-right, top-right.
  static constexpr u32 kOrder[4] = {0, 2, 3, 1};
  // With n = 8 the corners land in vertices 8 to 11 and the indices are 8, 9, 10 and 8, 10, 11,
  // two triangles sharing the top-left to bottom-right diagonal.
  const u32 n = m_2DVertexPosition;
  for (u32 k = 0; k < 4; ++k) {
    const u32 c = kOrder[k];
    Put2DVertex(n + k, positions[2 * c], positions[2 * c + 1], depth, colours[c], texture[2 * c], texture[2 * c + 1]);
  }
  // The capacity limit of 65536 keeps the last vertex at 65535 or below, so the 16-bit casts lose
  // nothing.
  const u16 first = static_cast<u16>(n);
  const u16 indices[6] = {first, static_cast<u16>(first + 1), static_cast<u16>(first + 2),
                          first, static_cast<u16>(first + 2), static_cast<u16>(first + 3)};
  std::memcpy(m_mappedIndices + m_2DIndexPosition, indices, sizeof indices);
  m_2DVertexPosition += 4;
  m_2DIndexPosition += 6;
}

void CDX11GraphicsContext::DrawQuad2D(const f32 positions[8], const f32 texture[8], u32 colour, f32 depth) {
  const u32 colours[4] = {colour, colour, colour, colour};
  DrawColoredQuad2D(positions, texture, colours, depth);
}

void CDX11GraphicsContext::DrawRect2D(const f32 rect[4], const f32 texture[4], u32 colour, f32 depth) {
  // The rectangle is left, top, right, bottom, spread into the corner order DrawColoredQuad2D
  // expects; the texture rectangle is spread the same way.
  const f32 positions[8] = {rect[0], rect[1], rect[2], rect[1], rect[0], rect[3], rect[2], rect[3]};
  const f32 coordinates[8] = {texture[0], texture[1], texture[2], texture[1],
                              texture[0], texture[3], texture[2], texture[3]};
  DrawQuad2D(positions, coordinates, colour, depth);
}

void CDX11GraphicsContext::DrawColoredTriangle2D(const f32 positions[6], const f32 texture[6], const u32 colours[3],
                                                 f32 depth) {
  if (!Reserve2D(kBatchTriangles, 3, 3)) return;
  const u32 n = m_2DVertexPosition;
  for (u32 k = 0; k < 3; ++k)
    Put2DVertex(n + k, positions[2 * k], positions[2 * k + 1], depth, colours[k], texture[2 * k], texture[2 * k + 1]);
  for (u32 k = 0; k < 3; ++k) m_mappedIndices[m_2DIndexPosition + k] = static_cast<u16>(n + k);
  m_2DVertexPosition += 3;
  m_2DIndexPosition += 3;
}

void CDX11GraphicsContext::DrawTriangle2D(const f32 positions[6], const f32 texture[6], u32 colour, f32 depth) {
  const u32 colours[3] = {colour, colour, colour};
  DrawColoredTriangle2D(positions, texture, colours, depth);
}

void CDX11GraphicsContext::DrawLine2D(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour, f32 depth) {
  // Lines use no indices, so the index position stays put and the flush draws them by vertex
  // range.
  if (!Reserve2D(kBatchLines, 2, 0)) return;
  // Half a pixel puts the line on pixel centres.
  Put2DVertex(m_2DVertexPosition, x0 + 0.5f, y0 + 0.5f, depth, colour, 0.0f, 0.0f);
  Put2DVertex(m_2DVertexPosition + 1, x1 + 0.5f, y1 + 0.5f, depth, colour, 0.0f, 0.0f);
  m_2DVertexPosition += 2;
}

// ---- stream sets and inline vertices ---------------------------------------------------------------

template <class F>
CDX11IndexStream* CDX11GraphicsContext::BuildIndexStream(u32 count, F fill) {
  // Fills a scratch array by calling fill for each index position. The array is freed whether or
  // not the stream was created, and null reports either failure.
  IMemoryAllocator* heap = m_pDevice->GetAllocator();
  const S_ALLOCATION_INFO info = AllocInfo(0);
  auto* indices = static_cast<u16*>(heap->Alloc(u64{count} * 2, &info));
  if (!indices) return nullptr;
  for (u32 i = 0; i < count; ++i) indices[i] = fill(i);
  CDX11IndexStream* stream = m_pDevice->CreateIndexStream(indices, count * 2, kIndex16, 0);
  heap->Free(indices);
  return stream;
}

void CDX11GraphicsContext::DropIndexStream(CDX11IndexStream** stream) {
  if (!*stream) return;
  // The device context keeps its buffer while bound; the mirrors forget it.
  if (m_indexStream == *stream) m_indexStream = nullptr;
  // Otherwise End2D would bind a released stream.
  if (m_saved2D.indexStream == *stream) m_saved2D.indexStream = nullptr;
  Drop(*stream);
}

// Replaces the stream instead of extending it, so callers ask only when they need more quads than
// m_quadCount. A failure leaves the count at 0, and the next draw tries again.
bool CDX11GraphicsContext::EnsureQuadIndexStream(u32 quads) {
  DropIndexStream(&m_quadIndexStream);
  m_quadCount = 0;
  // 16384 quads use exactly the 65536 vertices that 16-bit indices can reach.
  if (quads == 0 || quads > 65536 / 4) return false;
  m_quadIndexStream = BuildIndexStream(quads * 6, [](u32 i) {
    static constexpr u16 kCorner[6] = {0, 1, 2, 0, 2, 3};
    // Position 7 is in quad 1, corner entry 1: 1 * 4 + 1 = 5. Quad 1 as a whole reads 4, 5, 6, 4,
    // 6, 7.
    return static_cast<u16>(i / 6 * 4 + kCorner[i % 6]);
  });
  if (m_quadIndexStream) m_quadCount = quads;
  return m_quadIndexStream != nullptr;
}

bool CDX11GraphicsContext::EnsureFanIndexStream(u32 vertices) {
  DropIndexStream(&m_fanIndexStream);
  m_fanVertexCount = 0;
  if (vertices < 3 || vertices > 65536) return false;
  m_fanIndexStream = BuildIndexStream((vertices - 2) * 3, [](u32 i) {
    const u32 k = i % 3;
    // Every triangle starts at vertex 0. Five vertices give 0, 1, 2, then 0, 2, 3, then 0, 3, 4.
    return static_cast<u16>(k == 0 ? 0 : i / 3 + k);
  });
  if (m_fanIndexStream) m_fanVertexCount = vertices;
  return m_fanIndexStream != nullptr;
}

void CDX11GraphicsContext::Draw2DStreamset(CDX112DStreamset* set, u32 start, u32 count) {
  if (!set) return;
  // Earlier batched primitives have to be drawn first to keep the caller's order.
  FlushIfMapped();
  SetVertexStream(0, set->m_stream, kVertexBytes, 0, 1);
  // DrawIndexed takes a signed base vertex, so a larger start is clamped. The shared index streams
  // count from 0, and this base moves them to the wanted vertices.
  const i32 base = static_cast<i32>(std::min<u32>(start, 0x7FFFFFFF));
  switch (set->m_kind) {
    case kSetQuads: {
      // Leftover vertices are ignored: a count of 10 draws two quads.
      const u32 quads = count / 4;
      if (quads == 0 || (quads > m_quadCount && !EnsureQuadIndexStream(quads))) return;
      SetIndexStream(m_quadIndexStream);
      if (DrawReady(3)) m_context->DrawIndexed(quads * 6, 0, base);
      return;
    }
    case kSetFan:
      if (count < 3 || (count > m_fanVertexCount && !EnsureFanIndexStream(count))) return;
      SetIndexStream(m_fanIndexStream);
      if (DrawReady(3)) m_context->DrawIndexed((count - 2) * 3, 0, base);
      return;
    case kSetNothing: return;
    case kSetStrip4:
      // Rounds the count down to a multiple of 4, so 10 becomes 8, and draws with primitive kind
      // 4.
      if (DrawReady(4)) m_context->Draw(count & ~3u, start);
      return;
    default:
      // Other kinds already are primitive kinds and pass straight through.
      if (DrawReady(set->m_kind)) m_context->Draw(count, start);
      return;
  }
}

void CDX11GraphicsContext::DrawInlineVertices(u32 kind, u32 count, const void* data, u32 stride) {
  if (!m_2DVertexCapacity || !data) return;
  // Widened to 64 bits before multiplying, so a large count cannot wrap and slip past the capacity
  // test.
  const u64 bytes = u64{count} * stride;
  // Rounds up to whole 2-D vertices, which keeps the batch aligned behind the data. If a 2-D
  // vertex takes 24 bytes, 100 bytes occupy 5 slots.
  const u64 slots = (bytes + kVertexBytes - 1) / kVertexBytes;
  if (slots > m_2DVertexCapacity) return;
  // The vertex buffer must not be mapped twice, and the flush also moves m_2DFirstVertex past the
  // queued vertices.
  FlushIfMapped();
  // Not enough room at the end: start over at 0, where the map below discards.
  if (m_2DFirstVertex + slots > m_2DVertexCapacity) m_2DFirstVertex = 0;
  Buffer* buffer = m_2DVertexStream->GetBuffer();
  MappedSubresource mapped;
  if (plat::FAILED(m_context->Map(buffer, 0, m_2DFirstVertex ? MapType::WriteNoOverwrite : MapType::WriteDiscard, 0,
                                  &mapped)))
    return;
  std::memcpy(static_cast<u8*>(mapped.pData) + u64{m_2DFirstVertex} * kVertexBytes, data, bytes);
  m_context->Unmap(buffer, 0);
  // The byte offset carries the position, since the caller's stride need not divide it. The draw
  // therefore starts at vertex 0.
  SetVertexStream(0, m_2DVertexStream, stride, m_2DFirstVertex * kVertexBytes, 1);
  // Both move together so that the next batch starts behind this data, even if the draw is
  // skipped.
  m_2DFirstVertex = m_2DVertexPosition = m_2DFirstVertex + static_cast<u32>(slots);
  if (DrawReady(kind)) m_context->Draw(count, 0);
}

// ---- target copies ----------------------------------------------------------------------------------

ShaderResourceView* CDX11GraphicsContext::CopyViewOf(CDX11Surface* source, bool* array) {
  RenderTargetViewDesc target;
  // The target view tells which mip and slice the surface stands for; the shader view is built to
  // read exactly that one.
  source->m_targetView->GetDesc(&target);
  if (target.ViewDimension != RtvDimension::Texture2D && target.ViewDimension != RtvDimension::Texture2DArray)
    return nullptr;
  *array = target.ViewDimension == RtvDimension::Texture2DArray;
  if (source->m_copyView && source->m_copyViewSrgb == source->m_srgb && source->m_copyViewArray == *array)
    return source->m_copyView.get();
  // The cached view no longer matches. Emptied first, it cannot be returned by a later call if
  // creation fails below.
  source->m_copyView.Reset();
  S_FORMAT_SET formats;
  if (!m_pDevice->GetFormats(source->m_format, &formats)) return nullptr;
  ShaderResourceViewDesc desc;
  // Falls back to the plain view format when the format has no sRGB one.
  desc.Format = source->m_srgb && formats.srgbView != Format::UNKNOWN ? formats.srgbView : formats.view;
  desc.ViewDimension = *array ? SrvDimension::Texture2DArray : SrvDimension::Texture2D;
  desc.MostDetailedMip = target.MipSlice;
  desc.MipLevels = 1;
  desc.FirstArraySlice = target.FirstArraySlice;
  desc.ArraySize = 1;
  if (plat::FAILED(m_pDevice->GetD3DDevice()->CreateShaderResourceView(source->m_resource.get(), &desc,
                                                                       source->m_copyView.Put())))
    return nullptr;
  source->m_copyViewSrgb = source->m_srgb;
  source->m_copyViewArray = *array;
  // The surface keeps ownership; the pointer is good until the view is rebuilt.
  return source->m_copyView.get();
}

namespace {

// Left, top, right, bottom inside the surface (null: all of it); false
// when nothing is left.
bool ClipRect(const i32* rect, const CDX11Surface* surface, i32 out[4]) {
  // On a surface 40 wide, a rectangle from -10 to 50 becomes 0 to 40. One lying wholly outside, or
  // with its edges swapped, collapses and gives false.
  const i64 w = surface->m_width, h = surface->m_height;
  out[0] = rect ? static_cast<i32>(std::clamp<i64>(rect[0], 0, w)) : 0;
  out[1] = rect ? static_cast<i32>(std::clamp<i64>(rect[1], 0, h)) : 0;
  out[2] = rect ? static_cast<i32>(std::clamp<i64>(rect[2], 0, w)) : static_cast<i32>(w);
  out[3] = rect ? static_cast<i32>(std::clamp<i64>(rect[3], 0, h)) : static_cast<i32>(h);
  return out[2] > out[0] && out[3] > out[1];
}

}  // namespace

void CDX11GraphicsContext::CopyTargetRect(u32 index, const i32* sourceRect, CDX11Surface* destination,
                                          const i32* destinationRect) {
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  if (!top || index >= top->colourCount || !destination || !destination->m_targetView) return;
  CDX11Surface* source = top->colour[index];
  // Batched primitives may be aimed at the source, so they must reach it before it is read.
  FlushIfMapped();
  i32 src[4], dst[4];
  if (!ClipRect(sourceRect, source, src) || !ClipRect(destinationRect, destination, dst)) return;
  // Sizes are compared after clipping. A direct copy neither scales nor converts, so any
  // difference in size, format, sRGB flag or multisampling goes to DrawCopy.
  if (src[2] - src[0] == dst[2] - dst[0] && src[3] - src[1] == dst[3] - dst[1] &&
      source->m_format == destination->m_format && source->m_srgb == destination->m_srgb &&
      source->m_multisample == destination->m_multisample) {
    // Right and bottom are exclusive, and depth 0 to 1 covers the single layer of a 2-D resource.
    const Box box{static_cast<u32>(src[0]), static_cast<u32>(src[1]), 0,
                  static_cast<u32>(src[2]), static_cast<u32>(src[3]), 1};
    m_context->CopySubresourceRegion(destination->m_resource.get(), destination->m_subresource,
                                     static_cast<u32>(dst[0]), static_cast<u32>(dst[1]), 0, source->m_resource.get(),
                                     source->m_subresource, &box);
    return;
  }
  bool array = false;
  ShaderResourceView* view = CopyViewOf(source, &array);
  if (view) DrawCopy(source, view, array, src, destination, dst);
}

void CDX11GraphicsContext::DrawCopy(CDX11Surface* source, ShaderResourceView* view, bool array, const i32 src[4],
                                    CDX11Surface* destination, const i32 dst[4]) {
  const bool scaled = src[2] - src[0] != dst[2] - dst[0] || src[3] - src[1] != dst[3] - dst[1];
  S_SAMPLER_FIELDS fields;
  fields.magFilter = fields.minFilter = scaled ? 1 : 0;
  fields.mipFilter = 0;
  const u64 key = MakeSamplerKey(fields);

  const bool was2D = m_2DMode;
  // Read before End2D, which clears both stages; they are put back at the end if the caller was
  // not in 2-D mode.
  auto* vertexShader = static_cast<CDX11HLVertexShader*>(m_shaders[kStageVertex]);
  auto* pixelShader = static_cast<CDX11HLPixelShader*>(m_shaders[kStagePixel]);
  // Begin2D does nothing while the mode is on. Ending it first restores the caller's state and
  // lets the Begin2D below write a transform for the destination.
  if (was2D) End2D();
  S_VIEWPORT viewport;
  S_SURFACE_RECT scissor;
  GetViewport(&viewport);
  GetScissorRect(&scissor);

  if (PushRenderTargets(&destination, nullptr, 1)) {
    ApplyRenderTargets();
    // Has to precede Begin2D, which derives the transform from the top set's viewport.
    SetViewport({destination->m_width, destination->m_height, 0, 0, 0.0f, 1.0f});
    // The 2-D transform and alpha test go to slot 0 of the vertex and pixel
    // shadows: what the caller had there comes back afterwards.
    u8 saved[2][16] = {};
    const u32 stages[2] = {kStageVertex, kStagePixel};
    // Saved before Begin2D writes the transform. Shadows under 16 bytes are skipped, and the same
    // test guards the restore.
    for (u32 k = 0; k < 2; ++k)
      if (m_shadows[stages[k]][0].size >= 16) std::memcpy(saved[k], m_shadows[stages[k]][0].data, 16);
    if (Begin2D()) {
      ShaderResourceView* previousView = m_views[kStagePixel][0];
      const u64 previousKey = m_samplerKeys[kStagePixel][0];
      CDX11HLVertexShader* previousOverride = m_2DVertexOverride;
      const u32 previousVariant = m_2DVariant;
      CDX11HLPixelShader* previousCustom = m_2DPixelShaders[5];
      const bool blend = m_blendEnable[0], alphaTest = m_alphaTest;
      SetTextureSampler(kStagePixel, 0, key, view);
      // Drops any override so that the built-in shader and its transform place the rectangle.
      Set2DVertexShader(nullptr);
      if (array)
        Set2DPixelShader(5, m_pDevice->GetArrayPixelShader());
      else
        Set2DPixelShader(3, previousCustom);
      SetBlendEnable(0, false);
      SetAlphaTest(false);
      const f32 w = static_cast<f32>(source->m_width), h = static_cast<f32>(source->m_height);
      const f32 rect[4] = {static_cast<f32>(dst[0]), static_cast<f32>(dst[1]), static_cast<f32>(dst[2]),
                           static_cast<f32>(dst[3])};
      // Normalised to the source size: columns 64 to 192 of a 256-wide surface become 0.25 to
      // 0.75.
      const f32 texture[4] = {static_cast<f32>(src[0]) / w, static_cast<f32>(src[1]) / h, static_cast<f32>(src[2]) / w,
                              static_cast<f32>(src[3]) / h};
      DrawRect2D(rect, texture, 0xFFFFFFFF, 0.0f);
      SetTextureSampler(kStagePixel, 0, previousKey, previousView);
      Set2DVertexShader(previousOverride);
      Set2DPixelShader(previousVariant, previousCustom);
      SetBlendEnable(0, blend);
      SetAlphaTest(alphaTest);
      End2D();
    }
    for (u32 k = 0; k < 2; ++k)
      if (m_shadows[stages[k]][0].size >= 16) {
        std::memcpy(m_shadows[stages[k]][0].data, saved[k], 16);
        // Bit 0 marks slot 0 as changed, so the restored bytes replace the 2-D values.
        m_constantDirty[stages[k]] |= 1;
      }
    PopRenderTargets(0);
    // After the pop, so that the viewport goes to the caller's set and not the temporary one.
    SetViewport(viewport);
    if (S_RENDER_TARGET_SET* top = GetTopRenderTargetSet()) {
      top->scissors[0] = scissor;
      ApplyScissorRects(top->viewportCount);
    }
  }
  if (was2D) {
    // Enters the mode again with the caller's variant and override, and rewrites the transform for
    // the caller's viewport if the built-in shader is in use.
    Begin2D();
  } else {
    SetVertexShader(vertexShader);
    SetPixelShader(pixelShader);
  }
}

}  // namespace orgl
