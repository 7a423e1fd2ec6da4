#pragma once
// The graph's reading side: a byte region of a source read through our own
// I/O context, and the demuxer and decoders opened over it under the
// whitelists. Apart from the graph so that the fuzz target reaches it.
#include <functional>

#include "platform/types.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;

namespace plat::video::detail {

// Reads [start, stop) of a source; positions the demuxer sees are relative
// to start. `read` answers the bytes read at an absolute offset (short only
// at the end of the source).
struct RegionReader {
  std::function<u32(u64 offset, void* buffer, u32 count)> read;
  u64 start = 0, stop = 0;
  u64 position = 0;  // relative to start
};

// A demuxer with its best video stream (and audio stream, or -1) and their
// decoders. Everything is freed by the destructor.
struct Demuxer {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoStream = -1, audioStream = -1;

  Demuxer() = default;
  ~Demuxer();
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;
};

// Opens the demuxer over the reader (which must outlive it): S_OK, or
// VFW_E_UNSUPPORTED_STREAM for a container or codec off the whitelists, a
// file without a usable video stream or a malformed one.
[[nodiscard]] HRESULT OpenDemuxer(RegionReader* reader, bool withAudio, Demuxer* out);

}  // namespace plat::video::detail
