/*
 * Gives menu objects a common life: a state, a timer that drives fades and slides, and creation
 * and release on a chosen heap. Step moves the timer and calls Update, but leaves the change from
 * opening to open, or from closing to hidden, to Update; CMenuPart supplies the plain form of
 * that. Render and the alpha and slide helpers read the same state and timer. The free functions
 * at the end queue draw state into a 2D layer, and some also change the shared mask defaults at
 * once.
 */
#include "game/ui/menu/menu_object.h"

#include <algorithm>

#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/ui_services.h"

// ---- virtual operations ------------------------------------------------------------------

bool CMenuObject::Init(orgl::IMemoryAllocator*) { return true; }
void CMenuObject::Term(orgl::IMemoryAllocator*) {}
void CMenuObject::PreDraw(u32) {}
void CMenuObject::UpdateInput(f32) {}
// Hide and Show skip the transition and leave the timer as it is; only Open and Close set it.
void CMenuObject::Hide() { state = kHidden; }
void CMenuObject::Show() { state = kOpen; }

// Opening restarts from 0 in any state, even when the object is open or half closed.
void CMenuObject::Open() {
  state = kOpening;
  timer = 0.0f;
}

void CMenuObject::Close() {
  // A second Close does not restart the countdown, and a hidden object stays hidden. Closing while
  // still opening starts from the full time, not from the point reached.
  if (state != kOpen && state != kOpening) return;
  state = kClosing;
  timer = kTransition;
}

bool CMenuObject::IsOpening() const { return state == kOpening; }
bool CMenuObject::IsOpen() const { return state == kOpen; }
bool CMenuObject::IsVisible() const { return state != kHidden; }
bool CMenuObject::IsHidden() const { return state == kHidden; }
bool CMenuObject::IsClosing() const { return state == kClosing; }

// ---- the per-frame drive ----------------------------------------------------------------------

u32 CMenuObject::Step(f32 dt) {
  // The timer is clamped to 0..kTransition, so the end tests in IsAnimDone and CMenuPart::Update
  // are met exactly. Input runs before Update, so an object that becomes open in Update gets its
  // first input on the next step.
  const u32 at = state;
  if (at == kHidden) return 0;
  if (at == kOpening) timer = std::min(timer + dt, kTransition);
  if (at == kClosing) timer = std::max(timer - dt, 0.0f);
  if (IsOpen()) UpdateInput(dt);
  return Update(dt);
}

// PreDraw runs even for a hidden object, and the state is read after it. DrawIfVisible leaves
// PreDraw out.
void CMenuObject::Render(u32 layer) {
  PreDraw(layer);
  if (!IsHidden()) Draw(layer);
}

void CMenuObject::DrawIfVisible(u32 layer) {
  if (!IsHidden()) Draw(layer);
}

// ---- the transition --------------------------------------------------------------------------

u8 CMenuObject::GetAlpha() const {
  // Objects without a slide do not fade either: they report 255 in any state.
  if (slideKind == kSlideNone) return 255;
  // Halfway through, 127.5 is cut to 127. Closing fades back because its timer runs down.
  if (state == kOpening || state == kClosing) return static_cast<u8>(timer * 255.0f / kTransition);
  return state == kHidden ? 0 : 255;
}

// Returns out, so the call can stand directly as an argument.
u8* CMenuObject::GetFadeColor(u8 out[4]) const {
  out[0] = out[1] = out[2] = 255;
  out[3] = GetAlpha();
  return out;
}

// The offset shrinks to 0 as the timer fills: halfway, a right slide is at 15 and a left slide at
// -15. Closing retraces the same path.
f32 CMenuObject::GetSlideX(u32 kind) const {
  if (state == kOpen || state >= 4) return 0.0f;
  if (kind == kSlideRight) return 30.0f - timer * 30.0f / kTransition;
  if (kind == kSlideLeft) return timer * 30.0f / kTransition - 30.0f;
  return 0.0f;
}

f32 CMenuObject::GetSlideY(u32 kind) const {
  if (state == kOpen || state >= 4) return 0.0f;
  return kind == kSlideUp ? 30.0f - timer * 30.0f / kTransition : 0.0f;
}

// Opposite edges move by the same amount, so the size is kept. The offset is added in place; apply
// it to a fresh copy such as GetRect gives, or it builds up over calls.
void CMenuObject::ApplySlide(f32 r[4]) const {
  const f32 dx = GetSlideX(slideKind), dy = GetSlideY(slideKind);
  r[0] += dx;
  r[2] += dx;
  r[1] += dy;
  r[3] += dy;
}

// Outside a transition there is nothing to wait for, so the answer is true.
bool CMenuObject::IsAnimDone() const {
  if (state == kOpening) return timer >= kTransition;
  if (state == kClosing) return timer <= 0.0f;
  return true;
}

f32* CMenuObject::GetRect(f32 out[4]) const {
  std::copy(rect, rect + 4, out);
  return out;
}

// ---- creation and release ------------------------------------------------------------------------

