/*
 * Drives the real talk, label and music code against small fakes and checks what reaches them. The
 * fake services hold the window, text, flags and camera as plain fields; a test sets them between
 * updates to play the part of the pad or the HUD, and reads them back afterwards. The closed
 * window state is set by hand, so the test decides when a talk ends. The music test records into a
 * global that is cleared before each case.
 */
#include "game/render/battle_talk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FakeTalkServices : ITalkServices {
  u32 windowState = 1;
  std::string text, name;
  u32 opens = 0, closes = 0, speed = 0;
  f32 revealLeft = 0.0f;  // units of text still to reveal
  f32 lastReveal = 0.0f;
  f32 lineLength = 10.0f;
  u32 caption = 0;
  bool confirm = false, cancel = false;
  std::vector<u32> se;
  std::vector<u32> voices;
  std::vector<u32> draws;  // window: the layer; caption: 100 + the layer
  u64 flags = 0;
  u32 cameraSetUps = 0;
  orgl::S_FLOAT_VECTOR4 talkEye{0, 0, 0, 1}, talkTarget{0, 0, 0, 1};

  bool HasWindow() override { return true; }
  u32 GetWindowState() override { return windowState; }
  void PlaceWindow(f32, i32, i32, i32, i32, u32, u32) override {}
  // A new line starts fully hidden again, which is what makes the next confirm complete it rather
  // than page on.
  void SetWindowText(const char* t, const char* n, i32, i32) override {
    text = t;
    name = n;
    revealLeft = lineLength;
  }
  void SetWindowTalkFlag() override {}
  void OpenWindow() override { ++opens; }
  void CloseWindow() override {
    ++closes;
    // Closing, not yet closed: Update takes no input in state 2, and the talk ends once a test
    // sets 3.
    windowState = 2;
  }
  void ClearWindowTexts() override {}
  void FinishWindowTalk() override {}
  void StepWindow(f32 reveal) override {
    lastReveal = reveal;
    revealLeft = std::max(revealLeft - reveal, 0.0f);
  }
  bool IsRevealing() override { return revealLeft > 0.0f; }
  void ResetReveal() override { revealLeft = 0.0f; }
  void SetWindowSpeed(u32 s) override { speed = s; }
  bool IsWindowOpen() override { return windowState < 3; }
  void DrawWindow(u32 layer) override { draws.push_back(layer); }
  void DrawCaption(u32 layer) override { draws.push_back(100 + layer); }
  bool IsCaptionHidden() override { return false; }
  void StepCaption(f32) override {}
  u32 GetCaptionMessage() override { return caption; }
  void SetCaptionMessage(u32 id) override { caption = id; }
  bool ConfirmPressed() override { return confirm; }
  bool CancelPressed() override { return cancel; }
  void PlaySe(u32 id) override { se.push_back(id); }
  void CancelVoice() override {}
  void PlayVoice(u32 id, f32) override { voices.push_back(id); }
  void ExpireIdleWindowTimers() override {}
  void StartWindowTimer(i32) override {}
  void ClearHudTalkWord() override {}
  void SetExpression(i32, i32) override {}
  void GetPersonName(i32 person, char* out, u32 size) override { snprintf(out, size, "P%d", person); }
  u64 GetBattleFlags() override { return flags; }
  void SetBattleFlags(u64 f) override { flags = f; }
  f32 GetCoolDownSeconds() override { return 2.0f; }
  void SetUpTalkCamera() override { ++cameraSetUps; }
  void SetTalkCamera(const orgl::S_FLOAT_VECTOR4& e, const orgl::S_FLOAT_VECTOR4& t) override {
    talkEye = e;
    talkTarget = t;
  }
  void GetTalkCamera(orgl::S_FLOAT_VECTOR4* e, orgl::S_FLOAT_VECTOR4* t) override {
    *e = talkEye;
    *t = talkTarget;
  }
  // Gives the same view for both slot choices. It sits at the origin, so a blend toward an eye at
  // x = 10 has x strictly between 0 and 10 on the way.
  void GetPlayerCamera(bool, orgl::S_FLOAT_VECTOR4* e, orgl::S_FLOAT_VECTOR4* t) override {
    *e = {0, 0, 0, 1};
    *t = {0, 0, 100, 1};
  }
};

// The temporary string lives until AddLine returns, which is enough because the text is copied.
// The person number is the line's index, so the fake names follow it.
void AddLines(CBattleTalk& talk, u32 n) {
  for (u32 i = 0; i < n; ++i) talk.AddLine(static_cast<i32>(i), 0, ("line " + std::to_string(i)).c_str(), 7, 0, 0, 0);
}

