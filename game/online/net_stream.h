#pragma once
// The byte stream every online message is written into and read out of:
// bounded by its buffer, 16- and 32-bit values in network byte order, and
// one mode that doubles as its error state. A read or write that does not
// fit, or that does not match the mode, turns the stream to kNetStreamFailed
// for good; callers test the mode after a series of calls.
#include "platform/types.h"

enum : i32 { kNetStreamWrite = 0, kNetStreamRead = 1, kNetStreamFailed = -1 };

class NetStream {
 public:
  // Over `buffer`; a null buffer is allocated (length bytes) from the
  // layer's heap and owned. Without a buffer the stream starts failed.
  NetStream(i32 mode, i32 length, u8* buffer);
  // A read stream over bytes the caller keeps.
  static NetStream ForReading(const u8* bytes, i32 length);
  virtual ~NetStream();
  NetStream(NetStream&& other) noexcept;
  NetStream(const NetStream&) = delete;
  NetStream& operator=(const NetStream&) = delete;
  NetStream& operator=(NetStream&&) = delete;

  // Frees an owned buffer now; the stream fails from then on.
  void Release();

  NetStream& ReadU8(u8* out);
  NetStream& ReadU16(u16* out);
  NetStream& ReadU32(u32* out);
  NetStream& ReadBlock16(void* out) { return ReadBlock(out, 16); }
  NetStream& ReadBlock24(void* out) { return ReadBlock(out, 24); }
  NetStream& ReadBlock116(void* out) { return ReadBlock(out, 116); }
  NetStream& ReadBlock468(void* out) { return ReadBlock(out, 468); }

  NetStream& WriteU8(u8 value);
  NetStream& WriteU16(u16 value);
  NetStream& WriteU32(u32 value);
  NetStream& WriteF32(f32 value);
  NetStream& WriteBlock16(const void* in) { return WriteBlock(in, 16); }
  NetStream& WriteBlock24(const void* in) { return WriteBlock(in, 24); }
  NetStream& WriteBlock116(const void* in) { return WriteBlock(in, 116); }
  NetStream& WriteBlock468(const void* in) { return WriteBlock(in, 468); }

  // Reads or writes the field by the stream's mode (the message
  // serialisers' one body for both directions).
  NetStream& Field(u8& v) { return mode == kNetStreamRead ? ReadU8(&v) : WriteU8(v); }
  NetStream& Field(i8& v);
  NetStream& Field(u16& v) { return mode == kNetStreamRead ? ReadU16(&v) : WriteU16(v); }
  NetStream& Field(u32& v) { return mode == kNetStreamRead ? ReadU32(&v) : WriteU32(v); }
  NetStream& Field(i32& v);
  NetStream& Field(f32& v);
  NetStream& Block(void* block, u32 size) {
    return mode == kNetStreamRead ? ReadBlock(block, size) : WriteBlock(block, size);
  }

  bool Failed() const { return mode == kNetStreamFailed; }

  u8* buffer;
  i32 mode;
  i32 length;
  i32 position = 0;
  u32 ownsBuffer = 0;

 private:
  // The n bytes at the position for this mode, advancing past them; null
  // (and the stream failed) when they do not fit or the mode differs.
  u8* Take(i32 wanted, u32 n);
  NetStream& ReadBlock(void* out, u32 n);
  NetStream& WriteBlock(const void* in, u32 n);
};
