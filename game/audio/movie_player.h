#pragma once
// The event scenes' movie object: a movie screen that opens its movie on a
// worker thread, so building the decoder and opening the file never stall
// the frame loop. Movies are chosen by id from a fixed table that gives each
// its file ("/MOVIE/IM/<name>.mp4" under the game folder), its length and
// its sound cues.
#include <atomic>

#include "game/audio/movie_screen.h"
#include "platform/types.h"

class CThread;

namespace orgl {

// A sound cue: the sound effect to play once the movie passes the time.
struct SMovieCue {
  f32 seconds;
  u32 seId;  // 65535: none
};

struct SMovieCueList {
  const SMovieCue* cues;
  u32 count;
};

struct SMovieTableEntry {
  u32 id;
  const char* fileName;
  f32 seconds;
  const SMovieCueList* cueList;  // null: none
};

constexpr u32 kMovieTableSize = 12;
const SMovieTableEntry* FindMovieEntry(u32 id);

class CMoviePlayer final : public CMovieScreen {
 public:
  explicit CMoviePlayer(IMemoryAllocator* allocator);
  ~CMoviePlayer() override;

  u32 Init() override;
  void Term() override;
  u32 Update(f32 step) override;

  static bool HasMovie(u32 id) { return FindMovieEntry(id) != nullptr; }
  static const SMovieCueList* GetCueList(u32 id);
  // Asks the worker to open the movie; `*seconds` gets its length.
  [[nodiscard]] bool RequestMovie(u32 id, f32* seconds, bool applyVolume);

  enum : u32 { kOpenRequested = 0, kOpening = 1, kIdle = 2 };
  u32 GetThreadState() const { return m_threadState.load(); }
  // While a request is open the screen is the worker's: the frame loop sees
  // a movie on its way with no frame yet, and reads the screen again only
  // once the worker has handed it back.
  bool IsMovieActive() const { return m_threadState.load() != kIdle || CMovieScreen::IsMovieActive(); }
  CDX11Texture* GetFrameTexture() { return m_threadState.load() == kIdle ? CMovieScreen::GetFrameTexture() : nullptr; }

 private:
  static u32 Worker(CThread* thread, void* self);

  CThread* m_thread = nullptr;
  plat::HANDLE m_startEvent = nullptr;
  char m_path[256] = {};
  std::atomic<u32> m_openFailed{0};
  u32 m_applyVolume = 0;
  std::atomic<u32> m_threadState{kIdle};
};

// The global movie object of the event scenes: 1 when it exists or was made.
u32 CreateMoviePlayer(IMemoryAllocator* allocator);
void DestroyMoviePlayer();
CMoviePlayer* GetMoviePlayer();

}  // namespace orgl
