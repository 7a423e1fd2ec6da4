#pragma once
// Wave banks ("VWB2"): a header block with the bank's settings, a table of
// entry offsets and one entry per sound with its track records, and a
// sample-data block of PCM16 or MS-ADPCM samples the tracks point into. Both
// blocks are read in place and never changed. OrslWaveBankValidate checks a
// bank whole, once, when it is registered; the readers below rely on that
// and copy records out field by field (the blocks need no alignment).
#include "platform/audio.h"

// The two blocks and their sizes, as a caller registers them.
struct SOrslWaveBank {
  const void* header;
  const void* data;
  u32 headerBytes;
  u32 dataBytes;
};

constexpr char kOrslWaveBankMagic[4] = {'V', 'W', 'B', '2'};
constexpr u32 kOrslWaveBankHeaderBytes = 0x18;  // then the entry offsets
constexpr u32 kOrslSoundEntryBytes = 0x2C;      // then the track table, or its start and stride
constexpr u32 kOrslTrackBytes = 72;

// Header settings.
struct SOrslWaveBankInfo {
  u8 priorityOffset;  // added to every sound's priority
  u16 soundCount;
  f32 volume;  // multiplies every track's volume
  u32 routeCode;
};

// Sound entry flags.
constexpr u16 kOrslSoundKeep = 0x10;        // at a limit the new play is refused
constexpr u16 kOrslSoundVariations = 0x20;  // one chosen variation plays
constexpr u16 kOrslSoundCentre = 0x40;      // positioned instances pan with the centre
constexpr u16 kOrslSoundTrackTable = 0x4000;
// Variation choice (flags bits 12-13).
constexpr u32 kOrslVariationRandom = 0;
constexpr u32 kOrslVariationNoRepeat = 1;
constexpr u32 kOrslVariationSequence = 2;
constexpr u32 kOrslVariationFirst = 3;
inline u32 OrslVariationMode(u16 flags) { return (flags >> 12) & 3u; }

// A sound entry as stored (0x30 bytes; the last two words only with
// kOrslSoundTrackTable, else the reader fills in 0x2C and 72).
struct SOrslSoundEntry {
  u16 flags;
  u8 priority;
  u8 trackCount;
  u8 instanceLimit;  // 0: none
  u8 limitClass;     // 0: none
  u8 classLimit;     // 0: none
  u8 variationCount;
  f32 minDistance;
  f32 maxDistance;
  f32 lowPassStrength;  // distance low-pass factor, 0: none
  u32 playLengthMs;     // 0: none
  u32 playLengthRangeMs;
  u32 fadeInMs;
  u32 fadeInRangeMs;
  u32 fadeOutMs;
  u32 fadeOutRangeMs;
  u16 firstTrack;  // from the entry
  u16 trackStride;
};
static_assert(sizeof(SOrslSoundEntry) == 0x30);

// Track flags.
constexpr u8 kOrslTrackLoop = 0x1;
constexpr u8 kOrslTrackOneDraw = 0x10;    // one random number for volume and pitch
constexpr u8 kOrslTrackIgnorePan = 0x20;  // plain playing only
constexpr u8 kOrslTrackCentre = 0x40;     // plain playing only

// Codecs of the format word.
constexpr u32 kOrslCodecPcm16 = 0;
constexpr u32 kOrslCodecAdpcm = 1;

// A track record as stored.
struct SOrslTrack {
  u32 format;  // bits 0-19 rate, 20-23 codec, 24-31 channels
  u16 blockAlign;
  u16 samplesPerBlock;
  u32 layout;  // speaker layout code
  u32 length;  // samples: the end of the loop region
  u32 dataOffset;
  u32 dataBytes;
  u32 loopStart;
  u8 flags;
  u8 variation;  // bits 0-4
  u8 lfeLevel;   // hundredths
  u8 sendLevel;  // hundredths
  f32 volume;
  f32 volumeRange;
  f32 pitch;  // octaves
  f32 pitchRange;
  f32 pan;  // left-right
  f32 panFrontBack;
  u32 lowPassHz;
  u32 lowPassRangeHz;
  u32 delayMs;
  u32 delayRangeMs;
};
static_assert(sizeof(SOrslTrack) == kOrslTrackBytes);

inline u32 OrslTrackRate(const SOrslTrack& t) { return t.format & 0xFFFFFu; }
inline u32 OrslTrackCodec(const SOrslTrack& t) { return (t.format >> 20) & 0xFu; }
inline u32 OrslTrackChannels(const SOrslTrack& t) { return t.format >> 24; }
// Loops only with the flag and a region of at least one sample.
inline bool OrslTrackLoops(const SOrslTrack& t) { return (t.flags & kOrslTrackLoop) && t.loopStart < t.length; }
// Samples the track's data holds.
u64 OrslTrackDataSamples(const SOrslTrack& track);

// 0; -5 for a missing block; -11 for a header without the magic or a bank
// whose table, entries, tracks or sample regions do not fit its blocks, or
// whose playable tracks have rates, channels or block shapes out of range.
i32 OrslWaveBankValidate(const SOrslWaveBank& bank);

// Readers of a validated bank.
SOrslWaveBankInfo OrslWaveBankGetInfo(const SOrslWaveBank& bank);
// False when the sound index is at or beyond the count or its offset is 0.
bool OrslWaveBankGetSound(const SOrslWaveBank& bank, u32 sound, SOrslSoundEntry* entry, u32* entryOffset);
// Track i (below the entry's track count) of the sound at entryOffset.
SOrslTrack OrslWaveBankGetTrack(const SOrslWaveBank& bank, u32 entryOffset, const SOrslSoundEntry& entry, u32 i);
// The track's samples in the data block.
const u8* OrslWaveBankSamples(const SOrslWaveBank& bank, const SOrslTrack& track);

// The output route of a route code: 0 -> 1, 1 -> 3, 2 -> 4, 3 -> 5, 4 -> 6, others 1.
u8 OrslWaveBankRoute(u32 routeCode);
// The speaker mask a track voice takes from its layout code: 16 side left,
// 32 side right, any other code as it stands.
u32 OrslTrackSpeakerMask(u32 layout);

// The channel mask of a voice format for a layout code: 0 gives 0x33 for 4
// channels, 0x60F for 6 and none otherwise; 16 side left, 32 side right; any
// other code as it stands.
u32 OrslTrackFormatMask(u32 layout, u32 channels);

// A track's voice format: PCM16 (extensible with the layout's channel mask
// when it has one) or MS-ADPCM with the standard coefficients.
union UOrslTrackFormat {
  plat::WAVEFORMATEX plain;
  plat::WAVEFORMATEXTENSIBLE extensible;
  plat::ADPCMWAVEFORMAT adpcm;
};
// The format for the track with the given layout code; false for any codec
// other than PCM16 and MS-ADPCM.
bool OrslMakeTrackFormat(const SOrslTrack& track, u32 layout, UOrslTrackFormat* out);
