/*
 * Plays a scene as a script that drives portraits, a page of text and voices. Init must come
 * before Load, as it supplies the allocator for the files. Load takes the script, scans it for
 * portraits, then loads the page and images. Each frame Update moves the portraits, counts down
 * the wait and lets the script run until a command clears the continue flag or a text line comes
 * next; the commands call back into the viewer to set waits, voices and flags. Advance completes
 * what is under way after a confirm, and Skip ends the scene.
 */
#include "game/event/viewer/event_viewer.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <new>

#include "engine/core/memory.h"
#include "game/audio/bgm_player.h"
#include "game/audio/sound_system.h"
#include "game/data/game_data_files.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/text/text_printer.h"

namespace {

// Copied byte by byte because an offset read from a file need not be aligned for a u32.
u32 ReadU32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Frames of 1/60 s; below 0 means 60.
f32 FramesToSeconds(i32 frames) { return static_cast<f32>(frames < 0 ? 60 : frames) / 60.0f; }

class CGameViewerSounds final : public IViewerSounds {
 public:
  // The leading :: is needed: inside the class the plain name finds this method and not the global
  // function.
  void PlaySe(u32 id) override { ::PlaySe(id, 1.0f); }
  void StopMusic(u32 fadeFrames) override { StopBgm(fadeFrames); }
};

CGameViewerSounds g_gameViewerSounds;

// Stands in for every string that is missing or refused, so GetLine does not return null and its
// callers need no check.
const char kEmpty[] = "";

}  // namespace

void ReleaseOwnedBuffer(SOwnedBuffer& buffer) {
  // Goes back to the allocator stored with it. With the pointer cleared afterwards, a second call
  // does nothing.
  if (buffer.data && buffer.allocator) buffer.allocator->Free(buffer.data);
  buffer.data = nullptr;
}

IViewerSounds* GetGameViewerSounds() { return &g_gameViewerSounds; }

// ---- portrait slots -----------------------------------------------------------------------------

f32 ViewerPortraitSlot::Progress() const {
  // Before the first move a slot rests at its start point. A finished move or one without length
  // counts as 1, which also avoids dividing by zero. With 0.25 s of 1 s left the result is 0.75.
  if (!moved) return 0.0f;
  if (duration <= 0.0f || remaining <= 0.0f) return 1.0f;
  return (duration - remaining) / duration;
}

void ViewerPortraitSlot::GetPoint(f32* x, f32* y) const {
  const f32 f = Progress();
  *x = fromX + (toX - fromX) * f;
  *y = fromY + (toY - fromY) * f;
}

u8 ViewerPortraitSlot::Alpha() const {
  const f32 f = Progress();
  // A swap dims to half and comes back: progress 0.25 gives 0.75 and alpha 191, 0.5 gives 127,
  // then it rises again. A hidden slot also yields 255 here; Draw2D leaves it out by its state.
  f32 a = 1.0f;
  if (state == eSLIDE_IN) a = f;
  else if (state == eSLIDE_OUT) a = 1.0f - f;
  else if (state == eSWAP) a = f < 0.5f ? 1.0f - f : f;
  return static_cast<u8>(255.0f * a);
}

// Replaces any move still running. SlideOut, MoveTo and ChangePlaces pass the current point as the
// start, so a portrait caught half way does not jump.
void ViewerPortraitSlot::Begin(i32 newState, f32 seconds, f32 x0, f32 y0, f32 x1, f32 y1) {
  fromX = x0, fromY = y0, toX = x1, toY = y1;
  state = newState;
  duration = remaining = seconds;
  moved = 1;
}

void ViewerPortraitSlot::End() {
  // A slot at rest is left alone; otherwise a hidden one would come out as shown.
  if (!IsMoving()) return;
  remaining = 0.0f;
  state = state == eSLIDE_OUT ? eHIDDEN : eSHOWN;
}

i32 ViewerPortraitSlot::DrawPosition() const {
  // The first half of a swap keeps the old depth, so the two change over at the moment they are
  // faintest.
  return state == eSWAP && remaining >= duration * 0.5f ? previousOrder : order;
}

// ---- portraits ----------------------------------------------------------------------------------

