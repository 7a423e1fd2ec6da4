#include "engine/gfx/texture_set.h"

#include <atomic>

namespace orgl {

namespace {

// TexFilter value -> anisotropy bound.
constexpr u32 kAnisotropyBound[3] = {7, 2, 0};
constexpr u32 kDefaultTexFilter = 1;
constexpr u64 kAnisotropyShift = 16;
constexpr u64 kFilterShifts[3] = {10, 12, 14};  // magnification, minification, mip
constexpr u64 kAnisotropic = 2;
constexpr u64 kLinear = 1;

// Texture sets load on the background reader too.
std::atomic<TexFilterQuery> g_query{nullptr};

u64 SetField(u64 key, u64 shift, u64 mask, u64 value) { return (key & ~(mask << shift)) | value << shift; }

}  // namespace

void SetTexFilterQuery(TexFilterQuery query) { g_query.store(query, std::memory_order_release); }
TexFilterQuery GetTexFilterQuery() { return g_query.load(std::memory_order_acquire); }

u32 GetTexFilter() {
  const TexFilterQuery query = g_query.load(std::memory_order_acquire);
  return query ? query() : kDefaultTexFilter;
}

u64 ApplyTexFilterToSamplerKey(u64 key, u32 texFilter) {
  if (texFilter > 2 || key == kNoSamplerKey) return key;
  const u64 bound = kAnisotropyBound[texFilter];
  u64 code = key >> kAnisotropyShift & 7;
  code = texFilter == 0 ? std::max(code, bound) : std::min(code, bound);
  key = SetField(key, kAnisotropyShift, 7, code);
  if (texFilter == 0) {
    key = SetField(key, kFilterShifts[0], 3, kAnisotropic);
    key = SetField(key, kFilterShifts[1], 3, kAnisotropic);
  } else if (texFilter == 2) {
    for (u64 shift : kFilterShifts)
      if ((key >> shift & 3) == kAnisotropic) key = SetField(key, shift, 3, kLinear);
  }
  return key;
}

void ApplyTexFilterSetting(CDX11TexContext* set) {
  if (!set || set->GetCount() <= 0) return;
  const u32 texFilter = GetTexFilter();
  for (i32 i = 0; i < set->GetCount(); ++i) {
    if (S_TEXTURE_BINDING* slot = set->GetSlot(i)) slot->samplerKey = ApplyTexFilterToSamplerKey(slot->samplerKey, texFilter);
  }
}

CDX11TexContext* LoadTextureSet(CDX11GraphicsDevice* device, IInputStream* stream, u32) {
  if (!device || !stream) return nullptr;
  CDX11TexContext* set = device->CreateTextureFromStream(stream);
  ApplyTexFilterSetting(set);
  return set;
}

CDX11TexContext* LoadTextureSetFromMemory(CDX11GraphicsDevice* device, const void* bytes, u64 size, u32 options) {
  CByteArrayInputStream stream;
  if (!stream.Open(bytes, 0, size)) return nullptr;
  return LoadTextureSet(device, &stream, options);
}

}  // namespace orgl
