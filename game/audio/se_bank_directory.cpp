/*
 * Reads one bank's 16-byte directory entry and gives two byte ranges, failing if either is empty
 * or reaches past the end of the file.
 */
#include "game/audio/se_bank_directory.h"

#include "engine/core/byte_order.h"

namespace {

bool Blob(u64 unit, u32 offsetUnits, u32 size, u64 fileSize, S_SE_BANK_BLOB* out) {
  const u64 offset = unit * offsetUnits;  // both below 2^32: no overflow
  // Comparing with fileSize - offset avoids a sum that could overflow.
  if (size == 0 || offset > fileSize || size > fileSize - offset) return false;
  *out = {offset, size};
  return true;
}

}  // namespace

bool GetSeBankBlobs(const u8* head, u64 fileSize, u32 bank, S_SE_BANK_BLOB* header, S_SE_BANK_BLOB* data) {
  if (!head || bank >= 449) return false;
  const u64 unit = orgl::LoadLe32(head + 8);
  // For the last bank, 448, the entry starts at 7184, so head must hold 7200 bytes.
  const u8* entry = head + 16 + 16 * bank;
  return Blob(unit, orgl::LoadLe32(entry), orgl::LoadLe32(entry + 4), fileSize, header) &&
         Blob(unit, orgl::LoadLe32(entry + 8), orgl::LoadLe32(entry + 12), fileSize, data);
}
