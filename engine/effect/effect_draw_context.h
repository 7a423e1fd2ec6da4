#pragma once
// The effect draw context: turns the ordered draw items of one display-list
// frame into vertices and batch descriptors in the frame's memory, and holds
// the device objects the effect renderer needs (the recording context, a
// 1 × 1 white texture, the effect vertex declaration, and for the effect
// system's own context the default effect shader).
#include "engine/core/memory.h"
#include "engine/effect/effect_vertex.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

class CDX11SynergisticGraphicsContext;
class CDX11Texture;
class CDX11VertexDeclaration;
class CDX11VertexStream;
class IEffectShader;
class CEffectContainer;
struct S_EFFECT_TEXTURE_LIST;
struct S_EFFECT_LIGHT_BLOCK;
struct S_EFFECT_LIGHT_SET;

// Primitive codes of a batch.
constexpr u32 kPrimitiveLines = 1;
constexpr u32 kPrimitiveLineWriter = 2;
constexpr u32 kPrimitiveGPUElement = 3;
constexpr u32 kPrimitiveQuads = 4;
constexpr u32 kPrimitiveInstances = 9;

constexpr u32 kOpaqueDrawKind = 6;

// One draw call's worth of work, 32 bytes, in two packings.
struct S_EFFECT_BATCH {
  // Ordinary: bits 0-2 primitive, 3-5 draw kind, 6-7 sub-mode, 8-19
  // texture slot, 20-31 vertex count; then the first vertex. Instance: one
  // u64 over both, bits 0-2 draw kind, 3 vertex-kind bit 15, 4-5
  // vertex-kind bits 8-9, 6-17 texture slot, 18-39 first vertex.
  u32 word;
  u32 firstVertex;
  u64 userValue;
  u64 resource;  // instances only; zero otherwise
  u16 technique;
  u8 alphaRef;
  u8 flags;
  u32 unused;

  u64 InstanceWord() const { return u64{word} | u64{firstVertex} << 32; }
  u32 Primitive() const { return word & 7; }
  u32 DrawKind() const { return word >> 3 & 7; }
  u32 SubMode() const { return word >> 6 & 3; }
  u32 TextureSlot() const { return word >> 8 & 0xFFF; }
  u32 VertexCount() const { return word >> 20; }
};
static_assert(sizeof(S_EFFECT_BATCH) == 32);

// A display-list frame as the draw context builds it.
struct S_EFFECT_FRAME {
  CDX11VertexStream* vertexStream;
  u8* vertexMemory;    // vertexBytes of scratch copied into the stream
  u32 vertexBytes;     // the stream's size
  S_EFFECT_BATCH* batches;
  u32 state;           // 0 free, 1 being recorded, 2 recorded, 3 being drawn
  u32 batchCapacity;
  u32 batchCount;
  u32 backCount;       // taken from the end of the array (draw kind 6)
  u32 specialCount;    // back batches with a special technique
  u32 frontCount;
  u32 viewWords[2];
  u32 verticesWanted;  // used + dropped at the last build
  S_EFFECT_VIEW view;
  // What drawing hands the shader's Begin.
  S_CAMERA camera;
  const S_EFFECT_LIGHT_BLOCK* lights;
  u32 beginOptions;
  u32 hasBeginOptions;
};

// Blend words of draw kinds 0-6: the first table then the second.
constexpr u32 kEffectBlendKinds = 7;
void InitEffectBlendTables(u32 first[kEffectBlendKinds], u32 second[kEffectBlendKinds]);

// Opaque-pass filters: every back batch, the special techniques only, the others only.
constexpr u32 kOpaqueAll = 0, kOpaqueSpecial = 1, kOpaqueOrdinary = 2;

// A registered item: {item, user value (the effect object's draw resource),
// next}, linked far to near.
struct S_EFFECT_DRAW_ENTRY {
  S_EFFECT_DRAW_ITEM* item;
  u64 userValue;
  S_EFFECT_DRAW_ENTRY* next;
  f32 key;
};

// The default effect shader behind the effect system's draw context; made
// by the registered factory.
class IEffectDefaultShader {
 public:
  [[nodiscard]] virtual bool Init(CDX11SynergisticGraphicsContext* context) = 0;
  virtual void Term(CDX11SynergisticGraphicsContext* context) = 0;
  // Destructor and free.
  virtual void Destroy() = 0;
  // The effect shader drawing uses when the caller passes none.
  virtual IEffectShader* GetEffectShader() { return nullptr; }
  // Draws a batch of a technique without its own draw function; false
  // leaves it to the effect shader's plain draw.
  virtual bool DrawDefaultBatch(CEffectDrawContext* /*context*/, const S_EFFECT_BATCH* /*batch*/) { return false; }

