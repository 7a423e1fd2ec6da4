#pragma once
// The save files' format: a 4-byte header (the checksum of the plain
// payload, then the scramble's seed) before the scrambled payload. A save
// file's payload is the slot header, the save block and spare bytes; the
// system-data file's is the system data and spare bytes.
#include "platform/types.h"

constexpr u32 kSaveFileHeaderSize = 4;
constexpr u32 kSaveFileSize = 2662660;
constexpr u32 kSystemFileSize = 4100;
constexpr u32 kSavePayloadSize = kSaveFileSize - kSaveFileHeaderSize;
constexpr u32 kSystemPayloadSize = kSystemFileSize - kSaveFileHeaderSize;
constexpr u32 kSlotHeaderSize = 256;
// The save block's place in a save file.
constexpr u32 kSaveBlockFileOffset = kSaveFileHeaderSize + kSlotHeaderSize;

// The scramble's keystream steps state = state x multiplier + increment
// (mod 2^32); these are this program's own, so files of other builds do not
// read here.
constexpr u32 kScrambleMultiplier = 0x2E1B4A65u;
constexpr u32 kScrambleIncrement = 0x7A3D9B1Bu;

// The sum of the length / 2 little-endian u16 words (an odd last byte is left out).
u16 SaveChecksum16(const u8* data, u64 length);

// XORs each whole little-endian u32 word with the keystream state after
// three more steps, and each byte of a shorter tail with the low byte of the
// last state. Its own inverse.
void ScrambleSaveBytes(u8* data, u64 length, u16 seed);

// Stores the payload's checksum and the seed and scrambles the payload; 0
// (untouched) unless size is kSaveFileSize or kSystemFileSize.
u32 EncodeSaveData(u8* image, u64 size, u16 seed);
// Unscrambles in place; true when the plain payload's checksum is the stored
// one. False at once (untouched) for any other size than the two.
bool DecodeSaveData(u8* image, u64 size);
