/*
 * Turns terrain samples into the compact values the mesh builders store, and copies finished
 * arrays into device streams. The conversions are pure functions of their arguments; only the
 * stream writes touch the device.
 */
#include "game/render/warmap/map_mesh_common.h"

#include <algorithm>
#include <cstring>

#include "engine/gfx/texture.h"

u16 MapFloatToHalf(f32 f) {
  u32 bits;
  std::memcpy(&bits, &f, 4);
  const u16 sign = static_cast<u16>((bits >> 16) & 0x8000);
  const u32 magnitude = bits & 0x7FFFFFFF;
  if (magnitude >= 0x47800000u) return static_cast<u16>(sign | 0x7C00);  // 65536 and up, inf, NaN
  if (magnitude < 0x33800000u) return sign;                               // below 2^-24
  // Rebiases the exponent from 127 to 15: 1.0f has 127, which becomes 15, and 15 << 10 is 0x3C00.
  const i32 e = static_cast<i32>(magnitude >> 23) - 127 + 15;
  const u32 m = magnitude & 0x7FFFFF;
  // The hidden leading bit is made explicit before shifting. For 2^-24, e is -9 and the shift 23,
  // which leaves 1; the cut-off above rules out longer shifts.
  if (e <= 0) return static_cast<u16>(sign | ((m | 0x800000) >> (14 - e)));  // subnormal
  return static_cast<u16>(sign | (static_cast<u32>(e) << 10) | (m >> 13));
}

void MapTextureUv(const CMapBlockGrid& grid, u32 sx, u32 sz, EMapCornerRule rule, f32 uv[2]) {
  f32 u = static_cast<f32>(sx) / static_cast<f32>(grid.samplesX);
  f32 v = static_cast<f32>(sz) / static_cast<f32>(grid.samplesZ);
  if (u >= 0.0f && u < kMapCornerU && v >= 0.0f && v <= kMapCornerV) {
    if (rule == EMapCornerRule::Ground) {
      u = 0.0f, v = kMapCornerV;
    } else if ((kMapCornerV / kMapCornerU) * u > v) {
      u = 0.0f;
    } else {
      v = kMapCornerV;
    }
  }
  constexpr f32 e = 1.0f / 1536.0f;
  const SMapUvRect& t = grid.textureRect;
  // Ordering the bounds lets a rectangle run backwards, with uMin above uMax, since std::clamp
  // needs low <= high.
  const f32 uLo = std::min(t.uMin + e, t.uMax - e), uHi = std::max(t.uMin + e, t.uMax - e);
  const f32 vLo = std::min(t.vMin + e, t.vMax - e), vHi = std::max(t.vMin + e, t.vMax - e);
  uv[0] = std::clamp((1.0f - u) * t.uMin + u * t.uMax, uLo, uHi);
  uv[1] = std::clamp((1.0f - v) * t.vMin + v * t.vMax, vLo, vHi);
}

namespace {

u32 SizeOf(const orgl::CDX11VertexStream* s) { return s->GetSize(); }
u32 SizeOf(const orgl::CDX11IndexStream* s) { return s->m_byteSize; }

template <class Stream>
bool WriteAny(Stream* stream, const void* data, u64 bytes) {
  // The size is compared in 64 bits before the cast to u32 below, so a huge count cannot wrap into
  // range.
  if (!stream || bytes > SizeOf(stream)) return false;
  // Discarding drops the stream's former contents, so callers must write everything they will draw
  // in one call.
  void* to = stream->Lock(0, static_cast<u32>(bytes), orgl::kLockDiscard);
  if (!to) return false;
  std::memcpy(to, data, bytes);
  return stream->Unlock();
}

}  // namespace

bool WriteStream(orgl::CDX11VertexStream* stream, const void* data, u64 bytes) { return WriteAny(stream, data, bytes); }
bool WriteStream(orgl::CDX11IndexStream* stream, const void* data, u64 bytes) { return WriteAny(stream, data, bytes); }
