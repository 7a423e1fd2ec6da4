#pragma once
// The framed text boxes that pop up over menus, event scenes and mini-game
// screens, one family over CMenuObject (slide kind 4: what shows is
// governed by the box's own text state and fade):
//
//   CMenuFadePanel   the fade alone (text state, fade timer, open and close
//                    modes, box rectangle); owners read its state and alpha
//   CMenuTextBox     + a UTF-8 text with mark-up and the typewriter reveal
//   CMenuTextBoxEx   + up to 32 pages stepped through one by one
//   CMenuMessageBox  centred, sized to its text, closed with decide
//   CMenuPromptBox   yes/no: left and right choose, decide or cancel close
//
// Text states: idle -> Open -> fading in -> shown -> Close -> fading out ->
// closed (the closed flag set in that step) -> the owner stops or reopens
// it. Open and close mode 3 skip the fades. The base state only matters for
// hidden versus not: boxes never hide themselves. dt is the frame factor;
// the fades count seconds (dt / 60). Main thread only.
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_object.h"

class CMenuFadePanel : public CMenuObject {
 public:
  enum : u32 { kFadingIn = 0, kShown = 1, kFadingOut = 2, kClosed = 3, kIdle = 4 };
  // How the box enters and leaves.
  enum : u32 { kZoom = 0, kFromLeft = 1, kFromRight = 2, kAtOnce = 3 };

  CMenuFadePanel() { slideKind = kSlideNone; }

  // Fade, then shown or closed once it ends; the reveal advances. 0.
  u32 Update(f32 dt) override;
  // The frame while the text state is neither closed nor idle.
  void Draw(u32 layer) override;
  // Fading in from alpha 0 (shown at once in mode 3).
  void Open() override;
  // Fading out from full alpha (closed at once in mode 3); nothing while
  // fading out, closed or idle.
  void Close() override;
  // Fades out from the current timer (closed at once in mode 3).
  void BeginFadeOut();
  // 255 at the full duration, 0 at 0, else trunc(timer / duration x 255);
  // also kept in fadeAlpha.
  virtual u8 GetFadeAlpha();
  virtual void AdvanceReveal(f32) {}
  virtual void DrawFrame(u32) {}
  virtual void OnOpen() {}
  virtual void OnClose() {}

  // Text state idle, fade timer 0.
  void Stop();
  void SetRect(i32 x, i32 y, i32 w, i32 h);
  // The frame's rectangle this step (zoom, slide or at rest); true while a
  // fade animates it. Closed or idle: the outputs are left as they are.
  bool GetBoxRect(f32* x, f32* y, f32* w, f32* h) const;
  // Neither closed nor idle.
  bool IsBoxVisible() const { return textState != kClosed && textState != kIdle; }

  i32 boxX = 660, boxY = 405, boxW = 660, boxH = 324;
  u32 textState = kIdle;
  f32 fadeDuration = 0.15f;  // seconds
  f32 fadeTimer = 0.0f;      // 0 out, fadeDuration fully in
  u32 openMode = kZoom;
  u32 closeMode = kZoom;
  u8 fadeAlpha = 0;
  u32 closedFlag = 0;  // 1 only in the step the fade-out ended

 private:
  // True while a fade runs.
  bool StepFade(f32 seconds);
};

class CMenuTextBox : public CMenuFadePanel {
 public:
  static constexpr u32 kTextBytes = 512;

  // The frame; the text once shown; the printer's style reset.
  void Draw(u32 layer) override;
  // One character each secondsPerChar while the typewriter runs.
  void AdvanceReveal(f32 seconds) override;
  // Frame 88 at the box rectangle moved by the slide offsets.
  void DrawFrame(u32 layer) override;
  // Step (the base transition, then Update), then GetFadeAlpha.
  virtual void StepBox(f32 dt);
  virtual void DrawIfActive(u32 layer);
  // Empty text, no text area.
  virtual void Clear();
  // Sizes the box about the text and centres it on the screen.
  virtual void FitToText(const char* text);
  // The text at the margins (alignment 0) or centred in the text area (2);
  // nothing for other alignments.
  virtual void DrawText(u32 layer);
  virtual void DrawDecoration(u32) {}

