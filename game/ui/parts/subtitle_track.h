#pragma once
// CSubtitleTrack: one scene's timed subtitle lines and pad-vibration cues,
// loaded from subtitle file 17438 + n. The scene calls Update with its time
// every frame of the 2-D pass; every entry whose span holds the time is
// printed at the bottom of the screen (layer 14), a cue entry shakes the
// first pad once per loaded file. Main thread only.
//
// File (little-endian): u32 unread, u32 entry count, count u32 offsets of
// the entries from the file's start; an entry is f32 start, f32 end (s) and
// a zero-terminated text. A file whose count, offsets or texts do not lie
// inside it loads as empty.
#include "engine/core/memory.h"
#include "platform/types.h"

class CSubtitleTrack {
 public:
  static constexpr u32 kFirstFileId = 17438;
  static constexpr u32 kFileCount = 246;

  explicit CSubtitleTrack(orgl::IMemoryAllocator* allocator) : allocator(allocator) {}
  CSubtitleTrack(const CSubtitleTrack&) = delete;
  CSubtitleTrack& operator=(const CSubtitleTrack&) = delete;

  // File 17438 + n in place of the current one; nothing for n of 246 or more.
  void Load(u32 n);
  void Unload();
  // Prints the entries active at `time` (seconds) and fires their cues.
  void Update(f32 time);

  bool IsLoaded() const { return data != nullptr; }
  u32 GetEntryCount() const;

  u8* data = nullptr;  // the checked file, null when none
  u32 size = 0;
  orgl::IMemoryAllocator* dataHeap = nullptr;  // the heap the file goes back to
  orgl::IMemoryAllocator* allocator;           // the track's own

 private:
  void DrawLine(const char* text) const;
};

// Whether `bytes` is a subtitle file every entry of which lies inside it.
[[nodiscard]] bool IsValidSubtitleFile(const u8* bytes, u32 size);

// The global track, made through `allocator` (the main heap when null) on
// the first call; null when that allocation fails.
CSubtitleTrack* GetSubtitleTrack(orgl::IMemoryAllocator* allocator);
CSubtitleTrack* GetSubtitleTrackMain();
// The global track when one was made; never makes one.
CSubtitleTrack* FindSubtitleTrack();
// Frees the track and its file; nothing when there is no track.
void ReleaseSubtitleTrack();

// Options byte that switches subtitle lines on (non-zero).
constexpr u32 kSubtitleOptionByte = 157;
