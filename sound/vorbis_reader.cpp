/*
 * Turns an Ogg Vorbis stream, bare or behind a 32-byte header, into interleaved 16-bit PCM by way
 * of libvorbisfile. Parse finds the payload inside the file, opens the decoder and derives format,
 * length and loop; the four callbacks then show the decoder that payload as if it were a whole
 * file starting at 0. Produce and ReadFrames both pull through Decode, which moves the one shared
 * decoder position. Nothing here locks the decoder, so Prepare and Close call StopFill before they
 * touch it. Prepare must follow a successful Parse.
 */
#include "sound/vorbis_reader.h"

#include <cerrno>
#include <climits>
#include <cstdio>

using plat::E_FAIL;
using plat::E_UNEXPECTED;
using plat::HRESULT;
using plat::SUBTYPE_PCM;
using plat::S_OK;
using plat::WAVEFORMATEX;
using plat::WAVE_FORMAT_EXTENSIBLE;
using plat::WAVE_FORMAT_PCM;
using plat::WORD;

namespace {

constexpr u32 kVovs = OrslFourCc("VOVS");
constexpr u32 kOggs = OrslFourCc("OggS");
constexpr u32 kHeaderBytes = 32;
constexpr u32 kScrambledBytes = 256;
constexpr u32 kFlagNoLoop = 0x1;
constexpr u32 kFlagVorbisOrder = 0x10;
constexpr u32 kFlagLayers = 0x100;
// Holes in a row after which the data counts as damaged.
constexpr int kMaxHoles = 64;

// Channel masks by channel count (3-8) when the header gives none.
u32 MaskFor(u32 channels) {
  // Each mask has as many speaker bits as channels: six gives 0x60F, the front pair, centre, LFE
  // and side pair. One and two stay 0 because Parse describes them as plain PCM, which has no
  // mask.
  static constexpr u32 kMasks[9] = {0, 0, 0, 0x7, 0x603, 0x607, 0x60F, 0x70F, 0x63F};
  return channels < 9 ? kMasks[channels] : 0;
}

}  // namespace

u8 OrslVorbisKey(u32 position) {
  u32 x = (position & 0xFF) * 0x9E3779B1u + 0x7F4A7C15u;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return static_cast<u8>(x >> 24);
}

// XOR undoes itself, so one routine both scrambles and restores. The position counts from the
// start of the payload, which lets a read begin anywhere: 100 bytes at position 200 change only in
// their first 56.
void OrslVorbisScramble(u8* data, u32 size, u64 position) {
  for (u32 i = 0; i < size && position + i < kScrambledBytes; ++i)
    data[i] ^= OrslVorbisKey(static_cast<u32>(position + i));
}

bool OrslVorbisProbe(const u8* bytes, u32 count) {
  return bytes && count >= 4 && (OrslRead32(bytes) == kVovs || OrslRead32(bytes) == kOggs);
}

COrslVorbisStrReader::COrslVorbisStrReader(void* streamBuffer, u32 streamBufferSize)
    : COrslStrReaderBase(streamBuffer, streamBufferSize) {}

COrslVorbisStrReader::~COrslVorbisStrReader() { Close(); }

// ---- the decoder's data source ------------------------------------------------

size_t COrslVorbisStrReader::ReadCallback(void* buffer, size_t size, size_t count, void* self) {
  auto* r = static_cast<COrslVorbisStrReader*>(self);
  if (!r->m_file || !r->m_file->IsOpen()) {
    errno = EBADF;
    return 0;
  }
  // libvorbisfile tells the end of the data from a read error by errno when 0 comes back, so every
  // return here sets it.
  if (size == 0 || r->m_dataPosition >= r->m_dataSize) {
    errno = 0;
    return 0;
  }
  u64 wanted = 0;
  // An overflowing request saturates and is then cut to what is left of the payload, in whole
  // items.
  if (__builtin_mul_overflow(u64{count}, u64{size}, &wanted)) wanted = ~u64{0};
  const u32 n = static_cast<u32>(std::min<u64>(wanted, r->m_dataSize - r->m_dataPosition) / size * size);
  auto* bytes = static_cast<u8*>(buffer);
  if (n == 0 || r->m_file->Read(bytes, n, r->m_dataOffset + r->m_dataPosition, nullptr) != 0) {
    errno = EINVAL;
    return 0;
  }
  // This must come before the position advances, as the key belongs to the first byte just read.
  if (r->m_header) OrslVorbisScramble(bytes, n, r->m_dataPosition);
  r->m_dataPosition += n;
  errno = 0;
  return n / size;
}

