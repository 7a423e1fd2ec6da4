/*
 * Refuses a file that is not open or too short at the offset, then shows the same 256 bytes to the
 * probes and constructs the first match in the caller's storage.
 */
#include "sound/stream_reader_choice.h"

#include <new>

COrslStrReaderBase* OrslOpenStreamReader(SOrslStrReaderStorage* storage, void* streamBuffer, u32 streamBufferSize,
                                         COrslStrFile* file, u64 offset) {
  if (!storage || !file || !file->IsOpen()) return nullptr;
  const u64 size = file->GetSize();
  // Testing the offset first keeps the unsigned subtraction from wrapping. A file of 296 bytes
  // passes at offset 40 and fails at 41.
  if (offset > size || size - offset < kOrslProbeBytes) return nullptr;
  // A file in memory is looked at in place, any other read once.
  u8 local[kOrslProbeBytes];
  const u8* bytes = file->IsMemory() ? file->GetPointer(offset) : local;
  if (!bytes || (!file->IsMemory() && file->Read(local, kOrslProbeBytes, offset, nullptr) != 0)) return nullptr;
  if (OrslVorbisProbe(bytes, kOrslProbeBytes)) return new (storage->bytes) COrslVorbisStrReader(streamBuffer, streamBufferSize);
  if (OrslWmaProbe(bytes, kOrslProbeBytes)) return new (storage->bytes) COrslWmaStrReader(streamBuffer, streamBufferSize);
  if (OrslWavProbe(bytes, kOrslProbeBytes)) return new (storage->bytes) COrslWavStrReader(streamBuffer, streamBufferSize);
  return nullptr;
}
