// The device core: start and stop, the worker thread, the graph, the
// registry and the per-frame update.
#include <algorithm>
#include <new>

#include "platform/cpu.h"
#include "platform/thread.h"
#include "sound/device_core.h"

using plat::HRESULT;

namespace {

constexpr u32 kRate = kOrslSampleRate;
// The stage values rise along the sends: the detector and reverbs come first, then the groups,
// then the master submix. Reverb B can therefore feed group 0, and each group the master submix,
// with every source mixed before its target. Keep that order when adding a submix.
constexpr u32 kStageDetector = 0x08000000;  // also the reverb voices
constexpr u32 kStageGroups = 0x0A000000;
constexpr u32 kStageMaster = 0x0F000000;
constexpr u32 kMixChannels = 8;
constexpr u32 kWorkerStack = 64 * 1024;
constexpr f32 kMasterVolume = 1.0f;

// Processor features from the identification leaves.
u32 QueryProcessorFeatures() {
  // Cpuid fills regs in the order eax, ebx, ecx, edx, so the tests on regs[3] read edx and those
  // on regs[2] read ecx.
  u32 regs[4];
  plat::Cpuid(0, 0, regs);
  // Leaf 0 reports the highest basic leaf. Leaf 1 is read only if it exists; otherwise the result
  // is 0, which Start refuses for lack of SSE2.
  if (regs[0] < 1) return 0;
  plat::Cpuid(1, 0, regs);
  u32 bits = 0;
  if (regs[3] & (1u << 23)) bits |= kOrslFeatureMmx;
  if (regs[3] & (1u << 25)) bits |= kOrslFeatureSse;
  if (regs[3] & (1u << 26)) bits |= kOrslFeatureSse2;
  if (regs[2] & 1u) bits |= kOrslFeatureSse3;
  // The extended range has its own maximum, read the same way before its feature leaf is used.
  plat::Cpuid(0x80000000u, 0, regs);
  if (regs[0] >= 0x80000001u) {
    plat::Cpuid(0x80000001u, 0, regs);
    if (regs[3] & (1u << 31)) bits |= kOrslFeature3DNow;
  }
  return bits;
}

// Bytes of the effects a configuration asks for, in the order the graph
// build places them.
u32 EffectBytes(const SOrslDeviceConfig& c) {
  // These sums must match what BuildMasterChain and BuildGroups place, because those move a cursor
  // through the block without checking its end. With limiter, meters and two groups but no
  // equaliser, the total is four meters, three limiters and one detector.
  const bool limiter = (c.flags & kOrslDeviceMasterLimiter) != 0;
  const bool meters = (c.flags & kOrslDeviceLevelMeters) != 0;
  u32 bytes = 0;
  if (c.flags & kOrslDeviceMasterEq) bytes += OrslObjectSize<COrslFXParamEQ>();
  if (limiter && meters) bytes += OrslObjectSize<COrslFXLevelMeter>();
  if (limiter) bytes += OrslObjectSize<COrslFXSimpleLimiter>();
  if (meters) bytes += OrslObjectSize<COrslFXLevelMeter>();
  // The size is computed before Start checks the configuration, so an excessive group count is
  // clamped here and rejected there.
  const u32 groups = std::min<u32>(c.groups, kOrslMaxGroups);
  if (groups > 0) {
    const u32 group = OrslObjectSize<COrslFXSimpleLimiter>() + (meters ? OrslObjectSize<COrslFXLevelMeter>() : 0);
    bytes += groups * group + OrslObjectSize<COrslFXLevelDetector>();
  }
  return bytes;
}

// Builds an effect at the cursor and moves the cursor past it.
template <typename T, typename... Args>
T* Place(u8** cursor, Args... args) {
  // Placement new: the storage belongs to the device's block, and the cursor must already be
  // suitably aligned for T.
  T* effect = new (*cursor) T(args...);
  *cursor += OrslObjectSize<T>();
  return effect;
}

// A chain being assembled; the device's own references go once a voice holds them.
struct SChain {
  // Four entries fit the longest chain built here: equaliser, meter, limiter, meter. Add does not
  // check the bound, so a fifth effect needs a larger array.
  plat::AudioEffectDescriptor entries[4];
  u32 count = 0;
  i32 Add(COrslFXBase* effect, u32 outputChannels) {
    entries[count] = {static_cast<plat::IAudioProcessor*>(effect), 1, outputChannels};
    // The returned position is the effect's index within its voice, which the device keeps to
    // address the effect later.
    return static_cast<i32>(count++);
  }
  plat::AudioEffectChain Get() const { return {count, entries}; }
  void Drop() {
    for (u32 i = 0; i < count; ++i) entries[i].pEffect->Release();
    count = 0;
  }
};

// One cell of a down-mix: output channel, submix channel, gain.
struct SMixCell {
  // The tables below pair these cells with unity or 0.707 (about 1/sqrt 2, -3 dB). Submix channels
  // without a cell are dropped, as channel 3 is in the 2, 4 and 5 channel tables.
  u8 out, in;
  f32 gain;
};
constexpr f32 k707 = 0.707f;
constexpr SMixCell kMix2[] = {{0, 0, 1}, {0, 2, k707}, {0, 4, k707}, {0, 6, k707},
                              {1, 1, 1}, {1, 2, k707}, {1, 5, k707}, {1, 7, k707}};
constexpr SMixCell kMix3[] = {{0, 0, 1},    {0, 2, k707}, {0, 4, k707}, {0, 6, k707}, {1, 1, 1},
                              {1, 2, k707}, {1, 5, k707}, {1, 7, k707}, {2, 3, 1}};
constexpr SMixCell kMix4[] = {{0, 0, 1}, {0, 2, k707}, {1, 1, 1}, {1, 2, k707},
                              {2, 4, 1}, {2, 6, 1},    {3, 5, 1}, {3, 7, 1}};
constexpr SMixCell kMix5[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 4, 1}, {3, 6, 1}, {4, 5, 1}, {4, 7, 1}};
constexpr SMixCell kMix6[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {4, 6, 1}, {5, 5, 1}, {5, 7, 1}};
// Output 4 has no cell and stays silent; the submix pairs 4/5 and 6/7 both fold into outputs 5 and
// 6.
constexpr SMixCell kMix7[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {5, 4, 1}, {5, 6, 1}, {6, 5, 1}, {6, 7, 1}};
// The last two pairs swap places: submix 6 and 7 go to outputs 4 and 5, submix 4 and 5 to outputs
// 6 and 7.
constexpr SMixCell kMix8[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 6, 1}, {5, 7, 1}, {6, 4, 1}, {7, 5, 1}};