int COrslVorbisStrReader::SeekCallback(void* self, i64 offset, int whence) {
  auto* r = static_cast<COrslVorbisStrReader*>(self);
  i64 target = -1;
  if (whence == SEEK_SET)
    target = offset;
  else if (whence == SEEK_CUR)
    target = static_cast<i64>(r->m_dataPosition) + offset;
  else if (whence == SEEK_END && offset <= 0)
    target = static_cast<i64>(r->m_dataSize) + offset;
  // The end itself is a valid target, since the decoder seeks there to measure the stream. A
  // positive offset from the end leaves the target at -1 and fails here.
  if (target < 0 || target > static_cast<i64>(r->m_dataSize)) {
    errno = EINVAL;
    return -1;
  }
  r->m_dataPosition = static_cast<u32>(target);
  return 0;
}

// ov_clear calls this; doing nothing leaves the file to the reader's own CloseBase.
int COrslVorbisStrReader::CloseCallback(void*) { return 0; }

long COrslVorbisStrReader::TellCallback(void* self) {
  return static_cast<long>(static_cast<COrslVorbisStrReader*>(self)->m_dataPosition);
}

// ---- opening ------------------------------------------------------------------

HRESULT COrslVorbisStrReader::Parse(u64 offset) {
  COrslStrFile* file = m_file;
  u8 head[kHeaderBytes];
  if (file->Read(head, kHeaderBytes, offset, nullptr) != 0) return E_FAIL;
  const u64 fileSize = file->GetSize();
  const u32 flags = OrslRead32(head + 16);
  if (OrslRead32(head) == kVovs) {
    m_header = 1;
    m_loopOff = flags & kFlagNoLoop ? 1 : 0;
    m_dataOffset = offset + kHeaderBytes;
    // The stored size is capped by the file: 5000 claimed in a 4032-byte file at offset 0 gives
    // 4000.
    m_dataSize = static_cast<u32>(std::min<u64>(OrslRead32(head + 4), fileSize - m_dataOffset));
  } else if (OrslRead32(head) == kOggs) {
    m_header = 0;
    m_loopOff = 1;
    m_dataOffset = offset;
    if (fileSize - offset > 0xFFFFFFFFu) return E_UNEXPECTED;
    m_dataSize = static_cast<u32>(fileSize - offset);
  } else {
    return kOrslUnknownContainer;
  }

  // Opening the decoder already reads through the callbacks, so the payload window and position
  // have to be set first.
  m_dataPosition = 0;
  m_link = 0;
  m_decoderFailed = false;
  const ov_callbacks callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
  if (ov_open_callbacks(this, &m_decoder, nullptr, 0, callbacks) != 0) return E_FAIL;
  // Set only after a successful open, so ov_clear never runs on a decoder that failed to open.
  // Later failures in Parse leave it open for Close.
  m_decoderOpen = true;
  const vorbis_info* info = ov_info(&m_decoder, -1);
  if (!info || info->channels < 1 || info->channels > 0xFFFF || info->rate <= 0 || info->rate > 0x7FFFFFFF)
    return E_FAIL;
  const u32 channels = static_cast<u32>(info->channels);
  const u32 rate = static_cast<u32>(info->rate);

  m_layers = 1;
  if (m_header) {
    m_loopStart = OrslRead32(head + 8);
    m_vorbisOrder = flags & kFlagVorbisOrder ? 1 : 0;
    if (flags & kFlagLayers) m_layers = head[20] ? head[20] : 2;
  } else {
    m_loopStart = 0;
    m_vorbisOrder = 1;
    const vorbis_comment* comments = ov_comment(&m_decoder, -1);
    for (int i = 0; comments && i < comments->comments; ++i) {
      unsigned value = 0;
      // The first matching comment turns looping on: "LOOP=1200" loops from frame 1200 to the end.
      if (comments->user_comments[i] && std::sscanf(comments->user_comments[i], "LOOP=%u", &value) == 1) {
        m_loopOff = 0;
        m_loopStart = value;
        break;
      }
    }
  }

  WAVEFORMATEX& f = m_format.Format;
  m_format = {};
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = static_cast<WORD>(channels * 2);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  if (channels <= 2) {
    f.wFormatTag = WAVE_FORMAT_PCM;
  } else {
    f.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.cbSize = 22;
    m_format.Samples.wValidBitsPerSample = 16;
    m_format.SubFormat = SUBTYPE_PCM;
    const u32 mask = m_header ? OrslRead32(head + 12) : 0;
    m_format.dwChannelMask = mask ? mask : MaskFor(channels);
    // More than eight channels without a mask pass only as a layered stream.
    if (m_format.dwChannelMask == 0 && m_layers == 1) return E_FAIL;
  }

  const i64 length = ov_pcm_total(&m_decoder, -1);
  if (length < 0 || length > 0xFFFFFFFF) return E_FAIL;
  m_length = static_cast<u32>(length);
  if (!m_loopOff && m_loopStart >= m_length) {
    // A loop that starts at or past the end would never come round.
    m_loopOff = 1;
    m_loopStart = 0;
  }
  m_loopLength = m_loopOff ? 0 : m_length - m_loopStart;
  m_duration = static_cast<f32>(m_length) / static_cast<f32>(rate);
  return S_OK;
}

