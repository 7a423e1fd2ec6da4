/*
 * Checks a wave bank's header block, copies sound entries and track records out of it, and turns a
 * track's packed fields into a voice format. A read goes from the offset table to an entry and
 * from there to its tracks, and the check walks the same path with the same helpers, so both
 * compute the same positions. The readers test the sound index and a zero offset but no sizes, so
 * OrslWaveBankValidate must have accepted the same blocks first. No state is kept between calls;
 * the bank is passed in each time.
 */
#include "sound/wave_bank.h"

#include <cstring>

#include "sound/orsl.h"

namespace {

constexpr u32 kMaxPcmChannels = 8;
constexpr u32 kMaxAdpcmChannels = 2;
constexpr u32 kFullEntryBytes = sizeof(SOrslSoundEntry);

const u8* Bytes(const void* p) { return static_cast<const u8*>(p); }

// Copies through memcpy because offsets come from the bank and may be odd, where reading through a
// cast pointer would be undefined. Bytes are taken in host order.
template <typename T>
T Read(const u8* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

// Sound 2 reads the word at 0x18 + 8 = 0x20. The index is not checked here; both callers compare
// it with the sound count first.
u32 EntryOffset(const SOrslWaveBank& bank, u32 sound) {
  return Read<u32>(Bytes(bank.header) + kOrslWaveBankHeaderBytes + 4 * sound);
}

// Without kOrslSoundTrackTable only the first 0x2C bytes are touched, so a short entry may end
// exactly at the end of the block.
SOrslSoundEntry ReadEntry(const u8* at) {
  SOrslSoundEntry entry;
  std::memcpy(&entry, at, kOrslSoundEntryBytes);
  if (entry.flags & kOrslSoundTrackTable) {
    // One copy fills firstTrack and trackStride, so the two must stay next to each other in
    // SOrslSoundEntry.
    std::memcpy(&entry.firstTrack, at + kOrslSoundEntryBytes, 2 * sizeof(u16));
  } else {
    entry.firstTrack = kOrslSoundEntryBytes;
    entry.trackStride = kOrslTrackBytes;
  }
  return entry;
}

// Computed in 64 bits so that a large offset cannot wrap to a small one and pass the size check.
// An entry at 0x100 with the default table has track 1 at 0x100 + 0x2C + 72 = 0x174.
u64 TrackPosition(u32 entryOffset, const SOrslSoundEntry& entry, u32 i) {
  return static_cast<u64>(entryOffset) + entry.firstTrack + static_cast<u64>(entry.trackStride) * i;
}

// A track's sample region lies in the data block; tracks that can be
// played have a rate, channel count and block shape the engine takes and a
// loop region inside their samples.
bool IsValidTrack(const SOrslTrack& t, u32 dataBytes) {
  // Comes before the codec test, so it covers unplayed codecs too. In 32 bits, offset 0xFFFFFFF0
  // plus 100 bytes would wrap to 0x54 and pass.
  if (static_cast<u64>(t.dataOffset) + t.dataBytes > dataBytes) return false;
  const u32 codec = OrslTrackCodec(t);
  if (codec != kOrslCodecPcm16 && codec != kOrslCodecAdpcm) return true;  // never played
  const u32 rate = OrslTrackRate(t);
  const u32 channels = OrslTrackChannels(t);
  if (rate < plat::AUDIO_MIN_SAMPLE_RATE || rate > plat::AUDIO_MAX_SAMPLE_RATE || channels == 0) return false;
  if (codec == kOrslCodecPcm16 && channels > kMaxPcmChannels) return false;
  if (codec == kOrslCodecAdpcm && (channels > kMaxAdpcmChannels || t.blockAlign == 0 || t.samplesPerBlock == 0))
    return false;
  return !OrslTrackLoops(t) || t.length <= OrslTrackDataSamples(t);
}

}  // namespace

// 100 bytes of mono PCM16 give 50 samples. ADPCM counts whole blocks: 600 bytes in blocks of 256
// with 500 samples each give 1000, and the last 88 bytes add nothing. Zero channels or a zero
// block size give 0 instead of a division by zero.
u64 OrslTrackDataSamples(const SOrslTrack& t) {
  const u32 channels = OrslTrackChannels(t);
  if (channels == 0) return 0;
  if (OrslTrackCodec(t) == kOrslCodecAdpcm)
    return t.blockAlign ? static_cast<u64>(t.dataBytes / t.blockAlign) * t.samplesPerBlock : 0;
  return t.dataBytes / (2u * channels);
}

i32 OrslWaveBankValidate(const SOrslWaveBank& bank) {
  if (!bank.header || !bank.data) return kOrslBadArgument;
  const u8* header = Bytes(bank.header);
  const u32 size = bank.headerBytes;
  // The size is tested first, so the magic and the fixed settings are read from bytes that exist.
  if (size < kOrslWaveBankHeaderBytes || std::memcmp(header, kOrslWaveBankMagic, 4) != 0) return kOrslNotWaveBank;
  const u32 sounds = OrslWaveBankGetInfo(bank).soundCount;
  if (kOrslWaveBankHeaderBytes + 4u * sounds > size) return kOrslNotWaveBank;
  for (u32 s = 0; s < sounds; ++s) {
    const u32 offset = EntryOffset(bank, s);
    if (offset == 0) continue;
    if (static_cast<u64>(offset) + kOrslSoundEntryBytes > size) return kOrslNotWaveBank;
    // The flags decide whether the entry is 0x2C or 0x30 bytes long, so they are read and the
    // longer size checked before ReadEntry copies it.
    const u16 flags = Read<u16>(header + offset);
    if ((flags & kOrslSoundTrackTable) && static_cast<u64>(offset) + kFullEntryBytes > size) return kOrslNotWaveBank;
    const SOrslSoundEntry entry = ReadEntry(header + offset);
    for (u32 i = 0; i < entry.trackCount; ++i) {
      // Must come before the track is fetched, since OrslWaveBankGetTrack checks nothing.
      if (TrackPosition(offset, entry, i) + kOrslTrackBytes > size) return kOrslNotWaveBank;
      if (!IsValidTrack(OrslWaveBankGetTrack(bank, offset, entry, i), bank.dataBytes)) return kOrslNotWaveBank;
    }
  }
  return kOrslOk;
}

SOrslWaveBankInfo OrslWaveBankGetInfo(const SOrslWaveBank& bank) {
  const u8* header = Bytes(bank.header);
  return {header[5], Read<u16>(header + 6), Read<f32>(header + 0x0C), Read<u32>(header + 0x10)};
}

// The entry offset is handed back because track positions count from it. On false neither output
// is written.
bool OrslWaveBankGetSound(const SOrslWaveBank& bank, u32 sound, SOrslSoundEntry* entry, u32* entryOffset) {
  if (sound >= OrslWaveBankGetInfo(bank).soundCount) return false;
  const u32 offset = EntryOffset(bank, sound);
  if (offset == 0) return false;
  *entry = ReadEntry(Bytes(bank.header) + offset);
  *entryOffset = offset;
  return true;
}

SOrslTrack OrslWaveBankGetTrack(const SOrslWaveBank& bank, u32 entryOffset, const SOrslSoundEntry& entry, u32 i) {
  return Read<SOrslTrack>(Bytes(bank.header) + TrackPosition(entryOffset, entry, i));
}

// Points into the caller's data block, so it is good only while that block lives.
const u8* OrslWaveBankSamples(const SOrslWaveBank& bank, const SOrslTrack& track) {
  return Bytes(bank.data) + track.dataOffset;
}

u8 OrslWaveBankRoute(u32 routeCode) {
  constexpr u8 kRoutes[] = {1, 3, 4, 5, 6};
  // sizeof equals the number of routes only because the elements are single bytes.
  return routeCode < sizeof(kRoutes) ? kRoutes[routeCode] : 1;
}

// As plain mask bits, 16 and 32 would be the back speakers. Only these exact codes are changed; 48
// passes through as it stands.
u32 OrslTrackSpeakerMask(u32 layout) {
  if (layout == 16) return plat::SPEAKER_SIDE_LEFT;
  if (layout == 32) return plat::SPEAKER_SIDE_RIGHT;
  return layout;
}

u32 OrslTrackFormatMask(u32 layout, u32 channels) {
  if (layout != 0) return OrslTrackSpeakerMask(layout);
  if (channels == 4) return 0x33;
  if (channels == 6) return 0x60F;
  return 0;
}

bool OrslMakeTrackFormat(const SOrslTrack& t, u32 layout, UOrslTrackFormat* out) {
  const u32 rate = OrslTrackRate(t);
  const u32 channels = OrslTrackChannels(t);
  // Clears the whole union, so fields not set below are zero. The writes through plain also fill
  // the leading part of the other two formats.
  std::memset(out, 0, sizeof(*out));
  plat::WAVEFORMATEX& f = out->plain;
  f.nChannels = static_cast<plat::WORD>(channels);
  f.nSamplesPerSec = rate;
  switch (OrslTrackCodec(t)) {
    case kOrslCodecPcm16: {
      f.wFormatTag = plat::WAVE_FORMAT_PCM;
      f.wBitsPerSample = 16;
      f.nBlockAlign = static_cast<plat::WORD>(channels * 2);
      f.nAvgBytesPerSec = f.nBlockAlign * rate;
      const u32 mask = OrslTrackFormatMask(layout, channels);
      if (mask != 0) {
        f.wFormatTag = plat::WAVE_FORMAT_EXTENSIBLE;
        f.cbSize = sizeof(plat::WAVEFORMATEXTENSIBLE) - sizeof(plat::WAVEFORMATEX);
        out->extensible.Samples.wValidBitsPerSample = 16;
        out->extensible.dwChannelMask = mask;
        out->extensible.SubFormat = plat::SUBTYPE_PCM;
      }
      return true;
    }
    case kOrslCodecAdpcm: {
      f.wFormatTag = plat::WAVE_FORMAT_ADPCM;
      f.wBitsPerSample = 4;
      f.nBlockAlign = t.blockAlign;
      f.cbSize = sizeof(plat::ADPCMWAVEFORMAT) - sizeof(plat::WAVEFORMATEX);
      // 256-byte blocks of 500 samples at 44100 Hz give 22579 bytes a second. Large blocks holding
      // few samples can exceed 32 bits, hence the wide product and the cap.
      const u64 perSecond = t.samplesPerBlock ? static_cast<u64>(t.blockAlign) * rate / t.samplesPerBlock : 0;
      f.nAvgBytesPerSec = perSecond > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(perSecond);
      out->adpcm.wSamplesPerBlock = t.samplesPerBlock;
      out->adpcm.wNumCoef = 7;
      std::memcpy(out->adpcm.aCoef, plat::kAdpcmCoefficients, sizeof(out->adpcm.aCoef));
      return true;
    }
    default:
      return false;
  }
}
