// Rules every audio engine of the layer applies before a value reaches the
// mixer, the reverb parameter conversion, and the shared ids.
#include <algorithm>
#include <cmath>

#include "platform/detail/audio_internal.h"
#include "platform/saturate.h"

namespace plat {

// The two sub-format ids differ only in Data1, which holds the wave format tag itself (1 for PCM,
// 3 for float). EffectiveTag depends on this: it copies this id and writes other tags into Data1,
// so the remaining fields must stay as they are.
const GUID SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID SUBTYPE_IEEE_FLOAT = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// CheckSourceFormat accepts an ADPCM format only if it carries these seven pairs in this order.
// CheckSourceBuffer limits the predictor bytes to 0..6 for the same table, so the literal 7 there
// belongs to this size.
const ADPCMCOEFSET kAdpcmCoefficients[7] = {{256, 0}, {512, -256}, {0, 0}, {192, 64},
                                            {240, 0}, {460, -208}, {392, -232}};

const CLSID CLSID_AudioEngine = {0x5a508685, 0xa254, 0x4fba, {0x9b, 0x82, 0x9a, 0x24, 0xb0, 0x03, 0x06, 0xaf}};
const IID IID_IAudioEngine = {0x8bcf1f58, 0x9fe7, 0x4583, {0x8a, 0xc6, 0xe2, 0xad, 0xc4, 0x65, 0xc8, 0xbb}};
const CLSID CLSID_AudioReverb = {0x6a93130e, 0x1d53, 0x41d1, {0xa9, 0xcf, 0xe7, 0x58, 0x80, 0x0b, 0xb1, 0x79}};
const CLSID CLSID_AudioReverbDebug = {0xc4f82dd4, 0xcb4e, 0x4ce1, {0x8b, 0xdb, 0xee, 0x32, 0xd4, 0x19, 0x82, 0x69}};
const CLSID CLSID_AudioVolumeMeter = {0x7d1a6c31, 0x5b0e, 0x4c8f, {0x9a, 0x44, 0x21, 0x6e, 0x0b, 0x5d, 0x93, 0x17}};
// An effect must answer to this id to enter a chain, while the parameters id on the next line is
// asked for only when values are passed to or from the effect object.
const IID IID_IAudioProcessor = {0x3e6b2f10, 0x8c1d, 0x4a7e, {0xb5, 0x09, 0x4f, 0x2a, 0x61, 0xd8, 0x0c, 0x53}};
const IID IID_IAudioProcessorParameters = {0x3e6b2f11, 0x8c1d, 0x4a7e, {0xb5, 0x09, 0x4f, 0x2a, 0x61, 0xd8, 0x0c, 0x53}};

namespace {

bool InRange(f32 v, f32 lo, f32 hi) { return v >= lo && v <= hi; }  // false for NaN

// Truncation toward zero, clamped (NaN counts as the lower bound).
i32 TruncClamped(f32 v, i32 lo, i32 hi) { return std::clamp(SaturateToInt<i32>(v, lo), lo, hi); }

}  // namespace

// Gains arrive in hundredths of a decibel and delays in seconds; they leave as decibels and whole
// milliseconds. Native fields with no I3DL2 counterpart get the constants below. Nothing is
// rejected here: Density, RoomFilterFreq and WetDryMix are copied as given, so a value out of
// range stays so until IsValidReverbParameters sees it.
void ReverbConvertI3DL2ToNative(const AudioReverbI3DL2Parameters* in, AudioReverbParameters* out) {
  out->RearDelay = 5;
  out->PositionLeft = out->PositionRight = 6;
  out->PositionMatrixLeft = out->PositionMatrixRight = 27;
  out->RoomSize = 100.0f;
  out->LowEQCutoff = 4;
  out->HighEQCutoff = 6;
  // The division is done in float to keep the fraction: -1050 becomes -10.5.
  out->RoomFilterMain = static_cast<f32>(in->Room) / 100.0f;
  out->RoomFilterHF = static_cast<f32>(in->RoomHF) / 100.0f;
  // DecayTime takes the longer of the low and high frequency decays, and the band that dies away
  // faster gets an EQ gain below 8. For a ratio of 2 and a decay of 1.5 s, -4 * log10(2) is about
  // -1.2, truncated to -1, so LowEQGain is 7, HighEQGain 8 and DecayTime 3.0.
  if (in->DecayHFRatio >= 1.0f) {
    i32 index = TruncClamped(-4.0f * std::log10(in->DecayHFRatio), -8, 0);
    out->LowEQGain = static_cast<u8>(index < 0 ? index + 8 : 8);
    out->HighEQGain = 8;
    out->DecayTime = in->DecayTime * in->DecayHFRatio;
  } else {
    // The mirrored case: a ratio of 0.5 also gives -1, so HighEQGain is 7 and DecayTime stays. The
    // clamp at -8 keeps index + 8 from going negative before the cast to u8. A NaN ratio fails the
    // comparison above, lands here and ends with a gain of 0.
    i32 index = TruncClamped(4.0f * std::log10(in->DecayHFRatio), -8, 0);
    out->LowEQGain = 8;
    out->HighEQGain = static_cast<u8>(index < 0 ? index + 8 : 8);
    out->DecayTime = in->DecayTime;
  }
  // 0.0625 s is 62.5 ms and is stored as 62; 0.5 s is capped to 299, and 0 is raised to 1.
  f32 reflections = in->ReflectionsDelay * 1000.0f;
  out->ReflectionsDelay = reflections >= 300.0f ? 299u : static_cast<u32>(TruncClamped(reflections, 1, 299));
  // Unlike the reflections delay, 0 is kept here. Both caps lie one below the largest value
  // IsValidReverbParameters accepts (300 and 85).
  f32 reverb = in->ReverbDelay * 1000.0f;
  out->ReverbDelay = static_cast<u8>(reverb >= 85.0f ? 84 : TruncClamped(reverb, 0, 84));
  out->ReflectionsGain = static_cast<f32>(in->Reflections) / 100.0f;
  out->ReverbGain = static_cast<f32>(in->Reverb) / 100.0f;
  // Percent is scaled to the steps 0..15, rounding down: 50 gives 7.5 and is stored as 7.
  out->EarlyDiffusion = out->LateDiffusion = static_cast<u8>(TruncClamped(15.0f * in->Diffusion / 100.0f, 0, 15));
  out->Density = in->Density;
  out->RoomFilterFreq = in->HFReference;
  out->WetDryMix = in->WetDryMix;
}

// Both ends of a range are allowed. A NaN in one of the float fields rejects the whole set,
// because InRange is false for it. The upper bound of DecayTime is the largest finite f32, so it
// refuses nothing but infinity.
bool IsValidReverbParameters(const AudioReverbParameters& p) {
  return InRange(p.WetDryMix, 0.0f, 100.0f) && p.ReflectionsDelay <= 300 && p.ReverbDelay <= 85 &&
         p.RearDelay <= 5 && p.PositionLeft <= 30 && p.PositionRight <= 30 && p.PositionMatrixLeft <= 30 &&
         p.PositionMatrixRight <= 30 && p.EarlyDiffusion <= 15 && p.LateDiffusion <= 15 && p.LowEQGain <= 12 &&
         p.LowEQCutoff <= 9 && p.HighEQGain <= 8 && p.HighEQCutoff <= 14 &&
         InRange(p.RoomFilterFreq, 20.0f, 20000.0f) && InRange(p.RoomFilterMain, -100.0f, 0.0f) &&
         InRange(p.RoomFilterHF, -100.0f, 0.0f) && InRange(p.ReflectionsGain, -100.0f, 20.0f) &&
         InRange(p.ReverbGain, -100.0f, 20.0f) && InRange(p.DecayTime, 0.1f, 3.4028235e38f) &&
         InRange(p.Density, 0.0f, 100.0f) && InRange(p.RoomSize, 0.0f, 100.0f);
}

namespace detail {

namespace {

// The format tag, or for an extensible format the tag its sub-format stands
// for (PCM, float and WMA only; 0 for any other sub-format).
WORD EffectiveTag(const WAVEFORMATEX* format) {
  if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return format->wFormatTag;
  // SubFormat lies beyond the plain WAVEFORMATEX, so callers must have checked that cbSize is at
  // least 22 before they come here.
  const GUID& sub = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->SubFormat;
  for (WORD tag : {WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_WMAUDIO2, WAVE_FORMAT_WMAUDIO3}) {
    GUID expected = SUBTYPE_PCM;
    expected.Data1 = tag;
    if (sub == expected) return tag;
  }
  // CheckSourceFormat has no case for 0, so an extensible format with, say, an ADPCM sub-format
  // ends as AUDIO_E_UNSUPPORTED_FORMAT.
  return 0;
}

}  // namespace

bool IsWmaFormat(const WAVEFORMATEX* format) {
  // The size test has to precede EffectiveTag, which reads the extension. Null and cut-off headers
  // simply count as not WMA.
  if (!format || (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize < 22)) return false;
  const WORD tag = EffectiveTag(format);
  return tag == WAVE_FORMAT_WMAUDIO2 || tag == WAVE_FORMAT_WMAUDIO3;
}

// The order of the checks decides the error code: a short extension, a bad channel count or a bad
// rate gives E_INVALIDARG even when the tag is unknown. The out argument is written on success
// only and may be null when just the verdict is wanted.
HRESULT CheckSourceFormat(const WAVEFORMATEX* format, SourceFormat* out) {
  if (!format) return E_INVALIDARG;
  u32 validBits = format->wBitsPerSample;
  if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    if (format->cbSize < 22) return E_INVALIDARG;
    const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
    // Zero valid bits means not stated, so the container width set above stands.
    if (ext->Samples.wValidBitsPerSample != 0) validBits = ext->Samples.wValidBitsPerSample;
  }
  const WORD tag = EffectiveTag(format);
  const u32 channels = format->nChannels;
  const u32 bits = format->wBitsPerSample;
  if (channels < 1 || channels > AUDIO_MAX_CHANNELS || !IsValidSampleRate(format->nSamplesPerSec)) return E_INVALIDARG;
  // One frame per block is right for PCM and float; the compressed formats replace it below.
  SourceFormat info{channels, format->nSamplesPerSec, format->nBlockAlign, 1, false, false};
  switch (tag) {
    case WAVE_FORMAT_PCM:
      if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return E_INVALIDARG;
      // Fewer valid bits than the container holds are fine: 24 valid bits in 32-bit stereo need a
      // block of 2 * 32 / 8 = 8 bytes.
      if (validBits > bits || format->nBlockAlign != channels * bits / 8) return E_INVALIDARG;
      break;
    case WAVE_FORMAT_IEEE_FLOAT:
      if (bits != 32 || validBits != 32 || format->nBlockAlign != channels * 4) return E_INVALIDARG;
      break;
    case WAVE_FORMAT_ADPCM: {
      // 32 bytes cover the two 16-bit counts and seven coefficient pairs of 4 bytes, all of which
      // are read after the cast.
      if (channels > 2 || bits != 4 || format->cbSize < 32) return E_INVALIDARG;
      const auto* adpcm = reinterpret_cast<const ADPCMWAVEFORMAT*>(format);
      if (adpcm->wNumCoef != 7) return E_INVALIDARG;
      for (int i = 0; i < 7; ++i) {
        if (adpcm->aCoef[i].iCoef1 != kAdpcmCoefficients[i].iCoef1 ||
            adpcm->aCoef[i].iCoef2 != kAdpcmCoefficients[i].iCoef2)
          return E_INVALIDARG;
      }
      const u32 align = format->nBlockAlign;
      // A block starts with a 7-byte header per channel. Testing that first keeps the unsigned
      // subtraction from wrapping.
      if (align < 7 * channels || (align - 7 * channels) % channels != 0) return E_INVALIDARG;
      // The header already holds two samples per channel and the rest takes 4 bits per sample: a
      // mono block of 70 bytes has 63 * 8 / 4 + 2 = 128 frames.
      const u32 frames = (align - 7 * channels) * 8 / (4 * channels) + 2;
      if (adpcm->wSamplesPerBlock != frames) return E_INVALIDARG;
      info.framesPerBlock = frames;
      info.adpcm = true;
      break;
    }
    case WAVE_FORMAT_WMAUDIO2:
    case WAVE_FORMAT_WMAUDIO3:
      // Packets decode to 16-bit frames; the mixer takes at most 8 channels.
      if (channels > AUDIO_MAX_MIX_CHANNELS || bits != 16 || format->nBlockAlign == 0 ||
          format->nAvgBytesPerSec == 0)
        return E_INVALIDARG;
      // The size of a packet does not tell its frame count, so SourceBufferFrames takes it from
      // the packet table.
      info.framesPerBlock = 0;
      info.wma = true;
      break;
    default:
      return AUDIO_E_UNSUPPORTED_FORMAT;
  }
  if (out) *out = info;
  return S_OK;
}

// For WMA the last cumulative entry is the total of decoded bytes: 8192 bytes in stereo are 8192 /
// 4 = 2048 frames. Other formats multiply blocks by frames, so two ADPCM blocks of 128 frames give
// 256. The format must have passed CheckSourceFormat, which rules out a block size of 0.
u64 SourceBufferFrames(const SourceFormat& format, const AudioBuffer& buffer, const AudioBufferWma* wma) {
  if (format.wma)
    return wma && wma->PacketCount ? wma->pDecodedPacketCumulativeBytes[wma->PacketCount - 1] / (format.channels * 2)
                                   : 0;
  return static_cast<u64>(buffer.AudioBytes / format.blockAlign) * format.framesPerBlock;
}

HRESULT CheckSourceBuffer(const SourceFormat& format, const AudioBuffer* buffer, const AudioBufferWma* wma) {
  // A packet table must be given exactly when the format is WMA.
  if (!buffer || (wma != nullptr) != format.wma) return E_INVALIDARG;
  if ((buffer->Flags & ~AUDIO_END_OF_STREAM) != 0) return E_INVALIDARG;
  if (!buffer->pAudioData || buffer->AudioBytes == 0 || buffer->AudioBytes > AUDIO_MAX_BUFFER_BYTES ||
      buffer->AudioBytes % format.blockAlign != 0)
    return E_INVALIDARG;
  const u64 blocks = buffer->AudioBytes / format.blockAlign;
  if (format.wma) {
    // One cumulative count per packet, each packet decoding to something.
    if (!wma->pDecodedPacketCumulativeBytes || wma->PacketCount != blocks) return E_INVALIDARG;
    // Starting from 0 with a strict comparison also refuses a first entry of 0.
    u32 previous = 0;
    for (u32 i = 0; i < wma->PacketCount; ++i) {
      const u32 entry = wma->pDecodedPacketCumulativeBytes[i];
      if (entry <= previous) return E_INVALIDARG;
      previous = entry;
    }
    // The decoded frames must fit one buffer of 16-bit PCM.
    if (previous > AUDIO_MAX_BUFFER_BYTES) return E_INVALIDARG;
  }
  const u64 total = SourceBufferFrames(format, *buffer, wma);
  // The sums are made in u64 because two 32-bit values could wrap. With 1000 frames in total, a
  // start of 200 and length 0 play to 1000, while length 900 would end at 1100 and is refused.
  const u64 playBegin = buffer->PlayBegin;
  const u64 playEnd = buffer->PlayLength == 0 ? total : playBegin + buffer->PlayLength;
  if (playBegin >= total || playEnd > total) return E_INVALIDARG;
  if (buffer->LoopCount == 0) {
    if (buffer->LoopBegin != 0 || buffer->LoopLength != 0) return E_INVALIDARG;
  } else {
    if (buffer->LoopCount > AUDIO_MAX_LOOP_COUNT && buffer->LoopCount != AUDIO_LOOP_INFINITE) return E_INVALIDARG;
    const u64 loopBegin = buffer->LoopBegin;
    const u64 loopEnd = buffer->LoopLength == 0 ? playEnd : loopBegin + buffer->LoopLength;
    // A loop may start before the played range but must end inside it: with play 100..500, loop
    // 50..300 passes and loop 50..100 does not. The loop can't be empty either; playback relies on
    // that to advance on every round.
    if (loopBegin >= playEnd || loopEnd <= playBegin || loopEnd > playEnd || loopEnd <= loopBegin)
      return E_INVALIDARG;
  }
  if (format.adpcm) {
    // The decoder indexes its coefficient table with each block's predictors.
    for (u64 b = 0; b < blocks; ++b) {
      // A block opens with one predictor byte per channel.
      const u8* header = buffer->pAudioData + b * format.blockAlign;
      for (u32 c = 0; c < format.channels; ++c)
        if (header[c] >= 7) return E_INVALIDARG;
    }
  }
  return S_OK;
}

// A count of 0 passes as long as the pointer is not null.
bool AreValidLevels(const f32* values, size_t count) {
  if (!values) return false;
  for (size_t i = 0; i < count; ++i)
    if (!IsValidLevel(values[i])) return false;
  return true;
}

// NaN and infinity are refused, leaving the output untouched; a finite ratio out of range is
// pulled to the nearer limit instead.
HRESULT ClampFrequencyRatio(f32 ratio, f32 maxRatio, f32* clamped) {
  if (!std::isfinite(ratio)) return E_INVALIDARG;
  *clamped = ratio < AUDIO_MIN_FREQ_RATIO ? AUDIO_MIN_FREQ_RATIO : ratio > maxRatio ? maxRatio : ratio;
  return S_OK;
}

// The output channels of one effect are the input of the next. Each slot holds the reference that
// QueryInterface added; on success the caller takes these over and must release them, on failure
// they are released here and the list is empty.
HRESULT CheckEffectChain(const AudioEffectChain* chain, u32 inputChannels, u32 sampleRate,
                         std::vector<EffectSlot>* slots, u32* outputChannels) {
  slots->clear();
  *outputChannels = inputChannels;
  if (!chain || chain->EffectCount == 0) return S_OK;
  if (!chain->pEffectDescriptors || chain->EffectCount > 64) return E_INVALIDARG;
  u32 channels = inputChannels;
  for (u32 i = 0; i < chain->EffectCount; ++i) {
    const AudioEffectDescriptor& d = chain->pEffectDescriptors[i];
    void* object = nullptr;
    if (!d.pEffect || d.OutputChannels < 1 || d.OutputChannels > AUDIO_MAX_CHANNELS ||
        FAILED(d.pEffect->QueryInterface(IID_IAudioProcessor, &object))) {
      ReleaseEffectSlots(slots);
      return E_INVALIDARG;
    }
    auto* processor = static_cast<IAudioProcessor*>(object);
    // An object not derived from NativeEffect counts as User and skips the checks that depend on
    // the kind.
    auto* native = dynamic_cast<NativeEffect*>(processor);
    EffectSlot slot{processor, native ? native->Kind() : EffectKind::User, channels, d.OutputChannels,
                    d.InitialState ? 1 : 0};
    // The slot goes into the list before its channels are checked, so that ReleaseEffectSlots also
    // gives back this reference on failure.
    slots->push_back(slot);
    bool ok = true;
    // A stereo input may come out of the reverb as 2 or 6 channels, a mono one as 1 or 6.
    if (slot.kind == EffectKind::Reverb)
      ok = (channels == 1 || channels == 2) && (d.OutputChannels == channels || d.OutputChannels == 6) &&
           sampleRate >= 20000 && sampleRate <= 48000;
    else if (slot.kind == EffectKind::VolumeMeter)
      ok = d.OutputChannels == channels;
    if (!ok) {
      ReleaseEffectSlots(slots);
      return E_INVALIDARG;
    }
    channels = d.OutputChannels;
  }
  *outputChannels = channels;
  return S_OK;
}

void ReleaseEffectSlots(std::vector<EffectSlot>* slots) {
  // Clearing the list afterwards keeps a second call from releasing twice.
  for (EffectSlot& slot : *slots) slot.processor->Release();
  slots->clear();
}

// The block of a user effect can't be judged here, so it passes if it isn't empty. For the reverb
// the exact size must be confirmed before the cast.
HRESULT CheckEffectParameters(EffectKind kind, const void* parameters, u32 size) {
  if (!parameters || size == 0) return E_INVALIDARG;
  switch (kind) {
    case EffectKind::User:
      return S_OK;
    case EffectKind::Reverb:
      if (size != sizeof(AudioReverbParameters)) return E_INVALIDARG;
      return IsValidReverbParameters(*static_cast<const AudioReverbParameters*>(parameters)) ? S_OK : E_INVALIDARG;
    case EffectKind::VolumeMeter:
      return E_INVALIDARG;  // read only
  }
  return E_INVALIDARG;
}

// Reading needs only the right size, and unlike writing it is allowed for the volume meter.
HRESULT CheckEffectParametersRead(EffectKind kind, const void* parameters, u32 size) {
  if (!parameters || size == 0) return E_INVALIDARG;
  if ((kind == EffectKind::Reverb && size != sizeof(AudioReverbParameters)) ||
      (kind == EffectKind::VolumeMeter && size != sizeof(AudioVolumeMeterLevels)))
    return E_INVALIDARG;
  return S_OK;
}

}  // namespace detail
}  // namespace plat
