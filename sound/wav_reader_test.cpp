// The WAV reader on files in memory (no fill thread): the RIFF walk, the
// formats and loops it takes, and the PCM it hands the voice.
#include <gtest/gtest.h>

#include <vector>

#include "sound/stream_testing.h"
#include "sound/wav_reader.h"
#include "tools/fixtures/sound_streams.h"

namespace {

using namespace talv::fixtures;
using orsl_test::CRecordingSourceVoice;
using orsl_test::MemoryStream;
using plat::HRESULT;

constexpr u32 kWavRate = 48000;
constexpr u32 kFrameBytes = 4;  // stereo, 16 bits

// Takes a first frame and a count of frames, not an end.
std::vector<u8> Frames(const std::vector<u8>& pcm, u32 first, u32 count) {
  return {pcm.begin() + first * kFrameBytes, pcm.begin() + (first + count) * kFrameBytes};
}

using WavOpened = orsl_test::OpenedInMemory<COrslWavStrReader>;

TEST(WavReader, InMemoryPcmIsBitExactThroughItsLoop) {
  const std::vector<u8> pcm = AsBytes(TonePcm16(4800, 2, kWavRate));
  // Loop frames 1000-2999: the stream ends with the loop at 3000 frames.
  WavOpened w(MakeWav(2, kWavRate, 16, pcm, true, 1000, 2999));
  ASSERT_EQ(w.open, plat::S_OK);
  EXPECT_EQ(w.reader.GetLength(), 3000u);
  EXPECT_EQ(w.reader.GetLoopStart(), 1000u);
  EXPECT_EQ(w.reader.GetLoopLength(), 2000u);
  // 12000 bytes, not the 19200 in the file: what lies behind the loop no longer counts.
  EXPECT_EQ(w.reader.GetTotalBytes(), 3000u * kFrameBytes);
  SOrslStreamInfo info{};
  w.reader.GetStreamInfo(&info);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.marker, 0xFF);
  EXPECT_EQ(info.sampleRate, kWavRate);
  EXPECT_EQ(info.lastFrame, 2999u);
  EXPECT_TRUE(w.reader.IsInMemory());
  EXPECT_TRUE(w.reader.IsReady());
  EXPECT_EQ(w.reader.GetBufferFill(), 1.0f);

  struct Case {
    u32 loops;
    u32 wraps;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}};
  for (const Case& c : cases) {
    // Each case needs its own Prepare, since the drain before it left the reader at the end.
    ASSERT_EQ(w.reader.Prepare(0, 0xFFFFFFFFu), plat::S_OK);
    CRecordingSourceVoice voice;
    // 4096 bytes hold 1024 frames, so neither the 3000 frames of the stream nor the 2000 of the
    // loop divide into whole buffers.
    ASSERT_EQ(orsl_test::Drain(&w.reader, &voice, 4096, c.loops), plat::S_OK);
    // The first pass runs from frame 0 to the loop's end, and each wrap adds 2000 frames: three
    // loops give 9000 in all.
    std::vector<u8> expected = Frames(pcm, 0, 3000);
    for (u32 i = 0; i < c.wraps; ++i) {
      const std::vector<u8> loop = Frames(pcm, 1000, 2000);
      expected.insert(expected.end(), loop.begin(), loop.end());
    }
    EXPECT_EQ(voice.PlayedPcm(kFrameBytes), expected) << c.loops;
    u32 wraps = 0;
    for (const auto& s : voice.submissions) wraps += (s.flags & kOrslBufferWrapped) ? 1 : 0;
    EXPECT_EQ(wraps, c.wraps);
    EXPECT_EQ(voice.submissions.back().flags & kOrslBufferEndsStream, kOrslBufferEndsStream);
    // The position is a place in the stream, not a count of frames played, so it is 3000 however
    // many loops came before.
    EXPECT_EQ(voice.submissions.back().positionAfter, 3000u);
  }

  // Endless loops never end and keep the count.
  ASSERT_EQ(w.reader.Prepare(2500, 0xFFFFFFFFu), plat::S_OK);
  CRecordingSourceVoice voice;
  u32 loops = 0xFFFFFFFFu;
  std::vector<u8> buffer(4096);
  std::vector<SOrslStrBufferRecord> records(20);
  // All 20 submissions go through one buffer that each call refills, so the comparison below
  // relies on the voice having recorded the bytes of each. None of them may end the stream or
  // count `loops` down.
  for (auto& r : records) ASSERT_EQ(w.reader.SubmitNext(&voice, buffer.data(), 4096, &r, &loops), plat::S_OK);
  EXPECT_FALSE(voice.Ended());
  EXPECT_EQ(loops, 0xFFFFFFFFu);
  const std::vector<u8> played = voice.PlayedPcm(kFrameBytes);
  // Frames 2500-2999 come first, 500 of them; the next frame must be 1000, the loop start.
  EXPECT_EQ(std::vector<u8>(played.begin(), played.begin() + 500 * kFrameBytes), Frames(pcm, 2500, 500));
  EXPECT_EQ(std::vector<u8>(played.begin() + 500 * kFrameBytes, played.begin() + 2500 * kFrameBytes),
            Frames(pcm, 1000, 2000));
}

