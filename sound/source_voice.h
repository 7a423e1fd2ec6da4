#pragma once
// Source voices and their output matrices. COrslSourceVoice wraps the engine
// voice of one effect-sound track: always mono, one biquad filter in its
// chain, placed at one speaker or panned (left-right, or in two axes with an
// optional centre). It sends to up to three voices the device chooses for an
// output route: the main send (8 channels, the output slots below), a second
// send (2 channels, scaled by the send level) and a third (1 channel).
//
// The helpers below build the gains every source voice of the library uses,
// so the stream voices route their channels by the same rules.
#include "platform/audio.h"
#include "sound/biquad.h"
#include "sound/fx_filter.h"

class COrslDeviceCore;

// ---- output slots and matrix helpers ----------------------------------------------
// The channels of every main send, in order.
constexpr u32 kOrslSlotFrontLeft = 0;
constexpr u32 kOrslSlotFrontRight = 1;
constexpr u32 kOrslSlotCentre = 2;
constexpr u32 kOrslSlotLfe = 3;
constexpr u32 kOrslSlotSideLeft = 4;
constexpr u32 kOrslSlotSideRight = 5;
constexpr u32 kOrslSlotBackLeft = 6;
constexpr u32 kOrslSlotBackRight = 7;
constexpr u32 kOrslSlots = 8;
constexpr u32 kOrslMaxLayerChannels = 8;
constexpr f32 kOrslHalfPower = 0.70710677f;

// Equal-power gains of a pan from -1 (left) to 1 (right).
void OrslEqualPowerPan(f32 pan, f32* left, f32* right);
// A mono source panned by x (-1 left to 1 right) and y (-1 front to 1
// rear), with the centre speaker taking the middle when centre >= 1: the
// gains of the main send's eight slots and of the stereo second send.
void OrslPan3dGains(f32 x, f32 y, f32 centre, f32 lfeLevel, f32 main[kOrslSlots], f32 stereo[2]);
// A mono source at the speaker one mask bit names (front left or right,
// centre, LFE at lfeLevel, back or side left or right); false for any other
// mask, the gains untouched.
bool OrslSpeakerGains(u32 mask, f32 lfeLevel, f32 main[kOrslSlots], f32 stereo[2]);
// The slots one channel-mask bit feeds: front left and right of centre and
// back centre split over two slots at kOrslHalfPower. False for bits with no slot.
bool OrslMaskBitGains(u32 bit, f32 column[kOrslSlots]);
// The routing of one layer of a stream's channels onto the slots,
// r[slot][channel]: with the Vorbis channel order (one layer of 3 or 5-8
// channels), by fixed tables for 2, 4 or 6 channels a layer over several
// layers, else by the channel mask (0: the usual mask for the channel
// count; both back bits without a side bit count as the side pair). Cases with
// no rule leave r silent.
void OrslRoutingMatrix(u32 channels, u32 layers, u32 mask, bool vorbisOrder, f32 r[kOrslSlots][kOrslMaxLayerChannels]);
// The stereo send of routed channels: each side takes its front slot and
// kOrslHalfPower of the centre and of its side and back slots (LFE left out).
void OrslStereoFold(const f32 t[kOrslSlots][kOrslMaxLayerChannels], u32 channels, f32 s[2][kOrslMaxLayerChannels]);

// ---- the track voice ---------------------------------------------------------------
// Operations take the engine operation set their changes join. Setters
// answer S_FALSE when there is nothing to set (no voice, a speaker in place
// of a pan), else the engine's result.
class COrslSourceVoice {
 public:
  COrslSourceVoice() = default;
  ~COrslSourceVoice() { Destroy(); }
  COrslSourceVoice(const COrslSourceVoice&) = delete;
  COrslSourceVoice& operator=(const COrslSourceVoice&) = delete;

  // Sends for the route, the voice, then its starting state: no pan or send
  // level, the stereo gains the second send has, the speaker matrix (or the
  // centre pan without a speaker), the third send at 1 and the low-pass off.
  // An extensible format's channel mask replaces the speaker mask given.
  plat::HRESULT Prepare(COrslDeviceCore* device, const plat::WAVEFORMATEX* format, u32 speakerMask, f32 lfeLevel,
                        u8 route, u32 voiceFlags, f32 maxFrequencyRatio, plat::IAudioVoiceCallback* callback,
                        u32 operationSet);
  // The voice alone: mono formats only (E_FAIL otherwise); its chain is the
  // biquad filter, built afresh for each voice.
  plat::HRESULT Create(COrslDeviceCore* device, const plat::WAVEFORMATEX* format, u32 voiceFlags, f32 maxFrequencyRatio,
                       plat::IAudioVoiceCallback* callback, const plat::AudioVoiceSends* sends);
  void Destroy();

  // Engine calls repeating the value last set are left out: a positioned
  // sound sets its voices every pass.
  plat::HRESULT SetVolume(f32 volume, u32 operationSet);
  plat::HRESULT SetFrequencyRatio(f32 ratio, u32 operationSet);
  plat::HRESULT SetSpeakerPosition(u32 operationSet);
  plat::HRESULT SetPan(f32 pan, u32 operationSet);
  plat::HRESULT SetPan3D(f32 x, f32 y, f32 centre, u32 operationSet);
  // 0 and 24000 Hz are off; an unchanged cut-off sets nothing.
  plat::HRESULT SetLowPass(u32 hz, u32 operationSet);
  plat::HRESULT SetSendLevel(f32 level, u32 operationSet);
  plat::HRESULT ApplySendMatrix(u32 operationSet);

  plat::IAudioSourceVoice* Voice() const { return m_voice; }
  u32 SpeakerMask() const { return m_speakerMask; }
  u32 LowPass() const { return m_lowPassHz; }

 private:
  COrslFXBiquadFilter* Filter() { return reinterpret_cast<COrslFXBiquadFilter*>(m_filter); }
  plat::HRESULT SetMainRow(const f32 main[kOrslSlots], const f32 stereo[2], u32 operationSet);
  // Sets a send's row unless it holds those gains already.
  plat::HRESULT SetRow(u32 send, const f32* gains, u32 count, f32* last, u32 operationSet);

  alignas(COrslFXBiquadFilter) u8 m_filter[sizeof(COrslFXBiquadFilter)];
  plat::IAudioSourceVoice* m_voice = nullptr;
  u32 m_speakerMask = 0;  // 0: panned
  f32 m_lfeLevel = 0.0f;
  f32 m_sendLevel = 0.0f;
  u32 m_lowPassHz = 0;
  f32 m_stereo[2] = {};
  plat::AudioSendDescriptor m_sends[3] = {};  // main, second, third
  u32 m_sendCount = 0;
  // What the engine was last given (NaN: nothing yet).
  f32 m_lastVolume = 0.0f;
  f32 m_lastRatio = 0.0f;
  f32 m_lastMain[kOrslSlots] = {};
  f32 m_lastSend[2] = {};
};
