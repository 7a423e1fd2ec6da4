#pragma once
// Texture files ("GT1G"): the file header, the 8-byte texture header with
// its optional 12-byte extension, mip dropping and the sampler key a
// texture takes from its file. The loader itself is
// CDX11GraphicsDevice::LoadTextureFile.
#include "platform/types.h"

namespace orgl {

constexpr u32 kTextureFileFixedHeaderOld = 20;  // versions "0200"-"0400"
constexpr u32 kTextureFileFixedHeader = 28;     // "0500" and later
constexpr u32 kTextureExtensionSize = 12;

struct S_TEXTURE_FILE_HEADER {
  u32 version = 0;  // the four digits as a number: 200 for "0200"
  u32 headerSize = 0;
  u32 textureCount = 0;
  u32 platform = 0;
  u32 extraSize = 0;
};

// The version number of four ASCII digits when it is one the loader
// accepts, else 0.
u32 ParseTextureFileVersion(const u8 digits[4]);

struct S_TEXTURE_HEADER {
  u32 word0 = 0;
  u32 word1 = 0;
  // Extension (zero without one).
  f32 lodBias = 0.0f;
  u32 extension = 0;  // bits 0-3 most detailed mip, 4-15 array count, 24 sRGB

  u32 Kind() const { return word0 & 0xF; }
  u32 MipCount() const { return (word0 >> 4) & 0xF; }
  u32 Format() const { return (word0 >> 8) & 0xFF; }
  u32 Log2Width() const { return (word0 >> 16) & 0xF; }
  u32 Log2Height() const { return (word0 >> 20) & 0xF; }
  u32 Log2Depth() const { return (word0 >> 24) & 0xF; }
  u32 BlockCount() const { return word0 >> 28; }
  bool HasExtension() const { return (word1 >> 28) != 0; }
  u32 MostDetailedMip() const { return extension & 0xF; }
  u32 ArrayCount() const { return (extension >> 4) & 0xFFF; }
  bool Srgb() const { return (extension >> 24) & 1; }

  void SetSizes(u32 mips, u32 log2w, u32 log2h, u32 log2d) {
    word0 = (word0 & 0xF000FF0Fu) | (mips & 0xF) << 4 | (log2w & 0xF) << 16 | (log2h & 0xF) << 20 | (log2d & 0xF) << 24;
  }
};

// Drops up to `drop` levels (while two or more remain), then as many more
// as keep the larger of log2 width and height at most maxLog2 (one level
// always stays). Rewrites word 0 and returns the number dropped.
u32 DropMipLevels(S_TEXTURE_HEADER* header, u32 drop, u32 maxLog2);

// The default sampler key of a texture from word 1 and the extension.
u64 TextureFileSamplerKey(const S_TEXTURE_HEADER& header, u32 keptMips);

}  // namespace orgl