struct SMixLayout {
  const SMixCell* cells;
  u32 count;
  u32 masks[2];  // the channel masks a layout above 2 needs (0: none)
};
template <size_t N>
constexpr SMixLayout Layout(const SMixCell (&cells)[N], u32 mask0, u32 mask1) {
  return {cells, N, {mask0, mask1}};
}
// The index is the layout's channel count, so entries 0 and 1 are empty and must not be mixed
// with.
constexpr SMixLayout kLayouts[9] = {{},
                                    {},
                                    Layout(kMix2, 0, 0),
                                    Layout(kMix3, 0x0B, 0),
                                    Layout(kMix4, 0x33, 0x603),
                                    Layout(kMix5, 0x607, 0x37),
                                    Layout(kMix6, 0x60F, 0x3F),
                                    Layout(kMix7, 0x70F, 0),
                                    Layout(kMix8, 0x63F, 0)};

// The layout for an output: the smaller of its channels and the configured
// ones, when the channel mask matches it; else 2.
u32 ChooseLayout(u32 outputs, u32 configured, u32 mask) {
  // Six outputs, six configured channels and mask 0x3F give layout 6 through its second mask.
  // Eight outputs with mask 0x63F and six configured channels also start at 6, but match neither
  // of its masks and fall back to 2.
  const u32 layout = std::min(outputs, configured);
  if (layout < 2) return layout;
  const SMixLayout& l = kLayouts[layout];
  // A zero second mask means there is no alternative; testing for it keeps a channel mask of 0
  // from counting as a match.
  if (layout > 2 && mask != l.masks[0] && (l.masks[1] == 0 || mask != l.masks[1])) return 2;
  return layout;
}

}  // namespace

// ---- construction --------------------------------------------------------------------

COrslDeviceCore::COrslDeviceCore() {
  OrslPannerInit(&m_panner);
  // Both locks last as long as the object, unlike the callback's lock, which is made and deleted
  // with each graph.
  plat::InitializeCriticalSection(&m_lock);
  plat::InitializeCriticalSection(&m_workerLock);
}

COrslDeviceCore::~COrslDeviceCore() {
  // The worker must end before its lock is deleted, since EndWorker takes that lock.
  EndWorker();
  plat::DeleteCriticalSection(&m_workerLock);
  // ReleaseGraph nulls this pointer after its own release, so the reference is dropped once.
  if (m_factory) m_factory->Release();
  plat::DeleteCriticalSection(&m_lock);
}