TEST(WavReader, SmplEndEqualToTheLengthIsTheLastFrame) {
  const std::vector<u8> pcm = AsBytes(TonePcm16(1000, 2, kWavRate));
  // The end of 1000 is one past the last frame, 999. It is read as exclusive, which makes the loop
  // 200-999, or 800 frames.
  WavOpened w(MakeWav(2, kWavRate, 16, pcm, true, 200, 1000));
  ASSERT_EQ(w.open, plat::S_OK);
  EXPECT_EQ(w.reader.GetLength(), 1000u);
  EXPECT_EQ(w.reader.GetLoopStart(), 200u);
  EXPECT_EQ(w.reader.GetLoopLength(), 800u);
}

TEST(WavReader, MalformedAndUnplayableFilesAreRefused) {
  // 400 bytes are 100 frames in 16-bit stereo, the length that the loop rows below are measured
  // against.
  const std::vector<u8> pcm(400, 0);
  const std::vector<u8> fmt = WaveFormatBytes(1, 2, kWavRate, 16);
  auto wav = [&](std::vector<RiffChunk> chunks) { return MakeRiff("WAVE", chunks); };
  std::vector<u8> notRiff = wav({{"fmt ", fmt}, {"data", pcm}});
  notRiff[0] = 'X';
  std::vector<u8> tinyRiff = wav({{"fmt ", fmt}, {"data", pcm}});
  // Bytes 4 to 7 hold the RIFF size. A size of 4 covers the form type "WAVE" and leaves no room
  // for a chunk.
  tinyRiff[4] = 4;
  tinyRiff[5] = tinyRiff[6] = tinyRiff[7] = 0;
  // A plain float tag with two extra bytes: only a record without extra bytes, or an extensible
  // one with 22, is taken.
  std::vector<u8> fmtCb2 = WaveFormatBytes(3, 2, kWavRate, 32, {0, 0});
  std::vector<u8> fmt41 = fmt;
  fmt41.resize(41);
  struct Case {
    const char* what;
    std::vector<u8> file;
    HRESULT expected;
  } cases[] = {
      {"not RIFF", notRiff, kOrslUnknownContainer},
      {"another form", MakeRiff("AVI ", {{"fmt ", fmt}}), kOrslUnknownContainer},
      {"RIFF size below 5", tinyRiff, plat::E_FAIL},
      {"no fmt", wav({{"data", pcm}}), plat::E_FAIL},
      {"no data", wav({{"fmt ", fmt}}), plat::E_FAIL},
      {"two fmt", wav({{"fmt ", fmt}, {"fmt ", fmt}, {"data", pcm}}), plat::E_FAIL},
      {"fmt of 41 bytes", wav({{"fmt ", fmt41}, {"data", pcm}}), plat::E_FAIL},
      {"smpl of 59 bytes", wav({{"fmt ", fmt}, {"smpl", std::vector<u8>(59)}, {"data", pcm}}), plat::E_FAIL},
      {"two smpl", wav({{"fmt ", fmt}, {"smpl", SmplBody(0, 10)}, {"smpl", SmplBody(0, 10)}, {"data", pcm}}),
       plat::E_FAIL},
      {"fmt past the end", wav({{"fmt ", fmt, 40}}), plat::E_FAIL},
      {"12-bit PCM", wav({{"fmt ", WaveFormatBytes(1, 2, kWavRate, 12)}, {"data", pcm}}), plat::E_UNEXPECTED},
      {"no bits", wav({{"fmt ", WaveFormatBytes(1, 2, kWavRate, 0)}, {"data", pcm}}), plat::E_UNEXPECTED},
      {"9 channels", wav({{"fmt ", WaveFormatBytes(1, 9, kWavRate, 16)}, {"data", pcm}}), plat::E_UNEXPECTED},
      {"rate 999", wav({{"fmt ", WaveFormatBytes(1, 2, 999, 16)}, {"data", pcm}}), plat::E_UNEXPECTED},
      {"ADPCM", wav({{"fmt ", WaveFormatBytes(2, 2, kWavRate, 4)}, {"data", pcm}}), plat::E_UNEXPECTED},
      {"float with extra bytes", wav({{"fmt ", fmtCb2}, {"data", pcm}}), plat::E_UNEXPECTED},
      {"extensible of another codec", wav({{"fmt ", ExtensibleFormatBytes(2, kWavRate, 16, 3, 0x55)}, {"data", pcm}}),
       plat::E_UNEXPECTED},
      {"loop start at the length", MakeWav(2, kWavRate, 16, pcm, true, 100, 100), plat::E_UNEXPECTED},
      {"loop end before its start", MakeWav(2, kWavRate, 16, pcm, true, 50, 49), plat::E_UNEXPECTED},
      {"loop end past the length", MakeWav(2, kWavRate, 16, pcm, true, 50, 101), plat::E_UNEXPECTED},
      {"extensible 24-bit", wav({{"fmt ", ExtensibleFormatBytes(6, kWavRate, 24, 0x3F, 1)}, {"data", pcm}}),
       plat::S_OK},
      {"float", wav({{"fmt ", WaveFormatBytes(3, 2, kWavRate, 32)}, {"data", pcm}}), plat::S_OK},
      {"8-bit mono", wav({{"fmt ", WaveFormatBytes(1, 1, 8000, 8)}, {"data", pcm}}), plat::S_OK},
      {"a sampler loop of another type", wav({{"fmt ", fmt}, {"smpl", SmplBody(10, 20, 1)}, {"data", pcm}}),
       plat::S_OK},
  };
  // Broken chunk structure gives E_FAIL, while a readable file with an unplayable format or loop
  // gives E_UNEXPECTED. Among the loops, an end of 100 would pass as exclusive but 101 doesn't,
  // and a start of 100 is already past the last frame, 99.
  for (const Case& c : cases) {
    WavOpened w(c.file);
    EXPECT_EQ(w.open, c.expected) << c.what;
    if (c.expected != plat::S_OK) {
      EXPECT_EQ(w.reader.GetFormat(), nullptr) << c.what;  // closed again
    }
  }
  // A loop of another type neither loops nor shortens the stream: the length stays 100 frames
  // instead of ending at frame 20.
  WavOpened unlooped(wav({{"fmt ", fmt}, {"smpl", SmplBody(10, 20, 1)}, {"data", pcm}}));
  EXPECT_EQ(unlooped.reader.GetLoopLength(), 0u);
  EXPECT_EQ(unlooped.reader.GetLength(), 100u);
  // No file at all and a file object that was never opened are both refused by Open.
  COrslWavStrReader none(nullptr, 0);
  EXPECT_EQ(none.Open(nullptr, 0), plat::E_FAIL);
  COrslStrFile closed;
  EXPECT_EQ(none.Open(&closed, 0), plat::E_FAIL);
}

