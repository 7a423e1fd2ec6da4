/*
 * Supplies what audio effects on the platform's processor interface share: format checks and
 * negotiation, reference counting, and a parameter exchange between mixer and reader. Format
 * queries go through FormatSupported, which may offer a changed format in memory the caller frees.
 * LockForProcess keeps the input format, and OrslBeginPass opens a pass by forwarding the buffer
 * state. Parameters live in three blocks: block 2 is the effect's own copy, while blocks 0 and 1
 * change hands between the mixer and GetParameters through one atomic word. Each Take needs a
 * Publish after it, and SetParameters reaches that word at the next BeginConsume.
 */
#include "sound/fx_base.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/thread.h"

using plat::HRESULT;
using plat::WAVEFORMATEX;
using plat::WAVEFORMATEXTENSIBLE;

namespace {

// Compared with wFormatTag, or with the low 16 bits of an extensible format's sub-format.
constexpr u16 kTagPcm = 1;
constexpr u16 kTagAdpcm = 2;
constexpr u16 kTagFloat = 3;
constexpr u16 kTagWma2 = 353;
constexpr u16 kTagWma3 = 354;
constexpr u16 kTagXma2 = 357;

bool IsExtensible(const WAVEFORMATEX* f) { return f->wFormatTag == plat::WAVE_FORMAT_EXTENSIBLE; }
// Usable only on a format whose tag is extensible and whose memory holds the longer structure; the
// cast itself checks neither.
const WAVEFORMATEXTENSIBLE* Ext(const WAVEFORMATEX* f) { return reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f); }
WAVEFORMATEXTENSIBLE* Ext(WAVEFORMATEX* f) { return reinterpret_cast<WAVEFORMATEXTENSIBLE*>(f); }

// An extensible format counts as PCM with the PCM sub-format, else as the
// first 16 bits of its sub-format.
u16 EffectiveTag(const WAVEFORMATEX* f) {
  if (!IsExtensible(f)) return f->wFormatTag;
  const plat::GUID& sub = Ext(f)->SubFormat;
  return sub == plat::SUBTYPE_PCM ? kTagPcm : static_cast<u16>(sub.Data1 & 0xFFFF);
}

bool IsFloat(const WAVEFORMATEX* f) {
  if (!IsExtensible(f)) return f->wFormatTag == kTagFloat;
  const plat::GUID& sub = Ext(f)->SubFormat;
  return (sub.Data1 & 0xFFFF) == kTagFloat && !(sub == plat::SUBTYPE_PCM);
}

// A plain format has no separate count, so its container width stands in.
u32 ValidBits(const WAVEFORMATEX* f) {
  return IsExtensible(f) ? Ext(f)->Samples.wValidBitsPerSample : f->wBitsPerSample;
}

// Block align and bytes per second of a float or PCM format from its other fields.
void SetSizes(WAVEFORMATEX* f) {
  // Stereo 32-bit at 48000 Hz gives 2 * 32 / 8 = 8 bytes per frame and 384000 bytes per second.
  // The rate is computed from the new block align, so this line comes first.
  f->nBlockAlign = static_cast<u16>(f->nChannels * f->wBitsPerSample / 8);
  f->nAvgBytesPerSec = f->nBlockAlign * f->nSamplesPerSec;
}

void SetChannels(WAVEFORMATEX* f, u32 channels) {
  // An unchanged count keeps the caller's own speaker mask. A changed one needs a new mask,
  // because the validator refuses a mask whose bit count differs from the channel count.
  if (f->nChannels == channels) return;
  f->nChannels = static_cast<u16>(channels);
  if (IsExtensible(f)) Ext(f)->dwChannelMask = OrslChannelMaskFor(channels);
}

bool LinearSizesMatch(const WAVEFORMATEX* f) {
  return f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8 &&
         f->nAvgBytesPerSec == static_cast<u32>(f->nBlockAlign) * f->nSamplesPerSec;
}

}  // namespace

