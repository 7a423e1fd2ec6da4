#pragma once
// Stream files: the source a stream reader pulls encoded sound from. The base
// class reads a block of memory or a file opened by path; the engine's
// subclass (sound_stream_file.h) reads through the engine file system.
// Readers only call the virtual operations, so every kind serves every
// player. A reference count (atomic) keeps a file open while a player reads
// from it; everything else belongs to the thread that owns the file.
#include <atomic>

#include "platform/types.h"

// Results of the stream-file family; the optional out error word receives a
// Windows error code.
enum E_ORSL_STR_FILE_RESULT : i32 {
  eORSL_STR_FILE_OK = 0,
  eORSL_STR_FILE_NOT_OPEN = -3,        // or a memory file without data
  eORSL_STR_FILE_NO_FILE_SYSTEM = -4,  // the engine has none
  eORSL_STR_FILE_BAD_ARGUMENT = -5,    // also a read past the end of a memory file
  eORSL_STR_FILE_REFUSED = -6,         // no engine handle, or the priority was refused
  eORSL_STR_FILE_ALREADY_OPEN = -8,
  eORSL_STR_FILE_OPEN_FAILED = -9,
  eORSL_STR_FILE_READ_FAILED = -10,  // also a short read
  eORSL_STR_FILE_NOT_SUPPORTED = -11,
};

enum E_ORSL_STR_FILE_KIND : u32 {
  eORSL_STR_FILE_CLOSED = 0,
  eORSL_STR_FILE_OPTICAL = 1,
  eORSL_STR_FILE_MEMORY = 2,
  eORSL_STR_FILE_FIXED_DISK = 3,
  eORSL_STR_FILE_OTHER = 5,
};

// Read states (GetReadState).
constexpr u32 kOrslStrFileReadReady = 2;

class COrslStrFile {
 public:
  COrslStrFile() = default;
  COrslStrFile(const COrslStrFile&) = delete;
  COrslStrFile& operator=(const COrslStrFile&) = delete;
  // Closes an operating-system handle; the memory is the caller's.
  virtual ~COrslStrFile();

  // The data stays the caller's and must outlive the file.
  virtual i32 OpenMemory(const void* data, u32 size, u32* error);
  // Opens for reading (sharing reads); the kind comes from the drive type.
  [[nodiscard]] virtual i32 OpenWide(const plat::WCHAR* path, u32* error);
  [[nodiscard]] virtual i32 Open(const char* path, u32* error);
  virtual i32 Close(u32* error);
  // Exactly `size` bytes at `offset`, or a failure; a closed file is
  // eORSL_STR_FILE_NOT_OPEN before any argument is looked at; 0 bytes succeed
  // without touching the buffer.
  virtual i32 Read(void* buffer, u32 size, u64 offset, u32* error);
  virtual u64 GetSize() { return m_size; }
  // The bytes of a memory file from `offset` (null for other files and
  // offsets past the end).
  virtual const u8* GetPointer(u64 offset);
  virtual u32 GetKind() { return m_kind; }
  virtual bool IsOpen() { return m_kind != eORSL_STR_FILE_CLOSED; }
  virtual bool IsReferenced() { return m_refs.load() > 0; }
  virtual bool IsMemory() { return m_kind == eORSL_STR_FILE_MEMORY; }
  virtual u32 GetReadState() { return kOrslStrFileReadReady; }
  // Kept for the family's shape: no file of it reads ahead or cancels.
  virtual bool IsReadingAhead() { return false; }
  virtual i32 SetPriority(u32 level);
  virtual i32 CancelReads() { return eORSL_STR_FILE_NOT_SUPPORTED; }
  // Called when the count goes from 0 to 1 and back to 0.
  virtual void OnFirstReference() {}
  virtual void OnLastRelease() {}

  void AddRef();
  void Release();

 protected:
  // Clears size, data and kind.
  void Forget();

  u64 m_size = 0;
  const u8* m_data = nullptr;
  u32 m_kind = eORSL_STR_FILE_CLOSED;
  plat::HANDLE m_file = nullptr;  // an operating-system file, or null
  std::atomic<i32> m_refs{0};

 private:
  i32 FinishOpen(plat::HANDLE file, const plat::WCHAR* widePath, u32* error);
};