TEST(BattleTalk, SeventeenthLineIsIgnoredAndTextIsBounded) {
  FakeTalkServices s;
  CBattleTalk talk(&s);
  ASSERT_TRUE(talk.Init());
  AddLines(talk, 17);
  EXPECT_EQ(talk.GetLineCount(), 16);
  EXPECT_STREQ(talk.GetLine(15).text, "line 15");

  CBattleTalk other(&s);
  const std::string longText(2000, 'x');
  other.AddLine(1, 0, longText.c_str(), -1, -1, 0, 0);
  EXPECT_EQ(std::string(other.GetLine(0).text).size(), 511u);
}

TEST(BattleTalk, ConfirmWhileRevealingShowsTheWholeText) {
  FakeTalkServices s;
  CBattleTalk talk(&s);
  AddLines(talk, 2);
  talk.Start();
  EXPECT_TRUE(s.flags & eBF_TALKING);
  EXPECT_EQ(s.text, "line 0");
  EXPECT_EQ(s.name, "P0");
  s.confirm = true;
  // One unit is revealed and nine remain, so the press completes the text and no page is turned.
  talk.Update(1.0f);
  EXPECT_EQ(s.text, "line 0");
  EXPECT_FALSE(s.IsRevealing());
  talk.Update(1.0f);
  EXPECT_EQ(s.text, "line 1");
  EXPECT_EQ(s.se, std::vector<u32>{0});
  s.revealLeft = 0.0f;
  talk.Update(1.0f);  // after the last line the window closes
  EXPECT_EQ(s.closes, 1u);
  EXPECT_EQ(s.se.back(), 2u);
  s.confirm = false;
  s.windowState = 3;
  // The talk ends after this update's cool-down step, so the full two seconds are still ahead.
  talk.Update(1.0f);
  EXPECT_FALSE(talk.IsActive());
  EXPECT_EQ(s.caption, kCaptionNone);
  EXPECT_FALSE(s.flags & eBF_TALKING);
  EXPECT_TRUE(s.flags & eBF_TALK_COOL_DOWN);
  // Two seconds of cool-down (a float crumb may take one update more) clear bit 53.
  for (u32 i = 0; i < 118; ++i) talk.Update(1.0f);
  EXPECT_TRUE(s.flags & eBF_TALK_COOL_DOWN);
  talk.Update(1.0f);
  talk.Update(1.0f);
  talk.Update(1.0f);
  EXPECT_FALSE(s.flags & eBF_TALK_COOL_DOWN);
}

TEST(BattleTalk, FastModeRevealsTenTimesFasterAndAdvancesOnCompletion) {
  FakeTalkServices s;
  CBattleTalk talk(&s);
  AddLines(talk, 3);
  talk.Start();
  s.cancel = true;
  talk.Update(1.0f);
  // Another update with cancel down would toggle the mode off again.
  s.cancel = false;
  ASSERT_TRUE(talk.IsFastMode());
  EXPECT_EQ(s.speed, 2u);
  EXPECT_EQ(s.caption, kCaptionTalk);
  talk.Update(1.0f);
  EXPECT_FLOAT_EQ(s.lastReveal, 10.0f);
  // The text of 10 units is complete after one fast update: the next line follows.
  EXPECT_EQ(s.text, "line 1");
}

TEST(BattleTalk, PersonPastTheLastNamedHasNoName) {
  FakeTalkServices s;
  CBattleTalk talk(&s);
  // 1934 is one past the last named person, so no name is asked for; voice -1 keeps the voice list
  // empty.
  talk.AddLine(1934, 0, "hello", -1, -1, 0, 0);
  talk.Start();
  EXPECT_EQ(s.name, "");
  EXPECT_TRUE(s.voices.empty());
}