  // At most 511 bytes, cut on a character boundary; `fit` sizes the box.
  // With the typewriter on, the reveal restarts.
  void SetText(const char* text, u32 fit);
  void SetMargins(i32 x, i32 y);
  // The whole text shows.
  void ResetReveal();
  bool IsRevealing() const { return revealedCount != -1; }
  const char* GetText() const { return text; }

  char text[kTextBytes] = {};
  i32 marginX = 108, marginY = 84;
  i32 colourIndex = 1;
  i32 size = 30, lineHeight = 30;
  f32 lineSpacing = 18.0f;
  i32 textAreaW = 0, textAreaH = 0;
  u32 alignment = 0;       // 0 left at the margins, 2 centred in the text area
  i32 revealedCount = -1;  // characters the typewriter shows; -1 all
  f32 revealTimer = -1.0f;  // seconds since the last character; < 0 no reveal
  u32 typewriter = 0;
  f32 secondsPerChar = 0.02f;
  i32 wrapWidth = 960;

 protected:
  // Box height = text height + 84 + `extra` (at least 244).
  void FitWithExtra(const char* text, i32 extra);
  void RestartReveal();
};

class CMenuTextBoxEx : public CMenuTextBox {
 public:
  static constexpr u32 kPageCount = 32;

  void Clear() override;
  // False on the last page; else the next page shows (cursor sound).
  virtual bool NextPage();
  virtual bool IsLastPage() const { return pageCount - 1 <= currentPage; }
  // A page at the end; nothing when 32 are held or the text has 512 bytes
  // or more. The first page also becomes the shown text.
  void AddText(const char* text, u32 fit);

  char pages[kPageCount][kTextBytes] = {};
  i32 currentPage = 0;
  i32 pageCount = 0;
};

class CMenuMessageBox : public CMenuTextBox {
 public:
  // Not Init-ed; release with CMenuObject::Delete. Null when the allocator
  // refuses.
  [[nodiscard]] static CMenuMessageBox* Create(orgl::IMemoryAllocator* allocator);

  // Blinks; once shown, decide (after one step without input) closes it.
  void StepBox(f32 dt) override;
  void FitToText(const char* text) override;
  // The page cursor at the bottom-right corner.
  void DrawDecoration(u32 layer) override;

  i32 pad = 0;  // the player whose decide closes it
  u32 inputLock = 1;
  f32 blinkTimer = 0.0f;
  u32 blinkFlag = 0;
};

class CMenuPromptBox : public CMenuTextBox {
 public:
  explicit CMenuPromptBox(u32 firstAnswer = 1) : answer(firstAnswer) {}
  // With answer 1; not Init-ed; release with CMenuObject::Delete.
  [[nodiscard]] static CMenuPromptBox* Create(orgl::IMemoryAllocator* allocator);

  // Frame 88 at the box rectangle, no slide.
  void DrawFrame(u32 layer) override;
  // Answer 1, the glow pulse restarted.
  void OnOpen() override;
  // Decide keeps the choice, cancel answers 1, left and right choose; the
  // cursor turns and the glow pulses.
  void StepBox(f32 dt) override;
  // Line spacing 3, no text area (the text stays).
  void Clear() override;
  void FitToText(const char* text) override;
  // The two option plates with the turning cursor.
  void DrawDecoration(u32 layer) override;
  // Fading or shown; closed with an answer of 0 or 1.
  virtual bool IsActive() const;

  i32 pad = 0;
  u32 answer;  // 0 first option, 1 second
  f32 cursorAngle = 0.0f;
  u32 inputLock = 1;
  CBlinkPulse pulse;
};
