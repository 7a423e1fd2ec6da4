/*
 * Collects 2-D primitives in numbered layers during a frame and draws them in layer order at the
 * flush. Primitives are built in a scratch block, with heap chunks as overflow, and linked between
 * sentinel nodes that mark where a layer starts. Draw2DFlushLayers walks that chain once, lets a
 * primitive apply its shader and depth state before it executes, then empties the layers and takes
 * the scratch memory back. Layer 1 is drawn at once when added through Draw2DAddToLayer. g_layer
 * and g_blendMode remember what was last set, to skip repeated commands, and Draw2DResetState
 * brings them back in step with the context. Draw2DInit has to come first, as it links the
 * sentinels and creates the scratch block.
 */
#include "game/ui/draw2d/draw2d.h"

#include <bit>
#include <cassert>
#include <cmath>

#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/gfx/command.h"
#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kWholeTexture[4] = {0, 0, 1, 1};
// 2-D pixel-shader variant of shader modes 0-3.
constexpr u32 kShaderModeVariant[4] = {3, 4, 1, 0};
// Depth-function index to comparison code.
constexpr u32 kDepthFunction[8] = {7, 1, 2, 3, 4, 5, 6, 0};
constexpr u32 kBlendWords[6] = {0x554400, 0x114400, 0x114422, 0x998800, 0x004400, 0x884444};

// Storage handed out past the ring's end: chunks of the main heap, freed at
// the flush.
struct S_OVERFLOW_CHUNK {
  // The list starts with the newest chunk, the one that new requests are served from.
  S_OVERFLOW_CHUNK* next;
  // Bytes available in data, not counting the fields in front of it.
  u32 capacity;
  u32 used;
  // Start of a longer array: the allocation is offsetof(data) + capacity bytes. The alignment
  // keeps the first byte on a 16-byte boundary.
  alignas(16) u8 data[1];
};
// Smallest chunk size; a larger request gets a chunk of its own size.
constexpr u32 kOverflowChunkBytes = 64 * 1024;
// The last resort when the heap refuses an overflow chunk: primitives built
// here are dropped by the layers.
constexpr u32 kSpareBytes = 4096;

// One instance serves the process and nothing here locks it, so calls that queue, allocate or
// flush must not overlap.
struct S_LAYER_STATE {
  // Mode whose pixel shader was bound last; ApplyState binds again only when a primitive differs
  // from it.
  u32 shaderMode = 0;
  // Texture last set by Draw2DBindTexture. Null means unknown, which forces the next bind through.
  const UiTexture* boundTexture = nullptr;
  // Copied into a primitive when it is constructed, so a change affects primitives built
  // afterwards and not those already queued.
  S_DRAW2D_MASK_DEFAULTS mask;
  // Layer i is the run of nodes between sentinel i and sentinel i + 1. The last sentinel only
  // closes the layer before it.
  CDrawNode2D sentinels[kDraw2DLayerCount];
  orgl::IMemoryAllocator* heap = nullptr;  // of the ring and the overflow chunks
  u8* ring = nullptr;
  u8* current = nullptr;
  u8* end = nullptr;
  S_OVERFLOW_CHUNK* overflow = nullptr;
  u8 gamma[256] = {};
  // "fAlpha" of shared shader 0, looked up once per shader.
  const orgl::CDX11HLPixelShader* alphaShader = nullptr;
  u32 alphaLocation = 0;
};
S_LAYER_STATE g_layer;
// The process-wide current 2-D blend (render) mode.
u32 g_blendMode = 0;
alignas(16) u8 g_spare[kSpareBytes];

// Spare storage is handed out again and again, so primitives built there overwrite one another.
// The address test is how the layers recognise and drop them.
bool IsSpare(const void* p) {
  const u8* b = static_cast<const u8*>(p);
  return b >= g_spare && b < g_spare + kSpareBytes;
}

// Linking neighbouring sentinels directly empties the layers. Nodes that were queued are not
// visited and keep their old links, which is why the flush clears them itself.
void LinkSentinels() {
  CDrawNode2D* s = g_layer.sentinels;
  for (u32 i = 0; i < kDraw2DLayerCount; ++i) {
    s[i].prev = i ? &s[i - 1] : nullptr;
    s[i].next = i + 1 < kDraw2DLayerCount ? &s[i + 1] : nullptr;
  }
}

