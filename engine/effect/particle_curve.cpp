/*
 * Interprets expressions stored as 32-bit words: an op word, then operands that are plain words,
 * nested expressions or length-prefixed blocks. The Eval functions read the op and hand over to
 * one switch per result kind, whose cases recurse through the Eval functions. A cursor carries the
 * position, readable regions, nesting depth and fault flag along, while a context names the bytes
 * that field reads use. A fault ends evaluation and turns the result into zero, a null address or
 * the angle with cosine 1. Verification runs the same switches with an empty context and scratch
 * registers.
 */
#include "engine/effect/particle_curve.h"

#include <array>
#include <cassert>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/effect/effect_noise.h"

namespace orgl {
namespace {

using V4 = S_FLOAT_VECTOR4;
using M44 = S_FLOAT_MATRIX44;

constexpr f32 kTwoPi = 6.28318548f;
// The smallest normal float, which stands in for a zero divisor in scalar op 15.
constexpr f32 kTinyDivisor = 1.17549435e-38f;
// Shared results for faults and unreadable values. They are returned by address, so a caller can
// get a pointer to one of these instead of to its own destination.
const V4 kZeroVector{0.0f, 0.0f, 0.0f, 0.0f};
const M44 kZeroMatrix{};

// The registers belong to the thread, not to a cursor: a value stored by one evaluation is still
// there for the next one on the same thread. Verification writes to the scratch set and so leaves
// live values alone.
thread_local S_CURVE_REGISTERS t_registers{};
thread_local S_CURVE_REGISTERS t_verifyScratch{};
thread_local const CCurveScope* t_scope = nullptr;

constexpr u32 kMaxSourceTables = 8;
std::array<std::atomic<const void*>, kMaxSourceTables> g_sourceTables{};

// ---- Reading ---------------------------------------------------------------

void CvFault(S_CURVE_CURSOR& c) {
  // The fault is sticky. CvWord returns 0 from here on and the Eval functions return early, so
  // operands can be read in a row without a check after each one.
  c.fault = true;
  c.pc = c.code.end;
}

// Consumes one word, or faults and returns 0 when fewer than four bytes remain in the current
// block. The copy through memcpy lets the stream sit at any alignment.
u32 CvWord(S_CURVE_CURSOR& c) {
  if (c.fault || !c.code.Holds(c.pc, 4)) {
    CvFault(c);
    return 0;
  }
  u32 w;
  std::memcpy(&w, c.pc, 4);
  c.pc += 4;
  return w;
}
f32 CvF32Word(S_CURVE_CURSOR& c) {
  const u32 w = CvWord(c);
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}

// Address base + off, or null when it leaves the address space.
const u8* CvOffset(const u8* base, u64 off) {
  const auto b = reinterpret_cast<uintptr_t>(base);
  // A null base stays null; adding the offset to it would give a small address that no longer
  // looks null.
  if (!base || off > UINTPTR_MAX - b) return nullptr;
  return reinterpret_cast<const u8*>(b + off);
}
// The distance counts from the field itself, not from the context base, and may be negative: a
// field at 0x1010 holding -16 refers to 0x1000.
const u8* CvSelfRelative(const u8* field, i32 distance) {
  const auto f = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(field));
  return reinterpret_cast<const u8*>(static_cast<uintptr_t>(f + distance));
}

// Bytes outside the span, or a null base, read as zero without a fault. Verification depends on
// this, because its context is empty and field reads must still let the walk go on.
template <class T>
T CvFieldOr0(const S_CURVE_CONTEXT& ctx, u32 off) {
  T v{};
  const u8* p = CvOffset(ctx.base, off);
  if (p && ctx.span.Holds(p, sizeof(T))) std::memcpy(&v, p, sizeof(T));
  return v;
}

// The readable region around an address the stream switched to.
S_CURVE_CONTEXT CvContextAt(const S_CURVE_CURSOR& c, const u8* p) {
  // An address equal to end is excluded since no byte can be read there. An address in neither
  // region keeps its base but gets an empty span, so field reads through it give 0 while address
  // ops can still compute from it.
  if (c.data.Holds(p, 0) && p != c.data.end) return {p, c.data};
  if (c.root.Holds(p, 0) && p != c.root.end) return {p, c.root};
  return {p, {}};
}

// Context switches: through the self-relative reference at context + off,
// or through the 64-bit address stored there.
S_CURVE_CONTEXT CvFollowReference(const S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, u32 off) {
  const u8* field = CvOffset(ctx.base, off);
  // An unreadable distance field gives a context with a null base and not a fault; the expression
  // that follows is still walked.
  if (!field || !ctx.span.Holds(field, 4)) return {};
  return CvContextAt(c, CvSelfRelative(field, CvFieldOr0<i32>(ctx, off)));
}
S_CURVE_CONTEXT CvFollowAddress(const S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, u32 off) {
  return CvContextAt(c, reinterpret_cast<const u8*>(static_cast<uintptr_t>(CvFieldOr0<u64>(ctx, off))));
}

bool CvReadable(const S_CURVE_CURSOR& c, const S_CURVE_CONTEXT* ctx, const void* p, size_t n) {
  return c.data.Holds(p, n) || c.root.Holds(p, n) || (ctx && ctx->span.Holds(p, n));
}

// A reference to a value in place when it is readable and aligned; else a
// copy in the destination, or zeros.
template <class T>
const T* CvReference(const S_CURVE_CURSOR& c, const S_CURVE_CONTEXT* ctx, const u8* p, T* dst, const T* zero) {
  // When the value is used in place, the returned pointer differs from dst and dst stays
  // unwritten. The result then lives only as long as the bytes it points into.
  if (!p || !CvReadable(c, ctx, p, sizeof(T))) return zero;
  if (reinterpret_cast<uintptr_t>(p) % alignof(T) == 0) return reinterpret_cast<const T*>(p);
  std::memcpy(dst, p, sizeof(T));
  return dst;
}

// A literal: u32 distance from the operand word forward.
const u8* CvLiteralAt(S_CURVE_CURSOR& c, size_t size) {
  // Taken before CvWord moves the position, because the distance counts from the operand word: a
  // word at offset 100 holding 8 refers to offset 108. The literal is checked against the whole
  // data, not the current block, so it may lie outside the block that uses it.
  const u8* at = c.pc;
  const u32 distance = CvWord(c);
  const u8* p = CvOffset(at, distance);
  if (c.fault || !p || !c.data.Holds(p, size)) {
    CvFault(c);
    return nullptr;
  }
  return p;
}

// Counts one nesting level for its lifetime and faults the cursor beyond kCurveMaxDepth, which
// bounds the recursion and so the stack. The destructor lowers the count after a fault too,
// keeping it balanced.
struct CvDepthGuard {
  explicit CvDepthGuard(S_CURVE_CURSOR& c) : c_(c) {
    if (++c_.depth > kCurveMaxDepth) CvFault(c_);
  }
  ~CvDepthGuard() { --c_.depth; }
  S_CURVE_CURSOR& c_;
};

// A block of `words` words at the position: a cursor limited to it, and the
// parent moved behind it.
bool CvTakeBlock(S_CURVE_CURSOR& c, u32 words, S_CURVE_CURSOR* inner) {
  // The product is formed in 64 bits. In 32 bits a length of 0x40000000 words would wrap to 0
  // bytes and pass the check.
  const u8* end = CvOffset(c.pc, u64{words} * 4);
  if (c.fault || !end || !c.code.Holds(c.pc, u64{words} * 4)) {
    CvFault(c);
    return false;
  }
  *inner = c;
  // The inner cursor keeps the parent's depth, regions and verify mode; only its code range
  // shrinks. The parent skips the whole block at once, so a body may stop early or not run at all
  // without leaving the parent in the middle of it.
  inner->code = {c.pc, end};
  c.pc = end;
  return true;
}
// The inner cursor is a copy, so its fault does not reach the outer one by itself. Without this
// step the outer expression would carry on with a made-up value.
void CvJoinBlock(S_CURVE_CURSOR& outer, const S_CURVE_CURSOR& inner) {
  if (inner.fault) CvFault(outer);
}

// ---- Vector helpers ----------------------------------------------------------

f32 CvDot3(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V4 CvSub4(const V4& a, const V4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
V4 CvCross(const V4& a, const V4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Rodrigues' formula, with k taken as a unit vector and not normalized here. For k = (0, 0, 1), s
// = 1, co = 0 the vector (1, 0, 0) becomes (0, 1, 0). The w of v passes through.
V4 CvRotateAxisSinCos(const V4& v, const V4& k, f32 s, f32 co) {
  const V4 kx = CvCross(k, v);
  const f32 d = CvDot3(k, v) * (1.0f - co);
  return {v.x * co + kx.x * s + k.x * d, v.y * co + kx.y * s + k.y * d, v.z * co + kx.z * s + k.z * d, v.w};
}
// The matrix form of CvRotateAxisSinCos for row vectors: with the z axis, s = 1 and co = 0, the
// first row is (0, 1, 0, 0), the image of the x axis. Unlike the vector form it normalizes the
// axis.
void CvAxisSinCosMatrix(M44* out, const V4& axis, f32 s, f32 co) {
  f32 x = axis.x, y = axis.y, z = axis.z;
  const f32 len2 = x * x + y * y + z * z;
  // An axis whose squared length is already close to 1 is used as it is, which saves the root and
  // the division.
  if (len2 < 0.9999881f || len2 > 1.0000119f) {
    const f32 inv = 1.0f / std::sqrt(len2);
    x *= inv, y *= inv, z *= inv;
  }
  const f32 t = 1.0f - co;
  *out = M44{{{x * x * t + co, x * y * t + z * s, x * z * t - y * s, 0.0f},
              {x * y * t - z * s, y * y * t + co, y * z * t + x * s, 0.0f},
              {x * z * t + y * s, y * z * t - x * s, z * z * t + co, 0.0f},
              {0.0f, 0.0f, 0.0f, 1.0f}}};
}
V4* CvRow(M44* m, u32 r) { return reinterpret_cast<V4*>(m->m[r]); }

// S8/S9: the wrap loops' result by a floating remainder (no endless loop on
// a zero, negative or non-finite modulus: the value stays).
f32 CvWrap(f32 a, f32 m) {
  if (!(m > 0.0f) || !std::isfinite(m) || !std::isfinite(a)) return a;
  if (a >= 0.0f && a < m) return a;
  f32 r = std::fmod(a, m);
  // fmod keeps the sign of a, so a negative remainder is moved up: a = -0.5 with m = 2 gives 1.5.
  if (r < 0.0f) r += m;
  // A tiny negative remainder plus m can round to m itself; this brings it back to 0 and keeps the
  // result below m.
  if (r >= m) r -= m;
  return r;
}

// ---- Selects -------------------------------------------------------------------

// Walks a select block; `body` evaluates the chosen body on a cursor. In
// verify mode every threshold and body is walked and must fit its length.
template <class Body>
void CvRunSelect(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, bool expressionThresholds, Body&& body) {
  // Layout: selector expression, entry count, block length in words, then the block. The block
  // holds one threshold, body length and body per entry, and after them the default body. The
  // first entry whose threshold exceeds x wins: with thresholds 1 and 2, x = 1.5 takes the second
  // and x = 2 the default.
  const f32 x = EvalCurveScalar(c, ctx);
  const u32 n = CvWord(c);
  const u32 len = CvWord(c);
  S_CURVE_CURSOR b;
  if (!CvTakeBlock(c, len, &b)) return;
  bool chosen = false;
  for (u32 i = 0; i < n && !b.fault; ++i) {
    f32 t;
    if (expressionThresholds) {
      t = EvalCurveScalar(b, ctx);
    } else {
      t = CvF32Word(b);
    }
    const u32 bodyWords = CvWord(b);
    S_CURVE_CURSOR inner;
    // Taking the body as a block moves b to the next entry whether or not the body is evaluated.
    if (!CvTakeBlock(b, bodyWords, &inner)) break;
    // Verification visits each body and never sets chosen, so the default body below is walked as
    // well. A NaN selector fails the comparison and ends at the default.
    if (b.verify || (!chosen && t > x)) {
      body(inner);
      CvJoinBlock(b, inner);
      if (!b.verify) {
        chosen = true;
        break;
      }
    }
  }
  // Here b stands behind the last entry, at the default body. After a choice b was left mid-block,
  // which does no harm because c is already past the block.
  if (!chosen && !b.fault) body(b);
  CvJoinBlock(c, b);
}

// ---- Scalars ---------------------------------------------------------------------

f32 CvScalarOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx) {
  V4 ta, tb;
  switch (op) {
    case 0:
      return CvF32Word(c);
    case 1:
      return CvFieldOr0<f32>(ctx, CvWord(c));
    case 2: {
      const f32 a = CvF32Word(c), b = CvF32Word(c);
      // Verification returns before drawing, so checking a stream does not advance the random
      // sequence.
      if (c.verify || c.fault) return a;
      return a + b * EffectRandomSigned();
    }
    case 3:
    case 4: {
      const f32 x = EvalCurveScalar(c, ctx);
      const f32 k = CvF32Word(c);
      u32 n = CvWord(c);
      // The octave count comes from the stream; the cap bounds the work per evaluation.
      if (n > kCurveMaxOctaves) n = kCurveMaxOctaves;
      if (c.verify || c.fault) return 0.0f;
      return op == 3 ? NoiseFractal1(k * x, n) : NoiseFractalSigned1(k * x, n);
    }
    case 5: {
      const f32 x = EvalCurveScalar(c, ctx);
      // The second expression sees a context made of just this float: field offset 0 reads x, and
      // other offsets do not fit the four bytes and read 0. The outer context is out of its reach.
      const S_CURVE_CONTEXT local{reinterpret_cast<const u8*>(&x),
                                  {reinterpret_cast<const u8*>(&x), reinterpret_cast<const u8*>(&x) + 4}};
      return EvalCurveScalar(c, local);
    }
    case 6: {
      const u32 n = CvWord(c);
      // The count is checked before the loop because it indexes a fixed array on the stack.
      if (n < 1 || n > kCurveMaxLocals) {
        CvFault(c);
        return 0.0f;
      }
      f32 values[kCurveMaxLocals] = {};
      // The values are computed in the outer context, so one local cannot refer to another. The
      // final expression finds value i at offset i * 4, and slots beyond n read as 0.
      for (u32 i = 0; i < n; ++i) values[i] = EvalCurveScalar(c, ctx);
      const auto* v = reinterpret_cast<const u8*>(values);
      return EvalCurveScalar(c, S_CURVE_CONTEXT{v, {v, v + sizeof values}});
    }
    case 7:
      return -EvalCurveScalar(c, ctx);
    case 8: {
      const f32 a = EvalCurveScalar(c, ctx);
      // The modulus is made positive because CvWrap returns a unchanged for a negative one.
      return CvWrap(a, std::fabs(EvalCurveScalar(c, ctx)));
    }
    case 9: {
      const f32 a = EvalCurveScalar(c, ctx);
      return CvWrap(a, CvF32Word(c));
    }
    case 10: {
      const f32 a = EvalCurveScalar(c, ctx);
      return a + EvalCurveScalar(c, ctx);
    }
    case 11: {
      const f32 a = EvalCurveScalar(c, ctx);
      return a + CvF32Word(c);
    }
    case 12: {
      const f32 a = EvalCurveScalar(c, ctx);
      return a - EvalCurveScalar(c, ctx);
    }
    case 13: {
      const f32 a = EvalCurveScalar(c, ctx);
      return a * EvalCurveScalar(c, ctx);
    }
    case 14: {
      const f32 a = EvalCurveScalar(c, ctx);
      return a * CvF32Word(c);
    }
    case 15: {
      const f32 a = EvalCurveScalar(c, ctx);
      const f32 b = EvalCurveScalar(c, ctx);
      // Keeps 0 / 0 at 0 instead of NaN. A nonzero numerator gives a huge value, about 1.7e38 for
      // 1 * 2 / 0, and overflows to infinity from magnitude 4 upwards.
      return a / (b == 0.0f ? kTinyDivisor : b);
    }
    case 16:
    case 17: {
      const u32 n = CvWord(c);
      f32 r = EvalCurveScalar(c, ctx);
      // One operand has already been read, so a count of 0 behaves like 1. The fault test stops a
      // huge count from spinning on after the stream has run out.
      for (u32 i = 1; i < n && !c.fault; ++i) r = op == 16 ? r + EvalCurveScalar(c, ctx) : r * EvalCurveScalar(c, ctx);
      return r;
    }
    case 18: {
      const f32 x = EvalCurveScalar(c, ctx);
      return x * x;
    }
    case 19: {
      const f32 x = EvalCurveScalar(c, ctx);
      return x * x * x;
    }
    case 20: {
      const u32 n = CvWord(c);
      const f32 x = EvalCurveScalar(c, ctx);
      // Coefficients come in rising order of power. With n = 3, x = 2 and coefficients 1, 3, 5 the
      // result is 1 + 3 * 2 + 5 * 4 = 27.
      f32 r = CvF32Word(c), p = 1.0f;
      for (u32 i = 1; i < n && !c.fault; ++i) {
        p *= x;
        r += CvF32Word(c) * p;
      }
      return r;
    }
    case 21:
      return std::sqrt(EvalCurveScalar(c, ctx));
    case 22:
      return FastSin(EvalCurveScalar(c, ctx));
    case 23:
      return FastCos(EvalCurveScalar(c, ctx));
    case 24:
      return std::tan(EvalCurveScalar(c, ctx));
    case 25:
      return std::exp(EvalCurveScalar(c, ctx));
    case 26:
      return std::log(EvalCurveScalar(c, ctx));
    case 27: {
      const f32 x = EvalCurveScalar(c, ctx);
      S_CURVE_CURSOR b;
      if (!CvTakeBlock(c, CvWord(c), &b)) return 0.0f;
      // A negative x gives 0 without evaluating the body, whose words c has already passed.
      // Verification ignores the sign and walks the body.
      if (x < 0.0f && !c.verify) return 0.0f;
      const f32 v = EvalCurveScalar(b, ctx);
      CvJoinBlock(c, b);
      return c.fault ? 0.0f : v;
    }
    case 28:
    case 29: {
      f32 r = 0.0f;
      // In verify mode the lambda runs once per body, so r ends as the last one's value; only the
      // walk matters then.
      CvRunSelect(c, ctx, op == 29, [&](S_CURVE_CURSOR& b) { r = EvalCurveScalar(b, ctx); });
      return c.fault ? 0.0f : r;
    }
    case 30: {
      const f32 x = EvalCurveScalar(c, ctx);
      const u32 n = CvWord(c);
      const u8* keys = c.pc;
      // The complete key table is checked up front, so the key reads below need no checks of their
      // own.
      if (n < 1 || !c.code.Holds(keys, u64{n} * 8)) {
        CvFault(c);
        return 0.0f;
      }
      c.pc += u64{n} * 8;
      auto key = [&](u32 i, u32 part) {
        f32 f;
        std::memcpy(&f, keys + i * 8 + part * 4, 4);
        return f;
      };
      // Before the first key its value is held, and after the last key the last value is held.
      if (x < key(0, 0)) return key(0, 1);
      for (u32 i = 1; i < n; ++i) {
        const f32 t1 = key(i, 0);
        if (t1 > x) {
          const f32 t0 = key(i - 1, 0), v0 = key(i - 1, 1);
          // t1 > x and t0 <= x hold here, so the divisor is positive even when neighbouring keys
          // share a time. Keys (0, 10) and (2, 20) at x = 0.5 give 10 + 10 * 0.5 / 2 = 12.5.
          return v0 + (key(i, 1) - v0) * (x - t0) / (t1 - t0);
        }
      }
      return key(n - 1, 1);
    }
    case 31: {
      const f32 x = EvalCurveScalar(c, ctx);
      const u32 n = CvWord(c);
      const u8* w = c.pc;
      // Start time, then five words per segment (end time and four coefficients), then the value
      // held after the last segment: 5n + 2 words, so 28 bytes for one segment.
      const u64 bytes = (u64{n} * 5 + 2) * 4;
      if (n < 1 || !c.code.Holds(w, bytes)) {
        CvFault(c);
        return 0.0f;
      }
      c.pc += bytes;
      auto at = [&](u64 i) {
        f32 f;
        std::memcpy(&f, w + i * 4, 4);
        return f;
      };
      f32 start = at(0);
      // Word 2 is the constant coefficient of the first segment, which is the curve's value at its
      // start.
      if (x < start) return at(2);
      for (u32 i = 0; i < n; ++i) {
        const u64 s = 1 + u64{i} * 5;
        const f32 end = at(s);
        if (end > x) {
          const f32 d = x - start;
          // The cubic is evaluated relative to the segment's start. With start 1, end 3,
          // coefficients 2, 4, 0, 0 and final value 9, x = 1.5 gives 2 + 4 * 0.5 = 4 and x = 3
          // gives 9.
          return at(s + 1) + at(s + 2) * d + at(s + 3) * d * d + at(s + 4) * d * d * d;
        }
        // Each segment begins where the previous one ended; only the first start time is stored.
        start = end;
      }
      return at(1 + u64{n} * 5);
    }
    case 32: {
      const f32 a = CvFieldOr0<f32>(ctx, CvWord(c)), b = CvFieldOr0<f32>(ctx, CvWord(c)), d = CvFieldOr0<f32>(ctx, CvWord(c));
      return a * b / d;
    }
    case 33: {
      f32 f[5];
      for (f32& v : f) v = CvFieldOr0<f32>(ctx, CvWord(c));
      return f[0] * f[1] * f[2] / (f[3] * f[4]);
    }
    case 34: {
      f32 f[7];
      for (f32& v : f) v = CvFieldOr0<f32>(ctx, CvWord(c));
      return f[0] * f[1] * f[2] * f[3] / (f[4] * f[5] * f[6]);
    }
    case 35:
    case 37: {
      const f32 a = EvalCurveScalar(c, ctx);
      const f32 b = EvalCurveScalar(c, ctx);
      return op == 35 ? (b > a ? b : a) : (b > a ? a : b);
    }
    case 36:
    case 38: {
      const f32 a = EvalCurveScalar(c, ctx);
      const f32 k = CvF32Word(c);
      return op == 36 ? (k > a ? k : a) : (k > a ? a : k);
    }
    case 39:
    case 40: {
      const V4* v = EvalCurveVector(c, ctx, &ta);
      const f32 d = CvDot3(*v, *v);
      return op == 39 ? std::sqrt(d) : d;
    }
    case 41:
    case 42:
    case 43: {
      // Copied, not kept as a pointer: the result may refer to a register, and evaluating the
      // second operand may run a store that changes it.
      const V4 u = *EvalCurveVector(c, ctx, &ta);
      const V4 v = *EvalCurveVector(c, ctx, &tb);
      if (op == 41) return CvDot3(u, v);
      const V4 d = CvSub4(u, v);
      return op == 42 ? std::sqrt(CvDot3(d, d)) : CvDot3(d, d);
    }
    case 44:
      // The store runs first, so the expression after it can already read the new register value.
      ExecCurveStore(c, ctx);
      return EvalCurveScalar(c, ctx);
    case 45: {
      const S_CURVE_CONTEXT next = CvFollowReference(c, ctx, CvWord(c));
      return EvalCurveScalar(c, next);
    }
    case 46: {
      const f32 x = EvalCurveScalar(c, ctx);
      const f32 w = CvF32Word(c);
      const u32 n = CvWord(c);
      const f32 a = CvF32Word(c), b = CvF32Word(c);
      if (n < 1) {
        CvFault(c);
        return 0.0f;
      }
      f32 s, co;
      SinCos(w * x, &s, &co);
      f32 sum = 0.0f, amp = 1.0f;
      const u32 terms = n > kCurveMaxOctaves ? kCurveMaxOctaves : n;
      for (u32 k = 0; k < terms; ++k) {
        sum += amp * (a * s + b * co);
        // The double-angle formulas give the next octave without another SinCos call. The new sine
        // is kept in s2 because the cosine still needs the old co. For w * x = pi / 6, a = 1, b =
        // 0 and two terms the sum is 0.5 + 0.5 * 0.866 = 0.933.
        const f32 s2 = 2.0f * s * co;
        co = 2.0f * co * co - 1.0f;
        s = s2;
        amp *= 0.5f;
      }
      return sum;
    }
    case 47: {
      const S_CURVE_CONTEXT next = CvFollowAddress(c, ctx, CvWord(c));
      return EvalCurveScalar(c, next);
    }
    default:
      CvFault(c);
      return 0.0f;
  }
}

// ---- Vectors ---------------------------------------------------------------------

const V4* CvPut(V4* dst, const V4& v) {
  *dst = v;
  return dst;
}

// The result may be dst, a register, stream or context bytes, or kZeroVector, so the returned
// pointer is what counts. Cases copy earlier operands into locals because later ones may reuse dst
// or change a register.
const V4* CvVectorOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, V4* dst) {
  V4 tb, tc;
  M44 tm;
  S_CURVE_REGISTERS& regs = c.verify ? t_verifyScratch : t_registers;
  switch (op) {
    case 0:
      // Copies the operand into dst, which turns a reference to a register or to stream bytes into
      // a value of its own.
      return CvPut(dst, *EvalCurveVector(c, ctx, dst));
    case 1: {
      const u8* p = CvLiteralAt(c, sizeof(V4));
      return CvReference<V4>(c, nullptr, p, dst, &kZeroVector);
    }
    case 2:
      return CvReference<V4>(c, &ctx, CvOffset(ctx.base, CvWord(c)), dst, &kZeroVector);
    case 3: {
      const V4 v = *EvalCurveVector(c, ctx, dst);
      // Only x, y and z take part in the length and the scaling; w is kept.
      const f32 inv = 1.0f / std::sqrt(CvDot3(v, v));
      return CvPut(dst, {v.x * inv, v.y * inv, v.z * inv, v.w});
    }
    case 4:
    case 5:
    case 16: {
      const V4 a = *EvalCurveVector(c, ctx, dst);
      const V4 b = *EvalCurveVector(c, ctx, &tb);
      if (op == 4) return CvPut(dst, {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w});
      if (op == 5) return CvPut(dst, CvSub4(a, b));
      return CvPut(dst, {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w});
    }
    case 6:
    case 7: {
      const u32 n = CvWord(c);
      V4 sum{};
      // A count of 0 still reads one pair. The pairs are summed in a local, since evaluating an
      // operand may overwrite dst.
      for (u32 i = 0; i < (n ? n : 1) && !c.fault; ++i) {
        const V4 v = *EvalCurveVector(c, ctx, i == 0 ? dst : &tb);
        const f32 w = op == 6 ? CvF32Word(c) : EvalCurveScalar(c, ctx);
        sum = {sum.x + v.x * w, sum.y + v.y * w, sum.z + v.z * w, sum.w + v.w * w};
      }
      return CvPut(dst, sum);
    }
    case 8:
    case 9: {
      const V4 v = *EvalCurveVector(c, ctx, dst);
      const f32 s = op == 8 ? EvalCurveScalar(c, ctx) : CvF32Word(c);
      return CvPut(dst, {v.x * s, v.y * s, v.z * s, v.w * s});
    }
    case 10: {
      const V4 a = *EvalCurveVector(c, ctx, dst);
      const V4 b = *EvalCurveVector(c, ctx, &tb);
      return CvPut(dst, CvCross(a, b));
    }
    case 11: {
      const V4 v = *EvalCurveVector(c, ctx, dst);
      const M44* m = EvalCurveMatrix(c, ctx, &tm);
      V4 r;
      Vec4Transform(&r, m, &v);
      return CvPut(dst, r);
    }
    case 12:
    case 14: {
      const V4 a = *EvalCurveVector(c, ctx, dst);
      const V4 b = *EvalCurveVector(c, ctx, &tb);
      const f32 d = CvDot3(a, b);
      // The part of a along b, with b taken as a unit vector; op 14 subtracts that same part,
      // leaving what is perpendicular to b. For a = (3, 4, 0) and b = (1, 0, 0) they give (3, 0,
      // 0) and (0, 4, 0).
      if (op == 12) return CvPut(dst, {b.x * d, b.y * d, b.z * d, a.w});
      return CvPut(dst, {a.x - b.x * d, a.y - b.y * d, a.z - b.z * d, a.w});
    }
    case 13:
    case 15: {
      const V4 a = *EvalCurveVector(c, ctx, dst);
      const V4 b = *EvalCurveVector(c, ctx, &tb);
      const V4 cc = *EvalCurveVector(c, ctx, &tc);
      const V4 ac = CvSub4(a, cc);
      const f32 d = CvDot3(ac, b);
      // w goes through the same shift to cc and back as the other components, so it equals a.w
      // apart from rounding.
      const f32 w = (a.w - cc.w) + cc.w;
      // The same two projections, but relative to the point cc: op 13 lands on the line through cc
      // along b, op 15 on the plane through cc perpendicular to b.
      if (op == 13) return CvPut(dst, {cc.x + b.x * d, cc.y + b.y * d, cc.z + b.z * d, w});
      return CvPut(dst, {ac.x - b.x * d + cc.x, ac.y - b.y * d + cc.y, ac.z - b.z * d + cc.z, w});
    }
    case 17: {
      const V4 v = *EvalCurveVector(c, ctx, dst);
      const V4 k = *EvalCurveVector(c, ctx, &tb);
      f32 co, s;
      EvalCurveAngle(c, ctx, &co, &s);
      return CvPut(dst, CvRotateAxisSinCos(v, k, s, co));
    }
    case 18: {
      const V4 a = *EvalCurveVector(c, ctx, dst);
      const V4 k = *EvalCurveVector(c, ctx, &tb);
      const V4 cc = *EvalCurveVector(c, ctx, &tc);
      f32 co, s;
      EvalCurveAngle(c, ctx, &co, &s);
      // Rotates about an axis through cc: shift cc to the origin, rotate, shift back.
      const V4 r = CvRotateAxisSinCos(CvSub4(a, cc), k, s, co);
      return CvPut(dst, {cc.x + r.x, cc.y + r.y, cc.z + r.z, (a.w - cc.w) + cc.w});
    }
    case 19: {
      const f32 x = EvalCurveScalar(c, ctx);
      const f32 y = EvalCurveScalar(c, ctx);
      const f32 z = EvalCurveScalar(c, ctx);
      return CvPut(dst, {x, y, z, CvF32Word(c)});
    }
    case 20: {
      f32 c1, s1, c2, s2;
      EvalCurveAngle(c, ctx, &c1, &s1);
      EvalCurveAngle(c, ctx, &c2, &s2);
      const f32 r = EvalCurveScalar(c, ctx);
      // Spherical coordinates: the second angle is measured from +y, the first turns around y
      // starting at +z. Angles 0 and 90 degrees with r = 2 give (0, 0, 2).
      return CvPut(dst, {r * s1 * s2, r * c2, r * c1 * s2, CvF32Word(c)});
    }
    case 21: {
      f32 co, s;
      EvalCurveAngle(c, ctx, &co, &s);
      const f32 h = EvalCurveScalar(c, ctx);
      const f32 r = EvalCurveScalar(c, ctx);
      // Cylindrical coordinates around y, with the angle again starting at +z.
      return CvPut(dst, {r * s, h, r * co, CvF32Word(c)});
    }
    case 22:
    case 23: {
      const V4* r = &kZeroVector;
      CvRunSelect(c, ctx, op == 23, [&](S_CURVE_CURSOR& b) { r = EvalCurveVector(b, ctx, dst); });
      return c.fault ? &kZeroVector : r;
    }
    case 24:
    case 25:
    case 26:
    case 27:
      // Returns the register itself, so a store made later shows through this pointer.
      return &regs.v[op - 24];
    case 28:
    case 29:
    case 30:
    case 31:
      // Each row of a matrix register can be read as a vector; ops 28 to 31 cover the first matrix
      // and 32 to 35 the second.
      return CvRow(&regs.m[0], op - 28);
    case 32:
    case 33:
    case 34:
    case 35:
      return CvRow(&regs.m[1], op - 32);
    case 36:
      ExecCurveStore(c, ctx);
      return EvalCurveVector(c, ctx, dst);
    case 37: {
      const S_CURVE_CONTEXT next = CvFollowReference(c, ctx, CvWord(c));
      return EvalCurveVector(c, next, dst);
    }
    case 38: {
      const u8* object = EvalCurveAddress(c, ctx);
      // Verification has walked the address operand by now and stops here, so it calls no fill
      // function. The 24 readable bytes cover the table address read at offset 8.
      if (c.fault || c.verify || !object || !CvReadable(c, &ctx, object, 24)) return dst;
      u64 table;
      std::memcpy(&table, object + 8, 8);
      for (const auto& known : g_sourceTables) {
        const void* t = known.load(std::memory_order_acquire);
        // The object's table must match a registered address before a function pointer is read
        // from it; with no match nothing is called.
        if (t && reinterpret_cast<uintptr_t>(t) == table) {
          CurveVectorSourceFill fill;
          std::memcpy(&fill, static_cast<const u8*>(t) + 16, sizeof fill);
          if (fill) fill(object, dst);
          break;
        }
      }
      return dst;
    }
    case 39: {
      const S_CURVE_CONTEXT next = CvFollowAddress(c, ctx, CvWord(c));
      return EvalCurveVector(c, next, dst);
    }
    default:
      CvFault(c);
      return &kZeroVector;
  }
}

// ---- Matrices --------------------------------------------------------------------

const M44* CvPutM(M44* dst, const M44& m) {
  *dst = m;
  return dst;
}

const M44* CvMatrixOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, M44* dst) {
  V4 tv;
  M44 tm;
  // As with vectors, verification stores into and reads from the scratch set.
  S_CURVE_REGISTERS& regs = c.verify ? t_verifyScratch : t_registers;
  switch (op) {
    case 0:
      return CvPutM(dst, *EvalCurveMatrix(c, ctx, dst));
    case 1:
      return CvReference<M44>(c, nullptr, CvLiteralAt(c, sizeof(M44)), dst, &kZeroMatrix);
    case 2:
      return CvReference<M44>(c, &ctx, CvOffset(ctx.base, CvWord(c)), dst, &kZeroMatrix);
    case 3: {
      M44 id{};
      for (u32 i = 0; i < 4; ++i) id.m[i][i] = 1.0f;
      return CvPutM(dst, id);
    }
    case 4: {
      const M44 a = *EvalCurveMatrix(c, ctx, dst);
      const M44* b = EvalCurveMatrix(c, ctx, &tm);
      // The product goes to a local first, because b, or the inputs behind it, may share storage
      // with dst.
      M44 r;
      Mat44Multiply(&r, &a, b);
      return CvPutM(dst, r);
    }
    case 5: {
      M44 m = *EvalCurveMatrix(c, ctx, dst);
      const V4 v = *EvalCurveVector(c, ctx, &tv);
      // Scales the columns, which equals multiplying by a diagonal matrix on the right. Column 3
      // is scaled by w, so a w other than 1 changes the homogeneous part.
      for (auto& row : m.m) row[0] *= v.x, row[1] *= v.y, row[2] *= v.z, row[3] *= v.w;
      return CvPutM(dst, m);
    }
    case 6: {
      const M44 m = *EvalCurveMatrix(c, ctx, dst);
      const V4 k = *EvalCurveVector(c, ctx, &tv);
      f32 co, s;
      EvalCurveAngle(c, ctx, &co, &s);
      M44 rot, r;
      CvAxisSinCosMatrix(&rot, k, s, co);
      Mat44Multiply(&r, &m, &rot);
      return CvPutM(dst, r);
    }
    case 7: {
      const M44 m = *EvalCurveMatrix(c, ctx, dst);
      const V4 v = *EvalCurveVector(c, ctx, &tv);
      M44 r;
      MatrixPostTranslate(&r, &m, &v);
      return CvPutM(dst, r);
    }
    case 8: {
      const V4 v = *EvalCurveVector(c, ctx, &tv);
      M44 s{};
      s.m[0][0] = v.x, s.m[1][1] = v.y, s.m[2][2] = v.z, s.m[3][3] = 1.0f;
      return CvPutM(dst, s);
    }
    case 9: {
      const V4 k = *EvalCurveVector(c, ctx, &tv);
      f32 co, s;
      EvalCurveAngle(c, ctx, &co, &s);
      M44 r;
      CvAxisSinCosMatrix(&r, k, s, co);
      return CvPutM(dst, r);
    }
    case 10: {
      const M44 m = *EvalCurveMatrix(c, ctx, dst);
      M44 r;
      if (InverseAffineMatrix(&r, &m)) *dst = r;
      return dst;
    }
    case 11: {
      const M44 m = *EvalCurveMatrix(c, ctx, dst);
      M44 r;
      Mat44Transpose(&r, &m);
      return CvPutM(dst, r);
    }
    case 12:
      for (u32 r = 0; r < 4; ++r) EvalCurveVector(c, ctx, CvRow(dst, r));
      return dst;
    case 13:
    case 14: {
      const M44* r = &kZeroMatrix;
      CvRunSelect(c, ctx, op == 14, [&](S_CURVE_CURSOR& b) { r = EvalCurveMatrix(b, ctx, dst); });
      return c.fault ? &kZeroMatrix : r;
    }
    case 15:
    case 16:
      return &regs.m[op - 15];
    case 17:
      ExecCurveStore(c, ctx);
      return EvalCurveMatrix(c, ctx, dst);
    case 18: {
      const S_CURVE_CONTEXT next = CvFollowReference(c, ctx, CvWord(c));
      return EvalCurveMatrix(c, next, dst);
    }
    case 19: {
      const S_CURVE_CONTEXT next = CvFollowAddress(c, ctx, CvWord(c));
      return EvalCurveMatrix(c, next, dst);
    }
    default:
      CvFault(c);
      return &kZeroMatrix;
  }
}

void CvAngleOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, f32* co, f32* s) {
  V4 ta, tb;
  switch (op) {
    case 0:
      *co = CvF32Word(c);
      *s = CvF32Word(c);
      return;
    case 1: {
      f32 a = EvalCurveScalar(c, ctx);
      // Large angles are reduced to within one turn before SinCos; fmod keeps the sign, so -7
      // becomes about -0.717.
      if (std::fabs(a) > kTwoPi) a = std::fmod(a, kTwoPi);
      SinCos(a, s, co);
      return;
    }
    case 2:
    case 3: {
      const V4 a = *EvalCurveVector(c, ctx, &ta);
      const V4 b = *EvalCurveVector(c, ctx, &tb);
      // Op 2 divides by both lengths, while op 3 takes the dot product as the cosine and so
      // expects unit vectors. The sine is the non-negative root, which limits the angle to 0 to pi
      // and loses the turning direction.
      const f32 cosine = op == 2 ? CvDot3(a, b) / std::sqrt(CvDot3(a, a) * CvDot3(b, b)) : CvDot3(a, b);
      *co = cosine;
      *s = std::sqrt(1.0f - cosine * cosine);
      return;
    }
    default:
      CvFault(c);
      *co = 1.0f;
      *s = 0.0f;
  }
}

void CvStoreOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx) {
  S_CURVE_REGISTERS& regs = c.verify ? t_verifyScratch : t_registers;
  if (op < 4) {
    EvalCurveVector(c, ctx, &regs.v[op]);
  } else if (op < 6) {
    EvalCurveMatrix(c, ctx, &regs.m[op - 4]);
  } else {
    CvFault(c);
  }
}

const u8* CvAddressOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx) {
  switch (op) {
    case 0:
      // Yields the stored address as it is; readability is left to whoever uses the result, as
      // vector op 38 does.
      return reinterpret_cast<const u8*>(static_cast<uintptr_t>(CvFieldOr0<u64>(ctx, CvWord(c))));
    case 1:
      return CvOffset(ctx.base, CvWord(c));
    case 2: {
      const S_CURVE_CONTEXT next = CvFollowReference(c, ctx, CvWord(c));
      return EvalCurveAddress(c, next);
    }
    case 3: {
      const S_CURVE_CONTEXT next = CvFollowAddress(c, ctx, CvWord(c));
      return EvalCurveAddress(c, next);
    }
    case 4: {
      const u32 off = CvWord(c);
      const u8* field = CvOffset(ctx.base, off);
      // An unreadable distance reads as 0, so the result is then the field's own address.
      const i32 d = CvFieldOr0<i32>(ctx, off);
      return field ? CvSelfRelative(field, d) : nullptr;
    }
    default:
      CvFault(c);
      return nullptr;
  }
}

}  // namespace

