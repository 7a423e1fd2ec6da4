/*
 * Plays one movie at a time on a player that lives in a heap of its own. OpenMovie rebuilds heap
 * and player, wraps the file's path in a small in-memory stream set and marks a start as pending;
 * the run itself begins in a later Update, once the player reports stopped. Update copies the
 * player's status into m_status, which the frame and draw methods go by. The numbered screen adds
 * skip rules on top, set by PlayNumbered and applied in its own Update.
 */
#include "game/audio/movie_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/stream.h"
#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "game/audio/video_streamset.h"

namespace orgl {

namespace {

IMovieServices* g_services = nullptr;
CNumberedMovieScreen* g_numbered = nullptr;

constexpr S_ALLOCATION_INFO kGameInfo = AllocInfo(kAllocTagGame);

// The numbered movies' file names ("./RES/<name>.bin").
constexpr const char* kNumberedMovieNames[kNumberedMovieCount] = {
    "MOVIE00", "MOVIE01", "MOVIE02", "MOVIE03", "MOVIE04", "MOVIE05", "MOVIE06", "MOVIE07", "MOVIE08", "MOVIE09",
    "MOVIE10", "MOVIE11", "MOVIE12", "MOVIE13", "MOVIE14", "MOVIE15", "MOVIE16", "MOVIE17", "MOVIE18", "MOVIE19",
    "MOVIE20", "MOVIE21", "MOVIE22", "MOVIE23", "MOVIE24", "MOVIE25", "MOVIE26", "MOVIE27", "MOVIE28", "MOVIE29",
    "MOVIE30", "MOVIE31", "MOVIE32", "MOVIE33", "MOVIE34", "MOVIE35", "MOVIE36", "MOVIE37", "MOVIE38", "MOVIE39",
    "MOVIE40", "MOVIE41", "MOVIE42", "MOVIE43", "MOVIE44", "MOVIE45"};

void PutLe32(u8* at, u32 value) {
  // Lowest byte first, whatever the host's order: 0x12345678 gives 78 56 34 12.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<u8>(value >> (8 * i));
}

}  // namespace

void SetMovieServices(IMovieServices* services) { g_services = services; }
IMovieServices* GetMovieServices() { return g_services; }

const char* GetNumberedMovieName(u32 number) {
  return number < kNumberedMovieCount ? kNumberedMovieNames[number] : nullptr;
}

// ---- CMovieScreen ------------------------------------------------------------------------------

CMovieScreen::CMovieScreen(IMemoryAllocator* allocator) : m_allocator(allocator) {}

CMovieScreen::~CMovieScreen() { Release(); }

void CMovieScreen::Term() {
  Release();
  m_onStart = nullptr;
}

bool CMovieScreen::Prepare() {
  Release();
  if (!g_services || !g_services->GetGraphicsDevice() || !m_allocator) return false;
  m_heapMemory = m_allocator->AllocAligned(kMovieHeapSize, 16, &kGameInfo);
  if (!m_heapMemory) return false;
  if (!m_heap.Initialize(m_heapMemory, kMovieHeapSize, 4, 4, 16)) {
    // m_heapMemory stays set only while m_heap is initialised, since Release terminates the heap
    // whenever the pointer is not null.
    m_allocator->Free(m_heapMemory);
    m_heapMemory = nullptr;
    return false;
  }
  m_player = CDX11VideoPlayer::Create(g_services->GetGraphicsDevice(), g_services->GetSoundDevice(), &m_heap);
  return m_player != nullptr;
}

bool CMovieScreen::OpenFile(const char* path, bool applyVolume) {
  if (!m_player || !path) return false;
  // A path from the game's root ("/MOVIE/...") lies under the game folder,
  // as "./RES/..." does: the current directory.
  char local[300];
  if ((path[0] == '/' || path[0] == '\\') && path[1] != '/' && path[1] != '\\') {
    // snprintf returns the length it wanted, so a cut path is refused: 298 characters plus the dot
    // just fit with the terminator, 299 do not.
    if (std::snprintf(local, sizeof local, ".%s", path) >= static_cast<int>(sizeof local)) return false;
    path = local;
  }
  // A one-movie set: "SV1G", "0000", total 32, table at 24, 10, one entry at 0.
  u8 head[32] = {'S', 'V', '1', 'G', '0', '0', '0', '0'};
  // Bytes 24 to 31 keep the initialiser's zeros and are the one table entry.
  PutLe32(head + 8, 32);
  PutLe32(head + 12, 24);
  PutLe32(head + 16, 10);
  PutLe32(head + 20, 1);
  CByteArrayInputStream stream;
  if (!stream.Open(head, 0, sizeof head)) return false;
  CVideoStreamset* set = CVideoStreamset::CreateFromFile(&stream, path, m_allocator);
  if (!set) return false;
  const bool opened = m_player->Open(set, 0, applyVolume ? 0 : -1);
  ReleaseResourceRef(set);
  return opened;
}

bool CMovieScreen::OpenMovie(const char* path, bool applyVolume) {
  // Prepare would release the player whose start is still pending, so the refusal comes first.
  if (m_startPending) return false;
  if (!Prepare() || !OpenFile(path, applyVolume)) return false;
  if (applyVolume) m_player->SetVolume(m_volume);
  m_startPending = m_waitingStart = 1;
  return true;
}

u32 CMovieScreen::Update(f32) {
  if (!m_player) return 0;
  m_status = m_player->GetState(&m_position);
  switch (m_status) {
    case kVideoStatusStarting:
    case kVideoStatusPausing:
    case kVideoStatusStopping:
    case 7:
    case 8:
      return 0;
    case kVideoStatusNone:
      m_waitingStart = 0;
      return 1;
    // Stopped is seen both before the run and after the end. m_startPending tells them apart, and
    // it stays set when Run fails, so the next update tries again.
    case kVideoStatusStopped:
      if (m_startPending && m_player->Run(0, kVideoRunToEnd)) m_startPending = 0;
      return 0;
    case kVideoStatusRunning:
      if (m_waitingStart && m_onStart) m_onStart(m_onStartArg1, m_onStartArg2);
      m_waitingStart = 0;
      return 0;
    case kVideoStatusPaused:
      return 0;
    default:
      StopMovie();
      return 1;
  }
}

CDX11Texture* CMovieScreen::GetFrameTexture() {
  // m_status is the one from the last Update, so a movie just opened gives no frame until an
  // update has seen it running or paused.
  if (!m_player || (m_status != kVideoStatusRunning && m_status != kVideoStatusPaused)) return nullptr;
  return m_player->GetFrameTexture();
}

void CMovieScreen::DrawFullScreen(CDX11SynergisticGraphicsContext* context) {
  if (!context || !g_services) return;
  CDX11Texture* frame = GetFrameTexture();
  if (!frame) return;
  context->Set2DPixelShader(1, nullptr);
  context->SetTextureSampler(kStagePixel, 0, &frame->m_binding);
  // The whole texture is stretched over the screen, with no regard to the movie's own shape.
  const i32 rect[4] = {0, 0, static_cast<i32>(g_services->GetResolutionWidth()),
                       static_cast<i32>(g_services->GetRenderHeight())};
  const f32 uv[4] = {0, 0, 1, 1};
  context->DrawRect2DInt(rect, uv, 0xFFFFFFFFu, 0);
  context->Set2DPixelShader(3, nullptr);
}

void CMovieScreen::StopMovie() {
  if (m_player) {
    m_player->WaitSteady();
    m_player->Stop();
  }
  m_waitingStart = 0;
}

void CMovieScreen::Release() {
  // The player's objects lie in m_heap, so the player is closed and released before the heap goes.
  if (m_player) {
    m_player->WaitSteady();
    m_player->Stop();
    m_player->WaitSteady();
    m_player->Close();
    m_player->WaitSteady();
    ReleaseResourceRef(m_player);
    m_player = nullptr;
  }
  if (m_heapMemory) {
    m_heap.Terminate();
    m_allocator->Free(m_heapMemory);
    m_heapMemory = nullptr;
  }
  m_status = 0;
  m_startPending = 0;
}

void CMovieScreen::SetVolume(f32 volume) {
  // clamp would pass NaN through, so values that are not finite become 0; 1.7 becomes 1 and -0.2
  // becomes 0.
  m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
  if (m_player) m_player->SetVolume(m_volume);
}

void CMovieScreen::SetOnStart(MovieStartCallback callback, void* arg1, void* arg2) {
  m_onStart = callback;
  m_onStartArg1 = arg1;
  m_onStartArg2 = arg2;
}

// ---- CNumberedMovieScreen ----------------------------------------------------------------------

bool CNumberedMovieScreen::PlayNumbered(u32 number) {
  m_movieNumber = number;
  if (number >= kNumberedMovieCount || !g_services) return false;
  char path[64];
  std::snprintf(path, sizeof path, "%s./RES/%s.bin", "", kNumberedMovieNames[number]);
  if (!OpenMovie(path, true)) return false;
  m_skippable = 0;
  m_skipLock = 0;
  const u32 gallery = g_services->FindGalleryEvent(number);
  if (number <= 1 || number == 43) {
    m_skippable = 1;
    // With a decide mask of 4 this gives 0x804, so either button skips.
    m_skipButtons = g_services->GetDecideButtonMask() | kMovieSkipButton;
    if (number == 43) m_skipLock = 90;
  } else {
    m_skipButtons = kMovieSkipButton;
    // The flag is read before it is set below; the other order would make a first showing
    // skippable.
    m_skippable = g_services->IsGalleryFlagSet(gallery) ? 1 : 0;
  }
  g_services->SetGalleryFlag(gallery);
  if (g_services->IsOnlinePartnerActive()) m_skippable = 1;
  return true;
}

u32 CNumberedMovieScreen::Update(f32 step) {
  if (CMovieScreen::Update(step)) return 1;
  bool wanted = false;
  if (g_services) {
    const bool pressed = (g_services->GetPressedButtons() & m_skipButtons) != 0;
    if (m_status == kVideoStatusPaused) {
      wanted = pressed;
    } else if (m_status == kVideoStatusRunning) {
      // With a partner online a press does not skip by itself. It sends a notice and moves the
      // state from 0 to 1 or from 2 to 3, so a further press sends no second one; the skip follows
      // IsNetSessionOk.
      if (g_services->IsOnlinePartnerActive()) {
        wanted = g_services->IsNetSessionOk();
        if (pressed) {
          const u32 state = g_services->GetConnectState();
          if ((state == 0 || state == 2) && g_services->SendSessionNotice(kMovieSkipNotice, m_movieNumber))
            g_services->SetConnectState(state + 1);
        }
      } else {
        wanted = pressed;
      }
    }
  }
  // The lock is tested before this step is taken off: from 90 with steps of 10, nine updates bring
  // it to 0 and the tenth can skip.
  const bool skip = wanted && m_skippable && !(m_skipLock > 0);
  m_skipLock = std::max(0.0f, m_skipLock - step);
  if (!skip) return 0;
  StopMovie();
  return 1;
}

u32 CreateNumberedMovieScreen(IMemoryAllocator* allocator) { return CreateGlobalMovieScreen(g_numbered, allocator); }

void DestroyNumberedMovieScreen() { DestroyGlobalMovieScreen(g_numbered); }

CNumberedMovieScreen* GetNumberedMovieScreen() { return g_numbered; }

}  // namespace orgl
