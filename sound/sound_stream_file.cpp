/*
 * Opens sound files through the engine's file system, or borrows a handle already open, and reads
 * them at given offsets. The opening methods refuse an object that is already open, then hand
 * their handle to Adopt, which records handle, ownership, size and kind. Reads, state and priority
 * work on that handle afterwards; a read of data in memory goes to the base class instead. Methods
 * return a status, and the optional error receives a translated file system code.
 */
#include "sound/sound_stream_file.h"

#include "engine/core/file_system.h"
#include "engine/core/system.h"

namespace orgl {
namespace {

CDX11System* FileSystemOwner() { return g_pSystem && g_pSystem->GetFileSystem() ? g_pSystem : nullptr; }

// Device codes of the file system (4 optical, 1-3 disks) as file kinds.
u32 KindFromDevice(u32 deviceCode) {
  if (deviceCode >= 1 && deviceCode <= 3) return eORSL_STR_FILE_FIXED_DISK;
  if (deviceCode == 4) return eORSL_STR_FILE_OPTICAL;
  return eORSL_STR_FILE_OTHER;
}

}  // namespace

// Codes without a case become 1359, so a failure is never reported as 0.
u32 SoundFileErrorFromFs(i32 code) {
  switch (code) {
    case eFS_OK:
      return 0;
    case eFS_BAD_ARGUMENT:
      return 160;
    case eFS_NO_RECORD:
      return 4;
    case eFS_NO_MORE_FILES:
      return 18;
    case eFS_FILE_NOT_FOUND:
      return 2;
    case eFS_ALREADY_EXISTS:
      return 183;
    default:
      return 1359;
  }
}

CSoundStreamFile::~CSoundStreamFile() { m_handle = 0; }

i32 CSoundStreamFile::Open(const char* path, u32* error) { return OpenPath(path, eFS_OPEN_READ, 5, 0, error); }

// Shared end of the opening methods. They have already found the file system, so it is not checked
// again. Members are set only after the info call succeeds, so a failure leaves the object closed.
i32 CSoundStreamFile::Adopt(u64 handle, u64 infoHandle, const u64* size, bool owned, u32* error) {
  CDX11System* system = FileSystemOwner();
  S_FILE_INFO info;
  const i32 result = system->FsGetInfo(infoHandle, &info);
  if (result != eFS_OK) {
    if (error) *error = SoundFileErrorFromFs(result);
    // An owned handle is held by nobody else and must be closed here; a borrowed one stays with
    // its owner.
    if (owned) system->FsCloseAndWait(handle);
    return eORSL_STR_FILE_OPEN_FAILED;
  }
  m_handle = handle;
  m_attached = owned ? 0 : 1;
  m_size = size ? *size : info.size;
  m_kind = KindFromDevice(info.deviceCode);
  return eORSL_STR_FILE_OK;
}

i32 CSoundStreamFile::OpenPath(const char* path, u32 mode, u32 priority, u64 extra, u32* error) {
  if (error) *error = 0;
  if (IsOpen()) return eORSL_STR_FILE_ALREADY_OPEN;
  if (!path) return eORSL_STR_FILE_BAD_ARGUMENT;
  CDX11System* system = FileSystemOwner();
  if (!system) return eORSL_STR_FILE_NO_FILE_SYSTEM;
  u64 handle = 0;
  const i32 result = system->FsOpen(path, mode, priority, &handle, extra, false);
  if (result != eFS_OK) {
    if (error) *error = SoundFileErrorFromFs(result);
    return eORSL_STR_FILE_OPEN_FAILED;
  }
  return Adopt(handle, handle, nullptr, true, error);
}

// The info is asked of the parent handle, so the region's size is passed along; without it m_size
// would be the parent's.
i32 CSoundStreamFile::OpenRegion(u64 parentHandle, u64 offset, u64 size, u32 mode, u32 priority, u32* error) {
  if (error) *error = 0;
  if (IsOpen()) return eORSL_STR_FILE_ALREADY_OPEN;
  CDX11System* system = FileSystemOwner();
  if (!system) return eORSL_STR_FILE_NO_FILE_SYSTEM;
  u64 handle = 0;
  const i32 result = system->FsOpenRange(parentHandle, offset, size, mode, priority, &handle);
  if (result != eFS_OK) {
    if (error) *error = SoundFileErrorFromFs(result);
    return eORSL_STR_FILE_OPEN_FAILED;
  }
  // The region's kind is its parent's.
  return Adopt(handle, parentHandle, &size, true, error);
}

i32 CSoundStreamFile::Attach(u64 handle, u32* error) {
  if (error) *error = 0;
  if (IsOpen()) return eORSL_STR_FILE_ALREADY_OPEN;
  if (!FileSystemOwner()) return eORSL_STR_FILE_NO_FILE_SYSTEM;
  return Adopt(handle, handle, nullptr, false, error);
}

i32 CSoundStreamFile::Close(u32* error) {
  if (error) *error = 0;
  // m_attached is not consulted: a borrowed handle is closed as well. CSoundStreamset::Destroy
  // leaves one open by not calling Close.
  if (m_handle != 0) {
    if (CDX11System* system = FileSystemOwner()) system->FsCloseAndWait(m_handle);
    m_handle = 0;
  }
  Forget();
  m_attached = 0;
  return eORSL_STR_FILE_OK;
}

i32 CSoundStreamFile::Read(void* buffer, u32 size, u64 offset, u32* error) {
  if (m_data || !IsOpen()) return COrslStrFile::Read(buffer, size, offset, error);
  if (error) *error = 0;
  if (!buffer) return eORSL_STR_FILE_BAD_ARGUMENT;
  if (size == 0) return eORSL_STR_FILE_OK;
  CDX11System* system = FileSystemOwner();
  if (!system) return eORSL_STR_FILE_NO_FILE_SYSTEM;
  i32 failure = eFS_OK;
  if (system->FsGetState(m_handle, &failure) == static_cast<i32>(eFS_STATE_FAILED)) {
    if (error) *error = SoundFileErrorFromFs(failure);
    return eORSL_STR_FILE_READ_FAILED;
  }
  // The reference keeps the file, and the set around a pack's file, alive during the read. After
  // Release the object may be gone, so the lines below use only locals and arguments.
  AddRef();
  u64 count = 0;
  const i32 result = system->FsReadAt(m_handle, offset, buffer, size, &count, false);
  Release();
  // A short count fails too, with *error left at 0 because the file system reported no failure.
  if (result == eFS_OK && count == size) return eORSL_STR_FILE_OK;
  if (error && result != eFS_OK) *error = SoundFileErrorFromFs(result);
  return eORSL_STR_FILE_READ_FAILED;
}

u32 CSoundStreamFile::GetReadState() {
  CDX11System* system = FileSystemOwner();
  if (m_handle == 0 || !system) return kOrslStrFileReadReady;
  switch (system->FsGetState(m_handle, nullptr)) {
    case eFS_STATE_CLOSED:
      return 0;
    case eFS_STATE_OPEN_PENDING:
    case eFS_STATE_CLOSE_PENDING:
    case eFS_STATE_READ_PENDING:
      return 1;
    case eFS_STATE_FAILED:
      return 3;
    case eFS_STATE_CANCEL_REQUESTED:
      return 4;
    default:
      return kOrslStrFileReadReady;
  }
}

i32 CSoundStreamFile::SetPriority(u32 level) {
  // Indexed by level, 0 to 4, so the range test must come before the lookup. Level 2 gives 5, the
  // priority Open uses.
  static constexpr u32 kEnginePriority[5] = {0, 4, 5, 6, 7};
  if (m_handle == 0) return eORSL_STR_FILE_REFUSED;
  CDX11System* system = FileSystemOwner();
  if (!system) return eORSL_STR_FILE_NO_FILE_SYSTEM;
  if (level > 4) return eORSL_STR_FILE_BAD_ARGUMENT;
  const i32 result = system->FsSetPriority(m_handle, kEnginePriority[level]);
  if (result == eFS_BAD_ARGUMENT) return eORSL_STR_FILE_BAD_ARGUMENT;
  return result == eFS_OK ? eORSL_STR_FILE_OK : eORSL_STR_FILE_REFUSED;
}

}  // namespace orgl
