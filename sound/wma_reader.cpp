/*
 * Hands xWMA packets, still compressed, to a source voice and works out from the packet table
 * which frames each one plays. Parse walks the RIFF chunks, checks format, table and data against
 * each other and leaves the table in m_table. Prepare turns a start frame into a packet number
 * and, for a file on disk, starts the ring; it must succeed before SubmitNext hands out single
 * packets or SubmitAll the whole data. Table entries are running totals of decoded bytes, so a
 * packet's size is the difference of two neighbours.
 */
#include "sound/wma_reader.h"

#include <cstring>

using plat::AUDIO_END_OF_STREAM;
using plat::AUDIO_MAX_SAMPLE_RATE;
using plat::AUDIO_MIN_SAMPLE_RATE;
using plat::AudioBuffer;
using plat::AudioBufferWma;
using plat::CriticalSectionLock;
using plat::E_FAIL;
using plat::E_UNEXPECTED;
using plat::FAILED;
using plat::HRESULT;
using plat::IAudioSourceVoice;
using plat::S_FALSE;
using plat::S_OK;
using plat::WAVEFORMATEX;
using plat::WAVE_FORMAT_EXTENSIBLE;
using plat::WAVE_FORMAT_WMAUDIO2;
using plat::WAVE_FORMAT_WMAUDIO3;

namespace {

constexpr u32 kDpds = OrslFourCc("dpds");
constexpr u32 kMinRingPackets = 16;

}  // namespace

bool OrslWmaProbe(const u8* bytes, u32 count) {
  return bytes && count >= 12 && OrslRead32(bytes) == OrslFourCc("RIFF") && OrslRead32(bytes + 8) == OrslFourCc("XWMA");
}

// The index is widened before the multiplication so that the byte offset cannot wrap in 32 bits.
// Nothing is checked here: callers keep packet below m_packetCount.
u32 COrslWmaStrReader::Entry(u32 packet) const { return OrslRead32(m_table + u64{packet} * 4); }

void COrslWmaStrReader::Close() {
  CloseBase();
  m_table = nullptr;
  m_tableBytes = 0;
  m_packetCount = 0;
  m_nextPacket = 0;
  m_alignedTable.clear();
}