TEST(WavReader, ChunkWalkStaysInsideTheFile) {
  const std::vector<u8> pcm = AsBytes(TonePcm16(100, 2, kWavRate));
  // A data chunk that claims more than the file holds plays what is there.
  WavOpened clamped(MakeRiff("WAVE", {{"fmt ", WaveFormatBytes(1, 2, kWavRate, 16)}, {"data", pcm, 100000}}));
  ASSERT_EQ(clamped.open, plat::S_OK);
  EXPECT_EQ(clamped.reader.GetLength(), 100u);
  // Chunk sizes near 4 GB step past the end instead of wrapping round.
  WavOpened huge(MakeRiff("WAVE", {{"junk", {1, 2}, 0xFFFFFFFF}, {"fmt ", WaveFormatBytes(1, 2, kWavRate, 16)},
                                {"data", pcm}}));
  // 8 + 0xFFFFFFFF + 1 for padding would wrap to 8 in 32 bits. The walk must leave the file
  // instead, and so finds neither format nor data.
  EXPECT_EQ(huge.open, plat::E_FAIL);
  // A data size that is not whole frames plays the whole ones.
  std::vector<u8> odd = pcm;
  // 400 - 3 = 397 bytes hold 99 frames of 4 bytes, with one byte left over that is never played.
  odd.resize(odd.size() - 3);
  WavOpened partial(MakeWav(2, kWavRate, 16, odd));
  ASSERT_EQ(partial.open, plat::S_OK);
  EXPECT_EQ(partial.reader.GetLength(), 99u);
  // The stream may sit at an offset inside a larger file.
  std::vector<u8> packed(37, 0xAB);
  const std::vector<u8> file = MakeWav(2, kWavRate, 16, pcm);
  packed.insert(packed.end(), file.begin(), file.end());
  MemoryStream stream(packed);
  COrslWavStrReader reader(nullptr, 0);
  // Chunk positions are relative to the stream's start, so 37 has to be added for each read; a
  // miss would bring in filler bytes or shifted samples.
  ASSERT_EQ(reader.Open(&stream.file, 37), plat::S_OK);
  ASSERT_EQ(reader.Prepare(0, 0xFFFFFFFFu), plat::S_OK);
  CRecordingSourceVoice voice;
  // 1920 bytes are 480 frames, more than the 100 there are, so the last buffer is a short one.
  ASSERT_EQ(orsl_test::Drain(&reader, &voice, 1920, 0), plat::S_OK);
  EXPECT_EQ(voice.PlayedPcm(kFrameBytes), pcm);
}