 protected:
  ~IEffectDefaultShader() = default;
};
using EffectDefaultShaderFactory = IEffectDefaultShader* (*)(IMemoryAllocator* allocator);
void SetEffectDefaultShaderFactory(EffectDefaultShaderFactory factory);
EffectDefaultShaderFactory GetEffectDefaultShaderFactory();

// Batch techniques drawn in the special group of the opaque pass.
bool IsSpecialTechnique(u32 technique);

class CEffectDrawContext {
 public:
  CEffectDrawContext();
  ~CEffectDrawContext();
  CEffectDrawContext(const CEffectDrawContext&) = delete;
  CEffectDrawContext& operator=(const CEffectDrawContext&) = delete;

  // The effect system's context: constructs the default effect shader
  // behind it (false when no factory is registered or it fails).
  [[nodiscard]] bool CreateDefaultShader(IMemoryAllocator* allocator);
  IEffectDefaultShader* GetDefaultShader() const { return m_defaultShader; }

  // Context, white texture, declaration, default shader; false at the first failure.
  [[nodiscard]] bool Init(CDX11SynergisticGraphicsContext* context);
  [[nodiscard]] bool AttachGraphicsContext(CDX11SynergisticGraphicsContext* context);
  [[nodiscard]] bool CreateVertexDeclaration(CDX11SynergisticGraphicsContext* context);
  // The shader's termination, then Release; a second run finds nothing left.
  void Term();
  void Release();

  void BuildFrame(S_EFFECT_DRAW_ENTRY* first, S_EFFECT_FRAME* frame, u32 batchLimit);

  // ---- drawing (effect_batch_draw.cpp); each restores the cull, depth
  // write, alpha test and blend states it found.
  // Null shader: the default one; null camera: the frame's. False without
  // graphics context, shader or vertex stream.
  [[nodiscard]] bool DrawFrame(const S_EFFECT_FRAME* frame, IEffectShader* shader, const S_EFFECT_LIGHT_SET* lightSet,
                               u32 sampler, const u32* blendTable, const S_CAMERA* camera, bool opaque,
                               bool translucent, u32 opaqueFilter);
  // The GPU-simulated elements (flag 0x200) of every effect of the
  // container, drawn from their own draw buffers. False without graphics
  // context, container, frame or shader.
  [[nodiscard]] bool DrawGPUElements(CEffectContainer* container, const S_EFFECT_TEXTURE_LIST* textures,
                                     const S_EFFECT_FRAME* frame, IEffectShader* shader,
                                     const S_EFFECT_LIGHT_SET* lightSet, u32 sampler, const u32* blendTable,
                                     const S_CAMERA* camera);
  // The stream instance batches read their records from while drawing.
  CDX11VertexStream* GetDrawStream() const { return m_drawStream; }

  // Opens a batch of n vertices for the item: vertex budget (a refusal
  // counts the vertices as dropped), batch budget (refused uncounted),
  // reservation and the item's fields. The vertices to write, or null.
  // `alpha` sets the alpha-test reference (255 - alpha) of items with flags
  // bit 3. A list of more than 4095 vertices is refused and counted.
  [[nodiscard]] S_EFFECT_VERTEX* OpenBatch(const S_EFFECT_DRAW_ITEM* item, u32 n, u32 primitive, u8 alpha);
  // Opens an instance batch (two vertices of budget, one 64-byte record).
  [[nodiscard]] S_EFFECT_INSTANCE* OpenInstanceBatch(const S_EFFECT_DRAW_ITEM* item, u8 alpha);
  void CloseBatch();
  void CloseInstanceBatch(u64 resource);