SOrslPass OrslBeginPass(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
                        plat::AudioProcessBuffer* outputs) {
  // With no input there is nothing to forward, and the outputs are left untouched.
  if (inputCount < 1 || !inputs) return {nullptr, 0, false};
  const plat::AudioProcessBuffer& in = inputs[0];
  if (outputCount >= 1 && outputs) {
    // Flags and frame count are passed on even when the pass is not valid, so a silent input makes
    // a silent output without the effect running.
    outputs[0].BufferFlags = in.BufferFlags;
    outputs[0].ValidFrameCount = in.ValidFrameCount;
  }
  const bool valid = in.BufferFlags == plat::APO_BUFFER_VALID && in.pBuffer && in.ValidFrameCount > 0;
  return {static_cast<f32*>(in.pBuffer), in.ValidFrameCount, valid};
}

plat::AudioProcessorRegistration OrslMakeRegistration(const plat::CLSID& clsid, const char16_t* friendlyName) {
  plat::AudioProcessorRegistration r{};
  r.clsid = clsid;
  // At most 255 characters go into the zeroed record; a longer name is cut.
  for (u32 i = 0; i < 255 && friendlyName[i]; ++i) r.FriendlyName[i] = friendlyName[i];
  const char16_t info[] = u"Sound library audio processing effect";
  std::copy(std::begin(info), std::end(info), r.CopyrightInfo);
  r.MajorVersion = 1;
  r.MinorVersion = 0;
  r.Flags = kOrslFXRegistrationFlags;
  // Exactly one buffer each way, which is why OrslBeginPass looks at index 0 only.
  r.MinInputBufferCount = r.MaxInputBufferCount = r.MinOutputBufferCount = r.MaxOutputBufferCount = 1;
  return r;
}

u32 OrslChannelMaskFor(u32 channels) {
  // Entry n has n bits set, as the validator demands: 0x33 has 4 and 0x63F has 8. Above 8 channels
  // the result is 0, which the validator accepts as no mask.
  static const u32 kMasks[9] = {0, 0x4, 0x3, 0xB, 0x33, 0x3B, 0x3F, 0x70F, 0x63F};
  return channels <= 8 ? kMasks[channels] : 0;
}

bool OrslIsValidWaveFormat(const WAVEFORMATEX* f) {
  if (!f) return false;
  const bool extensible = IsExtensible(f);
  // Has to come before EffectiveTag, which reads the sub-format from the 22 extra bytes.
  if (extensible && f->cbSize < 22) return false;
  const u16 tag = EffectiveTag(f);
  if (tag != kTagXma2 && (f->nChannels == 0 || f->nSamplesPerSec == 0)) return false;
  const u32 bits = f->wBitsPerSample;
  const u32 valid = ValidBits(f);
  switch (tag) {
    case kTagPcm:
      if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
      // Fewer valid bits than the container are fine, such as 20 in 24, and 0 passes as unstated;
      // 24 in 16 is refused.
      if (extensible && ((valid != 0 && valid != 8 && valid != 16 && valid != 20 && valid != 24 && valid != 32) ||
                         valid > bits))
        return false;
      if (!LinearSizesMatch(f)) return false;
      break;
    case kTagAdpcm: {
      const u32 channels = f->nChannels;
      // The cbSize test also guards the cast below, which reads the coefficients behind the
      // header.
      if ((channels != 1 && channels != 2) || bits != 4 || f->cbSize != 32) return false;
      const auto* adpcm = reinterpret_cast<const plat::ADPCMWAVEFORMAT*>(f);
      if (adpcm->wNumCoef != 7 ||
          std::memcmp(adpcm->aCoef, plat::kAdpcmCoefficients, sizeof(plat::kAdpcmCoefficients)) != 0)
        return false;
      // Keeps the unsigned subtraction below from wrapping when the block is shorter than its 7
      // header bytes per channel.
      if (f->nBlockAlign < 7 * channels) return false;
      // The bytes after the headers hold 4 bits per sample, and each header carries 2 samples
      // more. Mono with a 70-byte block: 63 * 8 / 4 + 2 = 128; stereo with 140 bytes: 126 * 8 / 8
      // + 2 = 128.
      const u32 samples = (f->nBlockAlign - 7 * channels) * 8 / (4 * channels) + 2;
      if (adpcm->wSamplesPerBlock == 0 || adpcm->wSamplesPerBlock != samples) return false;
      break;
    }
    case kTagFloat:
      if (bits != 32 || (extensible && valid != 32 && valid != 0)) return false;
      if (!LinearSizesMatch(f)) return false;
      break;
    case kTagWma2:
    case kTagWma3:
      if (bits != 16 || (extensible && valid != 16) || f->nBlockAlign != 0 || f->nAvgBytesPerSec != 0)
        return false;
      break;
    case kTagXma2:
      break;
    default:
      return false;
  }
  if (extensible) {
    const u32 mask = Ext(f)->dwChannelMask;
    // A mask of 0 leaves the speakers open; otherwise it needs one bit per channel, so 0x3 on six
    // channels is refused.
    if (mask != 0 && static_cast<u32>(std::popcount(mask)) != f->nChannels) return false;
  }
  return true;
}

