#pragma once
// The equaliser (four sections in series, on the master chain) and the biquad
// filter (one section, the effect of every source voice), on interleaved
// 32-bit float audio of up to 12 channels.
#include "sound/biquad.h"
#include "sound/fx_base.h"

extern const plat::CLSID CLSID_OrslParametricEqualizer;
extern const plat::CLSID CLSID_OrslBiquadFilter;

// Parameters: four SOrslBiquadCoef records (96 bytes), bands 0-3. A band that
// is off passes the audio and keeps its history.
class COrslFXParamEQ final : public COrslFXParametersBase {
 public:
  static constexpr u32 kBands = 4;
  explicit COrslFXParamEQ(u32 features);
  plat::HRESULT LockForProcess(u32 inputCount, const plat::AudioLockParameters* inputs, u32 outputCount,
                               const plat::AudioLockParameters* outputs) override;
  void Process(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
               plat::AudioProcessBuffer* outputs, plat::BOOL enabled) override;

 private:
  SOrslBiquadCoef m_blocks[3][kBands] = {};
  SOrslBiquadStage m_stages[kBands] = {};
  u32 m_features;
  OrslBiquadKernel m_kernel = nullptr;
};

// Parameters: one SOrslBiquadCoef (24 bytes). A record that is off passes the
// audio and clears the history.
class COrslFXBiquadFilter final : public COrslFXParametersBase {
 public:
  explicit COrslFXBiquadFilter(u32 features);
  plat::HRESULT LockForProcess(u32 inputCount, const plat::AudioLockParameters* inputs, u32 outputCount,
                               const plat::AudioLockParameters* outputs) override;
  void Process(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
               plat::AudioProcessBuffer* outputs, plat::BOOL enabled) override;

 private:
  SOrslBiquadCoef m_blocks[3] = {};
  SOrslBiquadStage m_stage = {};
  u32 m_features;
  OrslBiquadKernel m_kernel = nullptr;
};
