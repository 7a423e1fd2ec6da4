/*
 * Keeps one subtitle file in memory behind a single global track and plays it against the time it
 * is given. Load accepts a file only after IsValidSubtitleFile has checked it, and Update then
 * reads offsets, times and texts straight from those bytes with no checks of its own. The file
 * bytes also hold play state, because Update overwrites a spent cue in place.
 */
#include "game/ui/parts/subtitle_track.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/byte_order.h"
#include "game/data/game_data_files.h"
#include "game/data/game_options.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

// Compared with strcmp, so the closing zero is part of what makes the table usable.
constexpr u8 kVibrationCue[7] = {0x3C, 0x90, 0x55, 0x93, 0xAE, 0x3E, 0x00};
constexpr u32 kSubtitleLayer = 14;
constexpr i32 kWrapWidth = 1344;

CSubtitleTrack* g_pSubtitleTrack = nullptr;

// Reads the offset table unchecked: i must be below a count that is known to fit the file.
u32 EntryOffset(const u8* data, u32 i) { return orgl::LoadLe32(data + 8 + 4 * u64{i}); }

f32 LoadF32(const u8* p) {
  const u32 bits = orgl::LoadLe32(p);
  f32 value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool SubtitlesOn() {
  return reinterpret_cast<const u8*>(&g_GameOptions)[kSubtitleOptionByte] != 0;
}

}  // namespace

// The count is compared by division because 4 * count can wrap: 0x40000000 entries would come to 0
// bytes in 32 bits. Likewise size - at is taken only once at <= size is known. An entry needs 9
// bytes, two 4-byte times and at least the text's terminator.
bool IsValidSubtitleFile(const u8* bytes, u32 size) {
  if (!bytes || size < 8) return false;
  const u32 count = orgl::LoadLe32(bytes + 4);
  if (count > (size - 8) / 4) return false;
  for (u32 i = 0; i < count; ++i) {
    const u32 at = EntryOffset(bytes, i);
    if (at > size || size - at < 9) return false;
    if (!std::memchr(bytes + at + 8, 0, size - at - 8)) return false;
  }
  return true;
}

u32 CSubtitleTrack::GetEntryCount() const { return data ? orgl::LoadLe32(data + 4) : 0; }

void CSubtitleTrack::Load(u32 n) {
  if (n >= kFileCount) return;
  // Comes after the range check, so a bad n keeps the current file, while a failed load from here
  // on leaves the track empty.
  Unload();
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return;
  u32 bytes = 0;
  void* file = source->LoadLinkDataFileTo(kFirstFileId + n, nullptr, &bytes, true);
  if (!file) return;
  if (!IsValidSubtitleFile(static_cast<const u8*>(file), bytes)) {
    source->GetFileHeap()->Free(file);
    return;
  }
  data = static_cast<u8*>(file);
  size = bytes;
  // Remembered so that Unload can free the file without asking for the source again.
  dataHeap = source->GetFileHeap();
}

void CSubtitleTrack::Unload() {
  if (data) dataHeap->Free(data);
  data = nullptr;
  size = 0;
  dataHeap = nullptr;
}

void CSubtitleTrack::Update(f32 time) {
  const u32 count = GetEntryCount();
  for (u32 i = 0; i < count; ++i) {
    u8* entry = data + EntryOffset(data, i);
    char* text = reinterpret_cast<char*>(entry + 8);
    const f32 start = LoadF32(entry), end = LoadF32(entry + 4);
    // Written so that a NaN time in the file skips the entry.
    if (text[0] == 0 || !(time >= start && time <= end)) continue;
    // The cue's terminator lies inside the file: the check found one.
    if (std::strcmp(text, reinterpret_cast<const char*>(kVibrationCue)) == 0) {
      // Times are data: a span of years still fits the frame count.
      const u32 frames = static_cast<u32>(std::min((end - time) * 60.0f, 4.0e9f));
      UiSetPadVibration(0, 0, frames, 1.0f);
      UiSetPadVibration(0, 1, frames, 0.25f);
      text[0] = 0;  // once per loaded file
      continue;
    }
    // The option is tested here and not at the top, so cues still fire with subtitles off.
    if (SubtitlesOn()) DrawLine(text);
  }
}

void CSubtitleTrack::DrawLine(const char* text) const {
  CTextPrinter& p = g_TextPrinter;
  p.alignment = 2;
  p.size = p.lineHeight = 42.0f;
  p.SetEdge(2);
  p.SetColor(0);
  p.SetOutlineColor(1);
  u32 width = 0, height = 0, lines = 0;
  p.MeasureSize(text, &width, &height, 1);
  // Only text wider than 1344 is wrapped. It is measured again because the centring below uses the
  // width; a width of 1200 starts at x 360.
  if (width > static_cast<u32>(kWrapWidth)) {
    p.wrapWidth = kWrapWidth;
    p.lineSpacing = 8.0f;
    p.Measure(text, &width, &height, &lines, 1);
    if (lines >= 3) {
      p.lineSpacing = 0.0f;
      p.Measure(text, &width, &height, &lines, 1);
    }
  }
  p.alignment = 0;
  p.PrintWithDepth(text, (1920.0f - static_cast<f32>(width)) / 2.0f, 930.0f, 0.0f, kSubtitleLayer);
  // Put back so that the next text's first measurement is not wrapped.
  p.wrapWidth = kNoWrap;
}

// The allocator counts only on the call that makes the track; later calls return the existing one
// whatever they pass.
CSubtitleTrack* GetSubtitleTrack(orgl::IMemoryAllocator* allocator) {
  if (g_pSubtitleTrack) return g_pSubtitleTrack;
  orgl::IMemoryAllocator* heap = CMenuObject::HeapOf(allocator);
  if (!heap) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = heap->AllocAligned(sizeof(CSubtitleTrack), 16, &info);
  if (memory) g_pSubtitleTrack = new (memory) CSubtitleTrack(heap);
  return g_pSubtitleTrack;
}

CSubtitleTrack* GetSubtitleTrackMain() { return GetSubtitleTrack(nullptr); }

CSubtitleTrack* FindSubtitleTrack() { return g_pSubtitleTrack; }

void ReleaseSubtitleTrack() {
  CSubtitleTrack* track = g_pSubtitleTrack;
  if (!track) return;
  // The destructor does not free the file, so it goes first. The heap pointer is copied out
  // because it lives in the track being destroyed.
  track->Unload();
  orgl::IMemoryAllocator* heap = track->allocator;
  track->~CSubtitleTrack();
  heap->Free(track);
  g_pSubtitleTrack = nullptr;
}