// ---- COrslFXBase ------------------------------------------------------------

COrslFXBase::COrslFXBase(const plat::AudioProcessorRegistration* registration) : m_registration(registration) {}

COrslFXBase::~COrslFXBase() = default;

HRESULT COrslFXBase::QueryInterface(const plat::IID& iid, void** object) {
  if (!object) return plat::E_POINTER;
  // Both interfaces share one pointer. A successful query adds a reference that the caller has to
  // release.
  if (iid == plat::IID_IUnknown || iid == plat::IID_IAudioProcessor) {
    *object = static_cast<plat::IAudioProcessor*>(this);
    AddRef();
    return plat::S_OK;
  }
  *object = nullptr;
  return plat::E_NOINTERFACE;
}

u32 COrslFXBase::AddRef() { return __atomic_add_fetch(&m_refCount, 1, __ATOMIC_SEQ_CST); }

u32 COrslFXBase::Release() {
  u32 count = __atomic_sub_fetch(&m_refCount, 1, __ATOMIC_SEQ_CST);
  // Ends the object but frees no memory: the storage stays with whoever provided it. The count
  // returned is the local one, since the member no longer exists.
  if (count == 0) this->~COrslFXBase();
  return count;
}

u32 COrslFXBase::GetRefCount() const { return __atomic_load_n(&m_refCount, __ATOMIC_SEQ_CST); }

HRESULT COrslFXBase::GetRegistrationProperties(plat::AudioProcessorRegistration** properties) {
  if (!properties) return plat::E_POINTER;
  // The caller gets its own copy and frees it with CoTaskMemFree; the shared record is not handed
  // out. If the allocation fails, the caller's pointer is set to null.
  auto* copy = static_cast<plat::AudioProcessorRegistration*>(plat::CoTaskMemAlloc(sizeof(*m_registration)));
  *properties = copy;
  if (!copy) return plat::E_OUTOFMEMORY;
  *copy = *m_registration;
  return plat::S_OK;
}