void FreeOverflow() {
  while (S_OVERFLOW_CHUNK* chunk = g_layer.overflow) {
    // The head moves on before the chunk is freed, because the link is stored inside the chunk.
    g_layer.overflow = chunk->next;
    g_layer.heap->Free(chunk);
  }
}

// Looks for room in the newest chunk alone; what is left in older ones stays unused until the
// flush. A 100-byte request that finds no room opens a 65,536-byte chunk that later requests
// share, while one of 70,000 bytes gets a chunk of exactly that size.
void* OverflowAlloc(u32 size) {
  S_OVERFLOW_CHUNK* chunk = g_layer.overflow;
  if (!chunk || chunk->capacity - chunk->used < size) {
    orgl::IMemoryAllocator* heap = g_layer.heap;
    const u32 capacity = size > kOverflowChunkBytes ? size : kOverflowChunkBytes;
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    void* block = heap ? heap->AllocAligned(offsetof(S_OVERFLOW_CHUNK, data) + capacity, 16, &info) : nullptr;
    if (!block) {
      assert(size <= kSpareBytes);
      return g_spare;
    }
    chunk = static_cast<S_OVERFLOW_CHUNK*>(block);
    chunk->next = g_layer.overflow;
    chunk->capacity = capacity;
    chunk->used = 0;
    g_layer.overflow = chunk;
  }
  void* p = chunk->data + chunk->used;
  chunk->used += size;
  return p;
}

// The node at `at` must have a predecessor. Queue guarantees it by passing sentinel 2 or higher.
void InsertBefore(CDrawNode2D* node, CDrawNode2D* at) {
  assert(!node->prev && !node->next && "a primitive is queued once a frame");
  node->prev = at->prev;
  node->next = at;
  at->prev->next = node;
  at->prev = node;
}

// Inserting before the next layer's sentinel appends, so primitives of a layer draw in the order
// they were queued: layer 5 goes in front of sentinel 6. Layer 0, the last index and anything
// above are ignored without an error, as is spare storage.
void Queue(CPrim2D* prim, u32 layer) {
  if (layer == 0 || layer >= kDraw2DLayerCount - 1 || IsSpare(prim)) return;
  InsertBefore(prim, &g_layer.sentinels[layer + 1]);
}

// Leaves g_blendMode alone; both callers set it to 0 afterwards.
void RecordRenderMode0(C2DContext* ctx) {
  ctx->SetColorWriteMask(0, true, true);
  ctx->SetAlphaTest(true);
  ctx->SetBlendFunction(kDraw2DDefaultBlendWord);
}

f32 FloatOf(u32 bits) { return std::bit_cast<f32>(bits); }

void SetDepthWrite(C2DContext* ctx, bool on) {
  if (ctx->GetDepthWrite() != on) ctx->SetDepthWrite(on);
}

void DrawRect(C2DContext* ctx, const f32 rect[4], const f32 tex[4], u32 colour, f32 depth) {
  ctx->DrawRect2D(rect, tex, colour, depth);
}

}  // namespace

// ---- primitives -------------------------------------------------------------

CPrim2D::CPrim2D()
    : depthTest(g_layer.mask.test),
      depthWrite(g_layer.mask.write),
      depthFunc(static_cast<u8>(g_layer.mask.func)),
      alphaRef(FloatOf(kDraw2DDefaultAlphaRefBits)) {}

// The shader is chosen before the constant is sent, since the constant belongs to the shader of
// mode 4. Modes 0 to 3 use the context's own variants, 4 and 5 the shared shaders 0 and 1. A
// higher mode keeps whatever shader is bound.
void CPrim2D::ApplyState(C2DContext* ctx) const {
  if (shaderMode != g_layer.shaderMode && shaderMode < 6) {
    if (shaderMode < 4)
      ctx->Set2DPixelShader(kShaderModeVariant[shaderMode], nullptr);
    else
      UiBindShared2DPixelShader(shaderMode - 4u);
    g_layer.shaderMode = shaderMode;
  }
  if (shaderMode == 4) {
    if (const orgl::CDX11HLPixelShader* shader = UiShared2DPixelShader(0)) {
      if (shader != g_layer.alphaShader) {
        g_layer.alphaShader = shader;
        g_layer.alphaLocation = shader->FindConstant("fAlpha");
      }
      // Sent for each primitive of mode 4, even when the shader stays the same, because alphaRef
      // differs between primitives.
      ctx->SetShaderConstants(orgl::kStagePixel, g_layer.alphaLocation, &alphaRef, sizeof alphaRef);
    }
  }
  // The mirror is read inline first: most primitives change nothing here.
  if (depthTest == 0) {
    SetDepthWrite(ctx, false);
    if (ctx->GetDepthTest()) ctx->SetDepthTest(false);
  } else if (depthFunc < 8) {
    // The stored index is translated first, so 0 becomes comparison 7 and 7 becomes 0. An index of
    // 8 or more skips this branch and keeps the test and function left by earlier drawing.
    if (ctx->GetDepthFunc() != kDepthFunction[depthFunc]) ctx->SetDepthFunc(kDepthFunction[depthFunc]);
    SetDepthWrite(ctx, true);
    if (!ctx->GetDepthTest()) ctx->SetDepthTest(true);
  }
  // Has the last word on depth writing, whichever branch ran. Only the low byte counts, so 0x100
  // means off.
  SetDepthWrite(ctx, (depthWrite & 0xFF) != 0);
}

