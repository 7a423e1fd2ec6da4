/*
 * Steps one process-wide random generator, fills two 256-entry tables from it and blends table
 * entries into value, vector and difference noise. Each table is built once, by a seed call or by
 * the first buffer acquisition with a device, and whichever comes first decides the start state
 * and so the contents. The noise functions turn a coordinate into a lattice cell, hash the cell
 * through the permutation and weight the entries found there. They neither lock nor check that the
 * tables exist, so the building call has to come before them. The lock object and the GPU buffers
 * have separate user counts.
 */
#include "engine/effect/effect_noise.h"

#include <atomic>
#include <cassert>
#include <cmath>

#include "engine/core/system.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"

namespace orgl {

const u32 EffectNoisePermutation[kEffectNoiseSize] = {
    225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70,  213, 69,  158, 33,  252, 5,   82,  173, 133, 222, 139,
    174, 27,  9,   71,  90,  246, 75,  130, 91,  191, 169, 138, 2,   151, 194, 235, 81,  7,   25,  113, 228, 159,
    205, 253, 134, 142, 248, 65,  224, 217, 22,  121, 229, 63,  89,  103, 96,  104, 156, 17,  201, 129, 36,  8,
    165, 110, 237, 117, 231, 56,  132, 211, 152, 20,  181, 111, 239, 218, 170, 163, 51,  172, 157, 47,  80,  212,
    176, 250, 87,  49,  99,  242, 136, 189, 162, 115, 44,  43,  124, 94,  150, 16,  141, 247, 32,  10,  198, 223,
    255, 72,  53,  131, 84,  57,  220, 197, 58,  50,  208, 11,  241, 28,  3,   192, 62,  202, 18,  215, 153, 24,
    76,  41,  15,  179, 39,  46,  55,  6,   128, 167, 23,  188, 106, 34,  187, 140, 164, 73,  112, 182, 244, 195,
    227, 13,  35,  77,  196, 185, 26,  200, 226, 119, 31,  123, 168, 125, 249, 68,  183, 230, 177, 135, 160, 180,
    12,  1,   243, 148, 102, 166, 38,  238, 251, 37,  240, 126, 64,  74,  161, 40,  184, 149, 171, 178, 101, 66,
    29,  59,  146, 61,  254, 107, 42,  86,  154, 4,   236, 232, 120, 21,  233, 209, 45,  98,  193, 114, 78,  19,
    206, 14,  118, 127, 48,  79,  147, 85,  30,  207, 219, 54,  88,  234, 190, 122, 95,  67,  143, 109, 137, 214,
    145, 93,  92,  100, 245, 0,   216, 186, 60,  83,  105, 97,  204, 52};

namespace {

// Process-wide noise state. The lock pointer is written under the resource
// lock and read by the generator without it.
std::atomic<CDX11CriticalSection*> g_noiseLock{nullptr};
// Only stepped under the noise lock; atomic so that a caller before any
// effect system exists is still well defined.
std::atomic<u32> g_randomState{1};
// Set by the builders and never cleared, so a table keeps its contents for the life of the
// process, even after the GPU buffers are released.
std::atomic<bool> g_valuesBuilt{false};
std::atomic<bool> g_vectorsBuilt{false};
// All zero until built; a noise call before that reads zeros instead of failing.
f32 g_values[kEffectNoiseSize];
S_FLOAT_VECTOR4 g_vectors[kEffectNoiseSize];
u32 g_bufferUsers = 0;
CDX11Buffer* g_buffers[kEffectNoiseBufferCount] = {};

// Keeps the lock pointer it loaded, so Enter and Leave act on the same object even if the global
// pointer changes in between. With no lock object it does nothing.
class CNoiseLockGuard {
 public:
  CNoiseLockGuard() : m_lock(g_noiseLock.load(std::memory_order_acquire)) {
    if (m_lock) m_lock->Enter();
  }
  ~CNoiseLockGuard() {
    if (m_lock) m_lock->Leave();
  }
  CNoiseLockGuard(const CNoiseLockGuard&) = delete;
  CNoiseLockGuard& operator=(const CNoiseLockGuard&) = delete;

