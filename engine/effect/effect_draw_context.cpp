/*
 * Turns a chain of draw items into vertices and batch records inside a frame's fixed buffers.
 * BuildFrame resets the working state and passes each item to DrawEffectItem. For one batch,
 * OpenBatch or OpenInstanceBatch reserves room and returns where to write, and the matching close
 * call packs the state left by the open into a record. Every open that succeeds must be closed
 * before the next, since only closing moves the batch start forward.
 */
#include "engine/effect/effect_draw_context.h"

#include <atomic>
#include <cassert>
#include <cstring>

#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"

namespace orgl {

namespace {

// Atomic, so one thread may install the factory while another creates a context.
std::atomic<EffectDefaultShaderFactory> g_defaultShaderFactory{nullptr};

// The effect vertex: position, colour, packed direction, texture coordinates.
constexpr S_VERTEX_ELEMENT kEffectVertexElements[4] = {
    {0, 0, 3, 0, 0, 0},
    {0, 16, 14, 0, 10, 0},
    {0, 20, 14, 0, 10, 1},
    {0, 24, 1, 0, 5, 0},
};

}  // namespace

void SetEffectDefaultShaderFactory(EffectDefaultShaderFactory factory) { g_defaultShaderFactory.store(factory); }
EffectDefaultShaderFactory GetEffectDefaultShaderFactory() { return g_defaultShaderFactory.load(); }

bool IsSpecialTechnique(u32 technique) {
  return (technique >= 52 && technique <= 57) || (technique >= 84 && technique <= 87);
}

CEffectDrawContext::CEffectDrawContext() : m_view{} { InitEffectViewTables(&m_view); }

// Term calls into the default shader and needs the graphics context, so the shader is destroyed
// last.
CEffectDrawContext::~CEffectDrawContext() {
  Term();
  if (m_defaultShader) m_defaultShader->Destroy();
}

bool CEffectDrawContext::CreateDefaultShader(IMemoryAllocator* allocator) {
  assert(!m_defaultShader);
  const EffectDefaultShaderFactory factory = GetEffectDefaultShaderFactory();
  m_defaultShader = factory ? factory(allocator) : nullptr;
  return m_defaultShader != nullptr;
}

// The default shader is optional and has to be created beforehand to be initialised here. A failed
// step leaves the earlier ones in place until Term or Release.
bool CEffectDrawContext::Init(CDX11SynergisticGraphicsContext* context) {
  return AttachGraphicsContext(context) && CreateVertexDeclaration(context) &&
         (!m_defaultShader || m_defaultShader->Init(context));
}

bool CEffectDrawContext::AttachGraphicsContext(CDX11SynergisticGraphicsContext* context) {
  if (!context) return false;
  // The new reference is taken before the old one is dropped, so attaching the same context again
  // cannot free it.
  AddResourceRef(context);
  if (m_context) ReleaseResourceRef(m_context);
  m_context = context;
  if (m_whiteTexture) return true;
  CDX11GraphicsDevice* device = GetGraphicsDevice();
  if (!device) return false;
  m_whiteTexture = device->CreateRenderTarget(1, 1, 1, 1, 0);
  if (!m_whiteTexture) return false;
  S_LOCKED_TEXTURE lock;
  if (m_whiteTexture->LockLevel(0, kLockWrite, &lock)) {
    std::memset(lock.data, 0xFF, lock.rowPitch);
    m_whiteTexture->UnlockLevel(0);
  }
  return true;
}

bool CEffectDrawContext::CreateVertexDeclaration(CDX11SynergisticGraphicsContext* /*context*/) {
  CDX11GraphicsDevice* device = GetGraphicsDevice();
  if (!device) return false;
  if (!m_declaration) m_declaration = device->CreateVertexDeclaration(kEffectVertexElements, 4);
  return m_declaration != nullptr;
}

void CEffectDrawContext::Term() {
  if (m_defaultShader && m_context) m_defaultShader->Term(m_context);
  Release();
}

// The declaration goes first because unbinding it needs m_context. Cleared pointers make a second
// call do nothing.
void CEffectDrawContext::Release() {
  if (m_declaration) {
    // Only the recording thread binds it; a release elsewhere (a failed
    // creation on a loader thread) finds it unbound.
    if (m_context && m_context->IsRecordingThread() && m_context->GetMirroredDeclaration() == m_declaration)
      m_context->SetVertexDeclaration(nullptr);
    ReleaseResourceRef(m_declaration);
    m_declaration = nullptr;
  }
  if (m_context) {
    ReleaseResourceRef(m_context);
    m_context = nullptr;
  }
  if (m_whiteTexture) {
    ReleaseResourceRef(m_whiteTexture);
    m_whiteTexture = nullptr;
  }
}

void CEffectDrawContext::BuildFrame(S_EFFECT_DRAW_ENTRY* first, S_EFFECT_FRAME* frame, u32 batchLimit) {
  // The counts are cleared before the early return, so a frame without vertex memory reads as
  // empty.
  frame->batchCount = frame->backCount = frame->specialCount = frame->frontCount = 0;
  if (!frame->vertexMemory) return;
  m_view = frame->view;
  // Copying the frame's view has just overwritten the tables set by the constructor.
  InitEffectViewTables(&m_view);
  m_frame = frame;
  m_vertexCapacity = frame->vertexBytes / sizeof(S_EFFECT_VERTEX);
  m_verticesUsed = m_verticesDropped = 0;
  m_nodeUserValue = m_batchUserValue = 0;
  m_drawKind = m_subMode = m_textureSlot = 0;
  m_technique = 0;
  m_alphaRef = 0;
  m_userValueFlag = 1;
  m_batchStart = m_write = frame->vertexMemory;
  for (S_EFFECT_DRAW_ENTRY* node = first; node && frame->batchCount < batchLimit; node = node->next) {
    // While the flag is clear, later batches keep the user value of an earlier node.
    if (m_userValueFlag) m_batchUserValue = node->userValue;
    m_nodeUserValue = node->userValue;
    (void)DrawEffectItem(this, node->item);
  }
  // Includes dropped vertices, so it can exceed the capacity.
  frame->verticesWanted = m_verticesUsed + m_verticesDropped;
}

// Nothing but the dropped count changes on refusal. With 14 of 16 vertices used, a request for 4
// is refused and adds 4 to it. The sum is 64-bit so that a huge n cannot wrap past the check.
bool CEffectDrawContext::Reserve(const S_EFFECT_DRAW_ITEM* item, u32 n, u32 bytes) {
  if (u64{m_verticesUsed} + n > m_vertexCapacity) {
    m_verticesDropped += n;
    return false;
  }
  if (m_frame->batchCapacity <= m_frame->batchCount) return false;
  m_write += bytes;
  m_firstVertex = m_verticesUsed;
  m_verticesUsed += n;
  m_textureSlot = item->textureSlot & 0xFFF;
  m_drawKind = item->drawKind & 7;
  m_batchFlags = static_cast<u8>((m_batchFlags & ~1u) | ((item->flags & kItemBatchFlag) ? 1u : 0u));
  return true;
}

S_EFFECT_VERTEX* CEffectDrawContext::OpenBatch(const S_EFFECT_DRAW_ITEM* item, u32 n, u32 primitive, u8 alpha) {
  assert(m_frame && item->vertexKind < kEffectVertexKindCount);
  // The batch word counts at most 4095 vertices.
  if (n > kMaxBatchVertices) {
    m_verticesDropped += n;
    return nullptr;
  }
  if (!Reserve(item, n, n * sizeof(S_EFFECT_VERTEX))) return nullptr;
  m_vertexCount = n;
  m_primitive = primitive;
  m_view.builderRow = &EffectVertexBuilderTable[item->vertexKind];
  m_technique = static_cast<u16>(EffectTechniqueTable[item->vertexKind]);
  // Alpha 200 gives a reference of 55; without the alpha test it is 0.
  m_alphaRef = (item->flags & kItemAlphaTest) ? static_cast<u8>(255 - alpha) : 0;
  return reinterpret_cast<S_EFFECT_VERTEX*>(m_batchStart);
}

S_EFFECT_INSTANCE* CEffectDrawContext::OpenInstanceBatch(const S_EFFECT_DRAW_ITEM* item, u8 alpha) {
  assert(m_frame);
  // An instance is charged as 2 vertices, so byte and vertex positions agree only while it is as
  // large as two vertices.
  if (!Reserve(item, 2, sizeof(S_EFFECT_INSTANCE))) return nullptr;
  // Holds the kind rather than a count. Kind 0x827A gives technique 122 - 70 = 52 here, and its
  // upper bits are packed on closing.
  m_vertexCount = item->vertexKind;
  m_primitive = kPrimitiveInstances;
  m_technique = static_cast<u16>((item->vertexKind & 0xFF) - 70);
  m_alphaRef = (item->flags & kItemAlphaTest) ? static_cast<u8>(255 - alpha) : 0;
  return reinterpret_cast<S_EFFECT_INSTANCE*>(m_batchStart);
}

S_EFFECT_BATCH* CEffectDrawContext::TakeBatchSlot() {
  m_batchStart = m_write;
  S_EFFECT_FRAME* f = m_frame;
  ++f->batchCount;
  u32 index;
  // Opaque batches fill the array from the back and the rest from the front: with capacity 8,
  // opaque ones take 7, 6 and others 0, 1. Reserve's capacity check keeps the two ends apart.
  if (m_drawKind == kOpaqueDrawKind) {
    index = f->batchCapacity - f->backCount - 1;
    ++f->backCount;
    if (IsSpecialTechnique(m_technique)) ++f->specialCount;
  } else {
    index = f->frontCount++;
  }
  assert(f->frontCount + f->backCount <= f->batchCapacity);
  return &f->batches[index];
}

void CEffectDrawContext::CloseBatch() {
  S_EFFECT_BATCH* b = TakeBatchSlot();
  // Primitive 4, kind 1, sub-mode 0, slot 2 and 6 vertices pack to 0x0060020C.
  b->word = (m_primitive & 7) | m_drawKind << 3 | (m_subMode & 3) << 6 | m_textureSlot << 8 | (m_vertexCount & 0xFFF) << 20;
  b->firstVertex = m_firstVertex;
  b->userValue = m_batchUserValue;
  b->resource = 0;
  b->technique = m_technique;
  b->alphaRef = m_alphaRef;
  b->flags = m_batchFlags;
  b->unused = 0;
}

void CEffectDrawContext::CloseInstanceBatch(u64 resource) {
  S_EFFECT_BATCH* b = TakeBatchSlot();
  // The first vertex starts at bit 18 and spills into the upper half, so the record's firstVertex
  // holds no plain index here: vertex 16384 is stored as 1 there, with its low bits 0.
  const u64 word = u64{m_drawKind} | u64{(m_vertexCount >> 15) & 1} << 3 | u64{(m_vertexCount >> 8) & 3} << 4 |
                   u64{m_textureSlot} << 6 | (u64{m_firstVertex} & 0x3FFFFF) << 18;
  b->word = static_cast<u32>(word);
  b->firstVertex = static_cast<u32>(word >> 32);
  b->userValue = m_batchUserValue;
  b->resource = resource;
  b->technique = m_technique;
  b->alphaRef = m_alphaRef;
  b->flags = m_batchFlags;
  b->unused = 0;
}

}  // namespace orgl
