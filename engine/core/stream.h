#pragma once
// Byte streams every loader reads through (files, memory, inflating
// streams), and their output counterparts.
#include "platform/types.h"

namespace orgl {

class IInputStream {
 public:
  virtual ~IInputStream() = default;
  virtual void Close() {}
  // Bytes actually skipped; stops at the end or at a failed read.
  virtual u64 Skip(u64 count);
  // 1 when a byte was read, 0 at the end or on failure (out untouched).
  virtual u32 ReadByte(u8* out) = 0;
  // Into buffer + offset; returns the bytes read (short at the end).
  virtual u64 Read(void* buffer, u64 offset, u64 count);
};

class IOutputStream {
 public:
  virtual ~IOutputStream() = default;
  virtual void Close() {}
  // 1 when written, 0 when there is no room or on failure.
  virtual u32 WriteByte(u8 value) = 0;
  // From buffer + offset; returns the bytes written.
  virtual u64 Write(const void* buffer, u64 offset, u64 count);
};

class CByteArrayInputStream : public IInputStream {
 public:
  CByteArrayInputStream() = default;
  // False for null data, leaving the stream as it was.
  bool Open(const void* data, u64 offset, u64 size);
  void Close() override;
  u64 Skip(u64 count) override;
  u32 ReadByte(u8* out) override;
  u64 Read(void* buffer, u64 offset, u64 count) override;

  u64 GetPosition() const { return m_position; }
  u64 GetSize() const { return m_size; }
  const u8* GetData() const { return m_data; }

 private:
  const u8* m_data = nullptr;
  u64 m_size = 0;
  u64 m_position = 0;
};

class CByteArrayOutputStream : public IOutputStream {
 public:
  CByteArrayOutputStream() = default;
  bool Open(void* buffer, u64 offset, u64 capacity);
  void Close() override;
  u32 WriteByte(u8 value) override;
  u64 Write(const void* buffer, u64 offset, u64 count) override;

  // The number of bytes written so far.
  u64 GetPosition() const { return m_position; }

 private:
  u8* m_buffer = nullptr;
  u64 m_capacity = 0;
  u64 m_position = 0;
};

}  // namespace orgl
