#pragma once
// The xWMA stream reader: RIFF "XWMA" files of WMA 2 or WMA 3 packets, each
// the format's block align long, with a "dpds" table of the decoded bytes up
// to and including each packet. It does not decode: each buffer is one packet
// with its decoded size, and the audio engine decodes. xWMA streams do not
// loop.
#include <vector>

#include "sound/stream_reader.h"

class COrslWmaStrReader final : public COrslStrReaderBase {
 public:
  COrslWmaStrReader(void* streamBuffer, u32 streamBufferSize) : COrslStrReaderBase(streamBuffer, streamBufferSize) {}
  ~COrslWmaStrReader() override { Close(); }

  void Close() override;
  // Starts at the packet holding the frame; the ring lies behind the table in
  // the stream buffer and must hold 16 packets.
  plat::HRESULT Prepare(u32 startFrame, u32 loopStart) override;
  // One packet a buffer, its earlier frames skipped through the play region.
  plat::HRESULT SubmitNext(plat::IAudioSourceVoice* voice, u8* buffer, u32 bytes, SOrslStrBufferRecord* record,
                           u32* loopsLeft) override;
  // Every packet in place, with the whole table.
  plat::HRESULT SubmitAll(plat::IAudioSourceVoice* voice, SOrslStrBufferRecord* record) override;

  u32 GetPacketCount() const { return m_packetCount; }
  u32 GetNextPacket() const { return m_nextPacket; }

 protected:
  // Open answers kOrslUnknownContainer when not RIFF/XWMA; E_FAIL for malformed or
  // missing chunks and a table that does not grow or does not fit the stream
  // buffer; E_UNEXPECTED for formats it cannot play and a data size that is
  // not block align x packets.
  plat::HRESULT Parse(u64 offset) override;

 private:
  // Entry p of the table (unaligned in a file's memory).
  u32 Entry(u32 packet) const;
  u32 BlockAlign() const { return m_format.Format.nBlockAlign; }

  const u8* m_table = nullptr;  // in the file's memory or at the start of the stream buffer
  u32 m_tableBytes = 0;
  u32 m_packetCount = 0;
  u32 m_nextPacket = 0;
  std::vector<u32> m_alignedTable;  // SubmitAll hands the engine the table as whole words
};

// "RIFF" and "XWMA" in the first twelve bytes.
bool OrslWmaProbe(const u8* bytes, u32 count);
