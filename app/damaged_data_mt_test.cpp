// The program's own start-up, main loop and shut-down on the fixture folder
// with one damaged archive entry: a boot or title step that meets it ends
// the game with status 2, its own line naming the step, then one naming the
// archive, the entry, the file and what was wrong, then the flow state's;
// a batch the failed step dropped is never read, and the run releases every
// heap block and GPU object with the heaps intact. Headless, and again on
// the Vulkan executor where the machine has one. An archive that is missing
// or whose header is cut short or wrong ends the start-up at the archive
// manager, its reason naming the archive's path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/game_data_check.h"
#include "app/startup.h"
#include "app/testing/game_start_run.h"
#include "game/data/game_data_table.h"
#include "platform/window.h"
#include "tools/fixtures/battle_params.h"
#include "tools/fixtures/link_data.h"

namespace damaged_data_test {
namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;
using talv::testing::S_VULKAN_RUN_PICTURES;
using talv::testing::WasArchiveRead;

constexpr u32 kTitle = 6;
// A title that came up although its files are damaged ends the run here.
constexpr u32 kTitleFramesGuard = 30;

// "LINKDATA_ENG_1ST.BIN entry 82 (file 7479) " for file `id`.
std::string EntryName(u32 id) {
  const auto [archive, local] = fx::LinkDataLocation(id);
  return std::string(fx::kLinkDataLayouts[archive].name) + " entry " + std::to_string(local) + " (file " +
         std::to_string(id) + ") ";
}

// The lines appear in this order (each whole).
::testing::AssertionResult InOrder(const std::string& err, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = err.find("talvaren: " + line + "\n", at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "no \"" << line << "\" in order in:\n" << err;
    at = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

// The boot tables' files that a fixed layout needs whole: each of them four
// bytes short of it fails the boot (the fixture's are mostly that size).
struct S_TABLE_FILE {
  u32 id;
  u32 minSize;
};
std::vector<S_TABLE_FILE> TableFilesWithAMinimum() {
  std::vector<S_TABLE_FILE> files;
  for (u32 slot = 0; slot < kGameDataTableSlotCount; ++slot) {
    const auto* table = dynamic_cast<const CDataFileTable*>(GetGameDataTableSlot(slot));
    if (!table) continue;
    for (u32 n = 0; n < table->GetFileCount(); ++n)
      if (table->GetMinSize(n) > 0) files.push_back({table->GetFileId(n), table->GetMinSize(n)});
  }
  return files;
}

// The record of `id` in a written folder, changed by `change`.
template <class Change>
bool ChangeRecord(const std::string& folder, u32 id, Change change) {
  fx::LinkDataEntryRecord record;
  if (!fx::ReadLinkDataRecord(folder, id, &record)) return false;
  change(record);
  return fx::WriteLinkDataRecord(folder, id, record);
}

S_VULKAN_RUN_PICTURES g_pictures;
bool g_onVulkan = false;
S_STARTUP_CONFIRM g_confirm;
u32 g_titleFrames = 0;

// Every frame: the Vulkan executor from the first frame with a device
// (when asked), the start-up state's messages confirmed, and the window
// closed should the title run.
void ScriptFrame() {
  talv::testing::NominalFrame();
  if (g_onVulkan) g_pictures.StartOnce();
  if (g_confirm.Release()) return;
  g_confirm.PressOnMessage();
  if (g_FlowStateManager.GetCurrentId() == kTitle && !g_FlowStateManager.IsLoading() &&
      ++g_titleFrames == kTitleFramesGuard)
    plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
}

class DamagedData : public GameStart {
 protected:
  // The boot folder damaged by `damage`, run to its end (the executor
  // beneath the device when `vulkan`) on nominal frames, whose loads take
  // as many frames on any machine rather than as many as the machine
  // spins meanwhile; false when the machine has no Vulkan executor for
  // such a run.
  bool RunDamaged(std::function<bool(const std::string&)> damage, bool vulkan, S_RUN* run) {
    damage_ = std::move(damage);
    g_pictures = {};
    g_onVulkan = vulkan;
    g_confirm = {};
    g_titleFrames = 0;
    *run = RunNominal(dir_.File("documents" + std::to_string(runs_)), nullptr, ScriptFrame);
    g_confirm.Release();
    damage_ = nullptr;
    if (g_pictures.started) g_pictures.Finish();
    plat::dxgi::SetPresentHook(nullptr);
    if (vulkan && !g_pictures.started) noVulkan_ = g_pictures.noVulkan;
    return !vulkan || g_pictures.started;
  }
  // Each case headless, then each on Vulkan: `damage(c, folder)` damages
  // its folder and `check(c, run)` judges its run; `name(c)` traces it.
  template <class Cases, class Name, class Damage, class Check>
  void RunEach(const Cases& cases, Name name, Damage damage, Check check) {
    for (bool vulkan : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(name(c) + (vulkan ? " on Vulkan" : " headless"));
        S_RUN run;
        if (!RunDamaged([&](const std::string& folder) { return damage(c, folder); }, vulkan, &run)) break;
        EXPECT_EQ(run.status, eEXIT_GAME_FAILED) << run.err;
        check(c, run);
      }
    }
    if (!noVulkan_.empty()) GTEST_SKIP() << "headless only, no Vulkan executor: " << noVulkan_;
  }
  std::string noVulkan_;
};

// Every boot table's file four bytes short of its layout, headless and on Vulkan:
// the table refuses it before the batch is read, and the failed step drops
// the batch (its read of the table, into the buffer the table gave back,
// once ran on and crashed or hung the shut-down).
TEST_F(DamagedData, ABootTableReadShortEndsTheBootNamingItsEntry) {
  const std::vector<S_TABLE_FILE> files = TableFilesWithAMinimum();
  ASSERT_GE(files.size(), 10u);
  RunEach(
      files, [](const S_TABLE_FILE& file) { return std::to_string(file.id); },
      [](const S_TABLE_FILE& file, const std::string& folder) {
        return ChangeRecord(folder, file.id, [&](fx::LinkDataEntryRecord& r) { r.storedSize = file.minSize - 4; });
      },
      [](const S_TABLE_FILE& file, const S_RUN& run) {
        EXPECT_TRUE(InOrder(run.err, {"boot: the game-data tables failed",
                                      EntryName(file.id) + "has a size mismatch: " + std::to_string(file.minSize - 4) +
                                          " bytes where at least " + std::to_string(file.minSize) + " are needed",
                                      "flow state 1 failed to load"}));
        EXPECT_FALSE(WasArchiveRead(file.id)) << "the dropped batch was read";
      });
}

// The boot's other files placed past their archive's end: a UI common sheet
// (staged in the first pass's batch after two others, which the dropped
// batch never reads), and the second pass's post-effect set-up, effect
// record table and battle parameter file (what the failed step made is
// released: the run's checks find no block or GPU object left).
TEST_F(DamagedData, AMisplacedBootFileEndsTheBootNamingItsStepAndEntry) {
  struct Case {
    u32 id;
    const char* step;
    std::vector<u32> neverRead;
  };
  const Case cases[] = {
      {fx::kBootCommonSheetFiles[2], "boot: the UI system's resources failed",
       {fx::kBootCommonSheetFiles[0], fx::kBootCommonSheetFiles[1]}},
      {fx::kBootPostEffectFiles[0], "boot: the game resource manager failed", {}},
      {fx::kBootEffectRecordFile, "boot: the effect manager failed", {}},
      {fx::BattleParamFileIds()[0], "boot: the game resource manager failed", {}},
  };
  RunEach(
      cases, [](const Case& c) { return std::to_string(c.id); },
      [](const Case& c, const std::string& folder) {
        return ChangeRecord(folder, c.id, [](fx::LinkDataEntryRecord& r) { r.startBlock += 1u << 20; });
      },
      [](const Case& c, const S_RUN& run) {
        EXPECT_TRUE(InOrder(run.err, {c.step, EntryName(c.id) + "is cut short: it runs past the end of the archive",
                                      "flow state 1 failed to load"}));
        for (u32 id : c.neverRead) EXPECT_FALSE(WasArchiveRead(id)) << id << ": the dropped batch was read";
      });
}

// The title's files cut off by the archive's end, misplaced past it, or
// with a bad compressed block: its Load (reading them) or Enter (making
// their pictures) names its step, then the entry.
TEST_F(DamagedData, ADamagedTitleFileEndsTheGameNamingTheTitleStepAndItsEntry) {
  constexpr u32 kHudSheet = 16747, kMenuPicture = 17789, kIcon = 18319;
  struct Case {
    const char* what;
    u32 id;
    std::function<bool(const std::string&, const fx::LinkDataEntryRecord&)> damage;
    const char* step;
    const char* wrong;
    const char* stateFailure;  // at its load or its enter
  };
  const Case cases[] = {
      {"the archive cut inside the title's sheet", kHudSheet,
       [](const std::string& folder, const fx::LinkDataEntryRecord& r) {
         return fx::CutLinkDataArchive(folder, kHudSheet, r.startBlock * 2048 + r.storedSize / 2);
       },
       "title: the title's sheets failed", "is cut short: it runs past the end of the archive", "load"},
      {"a menu picture placed past the archive's end", kMenuPicture,
       [](const std::string& folder, const fx::LinkDataEntryRecord&) {
         return ChangeRecord(folder, kMenuPicture, [](fx::LinkDataEntryRecord& r) { r.startBlock += 1u << 20; });
       },
       "title: the menu pictures failed", "is cut short: it runs past the end of the archive", "load"},
      {"the archive cut inside an icon", kIcon,
       [](const std::string& folder, const fx::LinkDataEntryRecord& r) {
         return fx::CutLinkDataArchive(folder, kIcon, r.startBlock * 2048 + 16);
       },
       "title: the icons failed", "is cut short: it runs past the end of the archive", "load"},
      {"a bad block in the title's sheet", kHudSheet,
       [](const std::string& folder, const fx::LinkDataEntryRecord& r) {
         // Past the unpacked total and the first block's length: its zlib stream.
         std::fstream archive(folder + "/Data/" + fx::kLinkDataLayouts[fx::LinkDataLocation(kHudSheet).first].name,
                              std::ios::binary | std::ios::in | std::ios::out);
         archive.seekp(static_cast<std::streamoff>(r.startBlock * 2048 + 8 + 2));
         const char junk[8] = {'\x55', '\x55', '\x55', '\x55', '\x55', '\x55', '\x55', '\x55'};
         archive.write(junk, sizeof junk);
         return static_cast<bool>(archive);
       },
       "title: the title's pictures failed", "has a bad compressed block", "enter"},
  };
  RunEach(
      cases, [](const Case& c) { return std::string(c.what); },
      [](const Case& c, const std::string& folder) {
        fx::LinkDataEntryRecord record;
        return fx::ReadLinkDataRecord(folder, c.id, &record) && c.damage(folder, record);
      },
      [](const Case& c, const S_RUN& run) {
        EXPECT_EQ(g_titleFrames, 0u) << "the title ran";
        EXPECT_TRUE(InOrder(run.err, {c.step, EntryName(c.id) + c.wrong,
                                      std::string("flow state 6 failed to ") + c.stateFailure}));
      });
}

// Each archive is opened and its header checked before any file is read:
// the first that is missing, cut inside its header, or whose magic or block
// size is wrong ends the start-up at the archive manager, naming its path
// and what was wrong; nothing of the game starts (no flow state, no read).
TEST_F(DamagedData, AMissingOrBadArchiveEndsTheStartUpNamingItsPath) {
  using Damage = std::function<bool(const std::string& path)>;
  auto rewriteWord = [](u32 at, u32 value) {
    return Damage([at, value](const std::string& path) {
      std::fstream archive(path, std::ios::binary | std::ios::in | std::ios::out);
      archive.seekp(at);
      archive.write(reinterpret_cast<const char*>(&value), sizeof value);
      return static_cast<bool>(archive);
    });
  };
  struct Case {
    u32 archive;  // of fx::kLinkDataLayouts
    Damage damage;
    const char* before;  // the reason's text around the path
    const char* after;
  };
  const Case cases[] = {
      {1, [](const std::string& path) { return std::filesystem::remove(path); }, "", " could not be opened"},
      {2, [](const std::string& path) {
         std::error_code error;
         std::filesystem::resize_file(path, 100, error);  // a header is 16,384 bytes
         return !error;
       },
       "the header of ", " could not be read: the file is cut short or unreadable"},
      {3, rewriteWord(0, fx::kLinkDataMagicWord ^ 1u), "", " has a bad header: it is not one of this game's archives"},
      {5, rewriteWord(8, 4096), "", " has a bad header: it is not one of this game's archives"},  // block size
  };
  for (const Case& c : cases) {
    const std::string name = fx::kLinkDataLayouts[c.archive].name;
    SCOPED_TRACE(name);
    S_RUN run;
    ASSERT_TRUE(RunDamaged([&](const std::string& folder) { return c.damage(folder + "/Data/" + name); }, false, &run));
    EXPECT_EQ(run.status, eEXIT_STARTUP_FAILED) << run.err;
    ASSERT_NE(GetStartupFailure(), nullptr);
    EXPECT_STREQ(GetStartupFailure(), "archive manager");
    // The start-up ran in the damaged folder, which the reason names.
    const std::string folder = GameDataFolder();
    EXPECT_TRUE(std::filesystem::equivalent(folder, dir_.File("game" + std::to_string(runs_))));
    EXPECT_EQ(std::string(GetStartupFailureReason()), c.before + folder + "/Data/" + name + c.after);
    EXPECT_TRUE(talv::testing::g_runSwitches.empty()) << "a flow state ran";
    EXPECT_TRUE(talv::testing::g_archiveReads.empty()) << "an archive file was read";
  }
}

}  // namespace
}  // namespace damaged_data_test