void ViewerPortraits::Reset() {
  for (ViewerPortraitSlot& s : m_slots) s.Reset();
  for (i32& d : m_drawOrder) d = -1;
  m_imagesOk = 1;
  // Counts down in seconds, so the frame takes one second to appear. Until then Update does not
  // touch the script.
  m_frameFade = 1.0f;
}

void ViewerPortraits::Register(i32 portraitId) {
  // Each portrait gets one slot however often the script names it. When every slot is taken the id
  // is dropped without a report, and later commands for it find no slot and do nothing.
  if (portraitId < 0 || Find(portraitId)) return;
  for (u32 i = 0; i < kSlots; ++i) {
    ViewerPortraitSlot& s = m_slots[i];
    if (!s.IsFree()) continue;
    s.portraitId = portraitId;
    s.order = s.previousOrder = static_cast<i32>(i);
    m_drawOrder[i] = static_cast<i32>(i);
    return;
  }
}

ViewerPortraitSlot* ViewerPortraits::Find(i32 portraitId) {
  if (portraitId < 0) return nullptr;
  for (ViewerPortraitSlot& s : m_slots)
    if (s.portraitId == portraitId) return &s;
  return nullptr;
}

bool ViewerPortraits::LoadImages(orgl::IMemoryAllocator* allocator) {
  // Room for the shared sheet and one file per slot, which is the most the loop below can fill.
  S_UI_GROUP_FILE files[1 + kSlots];
  u32 n = 0;
  files[n].fileId = kSheetId;
  files[n].spriteCount = kSheetSprites;
  files[n++].compressed = 1;
  for (const ViewerPortraitSlot& s : m_slots) {
    if (s.IsFree()) continue;
    files[n].fileId = kPortraitBase + static_cast<u32>(s.portraitId);
    files[n].spriteCount = 1;
    files[n++].compressed = 1;
  }
  // The images must be ready within this call; anything less counts as failure and is unloaded.
  // Only Draw2D looks at the result, so the script still plays without pictures.
  const bool ok = m_images.Load(files, n, allocator) && m_images.Poll(0);
  if (!ok) m_images.Unload();
  m_imagesOk = ok ? 1 : 0;
  return ok;
}

void ViewerPortraits::ReleaseImages() { m_images.Unload(); }

void ViewerPortraits::RebuildDrawOrder() {
  for (i32& d : m_drawOrder) d = -1;
  for (u32 i = 0; i < kSlots; ++i) {
    const ViewerPortraitSlot& s = m_slots[i];
    if (s.IsFree()) continue;
    // Turns "slot to depth" into "depth to slot": slots 0 and 1 with depths 1 and 0 give the list
    // 1, 0. Two slots with one depth would overwrite each other, so Register hands out different
    // depths and changes are made by swapping.
    const i32 at = s.DrawPosition();
    assert(at >= 0 && at < static_cast<i32>(kSlots));
    m_drawOrder[at] = static_cast<i32>(i);
  }
}

void ViewerPortraits::Advance(f32 seconds) {
  for (ViewerPortraitSlot& s : m_slots) {
    if (!s.IsMoving()) continue;
    s.remaining -= seconds;
    if (s.remaining <= 0.0f) s.End();
  }
  // Done every frame because a swap changes its draw position half way through, without any
  // command running.
  RebuildDrawOrder();
  m_frameFade -= seconds;
  if (m_frameFade < 0.0f) m_frameFade = 0.0f;
}

void ViewerPortraits::Finish() {
  for (ViewerPortraitSlot& s : m_slots) s.End();
  RebuildDrawOrder();
}

bool ViewerPortraits::AnyMoving() const {
  for (const ViewerPortraitSlot& s : m_slots)
    if (s.IsMoving()) return true;
  return false;
}

void ViewerPortraits::SlideIn(i32 frames, i32 portrait, i32 side, i32 x, i32 y, i32 size) {
  ViewerPortraitSlot* s = Find(portrait);
  if (!s) return;
  const f32 tx = static_cast<f32>(x), ty = static_cast<f32>(y);
  // Side 0 comes in from the left, 1 from the right. Any other value starts at the target, so the
  // portrait only fades in.
  const f32 fx = side == 0 ? tx - kSlideOffset : side == 1 ? tx + kSlideOffset : tx;
  // The size indexes kSizes when drawing, so a value outside 0 to 2 must not be stored.
  s->size = size >= 0 && size <= 2 ? size : ViewerPortraitSlot::kDefaultSize;
  s->Begin(ViewerPortraitSlot::eSLIDE_IN, FramesToSeconds(frames), fx, ty, tx, ty);
}

