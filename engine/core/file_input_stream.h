#pragma once
// An input stream over a file of the engine file system (through the system
// object), read synchronously.
#include "engine/core/stream.h"

namespace orgl {

class CSimpleFileInputStream : public IInputStream {
 public:
  CSimpleFileInputStream() = default;
  // Does not close the file: owners call Close first.
  ~CSimpleFileInputStream() override = default;

  // Closes any open file, then opens the path for reading (the read bit is
  // added to mode) at the given priority. The game opens its loose files with
  // mode 0 and priority 2.
  [[nodiscard]] bool Open(const char* path, u32 mode, u32 priority, u64 reserved);
  void Close() override;
  // Moves by up to count bytes (stopping at the end); 0 when the seek fails.
  u64 Skip(u64 count) override;
  u32 ReadByte(u8* out) override;
  // The bytes read (fewer at the end), or 0 when the read fails.
  u64 Read(void* buffer, u64 offset, u64 count) override;

  u64 GetHandle() const { return m_handle; }

 private:
  u64 m_handle = 0;  // 0: no file
};

}  // namespace orgl
