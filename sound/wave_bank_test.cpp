// Wave banks: what the writer writes reads back, the whole-bank check
// refuses truncated and mis-pointing banks (each in a block of its exact
// size, so a read past it is caught), and the formats and routes.
#include "sound/wave_bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "sound/orsl.h"
#include "tools/fixtures/wave_bank.h"

namespace {

using talv::fixtures::WaveBank;
using talv::fixtures::WaveBankSound;
using talv::fixtures::WaveBankTrack;

// Rate, channels and codec stay at the fixture's defaults. The read-back test sees them as one
// channel at 48000 Hz, with 50 frames taking 100 bytes.
WaveBankTrack Track(u32 frames = 100) {
  WaveBankTrack t;
  t.samples = talv::fixtures::ConstantSamples(1000, frames);
  return t;
}

// Sound 0: two tracks in the plain table; sound 1 empty; sound 2: one
// looping MS-ADPCM track in a table of its own (gap 8).
WaveBank Sample() {
  WaveBankSound first;
  first.priority = 7;
  first.instanceLimit = 2;
  first.fadeOutMs = 300;
  first.tracks = {Track(), Track(50)};
  // Layout and delay differ from the first track's, so reading the wrong record shows up in the
  // read-back test.
  first.tracks[1].layout = 16;
  first.tracks[1].delayMs = 40;
  WaveBankSound third;
  third.flags = kOrslSoundTrackTable;
  // The gap moves the first track to 0x30 + 8 = 0x38 and widens the stride to 72 + 8 = 80, so
  // neither matches the values filled in for a plain entry.
  third.trackGap = 8;
  WaveBankTrack adpcm = Track(1000);
  adpcm.codec = kOrslCodecAdpcm;
  adpcm.flags = kOrslTrackLoop;
  adpcm.loopStart = 10;
  third.tracks = {adpcm};
  // The missing middle sound is written as offset 0 and still counts, so the bank has three
  // sounds.
  return {3, 0.5f, 2, {first, std::nullopt, third}};
}

// A bank in blocks of exactly its size.
struct ExactBank {
  // The view points into these two arrays, so a copy of it must not outlive the ExactBank. There
  // is no slack after either block.
  std::unique_ptr<u8[]> header, data;
  SOrslWaveBank view{};
  explicit ExactBank(const talv::fixtures::WaveBankBlocks& b)
      : header(new u8[b.header.size()]), data(new u8[b.data.size()]) {
    std::memcpy(header.get(), b.header.data(), b.header.size());
    std::memcpy(data.get(), b.data.data(), b.data.size());
    view = {header.get(), data.get(), static_cast<u32>(b.header.size()), static_cast<u32>(b.data.size())};
  }
};

// Writes exactly sizeof(T) bytes, so the type of the value picks the width of the field: u8{200}
// changes one byte and u16{40} two. The position is not checked against the size.
template <typename T>
void Poke(std::vector<u8>& bytes, size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof(T));
}
template <typename T>
T Peek(const std::vector<u8>& bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

TEST(OrslWaveBank, WhatTheWriterWritesReadsBack) {
  const talv::fixtures::WaveBankBlocks blocks = talv::fixtures::WriteWaveBank(Sample());
  const ExactBank bank(blocks);
  ASSERT_EQ(OrslWaveBankValidate(bank.view), kOrslOk);
  const SOrslWaveBankInfo info = OrslWaveBankGetInfo(bank.view);
  EXPECT_EQ(info.priorityOffset, 3);
  EXPECT_EQ(info.soundCount, 3);
  EXPECT_EQ(info.volume, 0.5f);
  // The header stores code 2, which maps to route 4.
  EXPECT_EQ(OrslWaveBankRoute(info.routeCode), 4);

  SOrslSoundEntry entry;
  u32 offset = 0;
  ASSERT_TRUE(OrslWaveBankGetSound(bank.view, 0, &entry, &offset));
  EXPECT_EQ(entry.priority, 7);
  EXPECT_EQ(entry.trackCount, 2);
  EXPECT_EQ(entry.instanceLimit, 2);
  EXPECT_EQ(entry.fadeOutMs, 300u);
  // This entry has no stored table fields; both values are the ones ReadEntry fills in.
  EXPECT_EQ(entry.firstTrack, kOrslSoundEntryBytes);
  EXPECT_EQ(entry.trackStride, kOrslTrackBytes);
  const SOrslTrack second = OrslWaveBankGetTrack(bank.view, offset, entry, 1);
  EXPECT_EQ(OrslTrackRate(second), 48000u);
  EXPECT_EQ(OrslTrackChannels(second), 1u);
  EXPECT_EQ(second.layout, 16u);
  EXPECT_EQ(second.length, 50u);
  EXPECT_EQ(second.dataBytes, 100u);
  EXPECT_EQ(second.delayMs, 40u);
  i16 sample = 0;
  std::memcpy(&sample, OrslWaveBankSamples(bank.view, second), 2);
  EXPECT_EQ(sample, 1000);

  EXPECT_FALSE(OrslWaveBankGetSound(bank.view, 1, &entry, &offset));  // offset 0
  EXPECT_FALSE(OrslWaveBankGetSound(bank.view, 3, &entry, &offset));  // = the count
  ASSERT_TRUE(OrslWaveBankGetSound(bank.view, 2, &entry, &offset));
  EXPECT_EQ(entry.firstTrack, 0x38);
  EXPECT_EQ(entry.trackStride, 80);
  const SOrslTrack adpcm = OrslWaveBankGetTrack(bank.view, offset, entry, 0);
  EXPECT_EQ(OrslTrackCodec(adpcm), kOrslCodecAdpcm);
  EXPECT_EQ(adpcm.blockAlign, 256);
  // A mono MS-ADPCM block of 256 bytes has a 7-byte header that carries 2 samples, and the other
  // 249 bytes hold 2 each: 2 + 498 = 500.
  EXPECT_EQ(adpcm.samplesPerBlock, 500);
  EXPECT_EQ(adpcm.length, 1000u);
  // The 1000 frames fill two blocks exactly, so the loop end equals the sample count, the largest
  // value the check accepts.
  EXPECT_EQ(OrslTrackDataSamples(adpcm), 1000u);
  EXPECT_TRUE(OrslTrackLoops(adpcm));
}

TEST(OrslWaveBank, MalformedBanksAreRefused) {
  const talv::fixtures::WaveBankBlocks good = talv::fixtures::WriteWaveBank(Sample());
  // Entry positions are read from the written offset table, sound 2 at 0x18 + 2 * 4 = 0x20, so the
  // cases below follow the writer's placement of entries.
  const u32 entry0 = Peek<u32>(good.header, 0x18);
  const u32 entry2 = Peek<u32>(good.header, 0x20);
  const u32 track0 = entry0 + 0x2C;  // sound 0, track 0
  const u32 track1 = track0 + 72;
  // Sound 2 has its own track table, so its track starts at 0x38 instead of 0x2C.
  const u32 adpcm = entry2 + 0x38;
  using Mutate = std::function<void(talv::fixtures::WaveBankBlocks&)>;
  struct Case {
    const char* name;
    Mutate mutate;
    i32 result;
  };
  // Shortens the header block. ExactBank then allocates and reports the shorter size, so the check
  // sees a truncated bank, not stale bytes.
  auto cut = [](size_t size) { return [size](talv::fixtures::WaveBankBlocks& b) { b.header.resize(size); }; };
  // The value keeps its own type on the way to Poke, so each case must spell out the width of its
  // field.
  auto at = [](u32 offset, auto value) {
    return [offset, value](talv::fixtures::WaveBankBlocks& b) { Poke(b.header, offset, value); };
  };
  // Many cases sit one step outside a limit: 0x17 is a byte short of the fixed header, 0x18 + 11 a
  // byte short of three offsets, track1 + 71 a byte short of the record, and loop end 1001 one
  // past the samples. Cutting at entry2 + 0x2E leaves the 0x2C common bytes whole but not the
  // table fields. Offset 0xFFFFFFF0 plus 0x2C would wrap to 0x1C in 32 bits. The cases that expect
  // kOrslOk pin down what the check lets through, such as a bad rate on an unplayed codec.
  const Case cases[] = {
      {"as written", [](auto&) {}, kOrslOk},
      {"magic", at(0, 'X'), kOrslNotWaveBank},
      {"three bytes", cut(3), kOrslNotWaveBank},
      {"fixed header cut", cut(0x17), kOrslNotWaveBank},
      {"offset table cut", cut(0x18 + 11), kOrslNotWaveBank},
      {"sound count past the table", at(6, u16{40}), kOrslNotWaveBank},
      {"entry cut", cut(entry0 + 0x20), kOrslNotWaveBank},
      {"track cut", cut(track1 + 71), kOrslNotWaveBank},
      {"table fields cut", cut(entry2 + 0x2E), kOrslNotWaveBank},
      {"entry offset past the end", at(0x18, u32{0xFFFFFFF0u}), kOrslNotWaveBank},
      {"track count past the end", at(entry0 + 3, u8{200}), kOrslNotWaveBank},
      {"first track past the end", at(entry2 + 0x2C, u16{0xFFFF}), kOrslNotWaveBank},
      {"stride past the end", at(entry2 + 0x2E, u16{0xFFFF}), kOrslOk},  // one track: the stride is not used
      {"data offset past the data", at(track0 + 0x10, u32{0x10000}), kOrslNotWaveBank},
      {"data size past the data", at(track1 + 0x14, u32{0x10000}), kOrslNotWaveBank},
      {"data offset + size wraps", at(track1 + 0x10, u32{0xFFFFFFF0u}), kOrslNotWaveBank},
      {"rate 999", at(track0, u32{999 | (1u << 24)}), kOrslNotWaveBank},
      {"rate 200001", at(track0, u32{200001 | (1u << 24)}), kOrslNotWaveBank},
      {"no channels", at(track0, u32{48000}), kOrslNotWaveBank},
      {"nine PCM channels", at(track0, u32{48000 | (9u << 24)}), kOrslNotWaveBank},
      {"six PCM channels", at(track0, u32{48000 | (6u << 24)}), kOrslOk},  // silent, not malformed
      {"codec 2 with a bad rate", at(track0, u32{5 | (2u << 20)}), kOrslOk},
      {"three ADPCM channels", at(adpcm, u32{48000 | (1u << 20) | (3u << 24)}), kOrslNotWaveBank},
      {"ADPCM block align 0", at(adpcm + 4, u16{0}), kOrslNotWaveBank},
      {"ADPCM samples per block 0", at(adpcm + 6, u16{0}), kOrslNotWaveBank},
      {"loop end past the samples", at(adpcm + 0x0C, u32{1001}), kOrslNotWaveBank},
      {"loop start past the end: no loop", at(adpcm + 0x18, u32{5000}), kOrslOk},
      {"no loop: length not checked", at(track0 + 0x0C, u32{100000}), kOrslOk},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh copy, so changes do not add up, and the exact-size blocks are made
    // after the change.
    talv::fixtures::WaveBankBlocks blocks = good;
    c.mutate(blocks);
    const ExactBank bank(blocks);
    EXPECT_EQ(OrslWaveBankValidate(bank.view), c.result) << c.name;
  }
  ExactBank bank(good);
  // One pointer is cleared at a time while the sizes stay as they were, so each null test is tried
  // by itself.
  SOrslWaveBank missing = bank.view;
  missing.data = nullptr;
  EXPECT_EQ(OrslWaveBankValidate(missing), kOrslBadArgument);
  missing = bank.view;
  missing.header = nullptr;
  EXPECT_EQ(OrslWaveBankValidate(missing), kOrslBadArgument);
}

TEST(OrslWaveBank, TrackFormats) {
  struct Case {
    const char* name;
    u32 codec, channels, layout;
    u16 tag;
    u32 mask;
  };
  // A layout code sets the mask directly, as with 8; with layout 0 the channel count picks it, and
  // mono and stereo stay plain PCM. The MS-ADPCM case has layout 16 but keeps its own tag, since
  // that format carries no mask.
  const Case cases[] = {
      {"mono", 0, 1, 0, plat::WAVE_FORMAT_PCM, 0},
      {"mono side left", 0, 1, 16, plat::WAVE_FORMAT_EXTENSIBLE, 0x200},
      {"mono side right", 0, 1, 32, plat::WAVE_FORMAT_EXTENSIBLE, 0x400},
      {"mono LFE", 0, 1, 8, plat::WAVE_FORMAT_EXTENSIBLE, 0x8},
      {"quad", 0, 4, 0, plat::WAVE_FORMAT_EXTENSIBLE, 0x33},
      {"5.1", 0, 6, 0, plat::WAVE_FORMAT_EXTENSIBLE, 0x60F},
      {"stereo", 0, 2, 0, plat::WAVE_FORMAT_PCM, 0},
      {"MS-ADPCM", 1, 1, 16, plat::WAVE_FORMAT_ADPCM, 0},
  };
  for (const Case& c : cases) {
    SOrslTrack t{};
    // Packs rate, codec and channels into one word: mono MS-ADPCM gives 0x0110AC44.
    t.format = 44100 | (c.codec << 20) | (c.channels << 24);
    t.layout = c.layout;
    // Set for PCM cases too, where the block size must still come out as 2 bytes per channel and
    // not 256.
    t.blockAlign = 256;
    t.samplesPerBlock = 500;
    UOrslTrackFormat f;
    ASSERT_TRUE(OrslMakeTrackFormat(t, t.layout, &f)) << c.name;
    EXPECT_EQ(f.plain.wFormatTag, c.tag) << c.name;
    EXPECT_EQ(f.plain.nChannels, c.channels) << c.name;
    EXPECT_EQ(f.plain.nSamplesPerSec, 44100u) << c.name;
    if (c.tag == plat::WAVE_FORMAT_EXTENSIBLE) {
      EXPECT_EQ(f.extensible.dwChannelMask, c.mask) << c.name;
      EXPECT_EQ(f.extensible.Samples.wValidBitsPerSample, 16) << c.name;
      EXPECT_TRUE(f.extensible.SubFormat == plat::SUBTYPE_PCM) << c.name;
    }
    if (c.codec == kOrslCodecPcm16) {
      EXPECT_EQ(f.plain.nBlockAlign, 2 * c.channels) << c.name;
      EXPECT_EQ(f.plain.nAvgBytesPerSec, 2 * c.channels * 44100) << c.name;
    } else {
      EXPECT_EQ(f.plain.nBlockAlign, 256);
      // Integer division drops the fraction: 22579.2 becomes 22579.
      EXPECT_EQ(f.plain.nAvgBytesPerSec, 256u * 44100 / 500);
      EXPECT_EQ(f.adpcm.wSamplesPerBlock, 500);
      EXPECT_EQ(f.adpcm.wNumCoef, 7);
      // The sixth of the seven standard pairs is 460 and -208; looking this far in shows that the
      // copy goes beyond the first pairs.
      EXPECT_EQ(f.adpcm.aCoef[5].iCoef2, -208);
    }
  }
  SOrslTrack unknown{};
  // Rate and channel count are in range, so codec 2 alone causes the refusal.
  unknown.format = 48000 | (2u << 20) | (1u << 24);
  UOrslTrackFormat f;
  EXPECT_FALSE(OrslMakeTrackFormat(unknown, 0, &f));
}

TEST(OrslWaveBank, RoutesAndSpeakerMasks) {
  // Codes 5 and 6 lie just past the five-entry table and fall back to route 1, as does the largest
  // u32 below.
  const u8 routes[] = {1, 3, 4, 5, 6, 1, 1};
  for (u32 code = 0; code < 7; ++code) EXPECT_EQ(OrslWaveBankRoute(code), routes[code]) << code;
  EXPECT_EQ(OrslWaveBankRoute(0xFFFFFFFFu), 1);
  EXPECT_EQ(OrslTrackSpeakerMask(16), 0x200u);
  EXPECT_EQ(OrslTrackSpeakerMask(32), 0x400u);
  EXPECT_EQ(OrslTrackSpeakerMask(4), 4u);
  // Zero stays zero here; choosing a mask by channel count is left to OrslTrackFormatMask.
  EXPECT_EQ(OrslTrackSpeakerMask(0), 0u);
}

}  // namespace
