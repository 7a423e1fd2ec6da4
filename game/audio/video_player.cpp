/*
 * Plays one movie at a time through the platform's movie graph and turns its decoded frames into
 * engine textures. Opening a movie gives the graph a presenter; the graph then pushes frames into
 * the presenter's system-memory buffer, and the game pulls the newest one, which is uploaded only
 * at that point. Calls follow the graph's status: open with no movie, run from stopped, close once
 * stopped again. The frame times noted when a texture is fetched also drive the reported position
 * and the early stop. Players are linked in a global list so that a new one can share a video
 * device.
 */
#include "game/audio/video_player.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "game/audio/video_streamset.h"
#include "platform/thread.h"
#include "sound/device.h"
#include "sound/engine_sound.h"

namespace orgl {

namespace {

constexpr S_ALLOCATION_INFO kVideoInfo = AllocInfo(kAllocTagVideo);

// The players alive, newest first: a new one shares the head's video device.
std::mutex g_playersLock;
CDX11VideoPlayer* g_players = nullptr;

}  // namespace

i32 VideoVolumeToHundredthsDb(f32 level) {
  if (!(level > 0.00001f)) return plat::video::kVolumeSilence;
  return static_cast<i32>(2000.0 * std::log10(static_cast<f64>(level)));
}

// ---- presenter ---------------------------------------------------------------------------------

CDX11ORGLVMRAllocator* CDX11ORGLVMRAllocator::Create(IMemoryAllocator* allocator, CDX11GraphicsDevice* device,
                                                     plat::video::Device* videoDevice) {
  assert(allocator && device && videoDevice);
  void* memory = allocator->AllocAligned(sizeof(CDX11ORGLVMRAllocator), alignof(CDX11ORGLVMRAllocator), &kVideoInfo);
  if (!memory) return nullptr;
  // The count starts at 1, so the creator holds the first reference and must call Release.
  auto* p = new (memory) CDX11ORGLVMRAllocator();
  p->m_allocator = allocator;
  p->m_device = device;
  AddResourceRef(device);
  p->m_videoDevice = videoDevice;
  videoDevice->AddRef();
  return p;
}

u32 CDX11ORGLVMRAllocator::AddRef() { return ++m_refCount; }

u32 CDX11ORGLVMRAllocator::Release() {
  const u32 left = --m_refCount;
  if (left == 0) {
    // Read before the destructor ends the object's life, because the memory goes back to the same
    // allocator.
    IMemoryAllocator* allocator = m_allocator;
    this->~CDX11ORGLVMRAllocator();
    allocator->Free(this);
  }
  return left;
}

CDX11ORGLVMRAllocator::~CDX11ORGLVMRAllocator() {
  {
    // The inner scope unlocks the mutex before it is destroyed as a member. The textures go before
    // the device reference is dropped.
    std::lock_guard<std::mutex> l(m_lock);
    ReleaseSurfaces();
  }
  m_videoDevice->Release();
  ReleaseResourceRef(m_device);
}

void CDX11ORGLVMRAllocator::ReleaseSurfaces() {
  for (u32 i = 0; i < kVideoFrameTextures; ++i) {
    if (m_frameTextures[i]) ReleaseResourceRef(m_frameTextures[i]);
    m_frameTextures[i] = nullptr;
    m_copied[i] = 0;
  }
  if (m_shared) m_allocator->Free(m_shared);
  m_shared = nullptr;
  // With a count of 0 PresentImage drops frames, and with the presented flag cleared
  // GetCurrentFrame gives null, so neither touches the freed buffer.
  m_surfaceCount = 0;
  m_presented = false;
  m_frameIndex = 0;
}

plat::HRESULT CDX11ORGLVMRAllocator::InitializeDevice(const plat::video::FrameFormat& format, u32* surfaceCount) {
  if (!surfaceCount) return plat::E_POINTER;
  if (format.format != plat::video::kFormatA8R8G8B8 && format.format != plat::video::kFormatX8R8G8B8)
    return plat::E_FAIL;
  if (format.width == 0 || format.height == 0) return plat::E_FAIL;
  std::lock_guard<std::mutex> l(m_lock);
  // A second call, such as for a new frame size, starts from nothing; textures and buffer always
  // match the stored width and height.
  ReleaseSurfaces();
  const u32 count = std::min(*surfaceCount, kVideoMaxSurfaces);
  m_width = format.width;
  m_height = format.height;
  m_format = format.format;
  m_textureFormat = format.format == plat::video::kFormatA8R8G8B8 ? kVideoTextureAlpha : kVideoTextureOpaque;
  // Widened to 64 bits before multiplying so that large sizes do not wrap; 1920 x 1080 needs
  // 8,294,400 bytes.
  m_shared = static_cast<u8*>(m_allocator->AllocAligned(u64{m_width} * m_height * 4, 16, &kVideoInfo));
  if (!m_shared) return plat::E_OUTOFMEMORY;
  for (CDX11Texture*& texture : m_frameTextures) {
    texture = m_device->CreateRenderTarget(m_width, m_height, m_textureFormat, 1, 0);
    if (!texture) {
      ReleaseSurfaces();
      return plat::E_FAIL;
    }
  }
  // Set only after every allocation worked. An earlier failure leaves it 0, so later frames are
  // ignored.
  m_surfaceCount = count;
  *surfaceCount = count;
  return plat::S_OK;
}

plat::HRESULT CDX11ORGLVMRAllocator::TerminateDevice() {
  std::lock_guard<std::mutex> l(m_lock);
  ReleaseSurfaces();
  return plat::S_OK;
}

plat::HRESULT CDX11ORGLVMRAllocator::PresentImage(const plat::video::Frame& frame) {
  std::lock_guard<std::mutex> l(m_lock);
  // Not an error: without surfaces the frame is skipped and the graph sees success.
  if (m_surfaceCount == 0) return plat::S_OK;
  if (frame.width != m_width || frame.height != m_height || frame.pitch < m_width * 4) return plat::E_FAIL;
  // Moves to the next texture, so the one the game fetched last is not the next to be overwritten.
  // Slots run 1, 2, 3, 0 after a reset.
  m_frameIndex = (m_frameIndex + 1) % kVideoFrameTextures;
  const u32 row = m_width * 4;
  // Copied row by row because the source pitch may include padding; the buffer is tightly packed.
  // At width 640 a row is 2560 bytes even if the pitch is 2816.
  for (u32 y = 0; y < m_height; ++y) std::memcpy(m_shared + u64{y} * row, frame.bgra + u64{y} * frame.pitch, row);
  // Marks the slot as stale, so the next GetCurrentFrame uploads the new pixels.
  m_copied[m_frameIndex] = 0;
  m_frameStart = frame.start;
  m_frameEnd = frame.end;
  m_presented = true;
  return plat::S_OK;
}

CDX11Texture* CDX11ORGLVMRAllocator::GetCurrentFrame(i64* start, i64* end) {
  std::lock_guard<std::mutex> l(m_lock);
  if (!m_presented) return nullptr;
  CDX11Texture* texture = m_frameTextures[m_frameIndex];
  // The upload happens here, on the caller's thread, and under the lock, so PresentImage cannot
  // overwrite the buffer halfway. Asking again for the same frame returns the texture without
  // another upload.
  if (!m_copied[m_frameIndex]) {
    CDX11GraphicsDevice::CResourceLockScope scope(m_device);
    m_device->GetImmediateContext()->UpdateSubresource(texture->m_binding.resource.get(), 0, nullptr, m_shared,
                                                       m_width * 4, 0);
    m_copied[m_frameIndex] = 1;
  }
  if (start) *start = m_frameStart;
  if (end) *end = m_frameEnd;
  return texture;
}

// ---- player ------------------------------------------------------------------------------------

CDX11VideoPlayer* CDX11VideoPlayer::Create(CDX11GraphicsDevice* device, CSoundDevice* sound,
                                           IMemoryAllocator* allocator) {
  if (!device) return nullptr;
  if (!allocator && g_pSystem) allocator = g_pSystem->GetAllocator();
  if (!allocator || !allocator->IsSafe()) return nullptr;
  void* memory = allocator->AllocAlignedZeroed(sizeof(CDX11VideoPlayer), alignof(CDX11VideoPlayer), &kVideoInfo);
  if (!memory) return nullptr;

  plat::video::Device* videoDevice = nullptr;
  {
    std::lock_guard<std::mutex> l(g_playersLock);
    if (g_players) {
      videoDevice = g_players->m_presenter->GetVideoDevice();
      // The reference is taken under the list lock. Destroy unlinks a player under that lock
      // before it releases its presenter, so the head's device is still alive here.
      videoDevice->AddRef();
    }
  }
  if (!videoDevice) videoDevice = plat::video::Device::Create();

  auto* player = new (memory) CDX11VideoPlayer();
  player->m_allocator = allocator;
  player->m_soundDevice = sound;
  if (sound) AddResourceRef(sound);
  player->m_presenter = CDX11ORGLVMRAllocator::Create(allocator, device, videoDevice);
  // Drops the local reference; the presenter took its own.
  videoDevice->Release();
  player->m_graph = player->m_presenter ? new (std::nothrow) plat::video::Graph() : nullptr;
  if (!player->m_graph) {
    // Works on a half-built player: it is not in the list yet, and the null members are skipped.
    player->Destroy();
    return nullptr;
  }
  std::lock_guard<std::mutex> l(g_playersLock);
  player->m_next = g_players;
  g_players = player;
  player->m_refCount = 1;
  return player;
}

void CDX11VideoPlayer::Destroy() {
  {
    // Unlinked first, so no new player can reach this one's presenter while it is being torn down.
    // Walking pointers to links lets the head be removed like any other entry.
    std::lock_guard<std::mutex> l(g_playersLock);
    for (CDX11VideoPlayer** at = &g_players; *at; at = &(*at)->m_next) {
      if (*at == this) {
        *at = m_next;
        break;
      }
    }
  }
  ReleaseMovie();
  delete m_graph;
  if (m_presenter) m_presenter->Release();
  if (m_soundDevice) ReleaseResourceRef(m_soundDevice);
  IMemoryAllocator* allocator = m_allocator;
  this->~CDX11VideoPlayer();
  allocator->Free(this);
}

void CDX11VideoPlayer::ReleaseMovie() {
  // The graph closes before the stream set and engine it was opened with are given back.
  if (m_graph) m_graph->Close();
  if (m_streamset) ReleaseResourceRef(m_streamset);
  m_streamset = nullptr;
  if (m_engine) m_engine->Release();
  m_engine = nullptr;
}

bool CDX11VideoPlayer::Open(CVideoStreamset* set, u32 index, i32 flag) {
  u64 base = 0;
  if (!set || !set->GetPath() || !set->GetEntry(index, &base)) return false;
  if (GetStatus() != kVideoStatusNone) return false;
  plat::IAudioEngine* engine = nullptr;
  if (m_soundDevice && m_soundDevice->GetLibraryDevice()) engine = OrslDeviceGetEngine(m_soundDevice->GetLibraryDevice());
  if (plat::FAILED(m_graph->RenderFile(set->GetPath(), m_presenter, engine))) {
    // The engine reference belongs to this function until the open succeeds; after that m_engine
    // holds it for ReleaseMovie.
    if (engine) engine->Release();
    return false;
  }
  m_engine = engine;
  if (engine && flag >= 0) ApplyVolume();
  // Keeps the set alive for as long as the movie is open.
  AddResourceRef(set);
  m_streamset = set;
  m_movieIndex = index;
  m_openFlag = flag;
  m_movieBase = base;
  m_frameStart = m_frameEnd = 0;
  return true;
}

bool CDX11VideoPlayer::Run(u32 startOffset, u32 stopOffset) {
  if (GetStatus() != kVideoStatusStopped) return false;
  using plat::video::TimeFormat;
  // Byte positions are preferred. Otherwise the same sums are taken as microseconds and scaled by
  // 10 to 100 ns units: 1,500,000 becomes 15,000,000, or 1.5 s.
  const bool bytes = plat::SUCCEEDED(m_graph->SetTimeFormat(TimeFormat::Byte));
  if (!bytes && plat::FAILED(m_graph->SetTimeFormat(TimeFormat::MediaTime))) return false;
  i64 start = static_cast<i64>(m_movieBase + startOffset);
  i64 stop = 0;
  if (stopOffset == kVideoRunToEnd) {
    if (plat::FAILED(m_graph->GetPositions(nullptr, &stop))) return false;
  } else {
    stop = static_cast<i64>(m_movieBase + stopOffset);
  }
  if (!bytes) {
    start *= 10;
    // A stop read from the graph is already in its current unit, so only a computed one is scaled.
    if (stopOffset != kVideoRunToEnd) stop *= 10;
  }
  if (plat::FAILED(m_graph->SetPositions(start, stop))) return false;
  // Back to media time before the positions are read, since GetStatus and GetState compare them
  // with times in 100 ns.
  if (plat::FAILED(m_graph->SetTimeFormat(TimeFormat::MediaTime))) return false;
  m_graph->GetPositions(&m_startPosition, &m_stopPosition);
  // Cleared so that times from an earlier run cannot trigger GetState's early stop.
  m_frameStart = m_frameEnd = 0;
  return plat::SUCCEEDED(m_graph->Run());
}

bool CDX11VideoPlayer::Stop() {
  const u32 status = GetStatus();
  if (status != kVideoStatusRunning && status != kVideoStatusPaused) return false;
  m_graph->StopWhenReady();
  (void)m_graph->SetTimeFormat(plat::video::TimeFormat::MediaTime);
  m_graph->GetPositions(&m_stoppedAt, &m_stoppedStop);
  return true;
}

bool CDX11VideoPlayer::WaitSteady() {
  if (!m_graph->IsOpen()) return true;
  for (;;) {
    u32 state = 0;
    // A zero timeout polls; the loop yields until the graph leaves its transition. No open movie
    // counts as steady.
    const plat::HRESULT hr = m_graph->GetState(0, &state);
    if (hr != plat::video::VFW_S_STATE_INTERMEDIATE) return hr == plat::S_OK;
    std::this_thread::yield();
  }
}

bool CDX11VideoPlayer::Close() {
  if (GetStatus() != kVideoStatusStopped) return false;
  ReleaseMovie();
  return true;
}

u32 CDX11VideoPlayer::GetStatus() {
  if (!m_graph->IsOpen()) return kVideoStatusNone;
  u32 state = 0;
  const plat::HRESULT hr = m_graph->GetState(0, &state);
  using namespace plat::video;
  if (hr == VFW_S_STATE_INTERMEDIATE) {
    switch (state) {
      case State_Running: return kVideoStatusStarting;
      case State_Paused: return kVideoStatusPausing;
      case State_Stopped: return kVideoStatusStopping;
      default: return kVideoStatusError;
    }
  }
  if (hr != plat::S_OK) return kVideoStatusError;
  switch (state) {
    case State_Running: {
      i64 current = 0;
      if (plat::FAILED(m_graph->GetCurrentPosition(&current))) return kVideoStatusError;
      // A graph still running but standing exactly at the stop position counts as stopped, which
      // lets Run or Close follow without a Stop.
      return current == m_stopPosition ? kVideoStatusStopped : kVideoStatusRunning;
    }
    case State_Paused: return kVideoStatusPaused;
    case State_Stopped: return kVideoStatusStopped;
    default: return kVideoStatusError;
  }
}

u32 CDX11VideoPlayer::GetState(u64* positionUs) {
  const u32 status = GetStatus();
  // Adding the start position undoes GetFrameTexture's subtraction; dividing by 10 turns 100 ns
  // into microseconds. The position moves only when GetFrameTexture is called. The stop test below
  // assumes the next frame lasts as long as this one: from 1,000,000 to 1,333,333 predicts an end
  // at 1,666,666.
  if (positionUs) *positionUs = static_cast<u64>(std::max<i64>(m_frameStart + m_startPosition, 0)) / 10;
  // Stops once the next frame would end past the stop position.
  if (status == kVideoStatusRunning && m_frameEnd * 2 - m_frameStart + m_startPosition > m_stopPosition)
    m_graph->StopWhenReady();
  // The status from before any stop request made above.
  return status;
}

CDX11Texture* CDX11VideoPlayer::GetFrameTexture() {
  const u32 status = GetStatus();
  if (status != kVideoStatusRunning && status != kVideoStatusPausing && status != kVideoStatusPaused) return nullptr;
  i64 start = 0, end = 0;
  // No reference is added for the caller.
  CDX11Texture* texture = m_presenter->GetCurrentFrame(&start, &end);
  if (texture) {
    // The graph's frame times count from the run's start position.
    m_frameStart = start - m_startPosition;
    m_frameEnd = end - m_startPosition;
  }
  return texture;
}

bool CDX11VideoPlayer::SetVolume(f32 level) {
  // NaN and infinities become 0. The level is kept without a movie too, and Open applies it when
  // its flag is not negative.
  m_volume = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
  ApplyVolume();
  return true;
}

void CDX11VideoPlayer::ApplyVolume() {
  if (m_graph->IsOpen()) (void)m_graph->put_Volume(VideoVolumeToHundredthsDb(m_volume));
}

bool CDX11VideoPlayer::GetGraphVolume(i32* volume) { return plat::SUCCEEDED(m_graph->get_Volume(volume)); }

}  // namespace orgl
