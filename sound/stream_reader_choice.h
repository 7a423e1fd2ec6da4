#pragma once
// The reader choice: the stream's first 256 bytes decide which reader plays
// it (Vorbis, then xWMA, then WAV).
#include <algorithm>
#include <cstddef>

#include "sound/stream_reader.h"
#include "sound/vorbis_reader.h"
#include "sound/wav_reader.h"
#include "sound/wma_reader.h"

constexpr u32 kOrslProbeBytes = 256;

// Room for any one reader; the holder of the streaming voice keeps one.
struct SOrslStrReaderStorage {
  alignas(std::max_align_t) u8 bytes[std::max({sizeof(COrslWavStrReader), sizeof(COrslVorbisStrReader),
                                               sizeof(COrslWmaStrReader)})];
};

// Constructs the fitting reader in `storage` with the stream buffer (not yet
// opened: the caller opens it with the same file and offset). Null when no
// reader fits, or when the file cannot deliver 256 bytes at the offset. The
// caller destroys the reader in place.
COrslStrReaderBase* OrslOpenStreamReader(SOrslStrReaderStorage* storage, void* streamBuffer, u32 streamBufferSize,
                                         COrslStrFile* file, u64 offset);
