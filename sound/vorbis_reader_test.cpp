// The Vorbis reader on streams in memory (decoded on the caller's thread):
// the same PCM as a direct decode, loops from comments and headers, the
// "VOVS" header's fields and descrambling, channel masks, and streams whose
// decoder ends early or meets damaged pages.
#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <cstdio>
#include <vector>

#include "sound/stream_testing.h"
#include "sound/vorbis_reader.h"
#include "tools/fixtures/sound_streams.h"

namespace {

using namespace talv::fixtures;
using orsl_test::CRecordingSourceVoice;
using orsl_test::MakeVovs;
using orsl_test::MemoryStream;
using plat::HRESULT;

constexpr u32 kVorbisRate = 44100;

// 1.5 s of stereo, with and without a loop comment (encoded once).
const std::vector<u8>& Stereo(const std::string& comment = "") {
  // std::map never moves its elements, so a reference handed out stays valid while later calls add
  // encodings for other comments.
  static std::map<std::string, std::vector<u8>> cache;
  auto it = cache.find(comment);
  if (it == cache.end()) {
    std::vector<std::string> comments = {"TITLE=tone"};
    if (!comment.empty()) comments.push_back(comment);
    // 44100 * 3 / 2 is 66150 frames; the loop starts used below lie inside, on and past that
    // count.
    it = cache.emplace(comment, MakeOggVorbis(TonePcm16(kVorbisRate * 3 / 2, 2, kVorbisRate), 2, kVorbisRate, comments)).first;
  }
  return it->second;
}

std::vector<u8> Short(u32 channels) { return MakeOggVorbis(TonePcm16(4410, channels, kVorbisRate), channels, kVorbisRate); }

using VorbisOpened = orsl_test::OpenedInMemory<COrslVorbisStrReader>;

// `from` and `to` are frame numbers, `to` exclusive; `frameBytes` scales them to bytes.
std::vector<u8> Slice(const std::vector<u8>& pcm, u32 frameBytes, u32 from, u32 to) {
  return {pcm.begin() + static_cast<std::ptrdiff_t>(from) * frameBytes,
          pcm.begin() + static_cast<std::ptrdiff_t>(to) * frameBytes};
}

TEST(VorbisReader, PlainOggDecodesAsVorbisfileDoesAndLoopsOnlyByComment) {
  // Vorbis is lossy, so the source tone can't be the reference; a decode of the same bytes without
  // the reader is.
  const std::vector<u8> direct = orsl_test::DecodeOggDirect(Stereo());
  VorbisOpened plain(Stereo());
  ASSERT_EQ(plain.open, plat::S_OK);
  EXPECT_FALSE(plain.reader.HasHeader());
  EXPECT_EQ(plain.reader.GetLength(), direct.size() / 4);
  EXPECT_EQ(plain.reader.GetLoopLength(), 0u);
  EXPECT_EQ(plain.reader.UsesVorbisChannelOrder(), 1u);
  EXPECT_EQ(plain.reader.GetLayerCount(), 1u);
  const plat::WAVEFORMATEX* format = plain.reader.GetFormat();
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->wFormatTag, plat::WAVE_FORMAT_PCM);
  EXPECT_EQ(format->nBlockAlign, 4);
  EXPECT_EQ(format->nAvgBytesPerSec, kVorbisRate * 4);
  // Five loops are asked for, but a stream without a loop plays once.
  EXPECT_EQ(plain.Play(5), direct);
  EXPECT_EQ(plain.Play(0, 30000), Slice(direct, 4, 30000, plain.reader.GetLength()));
  CRecordingSourceVoice voice;
  SOrslStrBufferRecord record{};
  EXPECT_EQ(plain.reader.SubmitAll(&voice, &record), plat::S_FALSE);  // never whole

  VorbisOpened looped(Stereo("LOOP=44100"));
  ASSERT_EQ(looped.open, plat::S_OK);
  const u32 length = looped.reader.GetLength();
  EXPECT_EQ(looped.reader.GetLoopStart(), 44100u);
  EXPECT_EQ(looped.reader.GetLoopLength(), length - 44100);
  std::vector<u8> expected = direct;
  const std::vector<u8> loop = Slice(direct, 4, 44100, length);
  expected.insert(expected.end(), loop.begin(), loop.end());
  EXPECT_EQ(looped.Play(1), expected);

