#include "engine/collision/parallel_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using orgl::CTeamSizer;

constexpr u64 kLate = CTeamSizer::kLateStartNs;

TEST(TeamSizer, ShrinksByOneBelowTheTeamThatStartedLate) {
  CTeamSizer sizer;
  EXPECT_EQ(sizer.Threads(8), 8u);
  sizer.Report(4, kLate - 1);  // on time: nothing changes
  EXPECT_EQ(sizer.Cap(), CTeamSizer::kNoCap);
  sizer.Report(4, kLate);
  EXPECT_EQ(sizer.Threads(8), 3u);
  EXPECT_EQ(sizer.Threads(2), 2u);
  sizer.Report(3, 10 * kLate);
  sizer.Report(3, 10 * kLate);  // a second late loop of the old team size does not shrink twice
  EXPECT_EQ(sizer.Cap(), 2u);
  sizer.Report(2, kLate);
  EXPECT_EQ(sizer.Threads(4), 1u);
  sizer.Report(1, 10 * kLate);  // one thread never waits for another
  EXPECT_EQ(sizer.Cap(), 1u);
}

TEST(TeamSizer, GrowsBackAfterLoopsOnTimeAndALateOneRestartsTheCount) {
  CTeamSizer sizer;
  sizer.Report(3, kLate);
  ASSERT_EQ(sizer.Cap(), 2u);
  // Loops smaller than the cap say nothing about the cap.
  for (u32 i = 0; i < 2 * CTeamSizer::kRecoveryLoops; ++i) sizer.Report(1, 0);
  // (Reports of one thread count when the cap is one; here it is two.)
  EXPECT_EQ(sizer.Cap(), 2u);
  for (u32 i = 0; i + 1 < CTeamSizer::kRecoveryLoops; ++i) sizer.Report(2, 0);
  sizer.Report(2, kLate);  // late again: down, and the count starts over
  EXPECT_EQ(sizer.Cap(), 1u);
  for (u32 i = 0; i + 1 < CTeamSizer::kRecoveryLoops; ++i) sizer.Report(1, 0);
  EXPECT_EQ(sizer.Cap(), 1u);
  sizer.Report(1, 0);
  const u32 expected = 2 >= orgl::UsableProcessors() ? CTeamSizer::kNoCap : 2u;
  EXPECT_EQ(sizer.Cap(), expected);
  sizer.Report(2, kLate);
  ASSERT_EQ(sizer.Cap(), 1u);
  sizer.Grow();
  EXPECT_EQ(sizer.Cap(), expected) << "one more, as after loops on time";
}

TEST(TeamSizer, ReturnsToNoCapAtTheProcessorCount) {
  CTeamSizer sizer;
  const u32 processors = orgl::UsableProcessors();
  if (processors < 2) GTEST_SKIP() << "one processor";
  sizer.Report(processors, kLate);
  ASSERT_EQ(sizer.Cap(), processors - 1);
  for (u32 i = 0; i < CTeamSizer::kRecoveryLoops; ++i) sizer.Report(processors - 1, 0);
  EXPECT_EQ(sizer.Cap(), CTeamSizer::kNoCap);
  EXPECT_EQ(sizer.Threads(processors), processors);
}

}  // namespace