void ViewerPortraits::SlideOut(i32 frames, i32 portrait, i32 side) {
  ViewerPortraitSlot* s = Find(portrait);
  if (!s) return;
  f32 x, y;
  s->GetPoint(&x, &y);
  const f32 tx = side == 0 ? x - kSlideOffset : side == 1 ? x + kSlideOffset : x;
  s->Begin(ViewerPortraitSlot::eSLIDE_OUT, FramesToSeconds(frames), x, y, tx, y);
}

void ViewerPortraits::MoveTo(i32 frames, i32 portrait, i32 x, i32 y) {
  ViewerPortraitSlot* s = Find(portrait);
  if (!s) return;
  f32 px, py;
  s->GetPoint(&px, &py);
  s->Begin(ViewerPortraitSlot::eMOVE, FramesToSeconds(frames), px, py, static_cast<f32>(x), static_cast<f32>(y));
}

void ViewerPortraits::ChangePlaces(i32 frames, i32 a, i32 b) {
  ViewerPortraitSlot* sa = Find(a);
  ViewerPortraitSlot* sb = Find(b);
  if (!sa || !sb || sa == sb) return;
  const f32 seconds = FramesToSeconds(frames);
  for (ViewerPortraitSlot* s : {sa, sb}) {
    f32 x, y;
    s->GetPoint(&x, &y);
    // Start and end are the same point: neither portrait travels. Both dim and return, and what
    // they exchange is their depth. A move still running is stopped where it is.
    s->Begin(ViewerPortraitSlot::eSWAP, seconds, x, y, x, y);
  }
  // The old depths must be saved before the swap, since DrawPosition uses them for the first half.
  sa->previousOrder = sa->order;
  sb->previousOrder = sb->order;
  std::swap(sa->order, sb->order);
  RebuildDrawOrder();
}

void ViewerPortraits::ExchangeOrder(i32 a, i32 b) {
  ViewerPortraitSlot* sa = Find(a);
  ViewerPortraitSlot* sb = Find(b);
  if (!sa || !sb || sa == sb) return;
  std::swap(sa->order, sb->order);
  // Old and new depth are made equal, so the exchange shows at once even while a swap is running.
  sa->previousOrder = sa->order;
  sb->previousOrder = sb->order;
  RebuildDrawOrder();
}