CRect2D::CRect2D() : depth(FloatOf(kDraw2DDefaultDepthBits)) { shaderMode = 3; }

void CRect2D::SetRect(f32 left, f32 top, f32 right, f32 bottom) {
  rect[0] = left;
  rect[1] = top;
  rect[2] = right;
  rect[3] = bottom;
}

// Measures from the current left and top, so set the position first. With left 10 and top 20, a
// size of 100 by 50 gives right 110 and bottom 70.
void CRect2D::SetSize(f32 width, f32 height) {
  rect[2] = rect[0] + width;
  rect[3] = rect[1] + height;
}

void CRect2D::Execute(C2DContext* ctx) { DrawRect(ctx, rect, kWholeTexture, colour, depth); }

// A null texture keeps the previous one bound. Binding slot 0 by other means leaves boundTexture
// stale until Draw2DResetState clears it.
void Draw2DBindTexture(C2DContext* ctx, const UiTexture* texture) {
  if (!texture || texture == g_layer.boundTexture) return;
  ctx->SetTextureSampler(orgl::kStagePixel, 0, texture);
  g_layer.boundTexture = texture;
}

CSprite2D::CSprite2D() { shaderMode = 0; }

void CSprite2D::SetTexture(const UiTexture* t) {
  texture = t;
  // Keeps the first non-null texture given; later calls change the drawn texture but not this one.
  if (!firstTexture) firstTexture = t;
}

void CSprite2D::Execute(C2DContext* ctx) {
  Draw2DBindTexture(ctx, texture);
  DrawRect(ctx, rect, texRect, colour, depth);
}

// Execute draws with drawColour and not colour. A later change to colour shows only once it is
// copied over, as ResetTransform does.
CRotatedSprite2D::CRotatedSprite2D() : drawColour(colour) { shaderMode = 0; }

void CRotatedSprite2D::SetTexture(const UiTexture* t) {
  texture = t;
  if (!firstTexture) firstTexture = t;
}

// The angle is not reset.
void CRotatedSprite2D::ResetTransform() {
  scaleX = scaleY = 1.0f;
  offsetX = offsetY = 0;
  drawColour = colour;
}

// Turns the corners about the rectangle's centre and writes them as top left, top right, bottom
// left, bottom right. For {0, 0, 4, 2} and a quarter turn (s = 1, c = 0) the centre is (2, 1), and
// the corner (0, 0) moves to (3, -1).
void RotateCorners2D(const f32 rect[4], f32 angle, f32 out[8]) {
  const f32 cx = (rect[0] + rect[2]) * 0.5f;
  const f32 cy = (rect[1] + rect[3]) * 0.5f;
  f32 s = 0.0f, c = 1.0f;
  SinCos(angle, &s, &c);
  const f32 xs[4] = {rect[0], rect[2], rect[0], rect[2]};
  const f32 ys[4] = {rect[1], rect[1], rect[3], rect[3]};
  for (u32 i = 0; i < 4; ++i) {
    const f32 dx = xs[i] - cx, dy = ys[i] - cy;
    out[2 * i] = cx + dx * c - dy * s;
    out[2 * i + 1] = cy + dx * s + dy * c;
  }
}

