#pragma once
// The in-battle talk: up to 16 lines shown one after another in the battle
// HUD's notice window with the speaker's name, voice and expression, paged
// by the player or run in fast mode; a talk camera that blends toward a
// point and back; beside it the place labels and the battle music restart.
// Main thread only.
//
// The HUD's notice window, the caption bar, the pad, voices, the battle
// flags and the cameras come through ITalkServices.
#include "engine/core/maths.h"
#include "platform/types.h"
#include "game/battle/state/battle_flags.h"

constexpr u32 kTalkLines = 16;
constexpr u32 kTalkTextBytes = 512;
constexpr i32 kTalkLastNamedPerson = 1933;
constexpr u32 kCaptionTalk = 129;
constexpr u32 kCaptionNone = 303;

struct S_TALK_LINE {
  char text[kTalkTextBytes];
  i32 person;
  i32 value;
  i32 voice;       // -1 none
  i32 slot;        // speaking character's slot, -1 none
  i32 expression;  // 0 or below: none
  u32 timerFlag;   // starts the speaker's window timer
};

class ITalkServices {
 public:
  virtual ~ITalkServices() = default;
  // The HUD's notice window (CNoticeLayout).
  virtual bool HasWindow() = 0;
  virtual u32 GetWindowState() = 0;  // 1 open, 3 closed
  virtual void PlaceWindow(f32 fadeSeconds, i32 x, i32 y, i32 width, i32 height, u32 valueA, u32 valueB) = 0;
  virtual void SetWindowText(const char* text, const char* name, i32 person, i32 value) = 0;
  virtual void SetWindowTalkFlag() = 0;
  virtual void OpenWindow() = 0;
  virtual void CloseWindow() = 0;
  virtual void ClearWindowTexts() = 0;
  virtual void FinishWindowTalk() = 0;
  virtual void StepWindow(f32 revealStep) = 0;
  virtual bool IsRevealing() = 0;
  virtual void ResetReveal() = 0;
  virtual void SetWindowSpeed(u32 speed) = 0;
  // Neither closed nor idle (the window shows).
  virtual bool IsWindowOpen() = 0;
  virtual void DrawWindow(u32 layer) = 0;
  // The caption bar.
  virtual bool IsCaptionHidden() = 0;
  virtual void StepCaption(f32 step) = 0;
  virtual u32 GetCaptionMessage() = 0;
  virtual void SetCaptionMessage(u32 id) = 0;
  virtual void DrawCaption(u32 layer) = 0;
  // Pad 0's pressed buttons this frame.
  virtual bool ConfirmPressed() = 0;
  virtual bool CancelPressed() = 0;
  virtual void PlaySe(u32 id) = 0;
  virtual void CancelVoice() = 0;
  virtual void PlayVoice(u32 id, f32 level) = 0;
  virtual void ExpireIdleWindowTimers() = 0;
  virtual void StartWindowTimer(i32 slot) = 0;
  virtual void ClearHudTalkWord() = 0;
  virtual void SetExpression(i32 slot, i32 expression) = 0;
  virtual void GetPersonName(i32 person, char* out, u32 outSize) = 0;
  virtual u64 GetBattleFlags() = 0;
  virtual void SetBattleFlags(u64 flags) = 0;
  virtual f32 GetCoolDownSeconds() = 0;  // battle setting word 87
  // Cameras: the talk camera's first set-up, its eye and target, and the
  // camera in use of the current player (or of player slot 0).
  virtual void SetUpTalkCamera() = 0;
  virtual void SetTalkCamera(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target) = 0;
  virtual void GetTalkCamera(orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) = 0;
  virtual void GetPlayerCamera(bool slot0, orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) = 0;
};

class CBattleTalk {
 public:
  enum : u32 { kCameraOff = 0, kCameraIn = 1, kCameraOut = 2, kCameraHeld = 3 };
  static constexpr u32 kDrawLayer = 7;

  explicit CBattleTalk(ITalkServices* services);
  [[nodiscard]] bool Init();
  // Ignored when 16 lines are queued. The text is copied bounded (511 bytes).
  void AddLine(i32 person, i32 value, const char* text, i32 voice, i32 slot, i32 expression, u32 timerFlag);
  void Start();
  void Update(f32 step);
  void End();
  // The notice window on layer 7 and, while it shows, the caption bar.
  void Draw();
  u32 StartCamera(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& point, f32 duration);
  u32 EndCamera(f32 duration);
  void UpdateCamera(f32 step);

  i32 GetLineCount() const { return m_lineCount; }
  i32 GetCurrentLine() const { return m_currentLine; }
  const S_TALK_LINE& GetLine(u32 i) const { return m_lines[i]; }
  bool IsActive() const { return m_active != 0; }
  bool IsFastMode() const { return m_fastMode != 0; }
  u32 GetCameraState() const { return m_cameraState; }
  f32 GetCoolDown() const { return m_coolDown; }

 private:
  void ShowNextLine();
  // The next line, or the window closed after the last one.
  void Advance();
  void ToggleFastMode();
  void FastModeStep();
  void ClearLines();

  ITalkServices* m_s;
  S_TALK_LINE m_lines[kTalkLines];
  i32 m_lineCount = 0;
  i32 m_currentLine = 0;
  u32 m_active = 0;
  u32 m_cameraState = kCameraOff;
  orgl::S_FLOAT_VECTOR4 m_cameraEye{0, 0, 0, 1}, m_cameraPoint{0, 0, 0, 1};
  f32 m_blendDuration = 0.0f, m_blendTime = 0.0f;
  u32 m_cameraOn = 0;
  u32 m_fastMode = 0;
  f32 m_coolDown = 0.0f;
};

// Place labels: a position and its text.
struct S_PLACE_LABEL {
  orgl::S_FLOAT_VECTOR4 position;
  const char* text;
};
class IPlaceLabelPrinter {
 public:
  virtual ~IPlaceLabelPrinter() = default;
  virtual f32 MeasureWidth(const char* text, f32 size) = 0;
  // Horizontal size, x, y and depth on the 1920 x 1080 screen.
  virtual void Print(const char* text, f32 hsize, f32 x, f32 y, f32 depth) = 0;
};
// Up to four labels seen from `eye` through `viewProjection`; labels
// farther than `distanceHundreds` x 100 are skipped. Returns the count drawn.
u32 DrawPlaceLabels(const S_PLACE_LABEL* labels, u32 count, const orgl::S_FLOAT_VECTOR4& eye,
                    const orgl::S_FLOAT_MATRIX44& viewProjection, u32 distanceHundreds, IPlaceLabelPrinter* printer);

// The battle's stored music (track x 10 + variant, -1 none): with `force`
// it plays again as stored; otherwise variant 1 of its track, only when the
// track's progress byte is above 1. True when something was played.
using PlayBgmFn = void (*)(u32 track, u32 variant, bool fromStart);
bool RestartBattleBgm(bool force, i32 musicCode, const u8* progress, u32 progressSize, PlayBgmFn play);