S_CURVE_CURSOR MakeCurveCursor(S_CURVE_SPAN data, const void* start, S_CURVE_SPAN rootContext) {
  S_CURVE_CURSOR c;
  c.code = data;
  c.data = data;
  c.root = rootContext;
  c.pc = static_cast<const u8*>(start);
  // A start outside the data gives a cursor that has already faulted, so evaluating with it
  // returns the fault result.
  if (!data.Holds(start, 0)) CvFault(c);
  return c;
}

S_CURVE_REGISTERS& CurveRegisters() { return t_registers; }

// Entry for callers that have already read the op word. A fault anywhere in the operands discards
// the partly computed value and yields 0.
f32 EvalCurveScalarOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx) {
  CvDepthGuard guard(c);
  if (c.fault) return 0.0f;
  const f32 r = CvScalarOp(op, c, ctx);
  return c.fault ? 0.0f : r;
}
// On a fault the result is kZeroVector and not dst, which may hold partly computed data.
const S_FLOAT_VECTOR4* EvalCurveVectorOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx,
                                         S_FLOAT_VECTOR4* dst) {
  CvDepthGuard guard(c);
  if (c.fault) return &kZeroVector;
  const V4* r = CvVectorOp(op, c, ctx, dst);
  return c.fault ? &kZeroVector : r;
}
const S_FLOAT_MATRIX44* EvalCurveMatrixOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx,
                                          S_FLOAT_MATRIX44* dst) {
  CvDepthGuard guard(c);
  if (c.fault) return &kZeroMatrix;
  const M44* r = CvMatrixOp(op, c, ctx, dst);
  return c.fault ? &kZeroMatrix : r;
}

