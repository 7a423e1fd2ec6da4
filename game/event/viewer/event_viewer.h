#pragma once
// The portrait dialogue viewer: a still background with a title, up to ten
// portraits that slide, move and change places, a page of text lines that
// fade in one by one and a voice a line. A scene is a small command script
// (file 15840 + scene) with its message list (17874 + scene); the viewer
// runs the script up to the next text line, lets the voice and the moves
// finish and goes on by itself or on confirm. One exists at a time (the
// singleton); flow state 37 makes, drives and destroys it. Main thread,
// but Load, which the scene loader may run before the first frame.
//
// Script and message files are outside bytes: a script whose commands do
// not fit the file is refused, the message list's header, offsets and
// strings are checked against the file (a bad string reads ""), a line
// number outside the list and a size preset outside 0-2 change nothing.
#include "game/event/talk/talk_holders.h"
#include "game/ui/draw2d/sprite_group.h"
#include "platform/types.h"

namespace orgl {
class IMemoryAllocator;
}

// A buffer with the allocator it came from, freed through it.
struct SOwnedBuffer {
  void* data = nullptr;
  orgl::IMemoryAllocator* allocator = nullptr;
};
// Frees the buffer through its allocator and clears the pointer.
void ReleaseOwnedBuffer(SOwnedBuffer& buffer);

// The viewer's sounds besides the voice.
class IViewerSounds {
 public:
  virtual void PlaySe(u32 id) = 0;
  virtual void StopMusic(u32 fadeFrames) = 0;

 protected:
  ~IViewerSounds() = default;
};
// The game's sound effects and music player.
IViewerSounds* GetGameViewerSounds();

class CEventViewer;
class ViewerTextPage;
class ViewerPortraits;

// One portrait place.
struct ViewerPortraitSlot {
  enum EState : i32 { eSHOWN = 0, eSLIDE_IN = 1, eSLIDE_OUT = 2, eSWAP = 3, eMOVE = 4, eSTILL = 5, eHIDDEN = 6 };
  static constexpr f32 kSizes[3] = {960.0f, 720.0f, 640.0f};
  static constexpr i32 kDefaultSize = 1;

  i32 portraitId = -1;
  f32 fromX = 0.0f, fromY = 0.0f, toX = 0.0f, toY = 0.0f;
  i32 order = 0, previousOrder = 0;
  i32 state = eHIDDEN;
  i32 size = kDefaultSize;
  f32 duration = 0.0f, remaining = 0.0f;
  u32 moved = 0;  // a transition has run

  void Reset() { *this = ViewerPortraitSlot{}; }
  bool IsFree() const { return portraitId < 0; }
  bool IsMoving() const { return state >= eSLIDE_IN && state <= eSTILL; }
  // Elapsed over duration: 1 once a transition has ended, 0 before any.
  f32 Progress() const;
  void GetPoint(f32* x, f32* y) const;
  u8 Alpha() const;
  // A transition from the current point to (x, y) over `seconds`.
  void Begin(i32 newState, f32 seconds, f32 x0, f32 y0, f32 x1, f32 y1);
  // Remaining time 0 and the state the transition leaves.
  void End();
  // The order the draw list uses now (a swap takes its new one past half time).
  i32 DrawPosition() const;
};

class ViewerPortraits {
 public:
  static constexpr u32 kSlots = 10;
  static constexpr u32 kSheetId = 17224;
  static constexpr u32 kSheetSprites = 38;  // background, title plates and pictures of scenes 0-19
  static constexpr u32 kPortraitBase = 16621;
  static constexpr f32 kSlideOffset = 100.0f;

  void Reset();
  void SetScene(i16 scene) { m_scene = scene; }
  // Ids below 0 and ids already present change nothing; ten in use: not taken.
  void Register(i32 portraitId);
  // The sheet and every registered portrait into the group, then one poll;
  // false (and images-ok cleared) when that fails.
  bool LoadImages(orgl::IMemoryAllocator* allocator);
  void ReleaseImages();
  void StartFrameFade() { m_frameFade = 1.0f; }
  void Advance(f32 seconds);
  // Every transition ended at once.
  void Finish();
  bool AnyMoving() const;
  f32 GetFrameFade() const { return m_frameFade; }
  bool ImagesOk() const { return m_imagesOk != 0; }

