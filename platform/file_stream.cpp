// Buffered streams over the file handles of file.cpp.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/file.h"

namespace plat {

// One buffer serves reading or writing, never both at once: mode tells which, and Settle empties
// it before the other use begins. The caller's offset is kept in position, because transfers name
// their offset explicitly. While bytes wait to be written, position equals bufferStart + filled;
// while reading, it lies between bufferStart and bufferStart + filled.
struct FILE {
  enum class Mode { Idle, Reading, Writing };

  HANDLE handle = nullptr;
  bool canRead = false;
  bool canWrite = false;
  bool append = false;
  bool error = false;
  bool eof = false;
  Mode mode = Mode::Idle;
  u64 position = 0;     // of the caller, in the file
  u64 bufferStart = 0;  // file offset of buffer[0]
  size_t filled = 0;    // reading: bytes read ahead; writing: bytes waiting
  u8 buffer[64 * 1024];
};

namespace {

constexpr size_t kBufferSize = sizeof(FILE::buffer);

// Writes the waiting bytes; the stream stays in writing mode.
bool WriteOut(FILE* f) {
  size_t done = 0;
  while (done < f->filled) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(f->filled - done, 1u << 30));
    const BOOL ok = WriteFileAt(f->handle, f->buffer + done, chunk, &n, f->bufferStart + done);
    // Counted before ok is looked at, so a partly failed write still moves position past what
    // arrived: from offset 100, 40 of 60 bytes written leave it at 140.
    done += n;
    if (!ok) {
      // What did not reach the file is dropped, as the C library does.
      f->error = true;
      f->filled = 0;
      f->position = f->bufferStart + done;
      return false;
    }
  }
  f->filled = 0;
  return true;
}

// Leaves reading or writing mode: waiting bytes go out, read-ahead is dropped.
bool Settle(FILE* f) {
  const bool ok = f->mode != FILE::Mode::Writing || WriteOut(f);
  f->mode = FILE::Mode::Idle;
  // Dropping read-ahead loses nothing, as position counts only the bytes the caller has taken.
  f->filled = 0;
  return ok;
}

// Whether a transfer of count items of size bytes may start; one the stream's
// mode does not allow is an error.
bool CanMove(FILE* f, size_t size, size_t count, bool allowed) {
  // A zero size or count sets no error, and stopping here keeps the divisions by size below from
  // dividing by zero.
  if (!f || !size || !count) return false;
  if (!allowed || count > SIZE_MAX / size) {
    f->error = true;
    return false;
  }
  return true;
}

// The first letter picks the disposition and the basic access; after it +, b and t may follow in
// any order, so r+b and rb+ are alike, and b and t change nothing. On refusal f may be partly
// filled in, and _wfopen deletes it.
bool ParseMode(std::u16string_view mode, FILE* f, DWORD* disposition) {
  if (mode.empty()) return false;
  switch (mode[0]) {
    case u'r': *disposition = OPEN_EXISTING; f->canRead = true; break;
    case u'w': *disposition = CREATE_ALWAYS; f->canWrite = true; break;
    case u'a': *disposition = OPEN_ALWAYS; f->canWrite = true; f->append = true; break;
    default: return false;
  }
  for (char16_t c : mode.substr(1)) {
    if (c == u'+') {
      f->canRead = f->canWrite = true;
    } else if (c != u'b' && c != u't') {
      return false;
    }
  }
  return true;
}

}  // namespace

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  auto* f = new (std::nothrow) FILE();
  if (!f) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD disposition = 0;
  if (!path || !mode || !ParseMode(mode, f, &disposition)) {
    delete f;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD access = (f->canRead ? GENERIC_READ : 0) | (f->canWrite ? GENERIC_WRITE : 0);
  f->handle = CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition, FILE_ATTRIBUTE_NORMAL);
  if (f->handle == INVALID_HANDLE_VALUE) {
    delete f;
    return nullptr;
  }
  return f;
}

