/*
 * Runs text banks against an in-memory file source and counting heaps, through the cycle of load,
 * commit, read and unload. A load takes a bank's file into the file heap, and a commit moves its
 * contents to a buffer in the main heap, binds the texts and releases the file. Before the commit
 * and after the unload, reads give the empty text. The later tests damage a well-formed file on
 * purpose: a bad entry or list then reads as empty while the commit succeeds, whereas a file too
 * large for the buffer or too short for its list offsets fails the commit as a whole.
 */
#include "game/data/text_bank.h"

#include <gmock/gmock.h>

#include <string>

#include "game/data/fake_file_source.h"

namespace {

// Each text names its own place, so an entry bound to the wrong list or index shows in the
// comparison: list 3, entry 199 gives "L3E199".
std::string EntryText(u32 list, u32 entry) { return "L" + std::to_string(list) + "E" + std::to_string(entry); }

class TextBanks : public ::testing::Test {
 protected:
  // Tests that set no file of their own rely on the files added here; a later Set or Remove on the
  // same id changes just that file.
  void SetUp() override { AddMinimalGameData(env.source); }

  // Whether every text of the bank is the empty text or lies in its buffer.
  static bool AllTextsInside(const CTextBank& bank) {
    const u8* begin = bank.GetBuffer();
    const u8* end = begin + bank.GetCommittedSize();
    for (u32 list = 0; list < bank.GetListCount(); ++list) {
      for (u32 entry = 0; entry < bank.GetEntryCount(list); ++entry) {
        const auto* text = reinterpret_cast<const u8*>(bank.GetText(list, entry));
        // Compared by address, not by contents: an empty string inside the buffer has to pass the
        // range check like any other text.
        if (text == reinterpret_cast<const u8*>(kEmptyText)) continue;
        if (!begin || text < begin || text >= end) return false;
      }
    }
    return true;
  }

  // Built anew for each test, so the heap counts below start from zero.
  CGameDataTestEnvironment env;
};

TEST_F(TextBanks, CommitBindsEveryListAndFreesTheFile) {
  // Files are set by id but loaded by index: 17541 belongs to bank 4 and 17540 to bank 3.
  env.source.Set(17541, BuildTextBankFile(g_MovieNameBank, EntryText));
  env.source.Set(17540, BuildTextBankFile(g_LibraryTextBank, EntryText));
  ASSERT_TRUE(LoadTextBankByIndex(3));
  ASSERT_TRUE(LoadTextBankByIndex(4));
  // One block for each loaded file; both must be gone again after the commits.
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 2u);
  EXPECT_STREQ(g_LibraryTextBank.GetText(1, 0), "") << "nothing reads until the commit";

  ASSERT_TRUE(CommitTextBankByIndex(3));
  ASSERT_TRUE(CommitTextBankByIndex(4));
  EXPECT_TRUE(g_LibraryTextBank.IsBound());
  EXPECT_STREQ(g_MovieNameBank.GetText(0, 45), "L0E45");
  EXPECT_STREQ(g_LibraryTextBank.GetText(0, 9), "L0E9");
  EXPECT_STREQ(g_LibraryTextBank.GetText(3, 199), "L3E199");
  EXPECT_STREQ(g_LibraryTextBank.GetList(2)[29], "L2E29");
  EXPECT_STREQ(g_LibraryTextBank.GetText(3, 200), "") << "past the list's fixed count";
  EXPECT_STREQ(g_LibraryTextBank.GetText(4, 0), "");
  EXPECT_EQ(g_LibraryTextBank.GetList(4), nullptr);
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 2u) << "one private buffer a bank";
  // The buffer has the bank's fixed size, not the size of the file that was committed.
  EXPECT_EQ(env.mainHeap.GetBlockSize(const_cast<u8*>(g_LibraryTextBank.GetBuffer())), 32768u);
}