// Three answers: E_INVALIDARG for a malformed format, S_OK for float, and APO_E_FORMAT_UNSUPPORTED
// for another valid one. In the last case `mayChange` lets the format be rewritten in place as the
// nearest float one: 16-bit stereo at 48000 Hz becomes 32-bit with a block align of 8.
HRESULT COrslFXBase::ValidateFormat(WAVEFORMATEX* format, bool mayChange) {
  if (!OrslIsValidWaveFormat(format)) return plat::E_INVALIDARG;
  if (IsFloat(format)) return plat::S_OK;
  if (mayChange) {
    if (IsExtensible(format)) {
      WAVEFORMATEXTENSIBLE* ext = Ext(format);
      // The PCM and float sub-formats differ only in Data1, so one is made from the other.
      ext->SubFormat = plat::SUBTYPE_PCM;
      ext->SubFormat.Data1 = kTagFloat;
      ext->Samples.wValidBitsPerSample = 32;
    } else {
      format->wFormatTag = kTagFloat;
    }
    SetChannels(format, std::clamp<u32>(format->nChannels, plat::APO_MIN_CHANNELS, plat::APO_MAX_CHANNELS));
    format->nSamplesPerSec = std::clamp<u32>(format->nSamplesPerSec, plat::APO_MIN_FRAMERATE, plat::APO_MAX_FRAMERATE);
    format->wBitsPerSample = 32;
    SetSizes(format);  // keeps the suggestion a valid float format
  }
  return plat::APO_E_FORMAT_UNSUPPORTED;
}