void ViewerPortraits::Draw2D() const {
  if (!m_imagesOk || !m_images.IsReady()) return;
  constexpr u32 kLayer = CEventViewer::kPortraitLayer;
  if (const SUiSpriteRecord* back = m_images.GetSprite(kSheetId, 0))
    g_Renderer2D.DrawSprite(*back, 0.0f, 0.0f, 1920.0f, 1080.0f, kLayer, 255, nullptr, true);
  // Rises as the countdown falls: with 0.25 left the alpha is 191. The background above is drawn
  // at full strength from the start.
  const u8 frameAlpha = static_cast<u8>((1.0f - m_frameFade) * 255.0f);
  // A negative scene counts as 0. Scene 3 takes sprites 4 and 21 of the sheet.
  const u32 scene = static_cast<u32>(m_scene < 0 ? 0 : m_scene);
  if (const SUiSpriteRecord* plate = m_images.GetSprite(kSheetId, scene + 1))
    g_Renderer2D.DrawSprite(*plate, 60.0f, 90.0f, 360.0f, 210.0f, kLayer, frameAlpha, nullptr, true);
  if (const SUiSpriteRecord* title = m_images.GetSprite(kSheetId, scene + 18))
    g_Renderer2D.DrawSprite(*title, 366.0f, 66.0f, 846.0f, 234.0f, kLayer, frameAlpha, nullptr, true);
  for (const i32 index : m_drawOrder) {
    if (index < 0) continue;
    const ViewerPortraitSlot& s = m_slots[index];
    const u32 sheet = kPortraitBase + static_cast<u32>(s.portraitId);
    if (s.state == ViewerPortraitSlot::eHIDDEN || !m_images.HasSheet(sheet)) continue;
    const SUiSpriteRecord* sprite = m_images.GetSprite(sheet, 0);
    if (!sprite) continue;
    f32 x, y;
    s.GetPoint(&x, &y);
    const f32 half = ViewerPortraitSlot::kSizes[s.size] * 0.5f;
    const f32 left = x - half, right = x + half, top = y - half, bottom = y + half;
    const f32 split = top + (bottom - top) * 0.8f;
    const SUiSpriteRect& row = GetSpriteRect(*sprite);
    const f32 tl = row.x, tr = static_cast<f32>(row.x + row.w), tt = row.y;
    // The texture is cut at the same 0.8 as the screen rectangle, so the two parts meet without a
    // step in the picture.
    const f32 tb = static_cast<f32>(row.y + row.h), ts = tt + (tb - tt) * 0.8f;
    const u8 alpha = s.Alpha();
    g_Renderer2D.DrawSpriteUV(*sprite, left, top, right, split, tl, tt, tr, ts, kLayer, alpha, nullptr, true);
    // The lower part fades out towards the bottom edge.
    const u8 opaque[4] = {255, 255, 255, alpha};
    const u8 clear[4] = {255, 255, 255, 0};
    // Corners run top left, top right, bottom left, bottom right, so the first two carry the
    // slot's alpha and the last two are transparent.
    const u8* const colours[4] = {opaque, opaque, clear, clear};
    const f32 corners[8] = {left, split, right, split, left, bottom, right, bottom};
    const f32 texels[8] = {tl, ts, tr, ts, tl, tb, tr, tb};
    g_Renderer2D.DrawShadedQuad(*sprite, corners, texels, colours, kLayer, true);
  }
}

// ---- text page ----------------------------------------------------------------------------------

void ViewerTextPage::Reset() {
  for (const char*& s : m_strings) s = kEmpty;
  m_firstLine = m_lastLine = -1;
  m_lineCount = 0;
  m_fadingLine = -1;
  m_fade = 0.0f;
  m_fontSize = kFontSize;
}

void ViewerTextPage::Release() {
  // The strings point into this buffer, so they have to be reset whenever it is freed.
  ReleaseOwnedBuffer(m_buffer);
  Reset();
}

bool ViewerTextPage::Load(u32 scene, orgl::IMemoryAllocator* allocator) {
  Release();
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source || !allocator) return false;
  u32 size = 0;
  void* file = source->LoadLinkDataFile(kFileBase + scene, allocator, &size, false);
  if (!file) return false;
  return Take(file, size, allocator);
}

bool ViewerTextPage::Take(void* file, u32 size, orgl::IMemoryAllocator* allocator) {
  Release();
  // From here the page owns the file, even when it is refused: the failing path below frees it
  // through Release.
  m_buffer = {file, allocator};
  const u8* bytes = static_cast<const u8*>(file);
  // Offsets are held in 64 bits, so the sum of two 32-bit values from the file cannot wrap. The
  // string area is counted from the table, not from the start of the file.
  const u64 tableAt = size >= kHeaderBytes ? ReadU32(bytes + 8) : 0;
  const u64 areaAt = size >= kHeaderBytes ? tableAt + ReadU32(bytes + 12) : 0;
  const u64 count = size >= kHeaderBytes ? ReadU32(bytes + 16) : 0;
  // The table offset is checked before it is subtracted from the size, which would wrap if it were
  // larger. A line takes two 4-byte entries, so 3 lines need 24 bytes of table.
  if (size > kMaxBytes || size < kHeaderBytes || tableAt > size || areaAt > size || count * 8 > size - tableAt) {
    Release();
    return false;
  }
  m_lineCount = static_cast<i32>(count < kMaxLines ? count : kMaxLines);
  const char* area = reinterpret_cast<const char*>(bytes + areaAt);
  const u64 areaBytes = size - areaAt;
  for (u32 e = 0; e < 2 * static_cast<u32>(m_lineCount); ++e) {
    // Counted from the start of the string area. An entry that fails the test below keeps the
    // empty string set by Release, and the rest of the page still loads.
    const u64 at = ReadU32(bytes + tableAt + 4 * e);
    // Only a string that ends inside the file is taken.
    if (at < areaBytes && std::memchr(area + at, 0, areaBytes - at)) m_strings[e] = area + at;
  }
  return true;
}

