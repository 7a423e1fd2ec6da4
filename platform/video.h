#pragma once
// Movie playback: the filter graph a video player drives, over libavformat,
// libavcodec, libswscale and libswresample. One graph plays one file (or a
// byte region of it): a decode thread hands BGRA frames to the presenter at
// their times on the platform clock (the manual clock in tests) and plays the
// audio, resampled to 48 kHz 16-bit stereo, on a source voice of the given
// audio engine. Positions are in 100 ns units (media time) or bytes.
//
// Only files are read (through this layer's file functions, so names match
// as the rest of the game's do), only the demuxers and decoders of the
// whitelists below are tried, and a demuxer is never let open another file.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/types.h"

namespace plat::video {

constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);

// Graph states.
constexpr u32 State_Stopped = 0, State_Paused = 1, State_Running = 2;
// Surface formats a presenter is asked for.
constexpr u32 kFormatA8R8G8B8 = 21, kFormatX8R8G8B8 = 22;
// Quietest volume, hundredths of a decibel.
constexpr i32 kVolumeSilence = -10000;

enum class TimeFormat : u32 { MediaTime, Byte };

// The demuxers and decoders a graph tries.
extern const char kDemuxerWhitelist[];
extern const char kDecoderWhitelist[];

struct FrameFormat {
  u32 width = 0, height = 0;
  u32 format = kFormatX8R8G8B8;
};

// A presented frame: rows of BGRA pixels; times in 100 ns from the movie's
// start. Valid during the call only.
struct Frame {
  const u8* bgra = nullptr;
  u32 width = 0, height = 0, pitch = 0;
  i64 start = 0, end = 0;
};

// Receives the frames; called on the graph's decode thread.
class IPresenter {
 public:
  virtual ~IPresenter() = default;
  // Before the first frame: surfaces for the movie's frame size. In:
  // the count wanted; out: the count made. A failure ends playback.
  virtual HRESULT InitializeDevice(const FrameFormat& format, u32* surfaceCount) = 0;
  virtual HRESULT TerminateDevice() = 0;
  virtual HRESULT PresentImage(const Frame& frame) = 0;
};

class Graph {
 public:
  Graph();
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // Opens a file (a Windows-shaped path), probes it and builds the decoders.
  // `audio` may be null (no sound output); the presenter must outlive the
  // graph's movie. Fails with VFW_E_WRONG_STATE while a movie is open,
  // VFW_E_NOT_FOUND for no file, VFW_E_UNSUPPORTED_STREAM for anything the
  // whitelists or decoders refuse or a file without a video stream.
  [[nodiscard]] HRESULT RenderFile(const WCHAR* path, IPresenter* presenter, IAudioEngine* audio);
  // Stops and closes the movie (nothing when none is open).
  void Close();
  bool IsOpen() const;

  // Playing from the stopped state starts the decode thread; the state is
  // intermediate until the first frame was presented.
  [[nodiscard]] HRESULT Run();
  // Stops at once (waits for the decode thread).
  HRESULT Stop();
  // Asks the decode thread to stop; intermediate until it has.
  HRESULT StopWhenReady();
  // S_OK with a steady state, VFW_S_STATE_INTERMEDIATE while moving to
  // `*state`; waits up to `timeoutMs` for a steady one. E_FAIL without a movie.
  [[nodiscard]] HRESULT GetState(u32 timeoutMs, u32* state);

  // Byte format is accepted only while stopped; positions set in it choose
  // the byte region [start, stop) of the file that the next run reads.
  [[nodiscard]] HRESULT SetTimeFormat(TimeFormat format);
  TimeFormat GetTimeFormat() const;
  // Absolute positions in the current format; while running refused.
  [[nodiscard]] HRESULT SetPositions(i64 start, i64 stop);
  HRESULT GetPositions(i64* current, i64* stop);
  HRESULT GetCurrentPosition(i64* current);
  HRESULT GetDuration(i64* duration);

  // Hundredths of a decibel, kVolumeSilence to 0. E_NOTIMPL when the movie
  // plays no audio.
  [[nodiscard]] HRESULT put_Volume(i32 volume);
  HRESULT get_Volume(i32* volume);

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

// The presentation device players share: one per set of players.
class Device {
 public:
  static Device* Create();
  u32 AddRef();
  u32 Release();

 private:
  Device() = default;
  std::atomic<u32> m_refs{1};
};

namespace test {
// A small movie for tests: one colour a frame, optionally a sine tone.
struct TestMovie {
  const char* container = "matroska";  // "matroska" (ffv1 + pcm) or "mp4" (mpeg4 + aac)
  u32 width = 32, height = 16;
  u32 fps = 10;
  std::vector<u32> colours;  // 0xAARRGGBB per frame
  f32 toneHz = 0;            // 0: no audio stream
  f32 toneLevel = 0.5f;
  u32 audioRate = 44100;
};
// Writes the movie to a host path; false when libav refused.
bool EncodeTestMovie(const std::string& hostPath, const TestMovie& movie);
}  // namespace test

}  // namespace plat::video
