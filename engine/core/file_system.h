#pragma once
// The engine's asynchronous file layer (mounts, open-file and request pools,
// device threads). Created by the system object inside its own memory block.
#include "engine/core/system.h"

namespace orgl {

class CFileSystem {
 public:
  // Bytes the file system needs for the configuration (without alignment slack).
  static u64 GetRequiredSize(const S_FILE_SYSTEM_CONFIG& config);
  // Builds the file system in memory (64-byte aligned, GetRequiredSize bytes);
  // null when the configuration is refused or a device cannot start.
  static CFileSystem* Create(void* memory, const S_FILE_SYSTEM_CONFIG& config);
  // Stops the device threads and releases everything; the memory stays the caller's.
  void Shutdown();
};

}  // namespace orgl