  // The commands; an unregistered id does nothing.
  void SlideIn(i32 frames, i32 portrait, i32 side, i32 x, i32 y, i32 size);
  void SlideOut(i32 frames, i32 portrait, i32 side);
  void MoveTo(i32 frames, i32 portrait, i32 x, i32 y);
  void ChangePlaces(i32 frames, i32 a, i32 b);
  void ExchangeOrder(i32 a, i32 b);

  void Draw2D() const;

  ViewerPortraitSlot* Find(i32 portraitId);
  const ViewerPortraitSlot& GetSlot(u32 i) const { return m_slots[i]; }
  i32 GetDrawOrder(u32 i) const { return m_drawOrder[i]; }

 private:
  void RebuildDrawOrder();

  i16 m_scene = 0;
  ViewerPortraitSlot m_slots[kSlots];
  i32 m_drawOrder[kSlots];
  u32 m_imagesOk = 1;
  f32 m_frameFade = 1.0f;
  CUiResourceGroup m_images;
};

class ViewerTextPage {
 public:
  static constexpr u32 kFileBase = 17874;
  static constexpr u32 kMaxBytes = 1u << 20;
  static constexpr u32 kStrings = 100;
  static constexpr u32 kMaxLines = kStrings / 2;
  static constexpr u32 kHeaderBytes = 20;
  static constexpr i32 kFontSize = 36;
  static constexpr i32 kMaxRows = 15;
  static constexpr f32 kLeft = 120.0f, kTop = 252.0f, kLineGap = 36.0f, kLineSpacing = 12.0f;
  static constexpr i32 kWrap = 900;
  static constexpr u32 kLayer = 12;

  ViewerTextPage() { Reset(); }
  ~ViewerTextPage() { Release(); }
  ViewerTextPage(const ViewerTextPage&) = delete;
  ViewerTextPage& operator=(const ViewerTextPage&) = delete;

  void Reset();
  // File 17874 + scene with `allocator`; false (an empty list) when it is
  // missing, above 1 MB or its header does not fit.
  bool Load(u32 scene, orgl::IMemoryAllocator* allocator);
  // Takes the file's bytes (kept, freed through `allocator`).
  bool Take(void* file, u32 size, orgl::IMemoryAllocator* allocator);
  void Release();

  // Line `line` becomes the last line and fades in; the first line when the
  // page is empty. Lines outside the list are ignored.
  void ShowLine(i32 line);
  void Advance(f32 seconds);
  void EndFade() { m_fadingLine = -1, m_fade = 0.0f; }
  // Size 36, or smaller until the lines from the first one to the list's
  // end need fewer than 15 rows (never below 1).
  i32 FitFontSize() const;
  void Draw2D();

  // Line n: the second string of message n ("" outside the list).
  const char* GetLine(i32 line) const;
  i32 GetFirstLine() const { return m_firstLine; }
  i32 GetLastLine() const { return m_lastLine; }
  i32 GetLineCount() const { return m_lineCount; }
  i32 GetFadingLine() const { return m_fadingLine; }
  f32 GetFade() const { return m_fade; }
  i32 GetFontSize() const { return m_fontSize; }

 private:
  SOwnedBuffer m_buffer;
  const char* m_strings[kStrings];
  i32 m_firstLine = -1, m_lastLine = -1, m_lineCount = 0, m_fadingLine = -1;
  f32 m_fade = 0.0f;
  i32 m_fontSize = kFontSize;
};

class ViewerScript {
 public:
  static constexpr u32 kHeaderBytes = 16;
  static constexpr u32 kCommandBytes = 48;
  static constexpr u32 kStops = 10;
  static constexpr u32 kVoiceBase = 3995;

  struct SCommand {
    u32 code;
    u32 a[11];  // a1-a11 as a[0]-a[10]
  };
  static_assert(sizeof(SCommand) == kCommandBytes);

  void Reset();
  void Bind(CEventViewer* viewer, ViewerTextPage* page, ViewerPortraits* portraits, TalkVoiceRequest* voice);
  // The commands of a whole file; false (none taken) when they do not fit.
  bool Take(const u8* file, u32 size);
  // Start voice, stops, portraits.
  void Prepare();
  // True when the script is over; mode 1 runs past clear continue flags.
  bool Run(u32 mode);
  bool IsAtStop() const;
  bool IsPastLastStop() const;

