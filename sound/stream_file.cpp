/*
 * Serves bytes from a caller's memory block or an operating-system file behind one set of calls.
 * m_kind is the shared state: closed means nothing is open, memory sends reads to a copy out of
 * m_data, and the other kinds read through m_file. Both path opens end in FinishOpen, which takes
 * over the handle and finds the size and drive kind. Closing clears all of this without looking at
 * the reference count.
 */
#include "sound/stream_file.h"

#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/text.h"

using plat::BOOL;
using plat::CreateFileA;
using plat::CreateFileW;
using plat::DRIVE_CDROM;
using plat::DRIVE_FIXED;
using plat::DWORD;
using plat::FILE_SHARE_READ;
using plat::GENERIC_READ;
using plat::GetDriveTypeW;
using plat::GetFullPathNameW;
using plat::GetLastError;
using plat::HANDLE;
using plat::INVALID_HANDLE_VALUE;
using plat::MAX_PATH;
using plat::OPEN_EXISTING;
using plat::UINT;
using plat::Utf8ToUtf16;
using plat::WCHAR;

COrslStrFile::~COrslStrFile() {
  if (m_file) CloseHandle(m_file);
  m_file = nullptr;
  Forget();
}

void COrslStrFile::Forget() {
  m_size = 0;
  m_data = nullptr;
  m_kind = eORSL_STR_FILE_CLOSED;
}

i32 COrslStrFile::OpenMemory(const void* data, u32 size, u32* error) {
  if (error) *error = 0;
  if (IsOpen()) return eORSL_STR_FILE_ALREADY_OPEN;
  if (!data) return eORSL_STR_FILE_BAD_ARGUMENT;
  m_size = size;
  m_data = static_cast<const u8*>(data);
  m_kind = eORSL_STR_FILE_MEMORY;
  return eORSL_STR_FILE_OK;
}

i32 COrslStrFile::OpenWide(const WCHAR* path, u32* error) {
  if (error) *error = 0;
  if (IsOpen()) return eORSL_STR_FILE_ALREADY_OPEN;
  if (!path) return eORSL_STR_FILE_BAD_ARGUMENT;
  return FinishOpen(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0), path, error);
}

i32 COrslStrFile::Open(const char* path, u32* error) {
  if (error) *error = 0;
  if (IsOpen()) return eORSL_STR_FILE_ALREADY_OPEN;
  if (!path) return eORSL_STR_FILE_BAD_ARGUMENT;
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  std::u16string wide;
  // The wide path serves only the drive lookup, so a failed conversion does not fail the open.
  if (file != INVALID_HANDLE_VALUE && !Utf8ToUtf16(path, &wide)) wide.clear();
  return FinishOpen(file, wide.c_str(), error);
}

i32 COrslStrFile::FinishOpen(HANDLE file, const WCHAR* widePath, u32* error) {
  if (error) *error = GetLastError();
  if (file == INVALID_HANDLE_VALUE) return eORSL_STR_FILE_OPEN_FAILED;
  i64 size = 0;
  if (!GetFileSizeEx(file, &size)) {
    // Read before CloseHandle, which could replace the last error.
    if (error) *error = GetLastError();
    CloseHandle(file);
    return eORSL_STR_FILE_OPEN_FAILED;
  }
  m_file = file;
  m_size = static_cast<u64>(size);
  m_kind = eORSL_STR_FILE_OTHER;
  // A path on a lettered drive ("X:\...") tells the drive's kind; network
  // paths and anything else stay "other".
  WCHAR full[MAX_PATH];
  const DWORD length = GetFullPathNameW(widePath, MAX_PATH, full);
  // GetFullPathNameW returns 0 on failure and the needed length when the buffer is too short; in
  // both cases `full` must not be read.
  if (length >= 3 && length < MAX_PATH && full[0] != u'\\' && full[1] == u':' && full[2] == u'\\') {
    const WCHAR root[4] = {full[0], full[1], full[2], 0};
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_FIXED) m_kind = eORSL_STR_FILE_FIXED_DISK;
    if (type == DRIVE_CDROM) m_kind = eORSL_STR_FILE_OPTICAL;
  }
  return eORSL_STR_FILE_OK;
}

i32 COrslStrFile::Close(u32* error) {
  if (error) *error = 0;
  if (m_file) {
    CloseHandle(m_file);
    if (error) *error = GetLastError();
    m_file = nullptr;
  }
  Forget();
  return eORSL_STR_FILE_OK;
}

i32 COrslStrFile::Read(void* buffer, u32 size, u64 offset, u32* error) {
  if (error) *error = 0;
  if (!IsOpen()) return eORSL_STR_FILE_NOT_OPEN;
  if (!buffer) return eORSL_STR_FILE_BAD_ARGUMENT;
  if (size == 0) return eORSL_STR_FILE_OK;
  if (m_kind == eORSL_STR_FILE_MEMORY) {
    if (!m_data) return eORSL_STR_FILE_NOT_OPEN;
    // Testing the offset first keeps the subtraction from wrapping. With 100 bytes, 10 at 90 fits,
    // while 11 at 90 fails because 11 > 10.
    if (offset > m_size || size > m_size - offset) return eORSL_STR_FILE_BAD_ARGUMENT;
    std::memcpy(buffer, m_data + offset, size);
    return eORSL_STR_FILE_OK;
  }
  DWORD read = 0;
  const BOOL ok = ReadFileAt(m_file, buffer, size, &read, offset);
  if (ok && read == size) return eORSL_STR_FILE_OK;
  // A short read that the system calls a success leaves the error word at 0.
  if (!ok && error) *error = GetLastError();
  return eORSL_STR_FILE_READ_FAILED;
}

const u8* COrslStrFile::GetPointer(u64 offset) {
  // An offset equal to the size is accepted and gives the end pointer, which must not be
  // dereferenced.
  if (m_kind != eORSL_STR_FILE_MEMORY || !m_data || offset > m_size) return nullptr;
  return m_data + offset;
}

i32 COrslStrFile::SetPriority(u32) { return eORSL_STR_FILE_NOT_SUPPORTED; }

void COrslStrFile::AddRef() {
  // fetch_add returns the count before the change, so when several threads add at once only the
  // one that saw 0 runs the hook.
  if (m_refs.fetch_add(1) == 0) OnFirstReference();
}

void COrslStrFile::Release() {
  if (m_refs.fetch_sub(1) == 1) OnLastRelease();
}
