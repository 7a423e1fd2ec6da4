#pragma once
// The two 16-bit sampler words of a texture's sampler key, as shaders edit
// them: the first word (bits 0-15: address modes, most detailed mip and
// the three filters) and the second word (bits 16-31: anisotropy, the
// comparison flag at bit 3 and the compare code at bits 4-6). The LOD bias
// above them is never touched.
#include "engine/gfx/texture.h"

namespace orgl {

inline u32 FirstSamplerWord(u64 key) { return u32(key & 0xFFFF); }
inline u32 SecondSamplerWord(u64 key) { return u32(key >> 16 & 0xFFFF); }
inline u64 WithFirstSamplerWord(u64 key, u32 word) { return (key & ~u64{0xFFFF}) | (word & 0xFFFF); }
inline u64 WithSecondSamplerWord(u64 key, u32 word) { return (key & ~(u64{0xFFFF} << 16)) | u64{word & 0xFFFF} << 16; }

// Clamped addressing (low four bits 5), the mip bits 4-9 kept, and linear
// magnification and minification when `filtered` (bits 10 and 12); the
// other filter bits cleared.
inline void SetClampedSampler(S_TEXTURE_BINDING* texture, bool filtered) {
  const u32 word = (FirstSamplerWord(texture->samplerKey) & 0x3F0) | 5 | (filtered ? 0x1400 : 0);
  texture->samplerKey = WithFirstSamplerWord(texture->samplerKey, word);
}

// The light-propagation volumes and shadow maps: filter and address bits
// 0-9 kept, bits 10-15 cleared, bit 14 set.
inline void SetPropagationSampler(S_TEXTURE_BINDING* texture) {
  const u32 word = (FirstSamplerWord(texture->samplerKey) & 0x3FF) | 0x4000;
  texture->samplerKey = WithFirstSamplerWord(texture->samplerKey, word);
}

}  // namespace orgl