void COrslDeviceCore::CEngineCallback::Init() {
  plat::InitializeCriticalSection(&lock);
  plat::InitializeConditionVariable(&condition);
  live = true;
}

void COrslDeviceCore::CEngineCallback::Term() {
  // The flag makes a second call harmless: a failed Start already releases the graph, and Term may
  // release it again.
  if (!live) return;
  plat::DeleteConditionVariable(&condition);
  plat::DeleteCriticalSection(&lock);
  live = false;
}

void COrslDeviceCore::CEngineCallback::OnProcessingPassEnd() {
  // The count rises before the lock is taken. A waiter that checked the old count under the lock
  // is then already asleep when the wake comes, so the wake cannot slip in between its check and
  // its sleep.
  passes.fetch_add(1, std::memory_order_acq_rel);
  plat::CriticalSectionLock hold(&lock);
  plat::WakeAllConditionVariable(&condition);
}

bool COrslDeviceCore::WaitForPass(u32 seen, u32 timeoutMs) {
  if (!m_callback.live) return false;
  plat::CriticalSectionLock hold(&m_callback.lock);
  u32 waited = 0;
  // Any difference ends the wait, so wrap-around of the count does no harm. The sleep gives up the
  // lock, which lets the engine's callback in.
  while (PassCount() == seen) {
    if (waited >= timeoutMs) return false;
    // A time-out of 250 is spent as slices of 100, 100 and 50. With 0 the count is checked once
    // and nothing sleeps.
    const u32 slice = std::min<u32>(100, timeoutMs - waited);
    plat::SleepConditionVariableCS(&m_callback.condition, &m_callback.lock, slice);
    waited += slice;
  }
  return true;
}

// ---- worker thread ------------------------------------------------------------------------

plat::DWORD COrslDeviceCore::WorkerMain(void* self) {
  auto* d = static_cast<COrslDeviceCore*>(self);
  // COM is initialised on this thread because BuildGraph creates the engine here. The matching
  // uninitialise runs only if this call succeeded.
  const HRESULT com = plat::CoInitializeEx(nullptr, plat::COINIT_MULTITHREADED);
  // A signalled m_done means the worker is idle. This first signal tells Post and EndWorker that
  // the start-up is over.
  plat::SetEvent(d->m_done);
  plat::WaitForSingleObject(d->m_go, plat::INFINITE);
  while (!d->m_quit) {
    d->m_function(d->m_argument);
    plat::SetEvent(d->m_done);
    plat::WaitForSingleObject(d->m_go, plat::INFINITE);
  }
  if (plat::SUCCEEDED(com)) plat::CoUninitialize();
  return 0;
}

bool COrslDeviceCore::StartWorker() {
  // The lock is re-entrant, so Start can call this while already holding it, and so can the
  // EndWorker call below.
  plat::CriticalSectionLock hold(&m_workerLock);
  if (m_thread) return true;
  // m_go resets itself, so one signal releases one call. m_done is manual-reset: it stays
  // signalled while the worker idles, and Post clears it explicitly.
  m_go = plat::CreateEvent(false, false);
  m_done = plat::CreateEvent(true, false);
  plat::DWORD id = 0;
  if (m_go && m_done) m_thread = plat::CreateThread(kWorkerStack, WorkerMain, this, 0, &id);
  if (!m_thread) {
    // With no thread running, EndWorker merely closes whichever events were created.
    EndWorker();
    return false;
  }
  // The id is stored while the worker lock is held, so it is in place before another thread can
  // post a call.
  m_threadId.store(id);
  return true;
}

void COrslDeviceCore::EndWorker() {
  plat::CriticalSectionLock hold(&m_workerLock);
  if (m_thread) {
    // Wait for the worker to be idle, then set m_quit before m_go, so that the loop sees the flag
    // when it wakes. Calling this from a posted function would deadlock, as m_done is signalled
    // only after that function returns.
    plat::WaitForSingleObject(m_done, plat::INFINITE);
    m_quit = true;
    plat::ResetEvent(m_done);
    plat::SetEvent(m_go);
    plat::WaitForSingleObject(m_thread, plat::INFINITE);
    plat::CloseHandle(m_thread);
    m_thread = nullptr;
    m_threadId.store(0);
  }
  if (m_go) plat::CloseHandle(m_go);
  if (m_done) plat::CloseHandle(m_done);
  m_go = m_done = nullptr;
}

bool COrslDeviceCore::OnWorkerThread() const {
  // Reads an atomic and takes no lock; 0 stands for no worker and never matches.
  const u32 id = m_threadId.load();
  return id != 0 && id == plat::GetCurrentThreadId();
}

