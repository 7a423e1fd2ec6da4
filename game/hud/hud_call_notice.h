#pragma once
// CSupportCallNotice: the notice of a support call (one of 170 call ids).
// Starting a call plays its cut-in (an action camera on a linked copy of the
// player's force leader) and shows a framed notice at the upper left with
// the call's name, a bar of its remaining time, turning rings and the
// player's call points as stones; further calls wait in a queue of four.
// Nothing counts or draws while the cut-in runs. Frames.
#include "game/hud/hud_common.h"

class CTipPanel;

class CSupportCallNotice {
 public:
  static constexpr u32 kCalls = 170;
  static constexpr u32 kQueue = 4;
  static constexpr f32 kEndFlash = 300.0f, kSpin = 180.0f;
  static constexpr u32 kDurationWord = 61, kCostWord = 62;
  static constexpr u32 kPointsPerStone = 1000, kMaxStones = 6;  // a stone is one order
  static constexpr u32 kSeStart = 38, kTipOnStart = 35;
  static constexpr u32 kNameBytes = 256;

  // `tips`: the panel asked for the call's tip (null: none).
  explicit CSupportCallNotice(CTipPanel* tips = nullptr) : m_tips(tips) {}
  virtual ~CSupportCallNotice() = default;

  [[nodiscard]] bool Init();
  // False for ids of 170 or more, for an id already waiting and when the
  // queue is full; an idle notice starts the call at once.
  bool Request(u32 call);
  void Start(u32 call);
  // The next waiting call, or idle.
  void Advance();
  // The player used the call: the next waiting call, else the end flash.
  void End();
  // Whether a call is on show.
  bool Update(f32 frames);
  void Draw(u32 layer);

  // The call's duration in frames.
  static f32 Duration();
  // The frame pulse's period for the time left.
  f32 PulsePeriod() const;
  // The call's name, cut before a character that does not fit.
  static void CopyName(u32 call, char* out, u32 size);
  // The call's name fitted into two lines of 300 pixels: its size.
  static f32 FitName(const char* name, f32* width, f32* height);

  i32 callId = -1;
  u32 active = 0;
  u32 ending = 0;
  u32 queued = 0;
  f32 timeLeft = 0.0f;
  f32 endTime = 0.0f;
  f32 pulseTime = 0.0f;
  f32 spinTime = 0.0f;
  i32 queue[kQueue] = {-1, -1, -1, -1};

 private:
  void ClearShow();
  CTipPanel* m_tips;
};

// The exploration state's frame of the two (flow state 46): both stepped in
// frames; pad bit 0x100 pressed uses the call on show unless it is ending.
// Either may be null.
constexpr u32 kPadUseCall = 0x100;
void FieldHudStep(CTipPanel* tips, CSupportCallNotice* calls, f32 frames, u32 padPressed);