TEST(BattleTalk, TalkCameraStatesAndBlend) {
  FakeTalkServices s;
  CBattleTalk talk(&s);
  const orgl::S_FLOAT_VECTOR4 eye{10, 0, 0, 1}, point{10, 0, 100, 1};
  // Zero duration skips the blend but still spends the one set-up, so the second start adds none.
  EXPECT_EQ(talk.StartCamera(eye, point, 0.0f), CBattleTalk::kCameraOff);
  EXPECT_EQ(s.cameraSetUps, 1u);
  EXPECT_EQ(talk.StartCamera(eye, point, 30.0f), CBattleTalk::kCameraIn);
  EXPECT_EQ(s.cameraSetUps, 1u);
  // Each update adds one sixtieth to a blend of 30, so 29 of them leave it at 29/30 and the next
  // one finishes it.
  for (u32 i = 0; i < 29; ++i) talk.UpdateCamera(1.0f / 60.0f);
  EXPECT_EQ(talk.GetCameraState(), CBattleTalk::kCameraIn);
  EXPECT_GT(s.talkEye.x, 0.0f);
  EXPECT_LT(s.talkEye.x, 10.0f);
  talk.UpdateCamera(1.0f / 60.0f);
  EXPECT_EQ(talk.GetCameraState(), CBattleTalk::kCameraHeld);
  EXPECT_NEAR(s.talkEye.x, 10.0f, 1e-4f);
  EXPECT_EQ(talk.EndCamera(10.0f), CBattleTalk::kCameraOut);
  for (u32 i = 0; i < 10; ++i) talk.UpdateCamera(1.0f / 60.0f);
  EXPECT_EQ(talk.GetCameraState(), CBattleTalk::kCameraOff);
  EXPECT_NEAR(s.talkEye.x, 10.0f, 1e-4f);  // the ending update shows the stored origin
}

struct FakePrinter : IPlaceLabelPrinter {
  f32 width = 100.0f;
  std::vector<f32> sizes, xs;
  f32 MeasureWidth(const char*, f32) override { return width; }
  void Print(const char*, f32 hsize, f32 x, f32, f32) override {
    sizes.push_back(hsize);
    xs.push_back(x);
  }
};

TEST(PlaceLabels, DistanceLimitAndSqueeze) {
  // An orthographic-like projection: x / 10000, y / 10000, depth 0.5.
  orgl::S_FLOAT_MATRIX44 vp = {{{1e-4f, 0, 0, 0}, {0, 1e-4f, 0, 0}, {0, 0, 0, 0}, {0, 0, 0.5f, 1}}};
  // The eye height matches the 250 added to each label, so the distance runs along z alone: 5000
  // sits exactly on the limit of 50 x 100 and is drawn, 5010 is not.
  const orgl::S_FLOAT_VECTOR4 eye{0, 250, 0, 1};
  const S_PLACE_LABEL labels[] = {{{0, 0, 5000, 1}, "near"}, {{0, 0, 5010, 1}, "far"}};
  FakePrinter printer;
  EXPECT_EQ(DrawPlaceLabels(labels, 2, eye, vp, 50, &printer), 1u);
  EXPECT_EQ(printer.sizes[0], 24.0f);
  printer.width = 384.0f;
  EXPECT_EQ(DrawPlaceLabels(labels, 1, eye, vp, 50, &printer), 1u);
  EXPECT_FLOAT_EQ(printer.sizes[1] / 24.0f * 384.0f, 192.0f);
}

// PlayBgmFn is a plain function pointer and cannot carry captured state, so the record lives
// outside the test.
std::vector<u32> g_played;
void RecordBgm(u32 track, u32 variant, bool fromStart) {
  g_played = {track, variant, fromStart ? 1u : 0u};
}

TEST(RestartBattleBgm, ForceOrProgressAboveOne) {
  u8 progress[129] = {};
  // Track 5 is above the threshold and track 6 exactly on it, so code 63 plays when forced, as
  // variant 3, and is refused otherwise; code 53 plays unforced, but as variant 1.
  progress[5] = 2;
  progress[6] = 1;
  struct Case {
    bool force;
    i32 code;
    bool played;
    u32 variant;
  } cases[] = {{true, 63, true, 3}, {false, 53, true, 1}, {false, 63, false, 0}, {false, -1, false, 0},
               {true, -1, false, 0}};
  for (const Case& c : cases) {
    g_played.clear();
    EXPECT_EQ(RestartBattleBgm(c.force, c.code, progress, sizeof(progress), RecordBgm), c.played) << c.code;
    if (c.played) {
      ASSERT_EQ(g_played.size(), 3u);
      EXPECT_EQ(g_played[1], c.variant);
      EXPECT_EQ(g_played[2], 0u);
    }
  }
}

}  // namespace

namespace {

TEST(BattleTalkDraw, TheWindowDrawsOnLayerSevenAndTheCaptionOnlyWhileItShows) {
  FakeTalkServices s;
  CBattleTalk talk(&s);
  // No Start is needed, since Draw asks for a window and not for an active talk.
  s.windowState = 1;
  talk.Draw();
  EXPECT_EQ(s.draws, (std::vector<u32>{7, 107}));
  s.draws.clear();
  s.windowState = 3;
  talk.Draw();
  EXPECT_EQ(s.draws, (std::vector<u32>{7}));
}

}  // namespace