TEST(WavReader, BufferRequestsAndStarts) {
  const std::vector<u8> pcm = AsBytes(TonePcm16(2000, 2, kWavRate));
  WavOpened w(MakeWav(2, kWavRate, 16, pcm));
  ASSERT_EQ(w.open, plat::S_OK);
  // Frame 2000 is the first one past the end; 1999 is the last valid start.
  EXPECT_EQ(w.reader.Prepare(2000, 0xFFFFFFFFu), plat::E_FAIL);
  ASSERT_EQ(w.reader.Prepare(1999, 0xFFFFFFFFu), plat::S_OK);
  EXPECT_EQ(w.reader.GetStartSample(), 1999u);
  CRecordingSourceVoice voice;
  std::vector<u8> buffer(4096);
  SOrslStrBufferRecord record{};
  u32 loops = 0;
  // 10 ms at 48000 Hz are 480 frames or 1920 bytes, so one byte less is refused.
  EXPECT_EQ(w.reader.SubmitNext(&voice, buffer.data(), 1919, &record, &loops), plat::E_FAIL);  // under 10 ms
  // A missing voice is S_FALSE, not a failure.
  EXPECT_EQ(w.reader.SubmitNext(nullptr, buffer.data(), 1920, &record, &loops), plat::S_FALSE);
  voice.failWith = plat::E_INVALIDARG;
  // The voice's own error comes back unchanged, and the record must not be left marked as queued,
  // since the voice holds no buffer for it.
  EXPECT_EQ(w.reader.SubmitNext(&voice, buffer.data(), 1920, &record, &loops), plat::E_INVALIDARG);
  EXPECT_EQ(record.state.load(), 0);
  voice.failWith = plat::S_OK;
  // Prepare again, so that the next submission starts at the last frame whatever the failed one
  // used up.
  ASSERT_EQ(w.reader.Prepare(1999, 0xFFFFFFFFu), plat::S_OK);
  ASSERT_EQ(w.reader.SubmitNext(&voice, buffer.data(), 1920, &record, &loops), plat::S_OK);
  EXPECT_EQ(record.state.load(), 1);
  EXPECT_EQ(record.samples, 1u);  // the last frame, ending the stream
  EXPECT_EQ(record.flags, kOrslBufferEndsStream);
  EXPECT_EQ(voice.submissions.back().buffer.Flags, plat::AUDIO_END_OF_STREAM);
  EXPECT_EQ(voice.submissions.back().record, &record);

  // The whole stream in one buffer, in place.
  ASSERT_EQ(w.reader.Prepare(100, 0xFFFFFFFFu), plat::S_OK);
  ASSERT_EQ(w.reader.SubmitAll(&voice, &record), plat::S_OK);
  const auto& all = voice.submissions.back();
  // The data starts at frame 0 even though playback starts at 100: the start is expressed by
  // PlayBegin, and 1900 frames remain from there.
  EXPECT_EQ(all.data, pcm);
  EXPECT_EQ(all.buffer.PlayBegin, 100u);
  EXPECT_EQ(all.buffer.PlayLength, 1900u);
  EXPECT_EQ(all.buffer.Flags, plat::AUDIO_END_OF_STREAM);
  EXPECT_EQ(record.positionAfter, 2000u);
  EXPECT_EQ(record.flags, kOrslBufferEndsStream);
}