void COrslDeviceCore::Post(void (*function)(void*), void* argument) {
  // A posted function that posts again runs the inner call at once: waiting
  // for itself would never end.
  if (OnWorkerThread()) return function(argument);
  // The lock is held until the call has finished, which is what keeps posted calls from
  // overlapping.
  plat::CriticalSectionLock hold(&m_workerLock);
  if (!m_thread) return function(argument);
  // Needed right after the thread starts: a late start-up signal could otherwise arrive after the
  // reset below and end the final wait before the function has run.
  plat::WaitForSingleObject(m_done, plat::INFINITE);
  m_function = function;
  m_argument = argument;
  // Reset before waking the worker. In the other order a quick function could signal completion
  // first, the reset would erase it and the last wait would never end.
  plat::ResetEvent(m_done);
  plat::SetEvent(m_go);
  plat::WaitForSingleObject(m_done, plat::INFINITE);
}

bool COrslDeviceCore::EnterWorker() {
  // False tells LeaveWorker there is nothing to release. The posting thread already holds the lock
  // for the whole call, so waiting for it here would deadlock.
  if (OnWorkerThread()) return false;
  plat::EnterCriticalSection(&m_workerLock);
  return true;
}

void COrslDeviceCore::LeaveWorker(bool entered) {
  if (entered) plat::LeaveCriticalSection(&m_workerLock);
}

// ---- start and stop -----------------------------------------------------------------------

i32 COrslDeviceCore::Start(const SOrslDeviceConfig& config, void* effectMemory) {
  // Worker lock first, then device lock, as in Term. Both stay held through the build, so no
  // update can see a half-made graph.
  plat::CriticalSectionLock worker(&m_workerLock);
  plat::CriticalSectionLock hold(&m_lock);
  // m_master doubles as the started mark; the registry, the update and GetSends test it too.
  if (m_master) return kOrslInternal;
  if (!StartWorker()) return kOrslDeviceFailure;
  m_config = config;
  m_features = QueryProcessorFeatures();
  if (!(m_features & kOrslFeatureSse2)) return kOrslDeviceFailure;
  const u32 channels = m_config.channels;
  if ((channels != 2 && channels != 6 && channels != 8) || m_config.groups > kOrslMaxGroups) return kOrslBadArgument;
  // The block must hold EffectBytes(config) bytes. From here on the pointer serves as the cursor
  // for placing effects.
  m_effectMemory = static_cast<u8*>(effectMemory);

  HRESULT hr = plat::S_OK;
  // The lambda can capture locals by reference because the call is over before Run returns. This
  // thread keeps m_lock meanwhile, so the graph code must not take it on the worker.
  Run([&] { hr = BuildGraph(); });
  if (plat::FAILED(hr)) {
    // A failed build can stop at any point; releasing what exists also clears m_master, so the
    // device does not count as started.
    Run([&] { ReleaseGraph(); });
    return kOrslDeviceFailure;
  }
  SetListenerDefaults();
  ListenerToPanner();
  m_listenerDirty = 0;
  // Either side can limit the angles: eight configured channels on a two-channel output still use
  // the stereo pair. The values are 45 and 135 degrees for stereo, 30 and 110 degrees otherwise.
  const bool stereo = channels <= 2 || m_outputDetails.OutputFormat.Format.nChannels <= 2;
  if (stereo)
    OrslPannerSetSpeakerAngles(&m_panner, 0.7853982f, 2.3561945f);
  else
    OrslPannerSetSpeakerAngles(&m_panner, 0.5235988f, 1.9198622f);
  m_operationSets.store(0);
  return kOrslOk;
}

void COrslDeviceCore::Term() {
  plat::CriticalSectionLock worker(&m_workerLock);
  plat::CriticalSectionLock hold(&m_lock);
  // The registry holds plain pointers it does not own, so clearing it is enough.
  m_effectManager = m_streamSet = nullptr;
  std::fill(std::begin(m_players), std::end(m_players), nullptr);
  // Voices are destroyed on the worker, so this must come before EndWorker. Without a thread no
  // graph was built.
  if (m_thread) Run([&] { ReleaseGraph(); });
  EndWorker();
}

// ---- the graph ------------------------------------------------------------------------------