void CRotatedSprite2D::Execute(C2DContext* ctx) {
  Draw2DBindTexture(ctx, texture);
  f32 r[4] = {rect[0], rect[1], rect[2], rect[3]};
  // Scaling works from the centre: x from 0 to 10 with scaleX 2 becomes -5 to 15. It comes before
  // the offset, so the offset is not scaled, and the rotation below turns about the moved centre.
  if (scaleX != 1.0f || scaleY != 1.0f) {
    const f32 cx = (r[0] + r[2]) * 0.5f, cy = (r[1] + r[3]) * 0.5f;
    const f32 hw = (r[2] - r[0]) * scaleX * 0.5f, hh = (r[3] - r[1]) * scaleY * 0.5f;
    r[0] = cx - hw;
    r[2] = cx + hw;
    r[1] = cy - hh;
    r[3] = cy + hh;
  }
  r[0] += offsetX;
  r[2] += offsetX;
  r[1] += offsetY;
  r[3] += offsetY;
  if (angle == 0.0f) return DrawRect(ctx, r, texRect, drawColour, depth);
  f32 corners[8];
  RotateCorners2D(r, angle, corners);
  // Same corner order as RotateCorners2D, so the image turns with the quad.
  const f32 tex[8] = {texRect[0], texRect[1], texRect[2], texRect[1], texRect[0], texRect[3], texRect[2], texRect[3]};
  ctx->DrawQuad2D(corners, tex, drawColour, depth);
}

CFlatQuad2D::CFlatQuad2D() : depth(FloatOf(kDraw2DDefaultDepthBits)) { shaderMode = 3; }

CQuad2D::CQuad2D() { shaderMode = 0; }

// Adds to the current coordinates, so repeated calls accumulate.
void CQuad2D::OffsetUV(f32 du, f32 dv) {
  for (u32 i = 0; i < 4; ++i) {
    texCorners[2 * i] += du;
    texCorners[2 * i + 1] += dv;
  }
}

void CQuad2D::Execute(C2DContext* ctx) {
  Draw2DBindTexture(ctx, texture);
  ctx->DrawQuad2D(corners, texCorners, colour, depth);
}

CShadedQuad2D::CShadedQuad2D() : depth(FloatOf(kDraw2DDefaultDepthBits)) { shaderMode = 3; }

CShadedTexQuad2D::CShadedTexQuad2D() { shaderMode = 0; }

void CShadedTexQuad2D::Execute(C2DContext* ctx) {
  Draw2DBindTexture(ctx, texture);
  ctx->DrawColoredQuad2D(corners, texCorners, colours, depth);
}

CLine2D::CLine2D() : depth(FloatOf(kDraw2DDefaultDepthBits)) { shaderMode = 3; }

void CLine2D::Execute(C2DContext* ctx) {
  static constexpr f32 kNoTexture[8] = {};
  ctx->DrawColoredQuad2D(corners, kNoTexture, colours, depth);
}

// The mode change travels through the queue, so it takes effect at its place in the drawing order
// and lasts until another mode primitive or a state reset.
void CRenderModePrim2D::Execute(C2DContext* ctx) { SetPrim2DBlendMode(ctx, mode); }

void CAlphaTestPrim2D::Execute(C2DContext* ctx) { ctx->SetAlphaTest((enable & 0xFF) != 0); }

void CEffectPassPrim2D::Execute(C2DContext*) {
  if (g_UiServices.screenEffects) g_UiServices.screenEffects->DrawScreenEffects();
}

void CMaskStatePrim2D::Execute(C2DContext* ctx) {
  // Depth is written only while the depth test is enabled, so asking for writes alone turns the
  // test on as well. The next primitive's ApplyState sets its own depth write again.
  ctx->SetDepthTest(maskDepthTest != 0 || maskDepthWrite != 0);
  ctx->SetDepthWrite(maskDepthWrite != 0);
  ctx->SetColorWriteMask(0, colourWrite != 0, colourWrite != 0);
  ctx->SetAlphaTest(alphaTest != 0);
  ctx->SetBlendEnable(0, blendEnable != 0);
  ctx->SetAlphaTestFunc(alphaFunc, alphaReference);
}

void CClipRectPrim2D::SetRect(const f32 r[4]) {
  for (u32 i = 0; i < 4; ++i) rect[i] = r[i];
}

