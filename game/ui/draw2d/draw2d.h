#pragma once
// The 2-D draw layer: every 2-D picture of the game is queued here. A caller
// takes a primitive from the per-frame scratch ring, fills it and hands it to
// one of 17 layers: layer 1 draws at once, layers 2-15 wait in lists until
// the UI system flushes them once a frame (in layer order, each in the order
// of adding), layers 0 and 16 (and any above) drop the primitive. Drawing
// records, into the recording context, the primitive's render state (each
// state only where the context's mirror differs) and then its draw command.
//
// Positions handed to primitives are back-buffer pixels; colours are four
// bytes R, G, B, A (a little-endian word 0xAABBGGRR). Main thread only.
#include <new>

#include "platform/types.h"

namespace orgl {
class CDX11SynergisticGraphicsContext;
struct S_TEXTURE_BINDING;
}  // namespace orgl

using C2DContext = orgl::CDX11SynergisticGraphicsContext;
using UiTexture = orgl::S_TEXTURE_BINDING;

constexpr u32 kDraw2DLayerCount = 17;
constexpr u32 kDraw2DScratchBytes = 409600;
// Default depth of every drawing primitive (the float of bits 0x34A00001).
constexpr u32 kDraw2DDefaultDepthBits = 0x34A00001;
// 5/255, the alpha threshold shader mode 4 uploads (bits 0x3CA0A0A1).
constexpr u32 kDraw2DDefaultAlphaRefBits = 0x3CA0A0A1;
// Blend word of render mode 0, the 2-D default.
constexpr u32 kDraw2DDefaultBlendWord = 0x554400;

// ---- class tree ---------------------------------------------------------

class CDrawNode2D {
 public:
  CDrawNode2D() = default;
  // A copy is a node of its own, not queued where its original may be.
  CDrawNode2D(const CDrawNode2D&) {}
  CDrawNode2D& operator=(const CDrawNode2D&) { return *this; }
  virtual ~CDrawNode2D() = default;
  virtual bool IsDrawable() const { return false; }

  CDrawNode2D* prev = nullptr;
  CDrawNode2D* next = nullptr;
};

class CPrim2D : public CDrawNode2D {
 public:
  CPrim2D();
  bool IsDrawable() const override { return true; }
  // Records the primitive's draw (state primitives: their state).
  virtual void Execute(C2DContext* ctx) = 0;
  // Shader mode, depth state and depth write, each only where it changed.
  void ApplyState(C2DContext* ctx) const;

  u32 depthTest;   // 0: depth test and write off for this primitive
  u32 depthWrite;  // its low byte is recorded last
  u8 shaderMode = 0;
  u8 depthFunc;  // index into the depth-function table
  f32 alphaRef;  // what shader mode 4 uploads as "fAlpha"
};

// A rect is left, top, right, bottom.
class CRect2D : public CPrim2D {
 public:
  CRect2D();
  void Execute(C2DContext* ctx) override;
  void SetRect(f32 left, f32 top, f32 right, f32 bottom);
  void SetSize(f32 width, f32 height);
  f32 GetWidth() const { return rect[2] - rect[0]; }
  f32 GetHeight() const { return rect[3] - rect[1]; }

  f32 rect[4] = {0, 0, 0, 0};
  u32 colour = 0xFFFFFFFF;
  f32 depth;
};

// Binds `texture` at pixel slot 0 unless it is the layer's bound texture.
void Draw2DBindTexture(C2DContext* ctx, const UiTexture* texture);

class CSprite2D : public CRect2D {
 public:
  CSprite2D();
  void Execute(C2DContext* ctx) override;
  // Sets the texture, and the first texture while that is still null.
  void SetTexture(const UiTexture* t);

  f32 texRect[4] = {0, 0, 1, 1};
  const UiTexture* texture = nullptr;
  const UiTexture* firstTexture = nullptr;
};