f32 EvalCurveScalar(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx) {
  const u32 op = CvWord(c);
  return EvalCurveScalarOp(op, c, ctx);
}
const S_FLOAT_VECTOR4* EvalCurveVector(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, S_FLOAT_VECTOR4* dst) {
  const u32 op = CvWord(c);
  return EvalCurveVectorOp(op, c, ctx, dst);
}
const S_FLOAT_MATRIX44* EvalCurveMatrix(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, S_FLOAT_MATRIX44* dst) {
  const u32 op = CvWord(c);
  return EvalCurveMatrixOp(op, c, ctx, dst);
}
// The outputs are set to a zero angle first, so they are valid on the early return, and reset if
// an operand faults. The cosine comes before the sine here, the reverse of SinCos.
void EvalCurveAngle(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, f32* cosine, f32* sine) {
  const u32 op = CvWord(c);
  CvDepthGuard guard(c);
  *cosine = 1.0f;
  *sine = 0.0f;
  if (c.fault) return;
  CvAngleOp(op, c, ctx, cosine, sine);
  if (c.fault) *cosine = 1.0f, *sine = 0.0f;
}
void ExecCurveStore(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx) {
  const u32 op = CvWord(c);
  CvDepthGuard guard(c);
  if (!c.fault) CvStoreOp(op, c, ctx);
}
const u8* EvalCurveAddress(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx) {
  const u32 op = CvWord(c);
  CvDepthGuard guard(c);
  if (c.fault) return nullptr;
  const u8* r = CvAddressOp(op, c, ctx);
  return c.fault ? nullptr : r;
}

