/*
 * Converts typed parameter values, loads the 80-byte record that effects share and routes posted
 * parameters to an effect's handlers. A parameter reader asks the record's provider first and
 * converts the stored word only when there is none. Effects enter through ReadEffectRecord, which
 * checks the kind and passes the stream to the registered loader, so a loader must be set before
 * anything is read. ReadFromStream collects the record and leaves the decoding to ReadFromMemory,
 * so both paths fill the same fields.
 */
#include "engine/effect/effect.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/core/byte_order.h"

namespace orgl {

namespace {

// Not owned, so the loader must outlive its use. While this is null, ReadEffectRecord returns
// null.
std::atomic<const IParticleEffectLoader*> g_particleEffectLoader{nullptr};

// Type codes a reader asks a provider for: size in the low half, kind in the high.
constexpr u32 TypeCode(u16 kind, u16 size) { return u32{size} | u32{kind} << 16; }

// Hands the record to its provider with the reader's type code; false without one.
bool Provide(S_EFFECT_PARAM* param, u32 typeCode, void* out) {
  if (!param->provider) return false;
  // TypeCode(4, 64) is 0x00040040, which splits into size 64 and type 4. This overwrites the
  // record's own type fields.
  param->valueSize = static_cast<u16>(typeCode);
  param->valueType = static_cast<u16>(typeCode >> 16);
  param->provider(param, out);
  return true;
}

f32 ValueFloat(const S_EFFECT_PARAM* param) {
  const u32 bits = static_cast<u32>(param->value);
  f32 f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Truncation toward zero as the processor does it: out-of-range values and
// NaN give the integer indefinite value, never undefined behaviour.
i64 TruncateToI64(f32 f) {
  // Negated so that NaN, which fails both comparisons, ends up here too. The bound rounds to 2^63
  // as an f32.
  if (!(f > -9.2233720e18f && f < 9.2233720e18f)) return INT64_MIN;
  return static_cast<i64>(f);
}

}  // namespace

S_EFFECT_PARAM MakeFloatParam(u32 name, f32 value) {
  u32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return S_EFFECT_PARAM{name, 4, 1, bits, nullptr};
}

// A float is truncated and then cut to its low byte, not clamped: 300.7 gives 300 and then 44.
u8 GetParamU8(S_EFFECT_PARAM* param, u8* out) {
  if (Provide(param, TypeCode(5, 1), out)) return *out;
  *out = static_cast<u8>(param->valueType ? u64(TruncateToI64(ValueFloat(param))) : param->value);
  return *out;
}

u16 GetParamU16(S_EFFECT_PARAM* param, u16* out) {
  if (Provide(param, TypeCode(7, 2), out)) return *out;
  *out = static_cast<u16>(param->valueType ? u64(TruncateToI64(ValueFloat(param))) : param->value);
  return *out;
}

// -1.0 gives 0xFFFFFFFF. NaN gives 0, because the low half of INT64_MIN is zero.
u32 GetParamU32(S_EFFECT_PARAM* param, u32* out) {
  if (Provide(param, TypeCode(0, 4), out)) return *out;
  *out = static_cast<u32>(param->valueType ? u64(TruncateToI64(ValueFloat(param))) : param->value);
  return *out;
}

// An integer is read as signed: 0xFFFFFFFF gives -1.0.
f32 GetParamFloat(S_EFFECT_PARAM* param, f32* out) {
  if (Provide(param, TypeCode(1, 4), out)) return *out;
  *out = param->valueType ? ValueFloat(param) : static_cast<f32>(static_cast<i32>(param->value));
  return *out;
}

// Returns the raw bits even for a float record, so 1.0 reads as 0x3F800000.
u32 GetParamWord(S_EFFECT_PARAM* param, u32* out) {
  if (Provide(param, TypeCode(2, 4), out)) return *out;
  *out = static_cast<u32>(param->value);
  return *out;
}

// Without a provider the value word must be a valid pointer to 64 readable bytes.
void GetParamMatrix(S_EFFECT_PARAM* param, void* out64) {
  if (Provide(param, TypeCode(4, 64), out64)) return;
  std::memcpy(out64, reinterpret_cast<const void*>(param->value), 64);
}

void GetParamVector(S_EFFECT_PARAM* param, void* out16) {
  if (Provide(param, TypeCode(3, 16), out16)) return;
  std::memcpy(out16, reinterpret_cast<const void*>(param->value), 16);
}

// A float is scaled and rounded, so 0.5 gives 128 and 1.0 gives 255. An integer is taken as the
// byte itself.
u8 GetParamColorByte(S_EFFECT_PARAM* param, u8* out) {
  if (Provide(param, TypeCode(5, 1), out)) return *out;
  *out = static_cast<u8>(param->valueType ? u64(TruncateToI64(ValueFloat(param) * 255.0f + 0.5f)) : param->value);
  return *out;
}

CEffect::CEffect(u32 kind, CEffectContainer* owner) : m_owner(owner), m_container2(owner), m_kind(kind) {}

bool CEffect::ReadFromStream(IInputStream* stream, IMemoryAllocator* allocator, S_PARTICLE_NODE* /*particleHeap*/) {
  m_allocator = allocator;
  // The header block, then the state block: two reads, as the file is framed.
  u8 record[80];
  // A short read returns before any header or state field changes.
  if (!ReadExact(stream, record, 64) || !ReadExact(stream, record + 64, 16)) return false;
  ReadFromMemory(record, allocator);
  return true;
}

const u8* CEffect::ReadFromMemory(const u8* record, IMemoryAllocator* allocator) {
  m_allocator = allocator;
  std::memcpy(m_header, record, sizeof m_header);
  std::memcpy(&m_stateA, record + 64, 4);
  std::memcpy(&m_stateB, record + 68, 4);
  std::memcpy(&m_stateC, record + 72, 4);
  std::memcpy(&m_flags, record + 76, 4);
  return record + 80;
}

// The active flag and the other two state words survive a reset.
void CEffect::Reset() {
  m_stateA = 0;
  m_flags &= ~kEffectClearedByReset;
}

void CEffect::SetParameter(u32 id, const void* value) {
  // Bit 15 must be set and the low byte at most 6, so 0x8004 reaches OnParameter4.
  if (!(id & 0x8000) || (id & 0xFF) > 6) return;
  u64 word;
  switch (id & 0xFF) {
    case 0: {
      u32 on;
      std::memcpy(&on, value, sizeof on);
      m_flags = on ? (m_flags | kEffectActive) : (m_flags & ~kEffectActive);
      return;
    }
    case 1:
      Reset();
      return;
    case 4: {
      f32 f;
      std::memcpy(&f, value, sizeof f);
      OnParameter4(f);
      return;
    }
    default:
      break;
  }
  // Read only after the cases with a 4-byte value or none have returned, because it takes 8 bytes
  // from the caller.
  std::memcpy(&word, value, sizeof word);
  switch (id & 0xFF) {
    case 2: OnParameter2(word); break;
    case 3: OnParameter3(word); break;
    case 5: OnParameter5(word); break;
    case 6: OnParameter6(word); break;
  }
}

void SetParticleEffectLoader(const IParticleEffectLoader* loader) { g_particleEffectLoader.store(loader); }
const IParticleEffectLoader* GetParticleEffectLoader() { return g_particleEffectLoader.load(); }

bool IsEffectDataHeader(const u8* header) {
  // The range admits a single value, since its upper bound is exclusive.
  const u32 version = LoadLe32(header + 4);
  return LoadLe32(header) == kEffectDataMagic && version >= 0x30303235u && version < 0x30303236u;
}

bool ReadExact(IInputStream* stream, void* out, u64 size) { return stream->Read(out, 0, size) == size; }

bool ReadTimingBlock(IInputStream* stream, S_EFFECT_TIMING* out) {
  u8 bytes[16];
  if (!ReadExact(stream, bytes, sizeof bytes)) return false;
  // Relies on S_EFFECT_TIMING being four 4-byte fields in file order.
  std::memcpy(out, bytes, sizeof bytes);
  return true;
}

CEffect* ReadEffectRecord(IInputStream* stream, IMemoryAllocator* allocator, CEffectContainer* container,
                          S_PARTICLE_NODE* particleHeap) {
  u8 kind[4];
  // The kind is consumed even when it is refused; the stream is not rewound.
  if (!ReadExact(stream, kind, sizeof kind) || LoadLe32(kind) != kEffectKindParticle) return nullptr;
  const IParticleEffectLoader* loader = GetParticleEffectLoader();
  return loader ? loader->Load(stream, allocator, container, particleHeap) : nullptr;
}

}  // namespace orgl