class CRotatedSprite2D : public CRect2D {
 public:
  CRotatedSprite2D();
  void Execute(C2DContext* ctx) override;
  void SetTexture(const UiTexture* t);
  // Scale 1, 1, offset 0, 0, the draw colour back to the rect colour.
  void ResetTransform();

  f32 texRect[4] = {0, 0, 1, 1};
  const UiTexture* texture = nullptr;
  const UiTexture* firstTexture = nullptr;
  i16 offsetX = 0;
  i16 offsetY = 0;
  f32 scaleX = 1.0f;
  f32 scaleY = 1.0f;
  f32 angle = 0.0f;  // radians
  u32 drawColour;
};

// Corners are given top-left, top-right, bottom-left, bottom-right (x, y each).
class CFlatQuad2D : public CPrim2D {
 public:
  CFlatQuad2D();

  f32 corners[8] = {};
  u32 colour = 0xFFFFFFFF;
  f32 depth;
};

class CQuad2D : public CFlatQuad2D {
 public:
  CQuad2D();
  void Execute(C2DContext* ctx) override;
  // Adds du to the four texture x and dv to the four texture y.
  void OffsetUV(f32 du, f32 dv);

  f32 texCorners[8] = {};
  const UiTexture* texture = nullptr;
};

class CShadedQuad2D : public CPrim2D {
 public:
  CShadedQuad2D();

  u32 colours[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  f32 corners[8] = {};
  f32 depth;
};

class CShadedTexQuad2D : public CShadedQuad2D {
 public:
  CShadedTexQuad2D();
  void Execute(C2DContext* ctx) override;

  f32 texCorners[8] = {};
  const UiTexture* texture = nullptr;
};

class CLine2D : public CPrim2D {
 public:
  CLine2D();
  void Execute(C2DContext* ctx) override;

  f32 corners[8] = {};
  u32 colours[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  f32 depth;
};

// ---- state primitives (they draw nothing themselves) ---------------------

class CRenderModePrim2D : public CPrim2D {
 public:
  explicit CRenderModePrim2D(u8 m = 0) : mode(m) {}
  void Execute(C2DContext* ctx) override;
  u8 mode;
};

class CAlphaTestPrim2D : public CPrim2D {
 public:
  explicit CAlphaTestPrim2D(u32 on = 1) : enable(on) {}
  void Execute(C2DContext* ctx) override;
  u32 enable;
};

// The game effect manager's screen-space pass at this place of the order.
class CEffectPassPrim2D : public CPrim2D {
 public:
  void Execute(C2DContext* ctx) override;
};

class CMaskStatePrim2D : public CPrim2D {
 public:
  void Execute(C2DContext* ctx) override;

  u32 maskDepthTest = 0;
  u32 maskDepthWrite = 0;
  u32 colourWrite = 1;
  u32 alphaTest = 1;
  u32 blendEnable = 1;
  u32 alphaFunc = 4;
  u8 alphaReference = 0;
};

class CClipRectPrim2D : public CPrim2D {
 public:
  void Execute(C2DContext* ctx) override;
  void SetRect(const f32 r[4]);

  f32 rect[4] = {0, 0, 1920, 1080};
};

// Writes the mask depth into the depth buffer inside the rectangle; later
// primitives that test against it are clipped by it.
class CMaskRectPrim2D : public CPrim2D {
 public:
  void Execute(C2DContext* ctx) override;