  S_EFFECT_VIEW& View() { return m_view; }
  const S_EFFECT_VIEW& View() const { return m_view; }
  CDX11SynergisticGraphicsContext* GetGraphicsContext() const { return m_context; }
  CDX11Texture* GetWhiteTexture() const { return m_whiteTexture; }
  CDX11VertexDeclaration* GetVertexDeclaration() const { return m_declaration; }
  const u32* GetBlendTables() const { return m_blendTables; }
  void SetBlendTables(const u32* tables) { m_blendTables = tables; }
  u32 GetVerticesUsed() const { return m_verticesUsed; }
  u32 GetVerticesDropped() const { return m_verticesDropped; }
  u32 GetVertexCapacity() const { return m_vertexCapacity; }
  u64 GetNodeUserValue() const { return m_nodeUserValue; }
  bool GetFrameBlend() const { return m_frameBlend != 0; }
  void SetFrameBlend(bool on) { m_frameBlend = on ? 1 : 0; }
  void SetUserValueFlag(bool on) { m_userValueFlag = on ? 1 : 0; }
  void SetBatchUserValue(u64 value) { m_batchUserValue = value; }
  void SetSubMode(u32 subMode) { m_subMode = subMode & 3; }
  S_FLOAT_MATRIX44& ListTransform() { return m_listTransform; }
  S_EFFECT_FRAME* GetFrame() const { return m_frame; }

 private:
  struct S_SAVED_STATES {
    u32 cull;
    bool depthWrite, alphaTest, blend;
    u32 alphaFunc, alphaRef, blendWord;
  };
  S_SAVED_STATES SaveStates() const;
  void RestoreStates(const S_SAVED_STATES& saved);
  IEffectShader* ShaderOr(IEffectShader* shader) const;
  void BindFrameStream(bool instance);
  void SetPassStates(bool opaque);
  void DrawTranslucentBatches(IEffectShader* shader, const S_EFFECT_FRAME* frame);
  void DrawOpaqueBatches(IEffectShader* shader, const S_EFFECT_FRAME* frame, u32 filter);
  // A batch after a pass's first: the technique (and the stream binding)
  // switched when it changes or the batch asks for a restart, then drawn.
  void DrawNextBatch(IEffectShader* shader, const S_EFFECT_BATCH& b, u32* technique, bool* instance, bool translucent);
  void FinishBatches(IEffectShader* shader, bool lastInstance);
  void DrawGPUElement(IEffectShader* shader, const u8* element, const S_EFFECT_TEXTURE_LIST* textures);

  // Batch descriptor slot for the open batch: front, or back for draw kind 6.
  S_EFFECT_BATCH* TakeBatchSlot();
  [[nodiscard]] bool Reserve(const S_EFFECT_DRAW_ITEM* item, u32 n, u32 bytes);

  S_EFFECT_VIEW m_view;
  CDX11SynergisticGraphicsContext* m_context = nullptr;
  CDX11Texture* m_whiteTexture = nullptr;
  CDX11VertexDeclaration* m_declaration = nullptr;
  const u32* m_blendTables = nullptr;
  u32 m_primitive = 0;
  u32 m_drawKind = 0;
  u32 m_subMode = 0;
  u32 m_textureSlot = 0;
  u32 m_vertexCount = 0;
  u32 m_firstVertex = 0;
  u16 m_technique = 0;
  u8 m_alphaRef = 0;
  u8 m_batchFlags = 0;
  u64 m_batchUserValue = 0;
  S_EFFECT_FRAME* m_frame = nullptr;
  u32 m_vertexCapacity = 0;
  u32 m_verticesUsed = 0;
  u32 m_verticesDropped = 0;
  S_FLOAT_MATRIX44 m_listTransform = {};
  u64 m_nodeUserValue = 0;
  u8* m_batchStart = nullptr;
  u8* m_write = nullptr;
  u8 m_userValueFlag = 1;
  u8 m_frameBlend = 1;
  IEffectDefaultShader* m_defaultShader = nullptr;
  CDX11VertexStream* m_drawStream = nullptr;
};

// Draw-item operations by item type; each (context, item) -> true when the
// item was written. Types past 9 are refused by the caller.
using EffectItemOperation = bool (*)(CEffectDrawContext* context, S_EFFECT_DRAW_ITEM* item);
using EffectTransformedOperation = bool (*)(CEffectDrawContext* context, S_EFFECT_DRAW_ITEM* item,
                                            const S_FLOAT_MATRIX44* transform);
extern const EffectItemOperation EffectDrawItemOperations[kItemTypeCount];
extern const EffectTransformedOperation EffectTransformedItemOperations[kItemTypeCount];
// The operation of the item's type, or false for a type the table lacks.
bool DrawEffectItem(CEffectDrawContext* context, S_EFFECT_DRAW_ITEM* item);

}  // namespace orgl
