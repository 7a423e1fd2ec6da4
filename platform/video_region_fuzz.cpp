// The movie graph's reading side from outside bytes: a region of the input
// read through our own I/O context, probed and demuxed under the whitelists,
// and a bounded number of packets decoded.
// Input: u32 region start, u32 region length (both cut to the input), then
// the file's bytes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "platform/detail/video_io.h"
#include "platform/video.h"
#include "tools/testing/fuzz.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

// Runs one input through region reading, probing and a short decode. Fewer than eight bytes cannot
// hold the two header fields, so such inputs end at once; with exactly eight the file is empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  av_log_set_level(AV_LOG_QUIET);
  u32 start = 0, length = 0;
  std::memcpy(&start, data, 4);
  std::memcpy(&length, data + 4, 4);
  const u8* file = data + 8;
  const u64 fileSize = size - 8;
  // The start is cut first and the sum is made in 64 bits, so it cannot wrap. With 100 file bytes,
  // start 90 and length 50 give the region 90 to 100; start 500 gives an empty region at 100.
  start = static_cast<u32>(std::min<u64>(start, fileSize));
  const u64 stop = std::min<u64>(u64{start} + length, fileSize);
  plat::video::detail::RegionReader reader;
  // Offsets count from the first file byte after the header, not from the region's start. A read
  // at or past the end gives 0, and one across it is shortened.
  reader.read = [file, fileSize](u64 offset, void* buffer, u32 count) -> u32 {
    if (offset >= fileSize) return 0;
    const u32 n = static_cast<u32>(std::min<u64>(count, fileSize - offset));
    std::memcpy(buffer, file + offset, n);
    return n;
  };
  reader.start = start;
  reader.stop = stop;
  plat::video::detail::Demuxer demuxer;
  if (plat::FAILED(plat::video::detail::OpenDemuxer(&reader, true, &demuxer))) return 0;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // The limit of 64 packets bounds the work for one input. A failed allocation skips the loop, and
  // the free calls below accept null.
  for (int i = 0; packet && frame && i < 64 && av_read_frame(demuxer.format, packet) >= 0; ++i) {
    AVCodecContext* codec = packet->stream_index == demuxer.videoStream   ? demuxer.video
                            : packet->stream_index == demuxer.audioStream ? demuxer.audio
                                                                          : nullptr;
    // Every ready frame is taken out before the next packet is sent, since a decoder with full
    // output refuses more input. Packets of other streams are dropped.
    if (codec && avcodec_send_packet(codec, packet) >= 0)
      while (avcodec_receive_frame(codec, frame) >= 0) av_frame_unref(frame);
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  return 0;
}

int TalvFuzzRegressCost() { return 20; }

// Builds one seed per container that could be encoded. The header's start stays 0 and its length
// is the whole file, so the unmutated seed opens as a complete movie.
std::vector<std::vector<uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  // The process id keeps fuzzers running side by side from writing over each other's file.
  const std::string path = std::string(P_tmpdir) + "/talv_video_seed_" + std::to_string(::getpid());
  for (const char* container : {"matroska", "mp4"}) {
    plat::video::test::TestMovie movie;
    movie.container = container;
    movie.width = 16;
    movie.height = 16;
    movie.colours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    movie.toneHz = 440;
    if (!plat::video::test::EncodeTestMovie(path, movie)) continue;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> seed(8, 0);
    const u32 length = static_cast<u32>(bytes.size());
    std::memcpy(seed.data() + 4, &length, 4);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    seeds.push_back(std::move(seed));
  }
  std::remove(path.c_str());
  return seeds;
}