const char* ViewerTextPage::GetLine(i32 line) const {
  return line >= 0 && line < m_lineCount ? m_strings[2 * line + 1] : kEmpty;
}

void ViewerTextPage::ShowLine(i32 line) {
  if (line < 0 || line >= m_lineCount) return;
  if (m_firstLine < 0) m_firstLine = line;
  m_lastLine = line;
  m_fadingLine = line;
  m_fade = 1.0f;
}

void ViewerTextPage::Advance(f32 seconds) {
  if (m_fadingLine < 0) return;
  m_fade -= seconds;
  if (m_fade <= 0.0f) EndFade();
}

namespace {

void SetPageStyle(i32 size) {
  g_TextPrinter.ResetStyle();
  g_TextPrinter.size = static_cast<f32>(size);
  g_TextPrinter.lineHeight = static_cast<f32>(size);
  g_TextPrinter.lineSpacing = ViewerTextPage::kLineSpacing;
  g_TextPrinter.wrapWidth = ViewerTextPage::kWrap;
}

}  // namespace

i32 ViewerTextPage::FitFontSize() const {
  if (m_firstLine < 0) return kFontSize;
  i32 size = kFontSize;
  // Tries sizes downwards until the rows fit. It measures every line from the first one shown to
  // the end of the page, including those still to come, so the text does not shrink as lines are
  // added. If nothing fits, the size ends at 1.
  for (; size > 1; --size) {
    SetPageStyle(size);
    u32 rows = 0;
    for (i32 line = m_firstLine; line < m_lineCount; ++line) {
      u32 lines = 0;
      g_TextPrinter.Measure(GetLine(line), nullptr, nullptr, &lines, 1);
      rows += lines;
    }
    if (rows < static_cast<u32>(kMaxRows)) break;
  }
  // The printer is shared, so the trial style must not be left behind for its next user.
  g_TextPrinter.ResetStyle();
  return size;
}

void ViewerTextPage::Draw2D() {
  if (m_firstLine < 0) return;
  m_fontSize = FitFontSize();
  SetPageStyle(m_fontSize);
  f32 y = kTop;
  for (i32 line = m_firstLine; line <= m_lastLine; ++line) {
    const char* text = GetLine(line);
    const f32 alpha = line == m_fadingLine ? (1.0f - m_fade) * 255.0f : 255.0f;
    g_TextPrinter.SetAlpha(static_cast<u8>(alpha));
    g_TextPrinter.Print(text, kLeft, y, kLayer);
    // A wrapped line takes several rows, so the next one starts below its measured height.
    f32 height = 0.0f;
    g_TextPrinter.MeasureF(text, nullptr, &height, nullptr, 1);
    y += height + kLineGap;
  }
  g_TextPrinter.ResetStyle();
}

// ---- script -------------------------------------------------------------------------------------

void ViewerScript::Reset() {
  m_commands = nullptr;
  m_count = 0;
  m_lastCode = -1;
  m_index = 0;
  for (i32& s : m_stops) s = -1;
}

void ViewerScript::Bind(CEventViewer* viewer, ViewerTextPage* page, ViewerPortraits* portraits,
                        TalkVoiceRequest* voice) {
  m_viewer = viewer, m_page = page, m_portraits = portraits, m_voice = voice;
}

bool ViewerScript::Take(const u8* file, u32 size) {
  // Cleared first, so a refused file leaves an empty script, which Run reports as ended.
  Reset();
  if (!file || size < kHeaderBytes) return false;
  const u64 count = ReadU32(file);
  // The index is 16 bits wide: a longer script could not be run through.
  if (count > 0x7FFF || kHeaderBytes + count * kCommandBytes > size) return false;
  // The commands are not copied: the file's bytes must stay allocated for as long as the script is
  // used.
  m_commands = reinterpret_cast<const SCommand*>(file + kHeaderBytes);
  m_count = static_cast<i32>(count);
  return true;
}