TEST_F(TextBanks, AFileOfExactlyTheBufferSizeCommitsOneByteMoreFails) {
  std::vector<u8> file = BuildTextBankFile(g_MovieNameBank, EntryText);
  // Guards the resize below: it must grow the file with zeros, as shrinking it would cut off
  // texts.
  ASSERT_LT(file.size(), 1024u);
  file.resize(1024, 0);
  env.source.Set(17541, file);
  ASSERT_TRUE(g_MovieNameBank.Load());
  EXPECT_TRUE(g_MovieNameBank.Commit(nullptr));
  EXPECT_STREQ(g_MovieNameBank.GetText(0, 3), "L0E3");
  // Frees the first buffer and resets the texts, without which the checks for no used block and an
  // empty text after the failed commit would mean nothing.
  g_MovieNameBank.Unload();

  // Now 1025 bytes. The load still succeeds, because the size is held against the buffer at the
  // commit.
  file.push_back(0);
  env.source.Set(17541, file);
  ASSERT_TRUE(g_MovieNameBank.Load());
  EXPECT_FALSE(g_MovieNameBank.Commit(nullptr));
  EXPECT_TRUE(g_MovieNameBank.IsFileLoaded()) << "the file stays";
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u) << "no buffer is taken";
  EXPECT_STREQ(g_MovieNameBank.GetText(0, 3), "");
}

// The first commit has released the file, so a repeated one has to answer false without touching
// the texts already bound.
TEST_F(TextBanks, ASecondCommitFailsAndKeepsTheTexts) {
  env.source.Set(17541, BuildTextBankFile(g_MovieNameBank, EntryText));
  ASSERT_TRUE(LoadTextBankByIndex(4));
  ASSERT_TRUE(CommitTextBankByIndex(4));
  EXPECT_FALSE(CommitTextBankByIndex(4));
  EXPECT_TRUE(g_MovieNameBank.IsBound());
  EXPECT_STREQ(g_MovieNameBank.GetText(0, 1), "L0E1");
}

TEST_F(TextBanks, LoadingAllBanksSkipsTheOnDemandOnes) {
  ASSERT_TRUE(LoadAllTextBanks());
  // Banks 0 to 4 are loaded together; those from 5 on wait for a load by index.
  for (u32 n = 0; n < kTextBankCount; ++n) EXPECT_EQ(GetTextBank(n)->IsFileLoaded(), n <= 4) << n;
  // Succeeds although the on-demand banks have no file yet, so an unloaded one among them does not
  // count as a failure here.
  ASSERT_TRUE(CommitAllTextBanks());
  for (u32 n = 5; n < kTextBankCount; ++n) {
    EXPECT_TRUE(LoadTextBankByIndex(n)) << n;
    EXPECT_TRUE(CommitTextBankByIndex(n)) << n;
  }
  EXPECT_FALSE(LoadTextBankByIndex(11));
  EXPECT_FALSE(CommitTextBankByIndex(11));
  // Has no result to check; the call just has to return for an index that load and commit refuse.
  UnloadTextBankByIndex(11);
}

TEST_F(TextBanks, UnloadResetsTheTextsAndAReloadBindsAgain) {
  env.source.Set(17542, BuildTextBankFile(g_BattleNoticeBank, EntryText));
  ASSERT_TRUE(LoadTextBankByIndex(5));
  ASSERT_TRUE(CommitTextBankByIndex(5));
  // Kept across the unload and the reload on purpose: callers may hold this pointer, so the table
  // must stay where it is while its entries change.
  const char* const* list = g_BattleNoticeBank.GetList(0);
  EXPECT_STREQ(list[881], "L0E881");

  UnloadTextBankByIndex(5);
  UnloadTextBankByIndex(5);  // as the battle's end does for bank 7
  EXPECT_FALSE(g_BattleNoticeBank.IsBound());
  // Compares addresses, which a text that merely reads as empty would not pass.
  EXPECT_EQ(list[881], kEmptyText) << "no pointer into the freed buffer";
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);

  ASSERT_TRUE(LoadTextBankByIndex(5));
  ASSERT_TRUE(CommitTextBankByIndex(5));
  EXPECT_STREQ(list[881], "L0E881");
  // Counts allocations made so far, not blocks in use: one for each of the two commits.
  EXPECT_EQ(env.mainHeap.GetAllocCount(), 2u) << "a new buffer after the unload";
}

TEST_F(TextBanks, AMissingFileFailsTheLoad) {
  env.source.Remove(17543);
  EXPECT_FALSE(LoadTextBankByIndex(7));
  EXPECT_FALSE(CommitTextBankByIndex(7));
}

TEST_F(TextBanks, ABufferThatCannotBeAllocatedFailsTheCommit) {
  ASSERT_TRUE(LoadTextBankByIndex(4));
  env.mainHeap.SetFailAllocations(true);
  EXPECT_FALSE(CommitTextBankByIndex(4));
  env.mainHeap.SetFailAllocations(false);
  // No second load comes before this, so it passes only if the failed commit kept the file.
  EXPECT_TRUE(CommitTextBankByIndex(4)) << "the file stayed for a second try";
}