HRESULT COrslDeviceCore::BuildGraph() {
  // Runs on the worker. An early return leaves the parts made so far in the members, for
  // ReleaseGraph to take down.
  m_callback.Init();
  void* object = nullptr;
  HRESULT hr = plat::CoCreateInstance(plat::CLSID_AudioEngine, nullptr, plat::CLSCTX_INPROC_SERVER,
                                      plat::IID_IAudioEngine, &object);
  if (plat::FAILED(hr)) return hr;
  m_engine = static_cast<plat::IAudioEngine*>(object);
  hr = m_engine->Initialize(0, plat::AUDIO_DEFAULT_PROCESSOR);
  if (plat::FAILED(hr)) {
    m_engine->Release();
    m_engine = nullptr;
    return hr;
  }
  // The class factory is optional: if it cannot be had, the build goes on without it.
  if (!m_factory && plat::SUCCEEDED(plat::CoGetClassObject(plat::CLSID_AudioEngine, plat::CLSCTX_INPROC_SERVER, nullptr,
                                                           plat::IID_IClassFactory, &object)))
    m_factory = static_cast<plat::IClassFactory*>(object);

  hr = m_engine->RegisterForCallbacks(&m_callback);
  if (plat::SUCCEEDED(hr)) hr = m_engine->GetDeviceDetails(m_config.outputDevice, &m_outputDetails);
  if (plat::FAILED(hr)) return hr;
  // Capped at eight, the number of rows the down-mix matrix has room for.
  const u32 outputs = std::min<u32>(m_outputDetails.OutputFormat.Format.nChannels, kMixChannels);
  hr = m_engine->CreateMasteringVoice(&m_master, outputs, kRate, 0, m_config.outputDevice, nullptr);
  if (plat::FAILED(hr)) return hr;
  hr = m_master->SetVolume(kMasterVolume);
  if (plat::SUCCEEDED(hr))
    hr = m_engine->CreateSubmixVoice(&m_masterSubmix, kMixChannels, kRate, 0, kStageMaster, nullptr, nullptr);
  if (plat::FAILED(hr)) return hr;

  const u32 mask = m_outputDetails.OutputFormat.dwChannelMask;
  const u32 stereo = plat::SPEAKER_FRONT_LEFT | plat::SPEAKER_FRONT_RIGHT;
  // Without both front speakers in the mask no matrix is set and the engine's own default mix
  // stands.
  if ((mask & stereo) == stereo) {
    const u32 layout = ChooseLayout(outputs, m_config.channels, mask);
    // A single-channel output gives layout 1, which has no table, so the start fails.
    if (layout < 2) return plat::E_FAIL;
    f32 matrix[kMixChannels * kMixChannels] = {};
    for (u32 i = 0; i < kLayouts[layout].count; ++i) {
      const SMixCell& cell = kLayouts[layout].cells[i];
      // The matrix has one row of eight submix channels per output: in the 3 channel table, submix
      // 3 to output 2 lands at 2 * 8 + 3 = 19. The layout never exceeds outputs, so each row
      // written exists.
      matrix[cell.out * kMixChannels + cell.in] = cell.gain;
    }
    hr = m_masterSubmix->SetOutputMatrix(m_master, kMixChannels, outputs, matrix);
    if (plat::FAILED(hr)) return hr;
  }
  hr = m_masterSubmix->SetVolume(1.0f);
  if (plat::SUCCEEDED(hr)) hr = BuildMasterChain();
  if (plat::FAILED(hr)) return hr;
  SetControlDefaults();
  // A negative index means the configuration left that effect out.
  if (m_eqIndex >= 0) hr = SendEqualiser();
  if (plat::SUCCEEDED(hr) && m_limiterIndex >= 0) hr = SendMasterLimiter();
  if (plat::SUCCEEDED(hr)) hr = BuildGroups();
  if (plat::FAILED(hr)) return hr;

  plat::AudioSendDescriptor toMaster{0, m_masterSubmix};
  // Groups are built before this point because reverb B sends to group 0. With no groups this
  // descriptor holds a null voice and is not used.
  plat::AudioSendDescriptor toGroup0{0, m_groupVoices[0]};
  const plat::AudioVoiceSends sendsA{1, &toMaster};
  const plat::AudioVoiceSends sendsB{1, &toGroup0};
  hr = CreateReverb(&sendsA, m_groupVoices[0] ? &sendsB : nullptr);
  if (plat::FAILED(hr)) return hr;
  return ApplyReverb(m_environment, m_reverbLevel, plat::AUDIO_COMMIT_NOW) == kOrslOk ? plat::S_OK : plat::E_FAIL;
}