TEST(WavReader, ProbeNeedsAPlayableFmtInsideTheBytes) {
  const std::vector<u8> good = MakeWav(2, kWavRate, 16, std::vector<u8>(400));
  // 256 bytes cut the sample data short, which doesn't matter: the probe answers as soon as it
  // reaches the format chunk.
  EXPECT_TRUE(OrslWavProbe(good.data(), 256));
  // 12 bytes hold the RIFF header and nothing of a chunk.
  EXPECT_FALSE(OrslWavProbe(good.data(), 12));
  EXPECT_FALSE(OrslWavProbe(good.data(), 30));  // the fmt body is cut off
  const std::vector<u8> later = MakeRiff(
      "WAVE", {{"LIST", std::vector<u8>(101)}, {"fmt ", ExtensibleFormatBytes(2, kWavRate, 32, 3, 3)}, {"data", {}}});
  // The odd LIST chunk of 101 bytes puts the format chunk at 12 + 8 + 101 + 1 = 122; without the
  // padding byte the probe would miss it.
  EXPECT_TRUE(OrslWavProbe(later.data(), static_cast<u32>(later.size())));
  const std::vector<u8> adpcm = MakeRiff("WAVE", {{"fmt ", WaveFormatBytes(2, 2, kWavRate, 4)}});
  EXPECT_FALSE(OrslWavProbe(adpcm.data(), static_cast<u32>(adpcm.size())));
  const std::vector<u8> shortFmt = MakeRiff("WAVE", {{"fmt ", std::vector<u8>(14, 1)}});
  // 14 bytes are below the 16 of the smallest format record.
  EXPECT_FALSE(OrslWavProbe(shortFmt.data(), static_cast<u32>(shortFmt.size())));
}

}  // namespace
