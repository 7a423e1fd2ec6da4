#pragma once
// CMenuObject: the base of every piece of 2-D interface. One small state
// machine (hidden, opening, open, closing) with a transition timer of 9
// units (1/60 s each, 0.15 s), an alpha and a slide offset from that timer,
// a screen rectangle and a fixed set of virtual operations through which
// owners drive it: Step once a frame in the update pass, Render in the 2-D
// pass, Open and Close. CMenuPart is the simplest concrete base.
//
// dt everywhere is the frame step factor (1.0 a frame at 60 frames a
// second, 2.0 at 30). Positions are virtual-screen units. Main thread only.
#include <new>

#include "engine/core/memory.h"
#include "game/ui/draw2d/draw2d.h"

class CMenuObject {
 public:
  enum : u32 { kHidden = 0, kOpen = 1, kOpening = 2, kClosing = 3 };
  // 0 in from the right, 1 from the left, 2 from below, 4 no transition
  // (alpha 255, no offset); other values fade without moving.
  enum : u32 { kSlideRight = 0, kSlideLeft = 1, kSlideUp = 2, kSlideNone = 4 };
  static constexpr f32 kTransition = 9.0f;

  CMenuObject() = default;
  virtual ~CMenuObject() = default;
  CMenuObject(const CMenuObject&) = delete;
  CMenuObject& operator=(const CMenuObject&) = delete;

  // ---- the virtual operations, in their slot order
  [[nodiscard]] virtual bool Init(orgl::IMemoryAllocator* allocator);
  virtual void Term(orgl::IMemoryAllocator* allocator);
  virtual u32 Update(f32 dt) = 0;
  virtual void Draw(u32 layer) = 0;
  // Drawing that happens even while hidden.
  virtual void PreDraw(u32 layer);
  // Pad handling; runs only while the object is open.
  virtual void UpdateInput(f32 dt);
  virtual void Hide();
  virtual void Show();
  virtual void Open();
  virtual void Close();
  virtual bool IsOpening() const;
  virtual bool IsOpen() const;
  virtual bool IsVisible() const;
  virtual bool IsHidden() const;
  virtual bool IsClosing() const;

  // ---- the per-frame drive
  // Nothing while hidden; else the timer moves (opening up to 9, closing
  // down to 0), UpdateInput runs while open, and Update's result returns.
  virtual u32 Step(f32 dt);
  // PreDraw, then Draw unless hidden.
  void Render(u32 layer);
  void DrawIfVisible(u32 layer);

  // ---- the transition
  // 255 for slide kind 4; timer x 255 / 9 while opening or closing; 0
  // hidden; 255 open.
  u8 GetAlpha() const;
  // R, G, B 255 and A the alpha.
  u8* GetFadeColor(u8 out[4]) const;
  f32 GetSlideX(u32 kind) const;
  f32 GetSlideY(u32 kind) const;
  // Moves a rect by the own kind's offsets.
  void ApplySlide(f32 rect[4]) const;
  // Opening: timer at 9; closing: timer at 0; otherwise true.
  bool IsAnimDone() const;
  f32* GetRect(f32 out[4]) const;

  // ---- creation and release through the owner's allocator (null: the
  // main heap), tag 45
  template <class T, class... A>
  static T* New(orgl::IMemoryAllocator* allocator, A&&... args) {
    orgl::IMemoryAllocator* heap = HeapOf(allocator);
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    void* memory = heap ? heap->AllocAligned(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, &info) : nullptr;
    return memory ? new (memory) T(static_cast<A&&>(args)...) : nullptr;
  }
  // New, then Init; a failed Init is undone (Term, destructor, free): null.
  template <class T, class... A>
  [[nodiscard]] static T* Create(orgl::IMemoryAllocator* allocator, A&&... args) {
    T* object = New<T>(allocator, static_cast<A&&>(args)...);
    if (object && !object->Init(allocator)) {
      Destroy(allocator, object);
      return nullptr;
    }
    return object;
  }
  // Term, destructor, free. Nothing for null.
  static void Destroy(orgl::IMemoryAllocator* allocator, CMenuObject* object);
  // Destructor and free, no Term. Nothing for null.
  static void Delete(orgl::IMemoryAllocator* allocator, CMenuObject* object);
  static orgl::IMemoryAllocator* HeapOf(orgl::IMemoryAllocator* allocator);

  u32 state = kHidden;
  u32 slideKind = kSlideNone;
  f32 timer = 0.0f;
  f32 rect[4] = {0, 0, 0, 0};
};

// Opening ends at 9, closing at 0; Update reports nothing.
class CMenuPart : public CMenuObject {
 public:
  u32 Update(f32 dt) override;
};

// ---- state primitives queued from the ring (the layer comes last) --------

void QueueAlphaTestPrim(u32 enable, u32 layer);
void QueueAlphaTestOnPrim(u32 layer);
void QueueEffectPassPrim(u32 layer);
// Also sets the mask defaults: test = depth test or depth write, write =
// depth write.
void QueueMaskStatePrim(u32 depthTest, u32 depthWrite, u32 colourWrite, u32 alphaTest, u32 blendEnable,
                        u32 alphaFunc, u8 alphaRef, u32 layer);
// A clip rectangle scaled to the back buffer.
void QueueClipRectPrim(f32 left, f32 top, f32 right, f32 bottom, u32 layer);
void QueueClipRectPrimFromRect(const f32 rect[4], u32 layer);
// The whole back buffer (unscaled).
void ResetClipRect(u32 layer);
// A mask rectangle between two points scaled to the back buffer.
void QueueMaskRectPrim(const f32 topLeft[2], const f32 bottomRight[2], f32 maskDepth, u32 layer);

// ---- defaults that primitives constructed afterwards copy ---------------

// The test default; the function and write defaults only when test is set.
void SetPrimMaskDefaults(u32 test, u32 func, u32 write);
void ResetPrimMaskDefaults();
void SetPrimMaskDefaultsLessEqual();

// The shared colour behind full-screen overlays: black at alpha 212.
const u8* GetBackdropColor();
