// Readers of files on disk, fed by their fill threads through the ring: the
// same PCM as from memory, loops across the ring, data read once when it
// fits, read errors that end the stream, and an xWMA stream played through
// the audio engine.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_wma.h"
#include "sound/stream_reader_choice.h"
#include "sound/stream_testing.h"
#include "tools/fixtures/sound_streams.h"
#include "tools/testing/temp_dir.h"

namespace {

using namespace talv::fixtures;
using orsl_test::CCountingFile;
using orsl_test::CRecordingSourceVoice;
using plat::HRESULT;

// Members are destroyed in reverse order, so the files go before the directory that holds them.
// Holding each file by unique_ptr keeps the pointers given out by OnDisk valid when the vector
// grows.
class StreamReaderMt : public ::testing::Test {
 protected:
  // A file on disk holding `bytes`, opened as a stream file.
  CCountingFile* OnDisk(const std::vector<u8>& bytes) {
    // The count is taken before the new file is added, which gives the names s0, s1 and so on
    // without repeats.
    const std::string path = m_dir.File("s" + std::to_string(m_files.size()));
    EXPECT_TRUE(orsl_test::WriteHostFile(path, bytes));
    m_files.push_back(std::make_unique<CCountingFile>());
    EXPECT_EQ(m_files.back()->Open(plat::HostPathToWindows(path).c_str(), nullptr), eORSL_STR_FILE_OK);
    return m_files.back().get();
  }
  talv::testing::TempDir m_dir;
  std::vector<std::unique_ptr<CCountingFile>> m_files;
};

// Cuts the frames from `from` up to but not including `to`. The cast comes before the
// multiplication so that the byte offset is computed in the wider signed type.
std::vector<u8> Slice(const std::vector<u8>& pcm, u32 frameBytes, u32 from, u32 to) {
  return {pcm.begin() + static_cast<std::ptrdiff_t>(from) * frameBytes,
          pcm.begin() + static_cast<std::ptrdiff_t>(to) * frameBytes};
}

TEST_F(StreamReaderMt, WavRingNeedsHalfASecondAndPlaysLoopsBitExact) {
  // The 96000 frames take 384000 bytes, four times the ring. The loop's last frame 89999 is
  // inclusive, so playback turns back at frame 90000 and the remaining 6000 frames are never
  // heard.
  const std::vector<u8> pcm = AsBytes(TonePcm16(96000, 2, 48000));  // 2 s
  COrslStrFile* file = OnDisk(MakeWav(2, 48000, 16, pcm, true, 10000, 89999));
  std::vector<u8> buffer(96000);
  {
    // Half a second is 24000 frames of 4 bytes, or 96000 bytes; one byte less lets Open succeed
    // but makes Prepare fail. The block ends this reader before the next one takes over the same
    // buffer and file.
    COrslWavStrReader reader(buffer.data(), 95999);
    ASSERT_EQ(reader.Open(file, 0), plat::S_OK);
    EXPECT_EQ(reader.Prepare(0, 0xFFFFFFFFu), plat::E_FAIL);
  }
  COrslWavStrReader reader(buffer.data(), 96000);
  ASSERT_EQ(reader.Open(file, 0), plat::S_OK);
  ASSERT_EQ(reader.Prepare(0, 0xFFFFFFFFu), plat::S_OK);
  EXPECT_EQ(reader.GetRingSize(), 96000u);
  EXPECT_EQ(reader.GetState(), u32{eORSL_READER_STREAMING});
  CRecordingSourceVoice voice;
  // The 32768-byte buffers do not divide the 96000-byte ring: the third runs from byte 65536 to
  // 98304, so its data has to be joined across the ring's end.
  ASSERT_EQ(orsl_test::Drain(&reader, &voice, 32768, 2), plat::S_OK);
  std::vector<u8> expected = Slice(pcm, 4, 0, 90000);
  for (int i = 0; i < 2; ++i) {
    const std::vector<u8> loop = Slice(pcm, 4, 10000, 90000);
    expected.insert(expected.end(), loop.begin(), loop.end());
  }
  EXPECT_EQ(voice.PlayedPcm(4), expected);
  // The position is a place in the stream, not a running total: 250000 frames were played, yet the
  // last buffer ends at the loop end.
  EXPECT_EQ(voice.submissions.back().positionAfter, 90000u);

  // A new start stops the old fill and begins another.
  ASSERT_EQ(reader.Prepare(89000, 0xFFFFFFFFu), plat::S_OK);
  CRecordingSourceVoice again;
  // With no loops left the stream ends at the loop end, 1000 frames after this start. Anything
  // left in the ring from the earlier run would show up in the comparison.
  ASSERT_EQ(orsl_test::Drain(&reader, &again, 32768, 0), plat::S_OK);
  EXPECT_EQ(again.PlayedPcm(4), Slice(pcm, 4, 89000, 90000));
  reader.StopFill();
  EXPECT_EQ(reader.GetState(), u32{eORSL_READER_IDLE});
}

TEST_F(StreamReaderMt, DataThatFitsTheRingIsReadOnce) {
  const std::vector<u8> pcm = AsBytes(TonePcm16(16000, 2, 48000));
  CCountingFile* file = OnDisk(MakeWav(2, 48000, 16, pcm));
  std::vector<u8> buffer(200000);
  COrslWavStrReader reader(buffer.data(), static_cast<u32>(buffer.size()));
  ASSERT_EQ(reader.Open(file, 0), plat::S_OK);
  // Counted after Open, so that the bytes read while parsing the header stay out of the total
  // below.
  const u64 before = file->bytesRead.load();
  ASSERT_EQ(reader.Prepare(0, 0xFFFFFFFFu), plat::S_OK);
  // The ring shrinks from the 200000 bytes offered to the 64000 bytes of the stream.
  EXPECT_EQ(reader.GetRingSize(), pcm.size());
  CRecordingSourceVoice voice;
  ASSERT_EQ(orsl_test::Drain(&reader, &voice, 32768, 0), plat::S_OK);
  EXPECT_EQ(voice.PlayedPcm(4), pcm);
  EXPECT_EQ(reader.GetState(), u32{eORSL_READER_COMPLETE});
  EXPECT_EQ(file->bytesRead.load() - before, pcm.size());
  // The voice has emptied the ring by now, but a complete stream still reports itself as full and
  // ready; a caller waiting for either would otherwise never go on.
  EXPECT_EQ(reader.GetBufferFill(), 1.0f);
  EXPECT_TRUE(reader.IsReady());
}

TEST_F(StreamReaderMt, AReadErrorEndsTheStreamAfterWhatWasRead) {
  const std::vector<u8> pcm = AsBytes(TonePcm16(96000, 2, 48000));
  CCountingFile* file = OnDisk(MakeWav(2, 48000, 16, pcm));
  // The failure lies beyond one filling of the 96000-byte ring and well inside the 384000 bytes of
  // PCM, so good data comes before it.
  file->failFrom = 150000;
  std::vector<u8> buffer(96000);
  COrslWavStrReader reader(buffer.data(), 96000);
  ASSERT_EQ(reader.Open(file, 0), plat::S_OK);
  ASSERT_EQ(reader.Prepare(0, 0xFFFFFFFFu), plat::S_OK);
  CRecordingSourceVoice voice;
  ASSERT_EQ(orsl_test::Drain(&reader, &voice, 32768, 0), plat::S_OK);
  ASSERT_TRUE(voice.Ended());
  // How much arrives before the failure depends on how the fill splits its reads. The test
  // therefore only bounds the size and requires an exact prefix of the source.
  const std::vector<u8> played = voice.PlayedPcm(4);
  ASSERT_GT(played.size(), 0u);
  ASSERT_LT(played.size(), 150000u);
  EXPECT_EQ(played, std::vector<u8>(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(played.size())));
}

TEST_F(StreamReaderMt, VorbisThroughTheRingDecodesAsFromMemory) {
  const u32 rate = 44100;
  const std::vector<u8> ogg = MakeOggVorbis(TonePcm16(rate * 3 / 2, 2, rate), 2, rate, {"LOOP=44100"});
  // Vorbis is lossy, so the decoder's own output serves as the reference instead of the source
  // tone. The length in frames is taken from it as well, at 4 bytes per stereo frame.
  const std::vector<u8> direct = orsl_test::DecodeOggDirect(ogg);
  const u32 length = static_cast<u32>(direct.size() / 4);
  struct Case {
    const char* what;
    std::vector<u8> file;
    u32 ring;
  } cases[] = {
      {"plain Ogg, small ring", ogg, 16384},
      {"VOVS, ring of 1 s", orsl_test::MakeVovs(ogg, 44100, 0, 0), rate * 4},
  };
  for (const Case& c : cases) {
    COrslStrFile* file = OnDisk(c.file);
    std::vector<u8> buffer(c.ring);
    COrslVorbisStrReader reader(buffer.data(), c.ring);
    ASSERT_EQ(reader.Open(file, 0), plat::S_OK) << c.what;
    ASSERT_EQ(reader.Prepare(0, 0xFFFFFFFFu), plat::S_OK) << c.what;
    // One and a half seconds take about 264600 bytes, more than either ring (16384 and 176400
    // bytes). The small ring holds 4096 frames, about 93 ms, so the half second asked of WAV does
    // not apply here.
    EXPECT_EQ(reader.GetState(), u32{eORSL_READER_STREAMING});
    CRecordingSourceVoice voice;
    ASSERT_EQ(orsl_test::Drain(&reader, &voice, 32768, 1), plat::S_OK) << c.what;
    std::vector<u8> expected = direct;
    const std::vector<u8> loop = Slice(direct, 4, 44100, length);
    expected.insert(expected.end(), loop.begin(), loop.end());
    EXPECT_EQ(voice.PlayedPcm(4), expected) << c.what;
  }
  // Without a loop a ring that holds the rest is filled once.
  COrslStrFile* file = OnDisk(orsl_test::MakeVovs(ogg, 0, 0, 0x1));
  std::vector<u8> buffer(rate * 8);
  COrslVorbisStrReader reader(buffer.data(), static_cast<u32>(buffer.size()));
  ASSERT_EQ(reader.Open(file, 0), plat::S_OK);
  ASSERT_EQ(reader.Prepare(1000, 0xFFFFFFFFu), plat::S_OK);
  // Only the frames from the start position on count towards the ring, so the 1000 skipped frames
  // take no room in it.
  EXPECT_EQ(reader.GetRingSize(), (length - 1000) * 4);
  CRecordingSourceVoice voice;
  ASSERT_EQ(orsl_test::Drain(&reader, &voice, 32768, 0), plat::S_OK);
  EXPECT_EQ(voice.PlayedPcm(4), Slice(direct, 4, 1000, length));
  EXPECT_EQ(reader.GetState(), u32{eORSL_READER_COMPLETE});
}

TEST_F(StreamReaderMt, XwmaPacketsComeThroughTheRingInOrder) {
  const u32 align = 64, packets = 40;
  std::vector<u32> table;
  // Entries are running totals of decoded bytes: each packet adds 8192, which is 2048 frames of 4
  // bytes.
  for (u32 p = 1; p <= packets; ++p) table.push_back(p * 8192);
  std::vector<u8> data(packets * align);
  // Adding the packet number gives each of the 40 packets a different first byte. With i * 7 alone
  // the contents would repeat every four packets, and a packet out of order could go unnoticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 7 + i / align);
  const plat::WAVEFORMATEX format{0x161, 2, 48000, 16000, static_cast<plat::WORD>(align), 16, 0};
  const std::vector<u8> fmt(reinterpret_cast<const u8*>(&format), reinterpret_cast<const u8*>(&format) + sizeof format);
  COrslStrFile* file = OnDisk(MakeXwma(fmt, table, data));
  std::vector<u8> buffer(packets * 4 + 16 * align);  // the table, then a ring of 16 packets
  COrslWmaStrReader reader(buffer.data(), static_cast<u32>(buffer.size()));
  ASSERT_EQ(reader.Open(file, 0), plat::S_OK);
  // Frame 5000 lies in packet 2, which covers frames 4096 to 6143. Packets 0 and 1 are skipped,
  // leaving 38 submissions of one packet each.
  ASSERT_EQ(reader.Prepare(5000, 0xFFFFFFFFu), plat::S_OK);
  EXPECT_EQ(reader.GetRingSize(), 16 * align);
  CRecordingSourceVoice voice;
  ASSERT_EQ(orsl_test::Drain(&reader, &voice, 32768, 0), plat::S_OK);
  ASSERT_EQ(voice.submissions.size(), packets - 2);
  for (u32 i = 0; i < voice.submissions.size(); ++i) {
    const u32 p = i + 2;
    EXPECT_EQ(voice.submissions[i].data, std::vector<u8>(data.begin() + p * align, data.begin() + (p + 1) * align));
  }
  // A packet can only be submitted whole, so the 904 frames before the requested start are skipped
  // through PlayBegin.
  EXPECT_EQ(voice.submissions.front().buffer.PlayBegin, 5000u - 4096u);
  EXPECT_EQ(voice.submissions.back().positionAfter, packets * 2048);
}

TEST_F(StreamReaderMt, AnEncodedXwmaStreamPlaysThroughTheAudioEngine) {
  const u32 rate = 48000;
  std::vector<i16> pcm(rate * 2);
  for (u32 f = 0; f < rate; ++f)
    pcm[2 * f] = pcm[2 * f + 1] = static_cast<i16>(16000 * std::sin(6.2831853 * 330.0 * f / rate));
  plat::test::WmaEncoding wma;
  ASSERT_TRUE(plat::test::EncodeWma(pcm.data(), rate, 2, rate, 126000, &wma));
  std::vector<u32> table;
  for (u32 p = 1; p <= wma.packets.size() / wma.blockAlign; ++p) table.push_back(p * wma.framesPerPacket * 4);
  COrslStrFile* file = OnDisk(MakeXwma(wma.format, table, wma.packets));

  SOrslStrReaderStorage storage;
  std::vector<u8> streamBuffer(65536);
  COrslStrReaderBase* reader =
      OrslOpenStreamReader(&storage, streamBuffer.data(), static_cast<u32>(streamBuffer.size()), file, 0);
  ASSERT_NE(dynamic_cast<COrslWmaStrReader*>(reader), nullptr);
  ASSERT_EQ(reader->Open(file, 0), plat::S_OK);
  ASSERT_EQ(reader->Prepare(0, 0xFFFFFFFFu), plat::S_OK);

  plat::IAudioEngine* engine = nullptr;
  ASSERT_EQ(plat::AudioCreate(&engine), plat::S_OK);
  plat::IAudioMasteringVoice* master = nullptr;
  ASSERT_EQ(engine->CreateMasteringVoice(&master, 2, rate), plat::S_OK);
  // Done before the voice exists, so the capture misses nothing that it plays.
  plat::test::CloseAudioGate(engine);
  plat::test::StartAudioCapture(engine);
  plat::IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(engine->CreateSourceVoice(&voice, reader->GetFormat()), plat::S_OK);
  // Sized once and never grown, because the voice keeps pointers to the records as buffer
  // contexts.
  std::vector<SOrslStrBufferRecord> records(table.size());
  std::vector<u8> buffer(32768);
  u32 loops = 0;
  // A result of 1 means the fill thread has not delivered the next packet yet, so the same record
  // is tried again. Only a failure, which is negative, stops the test.
  for (size_t i = 0; i < records.size();) {
    const HRESULT hr = reader->SubmitNext(voice, buffer.data(), 32768, &records[i], &loops);
    ASSERT_GE(hr, 0);
    if (hr == plat::S_OK) ++i;
  }
  ASSERT_EQ(records.back().flags, kOrslBufferEndsStream);
  ASSERT_EQ(voice->Start(), plat::S_OK);
  ASSERT_TRUE(plat::test::RunAudioPasses(engine, 100));
  const std::vector<f32> out = plat::test::TakeAudioCapture(engine);
  f64 energy = 0.0;
  for (f32 v : out) energy += static_cast<f64>(v) * v;
  // A peak of 16000 out of 32768 gives an RMS of about 0.35. The bound of 0.2 tolerates some
  // silence in the capture but fails when less than about a third of it carries the tone.
  EXPECT_GT(std::sqrt(energy / static_cast<f64>(out.size())), 0.2);
  plat::test::OpenAudioGate(engine);
  engine->Release();
  // The reader was constructed in `storage`, so it needs an explicit destructor call, which also
  // ends its fill thread while the stream buffer still exists.
  reader->~COrslStrReaderBase();
}

}  // namespace