HRESULT COrslFXBase::FormatSupported(const WAVEFORMATEX* other, const WAVEFORMATEX* requested,
                                     WAVEFORMATEX** supported, bool ruleOnOther) {
  if (supported) *supported = nullptr;
  if (!other || !requested) return plat::E_INVALIDARG;
  // The rule is asked not to change the format, so it is only read.
  if (plat::FAILED(ValidateFormat(const_cast<WAVEFORMATEX*>(ruleOnOther ? other : requested), false)))
    return plat::E_INVALIDARG;
  if (!OrslIsValidWaveFormat(requested)) return plat::E_INVALIDARG;

  WAVEFORMATEXTENSIBLE* copy = nullptr;
  if (supported) {
    // Sized for the extensible form whatever was requested, so a suggestion can carry a mask and
    // valid bits.
    copy = static_cast<WAVEFORMATEXTENSIBLE*>(plat::CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
    if (!copy) return plat::E_OUTOFMEMORY;
    std::memset(copy, 0, sizeof(*copy));
    // Bounded on both sides: a plain request with cbSize 0 has only its 18 header bytes read, and
    // a longer extension is cut at the size of the copy.
    std::memcpy(copy, requested, std::min<size_t>(sizeof(WAVEFORMATEX) + requested->cbSize, sizeof(*copy)));
    // A plain format is widened to the extensible form; its tag moves into the sub-format, where
    // EffectiveTag finds it again.
    if (!IsExtensible(requested)) {
      copy->Format.cbSize = 22;
      copy->Samples.wValidBitsPerSample = requested->wBitsPerSample;
      copy->SubFormat = plat::SUBTYPE_PCM;
      copy->SubFormat.Data1 = requested->wFormatTag;
      copy->dwChannelMask = OrslChannelMaskFor(requested->nChannels);
      copy->Format.wFormatTag = plat::WAVE_FORMAT_EXTENSIBLE;
    }
  }
  // Points into the copy when there is one, so the comparisons below see values the rule has
  // already clamped. Without a copy the request is only read.
  const WAVEFORMATEX* candidate = copy ? &copy->Format : requested;
  HRESULT hr = ValidateFormat(const_cast<WAVEFORMATEX*>(candidate), copy != nullptr);
  if (hr == plat::S_OK || hr == plat::APO_E_FORMAT_UNSUPPORTED) {
    // Each must-match flag can turn an accepted format into an unsupported one, and writes the
    // other side's value into the copy so that the suggestion meets the flag.
    const u32 flags = m_registration->Flags;
    if ((flags & plat::APO_FLAG_CHANNELS_MUST_MATCH) && candidate->nChannels != other->nChannels) {
      hr = plat::APO_E_FORMAT_UNSUPPORTED;
      if (copy) SetChannels(&copy->Format, other->nChannels);
    }
    if ((flags & plat::APO_FLAG_FRAMERATE_MUST_MATCH) && candidate->nSamplesPerSec != other->nSamplesPerSec) {
      hr = plat::APO_E_FORMAT_UNSUPPORTED;
      if (copy) copy->Format.nSamplesPerSec = other->nSamplesPerSec;
    }
    if ((flags & plat::APO_FLAG_BITSPERSAMPLE_MUST_MATCH) &&
        (candidate->wBitsPerSample != other->wBitsPerSample || ValidBits(candidate) != ValidBits(other))) {
      hr = plat::APO_E_FORMAT_UNSUPPORTED;
      if (copy) {
        copy->Format.wBitsPerSample = other->wBitsPerSample;
        copy->Samples.wValidBitsPerSample = static_cast<u16>(ValidBits(other));
      }
    }
    // Channels, rate or width may have changed since the sizes were set: going from one to two
    // 32-bit channels moves the block align from 4 to 8.
    if (copy) SetSizes(&copy->Format);
  }
  // The copy passes to the caller only as a suggestion for an unsupported format. In the other
  // cases it is freed here, and a null copy is harmless to CoTaskMemFree.
  if (hr == plat::APO_E_FORMAT_UNSUPPORTED && copy) {
    *supported = &copy->Format;
  } else {
    plat::CoTaskMemFree(copy);
  }
  return hr;
}

HRESULT COrslFXBase::IsInputFormatSupported(const WAVEFORMATEX* outputFormat, const WAVEFORMATEX* requested,
                                            WAVEFORMATEX** supported) {
  return FormatSupported(outputFormat, requested, supported, false);
}

HRESULT COrslFXBase::IsOutputFormatSupported(const WAVEFORMATEX* inputFormat, const WAVEFORMATEX* requested,
                                             WAVEFORMATEX** supported) {
  return FormatSupported(inputFormat, requested, supported, true);
}

HRESULT COrslFXBase::LockForProcess(u32 inputCount, const plat::AudioLockParameters* inputs, u32,
                                    const plat::AudioLockParameters*) {
  m_locked = 1;
  // Without an input format the one from an earlier lock stays in place. The output parameters are
  // not looked at.
  if (inputCount > 0 && inputs && inputs[0].pFormat) {
    const WAVEFORMATEX* f = inputs[0].pFormat;
    m_format = {f->wFormatTag, f->nChannels, f->nSamplesPerSec, f->nBlockAlign, f->wBitsPerSample};
  }
  return plat::S_OK;
}

void COrslFXBase::UnlockForProcess() { m_locked = 0; }

// An empty hook: SetParameters calls it with the new values before they are stored.
void COrslFXBase::OnSetParameters(const void*, u32) {}

// ---- COrslFXParametersBase -----------------------------------------------------

COrslFXParametersBase::COrslFXParametersBase(const plat::AudioProcessorRegistration* registration, void* blocks,
                                             u32 blockSize, bool producer)
    : COrslFXBase(registration),
      m_blocks(static_cast<u8*>(blocks)),
      m_current(static_cast<u8*>(blocks)),
      m_blockSize(blockSize),
      m_producer(producer ? 1 : 0) {}

HRESULT COrslFXParametersBase::QueryInterface(const plat::IID& iid, void** object) {
  // This interface has its own pointer, hence the cast. Other requests, and a null `object`, go to
  // the base.
  if (object && iid == plat::IID_IAudioProcessorParameters) {
    *object = static_cast<plat::IAudioProcessorParameters*>(this);
    AddRef();
    return plat::S_OK;
  }
  return COrslFXBase::QueryInterface(iid, object);
}

// The current-block word holds the published block with a fresh mark in its
// low bit (set by the mixer's publish, cleared by the reader's exchange), or
// one of two values while the mixer holds the block: kTaken, or kTakenFresh
// when the block it took was fresh. Keeping the mark in the same word means
// no publish is missed or counted twice; a reader that meets kTakenFresh
// waits the few instructions until the newer block is published.
namespace {
// Both values have a clear low bit, so IsFresh is false for them and a reader has to compare with
// kTakenFresh by name.
u8* const kTaken = reinterpret_cast<u8*>(~static_cast<uptr>(1));
u8* const kTakenFresh = reinterpret_cast<u8*>(~static_cast<uptr>(3));
bool IsFresh(const u8* word) { return (reinterpret_cast<uptr>(word) & 1) != 0; }
// Needs blocks at even addresses, which leave the low bit free for the mark.
u8* Tag(u8* block) { return reinterpret_cast<u8*>(reinterpret_cast<uptr>(block) | 1); }
u8* Untag(u8* word) { return reinterpret_cast<u8*>(reinterpret_cast<uptr>(word) & ~static_cast<uptr>(1)); }
}  // namespace

// Swaps the block out of the shared word and returns its address without the mark. If the reader
// changes the word in between, the failed exchange reloads `current` and the marker is chosen
// again. Must not run twice without a Publish between, as the second call would return a marker as
// if it were a block.
u8* COrslFXParametersBase::Take() {
  u8* current = __atomic_load_n(&m_current, __ATOMIC_ACQUIRE);
  while (!__atomic_compare_exchange_n(&m_current, &current, IsFresh(current) ? kTakenFresh : kTaken, false,
                                      __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
  }
  return Untag(current);
}

// A plain store is enough, since the reader does not exchange a taken word. Release order makes
// the block's contents visible before its address.
void COrslFXParametersBase::Publish(u8* block) { __atomic_store_n(&m_current, Tag(block), __ATOMIC_RELEASE); }

void COrslFXParametersBase::SetParameters(const void* parameters, u32 size) {
  // A null pointer, a wrong size or a producing effect is ignored without any report.
  if (!parameters || size != m_blockSize || m_producer) return;
  OnSetParameters(parameters, size);
  std::memcpy(Block(2), parameters, size);
  // Nothing is published yet: the next BeginConsume carries block 2 over to the reader's side.
  m_dirty = 1;
}

// Returns block 2, which the reader does not touch, so the values hold still while the effect
// works from them.
const void* COrslFXParametersBase::BeginConsume() {
  if (m_dirty) {
    // Hand the new parameters to the reader's side as well.
    u8* block = Take();
    std::memcpy(block, Block(2), m_blockSize);
    Publish(block);
    m_dirty = 0;
  }
  return Block(2);
}

void* COrslFXParametersBase::BeginProduce() {
  // The block may carry values from an older pass, because the reader swaps blocks; the producer
  // has to fill it completely. EndProduce gives it back.
  m_held = Take();
  return m_held;
}

void COrslFXParametersBase::EndProduce() {
  // Without a block from BeginProduce there is nothing to publish.
  if (!m_held) return;
  Publish(m_held);
  m_held = nullptr;
}

// For one reader at a time, as m_index is changed without protection.
void COrslFXParametersBase::GetParameters(void* parameters, u32 size) {
  if (!parameters || size != m_blockSize) return;
  for (;;) {
    u8* current = __atomic_load_n(&m_current, __ATOMIC_ACQUIRE);
    if (current == kTakenFresh) {
      plat::YieldThread();
      continue;
    }
    // Nothing newer exists: the word shows a block this reader has already given back, so its own
    // block holds the latest values.
    if (current == kTaken || !IsFresh(current)) break;
    // Swap the fresh block for the reader's own one.
    if (__atomic_compare_exchange_n(&m_current, &current, Block(m_index ^ 1), false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
      // With m_index 0 the reader owns block 1 and block 0 is fresh. The exchange leaves block 1
      // in the word without a mark, m_index becomes 1, and the reader now owns block 0.
      m_index ^= 1;
      break;
    }
  }
  // Copies outside the loop from the reader's own block, which the mixer cannot take until the
  // next swap.
  std::memcpy(parameters, Block(m_index ^ 1), size);
}
