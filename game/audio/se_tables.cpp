/*
 * Turns sound effect ids into banks, sounds, categories, ranges and ambience replacements, by
 * lookups in constant tables and plain arithmetic. Ids 0-602 go through kFixedRows, while ids from
 * 603 up are computed from equal blocks of 30, one block per character bank. GroupSeId runs that
 * arithmetic the other way, from a group to an id. The category, listing and range queries share
 * the InRanges helper and its inclusive ranges. Nothing here keeps mutable state, so the functions
 * can be called in any order.
 */
#include "game/audio/se_tables.h"

#include <algorithm>
#include <iterator>

#include "game/data/battle_clock.h"

namespace se {

// The rows join end to end: each firstId is the previous firstId plus count, and the last row ends
// at 542 + 61 = 603, where character ids begin. Changing one count means moving the later rows
// too.
const S_FIXED_ROW kFixedRows[kFixedRowCount] = {
    {0, 0, 0, 53},   {0, 1, 53, 3},   {0, 2, 56, 17},  {0, 3, 73, 10},  {1, 0, 83, 21},
    {1, 1, 104, 33}, {1, 2, 137, 35}, {1, 3, 172, 7},  {1, 4, 179, 18}, {1, 5, 197, 47},
    {1, 6, 244, 119}, {1, 7, 363, 30}, {1, 8, 393, 22}, {2, 0, 415, 23}, {2, 1, 438, 9},
    {2, 2, 447, 9},  {3, 0, 456, 22}, {3, 1, 478, 22}, {3, 2, 500, 42}, {4, 0, 542, 61},
};

i32 FixedRowOfId(u32 id) {
  for (u32 r = 0; r < kFixedRowCount; ++r) {
    // The end is exclusive: id 455 falls in row 15, which holds 447 up to but not including 456.
    if (id >= kFixedRows[r].firstId && id < u32{kFixedRows[r].firstId} + kFixedRows[r].count) return static_cast<i32>(r);
  }
  return -1;
}

u32 IdFromFixedRows(u32 kind, u32 slot, u32 index) {
  for (const S_FIXED_ROW& row : kFixedRows) {
    // The index is not compared with the row's count: (0, 1, 2) gives 55, while (0, 1, 3) gives
    // 56, the first id of the next row.
    if (row.kind == kind && row.slot == slot) return row.firstId + index;
  }
  return index;
}

u32 CharacterBankOfId(u32 id) {
  // Expects an id of at least 603. Id 5373 divides to 159, one more than the last bank number, so
  // the minimum holds it at 158, bank 448.
  return kFirstCharacterBank + std::min((id - kFirstCharacterSeId) / kCharacterBankSounds, kCharacterBankCount - 1);
}

u32 CharacterSoundOfId(u32 id) {
  // Because of that clamp the result can pass 29: id 5373 is sound 30 of bank 448.
  return id - (kFirstCharacterSeId + kCharacterBankSounds * (CharacterBankOfId(id) - kFirstCharacterBank));
}

u32 KindOfCharacterBank(u32 bank) {
  if (bank >= 290 && bank <= 369) return 5;
  if ((bank >= 370 && bank <= 428) || (bank >= 444 && bank <= 447)) return 6;
  return 7;
}

namespace {

struct S_RANGE {
  u16 first, last;
};

bool InRanges(u32 id, const S_RANGE* ranges, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (id >= ranges[i].first && id <= ranges[i].last) return true;
  }
  return false;
}

// Takes the length from the array type, so a table can gain rows without a count to update.
template <size_t N>
bool InRanges(u32 id, const S_RANGE (&ranges)[N]) {
  return InRanges(id, ranges, N);
}

// Five of these ids also lie within kCategory1's 83-178, so this table has to be searched first.
constexpr S_RANGE kCategory4[] = {{110, 110}, {130, 130}, {136, 136}, {161, 161}, {164, 164}, {451, 451}};
constexpr S_RANGE kCategory1[] = {{20, 20}, {83, 178}, {197, 403}};
constexpr S_RANGE kCategory2[] = {{456, 477}, {483, 488}, {500, 514}};
constexpr S_RANGE kListed[] = {{19, 20},   {41, 41},   {67, 68},   {155, 155}, {179, 179}, {219, 219},
                               {222, 223}, {225, 225}, {430, 430}, {442, 442}, {456, 472}, {474, 475},
                               {478, 487}, {492, 496}, {499, 499}, {511, 513}, {542, 553}, {579, 579}};
constexpr S_RANGE kWideRange[] = {{130, 130}, {136, 136}, {161, 161}, {438, 443}, {446, 446}};

// [set][band][sound index]: the new index of ids 500-541, -1 to keep it.
constexpr i8 kAmbience[4][3][42] = {
    {{-1, -1, 0, 1, 1, 0, 1, 0, -1, 15, 15, 15, -1, 15, 15, -1, -1, 16, 16, 16, 16,
      16, 16, 16, 16, 16, 16, 16, -1, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, -1, -1},
     {7, 7, 7, 7, 7, 7, 7, -1, -1, -1, 15, 15, -1, 15, 15, -1, 17, -1, 17, 17, 17,
      17, 17, 17, 17, 17, 17, 17, 29, -1, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, -1, -1},
     {4, 4, 4, 4, -1, 4, 4, 4, 15, -1, 15, 15, -1, 15, 15, -1, 18, 18, -1, 18, 18,
      18, 18, 18, 18, 18, 18, 18, 30, 30, -1, 30, 30, 30, 30, 30, 30, 30, 30, 30, 15, -1}},
    {{2, 3, -1, -1, 3, 2, 3, 2, -1, 15, 15, -1, -1, 11, 15, -1, 19, 19, 19, -1, 19,
      19, 19, 19, 19, 19, 19, 19, 31, 31, 31, -1, 31, 31, 31, 31, 31, 31, 31, 31, -1, -1},
     {7, 7, 7, 7, 7, 7, 7, -1, -1, -1, -1, -1, -1, 11, 10, -1, 20, 20, 20, 20, -1,
      20, 20, 20, 20, 20, 20, 20, 32, 32, 32, 32, -1, 32, 32, 32, 32, 32, 32, 32, -1, -1},
     {4, 4, 4, 4, -1, 4, 4, 4, 15, -1, -1, 15, -1, 15, 10, -1, 21, 21, 21, 21, 21,
      -1, 21, 21, 21, 21, 21, 21, 33, 33, 33, 33, 33, -1, 33, 33, 33, 33, 33, 33, 15, -1}},
    {{5, 6, 5, 6, 5, -1, -1, 5, -1, 15, 15, 15, -1, 15, 15, -1, 22, 22, 22, 22, 22,
      22, -1, 22, 22, 22, 22, 22, 34, 34, 34, 34, 34, 34, -1, 34, 34, 34, 34, 34, -1, -1},
     {7, 7, 7, 7, 7, 7, 7, -1, -1, -1, 14, 13, -1, -1, -1, -1, 23, 23, 23, 23, 23,
      23, 23, -1, 23, 23, 23, 23, 35, 35, 35, 35, 35, 35, 35, -1, 35, 35, 35, 35, -1, -1},
     {4, 4, 4, 4, -1, 4, 4, 4, 15, -1, 14, 13, -1, -1, -1, -1, 24, 24, 24, 24, 24,
      24, 24, 24, -1, 24, 24, 24, 36, 36, 36, 36, 36, 36, 36, 36, -1, 36, 36, 36, 15, -1}},
    {{5, 6, 5, 6, 6, 5, 6, 6, -1, 15, 15, 15, -1, 15, 15, -1, 25, 25, 25, 25, 25,
      25, 25, 25, 25, -1, 25, 25, 37, 37, 37, 37, 37, 37, 37, 37, 37, -1, 37, 37, -1, -1},
     {7, 7, 7, 7, 7, 7, 7, -1, -1, -1, 15, 15, -1, 15, 15, -1, 26, 26, 26, 26, 26,
      26, 26, 26, 26, 26, -1, 26, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, -1, 38, -1, -1},
     {4, 4, 4, 4, -1, 4, 4, 4, 15, -1, 15, 15, -1, 15, 15, -1, 27, 27, 27, 27, 27,
      27, 27, 27, 27, 27, 27, -1, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, -1, 15, -1}},
};

}  // namespace

