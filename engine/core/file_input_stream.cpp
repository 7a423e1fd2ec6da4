/*
 * Turns stream calls into synchronous calls on the system object's file functions, through one
 * handle where 0 means no file, and reports failure as zero or false.
 */
#include "engine/core/file_input_stream.h"

#include "engine/core/file_system.h"

namespace orgl {

bool CSimpleFileInputStream::Open(const char* path, u32 mode, u32 priority, u64 reserved) {
  Close();
  if (!g_pSystem || g_pSystem->FsOpen(path, mode | eFS_OPEN_READ, priority, &m_handle, reserved, false) != eFS_OK) {
    m_handle = 0;
    return false;
  }
  return true;
}

void CSimpleFileInputStream::Close() {
  if (m_handle) g_pSystem->FsClose(&m_handle, false);
  m_handle = 0;
}

u64 CSimpleFileInputStream::Skip(u64 count) {
  if (!m_handle) return 0;
  const u64 before = g_pSystem->FsGetPosition(m_handle);
  u64 after = 0;
  // The seek takes a signed distance, so a count above INT64_MAX is capped instead of turning
  // negative and moving backwards.
  const i64 distance = count > static_cast<u64>(INT64_MAX) ? INT64_MAX : static_cast<i64>(count);
  if (g_pSystem->FsSeek(m_handle, distance, eFS_SEEK_CURRENT, &after, false) != eFS_OK) return 0;
  return after - before;
}

// Returns 1 for a byte read, 0 at the end or on failure.
u32 CSimpleFileInputStream::ReadByte(u8* out) { return static_cast<u32>(Read(out, 0, 1)); }

u64 CSimpleFileInputStream::Read(void* buffer, u64 offset, u64 count) {
  if (!m_handle) return 0;
  u64 n = 0;
  if (g_pSystem->FsRead(m_handle, static_cast<u8*>(buffer) + offset, count, &n, false) != eFS_OK) return 0;
  return n;
}

}  // namespace orgl