HRESULT COrslWmaStrReader::Parse(u64 offset) {
  COrslStrFile* file = m_file;
  bool haveFormat = false, haveData = false, haveTable = false;
  u64 dataBody = 0, tableBody = 0;
  u32 dataSize = 0, tableSize = 0;
  const HRESULT hr = OrslWalkRiff(file, offset, "XWMA", [&](u32 id, u64 body, u32 size) -> HRESULT {
    if (id == kOrslChunkFmt) return ReadFormat(offset + body, size, &haveFormat);
    if (id == kOrslChunkData) {
      dataBody = body;
      dataSize = size;
      haveData = true;
      // S_FALSE ends the walk at the data chunk. A format or table that follows the data is
      // therefore never seen, and the file is refused below.
      return S_FALSE;
    }
    if (id == kDpds) {
      if (haveTable || size < 4 || size % 4 != 0) return E_FAIL;
      tableBody = body;
      tableSize = size;
      haveTable = true;
    }
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  if (!haveFormat || !haveData || !haveTable) return E_FAIL;

  const WAVEFORMATEX& f = m_format.Format;
  // An extensible format carries the real tag in the low 16 bits of its subformat's first field.
  const u32 tag = f.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? (m_format.SubFormat.Data1 & 0xFFFF) : f.wFormatTag;
  m_packetCount = tableSize / 4;
  // Later code relies on these checks: block align and bytes per frame are divisors, and because
  // block align x packets equals the 32-bit data size, a packet's offset in the data fits in 32
  // bits. Four packets of 64 bytes need exactly 256 bytes of data.
  if (f.nChannels < 1 || f.nChannels > 6 || (tag != WAVE_FORMAT_WMAUDIO2 && tag != WAVE_FORMAT_WMAUDIO3) ||
      f.nSamplesPerSec < AUDIO_MIN_SAMPLE_RATE || f.nSamplesPerSec > AUDIO_MAX_SAMPLE_RATE || f.nBlockAlign == 0 ||
      GetBytesPerFrame() == 0 || u64{f.nBlockAlign} * m_packetCount != dataSize)
    return E_UNEXPECTED;
  // Both the table and the packets lie inside the file.
  const u64 available = file->GetSize() - offset;
  if (tableBody + tableSize > available || dataBody + dataSize > available) return E_FAIL;
  m_tableBytes = tableSize;
  if (file->IsMemory()) {
    m_table = file->GetPointer(offset + tableBody);
  } else if (m_streamBuffer) {
    // A buffer that the table fills completely is refused too, since the ring has to lie behind
    // the table.
    if (m_streamBufferSize <= tableSize || file->Read(m_streamBuffer, tableSize, offset + tableBody, nullptr) != 0)
      return E_FAIL;
    m_table = m_streamBuffer;
  }
  // Starting from 0 also refuses a first packet that decodes to nothing. Prepare's search needs
  // the entries in rising order, and SubmitNext subtracts neighbours without testing for a
  // negative result.
  u32 total = 0;
  if (m_table) {
    // Each packet decodes to something: the table only grows.
    for (u32 p = 0; p < m_packetCount; ++p) {
      if (Entry(p) <= total) return E_FAIL;
      total = Entry(p);
    }
  } else {
    // A file on disk without a stream buffer gets its length from the last entry alone. m_table
    // stays null, so Prepare refuses to start.
    u8 last[4];
    if (file->Read(last, 4, offset + tableBody + tableSize - 4, nullptr) != 0) return E_FAIL;
    total = OrslRead32(last);
  }
  m_length = total / GetBytesPerFrame();
  SetDataSpan(offset + dataBody, dataSize);
  return S_OK;
}

HRESULT COrslWmaStrReader::Prepare(u32 startFrame, u32) {
  StopFill();
  if (!m_file || !m_table) return E_FAIL;
  m_requestedStart = startFrame;
  if (!m_file->IsOpen() || startFrame >= m_length) return E_FAIL;
  // The first packet whose decoded end lies past the frame.
  const u64 target = u64{GetBytesPerFrame()} * startFrame;
  // With 4-byte frames and entries 8192, 16384, 24576 and 30000, frame 3000 has the target 12000,
  // and the halving ends at packet 1. A target equal to an entry belongs to the next packet: frame
  // 2048 is byte 8192 and also gives packet 1.
  u32 low = 0, high = m_packetCount;
  while (low < high) {
    const u32 middle = low + (high - low) / 2;
    if (Entry(middle) > target)
      high = middle;
    else
      low = middle + 1;
  }
  if (low >= m_packetCount) return E_FAIL;
  m_nextPacket = low;
  m_dataPosition = BlockAlign() * low;
  // The actual start is the very frame asked for, not the start of its packet, because the frames
  // before it are cut through PlayBegin.
  m_actualStart = m_framePosition = startFrame;
  if (m_file->IsMemory()) return S_OK;
  if (m_streamBufferSize <= m_tableBytes) return E_FAIL;
  const u32 ring = m_streamBufferSize - m_tableBytes;
  if (ring / BlockAlign() < kMinRingPackets) return E_FAIL;
  return StartRing(m_streamBuffer + m_tableBytes, ring, BlockAlign(), m_dataSize - m_dataPosition);
}

HRESULT COrslWmaStrReader::SubmitNext(IAudioSourceVoice* voice, u8* buffer, u32 bytes, SOrslStrBufferRecord* record,
                                      u32*) {
  if (!buffer || !record || bytes < BlockAlign()) return E_FAIL;
  if (!voice || !m_file || !m_table || m_nextPacket >= m_packetCount) return S_FALSE;
  const u32 frameBytes = GetBytesPerFrame();
  const u32 p = m_nextPacket;
  const u32 previous = p ? Entry(p - 1) : 0;
  const u32 decoded = Entry(p) - previous;
  const u32 firstFrame = previous / frameBytes;
  u32 frames = decoded / frameBytes;
  u32 endFrame = Entry(p) / frameBytes;
  const bool last = endFrame >= m_length;
  if (last) {
    frames = std::min(frames, m_length - std::min(firstFrame, m_length));
    endFrame = m_length;
  }
  // A start inside the packet skips its earlier frames.
  const u32 playBegin = m_framePosition - std::min(firstFrame, m_framePosition);
  if (playBegin >= frames) return E_FAIL;
  const u8* packet = nullptr;
  if (m_file->IsMemory()) {
    packet = m_file->GetPointer(m_dataOffset + u64{p} * BlockAlign());
    if (!packet) return E_FAIL;
  } else {
    bool taken = false, starved = false;
    {
      // The take and the look at the state share one lock. If the fill could complete between
      // them, a packet that had just arrived would be mistaken for data cut short.
      CriticalSectionLock lock(&m_lock);
      taken = TakeFromRing(buffer, BlockAlign());
      starved = !taken && m_state.load() == eORSL_READER_COMPLETE;
    }
    // Data that ended before its last packet cannot end the stream cleanly.
    if (!taken) return starved ? E_FAIL : S_FALSE;
    packet = buffer;
  }
  // The reader moves on only once the packet's bytes are in hand, so an S_FALSE for an empty ring
  // leaves the same packet for the next call.
  m_nextPacket = p + 1;
  m_framePosition = endFrame;
  // The one-entry table counts from the start of this buffer, not of the stream. It lives in the
  // record so that the pointer given to Submit outlasts this call.
  record->wmaDecodedBytes = decoded;
  AudioBuffer xa{};
  xa.Flags = last ? AUDIO_END_OF_STREAM : 0;
  xa.AudioBytes = BlockAlign();
  xa.pAudioData = packet;
  xa.PlayBegin = playBegin;
  xa.PlayLength = frames - playBegin;
  xa.pContext = record;
  const AudioBufferWma wma{&record->wmaDecodedBytes, 1};
  return Submit(voice, xa, record, last ? kOrslBufferEndsStream : 0, xa.PlayLength, endFrame, &wma);
}

HRESULT COrslWmaStrReader::SubmitAll(IAudioSourceVoice* voice, SOrslStrBufferRecord* record) {
  if (!m_file || !m_file->IsMemory() || !voice || !record) return S_FALSE;
  if (!m_table || m_actualStart >= m_length) return E_FAIL;
  const u8* data = m_file->GetPointer(m_dataOffset);
  if (!data) return E_FAIL;
  // The engine reads the table as whole words.
  m_alignedTable.resize(m_packetCount);
  std::memcpy(m_alignedTable.data(), m_table, m_tableBytes);
  AudioBuffer xa{};
  xa.Flags = AUDIO_END_OF_STREAM;
  xa.AudioBytes = m_dataSize;
  xa.pAudioData = data;
  xa.PlayBegin = m_actualStart;
  xa.PlayLength = m_length - m_actualStart;
  xa.pContext = record;
  const AudioBufferWma wma{m_alignedTable.data(), m_packetCount};
  return Submit(voice, xa, record, kOrslBufferEndsStream, xa.PlayLength, m_length, &wma);
}