// The scissor stays on for the primitives that follow, until Draw2DResetState turns it off.
// Position and size are truncated separately: left 10.6 and right 20.2 give x 10 and width 9.
void CClipRectPrim2D::Execute(C2DContext* ctx) {
  ctx->SetScissorEnable(true);
  orgl::S_SURFACE_RECT r;
  r.x = static_cast<i32>(rect[0]);
  r.y = static_cast<i32>(rect[1]);
  r.width = static_cast<i32>(rect[2] - rect[0]);
  r.height = static_cast<i32>(rect[3] - rect[1]);
  ctx->SetScissorRect(r);
}

// Stamps maskDepth into the depth buffer over the rectangle without touching colour, then restores
// the changed state so that the primitives after it are unaffected.
void CMaskRectPrim2D::Execute(C2DContext* ctx) {
  const bool blend = ctx->GetBlendEnable(0);
  const u32 colourBits = ctx->GetColorWriteBits(0);
  const bool depthWriteOn = ctx->GetDepthWrite();
  const bool depthTestOn = ctx->GetDepthTest();
  const u32 alphaFunc = ctx->GetAlphaFunc(), alphaRefByte = ctx->GetAlphaRef();
  const u32 depthCompare = ctx->GetDepthFunc();

  ctx->SetBlendEnable(0, true);
  // No pixel may be dropped by the alpha test, or the stamp would have holes. Comparing depth with
  // "always" below likewise lets the new value replace whatever is stored.
  ctx->SetAlphaTestFunc(orgl::kCompareAlways, 0);
  ctx->SetDepthTest(true);
  ctx->SetDepthWrite(true);
  ctx->SetColorWriteMask(0, false, false);
  ctx->SetDepthFunc(orgl::kCompareAlways);
  const i32 r[4] = {static_cast<i32>(rect[0]), static_cast<i32>(rect[1]), static_cast<i32>(rect[2]),
                    static_cast<i32>(rect[3])};
  static constexpr f32 kNoTexture[4] = {};
  ctx->DrawRect2DInt(r, kNoTexture, 0xFFFFFFFF, maskDepth);

  ctx->SetDepthFunc(depthCompare);
  ctx->SetDepthWrite(depthWriteOn);
  ctx->SetDepthTest(depthTestOn);
  ctx->SetAlphaTestFunc(alphaFunc, alphaRefByte);
  ctx->SetBlendEnable(0, blend);
  // SetColorWriteMask takes just two switches, which cannot express each mix of the four channels.
  // The saved bits are therefore translated one by one into the command's write flags and recorded
  // directly.
  const u32 header = orgl::CommandHeader(orgl::kCmdColorWriteMask, 0) |
                     (colourBits & orgl::kColourBitRed ? orgl::kWriteRed : 0) |
                     (colourBits & orgl::kColourBitGreen ? orgl::kWriteGreen : 0) |
                     (colourBits & orgl::kColourBitBlue ? orgl::kWriteBlue : 0) |
                     (colourBits & orgl::kColourBitAlpha ? orgl::kWriteAlpha : 0);
  ctx->RecordStateCommand(header);
}

// ---- the layer ----------------------------------------------------------------

C2DContext* Draw2DContext() { return orgl::GetGraphicsDevice(); }

// Can be repeated: the old scratch block is freed first because Draw2DScratchCreate asserts that
// there is none. Returns false without a main heap or when the block cannot be allocated.
bool Draw2DInit() {
  g_layer.shaderMode = 0;
  g_layer.boundTexture = nullptr;
  g_layer.mask = S_DRAW2D_MASK_DEFAULTS{};
  if (g_blendMode != 0) {
    if (C2DContext* ctx = Draw2DContext()) RecordRenderMode0(ctx);
    g_blendMode = 0;
  }
  LinkSentinels();
  BuildGammaTable();
  Draw2DScratchFree();
  return Draw2DScratchCreate();
}

void Draw2DTerm() { Draw2DScratchFree(); }

bool Draw2DScratchCreate() {
  assert(!g_layer.ring);
  orgl::IMemoryAllocator* heap = g_UiServices.mainHeap;
  if (!heap) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  g_layer.ring = static_cast<u8*>(heap->AllocAligned(kDraw2DScratchBytes, 16, &info));
  if (!g_layer.ring) return false;
  // Remembered so that the block and the overflow chunks go back to the heap they came from, even
  // if the services later name another one.
  g_layer.heap = heap;
  g_layer.current = g_layer.ring;
  g_layer.end = g_layer.ring + kDraw2DScratchBytes;
  return true;
}

