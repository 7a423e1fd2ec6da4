#pragma once
// The device object behind the flat functions of device.h; internal to the
// sound library (and its tests). Fields other than the worker block are
// guarded by the device lock; the worker thread's graph build and release
// run while their poster holds it. The engine, the voices and the feature
// bits do not change between the start and the stop and are read freely.
#include <atomic>

#include "platform/sync.h"
#include "sound/device.h"
#include "sound/fx_dynamics.h"
#include "sound/fx_filter.h"

class COrslDeviceCore {
 public:
  static constexpr u32 kMaxPlayers = 8;
  static constexpr u32 kKeepAliveSamples = 4800;

  COrslDeviceCore();
  ~COrslDeviceCore();
  COrslDeviceCore(const COrslDeviceCore&) = delete;
  COrslDeviceCore& operator=(const COrslDeviceCore&) = delete;

  // The stop: registry cleared, graph released on the worker thread, thread ended.
  void Term();
  [[nodiscard]] i32 Start(const SOrslDeviceConfig& config, void* effectMemory);
  bool IsStarted() const { return m_master != nullptr; }

  // ---- worker thread (device.cpp) ----
  void Post(void (*function)(void*), void* argument);
  template <typename F>
  void Run(F&& function) {
    Post([](void* f) { (*static_cast<F*>(f))(); }, &function);
  }
  bool OnWorkerThread() const;
  // False (nothing taken) on the worker thread itself.
  bool EnterWorker();
  void LeaveWorker(bool entered);

  // ---- registry, update and routes (device.cpp) ----
  i32 Register(IOrslDeviceClient** slots, u32 count, IOrslDeviceClient* object);
  i32 Unregister(IOrslDeviceClient** slots, u32 count, IOrslDeviceClient* object);
  u32 PlayerSlots() const;
  i32 UpdateBody(u32 mask);
  u32 GetSends(plat::AudioSendDescriptor* sends, u8 route) const;
  u32 PassCount() const { return m_callback.passes.load(std::memory_order_acquire); }
  bool WaitForPass(u32 seen, u32 timeoutMs);

  // ---- mixing controls (device_controls.cpp); the caller holds the lock ----
  void SetControlDefaults();
  plat::HRESULT SendEqualiser();
  plat::HRESULT SendMasterLimiter();
  void SetListenerDefaults();
  void ListenerToPanner();
  void DuckGroups();
  plat::HRESULT CreateReverb(const plat::AudioVoiceSends* sendsA, const plat::AudioVoiceSends* sendsB);
  void DestroyReverb();
  // Converts, sends with the operation set (0: at once), sets the voice
  // levels and commits; -4 when the engine refuses, with nothing stored.
  i32 ApplyReverb(const SOrslReverbEnvironment& environment, f32 level, u32 operationSet);
  u32 NextOperationSet();

  // The engine's pass notifications: a counter and a condition to wait on.
  class CEngineCallback final : public plat::IAudioEngineCallback {
   public:
    void OnProcessingPassStart() override {}
    void OnProcessingPassEnd() override;
    void OnCriticalError(plat::HRESULT) override { criticalError.store(true); }
    void Init();
    void Term();

    plat::CRITICAL_SECTION lock;
    plat::CONDITION_VARIABLE condition;
    std::atomic<u32> passes{0};
    std::atomic<bool> criticalError{false};
    bool live = false;  // lock and condition exist between graph build and release
  };

  // ---- the graph (device.cpp) ----
  plat::HRESULT BuildGraph();
  void ReleaseGraph();
  plat::HRESULT BuildMasterChain();
  plat::HRESULT BuildGroups();
  [[nodiscard]] bool StartWorker();
  void EndWorker();
  static plat::DWORD WorkerMain(void* self);

  // Effect positions in the master submix's chain (-1 absent) and in each
  // group voice's chain.
  i32 m_eqIndex = -1;
  i32 m_preMeterIndex = -1;
  i32 m_limiterIndex = -1;
  i32 m_postMeterIndex = -1;
  i32 m_groupMeterIndex = -1;
  i32 m_groupLimiterIndex = 0;

  OrslPanner m_panner;
  plat::CRITICAL_SECTION m_lock;
  SOrslDeviceConfig m_config{};
  SOrslListener m_listener{};
  u32 m_listenerDirty = 0;
  f32 m_offsetFactor = 0.0f;
  bool m_autoOffset = false;
  u32 m_features = 0;
  u8* m_effectMemory = nullptr;  // the part of the block the effects have not taken yet
  plat::IAudioEngine* m_engine = nullptr;
  plat::IClassFactory* m_factory = nullptr;

  // Worker block, guarded by the worker lock.
  plat::CRITICAL_SECTION m_workerLock;
  plat::HANDLE m_thread = nullptr;
  plat::HANDLE m_go = nullptr;    // auto-reset
  plat::HANDLE m_done = nullptr;  // manual-reset
  std::atomic<u32> m_threadId{0};
  bool m_quit = false;
  void (*m_function)(void*) = nullptr;
  void* m_argument = nullptr;

  // Voices; the mastering voice's presence means started.
  plat::IAudioMasteringVoice* m_master = nullptr;
  plat::IAudioSubmixVoice* m_masterSubmix = nullptr;
  plat::IAudioSubmixVoice* m_detectorVoice = nullptr;
  plat::IAudioSubmixVoice* m_groupVoices[kOrslMaxGroups] = {};
  CEngineCallback m_callback;

  // Reverb: voice A into the master submix, voice B into group 0.
  plat::IAudioSubmixVoice* m_reverbVoices[2] = {};
  bool m_reverbEnabled = false;
  plat::IAudioSourceVoice* m_keepAlive = nullptr;
  f32 m_keepAliveSamples[kKeepAliveSamples] = {};
  SOrslReverbEnvironment m_environment{};
  f32 m_reverbLevel = 1.0f;

  plat::AudioDeviceDetails m_outputDetails{};

  // Control records.
  SOrslLimiterParams m_masterLimiter{};
  SOrslGroupLimiter m_groupRecords[kOrslMaxGroups] = {};
  // Written by the effects on the mixer thread (atomically).
  f32 m_detectorWord = -0.0f;
  f32 m_masterLimiterWord = 1.0f;
  f32 m_groupLimiterWords[kOrslMaxGroups] = {};

  std::atomic<u32> m_operationSets{0};

  // Registry.
  IOrslDeviceClient* m_effectManager = nullptr;
  IOrslDeviceClient* m_players[kMaxPlayers] = {};
  IOrslDeviceClient* m_streamSet = nullptr;
};