namespace {

// A script's voice number names voice kVoiceBase + n; a number whose id
// would pass the i32 range names none.
bool IsVoiceNumber(i32 n) {
  return n >= 0 && n <= std::numeric_limits<i32>::max() - static_cast<i32>(ViewerScript::kVoiceBase);
}
i32 VoiceId(i32 n) { return n + static_cast<i32>(ViewerScript::kVoiceBase); }

}  // namespace

// Goes through the whole script without running it. LoadImages loads only portraits that have a
// slot, so this has to come first. The text lines are noted as stops, in rising order and up to
// kStops of them; a later line does not halt the script.
void ViewerScript::Prepare() {
  u32 stops = 0;
  for (i32 i = 0; i < m_count; ++i) {
    const SCommand& c = m_commands[i];
    const i32 a2 = static_cast<i32>(c.a[1]), a3 = static_cast<i32>(c.a[2]);
    switch (c.code) {
      case 0:
        if (IsVoiceNumber(a3)) m_viewer->SetStartVoice(VoiceId(a3));
        break;
      case 1:
        if (stops < kStops) m_stops[stops++] = i;
        break;
      case 5:
      case 6:
      case 13: m_portraits->Register(a2); break;
      case 14:
        m_portraits->Register(a2);
        m_portraits->Register(a3);
        break;
      default: break;
    }
  }
}

bool ViewerScript::IsAtStop() const {
  for (const i32 s : m_stops)
    if (s >= 0 && s == m_index) return true;
  return false;
}

bool ViewerScript::IsPastLastStop() const {
  // Stops are stored in rising order, so the one found last is the furthest. Standing on it does
  // not count as past it.
  i32 last = -1;
  for (const i32 s : m_stops)
    if (s >= 0) last = s;
  return last >= 0 && last < m_index;
}

bool ViewerScript::Run(u32 mode) {
  if (m_count == 0 || m_index >= m_count) return true;
  while (m_index < m_count) {
    // One command runs before any check, which is how a call made at a stop gets beyond it.
    // Afterwards IsAtStop looks at the command that would come next, so the script halts in front
    // of a line. Mode 1 ignores the continue flag and runs through waits up to that point.
    Execute(m_commands[m_index]);
    ++m_index;
    if (m_index >= m_count) return true;
    if ((mode == 0 && !m_viewer->IsContinue()) || IsAtStop()) return false;
  }
  return true;
}

void ViewerScript::Execute(const SCommand& c) {
  // Counts arguments from 1, so a(2) is c.a[1].
  const auto a = [&c](u32 n) { return static_cast<i32>(c.a[n - 1]); };
  m_lastCode = c.code <= 15 ? static_cast<i16>(c.code) : static_cast<i16>(-1);
  switch (c.code) {
    case 0:
      if (IsVoiceNumber(a(3))) m_viewer->SetStartVoice(VoiceId(a(3)));
      m_viewer->SetContinue(true);
      break;
    case 1:
      if (IsVoiceNumber(a(2))) m_viewer->RequestVoice(VoiceId(a(2)));
      m_page->ShowLine(a(1));
      m_viewer->MarkLine();
      break;
    case 3:
      if (IsVoiceNumber(a(2))) m_viewer->RequestVoice(VoiceId(a(2)));
      break;
    case 4: m_voice->Cancel(); break;
    case 5:
      m_portraits->SlideIn(a(1), a(2), a(3), a(4), a(5), a(6));
      m_viewer->SetContinue(true);
      break;
    case 6:
      m_portraits->SlideOut(a(1), a(2), a(3));
      m_viewer->SetContinue(true);
      break;
    case 7:
      // Only the low 16 bits count, read as signed: 90 is 1.5 s, and 0xFFFF is -1, which gives the
      // 60 frames used for negative values.
      m_viewer->SetWait(FramesToSeconds(static_cast<i16>(c.a[0] & 0xFFFF)));
      // Makes Run return after this command; Update raises the flag again once the wait has run
      // out.
      m_viewer->SetContinue(false);
      break;
    case 8:
    case 9: m_viewer->SetContinue(true); break;
    case 12: m_viewer->SetDone(); break;
    case 13:
      m_portraits->MoveTo(a(1), a(2), a(3), a(4));
      m_viewer->SetContinue(true);
      break;
    case 14:
      m_portraits->ChangePlaces(a(1), a(2), a(3));
      m_viewer->SetContinue(true);
      break;
    case 15:
      m_portraits->ExchangeOrder(a(1), a(2));
      m_viewer->SetContinue(true);
      break;
    default: break;  // 2, 10, 11 and unknown codes keep the continue flag
  }
}