// Copies from the buffer, refills it or reads directly until the request is met, a read fails or a
// read yields nothing. A short read alone is not the end: with 10 bytes left and 20 wanted, one
// refill gives 10 and the next gives 0, which sets eof.
size_t fread(void* buffer, size_t size, size_t count, FILE* f) {
  if (!CanMove(f, size, count, f && f->canRead)) return 0;
  if (f->mode != FILE::Mode::Reading) {
    if (!Settle(f)) return 0;
    f->mode = FILE::Mode::Reading;
    f->bufferStart = f->position;
  }
  u8* out = static_cast<u8*>(buffer);
  const size_t wanted = size * count;
  size_t done = 0;
  while (done < wanted) {
    const u64 offset = f->position - f->bufferStart;
    if (offset < f->filled) {
      const size_t n = std::min<size_t>(wanted - done, f->filled - offset);
      std::memcpy(out + done, f->buffer + offset, n);
      done += n;
      f->position += n;
      continue;
    }
    // Large reads go straight to the caller; small ones refill the buffer.
    const size_t left = wanted - done;
    const bool direct = left >= kBufferSize;
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(direct ? std::min<size_t>(left, 1u << 30) : kBufferSize);
    const BOOL ok = ReadFileAt(f->handle, direct ? out + done : f->buffer, chunk, &n, f->position);
    if (direct) {
      done += n;
      f->position += n;
      f->bufferStart = f->position;
      f->filled = 0;
    } else {
      f->bufferStart = f->position;
      f->filled = n;
    }
    if (!ok) {
      f->error = true;
      break;
    }
    if (n == 0) {
      f->eof = true;
      break;
    }
  }
  // A cut last item is not counted, though its bytes were delivered and position has passed them:
  // 3 bytes at size 2 return 1.
  return done / size;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
  if (!CanMove(f, size, count, f && f->canWrite)) return 0;
  if (f->mode != FILE::Mode::Writing) {
    if (!Settle(f)) return 0;
    // The end is looked up only when writing starts. A seek leaves writing mode through Settle, so
    // the next write looks again and still appends.
    if (f->append) {
      i64 end = 0;
      if (!GetFileSizeEx(f->handle, &end)) {
        f->error = true;
        return 0;
      }
      f->position = static_cast<u64>(end);
    }
    f->mode = FILE::Mode::Writing;
    f->bufferStart = f->position;
  }
  const u8* in = static_cast<const u8*>(data);
  const size_t total = size * count;
  size_t done = 0;
  while (done < total) {
    if (f->filled == kBufferSize && !WriteOut(f)) return done / size;
    // WriteOut leaves bufferStart at the old batch. After 3 bytes written at offset 0 and flushed,
    // it must become 3 or the next batch would overwrite them.
    if (f->filled == 0) f->bufferStart = f->position;
    const size_t n = std::min(total - done, kBufferSize - f->filled);
    std::memcpy(f->buffer + f->filled, in + done, n);
    f->filled += n;
    f->position += n;
    done += n;
  }
  return done / size;
}

int fflush(FILE* f) {
  if (!f) return EOF;
  if (f->mode == FILE::Mode::Writing && !WriteOut(f)) return EOF;
  return 0;
}

// The handle is closed and the stream freed even when the last write fails, so f must not be used
// after either result.
int fclose(FILE* f) {
  if (!f) return EOF;
  const bool flushed = Settle(f);
  const bool closed = CloseHandle(f->handle) != 0;
  delete f;
  return flushed && closed ? 0 : EOF;
}

int feof(FILE* f) { return f && f->eof ? 1 : 0; }

int ferror(FILE* f) { return f && f->error ? 1 : 0; }

void clearerr(FILE* f) {
  if (f) f->error = f->eof = false;
}

// Waiting bytes go out first, so that SEEK_END measures a file that includes them. A refused seek
// leaves position alone, but the buffer has already been emptied by then.
int _fseeki64(FILE* f, i64 offset, int origin) {
  if (!f || !Settle(f)) return -1;
  i64 base = 0;
  if (origin == SEEK_CUR) {
    base = static_cast<i64>(f->position);
  } else if (origin == SEEK_END) {
    if (!GetFileSizeEx(f->handle, &base)) return -1;
  } else if (origin != SEEK_SET) {
    return -1;
  }
  i64 target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  f->position = static_cast<u64>(target);
  f->eof = false;
  return 0;
}

i64 _ftelli64(FILE* f) { return f ? static_cast<i64>(f->position) : -1; }

// Bytes still waiting in the buffer are not in the file yet, so call fflush before working on the
// handle directly.
HANDLE GetStreamFileHandle(FILE* f) { return f ? f->handle : INVALID_HANDLE_VALUE; }

}  // namespace plat