HRESULT COrslDeviceCore::BuildMasterChain() {
  const u32 flags = m_config.flags;
  const bool limiter = (flags & kOrslDeviceMasterLimiter) != 0;
  const bool meters = (flags & kOrslDeviceLevelMeters) != 0;
  u8* cursor = m_effectMemory;
  SChain chain;
  // Indices depend on what is enabled: limiter and meters without the equaliser give pre-meter 0,
  // limiter 1, post-meter 2; with it each moves up by one.
  if (flags & kOrslDeviceMasterEq) m_eqIndex = chain.Add(Place<COrslFXParamEQ>(&cursor, m_features), kMixChannels);
  if (limiter && meters) m_preMeterIndex = chain.Add(Place<COrslFXLevelMeter>(&cursor, m_features), kMixChannels);
  if (limiter)
    m_limiterIndex = chain.Add(Place<COrslFXSimpleLimiter>(&cursor, &m_masterLimiterWord, m_features), kMixChannels);
  if (meters) m_postMeterIndex = chain.Add(Place<COrslFXLevelMeter>(&cursor, m_features), kMixChannels);
  // BuildGroups continues from this address.
  m_effectMemory = cursor;
  if (chain.count == 0) return plat::S_OK;
  const plat::AudioEffectChain list = chain.Get();
  const HRESULT hr = m_masterSubmix->SetEffectChain(&list);
  // Dropped on failure as well, since the device's own references are not needed in either case.
  chain.Drop();
  return hr;
}

HRESULT COrslDeviceCore::BuildGroups() {
  if (m_config.groups == 0) return plat::S_OK;
  const bool meters = (m_config.flags & kOrslDeviceLevelMeters) != 0;
  // The meter comes first in a group's chain, so it measures the level before the limiter, and the
  // limiter's index shifts from 0 to 1.
  m_groupMeterIndex = meters ? 0 : -1;
  m_groupLimiterIndex = meters ? 1 : 0;
  u8* cursor = m_effectMemory;
  plat::AudioSendDescriptor toMaster{0, m_masterSubmix};
  const plat::AudioVoiceSends sends{1, &toMaster};
  for (u32 g = 0; g < m_config.groups; ++g) {
    SChain chain;
    if (meters) chain.Add(Place<COrslFXLevelMeter>(&cursor, m_features), kMixChannels);
    chain.Add(Place<COrslFXSimpleLimiter>(&cursor, &m_groupLimiterWords[g], m_features), kMixChannels);
    const plat::AudioEffectChain list = chain.Get();
    const HRESULT hr =
        m_engine->CreateSubmixVoice(&m_groupVoices[g], kMixChannels, kRate, 0, kStageGroups, &sends, &list);
    chain.Drop();
    if (plat::FAILED(hr)) return hr;
  }
  // Set before the detector that receives its address is built.
  m_detectorWord = -0.0f;
  SChain chain;
  chain.Add(Place<COrslFXLevelDetector>(&cursor, &m_detectorWord, m_features), 1);
  m_effectMemory = cursor;
  const plat::AudioEffectChain list = chain.Get();
  // An empty send list is not the same as a null one: null would route the voice to the mastering
  // voice, while this one outputs nowhere.
  const plat::AudioVoiceSends none{0, nullptr};
  const HRESULT hr = m_engine->CreateSubmixVoice(&m_detectorVoice, 1, kRate, 0, kStageDetector, &none, &list);
  chain.Drop();
  return hr;
}

void COrslDeviceCore::ReleaseGraph() {
  // Senders go before their targets: the reverbs feed the master submix and group 0, the groups
  // feed the master submix, and that feeds the mastering voice.
  DestroyReverb();
  auto destroy = [](auto*& voice) {
    if (voice) voice->DestroyVoice();
    voice = nullptr;
  };
  destroy(m_detectorVoice);
  for (auto*& voice : m_groupVoices) destroy(voice);
  destroy(m_masterSubmix);
  destroy(m_master);
  if (m_engine) {
    // The callback is detached before m_callback.Term deletes the lock and condition it uses.
    m_engine->UnregisterForCallbacks(&m_callback);
    m_engine->Release();
    m_engine = nullptr;
  }
  if (m_factory) m_factory->Release();
  m_factory = nullptr;
  m_callback.Term();
  m_outputDetails = {};
}

// ---- registry and update -------------------------------------------------------------------

u32 COrslDeviceCore::PlayerSlots() const { return (m_config.flags & kOrslDeviceEightPlayers) ? kMaxPlayers : 4; }