// ---- the viewer ---------------------------------------------------------------------------------

CEventViewer* CEventViewer::s_instance = nullptr;

CEventViewer::CEventViewer(orgl::IMemoryAllocator* allocator, IViewerSounds* sounds, ITalkVoicePlayer* voice)
    : m_allocator(allocator), m_sounds(sounds), m_voice(voice) {
  m_script.Reset();
  m_script.Bind(this, &m_page, &m_portraits, &m_voice);
  m_portraits.Reset();
}

CEventViewer::~CEventViewer() {
  ReleaseResources();
  ReleaseScriptFile();
}

bool CEventViewer::Create(IViewerSounds* sounds, ITalkVoicePlayer* voice) {
  // A second call keeps the existing viewer and ignores the sounds and voice player passed to it.
  if (s_instance) return true;
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  if (!heap) return false;
  void* block = heap->AllocAligned(sizeof(CEventViewer), alignof(CEventViewer), &orgl::kAllocInfoGame);
  if (!block) return false;
  s_instance = new (block) CEventViewer(heap, sounds, voice);
  return true;
}

void CEventViewer::Destroy() {
  CEventViewer* viewer = s_instance;
  if (!viewer) return;
  s_instance = nullptr;
  // Read before the destructor runs, because the member must not be used afterwards. The viewer
  // was built in place in a block from this heap, so it is destroyed by hand and then freed.
  orgl::IMemoryAllocator* heap = viewer->m_allocator;
  viewer->~CEventViewer();
  heap->Free(viewer);
}

void CEventViewer::Init() {
  m_fileAllocator = GetGameDataMainHeap();
  ReleaseScriptFile();
  m_script.Reset();
  m_script.Bind(this, &m_page, &m_portraits, &m_voice);
  m_page.Release();
  m_portraits.ReleaseImages();
  m_portraits.Reset();
  m_voice.Reset();
  m_continue = m_done = m_skip = m_fast = m_lineWait = m_started = m_lineNew = 0;
  m_waitTimer = 0.0f;
  m_scene = 0;
  m_startVoice = TalkVoiceRequest::kNoVoice;
}

void CEventViewer::ReleaseScriptFile() {
  SOwnedBuffer file{m_scriptFile, m_fileAllocator};
  ReleaseOwnedBuffer(file);
  m_scriptFile = nullptr;
}

bool CEventViewer::Load(u32 scene) {
  m_scene = static_cast<u16>(scene);
  m_portraits.SetScene(static_cast<i16>(m_scene));
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source || !m_fileAllocator) return false;
  ReleaseScriptFile();
  u32 size = 0;
  m_scriptFile = source->LoadLinkDataFile(kScriptBase + scene, m_fileAllocator, &size, false);
  if (!m_scriptFile) return false;
  if (!m_script.Take(static_cast<const u8*>(m_scriptFile), size)) {
    ReleaseScriptFile();
    return false;
  }
  // Must come before LoadImages, which reads the slots it fills. The results of the next two calls
  // are dropped on purpose: without text or images the script still plays, with empty lines or no
  // portraits.
  m_script.Prepare();
  (void)m_page.Load(scene, m_fileAllocator);
  (void)m_portraits.LoadImages(m_allocator);
  return true;
}

void CEventViewer::RequestVoice(i32 id) {
  m_voice.Set(id);
  m_voice.MarkPending();
}

bool CEventViewer::VoiceOrMoves() const { return m_voice.IsBusy() || m_portraits.AnyMoving(); }

