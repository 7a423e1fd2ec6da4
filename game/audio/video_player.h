#pragma once
// The video player: one movie of a video stream set played through the
// platform's movie graph. Its presenter receives the decoded frames on the
// graph's thread and hands the current one to the game as an engine texture.
// Status values: 0 no movie, 1 going to running, 2 running, 3 going to
// paused, 4 paused, 5 going to stopped, 6 stopped (or running at the stop
// position); kVideoStatusError when the graph answers nothing known.
#include <atomic>
#include <mutex>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "platform/video.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11Texture;
class CSoundDevice;
class CVideoStreamset;

constexpr u32 kVideoStatusNone = 0, kVideoStatusStarting = 1, kVideoStatusRunning = 2, kVideoStatusPausing = 3,
              kVideoStatusPaused = 4, kVideoStatusStopping = 5, kVideoStatusStopped = 6;
constexpr u32 kVideoStatusError = 0xFFFFFFFFu;
constexpr u32 kVideoRunToEnd = 0xFFFFFFFFu;
constexpr u32 kVideoMaxSurfaces = 16;
constexpr u32 kVideoFrameTextures = 4;
// Engine texture formats of the frames.
constexpr u32 kVideoTextureAlpha = 1, kVideoTextureOpaque = 33;

// Receives the frames (graph thread) and gives the current one (game
// thread); the lock serialises both.
class CDX11ORGLVMRAllocator final : public plat::video::IPresenter {
 public:
  // Null when memory is short.
  [[nodiscard]] static CDX11ORGLVMRAllocator* Create(IMemoryAllocator* allocator, CDX11GraphicsDevice* device,
                                                     plat::video::Device* videoDevice);
  u32 AddRef();
  u32 Release();

  // E_POINTER without a count; E_FAIL for a format other than 21 or 22 or
  // when a frame texture cannot be made. The count is limited to 16.
  plat::HRESULT InitializeDevice(const plat::video::FrameFormat& format, u32* surfaceCount) override;
  plat::HRESULT TerminateDevice() override;
  plat::HRESULT PresentImage(const plat::video::Frame& frame) override;

  // The newest frame as a texture (copied once per presented frame), with
  // its times in 100 ns; null before the first frame.
  CDX11Texture* GetCurrentFrame(i64* start, i64* end);

  plat::video::Device* GetVideoDevice() const { return m_videoDevice; }
  u32 GetSurfaceCount() const { return m_surfaceCount; }
  u32 GetTextureFormat() const { return m_textureFormat; }

 private:
  CDX11ORGLVMRAllocator() = default;
  ~CDX11ORGLVMRAllocator() override;
  void ReleaseSurfaces();  // under the lock

  IMemoryAllocator* m_allocator = nullptr;
  CDX11GraphicsDevice* m_device = nullptr;
  plat::video::Device* m_videoDevice = nullptr;
  std::mutex m_lock;
  u32 m_surfaceCount = 0;
  u8* m_shared = nullptr;  // the presented frame's BGRA rows
  u32 m_width = 0, m_height = 0, m_format = 0, m_textureFormat = 0;
  CDX11Texture* m_frameTextures[kVideoFrameTextures] = {};
  u8 m_copied[kVideoFrameTextures] = {};
  u32 m_frameIndex = 0;
  bool m_presented = false;
  i64 m_frameStart = 0, m_frameEnd = 0;
  std::atomic<u32> m_refCount{1};
};

class CDX11VideoPlayer final : public CResource {
 public:
  // Null when the allocator (null: the engine system's) is not thread-safe
  // or anything cannot be made. A new player shares the video device of the
  // newest player alive. Without a sound device movies play silent.
  [[nodiscard]] static CDX11VideoPlayer* Create(CDX11GraphicsDevice* device, CSoundDevice* sound,
                                                IMemoryAllocator* allocator);
  void Destroy() override;

  // Opens movie `index` of the set; only with no movie open. A negative
  // flag leaves the volume alone.
  [[nodiscard]] bool Open(CVideoStreamset* set, u32 index, i32 flag);
  // From the stopped state: plays [base + start, base + stop) of the movie
  // (kVideoRunToEnd: to its end).
  [[nodiscard]] bool Run(u32 startOffset, u32 stopOffset);
  bool Stop();
  bool WaitSteady();
  bool Close();
  u32 GetStatus();
  // The status and the position in microseconds; asks the graph to stop
  // when the next frame would end past the stop position.
  u32 GetState(u64* positionUs);
  CDX11Texture* GetFrameTexture();
  bool SetVolume(f32 level);
  f32 GetVolume() const { return m_volume; }

  // The graph's volume in hundredths of a decibel, false when it has none.
  bool GetGraphVolume(i32* volume);
  CDX11ORGLVMRAllocator* GetPresenter() const { return m_presenter; }

 private:
  CDX11VideoPlayer() = default;
  ~CDX11VideoPlayer() override = default;
  void ReleaseMovie();
  void ApplyVolume();

  CSoundDevice* m_soundDevice = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  CDX11ORGLVMRAllocator* m_presenter = nullptr;
  plat::video::Graph* m_graph = nullptr;
  plat::IAudioEngine* m_engine = nullptr;  // the sound device's, while a movie is open
  CVideoStreamset* m_streamset = nullptr;
  u32 m_movieIndex = 0;
  i32 m_openFlag = 0;
  u64 m_movieBase = 0;
  i64 m_frameStart = 0, m_frameEnd = 0;
  i64 m_stopPosition = 0, m_startPosition = 0;
  i64 m_stoppedAt = 0, m_stoppedStop = 0;
  CDX11VideoPlayer* m_next = nullptr;
  f32 m_volume = 1.0f;
};

// The graph volume for a level (0-1): hundredths of a decibel.
i32 VideoVolumeToHundredthsDb(f32 level);

}  // namespace orgl