i32 COrslDeviceCore::Register(IOrslDeviceClient** slots, u32 count, IOrslDeviceClient* object) {
  if (!object) return kOrslBadArgument;
  // The update holds this lock for its whole run, so another thread's registration waits until the
  // update is over.
  plat::CriticalSectionLock hold(&m_lock);
  if (!m_master) return kOrslNotInitialised;
  for (u32 i = 0; i < count; ++i) {
    // The lowest free slot wins. Duplicates are not looked for: an object registered twice takes
    // two slots and is stepped twice, and each Unregister frees one.
    if (!slots[i]) {
      slots[i] = object;
      return static_cast<i32>(i);
    }
  }
  return kOrslInternal;
}

i32 COrslDeviceCore::Unregister(IOrslDeviceClient** slots, u32 count, IOrslDeviceClient* object) {
  if (!object) return kOrslBadArgument;
  plat::CriticalSectionLock hold(&m_lock);
  if (!m_master) return kOrslNotInitialised;
  for (u32 i = 0; i < count; ++i) {
    if (slots[i] == object) {
      slots[i] = nullptr;
      return static_cast<i32>(i);
    }
  }
  return kOrslBadArgument;
}

i32 COrslDeviceCore::UpdateBody(u32 mask) {
  // Runs on the worker. The lock is re-entrant, so a client may register or unregister from within
  // its own step.
  plat::CriticalSectionLock hold(&m_lock);
  if (!m_master) return kOrslNotInitialised;
  if (mask == kOrslUpdateAll) mask = ~0u;
  // Steps run in a fixed order: effect manager, players by slot, stream set.
  auto each = [&](auto step) {
    // Slots are read afresh on each pass, so an object that unregisters during the pre-step gets
    // no step.
    if ((mask & kOrslUpdateEffects) && m_effectManager) step(m_effectManager);
    // Slot 2 is selected by 0x100 << 2 = 0x400 and slot 7 by 0x8000, just below the stream set's
    // bit.
    for (u32 p = 0; p < kMaxPlayers; ++p)
      if ((mask & (kOrslUpdatePlayer0 << p)) && m_players[p]) step(m_players[p]);
    if ((mask & kOrslUpdateStreamSet) && m_streamSet) step(m_streamSet);
  };
  each([](IOrslDeviceClient* c) { c->OnDevicePreUpdate(); });
  // The panner is brought up to date between the two passes, so the steps work with this frame's
  // listener.
  if (mask & kOrslUpdateListener) {
    if (m_listenerDirty) {
      ListenerToPanner();
      m_listenerDirty = 0;
    }
    OrslPannerUpdate(&m_panner);
  }
  each([](IOrslDeviceClient* c) { c->OnDeviceUpdate(); });
  // Runs whatever the mask selects.
  DuckGroups();
  return kOrslOk;
}

u32 COrslDeviceCore::GetSends(plat::AudioSendDescriptor* sends, u8 route) const {
  // The array needs room for three entries, the most a route writes.
  if (!sends || !m_master) return 0;
  u32 n = 0;
  auto add = [&](plat::IAudioVoice* voice) { sends[n++] = {0, voice}; };
  if (route == kOrslRouteDucking) {
    add(m_masterSubmix);
    add(m_reverbVoices[0]);
    if (m_detectorVoice) add(m_detectorVoice);
  } else if (route == kOrslRouteGroup0 && m_groupVoices[0]) {
    add(m_groupVoices[0]);
    add(m_reverbVoices[1]);
  } else if (route >= 4 && route <= 6 && m_groupVoices[route - 3]) {
    add(m_groupVoices[route - 3]);
  } else {
    add(m_masterSubmix);
    add(m_reverbVoices[0]);
  }
  return n;
}

// ---- flat interface ---------------------------------------------------------------------------

u32 OrslDeviceGetMemorySize(const SOrslDeviceConfig* config) {
  if (!config) return 0;
  // The effects' storage follows the object in the same block and reaches Start as effectMemory.
  return OrslAlignUp(OrslObjectSize<COrslDeviceCore>() + EffectBytes(*config));
}

i32 OrslDeviceCreate(COrslDeviceCore** out, const SOrslDeviceConfig* config, void* memory, u32 size) {
  return OrslCreateInBlock(out, config != nullptr, memory, size, OrslDeviceGetMemorySize(config),
                           [&](COrslDeviceCore* device, u8* extra) { return device->Start(*config, extra); });
}

void* OrslDeviceDestroy(COrslDeviceCore* device) { return OrslDestroyInBlock(device); }

i32 OrslDeviceStart(COrslDeviceCore* device, const SOrslDeviceConfig* config, void* effectMemory) {
  if (!device || !config) return kOrslBadArgument;
  return device->Start(*config, effectMemory);
}