void Draw2DScratchFree() {
  if (!g_layer.ring) return;
  FreeOverflow();
  g_layer.heap->Free(g_layer.ring);
  g_layer.ring = g_layer.current = g_layer.end = nullptr;
  // Whatever was queued lived in the ring.
  LinkSentinels();
}

// Sizes are rounded up to a multiple of 8, so 13 becomes 16 and the next address stays 8-byte
// aligned. A request that does not fit goes to the overflow without moving `current`, so a smaller
// one can still use the rest of the block.
void* Draw2DScratchAlloc(u32 size) {
  size = (size + 7) & ~7u;
  if (g_layer.ring && size <= static_cast<u64>(g_layer.end - g_layer.current)) {
    void* p = g_layer.current;
    g_layer.current += size;
    return p;
  }
  return OverflowAlloc(size);
}

// Runs no destructors, so objects built here must not own anything that needs releasing. Pointers
// from the finished frame become invalid, and the layers must already be emptied.
void Draw2DScratchReset() {
  g_layer.current = g_layer.ring;
  FreeOverflow();
}

const void* Draw2DScratchStart() { return g_layer.ring; }

// Layer 1 draws immediately between two state resets and never links the primitive, so its storage
// can be reused on return. The second reset also undoes state primitives: a blend mode added to
// layer 1 does not last.
void Draw2DAddToLayer(CPrim2D* prim, u32 layer) {
  if (layer != 1) return Queue(prim, layer);
  C2DContext* ctx = Draw2DContext();
  if (!ctx || IsSpare(prim)) return;
  Draw2DResetState(ctx);
  prim->ApplyState(ctx);
  prim->Execute(ctx);
  Draw2DResetState(ctx);
}

// Unlike Draw2DAddToLayer, this queues layer 1 as well, to be drawn at the flush.
void Draw2DLinkToLayer(CPrim2D* prim, u32 layer) { Queue(prim, layer); }

void Draw2DFlushLayers(C2DContext* ctx) {
  Draw2DResetState(ctx);
  CDrawNode2D* node = &g_layer.sentinels[0];
  while (node) {
    CDrawNode2D* next = node->next;
    if (node->IsDrawable()) {
      CPrim2D* prim = static_cast<CPrim2D*>(node);
      prim->ApplyState(ctx);
      prim->Execute(ctx);
    }
    // Clearing the links lets a primitive that outlives the frame be queued again, which
    // InsertBefore asserts. Sentinels lose theirs too, so they are linked anew after the loop,
    // before the scratch memory is released.
    node->prev = node->next = nullptr;
    node = next;
  }
  LinkSentinels();
  Draw2DScratchReset();
  Draw2DResetState(ctx);
}

void Draw2DResetState(C2DContext* ctx) {
  ctx->SetBlendEnable(0, true);
  if (ctx->GetBlendWord(0) != kDraw2DDefaultBlendWord) ctx->SetBlendFunction(kDraw2DDefaultBlendWord);
  ctx->SetAlphaTest(true);
  // Drops pixels whose alpha is 0.
  ctx->SetAlphaTestFunc(orgl::kCompareGreater, 0);
  ctx->SetStencilEnable(false);
  ctx->SetFillMode(3);
  ctx->Set2DPixelShader(kShaderModeVariant[0], nullptr);
  ctx->SetScissorEnable(false);
  if (g_layer.shaderMode != 0) {
    ctx->Set2DPixelShader(kShaderModeVariant[0], nullptr);
    g_layer.shaderMode = 0;
  }
  if (g_blendMode != 0) {
    RecordRenderMode0(ctx);
    g_blendMode = 0;
  }
  ctx->SetDepthFunc(orgl::kCompareAlways);
  ctx->SetDepthWrite(true);
  ctx->SetDepthTest(true);
  // Forgotten so that the next textured primitive binds again, whatever was put in the slot
  // meanwhile.
  g_layer.boundTexture = nullptr;
}

// Walks the layer's nodes, so the cost grows with its length. Unlike Draw2DVisitLayer, it does not
// ask whether a node is drawable.
u32 Draw2DCountLayer(u32 layer) {
  if (layer == 0 || layer >= kDraw2DLayerCount - 1) return 0;
  u32 n = 0;
  for (const CDrawNode2D* node = g_layer.sentinels[layer].next; node != &g_layer.sentinels[layer + 1];
       node = node->next)
    ++n;
  return n;
}