 private:
  CDX11CriticalSection* m_lock;
};

// The product wraps modulo 2^32, which is part of the sequence. From state 1 the next state is
// 69070. The caller holds the noise lock, because load and store are two separate operations.
u32 StepLocked() {
  const u32 next = g_randomState.load(std::memory_order_relaxed) * 69069u + 1u;
  g_randomState.store(next, std::memory_order_relaxed);
  return next;
}

// Uses the upper 16 bits, since the low bits of such a generator repeat after very few steps.
// Dividing by 65535 makes 1.0 reachable: state 69070 gives 1/65535, and an upper half of 0xFFFF
// gives exactly 1.
f32 UnitLocked() { return static_cast<f32>(StepLocked() >> 16) / 65535.0f; }

void BuildNoiseValuesLocked() {
  for (f32& v : g_values) v = UnitLocked();
  // Stored last, with release order, so that a thread which sees true in SeedTable also sees the
  // filled table.
  g_valuesBuilt.store(true, std::memory_order_release);
}

void BuildNoiseVectorsLocked() {
  if (g_vectorsBuilt.load(std::memory_order_relaxed)) return;
  f32 sum[3] = {};
  for (S_FLOAT_VECTOR4& g : g_vectors) {
    // The cube root of a uniform number spreads points evenly through the volume of the unit ball;
    // the plain number would crowd them at the centre. Each vector takes three steps in the order
    // radius, angle, height, and changing that order changes the table for a given seed.
    const f32 r = CubeRoot(UnitLocked());
    const f32 theta = UnitLocked() * 6.2831855f;
    f32 sine, cosine;
    SinCos(theta, &sine, &cosine);
    const f32 z = (UnitLocked() - 0.5f) * 2.0f;
    const f32 q = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    g = {q * sine * r, q * cosine * r, z * r, 0.0f};
    sum[0] += g.x, sum[1] += g.y, sum[2] += g.z;
  }
  const f32 n = static_cast<f32>(kEffectNoiseSize);
  // Subtracting the mean removes any constant drift from the noise. A vector may end up slightly
  // outside the unit ball, but its length stays below 2.
  for (S_FLOAT_VECTOR4& g : g_vectors) g.x -= sum[0] / n, g.y -= sum[1] / n, g.z -= sum[2] / n;
  g_vectorsBuilt.store(true, std::memory_order_release);
}

// The lattice cell of a coordinate: its integer part (low byte is all that
// is used) and fraction. Coordinates beyond the i32 range take cell 0.
struct S_LATTICE {
  i32 i;
  f32 t;
};
S_LATTICE Lattice(f32 c) {
  const f32 s = c * 16.0f;
  const f32 f = std::floor(s);
  // Written as a negated range test so that NaN fails it too; converting such a value to i32 would
  // be undefined. The largest float that passes is 2147483520, so adding 1 to the cell cannot
  // overflow.
  if (!(f > -2147483648.0f && f < 2147483648.0f)) return {0, 0.0f};
  // Floor keeps the fraction in [0, 1) for negative input as well: -0.1 scales to -1.6, which is
  // cell -2 with fraction 0.4.
  return {static_cast<i32>(f), s - f};
}
// Maps 0, 0.5 and 1 to themselves with zero slope at both ends, so neighbouring cells join without
// a kink.
inline f32 Smooth(f32 t) { return (3.0f - 2.0f * t) * t * t; }
inline u32 P(i32 i) { return EffectNoisePermutation[static_cast<u32>(i) & 0xFF]; }
inline f32 Value(u32 i) { return g_values[i & 0xFF]; }
inline const S_FLOAT_VECTOR4& Vector(u32 i) { return g_vectors[i & 0xFF]; }

void AddScaled(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& v, f32 a) {
  out->x += a * v.x, out->y += a * v.y, out->z += a * v.z, out->w += a * v.w;
}

f32 ValueNoise1(f32 x, bool isSigned) {
  const S_LATTICE l = Lattice(x);
  const f32 w = Smooth(l.t);
  const f32 a = Value(P(l.i)), b = Value(P(l.i + 1));
  // The same blend stretched from [0, 1] to [-1, 1].
  if (isSigned) return (1.0f - w) * 2.0f * a + w * 2.0f * b - 1.0f;
  return (1.0f - w) * a + w * b;
}

// The amplitudes 1, 0.5, 0.25 and so on are not normalised: three unsigned octaves can reach 1.75.
// No octaves give 0. If doubling drives x to infinity, Lattice falls back to cell 0.
f32 Fractal1(f32 x, u32 octaves, bool isSigned) {
  f32 sum = 0.0f, a = 1.0f;
  for (u32 k = 0; k < octaves; ++k) {
    sum += a * ValueNoise1(x, isSigned);
    a *= 0.5f;
    x *= 2.0f;
  }
  return sum;
}

// L(a, b, c, d) of the difference field.
inline f32 DifferenceLattice(i32 a, i32 b, i32 c, i32 d) {
  // The cell of c is hashed first, then b, a and d are added in turn, each before the next lookup.
  // The order matters, as swapping two coordinates selects other values.
  return Value(P(static_cast<i32>(P(static_cast<i32>(P(static_cast<i32>(P(c)) + b)) + a)) + d));
}

}  // namespace

bool AcquireEffectNoise() {
  plat::CRITICAL_SECTION* global = GetResourceLock();
  plat::EnterCriticalSection(global);
  CDX11CriticalSection* lock = g_noiseLock.load(std::memory_order_relaxed);
  if (lock) {
    ++lock->m_refCount;
  } else if (g_pSystem) {
    // This branch does not count up, so the new object has to arrive with one reference already,
    // which the first caller then owns.
    lock = g_pSystem->CreateCriticalSection();
    g_noiseLock.store(lock, std::memory_order_release);
  }
  plat::LeaveCriticalSection(global);
  return lock != nullptr;
}

u32 ReleaseEffectNoise() {
  plat::CRITICAL_SECTION* global = GetResourceLock();
  plat::EnterCriticalSection(global);
  CDX11CriticalSection* lock = g_noiseLock.load(std::memory_order_relaxed);
  u32 remaining = 0;
  if (lock) {
    assert(lock->m_refCount > 0);
    remaining = --lock->m_refCount;
    // Cleared while the resource lock is still held, so a later acquisition creates a new object
    // instead of counting up one that is about to be destroyed.
    if (remaining == 0) g_noiseLock.store(nullptr, std::memory_order_release);
  }
  plat::LeaveCriticalSection(global);
  if (lock && remaining == 0) lock->Destroy();
  return remaining;
}

bool AcquireEffectNoiseBuffers(CDX11GraphicsDevice* device) {
  CNoiseLockGuard guard;
  // Counted even when the device is null or refuses a buffer, so each call needs its matching
  // release. The result does not tell whether the buffers exist; GetEffectNoiseBuffer does. A
  // missing buffer is tried again at the next call.
  ++g_bufferUsers;
  if (device) {
    if (!g_buffers[kNoisePermutationBuffer])
      g_buffers[kNoisePermutationBuffer] = device->CreateBuffer(EffectNoisePermutation, 1024, 25, 1, 8, false);
    if (!g_buffers[kNoiseValueBuffer]) {
      if (!g_valuesBuilt.load(std::memory_order_relaxed)) {
        // Without an earlier seed the table starts from state 0, so its contents are the same in
        // each run; the first step yields state 1 and so the value 0. This also overwrites the
        // state that the random functions share.
        g_randomState.store(0, std::memory_order_relaxed);
        BuildNoiseValuesLocked();
      }
      g_buffers[kNoiseValueBuffer] = device->CreateBuffer(g_values, 1024, 23, 1, 8, false);
    }
    if (!g_buffers[kNoiseVectorBuffer]) {
      if (!g_vectorsBuilt.load(std::memory_order_relaxed)) {
        g_randomState.store(0, std::memory_order_relaxed);
        BuildNoiseVectorsLocked();
      }
      // 256 vectors of four floats are 4096 bytes; the other two tables hold 256 four-byte
      // entries, 1024 bytes. The sizes have to follow kEffectNoiseSize.
      g_buffers[kNoiseVectorBuffer] = device->CreateBuffer(g_vectors, 4096, 0, 1, 8, false);
    }
  }
  return g_bufferUsers != 0;
}

u32 ReleaseEffectNoiseBuffers() {
  CNoiseLockGuard guard;
  // A surplus release returns 0 here instead of wrapping the count.
  if (g_bufferUsers == 0) return 0;
  if (--g_bufferUsers == 0) {
    for (CDX11Buffer*& buffer : g_buffers) {
      if (buffer) ReleaseResourceRef(buffer);
      buffer = nullptr;
    }
  }
  return g_bufferUsers;
}

// Adds no reference: the pointer is good only while the caller holds an acquisition of the
// buffers.
CDX11Buffer* GetEffectNoiseBuffer(u32 index) {
  CNoiseLockGuard guard;
  return index < kEffectNoiseBufferCount ? g_buffers[index] : nullptr;
}

f32 EffectRandomUnit() {
  CNoiseLockGuard guard;
  return UnitLocked();
}

f32 EffectRandomSigned() {
  CNoiseLockGuard guard;
  return (UnitLocked() - 0.5f) * 2.0f;
}

u16 EffectRandomU16() {
  CNoiseLockGuard guard;
  return static_cast<u16>(StepLocked() >> 16);
}

u32 GetEffectRandomState() {
  CNoiseLockGuard guard;
  return g_randomState.load(std::memory_order_relaxed);
}

void SetEffectRandomState(u32 state) {
  CNoiseLockGuard guard;
  g_randomState.store(state, std::memory_order_relaxed);
}

namespace {

// Builds a table from `seed` unless it was built already.
void SeedTable(const std::atomic<bool>& built, void (*build)(), u32 seed) {
  if (built.load(std::memory_order_acquire)) return;
  CNoiseLockGuard guard;
  // Checked again because another thread may have built the table while this one waited. Returning
  // before the store also leaves the generator state untouched.
  if (built.load(std::memory_order_relaxed)) return;
  g_randomState.store(seed, std::memory_order_relaxed);
  build();
}

}  // namespace

void SeedNoiseValues(u32 seed) { SeedTable(g_valuesBuilt, BuildNoiseValuesLocked, seed); }
void SeedNoiseVectors(u32 seed) { SeedTable(g_vectorsBuilt, BuildNoiseVectorsLocked, seed); }

const f32* GetNoiseValues() { return g_values; }
const S_FLOAT_VECTOR4* GetNoiseVectors() { return g_vectors; }

f32 NoiseFractal1(f32 x, u32 octaves) { return Fractal1(x, octaves, false); }
f32 NoiseFractalSigned1(f32 x, u32 octaves) { return Fractal1(x, octaves, true); }

void NoiseVector1(S_FLOAT_VECTOR4* out, f32 x, i32 seed) {
  const S_LATTICE l = Lattice(x);
  const f32 w = Smooth(l.t);
  // The seed shifts the cell: x = 0 with seed 3 blends cells 3 and 4 with weights 1 and 0.
  const i32 j = static_cast<i32>(static_cast<u32>(l.i) + static_cast<u32>(seed));
  *out = {};
  AddScaled(out, Vector(P(j)), 1.0f - w);
  AddScaled(out, Vector(P(j + 1)), w);
}

void NoiseVectorFractal1(S_FLOAT_VECTOR4* out, f32 x, u32 octaves, i32 seed) {
  // The first octave is always written, so octave counts 0 and 1 give the same result, unlike
  // Fractal1.
  NoiseVector1(out, x, seed);
  f32 f = 1.0f, a = 1.0f;
  for (u32 k = 1; k < octaves; ++k) {
    f *= 2.0f;
    a *= 0.5f;
    S_FLOAT_VECTOR4 n;
    NoiseVector1(&n, f * x, seed);
    AddScaled(out, n, a);
  }
}

// The output is cleared before the point is read, so the two must not be the same vector.
void NoiseVectorN(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, u32 dimensions) {
  *out = {};
  if (dimensions == 0) return;
  if (dimensions > 4) dimensions = 4;
  const f32 c[4] = {v->x, v->y, v->z, v->w};
  S_LATTICE l[4];
  for (u32 k = 0; k < dimensions; ++k) l[k] = Lattice(c[k]);
  // Visits the 2^dimensions corners of the cell; bit k of the corner number picks the upper
  // neighbour along coordinate k. The weights sum to 1.
  for (u32 corner = 0; corner < (1u << dimensions); ++corner) {
    f32 weight = 1.0f;
    i32 h = 0;
    for (u32 k = 0; k < dimensions; ++k) {
      const bool up = (corner >> k) & 1;
      weight *= up ? l[k].t : 1.0f - l[k].t;
      const i32 ck = static_cast<i32>(static_cast<u32>(l[k].i) + (up ? 1u : 0u));
      // The first cell enters unhashed and each further one is added to the hash so far. Cells (1,
      // 2) give P(1) + 2 = 157, and the last lookup follows below.
      h = k == 0 ? ck : static_cast<i32>(P(h) + static_cast<u32>(ck));
    }
    AddScaled(out, Vector(P(h)), weight);
  }
}

namespace {

// Octave k samples at 2^k times the point with amplitude / 2^k.
template <class TNoise>
void FractalSum(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, f32 amplitude, u32 octaves, TNoise noise) {
  // Each octave goes through this temporary because the noise functions overwrite their output.
  // The first is added even for an octave count of 0.
  S_FLOAT_VECTOR4 n;
  noise(&n, v);
  *out = {};
  AddScaled(out, n, amplitude);
  f32 f = 1.0f, a = amplitude;
  for (u32 k = 1; k < octaves; ++k) {
    f *= 2.0f;
    a *= 0.5f;
    const S_FLOAT_VECTOR4 scaled = {v->x * f, v->y * f, v->z * f, v->w * f};
    noise(&n, &scaled);
    AddScaled(out, n, a);
  }
}

}  // namespace

void NoiseVectorFractalN(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, f32 amplitude, u32 octaves,
                         u32 dimensions) {
  FractalSum(out, v, amplitude, octaves,
             [dimensions](S_FLOAT_VECTOR4* o, const S_FLOAT_VECTOR4* p) { NoiseVectorN(o, p, dimensions); });
}

// Takes forward differences between neighbouring cells. The fractions of x, y and z are not used,
// so the result jumps at their cell borders; only the fourth coordinate is interpolated, linearly
// between d and d + 1.
void NoiseDifference4(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v) {
  const S_LATTICE la = Lattice(v->x), lb = Lattice(v->y), lc = Lattice(v->z), ld = Lattice(v->w);
  const i32 a = la.i, b = lb.i, c = lc.i, d = ld.i, d1 = static_cast<i32>(static_cast<u32>(d) + 1u);
  const i32 a1 = static_cast<i32>(static_cast<u32>(a) + 1u), b1 = static_cast<i32>(static_cast<u32>(b) + 1u),
            c1 = static_cast<i32>(static_cast<u32>(c) + 1u);
  const f32 t = ld.t;
  const f32 base0 = DifferenceLattice(a, b, c, d), base1 = DifferenceLattice(a, b, c, d1);
  out->x = (DifferenceLattice(a1, b, c, d) - base0) * (1.0f - t) + (DifferenceLattice(a1, b, c, d1) - base1) * t;
  out->y = (DifferenceLattice(a, b1, c, d) - base0) * (1.0f - t) + (DifferenceLattice(a, b1, c, d1) - base1) * t;
  out->z = (DifferenceLattice(a, b, c1, d) - base0) * (1.0f - t) + (DifferenceLattice(a, b, c1, d1) - base1) * t;
  out->w = 0.0f;
}

void NoiseDifferenceFractal4(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, f32 amplitude, u32 octaves) {
  FractalSum(out, v, amplitude, octaves, NoiseDifference4);
}

f32 CubeRoot(f32 x) {
  const f32 y = std::fabs(x);
  // Zero, infinities and NaN come back unchanged; the exponent split below needs a finite nonzero
  // number.
  if (y == 0.0f || !std::isfinite(y)) return x;
  int e = 0;
  const f32 m = std::frexp(y, &e);
  // frexp gives m in [0.5, 1), so t lies in [-0.25, 0.25), the range the polynomial around 0.75 is
  // used on.
  const f32 t = m - 0.75f;
  const f32 p = 0.9085603f + t * (0.40380457f + t * (-0.1794687f + t * (0.13293977f + t * -0.11816869f)));
  // Floor division, so that r is 0, 1 or 2 for negative exponents too.
  const int q = e >= 0 ? e / 3 : -((-e + 2) / 3);
  // The exponent is split as e = 3q + r. For 8 = 0.5 × 2^4, q and r are both 1: about 0.7937 ×
  // 1.2599 is 1, and scaling by 2^1 gives 2. For 0.125, e = -2 gives q = -1 and r = 1, hence 0.5.
  const int r = e - 3 * q;
  static const f32 kFactors[3] = {1.0f, 1.2599211f, 1.587401f};
  const f32 result = std::ldexp(p * kFactors[r], q);
  return x < 0.0f ? -result : result;
}

}  // namespace orgl