void COrslVorbisStrReader::CloseDecoder() {
  // The flag makes repeated closes harmless.
  if (m_decoderOpen) ov_clear(&m_decoder);
  m_decoderOpen = false;
}

void COrslVorbisStrReader::Close() {
  StopFill();
  CloseDecoder();
  CloseBase();
}

// ---- decoding -------------------------------------------------------------------

i64 COrslVorbisStrReader::Decode(u8* destination, u32 bytes) {
  // A failure is latched: bytes decoded before it are still returned, and the next call answers -1
  // until Prepare or Parse clears the flag.
  if (!m_decoderOpen || m_decoderFailed) return -1;
  u32 done = 0;
  int holes = 0;
  while (done < bytes) {
    int link = m_link;
    // One call may give less than asked, hence the loop. The constants ask for little-endian,
    // 16-bit, signed samples.
    const long n = ov_read(&m_decoder, reinterpret_cast<char*>(destination + done),
                           static_cast<int>(std::min<u32>(bytes - done, INT_MAX)), 0, 2, 1, &link);
    if (n == OV_HOLE && ++holes <= kMaxHoles) continue;  // a gap in the pages: skip it
    if (n == 0) break;
    bool damaged = n < 0;
    if (!damaged && link != m_link) {
      // A chained stream may change its layout; that would not play.
      const vorbis_info* info = ov_info(&m_decoder, link);
      // The block that revealed a changed layout is not added to the count, so none of it reaches
      // the caller.
      damaged = !info || static_cast<u32>(info->channels) != m_format.Format.nChannels ||
                static_cast<u32>(info->rate) != m_format.Format.nSamplesPerSec;
      m_link = link;
    }
    if (damaged) {
      m_decoderFailed = true;
      return done > 0 ? done : -1;
    }
    // Only holes in a row count; the 65th falls through as damage.
    holes = 0;
    done += static_cast<u32>(n);
  }
  return done;
}

i64 COrslVorbisStrReader::Produce(u8* destination, u32 count) { return Decode(destination, count); }

bool COrslVorbisStrReader::RewindToLoop() {
  return m_decoderOpen && !m_decoderFailed && ov_pcm_seek(&m_decoder, m_loopStart) == 0;
}

i64 COrslVorbisStrReader::ReadFrames(u8* destination, u32 frames) {
  // A closed file answers -1, while a decoding failure below becomes 0 frames.
  if (!m_file || !m_file->IsOpen()) return -1;
  const u32 frameBytes = GetBytesPerFrame();
  const i64 bytes = Decode(destination, frames * frameBytes);
  // A decoder that fails or ends early ends the stream with what it gave.
  return bytes < 0 ? 0 : bytes / frameBytes;
}

HRESULT COrslVorbisStrReader::Prepare(u32 startFrame, u32) {
  StopFill();
  if (!m_file || !m_decoderOpen) return E_FAIL;
  m_requestedStart = startFrame;
  if (startFrame >= m_length) return E_FAIL;
  // Clearing the latch lets a new start recover a stream that failed earlier.
  m_decoderFailed = false;
  i64 at = ov_pcm_tell(&m_decoder);
  if (at != startFrame) {
    if (ov_pcm_seek(&m_decoder, startFrame) != 0) return E_FAIL;
    // The position is read back so that the actual start and the remaining length follow where the
    // decoder really landed.
    at = ov_pcm_tell(&m_decoder);
  }
  if (at < 0 || at >= m_length) return E_FAIL;
  m_actualStart = m_framePosition = static_cast<u32>(at);
  // A file in memory needs no ring.
  if (m_file->IsMemory()) return S_OK;
  const u32 frameBytes = GetBytesPerFrame();
  if (!m_streamBuffer) return E_FAIL;
  // The product is 64-bit because long streams exceed 32 bits: 200,000,000 frames of 24 bytes are
  // 4.8 billion bytes.
  return StartRing(m_streamBuffer, m_streamBufferSize, frameBytes, u64{frameBytes} * (m_length - m_framePosition));
}
