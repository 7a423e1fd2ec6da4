/*
 * Hands the opening of event movies to one worker thread and leaves running and drawing them to
 * the frame loop. m_threadState says who may touch the base screen: RequestMovie moves it from
 * kIdle to kOpenRequested, Update moves it on to kOpening and signals the worker, and the worker
 * sets it back to kIdle. Until then Update keeps off the base screen. Init has to succeed first,
 * since a request without a thread is refused.
 */
#include "game/audio/movie_player.h"

#include <cstdio>
#include <new>
#include <thread>

#include "engine/core/thread.h"
#include "platform/sync.h"

namespace orgl {

namespace {

constexpr u64 kWorkerStack = 32768;
constexpr u32 kWorkerPriority = 2;

constexpr SMovieCue kStartChime[] = {{0.0f, 1}};
constexpr SMovieCueList kStartChimeList = {kStartChime, 1};

constexpr SMovieTableEntry kMovieTable[kMovieTableSize] = {
    {0, "IM_tmov00", 6.0f, &kStartChimeList},  {1, "IM_tmov01", 6.0f, &kStartChimeList},
    {2, "IM_tmov02", 6.0f, nullptr},           {3, "IM_tmov03", 6.0f, nullptr},
    {4, "IM_tmov04", 6.0f, nullptr},           {100, "M10_01_IC", 7.8f, nullptr},
    {101, "MEX00_03_00", 9.2f, nullptr},       {102, "MEX01_01_00", 5.133f, nullptr},
    {103, "MEX04_00_00", 4.233f, nullptr},     {104, "MEX04_00_01", 5.466f, nullptr},
    {105, "MEX05_02_00", 12.0f, nullptr},      {106, "MEX10_03_00", 7.6f, nullptr},
};

CMoviePlayer* g_player = nullptr;

}  // namespace

const SMovieTableEntry* FindMovieEntry(u32 id) {
  // Only the low 16 bits of the id count, so 0x10066 finds movie 102 (0x66).
  for (const SMovieTableEntry& e : kMovieTable)
    if (e.id == (id & 0xFFFF)) return &e;
  return nullptr;
}

CMoviePlayer::CMoviePlayer(IMemoryAllocator* allocator) : CMovieScreen(allocator) {}

CMoviePlayer::~CMoviePlayer() {
  CThread::Destroy(m_allocator, m_thread);
  m_thread = nullptr;
  if (m_startEvent) plat::CloseHandle(m_startEvent);
}

const SMovieCueList* CMoviePlayer::GetCueList(u32 id) {
  const SMovieTableEntry* e = FindMovieEntry(id);
  return e ? e->cueList : nullptr;
}

u32 CMoviePlayer::Init() {
  m_startEvent = plat::CreateEvent(false, false);
  if (!m_startEvent) return 0;
  m_thread = CThread::Create(m_allocator, this, Worker, kWorkerPriority, true, kWorkerStack, 0, "MoviePlayer");
  return m_thread ? 1 : 0;
}

u32 CMoviePlayer::Worker(CThread* thread, void* self) {
  auto* player = static_cast<CMoviePlayer*>(self);
  // With both events set the wait reports the lower index, so a stop wins over a waiting request.
  const plat::HANDLE events[2] = {thread->GetStopEvent(), player->m_startEvent};
  for (;;) {
    const plat::DWORD woke = plat::WaitForMultipleObjects(2, events, false, plat::INFINITE);
    if (woke != plat::WAIT_OBJECT_0 + 1) return 0;  // stop, or the wait failed
    // The failure is stored before kIdle, because Update reads m_openFailed on the frame thread as
    // soon as the state is idle.
    if (!player->OpenMovie(player->m_path, player->m_applyVolume != 0)) player->m_openFailed = 1;
    player->m_threadState = kIdle;
  }
}

bool CMoviePlayer::RequestMovie(u32 id, f32* seconds, bool applyVolume) {
  m_applyVolume = applyVolume ? 1 : 0;
  const SMovieTableEntry* e = FindMovieEntry(id);
  if (!e || !m_thread) return false;
  // The worker only reads the path while a request is open.
  if (m_threadState != kIdle) return false;
  std::snprintf(m_path, sizeof m_path, "%s/MOVIE/IM/%s.mp4", "", e->fileName);
  m_openFailed = 0;
  m_waitingStart = 1;
  m_threadState = kOpenRequested;
  m_position = 0;
  if (seconds) *seconds = e->seconds;
  return true;
}

u32 CMoviePlayer::Update(f32 step) {
  if (m_thread) std::this_thread::yield();
  switch (m_threadState.load()) {
    case kOpenRequested:
      // The state changes before the event is set. The other way round, a quick worker could store
      // kIdle first and have it overwritten with kOpening, which nothing would then end.
      m_threadState = kOpening;
      plat::SetEvent(m_startEvent);
      return 0;
    case kOpening:
      return 0;
    default:
      if (m_openFailed) {
        // A failed open does not reach running, so the start flag raised by RequestMovie is
        // dropped here; otherwise IsMovieActive could stay true.
        m_openFailed = 0;
        m_waitingStart = 0;
      }
      return CMovieScreen::Update(step);
  }
}

void CMoviePlayer::Term() {
  CThread::Destroy(m_allocator, m_thread);
  m_thread = nullptr;
  m_threadState = kIdle;
  CMovieScreen::Term();
}

u32 CreateMoviePlayer(IMemoryAllocator* allocator) { return CreateGlobalMovieScreen(g_player, allocator); }

void DestroyMoviePlayer() { DestroyGlobalMovieScreen(g_player); }

CMoviePlayer* GetMoviePlayer() { return g_player; }

}  // namespace orgl
