#pragma once
// Little-endian loads from byte buffers at any alignment (file formats are
// little-endian; these compile to single loads on the target).
#include "platform/types.h"

namespace orgl {

inline u16 LoadLe16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
inline u32 LoadLe32(const u8* p) {
  return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
         static_cast<u32>(p[3]) << 24;
}
inline u64 LoadLe64(const u8* p) { return static_cast<u64>(LoadLe32(p)) | static_cast<u64>(LoadLe32(p + 4)) << 32; }

}  // namespace orgl
