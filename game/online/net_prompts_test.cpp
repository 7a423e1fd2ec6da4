// The connect prompts: closing, the retry prompt and how answers are read.
#include "game/online/net_prompts.h"
#include "game/online/net_test_support.h"

namespace {

class NetPromptsTest : public net_test::NetLayerTest {
 protected:
  // Records the sounds, so that a test can count how often the retry prompt was opened.
  struct Ui final : INetUi {
    void DrawDim(u8, u32) override {}
    void PlaySe(u32 id) override { sounds.push_back(id); }
    std::vector<u32> sounds;
  };
  void SetUp() override {
    NetLayerTest::SetUp();
    g_pNetUi = &ui;
  }
  void TearDown() override {
    // The pointer refers to a member of this fixture, so it is cleared before the fixture goes
    // away.
    g_pNetUi = nullptr;
    NetLayerTest::TearDown();
  }
  // Steps until the box is fully shown.
  void Show(CNetDialog& d) {
    // These are full updates, so the flags and the retry logic advance along with the fade.
    for (int i = 0; i < 20; ++i) d.Update(1.0f);
  }
  Ui ui;
};

TEST_F(NetPromptsTest, CloseAllLeavesTheSetIdleAndNotBusy) {
  CNetDialog d;
  d.GetBox(CNetDialog::kText).Open();
  d.GetBox(CNetDialog::kPromptB).Open();
  EXPECT_TRUE(d.IsBusy());
  EXPECT_EQ(d.CloseAll(), 1u);
  EXPECT_TRUE(d.IsIdle());
  EXPECT_FALSE(d.IsBusy());
  // Covers the boxes that were not opened as well, since CloseAll stops them all.
  for (u32 b = 0; b < CNetDialog::kBoxCount; ++b)
    EXPECT_EQ(d.GetBox(static_cast<CNetDialog::Box>(b)).GetTextState(), kNetBoxIdle);
  // Reset also stops the boxes but leaves the idle bit clear, which is how it differs from
  // CloseAll.
  d.Reset();
  EXPECT_EQ(d.flags, 0u);
}

TEST_F(NetPromptsTest, DecliningTheRetryPromptSetsBits1And2) {
  net_test::NetTexts texts;
  CNetDialog d;
  d.flags = kNetPromptRetryWanted;
  d.Update(1.0f);
  CNetStateBox& retry = d.GetStateBox(CNetDialog::kPromptC);
  // Update steps the boxes before it opens the prompt, so the new prompt has not been stepped yet
  // and is still fading in.
  EXPECT_EQ(retry.GetTextState(), kNetBoxFadingIn);
  EXPECT_STREQ(retry.GetText(), "T36");
  EXPECT_EQ(retry.GetAnswer(), 1u);  // the cursor on the second choice
  EXPECT_EQ(ui.sounds, (std::vector<u32>{17}));
  EXPECT_TRUE(d.IsBusy());
  EXPECT_FALSE(d.IsIdle());
  Show(d);
  retry.Answer(1);
  // A single update must read the answer, stop the prompt and set the idle bit.
  d.Update(1.0f);
  EXPECT_EQ(d.flags & (kNetPromptDeclined | kNetPromptIdle), kNetPromptDeclined | kNetPromptIdle);
  EXPECT_FALSE(retry.IsActive());  // stopped in the same update
  d.Update(1.0f);
  EXPECT_EQ(ui.sounds.size(), 1u);  // declined: not asked again
}

// The wanted bit stays set after the answer, so the retry bit alone has to keep the prompt from
// opening again. The sound count of 1 shows that it did.
TEST_F(NetPromptsTest, AcceptingTheRetryPromptSetsBit3AndNoPromptOpensAgain) {
  CNetDialog d;
  d.flags = kNetPromptRetryWanted;
  d.Update(1.0f);
  Show(d);
  d.GetStateBox(CNetDialog::kPromptC).Answer(0);
  d.Update(1.0f);
  EXPECT_TRUE(d.flags & kNetPromptRetry);
  EXPECT_FALSE(d.flags & kNetPromptDeclined);
  EXPECT_TRUE(d.IsIdle());
  for (int i = 0; i < 5; ++i) d.Update(1.0f);
  EXPECT_EQ(ui.sounds.size(), 1u);
  EXPECT_EQ(d.GetBox(CNetDialog::kPromptC).GetTextState(), kNetBoxIdle);
}

TEST_F(NetPromptsTest, PromptAnswersSetTheirFlags) {
  struct Case {
    CNetDialog::Box box;
    u32 answer;
    u32 flags;
  };
  // Choice 1 declines in A and B, choice 0 in D. Prompt C has its own tests above.
  const Case cases[] = {
      {CNetDialog::kPromptA, 0, 0}, {CNetDialog::kPromptA, 1, kNetPromptDeclined},
      {CNetDialog::kPromptB, 1, kNetPromptDeclined}, {CNetDialog::kPromptD, 0, kNetPromptDeclined},
      {CNetDialog::kPromptD, 1, 0},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, because the flag bits add up and would carry over into the next
    // one.
    CNetDialog d;
    d.GetBox(c.box).Open();
    d.GetStateBox(c.box).Answer(c.answer);
    d.Update(1.0f);
    // The idle bit is expected every time: the prompt is stopped before the same update works out
    // that bit.
    EXPECT_EQ(d.flags, c.flags | kNetPromptIdle) << c.box << " " << c.answer;
    EXPECT_FALSE(d.GetBox(c.box).IsActive());
  }
}

TEST_F(NetPromptsTest, AMessageBoxAcknowledgedSetsBit1) {
  CNetDialog d;
  INetBox& f = d.GetBox(CNetDialog::kMessageF);
  f.Open();
  Show(d);
  EXPECT_TRUE(d.IsBusy());
  f.Close();
  // Closing takes some updates to finish. The loop ends as soon as the bit appears, and the limit
  // of 20 keeps a failure from hanging the test.
  for (int i = 0; i < 20 && !(d.flags & kNetPromptDeclined); ++i) d.Update(1.0f);
  EXPECT_TRUE(d.flags & kNetPromptDeclined);
  EXPECT_EQ(f.GetTextState(), kNetBoxIdle);
  EXPECT_FALSE(d.IsBusy());
}

}  // namespace