  f32 rect[4] = {0, 0, 0, 0};
  f32 maskDepth = 0.0f;
};

// ---- the layer -----------------------------------------------------------

// Shared state, sentinels, an empty ring and the gamma table. Also resets
// the current blend mode to 0 (recording mode 0's states on the device when
// another mode was current). False when the ring cannot be allocated.
[[nodiscard]] bool Draw2DInit();
// Returns the ring (and any overflow chunks) to the main heap.
void Draw2DTerm();
[[nodiscard]] bool Draw2DScratchCreate();
void Draw2DScratchFree();
// Bump allocation from the ring, `size` rounded up to 8. Never fails and
// never hands out storage a queued primitive still uses: past the ring's end
// the storage comes from overflow chunks of the main heap, freed at the
// flush (and, should the heap refuse too, from a spare block whose
// primitives the layers drop).
void* Draw2DScratchAlloc(u32 size);
void Draw2DScratchReset();
// The ring's start (null without a ring).
const void* Draw2DScratchStart();

// Constructs a T in the scratch ring.
template <class T, class... A>
T* Draw2DNew(A&&... args) {
  return new (Draw2DScratchAlloc(static_cast<u32>(sizeof(T)))) T(static_cast<A&&>(args)...);
}

// Layer 1 draws at once into Draw2DContext() between two full resets.
void Draw2DAddToLayer(CPrim2D* prim, u32 layer);
// Whether the node stands in a layer this frame (till the flush).
[[nodiscard]] inline bool Draw2DIsQueued(const CDrawNode2D* node) { return node->prev || node->next; }
// As Draw2DAddToLayer, but layer 1 is queued like 2-15 (for primitives that
// live outside the ring, such as the screen fade's overlay).
void Draw2DLinkToLayer(CPrim2D* prim, u32 layer);
// Draws every queued primitive, empties the layers, rewinds the ring.
void Draw2DFlushLayers(C2DContext* ctx);
// Records the 2-D default state where the mirror differs and forgets the
// bound texture.
void Draw2DResetState(C2DContext* ctx);
// Primitives queued on a layer (tests and diagnostics).
u32 Draw2DCountLayer(u32 layer);
// Each primitive queued on layer 2-15, in drawing order (tests and diagnostics).
void Draw2DVisitLayer(u32 layer, void (*visit)(const CPrim2D& prim, void* context), void* context);

// The recording context the UI draws into: the graphics device (null
// before it exists).
C2DContext* Draw2DContext();

// ---- shared state the queue operations change ----------------------------

struct S_DRAW2D_MASK_DEFAULTS {
  u32 test = 1;
  u32 func = 0;
  u32 write = 1;
};
S_DRAW2D_MASK_DEFAULTS& Draw2DMaskDefaults();
u32 Draw2DCurrentShaderMode();
// The texture the layer last bound (null after a reset).
const UiTexture* Draw2DBoundTexture();

// The corners (top-left, top-right, bottom-left, bottom-right) of a rect
// turned by `angle` radians about its centre.
void RotateCorners2D(const f32 rect[4], f32 angle, f32 out[8]);

// ---- blend modes ----------------------------------------------------------

// Switches the 2-D blend (render) mode 0-5: colour writes of target 0,
// alpha test and blend word of the mode. Nothing for the current mode or a
// mode of 6 or more.
void SetPrim2DBlendMode(C2DContext* ctx, u32 mode);
inline void SetRenderMode2D(C2DContext* ctx, u32 mode) { SetPrim2DBlendMode(ctx, mode); }
u32 GetPrim2DBlendMode();
// Blend word of render mode 0-5.
u32 Prim2DBlendWord(u32 mode);

// ---- gamma ----------------------------------------------------------------

// Entry i = min(255, trunc(pow(i / 255, 2.2) * 255)) in single precision.
void BuildGammaTable();
u8 GammaTableEntry(u32 index);
// With the device's sRGB output mode on, R, G, B through the gamma table;
// alpha is always copied.
u32 ApplyGammaToColor(u32 colour);
void ApplyGammaToColor(u8 out[4], const u8 in[4]);

// ---- nine sprites a caller keeps (nine-slice frames) -----------------------

void ConstructSpriteNine(CSprite2D* storage);
void SetSpriteNineDepth(CSprite2D* storage, f32 depth);
void AddSpriteNineToLayer(CSprite2D* storage, u32 layer);

// ---- queue helpers ----------------------------------------------------------

// A render-mode primitive of mode 0-5 from the ring on a layer.
void QueueRenderModePrim(u8 mode, u32 layer);
void QueueNormalRenderMode(u32 layer);
void QueueAdditiveRenderMode(u32 layer);