orgl::IMemoryAllocator* CMenuObject::HeapOf(orgl::IMemoryAllocator* allocator) {
  // A null allocator stands for the main heap. Release an object with the same allocator it was
  // created with.
  return allocator ? allocator : g_UiServices.mainHeap;
}

// Term runs before the destructor, while virtual calls still reach the derived class.
void CMenuObject::Destroy(orgl::IMemoryAllocator* allocator, CMenuObject* object) {
  if (!object) return;
  object->Term(allocator);
  Delete(allocator, object);
}

void CMenuObject::Delete(orgl::IMemoryAllocator* allocator, CMenuObject* object) {
  if (!object) return;
  // The memory belongs to an allocator, so the destructor is called by hand and the block goes
  // back through Free instead of delete.
  object->~CMenuObject();
  HeapOf(allocator)->Free(object);
}

// Parts report no result; this only finishes the transition whose timer Step has run out.
u32 CMenuPart::Update(f32) {
  if (state == kOpening && timer >= kTransition) state = kOpen;
  if (state == kClosing && timer <= 0.0f) state = kHidden;
  return 0;
}

// ---- state primitives ------------------------------------------------------------------------------

void QueueAlphaTestPrim(u32 enable, u32 layer) { Draw2DAddToLayer(Draw2DNew<CAlphaTestPrim2D>(enable), layer); }
void QueueAlphaTestOnPrim(u32 layer) { QueueAlphaTestPrim(1, layer); }
void QueueEffectPassPrim(u32 layer) { Draw2DAddToLayer(Draw2DNew<CEffectPassPrim2D>(), layer); }

// The primitive is queued, but the shared defaults change as soon as this is called. Writing
// without testing still turns the default test on: depthTest 0 with depthWrite 1 gives test 1. The
// default func is left alone.
void QueueMaskStatePrim(u32 depthTest, u32 depthWrite, u32 colourWrite, u32 alphaTest, u32 blendEnable,
                        u32 alphaFunc, u8 alphaRef, u32 layer) {
  CMaskStatePrim2D* prim = Draw2DNew<CMaskStatePrim2D>();
  prim->maskDepthTest = depthTest;
  prim->maskDepthWrite = depthWrite;
  prim->colourWrite = colourWrite;
  prim->alphaTest = alphaTest;
  prim->blendEnable = blendEnable;
  prim->alphaFunc = alphaFunc;
  prim->alphaReference = alphaRef;
  Draw2DAddToLayer(prim, layer);
  S_DRAW2D_MASK_DEFAULTS& defaults = Draw2DMaskDefaults();
  defaults.test = depthTest || depthWrite;
  defaults.write = depthWrite;
}

void QueueClipRectPrim(f32 left, f32 top, f32 right, f32 bottom, u32 layer) {
  const f32 rect[4] = {left, top, right, bottom};
  QueueClipRectPrimFromRect(rect, layer);
}

void QueueClipRectPrimFromRect(const f32 rect[4], u32 layer) {
  CClipRectPrim2D* prim = Draw2DNew<CClipRectPrim2D>();
  ScaleRectToScreen(prim->rect, rect);
  Draw2DAddToLayer(prim, layer);
}

void ResetClipRect(u32 layer) {
  CClipRectPrim2D* prim = Draw2DNew<CClipRectPrim2D>();
  // The full size is set as it is, without the scaling to the screen that the other clip functions
  // apply.
  const f32 rect[4] = {0, 0, static_cast<f32>(UiResolutionWidth()), static_cast<f32>(UiRenderHeight())};
  prim->SetRect(rect);
  Draw2DAddToLayer(prim, layer);
}

void QueueMaskRectPrim(const f32 topLeft[2], const f32 bottomRight[2], f32 maskDepth, u32 layer) {
  CMaskRectPrim2D* prim = Draw2DNew<CMaskRectPrim2D>();
  ScalePointToScreen(prim->rect, topLeft);
  ScalePointToScreen(prim->rect + 2, bottomRight);
  prim->maskDepth = maskDepth;
  Draw2DAddToLayer(prim, layer);
}

void SetPrimMaskDefaults(u32 test, u32 func, u32 write) {
  S_DRAW2D_MASK_DEFAULTS& defaults = Draw2DMaskDefaults();
  defaults.test = test;
  // With the test off, func and write keep their earlier values.
  if (!test) return;
  defaults.func = func;
  defaults.write = write;
}

void ResetPrimMaskDefaults() { Draw2DMaskDefaults() = S_DRAW2D_MASK_DEFAULTS{1, 0, 1}; }
void SetPrimMaskDefaultsLessEqual() { Draw2DMaskDefaults() = S_DRAW2D_MASK_DEFAULTS{1, 3, 1}; }

// The array is static, so the pointer stays valid after the return. Alpha 212 of 255 is about 83
// percent black.
const u8* GetBackdropColor() {
  static const u8 kBackdrop[4] = {0, 0, 0, 212};
  return kBackdrop;
}