i32 OrslDeviceUpdate(COrslDeviceCore* device, u32 mask) {
  if (!device) return kOrslBadArgument;
  // Stays as the answer if the body does not run.
  i32 result = kOrslNotInitialised;
  device->Run([&] { result = device->UpdateBody(mask); });
  return result;
}

HRESULT OrslDeviceGetOutputDetails(COrslDeviceCore* device, plat::AudioDeviceDetails* details) {
  if (!device) return plat::E_INVALIDARG;
  plat::CriticalSectionLock hold(&device->m_lock);
  if (!device->m_engine) return plat::CO_E_NOTINITIALIZED;
  // Asks the engine again instead of returning the copy taken at the build; the lock keeps the
  // engine from being released during the call.
  return device->m_engine->GetDeviceDetails(device->m_config.outputDevice, details);
}

i32 OrslDeviceIsDefaultOutput(COrslDeviceCore* device) { return device && device->m_config.outputDevice == 0; }

plat::IAudioEngine* OrslDeviceGetEngine(COrslDeviceCore* device) {
  if (!device) return nullptr;
  if (device->m_engine) device->m_engine->AddRef();
  return device->m_engine;
}

u32 OrslDeviceGetFeatures(COrslDeviceCore* device) { return device ? device->m_features : 0; }

u32 OrslDeviceGetSends(COrslDeviceCore* device, plat::AudioSendDescriptor* sends, u8 route) {
  return device ? device->GetSends(sends, route) : 0;
}

void OrslRunOnDeviceThread(COrslDeviceCore* device, void (*function)(void*), void* argument) {
  if (!function) return;
  if (device)
    device->Post(function, argument);
  else
    function(argument);
}

COrslDeviceWorkerLock::COrslDeviceWorkerLock(COrslDeviceCore* device)
    : m_device(device && device->EnterWorker() ? device : nullptr) {}

// m_device is null when the constructor took no lock, so a guard made on the worker thread
// releases nothing.
COrslDeviceWorkerLock::~COrslDeviceWorkerLock() {
  if (m_device) m_device->LeaveWorker(true);
}

COrslDeviceLock::COrslDeviceLock(COrslDeviceCore* device) : m_device(device) {
  if (m_device) plat::EnterCriticalSection(&m_device->m_lock);
}

COrslDeviceLock::~COrslDeviceLock() {
  if (m_device) plat::LeaveCriticalSection(&m_device->m_lock);
}

i32 OrslDeviceRegisterEffectManager(COrslDeviceCore* device, IOrslDeviceClient* object) {
  return device ? device->Register(&device->m_effectManager, 1, object) : kOrslBadArgument;
}
i32 OrslDeviceRegisterStreamPlayer(COrslDeviceCore* device, IOrslDeviceClient* object) {
  return device ? device->Register(device->m_players, device->PlayerSlots(), object) : kOrslBadArgument;
}
i32 OrslDeviceRegisterStreamSet(COrslDeviceCore* device, IOrslDeviceClient* object) {
  return device ? device->Register(&device->m_streamSet, 1, object) : kOrslBadArgument;
}
i32 OrslDeviceUnregisterEffectManager(COrslDeviceCore* device, IOrslDeviceClient* object) {
  return device ? device->Unregister(&device->m_effectManager, 1, object) : kOrslBadArgument;
}
i32 OrslDeviceUnregisterStreamPlayer(COrslDeviceCore* device, IOrslDeviceClient* object) {
  // All eight slots are searched whatever the configuration, since unused ones hold null and
  // cannot match.
  return device ? device->Unregister(device->m_players, COrslDeviceCore::kMaxPlayers, object) : kOrslBadArgument;
}
i32 OrslDeviceUnregisterStreamSet(COrslDeviceCore* device, IOrslDeviceClient* object) {
  return device ? device->Unregister(&device->m_streamSet, 1, object) : kOrslBadArgument;
}

u32 OrslDeviceGetPassCount(COrslDeviceCore* device) { return device ? device->PassCount() : 0; }

u32 OrslDeviceGetTimeMs(COrslDeviceCore* device) {
  // The product needs 64 bits: in 32 it would overflow at 4294968 passes, about 12 hours. The
  // result itself wraps after about 49.7 days, so compare times by difference.
  return static_cast<u32>(static_cast<u64>(OrslDeviceGetPassCount(device)) * 1000 / 100);
}

bool OrslDeviceWaitForPass(COrslDeviceCore* device, u32 seen, u32 timeoutMs) {
  return device && device->WaitForPass(seen, timeoutMs);
}