// The step to the next node comes after the callback, so the callback must not flush the layers.
void Draw2DVisitLayer(u32 layer, void (*visit)(const CPrim2D& prim, void* context), void* context) {
  if (layer == 0 || layer >= kDraw2DLayerCount - 1 || !visit) return;
  for (const CDrawNode2D* node = g_layer.sentinels[layer].next; node != &g_layer.sentinels[layer + 1];
       node = node->next)
    if (node->IsDrawable()) visit(*static_cast<const CPrim2D*>(node), context);
}

S_DRAW2D_MASK_DEFAULTS& Draw2DMaskDefaults() { return g_layer.mask; }
u32 Draw2DCurrentShaderMode() { return g_layer.shaderMode; }
const UiTexture* Draw2DBoundTexture() { return g_layer.boundTexture; }

// ---- blend modes --------------------------------------------------------------

void SetPrim2DBlendMode(C2DContext* ctx, u32 mode) {
  // Modes of 6 and above are ignored, which also keeps the table lookup below in range.
  if (mode == g_blendMode || mode >= 6) return;
  const bool maskOnly = mode >= 4;
  ctx->SetColorWriteMask(0, !maskOnly, true);
  ctx->SetAlphaTest(!maskOnly);
  ctx->SetBlendFunction(kBlendWords[mode]);
  g_blendMode = mode;
}

u32 GetPrim2DBlendMode() { return g_blendMode; }
u32 Prim2DBlendWord(u32 mode) { return mode < 6 ? kBlendWords[mode] : 0; }

// ---- gamma ------------------------------------------------------------------------

void BuildGammaTable() {
  for (u32 i = 0; i < 256; ++i) {
    // The result is truncated, not rounded: 128 gives 55.98 and is stored as 55, and inputs up to
    // 20 end up as 0.
    const f32 v = std::pow(static_cast<f32>(i) / 255.0f, 2.2f) * 255.0f;
    g_layer.gamma[i] = v >= 255.0f ? 255 : static_cast<u8>(v);
  }
}

// The index wraps at 256, so 256 reads entry 0.
u8 GammaTableEntry(u32 index) { return g_layer.gamma[index & 0xFF]; }

namespace {
// Without a device the answer is false and colours pass through unchanged.
bool GammaOutput() {
  const orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  return device && device->IsSrgb();
}
}  // namespace

// Maps the three low bytes and keeps the top one: with sRGB output 0x80808080 becomes 0x80373737.
u32 ApplyGammaToColor(u32 colour) {
  if (!GammaOutput()) return colour;
  const u8* g = g_layer.gamma;
  return u32{g[colour & 0xFF]} | u32{g[(colour >> 8) & 0xFF]} << 8 | u32{g[(colour >> 16) & 0xFF]} << 16 |
         (colour & 0xFF000000u);
}

// `out` and `in` may be the same array, since an element is read before its own slot is written.
void ApplyGammaToColor(u8 out[4], const u8 in[4]) {
  const bool gamma = GammaOutput();
  for (u32 i = 0; i < 3; ++i) out[i] = gamma ? g_layer.gamma[in[i]] : in[i];
  out[3] = in[3];
}

// ---- nine sprites -------------------------------------------------------------------

void ConstructSpriteNine(CSprite2D* storage) {
  // Constructs in place, so the storage must have room for nine sprites. Whatever was there is
  // overwritten without being destroyed.
  for (u32 i = 0; i < 9; ++i) new (&storage[i]) CSprite2D();
}

void SetSpriteNineDepth(CSprite2D* storage, f32 depth) {
  for (u32 i = 0; i < 9; ++i) storage[i].depth = depth;
}

// Queued sprites are linked in place and not copied, so the storage must stay valid until the
// flush.
void AddSpriteNineToLayer(CSprite2D* storage, u32 layer) {
  for (u32 i = 0; i < 9; ++i) Draw2DAddToLayer(&storage[i], layer);
}

// ---- queue helpers ------------------------------------------------------------------

void QueueRenderModePrim(u8 mode, u32 layer) { Draw2DAddToLayer(Draw2DNew<CRenderModePrim2D>(mode), layer); }
// Ends a run started with QueueAdditiveRenderMode. Without it the additive mode carries on into
// the later primitives and layers of the same flush.
void QueueNormalRenderMode(u32 layer) { QueueRenderModePrim(0, layer); }
void QueueAdditiveRenderMode(u32 layer) { QueueRenderModePrim(1, layer); }
