// Texture patterns: a particle's time to the UV rectangle of one frame of a
// texture sheet. Data that would divide by zero (no frames, a kind-3 speed
// of 0) shows the whole texture at position 0.
#include <cmath>
#include <cstring>

#include "engine/effect/particle_module.h"

namespace orgl {
namespace {

constexpr f32 kWholeTexture[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr f32 kLargestU32Float = 4294967040.0f;

// Truncation toward zero into a frame number; negatives and NaN take 0.
u32 TruncateFrame(f32 v) {
  if (!(v > 0.0f)) return 0;
  if (v >= kLargestU32Float) return static_cast<u32>(kLargestU32Float);
  return static_cast<u32>(v);
}

// A position the particle keeps: anything not finite restarts at 0.
f32 Finite(f32 v) { return std::isfinite(v) ? v : 0.0f; }

// fmod that treats a zero (or NaN) divisor as "no frames".
f32 Cycle(f32 x, f32 period) { return period != 0.0f ? Finite(std::fmod(x, period)) : 0.0f; }

u32 Frames(const S_TEXTURE_PATTERN* p) { return p->frameCount; }
f32 FramesF(const S_TEXTURE_PATTERN* p) { return static_cast<f32>(p->frameCount); }

void CopyFrame(const S_TEXTURE_PATTERN* p, f32* out, u32 index) {
  if (p->frameCount == 0) {
    std::memcpy(out, kWholeTexture, sizeof kWholeTexture);
    return;
  }
  // Frame numbers come from particle data: keep them on the sheet.
  if (index >= p->frameCount) index = p->frameCount - 1;
  std::memcpy(out, reinterpret_cast<const u8*>(p) + kPatternHeadBytes + u64{index} * kPatternFrameBytes,
              kPatternFrameBytes);
}

u32 WrapByCount(const S_TEXTURE_PATTERN* p, u32 frame) { return Frames(p) != 0 ? frame % Frames(p) : 0; }

// ---- kinds 0, 1, 2 and 4 share start, wrap and (but kind 4) the rectangle ----

void NoUpdate(const S_TEXTURE_PATTERN*, S_PATTERN_STATE*) {}
void StartByCount(const S_TEXTURE_PATTERN* p, S_PATTERN_STATE* state, u32 startFrame) {
  state->startFrame = WrapByCount(p, startFrame);
  state->position = static_cast<f32>(state->startFrame);
}
void PlainRectangle(const S_TEXTURE_PATTERN* p, f32* out, u32 frame, f32) { CopyFrame(p, out, frame); }
f32 PositionUnchanged(const S_TEXTURE_PATTERN*, const void*, u32, f32 time, f32) { return time; }

// Kind 1: loops by time.
f32 LoopByTime(const S_TEXTURE_PATTERN* p, u32 startFrame, f32 time) {
  return Cycle(time * p->speed + static_cast<f32>(startFrame), FramesF(p));
}
void UpdateLoopByTime(const S_TEXTURE_PATTERN* p, S_PATTERN_STATE* s) {
  s->position = LoopByTime(p, s->startFrame, s->time);
}
f32 PositionLoopByTime(const S_TEXTURE_PATTERN* p, const void*, u32 startFrame, f32 time, f32) {
  return LoopByTime(p, startFrame, time);
}

// Kind 2: loops over the life.
f32 LoopOverLife(const S_TEXTURE_PATTERN* p, u32 startFrame, f32 time, f32 life) {
  return Cycle(Finite(time * p->speed / life) + static_cast<f32>(startFrame), FramesF(p));
}
void UpdateLoopOverLife(const S_TEXTURE_PATTERN* p, S_PATTERN_STATE* s) {
  s->position = LoopOverLife(p, s->startFrame, s->time, s->life);
}
f32 PositionLoopOverLife(const S_TEXTURE_PATTERN* p, const void*, u32 startFrame, f32 time, f32 life) {
  return LoopOverLife(p, startFrame, time, life);
}

// Kind 3: one step per update over F x S positions, S positions per frame.
f32 StepPeriod(const S_TEXTURE_PATTERN* p) { return FramesF(p) * p->speed; }
void UpdateStep(const S_TEXTURE_PATTERN* p, S_PATTERN_STATE* s) { s->position = Cycle(s->position + 1.0f, StepPeriod(p)); }
f32 PositionStep(const S_TEXTURE_PATTERN* p, const void*, u32, f32 x, f32) { return Cycle(x + 1.0f, StepPeriod(p)); }
void StartStep(const S_TEXTURE_PATTERN* p, S_PATTERN_STATE* s, u32 startFrame) {
  const f32 v = Cycle(static_cast<f32>(startFrame) * p->speed, StepPeriod(p));
  s->startFrame = TruncateFrame(v);
  s->position = static_cast<f32>(s->startFrame);
}
void RectangleStep(const S_TEXTURE_PATTERN* p, f32* out, u32 frame, f32) {
  if (p->speed == 0.0f || !std::isfinite(p->speed)) {
    std::memcpy(out, kWholeTexture, sizeof kWholeTexture);
    return;
  }
  CopyFrame(p, out, TruncateFrame(static_cast<f32>(frame) / p->speed));
}
u32 WrapStep(const S_TEXTURE_PATTERN* p, u32 frame) {
  return TruncateFrame(static_cast<f32>(WrapByCount(p, frame)) * p->speed);
}

// Kind 4: the frame scrolls, wrapping at whole texture units.
f32 ScrollShift(i16 speed, f32 time, f32 extent) {
  const f32 period = std::ceil(std::fabs(extent));
  return Cycle(static_cast<f32>(speed) * time / 1024.0f, period);
}
void RectangleScroll(const S_TEXTURE_PATTERN* p, f32* out, u32 frame, f32 time) {
  CopyFrame(p, out, frame);
  i16 scroll[2];
  std::memcpy(scroll, &p->speed, sizeof scroll);
  const f32 du = ScrollShift(scroll[0], time, out[2] - out[0]);
  const f32 dv = ScrollShift(scroll[1], time, out[3] - out[1]);
  out[0] += du, out[2] += du;
  out[1] += dv, out[3] += dv;
}

}  // namespace

const S_TEXTURE_PATTERN_ROW TexturePatternOperations[kTexturePatternKinds] = {
    {NoUpdate, PositionUnchanged, StartByCount, PlainRectangle, WrapByCount},
    {UpdateLoopByTime, PositionLoopByTime, StartByCount, PlainRectangle, WrapByCount},
    {UpdateLoopOverLife, PositionLoopOverLife, StartByCount, PlainRectangle, WrapByCount},
    {UpdateStep, PositionStep, StartStep, RectangleStep, WrapStep},
    {NoUpdate, PositionUnchanged, StartByCount, RectangleScroll, WrapByCount},
};

}  // namespace orgl