namespace {

using orgl::CStepFormChooser;

// The forms Parallel() gives for the next n steps, 'p' or 's'.
std::string NextForms(CStepFormChooser& chooser, u32 n) {
  std::string forms;
  for (u32 i = 0; i < n; ++i) forms += chooser.Parallel() ? 'p' : 's';
  return forms;
}

TEST(StepFormChooser, RunsInParallelAndProbesTheSequentialFormNowAndThen) {
  CStepFormChooser chooser;
  EXPECT_EQ(NextForms(chooser, 2), "ss") << "until there is a sequential figure";
  chooser.Report(false, 1000, 10);
  constexpr u32 kTry = CStepFormChooser::kTrySteps;
  EXPECT_EQ(NextForms(chooser, kTry), std::string(kTry, 'p')) << "then a try of parallel steps";
  chooser.Report(true, 400, 10);
  constexpr u32 kProbe = CStepFormChooser::kProbeEvery;
  EXPECT_EQ(NextForms(chooser, 2 * kProbe),
            std::string(kProbe - 1, 'p') + "s" + std::string(kProbe - 1, 'p') + "s");
  chooser.Report(true, 1600, 10);  // halfway to 160: as dear as the sequential form, still parallel
  EXPECT_DOUBLE_EQ(chooser.Cost(true), 100.0);
  EXPECT_TRUE(chooser.Parallel());
}

TEST(StepFormChooser, FallsBackWhileParallelStepsCostMoreAndRetriesThem) {
  CStepFormChooser chooser;
  chooser.Report(false, 1000, 10);  // 100 ns per unit
  chooser.Report(true, 400, 10);    // 40
  // Dearer steps move the figure halfway.
  for (f64 expected : {70.0, 85.0, 92.5}) {
    chooser.Report(true, 1000, 10);
    EXPECT_DOUBLE_EQ(chooser.Cost(true), expected);
    EXPECT_TRUE(chooser.Parallel());
  }
  chooser.Report(true, 1300, 10);
  EXPECT_GT(chooser.Cost(true), chooser.Cost(false));
  constexpr u32 kRetry = CStepFormChooser::kRetryEvery;
  constexpr u32 kTry = CStepFormChooser::kTrySteps;
  // A try after `wait` steps: its parallel steps follow one another.
  const auto retry = [](u32 wait) { return std::string(wait - 1, 's') + std::string(kTry, 'p'); };
  // Each try found nothing better (no report): the next waits twice as long.
  constexpr u32 kMax = CStepFormChooser::kRetryMax;
  std::vector<u32> waits;
  for (u32 wait = kRetry; wait < kMax; wait *= 2) waits.push_back(wait);
  waits.insert(waits.end(), {kMax, kMax});
  for (u32 wait : waits)
    EXPECT_EQ(NextForms(chooser, wait - 1 + kTry), retry(wait)) << wait;
  // Each try grows the teams' cap by one, which only parallel loops would.
  CTeamSizer& sizer = orgl::TeamSizer();
  sizer.Report(2, kLate);
  ASSERT_EQ(sizer.Cap(), 1u);
  EXPECT_EQ(NextForms(chooser, kMax - 1 + kTry), retry(kMax));
  EXPECT_EQ(sizer.Cap(), 2 >= orgl::UsableProcessors() ? CTeamSizer::kNoCap : 2u);
  while (sizer.Cap() != CTeamSizer::kNoCap) sizer.Grow();  // the shared sizer as it was
  // A try ends at a step after its first that costs more than kGiveUp
  // times the sequential one.
  EXPECT_EQ(NextForms(chooser, kMax), std::string(kMax - 1, 's') + "p");
  chooser.Report(true, 1000 * 10 * 3, 10);  // the team's wake
  EXPECT_TRUE(chooser.Parallel());
  chooser.Report(true, 1000 * 10 * 3, 10);
  EXPECT_FALSE(chooser.Parallel());
  // A cheaper parallel step counts at once.
  chooser.Report(true, 500, 10);
  EXPECT_DOUBLE_EQ(chooser.Cost(true), 50.0);
  EXPECT_TRUE(chooser.Parallel());
  // The figures are per unit of work: a bigger sequential step is not a dearer one.
  chooser.Report(false, 3000, 100);
  EXPECT_DOUBLE_EQ(chooser.Cost(false), 30.0);
  EXPECT_FALSE(chooser.Parallel());
}

// The forms of the next n steps, each step reported at its form's cost
// (ns for 10 units of work).
std::string ReportedForms(CStepFormChooser& chooser, u32 n, u64 sequentialNs, u64 parallelNs) {
  std::string forms;
  for (u32 i = 0; i < n; ++i) {
    const bool parallel = chooser.Parallel();
    forms += parallel ? 'p' : 's';
    chooser.Report(parallel, parallel ? parallelNs : sequentialNs, 10);
  }
  return forms;
}

// Tries that keep losing wait retryGrowth times longer each, up to
// retryMax steps; a try that wins starts the waits again.
TEST(StepFormChooser, LosingTriesBackOffByTheOptionsGrowthAndAWinningTryResetsTheWait) {
  constexpr u32 kRetry = CStepFormChooser::kRetryEvery;
  constexpr u32 kTry = CStepFormChooser::kTrySteps;
  struct SCase {
    const char* name;
    orgl::SStepFormOptions options;
    std::vector<u32> waits;
  };
  const SCase cases[] = {
      {"doubling", {.growsTeams = false}, {kRetry, 64, 128, 256, 512, 1024, 1024}},
      {"mean figures, four times, to 4096",
       {.growsTeams = false, .meanFigures = true, .parallelMargin = 0.25, .retryGrowth = 4, .retryMax = 4096},
       {kRetry, 128, 512, 2048, 4096, 4096}},
  };
  const auto retry = [](u32 wait) { return std::string(wait - 1, 's') + std::string(kTry, 'p'); };
  for (const SCase& c : cases) {
    CStepFormChooser chooser(c.options);
    // Sequential steps 100 ns a unit, parallel 150: dearer, not given up.
    EXPECT_EQ(ReportedForms(chooser, 1 + kTry, 1000, 1500), "s" + std::string(kTry, 'p')) << c.name;
    for (u32 wait : c.waits)
      EXPECT_EQ(ReportedForms(chooser, wait - 1 + kTry, 1000, 1500), retry(wait)) << c.name << " " << wait;
    // The next try finds parallel steps at 10 ns a unit: they run on.
    const u32 last = c.waits.back();
    EXPECT_EQ(ReportedForms(chooser, last - 1 + kTry, 1000, 100), retry(last)) << c.name;
    EXPECT_EQ(ReportedForms(chooser, 3, 1000, 100), "ppp") << c.name;
    // Dearer again: the fallback's first wait is kRetryEvery, not retryMax.
    u32 dearSteps = 0;
    while (chooser.Parallel()) {
      ASSERT_LT(++dearSteps, 8u) << c.name;
      chooser.Report(true, 1500, 10);
    }
    chooser.Report(false, 1000, 10);  // the wait's first step
    EXPECT_EQ(ReportedForms(chooser, kRetry - 2 + kTry, 1000, 1500), retry(kRetry - 1)) << c.name;
  }
}

// A chooser of forms that are not OpenMP teams tries them without growing
// the teams' cap. Its mean figures move halfway towards each step, a
// cheaper one too, and the parallel form must be cheaper by the margin.
TEST(StepFormChooser, AChooserOfOtherFormsKeepsMeanFiguresAndLeavesTheTeamsCapAlone) {
  CStepFormChooser chooser({.growsTeams = false, .meanFigures = true, .parallelMargin = 0.1});
  CTeamSizer& sizer = orgl::TeamSizer();
  sizer.Report(2, kLate);
  ASSERT_EQ(sizer.Cap(), 1u);
  chooser.Report(false, 1000, 10);  // 100 ns per unit
  constexpr u32 kTry = CStepFormChooser::kTrySteps;
  EXPECT_EQ(NextForms(chooser, kTry), std::string(kTry, 'p'));
  EXPECT_EQ(sizer.Cap(), 1u);
  while (sizer.Cap() != CTeamSizer::kNoCap) sizer.Grow();  // the shared sizer as it was
  // A lucky step moves the figure halfway only.
  for (auto [ns, expected] : {std::pair<u64, f64>{1000, 100.0}, {600, 80.0}, {1000, 90.0}}) {
    chooser.Report(true, ns, 10);
    EXPECT_DOUBLE_EQ(chooser.Cost(true), expected) << ns;
  }
  EXPECT_TRUE(chooser.Parallel()) << "90 is 10% below 100";
  chooser.Report(true, 1000, 10);  // 95: cheaper, but not by the margin
  EXPECT_FALSE(chooser.Parallel());
}

}  // namespace