// Walks the operands of one op and returns the position just behind them, or null on a fault.
// Callers can use that position to find where the expression ends.
const u8* VerifyCurveOperands(ECurveKind kind, u32 op, S_CURVE_SPAN data, const void* operands) {
  S_CURVE_CURSOR c = MakeCurveCursor(data, operands, {});
  c.verify = true;
  // The context is empty, so field reads give 0 and context switches lead nowhere. The walk
  // therefore depends on the stream alone, not on run-time records.
  const S_CURVE_CONTEXT none{};
  V4 v;
  M44 m;
  f32 a, b;
  switch (kind) {
    case ECurveKind::Scalar:
      EvalCurveScalarOp(op, c, none);
      break;
    case ECurveKind::Vector:
      EvalCurveVectorOp(op, c, none, &v);
      break;
    case ECurveKind::Matrix:
      EvalCurveMatrixOp(op, c, none, &m);
      break;
    case ECurveKind::Angle: {
      // Angle, store and address ops have no entry that takes an op already read, so the depth
      // level is counted here by hand.
      CvDepthGuard guard(c);
      CvAngleOp(op, c, none, &a, &b);
      break;
    }
    case ECurveKind::Store: {
      CvDepthGuard guard(c);
      CvStoreOp(op, c, none);
      break;
    }
    case ECurveKind::Address: {
      CvDepthGuard guard(c);
      CvAddressOp(op, c, none);
      break;
    }
  }
  return c.fault ? nullptr : c.pc;
}

