#pragma once
// The sound bank directory: archive file 14968 holds all 449 banks, each a
// "_HBW" header container and a "_DBW" data container, and begins with a
// table of where they lie:
//   offset 8: u32 unit (the offsets below count in units of this many bytes)
//   offset 16: 449 entries of {u32 header offset, u32 header size, u32 data
//              offset, u32 data size}, by bank number.
#include "platform/types.h"

constexpr u32 kSeBankFileId = 14968;
constexpr u32 kSeBankDirectorySize = 16 + 449 * 16;  // the head the manager keeps

struct S_SE_BANK_BLOB {
  u64 offset;  // bytes from the start of the file
  u32 size;
};

// Bank `bank`'s two blobs from a directory head of kSeBankDirectorySize
// bytes, for a file of `fileSize` bytes; false for a bank past 448, an empty
// blob, or one that does not lie inside the file (offsets times the unit are
// taken in 64 bits).
[[nodiscard]] bool GetSeBankBlobs(const u8* head, u64 fileSize, u32 bank, S_SE_BANK_BLOB* header,
                                  S_SE_BANK_BLOB* data);