u32 SeCategoryOf(u32 id) {
  if (InRanges(id, kCategory4)) return 4;
  if (InRanges(id, kCategory1)) return 1;
  if (InRanges(id, kCategory2)) return 2;
  if (id >= 478 && id <= 482) return 6;
  // Character sounds are classed by their place in the block of 30: 608 has remainder 5 and gets
  // 0, 609 has remainder 6 and gets 1. Id 5373 has remainder 0 here, although CharacterSoundOfId
  // calls it 30.
  if (id >= kFirstCharacterSeId && id <= kMaxSeId) {
    switch ((id - kFirstCharacterSeId) % kCharacterBankSounds) {
      case 5: case 7: case 8: case 11: case 27: case 28: case 29:
        return 0;
      default:
        return 1;
    }
  }
  return 0;
}

bool IsListedSeId(u32 id) { return InRanges(id, kListed); }

u32 GroupSeId(u32 group, u32 index, u32 variant) {
  u32 bank;
  // Groups 59-66 have one bank for both variants, 349-356.
  if (group >= 59 && group <= 66) {
    bank = group + 290;
  } else if (variant == 0) {
    bank = group >= 59 ? group + 362 : group + 370;
  } else {
    // Groups 82-85 land on banks 366-369, which KindOfCharacterBank puts in kind 5; adding 290
    // would give 372-375, which are kind 6.
    bank = group >= 82 && group <= 85 ? group + 284 : group + 290;
  }
  return kFirstCharacterSeId + kCharacterBankSounds * (bank - kFirstCharacterBank) + index;
}