// Reads the op word itself and verifies the operands after it; fewer than four bytes at start
// count as a failure.
const u8* VerifyCurveStream(ECurveKind kind, S_CURVE_SPAN data, const void* start) {
  if (!data.Holds(start, 4)) return nullptr;
  u32 op;
  std::memcpy(&op, start, 4);
  return VerifyCurveOperands(kind, op, data, static_cast<const u8*>(start) + 4);
}

// Takes the first free slot; a table found on the way is not entered again. There is room for
// eight, and a table beyond that trips the assertion.
void RegisterCurveVectorSourceTable(const void* table) {
  for (auto& slot : g_sourceTables) {
    const void* expected = nullptr;
    if (slot.load() == table) return;
    // The slot is claimed only if it is still null, so two threads registering different tables
    // cannot overwrite each other.
    if (slot.compare_exchange_strong(expected, table)) return;
  }
  assert(!"too many curve vector source tables");
}
void ClearCurveVectorSourceTables() {
  for (auto& slot : g_sourceTables) slot.store(nullptr);
}

// Scopes form a stack per thread. outer_ remembers the scope that was current, and the destructor
// restores it, so CurrentCurveScope gives the innermost one or null.
CCurveScope::CCurveScope(S_CURVE_SPAN dataSpan, S_CURVE_SPAN recordSpan)
    : data(dataSpan), records(recordSpan), outer_(t_scope) {
  t_scope = this;
}
CCurveScope::~CCurveScope() {
  assert(t_scope == this && "curve scopes must end in reverse order");
  t_scope = outer_;
}
const CCurveScope* CurrentCurveScope() { return t_scope; }

}  // namespace orgl