TEST_F(TextBanks, EntriesOutsideTheFileReadEmpty) {
  // A three-list bank: list 1's entries are broken in the ways a file can be.
  struct Case {
    const char* what;
    // Gets the file and the offset of list 1. A list is a table of 8-byte entries with the text's
    // offset, counted from the list's start, at +4; entry 5 thus has its offset at listBase + 44.
    std::function<void(std::vector<u8>&, u32 listBase)> breakIt;
    // An entry of list 1, whose successor must still read correctly. The case without a zero
    // damages list 2 instead and leaves this unused.
    u32 brokenEntry;
  };
  // The wrapping offset matters because a 32-bit sum of list base and 0xFFFFFFFF is the base minus
  // 1, which looks like a place inside the file.
  const Case cases[] = {
      {"text offset past the end", [](std::vector<u8>& f, u32 b) { PutField<u32>(f, b + 4 + 8 * 5, 0x7FFFFFF0); }, 5},
      {"text offset wrapping", [](std::vector<u8>& f, u32 b) { PutField<u32>(f, b + 4 + 8 * 6, 0xFFFFFFFF); }, 6},
      {"text without a terminating zero",
       [](std::vector<u8>& f, u32) {
         while (f.back() == 0) f.pop_back();  // the last list's last text loses its zero
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u8> file = BuildTextBankFile(g_HelpTextBank, EntryText);
    u32 listBase;
    // List offsets are also 8 bytes apart with the value at +4, so the one of list 1 is at byte
    // 12.
    std::memcpy(&listBase, file.data() + 4 + 8 * 1, 4);
    c.breakIt(file, listBase);
    env.source.Set(17539, file);
    ASSERT_TRUE(g_HelpTextBank.Load());
    // One broken entry must not cost the bank its other texts, so the commit is expected to
    // succeed.
    ASSERT_TRUE(g_HelpTextBank.Commit(nullptr));
    EXPECT_TRUE(AllTextsInside(g_HelpTextBank));
    // Picks the branch by the wording of the label, so a new case with "zero" in its name would be
    // checked against list 2.
    if (std::string(c.what).find("zero") != std::string::npos) {
      EXPECT_STREQ(g_HelpTextBank.GetText(2, 97), "");
      EXPECT_STREQ(g_HelpTextBank.GetText(2, 96), "L2E96");
    } else {
      EXPECT_STREQ(g_HelpTextBank.GetText(1, c.brokenEntry), "");
      EXPECT_STREQ(g_HelpTextBank.GetText(1, c.brokenEntry + 1), ("L1E" + std::to_string(c.brokenEntry + 1)).c_str());
    }
    g_HelpTextBank.Unload();
  }
}

TEST_F(TextBanks, ListsOutsideTheFileReadEmpty) {
  std::vector<u8> file = BuildTextBankFile(g_HelpTextBank, EntryText);
  // With 12 bytes left, entry 0 fits, entry 1 crosses the end and entry 2 would start 4 bytes past
  // it.
  PutField<u32>(file, 4 + 8 * 2, static_cast<u32>(file.size()) - 12);  // list 2's table runs off the end
  // Adding the 4 bytes to entry 0's offset field wraps this to 0 in 32 bits, which would pass a
  // check made after the sum.
  PutField<u32>(file, 4 + 8 * 0, 0xFFFFFFFC);
  env.source.Set(17539, file);
  ASSERT_TRUE(g_HelpTextBank.Load());
  ASSERT_TRUE(g_HelpTextBank.Commit(nullptr));
  EXPECT_TRUE(AllTextsInside(g_HelpTextBank));
  EXPECT_STREQ(g_HelpTextBank.GetText(0, 0), "");
  EXPECT_STREQ(g_HelpTextBank.GetText(1, 189), "L1E189");
  EXPECT_STREQ(g_HelpTextBank.GetText(2, 2), "");
}

TEST_F(TextBanks, AFileTooShortForItsListOffsetsFailsTheCommit) {
  // Three lists need 24 bytes of offsets; this file has 23.
  env.source.Set(17539, std::vector<u8>(8 * 3 - 1, 0));
  ASSERT_TRUE(g_HelpTextBank.Load());
  EXPECT_FALSE(g_HelpTextBank.Commit(nullptr));
  EXPECT_FALSE(g_HelpTextBank.IsBound());
  EXPECT_STREQ(g_HelpTextBank.GetText(0, 0), "");
}

}  // namespace
