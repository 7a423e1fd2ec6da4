#pragma once
// The base of the sound library's audio processing effects: reference count,
// registration record, format rule and negotiation, lock state, and the three
// parameter blocks shared between the caller and the mixer thread. Effects
// are built in memory their owner provides and never free themselves.
#include "platform/audio.h"

// Processor feature bits the device hands every effect it creates.
constexpr u32 kOrslFeatureMmx = 0x1;
constexpr u32 kOrslFeature3DNow = 0x2;
constexpr u32 kOrslFeatureSse = 0x4;
constexpr u32 kOrslFeatureSse2 = 0x8;  // selects the vectorised paths
constexpr u32 kOrslFeatureSse3 = 0x10;

// Registration flags of every effect: channels, rate, bits and buffer count
// must match; processing is in place.
constexpr u32 kOrslFXRegistrationFlags = 0x3F;

// One in-place pass: the first buffer's samples, frames and validity; the
// output mirrors the input's flags and frame count.
struct SOrslPass {
  f32* samples;
  u32 frames;
  bool valid;
};
SOrslPass OrslBeginPass(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
                        plat::AudioProcessBuffer* outputs);

// A registration record (version 1.0, one buffer each way) for an effect class.
plat::AudioProcessorRegistration OrslMakeRegistration(const plat::CLSID& clsid, const char16_t* friendlyName);

// The general validity test of a wave format as the effects judge it.
bool OrslIsValidWaveFormat(const plat::WAVEFORMATEX* format);
// Channel mask for a channel count when a format gains one (0 beyond 8).
u32 OrslChannelMaskFor(u32 channels);

class COrslFXBase : public plat::IAudioProcessor {
 public:
  COrslFXBase(const COrslFXBase&) = delete;
  COrslFXBase& operator=(const COrslFXBase&) = delete;

  plat::HRESULT QueryInterface(const plat::IID& iid, void** object) override;
  u32 AddRef() override;
  // At 0 the destructor runs; the memory stays with its owner.
  u32 Release() override;
  plat::HRESULT GetRegistrationProperties(plat::AudioProcessorRegistration** properties) override;
  plat::HRESULT IsInputFormatSupported(const plat::WAVEFORMATEX* outputFormat,
                                       const plat::WAVEFORMATEX* requestedInputFormat,
                                       plat::WAVEFORMATEX** supportedInputFormat) override;
  plat::HRESULT IsOutputFormatSupported(const plat::WAVEFORMATEX* inputFormat,
                                        const plat::WAVEFORMATEX* requestedOutputFormat,
                                        plat::WAVEFORMATEX** supportedOutputFormat) override;
  plat::HRESULT Initialize(const void*, u32) override { return plat::S_OK; }
  void Reset() override {}
  plat::HRESULT LockForProcess(u32 inputCount, const plat::AudioLockParameters* inputs, u32 outputCount,
                               const plat::AudioLockParameters* outputs) override;
  void UnlockForProcess() override;
  u32 CalcInputFrames(u32 frames) override { return frames; }
  u32 CalcOutputFrames(u32 frames) override { return frames; }

  // The format rule: 32-bit float passes whatever its channels and rate; any
  // other valid format is APO_E_FORMAT_UNSUPPORTED and, when it may change,
  // becomes the nearest float format; an invalid one is E_INVALIDARG.
  virtual plat::HRESULT ValidateFormat(plat::WAVEFORMATEX* format, bool mayChange);
  virtual ~COrslFXBase();
  virtual void OnSetParameters(const void* parameters, u32 size);

  u32 GetRefCount() const;
  bool IsLocked() const { return m_locked != 0; }

 protected:
  explicit COrslFXBase(const plat::AudioProcessorRegistration* registration);

  // The first input's format, kept at lock time.
  struct SLockedFormat {
    u16 tag;
    u16 channels;
    u32 sampleRate;
    u16 blockAlign;
    u16 bitsPerSample;
  };
  SLockedFormat m_format{};

 private:
  plat::HRESULT FormatSupported(const plat::WAVEFORMATEX* other, const plat::WAVEFORMATEX* requested,
                                plat::WAVEFORMATEX** supported, bool ruleOnOther);

  const plat::AudioProcessorRegistration* m_registration;
  u32 m_locked = 0;
  u32 m_refCount = 1;
};

// Adds the parameter interface. Three blocks of the effect's parameter size:
// blocks A and B pass the newest values from the mixer thread to the caller's
// GetParameters without a lock; block C holds what a consumer's pass reads.
class COrslFXParametersBase : public COrslFXBase, public plat::IAudioProcessorParameters {
 public:
  plat::HRESULT QueryInterface(const plat::IID& iid, void** object) override;
  u32 AddRef() override { return COrslFXBase::AddRef(); }
  u32 Release() override { return COrslFXBase::Release(); }
  // A block of another size is ignored. Producers take no parameters.
  void SetParameters(const void* parameters, u32 size) override;
  void GetParameters(void* parameters, u32 size) override;

 protected:
  // blocks: three blocks of blockSize bytes inside the effect object.
  COrslFXParametersBase(const plat::AudioProcessorRegistration* registration, void* blocks, u32 blockSize,
                        bool producer);
  // Start of a consumer's pass: publishes what SetParameters wrote since the
  // last pass and returns the parameters to use (block C).
  const void* BeginConsume();
  // A producer's pass writes its results into the block it takes here and
  // publishes it at the end.
  void* BeginProduce();
  void EndProduce();
  u32 BlockSize() const { return m_blockSize; }

 private:
  u8* Block(u32 i) const { return m_blocks + static_cast<size_t>(i) * m_blockSize; }
  u8* Take();
  void Publish(u8* block);

  u8* m_blocks;
  u8* m_current;         // atomic: the published block (low bit: fresh) or a taken mark
  u8* m_held = nullptr;  // the block a producer's pass writes
  u32 m_index = 0;       // the reader owns block[m_index ^ 1]
  u32 m_blockSize;
  u32 m_dirty = 0;  // block C changed since the last pass (mixer thread only)
  u32 m_producer;
};
