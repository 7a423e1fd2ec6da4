#include "engine/core/file_system.h"

namespace orgl {

// The device threads, mounts and request pools come with the file layer;
// until then every configuration that asks for a device is refused.
u64 CFileSystem::GetRequiredSize(const S_FILE_SYSTEM_CONFIG&) { return sizeof(CFileSystem); }
CFileSystem* CFileSystem::Create(void*, const S_FILE_SYSTEM_CONFIG&) { return nullptr; }
void CFileSystem::Shutdown() {}

}  // namespace orgl
