#pragma once
// The engine's stream file: a file, or a region of an open file, read
// through the engine file system (engine/core/file_system.h, reached through
// the system object g_pSystem); memory files as the base class.
#include "sound/stream_file.h"

namespace orgl {

// An engine file-system code as a Windows error code: 0 -> 0, -1 -> 160
// (bad arguments), -5 -> 4 (too many open files), -24 -> 18 (no more files),
// -26 -> 2 (file not found), -34 -> 183 (already exists), else 1359
// (internal error).
u32 SoundFileErrorFromFs(i32 code);

class CSoundStreamFile : public COrslStrFile {
 public:
  CSoundStreamFile() = default;
  // Forgets the engine handle without closing it: owners close first.
  ~CSoundStreamFile() override;

  // OpenPath(path, read, priority 5, 0).
  [[nodiscard]] i32 Open(const char* path, u32* error) override;
  // Closes the engine handle (waiting for reads in flight) unless none.
  i32 Close(u32* error) override;
  // Memory files as the base; an engine file holds a reference for the read.
  i32 Read(void* buffer, u32 size, u64 offset, u32* error) override;
  bool IsOpen() override { return m_data != nullptr || m_handle != 0; }
  // The engine file's request state: 0 closed, 1 an operation pending, 2
  // ready (also without a handle or file system), 3 failed, 4 cancelling.
  u32 GetReadState() override;
  // Levels 0-4 become engine priorities 0, 4, 5, 6, 7.
  i32 SetPriority(u32 level) override;

  // A view of `size` bytes at `offset` of an open engine file.
  [[nodiscard]] virtual i32 OpenRegion(u64 parentHandle, u64 offset, u64 size, u32 mode, u32 priority, u32* error);
  [[nodiscard]] virtual i32 OpenPath(const char* path, u32 mode, u32 priority, u64 extra, u32* error);

  // Takes an open engine handle that stays its owner's: the stream set that
  // hands it in only forgets it (IsAttached) instead of closing it.
  i32 Attach(u64 handle, u32* error);
  u64 GetHandle() const { return m_handle; }
  bool IsAttached() const { return m_attached != 0; }

 protected:
  u64 m_handle = 0;
  u8 m_attached = 0;

 private:
  // Keeps an open engine handle, with the size (given, or the file's) and
  // the kind of the file `infoHandle` names; an owned handle that tells
  // nothing is closed again.
  i32 Adopt(u64 handle, u64 infoHandle, const u64* size, bool owned, u32* error);
};

}  // namespace orgl