void CEventViewer::Update(f32 seconds) {
  m_portraits.Advance(seconds);
  if (m_portraits.GetFrameFade() > 0.0f) return;
  if (!m_started) {
    if (m_startVoice != TalkVoiceRequest::kNoVoice) RequestVoice(m_startVoice);
    m_started = 1;
    m_continue = 0;
    m_waitTimer = kLeadIn;
  }
  m_waitTimer -= seconds;
  // With no wait left the flag goes up every frame, so a command that clears it without setting a
  // wait holds the script only until the next Update.
  if (m_waitTimer <= 0.0f) m_waitTimer = 0.0f, m_continue = 1;
  if (m_fast) m_waitTimer = 0.0f, m_continue = 1;

  bool ran = false, over = false;
  if (m_continue && !m_skip) {
    // With a line next, the order is fixed: voice and moves finish first, then a confirm if one is
    // due, then one pause, and only then does the line run.
    if (!m_script.IsAtStop()) {
      if (VoiceOrMoves()) m_fast = 0;
      over = m_script.Run(0), ran = true;
    } else if (VoiceOrMoves()) {
      // A line that comes with a voice or a moving portrait loses its need for a confirm here, so
      // the script goes on by itself when they end.
      m_lineNew = 0, m_fast = 0;
    } else if (m_lineNew) {
      // The line waits for confirm.
    } else if (m_lineWait) {
      m_waitTimer = kLineWait;
      // Clearing the flag makes the pause happen once; after it the next pass falls through to
      // Run.
      m_continue = 0, m_lineWait = 0;
    } else {
      over = m_script.Run(0), ran = true;
    }
  }

  // A confirm is used up once the script has gone on; a set fast flag
  // would otherwise refuse every later confirm.
  if (ran) m_fast = 0;
  // Comes after the script, so a voice requested in this frame is handled in the same Update.
  m_voice.Update();
  m_page.Advance(seconds);

  // At the end Run returns true at once with nothing left to execute, so this check repeats every
  // frame until the voice, the confirm and the end pause are through, and only then is the scene
  // done.
  if (ran && over) {
    if (VoiceOrMoves()) {
      m_lineNew = 0;
      over = false;
    } else if (m_lineNew) {
      over = false;
    } else if (m_lineWait) {
      m_waitTimer = kEndWait;
      m_continue = 0, m_lineWait = 0;
      over = false;
    }
  }
  // Skip only sets a flag that is acted on here, so during the opening fade, when Update returns
  // early, it takes effect once the frame is in.
  if (m_skip) m_done = 1;
  else if (ran) m_done = over ? 1 : 0;
}

// A line past the last stop that waits for confirm takes it too: without a
// voice it would wait for ever.
bool CEventViewer::IsWaitingForInput() const {
  return !m_skip && !m_fast && (!m_script.IsPastLastStop() || m_lineNew);
}

void CEventViewer::Advance() {
  m_fast = 1;
  // Runs to the next line first, because that can start moves and request a voice; Finish and
  // Cancel then settle those too. At a line nothing runs here, and the next Update takes it, as
  // the flags that would hold it back are cleared below.
  if (!m_script.IsAtStop()) (void)m_script.Run(1);
  m_page.EndFade();
  m_portraits.Finish();
  m_voice.Cancel();
  // Marking the viewer as started means that a confirm during the opening fade also drops the
  // start voice and the lead-in.
  m_continue = 1, m_started = 1, m_lineNew = 0, m_lineWait = 0;
  m_waitTimer = 0.0f;
  if (m_sounds) m_sounds->PlaySe(kConfirmSound);
}

void CEventViewer::Skip() {
  m_skip = 1;
  if (m_sounds) m_sounds->PlaySe(kSkipSound);
}

void CEventViewer::Draw2D() {
  m_portraits.Draw2D();
  m_page.Draw2D();
}

void CEventViewer::ReleaseResources() { m_portraits.ReleaseImages(); }

void CEventViewer::Unload() {
  m_portraits.ReleaseImages();
  m_page.Release();
  ReleaseScriptFile();
  // The commands lie in the file just freed, so the script must not keep its pointer to them.
  m_script.Reset();
  m_voice.Reset();
  if (m_sounds) m_sounds->StopMusic(kMusicStopFrames);
}