  i32 GetCount() const { return m_count; }
  i16 GetIndex() const { return m_index; }
  i16 GetLastCode() const { return m_lastCode; }
  i32 GetStop(u32 i) const { return m_stops[i]; }

 private:
  void Execute(const SCommand& c);

  const SCommand* m_commands = nullptr;
  i32 m_count = 0;
  i16 m_lastCode = -1;
  i16 m_index = 0;
  i32 m_stops[kStops];
  CEventViewer* m_viewer = nullptr;
  ViewerTextPage* m_page = nullptr;
  ViewerPortraits* m_portraits = nullptr;
  TalkVoiceRequest* m_voice = nullptr;
};

class CEventViewer {
 public:
  static constexpr u32 kScriptBase = 15840;
  static constexpr u32 kScenes = 20;
  static constexpr f32 kLeadIn = 4.0f;
  static constexpr f32 kLineWait = 1.5000001f;
  static constexpr f32 kEndWait = 2.0f;
  static constexpr u32 kConfirmSound = 0;
  static constexpr u32 kSkipSound = 2;
  static constexpr u32 kMusicStopFrames = 60;
  static constexpr u32 kPortraitLayer = 7;

  CEventViewer(orgl::IMemoryAllocator* allocator, IViewerSounds* sounds, ITalkVoicePlayer* voice);
  ~CEventViewer();
  CEventViewer(const CEventViewer&) = delete;
  CEventViewer& operator=(const CEventViewer&) = delete;

  // The singleton on the main heap (tag 45) when absent; true when it exists.
  [[nodiscard]] static bool Create(IViewerSounds* sounds, ITalkVoicePlayer* voice);
  static void Destroy();
  static CEventViewer* Get() { return s_instance; }

  void Init();
  // False without a script; the viewer then runs an empty one.
  [[nodiscard]] bool Load(u32 scene);
  void Update(f32 seconds);
  void Draw2D();
  bool IsWaitingForInput() const;
  void Advance();
  void Skip();
  void StartFade() { m_portraits.StartFrameFade(); }
  void ReleaseResources();
  void Unload();

  // ---- what the script sets
  void RequestVoice(i32 id);
  void SetContinue(bool on) { m_continue = on ? 1 : 0; }
  void SetDone() { m_done = 1; }
  void SetStartVoice(i32 id) { m_startVoice = id; }
  void SetWait(f32 seconds) { m_waitTimer = seconds; }
  void MarkLine() { m_lineWait = 1, m_lineNew = 1, m_continue = 1; }

  // ---- state
  u32 GetScene() const { return m_scene; }
  bool IsDone() const { return m_done != 0; }
  bool IsSkipped() const { return m_skip != 0; }
  bool IsStarted() const { return m_started != 0; }
  bool IsContinue() const { return m_continue != 0; }
  bool IsLineNew() const { return m_lineNew != 0; }
  bool IsLineWait() const { return m_lineWait != 0; }
  f32 GetWaitTimer() const { return m_waitTimer; }
  i32 GetStartVoice() const { return m_startVoice; }
  const ViewerScript& GetScript() const { return m_script; }
  const ViewerTextPage& GetTextPage() const { return m_page; }
  ViewerTextPage& GetTextPage() { return m_page; }
  const ViewerPortraits& GetPortraits() const { return m_portraits; }
  TalkVoiceRequest& GetVoice() { return m_voice; }

 private:
  bool VoiceOrMoves() const;
  void ReleaseScriptFile();

  static CEventViewer* s_instance;

  orgl::IMemoryAllocator* m_allocator;
  orgl::IMemoryAllocator* m_fileAllocator = nullptr;
  IViewerSounds* m_sounds;
  void* m_scriptFile = nullptr;
  ViewerScript m_script;
  ViewerTextPage m_page;
  ViewerPortraits m_portraits;
  TalkVoiceRequest m_voice;
  u16 m_scene = 0;
  u32 m_continue = 0;
  u32 m_done = 0;
  u32 m_skip = 0;
  u32 m_fast = 0;
  u32 m_lineWait = 0;
  u32 m_started = 0;
  u32 m_lineNew = 0;
  f32 m_waitTimer = 0.0f;
  i32 m_startVoice = TalkVoiceRequest::kNoVoice;
};