  // In turn: no number, the key in lower case, a longer key that begins the same, a start equal to
  // the 66150 frames encoded, and one past them. The stream still opens each time, only without a
  // loop.
  const char* noLoop[] = {"LOOP=abc", "loop=10", "LOOPSTART=10", "LOOP=66150", "LOOP=99999"};
  for (const char* comment : noLoop) {
    VorbisOpened o(Stereo(comment));
    ASSERT_EQ(o.open, plat::S_OK) << comment;
    EXPECT_EQ(o.reader.GetLoopLength(), 0u) << comment;
  }
}

TEST(VorbisReader, VovsHeaderFieldsAndItsScrambledStart) {
  const std::vector<u8> direct = orsl_test::DecodeOggDirect(Stereo());
  struct Case {
    const char* what;
    u32 loopStart, flags;
    u8 layers;
    u32 loopLength, order, layerCount;
  } cases[] = {
      {"loops from its start", 1000, 0x0, 0, static_cast<u32>(direct.size() / 4 - 1000), 0, 1},
      {"flag 0x1: no loop", 1000, 0x1, 0, 0, 0, 1},
      {"a start past the end: no loop", 0xFFFFFF, 0x0, 0, 0, 0, 1},
      {"Vorbis channel order", 0, 0x11, 0, 0, 1, 1},
      {"layer byte 0 means two", 0, 0x101, 0, 0, 0, 2},
      {"three layers", 0, 0x101, 3, 0, 0, 3},
      {"layer byte without its flag", 0, 0x1, 3, 0, 0, 1},
  };
  // The first row loops from frame 1000 to the end. From the fourth row on 0x1 is set as well, so
  // the loop length stays 0 and only the channel order and the layer count vary.
  for (const Case& c : cases) {
    VorbisOpened v(MakeVovs(Stereo(), c.loopStart, 0, c.flags, c.layers));
    ASSERT_EQ(v.open, plat::S_OK) << c.what;
    EXPECT_TRUE(v.reader.HasHeader());
    EXPECT_EQ(v.reader.GetLoopLength(), c.loopLength) << c.what;
    EXPECT_EQ(v.reader.UsesVorbisChannelOrder(), c.order) << c.what;
    EXPECT_EQ(v.reader.GetLayerCount(), c.layerCount) << c.what;
  }
  // Descrambled, the stream decodes as the plain one, also from an offset.
  std::vector<u8> packed(100, 0x5A);
  const std::vector<u8> vovs = MakeVovs(Stereo(), 0, 0, 0x1);
  // The header now starts at byte 100 and its Ogg data at byte 132. The key runs by position in
  // the Ogg data, so byte 132 must be descrambled as position 0.
  packed.insert(packed.end(), vovs.begin(), vovs.end());
  VorbisOpened v(packed, 100);
  ASSERT_EQ(v.open, plat::S_OK);
  EXPECT_EQ(v.Play(0), direct);
}

TEST(VorbisReader, DescramblingCoversTheFirst256BytesOnlyWhateverTheReads) {
  const std::vector<u8>& ogg = Stereo();
  VorbisOpened v(MakeVovs(ogg, 0, 0, 0x1));
  ASSERT_EQ(v.open, plat::S_OK);
  auto* self = static_cast<void*>(&v.reader);
  auto read = [&](u32 n) {
    std::vector<u8> out(n);
    // The vector shrinks to the count the callback reports, so a short read shows up as a smaller
    // result.
    out.resize(COrslVorbisStrReader::ReadCallback(out.data(), 1, n, self));
    return out;
  };
  auto plain = [&](u32 from, u32 n) { return std::vector<u8>(ogg.begin() + from, ogg.begin() + from + n); };
  // Opening has already moved the read position, so go back to the start first. From here each
  // read continues where the last one ended.
  ASSERT_EQ(COrslVorbisStrReader::SeekCallback(self, 0, SEEK_SET), 0);
  EXPECT_EQ(read(100), plain(0, 100));
  EXPECT_EQ(read(100), plain(100, 100));
  // Of these bytes the first 56 (200 to 255) are stored scrambled, the other 44 plain.
  EXPECT_EQ(read(100), plain(200, 100));  // crosses 256
  EXPECT_EQ(read(300), plain(300, 300));  // never scrambled
  ASSERT_EQ(COrslVorbisStrReader::SeekCallback(self, 0, SEEK_SET), 0);
  EXPECT_EQ(read(1000), plain(0, 1000));
  // From 1000 back to 200, inside the scrambled part: the key must follow the position after a
  // seek, not the number of bytes read so far.
  ASSERT_EQ(COrslVorbisStrReader::SeekCallback(self, -800, SEEK_CUR), 0);
  EXPECT_EQ(read(10), plain(200, 10));
  ASSERT_EQ(COrslVorbisStrReader::SeekCallback(self, -5, SEEK_END), 0);
  EXPECT_EQ(read(100), plain(static_cast<u32>(ogg.size()) - 5, 5));
  EXPECT_EQ(read(100).size(), 0u);  // at the end
  // Targets outside the data are refused on both sides, and so is a `whence` that is none of the
  // three standard values.
  EXPECT_EQ(COrslVorbisStrReader::SeekCallback(self, 1, SEEK_END), -1);
  EXPECT_EQ(COrslVorbisStrReader::SeekCallback(self, -1, SEEK_SET), -1);
  EXPECT_EQ(COrslVorbisStrReader::SeekCallback(self, static_cast<i64>(ogg.size()) + 1, SEEK_SET), -1);
  EXPECT_EQ(COrslVorbisStrReader::SeekCallback(self, 0, 7), -1);
}

