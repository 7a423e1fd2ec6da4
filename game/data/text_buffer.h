#pragma once
// Writers into a caller's text buffer of a given size: they always leave it
// zero-terminated (when it has room for anything) and cut what does not fit.
#include <cstring>

#include "platform/types.h"

// Appends at most `length` bytes of `text` to the terminated string in out.
inline void AppendText(char* out, u32 outSize, const char* text, std::size_t length) {
  if (!out || outSize == 0) return;
  const std::size_t used = strnlen(out, outSize - 1);
  const std::size_t room = outSize - 1 - used;
  const std::size_t n = strnlen(text, length < room ? length : room);
  std::memcpy(out + used, text, n);
  out[used + n] = 0;
}

inline void AppendText(char* out, u32 outSize, const char* text) { AppendText(out, outSize, text, outSize); }

inline void WriteText(char* out, u32 outSize, const char* text, std::size_t length) {
  if (!out || outSize == 0) return;
  out[0] = 0;
  AppendText(out, outSize, text, length);
}

inline void WriteText(char* out, u32 outSize, const char* text) { WriteText(out, outSize, text, outSize); }
