#pragma once
// Movie screens: `CMovieScreen` gives one video player its own heap, opens a
// movie file as a one-movie stream set, runs it, follows its status each
// frame and draws its frame over the whole screen. `CNumberedMovieScreen`
// plays the game's numbered movies (0-45) with skipping by a pad button.
// The heap holds the player's objects; the decoder's own memory is the
// platform's.
#include <atomic>
#include <new>

#include "engine/core/memory.h"
#include "game/audio/video_player.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11SynergisticGraphicsContext;
class CDX11Texture;
class CSoundDevice;

constexpr u64 kMovieHeapSize = 15728640;  // 15 MB a movie
constexpr u32 kNumberedMovieCount = 46;
constexpr u32 kNoNumberedMovie = 46;
constexpr u32 kMovieSkipButton = 0x800;  // Start
constexpr u32 kMovieSkipNotice = 5;      // session notice kind of a skip

// What the screens take from the rest of the game; the composition root
// fills it. Without it, a screen has no device and opens nothing.
class IMovieServices {
 public:
  virtual ~IMovieServices() = default;
  virtual CDX11GraphicsDevice* GetGraphicsDevice() = 0;
  virtual CSoundDevice* GetSoundDevice() = 0;  // null: movies play silent
  virtual u32 GetResolutionWidth() = 0;
  virtual u32 GetRenderHeight() = 0;
  virtual u32 GetPressedButtons() = 0;  // player 1's buttons pressed this frame
  virtual u32 GetDecideButtonMask() = 0;
  // The gallery index of a movie's event entry.
  virtual u32 FindGalleryEvent(u32 movie) = 0;
  // Game flag 307 + index.
  virtual bool IsGalleryFlagSet(u32 index) = 0;
  virtual void SetGalleryFlag(u32 index) = 0;
  // Online mode is on and a partner is connected.
  virtual bool IsOnlinePartnerActive() = 0;
  virtual bool IsNetSessionOk() = 0;
  virtual u32 GetConnectState() = 0;
  virtual void SetConnectState(u32 state) = 0;
  virtual bool SendSessionNotice(u32 kind, u32 value) = 0;
};

void SetMovieServices(IMovieServices* services);
IMovieServices* GetMovieServices();

using MovieStartCallback = void (*)(void* arg1, void* arg2);

class CMovieScreen {
 public:
  explicit CMovieScreen(IMemoryAllocator* allocator);
  virtual ~CMovieScreen();
  CMovieScreen(const CMovieScreen&) = delete;
  CMovieScreen& operator=(const CMovieScreen&) = delete;

  virtual u32 Init() { return 1; }
  virtual void Term();
  // 1 when the movie is over.
  virtual u32 Update(f32 step);

  // The heap and a player on it (releasing any before).
  [[nodiscard]] bool Prepare();
  // Opens the file as movie 0 of a one-movie set (status 6 on success).
  [[nodiscard]] bool OpenFile(const char* path, bool applyVolume);
  // Prepare and OpenFile; refused while a start is pending.
  [[nodiscard]] bool OpenMovie(const char* path, bool applyVolume);
  bool IsMovieActive() const { return m_waitingStart != 0 || (m_status != 0 && m_status != kVideoStatusStopped); }
  CDX11Texture* GetFrameTexture();
  void DrawFullScreen(CDX11SynergisticGraphicsContext* context);
  void StopMovie();
  void Release();

  void SetVolume(f32 volume);
  f32 GetVolume() const { return m_volume; }
  void SetOnStart(MovieStartCallback callback, void* arg1, void* arg2);
  u32 GetStatus() const { return m_status; }
  u64 GetPosition() const { return m_position; }  // microseconds
  CDX11VideoPlayer* GetPlayer() const { return m_player; }
  IMemoryAllocator* GetAllocator() const { return m_allocator; }

 protected:
  IMemoryAllocator* m_allocator;
  CSafeMemoryAllocator m_heap;
  void* m_heapMemory = nullptr;
  CDX11VideoPlayer* m_player = nullptr;
  std::atomic<u32> m_status{0};  // read by the main thread while a worker opens
  u64 m_position = 0;
  f32 m_volume = 1.0f;
  std::atomic<u32> m_waitingStart{0};
  u32 m_startPending = 0;
  MovieStartCallback m_onStart = nullptr;
  void* m_onStartArg1 = nullptr;
  void* m_onStartArg2 = nullptr;
};

class CNumberedMovieScreen final : public CMovieScreen {
 public:
  using CMovieScreen::CMovieScreen;
  [[nodiscard]] bool PlayNumbered(u32 number);
  // 1 when the movie is over or skipped.
  u32 Update(f32 step) override;

  u32 GetMovieNumber() const { return m_movieNumber; }
  u32 GetSkipButtons() const { return m_skipButtons; }
  bool IsSkippable() const { return m_skippable != 0; }

 private:
  u32 m_movieNumber = kNoNumberedMovie;
  u32 m_skipButtons = kMovieSkipButton;
  u32 m_skippable = 0;
  f32 m_skipLock = 0;
};

// A global screen of class T: made on the allocator (tag 45) and set up
// with Init (a failed Init undoes it); destroyed after Term.
template <class T>
u32 CreateGlobalMovieScreen(T*& global, IMemoryAllocator* allocator) {
  if (global) return 1;
  if (!allocator) return 0;
  static constexpr S_ALLOCATION_INFO kInfo = AllocInfo(kAllocTagGame);
  void* memory = allocator->AllocAligned(sizeof(T), alignof(T), &kInfo);
  if (!memory) return 0;
  T* screen = new (memory) T(allocator);
  if (!screen->Init()) {
    screen->~T();
    allocator->Free(memory);
    return 0;
  }
  global = screen;
  return 1;
}

template <class T>
void DestroyGlobalMovieScreen(T*& global) {
  T* screen = global;
  if (!screen) return;
  screen->Term();
  IMemoryAllocator* allocator = screen->GetAllocator();
  screen->~T();
  allocator->Free(screen);
  global = nullptr;
}

// The file name of numbered movie n (0-45), null for others.
const char* GetNumberedMovieName(u32 number);

// The global numbered screen: 1 when it exists or was made on the allocator.
u32 CreateNumberedMovieScreen(IMemoryAllocator* allocator);
void DestroyNumberedMovieScreen();
CNumberedMovieScreen* GetNumberedMovieScreen();

}  // namespace orgl