TEST(VorbisReader, ChannelMasksByCountOrFromTheHeader) {
  struct Case {
    u32 channels;
    u32 headerMask, flags;
    u8 layers;
    HRESULT open;
    u32 mask;
  } cases[] = {
      {1, 0, 0, 0, plat::S_OK, 0},          {3, 0, 0, 0, plat::S_OK, 0x7},
      {4, 0, 0, 0, plat::S_OK, 0x603},      {5, 0, 0, 0, plat::S_OK, 0x607},
      {6, 0, 0, 0, plat::S_OK, 0x60F},      {7, 0, 0, 0, plat::S_OK, 0x70F},
      {8, 0, 0, 0, plat::S_OK, 0x63F},      {6, 0x33F, 0, 0, plat::S_OK, 0x33F},
      {9, 0, 0, 0, plat::E_FAIL, 0},        {9, 0, 0x100, 3, plat::S_OK, 0},
  };
  // Without a header mask, three to eight channels get a mask with one bit for each channel. A
  // header mask is passed on as it is: 0x33F has eight bits for a six-channel stream. Nine
  // channels open only with the layer flag, and then with mask 0.
  for (const Case& c : cases) {
    VorbisOpened v(MakeVovs(Short(c.channels), 0, c.headerMask, c.flags | 0x1, c.layers));
    ASSERT_EQ(v.open, c.open) << c.channels << " channels";
    if (c.open != plat::S_OK) continue;
    // WAVEFORMATEX is the first member of the extensible record, so the cast serves both kinds.
    // The fields past it may be read only for the extensible tag, which is why mono and stereo
    // leave the loop body early.
    const auto* format = reinterpret_cast<const plat::WAVEFORMATEXTENSIBLE*>(v.reader.GetFormat());
    EXPECT_EQ(format->Format.nChannels, c.channels);
    EXPECT_EQ(format->Format.nBlockAlign, c.channels * 2);
    if (c.channels <= 2) {
      EXPECT_EQ(format->Format.wFormatTag, plat::WAVE_FORMAT_PCM);
      continue;
    }
    EXPECT_EQ(format->Format.wFormatTag, plat::WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(format->Format.cbSize, 22);
    EXPECT_EQ(format->Samples.wValidBitsPerSample, 16);
    EXPECT_EQ(format->SubFormat, plat::SUBTYPE_PCM);
    EXPECT_EQ(format->dwChannelMask, c.mask) << c.channels << " channels";
  }
  VorbisOpened six(Short(6));
  ASSERT_EQ(six.open, plat::S_OK);
  EXPECT_EQ(six.Play(0), orsl_test::DecodeOggDirect(Short(6)));
}

// The last page claims more frames than its packets hold.
std::vector<u8> WithLongerLastPage(std::vector<u8> ogg, u32 extra) {
  size_t last = 0;
  // Steps from page to page: 27 fixed header bytes, the last of them the segment count, then one
  // length byte per segment, then the body. Two segments of 255 and 10 bytes make a page of 27 + 2
  // + 265 = 294 bytes.
  for (size_t at = 0; at + 27 <= ogg.size();) {
    last = at;
    size_t length = 27 + ogg[at + 26];
    for (u32 s = 0; s < ogg[at + 26]; ++s) length += ogg[at + 27 + s];
    at += length;
  }
  ogg_page page{ogg.data() + last, 27 + ogg[last + 26], nullptr, 0};
  page.body = page.header + page.header_len;
  page.body_len = static_cast<long>(ogg.size() - last) - page.header_len;
  // Bytes 6 to 13 of a page hold its granule position, for Vorbis the frame count reached at the
  // page's end. It is little-endian, and the plain copy into a u64 relies on a host that is too.
  u64 granule = 0;
  std::memcpy(&granule, ogg.data() + last + 6, 8);
  granule += extra;
  std::memcpy(ogg.data() + last + 6, &granule, 8);
  // The checksum covers the header as well; without a new one libogg would drop the page as
  // damaged.
  ogg_page_checksum_set(&page);
  return ogg;
}

TEST(VorbisReader, StreamsEndWhereTheDecoderEnds) {
  const std::vector<u8> ogg = WithLongerLastPage(Stereo(), 5000);
  const std::vector<u8> direct = orsl_test::DecodeOggDirect(ogg);
  VorbisOpened v(ogg);
  ASSERT_EQ(v.open, plat::S_OK);
  EXPECT_GT(u64{v.reader.GetLength()} * 4, direct.size());  // the length promises more
  // Playback stops with the last decoded frame; it neither fails nor pads up to the length.
  EXPECT_EQ(v.Play(0), direct);
}

TEST(VorbisReader, MissingPagesAreSkippedNotPlayed) {
  std::vector<u8> ogg = MakeOggVorbis(TonePcm16(kVorbisRate * 6, 2, kVorbisRate), 2, kVorbisRate);
  // Leave out a page in the middle: the decoder reports a hole there.
  std::vector<size_t> pages;
  for (size_t at = 0; at + 27 <= ogg.size();) {
    pages.push_back(at);
    size_t length = 27 + ogg[at + 26];
    for (u32 s = 0; s < ogg[at + 26]; ++s) length += ogg[at + 27 + s];
    at += length;
  }
  ASSERT_GT(pages.size(), 5u);
  const size_t cut = pages.size() / 2;
  // The whole page goes, so the pages left are intact and only their sequence numbers show the
  // gap. With more than 5 pages the middle one is never the last, so `cut + 1` exists.
  ogg.erase(ogg.begin() + static_cast<std::ptrdiff_t>(pages[cut]),
            ogg.begin() + static_cast<std::ptrdiff_t>(pages[cut + 1]));
  const std::vector<u8> direct = orsl_test::DecodeOggDirect(ogg);
  VorbisOpened v(ogg);
  ASSERT_EQ(v.open, plat::S_OK);
  // The granule positions of the later pages still count the missing frames.
  EXPECT_GT(u64{v.reader.GetLength()} * 4, direct.size());
  EXPECT_EQ(v.Play(0), direct);
}

TEST(VorbisReader, WhatIsNotAPlayableStream) {
  std::vector<u8> junkAfterMagic = {'O', 'g', 'g', 'S'};
  junkAfterMagic.resize(4096, 0x11);
  std::vector<u8> wav = MakeWav(2, kVorbisRate, 16, std::vector<u8>(400));
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    HRESULT expected;
  } cases[] = {
      {"a WAV file", wav, kOrslUnknownContainer},
      {"shorter than a header", {'O', 'g', 'g', 'S', 0}, plat::E_FAIL},
      {"no Vorbis behind the magic", junkAfterMagic, plat::E_FAIL},
      {"a header over nothing", MakeVovs({}, 0, 0, 0), plat::E_FAIL},
  };
  // A matching magic commits the reader: a broken stream behind "OggS" or "VOVS" is E_FAIL, and
  // only the WAV file, which has neither, is an unknown container.
  for (const Case& c : cases) {
    VorbisOpened v(c.bytes);
    EXPECT_EQ(v.open, c.expected) << c.what;
    EXPECT_EQ(v.reader.GetFormat(), nullptr) << c.what;
    EXPECT_EQ(v.reader.Prepare(0, 0xFFFFFFFFu), plat::E_FAIL) << c.what;
  }
  EXPECT_TRUE(OrslVorbisProbe(Stereo().data(), 4));
  EXPECT_FALSE(OrslVorbisProbe(Stereo().data(), 3));
  EXPECT_FALSE(OrslVorbisProbe(wav.data(), 256));
}

}  // namespace
