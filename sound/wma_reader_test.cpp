// The xWMA reader without a fill thread: the RIFF walk and its checks, the
// packet table (in place, unaligned, or in the stream buffer), starts inside
// a packet and the end of the stream.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/stream_testing.h"
#include "sound/wma_reader.h"
#include "tools/fixtures/sound_streams.h"
#include "tools/testing/temp_dir.h"

namespace {

using namespace talv::fixtures;
using orsl_test::CRecordingSourceVoice;
using orsl_test::MemoryStream;
using plat::HRESULT;

constexpr u32 kAlign = 64;

std::vector<u8> WmaFormat(u16 channels = 2, u32 rate = 48000, u16 align = kAlign, u16 tag = 0x161, u16 bits = 16) {
  const plat::WAVEFORMATEX f{tag, channels, rate, 16000, align, bits, 0};
  std::vector<u8> out(sizeof f);
  std::memcpy(out.data(), &f, sizeof f);
  return out;
}

// The added 31 for each packet makes packets differ in content: with 64 bytes each, packet 1
// starts with 95 and packet 2 with 190. A packet handed out in the wrong place then shows up in a
// comparison of the data.
std::vector<u8> Packets(u32 count, u32 align = kAlign) {
  std::vector<u8> out(static_cast<size_t>(count) * align);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<u8>(i / align * 31 + i);
  return out;
}

// Four packets of 2048, 2048, 2048 and 1356 stereo frames: 7500 in all.
const std::vector<u32> kTable = {8192, 16384, 24576, 30000};

// The number of packets follows the table, so a changed table still agrees with the data size and
// is judged by its entries alone.
std::vector<u8> Xwma(const std::vector<u32>& table = kTable) {
  return MakeXwma(WmaFormat(), table, Packets(static_cast<u32>(table.size())));
}

using WmaOpened = orsl_test::OpenedInMemory<COrslWmaStrReader>;

TEST(WmaReader, AStartInsideAPacketSkipsItsEarlierFramesAndTheLastEndsAtTheLength) {
  WmaOpened w(Xwma());
  ASSERT_EQ(w.open, plat::S_OK);
  EXPECT_EQ(w.reader.GetLength(), 7500u);
  EXPECT_EQ(w.reader.GetPacketCount(), 4u);
  EXPECT_EQ(w.reader.GetLoopLength(), 0u);
  EXPECT_EQ(w.reader.GetLoopStart(), 0u);
  EXPECT_EQ(w.reader.GetFormat()->wFormatTag, 0x161);
  // Packet 1 covers frames 2048 to 4095, so frame 3000 lies 952 frames into it. The start is
  // reported as 3000 and not as 2048.
  ASSERT_EQ(w.reader.Prepare(3000, 0xFFFFFFFFu), plat::S_OK);
  EXPECT_EQ(w.reader.GetStartSample(), 3000u);
  EXPECT_EQ(w.reader.GetRequestedStart(), 3000u);
  EXPECT_EQ(w.reader.GetNextPacket(), 1u);
  CRecordingSourceVoice voice;
  ASSERT_EQ(orsl_test::Drain(&w.reader, &voice, 32768, 0), plat::S_OK);
  ASSERT_EQ(voice.submissions.size(), 3u);
  // The first buffer plays 2048 - 952 = 1096 frames and leaves the position at 4096. The last
  // packet decodes to 30000 - 24576 = 5424 bytes, which are 1356 frames and end at 7500. The
  // decoded size stays that of the whole packet even where frames are skipped.
  struct Expected {
    u32 begin, length, decoded, after;
    u8 flags;
  } expected[] = {{952, 1096, 8192, 4096, 0}, {0, 2048, 8192, 6144, 0}, {0, 1356, 5424, 7500, kOrslBufferEndsStream}};
  const std::vector<u8> packets = Packets(4);
  for (u32 i = 0; i < 3; ++i) {
    const auto& s = voice.submissions[i];
    EXPECT_EQ(s.buffer.PlayBegin, expected[i].begin) << i;
    EXPECT_EQ(s.buffer.PlayLength, expected[i].length) << i;
    EXPECT_EQ(s.samples, expected[i].length) << i;
    EXPECT_EQ(s.wmaTable, std::vector<u32>{expected[i].decoded}) << i;
    EXPECT_EQ(s.positionAfter, expected[i].after) << i;
    EXPECT_EQ(s.flags, expected[i].flags) << i;
    EXPECT_EQ(s.buffer.Flags, expected[i].flags ? plat::AUDIO_END_OF_STREAM : 0u) << i;
    // Submission 0 is packet 1, hence the shift by one. The first packet is compared whole, since
    // its skipped frames still have to be decoded.
    EXPECT_EQ(s.data, std::vector<u8>(packets.begin() + (i + 1) * kAlign, packets.begin() + (i + 2) * kAlign)) << i;
  }
  // Past the last packet nothing more is handed out.
  std::vector<u8> buffer(kAlign);
  SOrslStrBufferRecord record{};
  u32 loops = 0;
  EXPECT_EQ(w.reader.SubmitNext(&voice, buffer.data(), kAlign, &record, &loops), plat::S_FALSE);
  ASSERT_EQ(w.reader.Prepare(0, 0xFFFFFFFFu), plat::S_OK);
  // A buffer one byte short of a packet is an error even for a file in memory, whose packets are
  // not copied into it. A missing voice is answered with S_FALSE instead.
  EXPECT_EQ(w.reader.SubmitNext(&voice, buffer.data(), kAlign - 1, &record, &loops), plat::E_FAIL);
  EXPECT_EQ(w.reader.SubmitNext(nullptr, buffer.data(), kAlign, &record, &loops), plat::S_FALSE);
  // The length itself is one past the last frame and cannot be a start. Frame 7499 is byte 29996,
  // between 24576 and 30000, and so lies in packet 3.
  EXPECT_EQ(w.reader.Prepare(7500, 0xFFFFFFFFu), plat::E_FAIL);
  ASSERT_EQ(w.reader.Prepare(7499, 0xFFFFFFFFu), plat::S_OK);
  EXPECT_EQ(w.reader.GetNextPacket(), 3u);
}

TEST(WmaReader, TheWholeStreamInPlaceWithAnAlignedTable) {
  // An 18-byte format puts the table at an odd offset of the file.
  WmaOpened w(Xwma());
  ASSERT_EQ(w.open, plat::S_OK);
  // The start does not trim the data: all four packets go out, and frame 100 appears only as the
  // beginning of the play region, which leaves 7400 of the 7500 frames.
  ASSERT_EQ(w.reader.Prepare(100, 0xFFFFFFFFu), plat::S_OK);
  CRecordingSourceVoice voice;
  SOrslStrBufferRecord record{};
  ASSERT_EQ(w.reader.SubmitAll(&voice, &record), plat::S_OK);
  const auto& s = voice.submissions.back();
  EXPECT_EQ(s.data, Packets(4));
  EXPECT_EQ(s.wmaTable, kTable);
  EXPECT_EQ(s.buffer.PlayBegin, 100u);
  EXPECT_EQ(s.buffer.PlayLength, 7400u);
  EXPECT_EQ(s.buffer.Flags, plat::AUDIO_END_OF_STREAM);
  EXPECT_EQ(record.positionAfter, 7500u);
  EXPECT_EQ(record.flags, kOrslBufferEndsStream);
  EXPECT_EQ(record.state.load(), 1);
}

TEST(WmaReader, MalformedAndUnplayableFilesAreRefused) {
  const std::vector<u8> fmt = WmaFormat();
  std::vector<u8> table;
  for (u32 v : kTable) table.insert(table.end(), reinterpret_cast<const u8*>(&v), reinterpret_cast<const u8*>(&v) + 4);
  const std::vector<u8> data = Packets(4);
  auto xwma = [&](std::vector<RiffChunk> chunks) { return MakeRiff("XWMA", chunks); };
  const std::vector<u8> ext = ExtensibleFormatBytes(2, 48000, 16, 3, 0x162);
  // The helper takes no block align, so the little-endian field at bytes 12 and 13 is overwritten
  // with 64. The four packets then match the 256 bytes of data.
  std::vector<u8> extAligned = ext;
  extAligned[12] = kAlign;  // the block align
  extAligned[13] = 0;
  // The cases tell two refusals apart. Five packets of data against four table entries disagree in
  // size and give E_UNEXPECTED. "Packets past the end" declares 256 bytes but holds 192, so it
  // agrees with the table and fails only against the end of the file, with E_FAIL. Zero bits a
  // sample leave no bytes in a frame, which the format check refuses before anything is divided by
  // it.
  struct Case {
    const char* what;
    std::vector<u8> file;
    HRESULT expected;
  } cases[] = {
      {"a WAVE file", MakeWav(2, 48000, 16, data), kOrslUnknownContainer},
      {"no fmt", xwma({{"dpds", table}, {"data", data}}), plat::E_FAIL},
      {"no table", xwma({{"fmt ", fmt}, {"data", data}}), plat::E_FAIL},
      {"no data", xwma({{"fmt ", fmt}, {"dpds", table}}), plat::E_FAIL},
      {"the table after the data", xwma({{"fmt ", fmt}, {"data", data}, {"dpds", table}}), plat::E_FAIL},
      {"two tables", xwma({{"fmt ", fmt}, {"dpds", table}, {"dpds", table}, {"data", data}}), plat::E_FAIL},
      {"a table of 6 bytes", xwma({{"fmt ", fmt}, {"dpds", std::vector<u8>(6, 1)}, {"data", data}}), plat::E_FAIL},
      {"an empty table", xwma({{"fmt ", fmt}, {"dpds", {}}, {"data", data}}), plat::E_FAIL},
      {"two fmt", xwma({{"fmt ", fmt}, {"fmt ", fmt}, {"dpds", table}, {"data", data}}), plat::E_FAIL},
      {"a table that shrinks", Xwma({8192, 16384, 16000, 30000}), plat::E_FAIL},
      {"a table that stands still", Xwma({8192, 8192, 24576, 30000}), plat::E_FAIL},
      {"a first packet of nothing", Xwma({0, 8192, 24576, 30000}), plat::E_FAIL},
      {"data size not block align x packets", xwma({{"fmt ", fmt}, {"dpds", table}, {"data", Packets(5)}}),
       plat::E_UNEXPECTED},
      {"packets past the end", xwma({{"fmt ", fmt}, {"dpds", table}, {"data", Packets(3), 4 * kAlign}}),
       plat::E_FAIL},
      {"7 channels", MakeXwma(WmaFormat(7), kTable, data), plat::E_UNEXPECTED},
      {"PCM", MakeXwma(WmaFormat(2, 48000, kAlign, 1), kTable, data), plat::E_UNEXPECTED},
      {"no block align", MakeXwma(WmaFormat(2, 48000, 0), kTable, {}), plat::E_UNEXPECTED},
      {"no bits", MakeXwma(WmaFormat(2, 48000, kAlign, 0x161, 0), kTable, data), plat::E_UNEXPECTED},
      {"rate 999", MakeXwma(WmaFormat(2, 999), kTable, data), plat::E_UNEXPECTED},
      {"WMA 3 extensible", MakeXwma(extAligned, kTable, data), plat::S_OK},
      {"WMA 3", MakeXwma(WmaFormat(6, 48000, kAlign, 0x162), kTable, data), plat::S_OK},
  };
  for (const Case& c : cases) {
    WmaOpened w(c.file);
    EXPECT_EQ(w.open, c.expected) << c.what;
  }
  // The second tag ends at byte 12, so twelve bytes are just enough and eleven are refused before
  // either tag is read.
  EXPECT_TRUE(OrslWmaProbe(Xwma().data(), 12));
  EXPECT_FALSE(OrslWmaProbe(Xwma().data(), 11));
  EXPECT_FALSE(OrslWmaProbe(MakeWav(2, 48000, 16, data).data(), 256));
}

TEST(WmaReader, FilesOnDiskKeepTheirTableInTheStreamBuffer) {
  talv::testing::TempDir dir;
  const std::vector<u8> bytes = Xwma();
  ASSERT_TRUE(orsl_test::WriteHostFile(dir.File("a.xwma"), bytes));
  COrslStrFile file;
  ASSERT_EQ(file.Open(plat::HostPathToWindows(dir.File("a.xwma")).c_str(), nullptr), eORSL_STR_FILE_OK);

  // Without a stream buffer the length still comes from the table's end.
  COrslWmaStrReader bare(nullptr, 0);
  ASSERT_EQ(bare.Open(&file, 0), plat::S_OK);
  EXPECT_EQ(bare.GetLength(), 7500u);
  // The table was not kept, and without it Prepare cannot find the packet of a frame.
  EXPECT_EQ(bare.Prepare(0, 0xFFFFFFFFu), plat::E_FAIL);
  bare.Close();

  // Four entries of 4 bytes take up all 16 bytes of this buffer.
  std::vector<u8> buffer(16);
  COrslWmaStrReader small(buffer.data(), 16);  // no larger than the table
  EXPECT_EQ(small.Open(&file, 0), plat::E_FAIL);
  // The refused Open must have let go of the file, which the next reader opens again.
  EXPECT_FALSE(file.IsReferenced());

  // The ring behind the table must hold 16 packets.
  buffer.assign(16 + 15 * kAlign + kAlign - 1, 0);
  COrslWmaStrReader reader(buffer.data(), static_cast<u32>(buffer.size()));
  ASSERT_EQ(reader.Open(&file, 0), plat::S_OK);
  // The table is copied to the very front of the caller's buffer, where it has to stay while the
  // reader is in use.
  EXPECT_EQ(0, std::memcmp(buffer.data(), kTable.data(), 16));
  EXPECT_EQ(reader.Prepare(0, 0xFFFFFFFFu), plat::E_FAIL);
  CRecordingSourceVoice voice;
  SOrslStrBufferRecord record{};
  EXPECT_EQ(reader.SubmitAll(&voice, &record), plat::S_FALSE);  // not in memory
}

}  // namespace