// These are the squares of 5000 and 2500, to be compared with a squared distance without taking a
// root.
f32 AudibleRangeSquared(u32 id) { return InRanges(id, kWideRange) ? 2.5e7f : 6.25e6f; }

i32 AmbienceExchange(i32 set, u32 band, u32 index) {
  if (set < 0 || set > 3 || band > 2 || index >= 42) return -1;
  // Both the index and the result count from id 500: set 0, band 0, index 2 gives 0, so id 502
  // becomes 500.
  return kAmbience[set][band][index];
}

u32 AmbienceTimeBand(u32 period) {
  // Period 9 is tested first, so it stays band 1 whatever IsNightHour says of it.
  if (period == 9) return 1;
  return IsNightHour(period) ? 2 : 0;
}

// Values are matched to the members of SOrslReverbEnvironment by position, and a row's place is
// its preset number.
const SOrslReverbEnvironment kReverbPresets[kReverbPresetCount] = {
    {-1000.0f, -600.0f, 1.5f, 0.83f, -1600.0f, 0.019f, -1000.0f, 0.039f, 100.0f, 100.0f, 5000.0f},
    {-1200.0f, -1500.0f, 2.0f, 0.5f, -900.0f, 0.179f, -2400.0f, 0.1f, 21.0f, 100.0f, 5000.0f},
    {-1000.0f, -100.0f, 1.49f, 0.83f, -2602.0f, 0.007f, 200.0f, 0.011f, 100.0f, 100.0f, 5000.0f},
};
const SOrslReverbEnvironment kReverbOff = {-10000.0f, 0.0f,    1.0f,   0.5f,   -10000.0f, 0.02f,
                                           -10000.0f, 0.04f,   100.0f, 100.0f, 5000.0f};

}  // namespace se
