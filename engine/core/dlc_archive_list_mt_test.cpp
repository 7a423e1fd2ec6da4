/*
 * Runs Create with its scan, and then the loads, against archives written under the test
 * environment's host root. The fixture sets up the environment and the fake merge tables; a test
 * writes its archives before calling Create, because that call does the scanning.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/dlc_archive_list.h"
#include "engine/core/dlc_test_support.h"
#include "engine/core/link_data_test_support.h"

namespace orgl {
namespace {

using talv::fixtures::DlcItem;
using talv::fixtures::WriteDlcArchive;

// Bytes count up from `first` and wrap at 256, so different starting values tell two items of
// equal length apart.
std::vector<u8> Filled(size_t n, u8 first) {
  std::vector<u8> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(first + i);
  return v;
}

class DlcArchiveListMt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_env.Create(talv::fixtures::LinkDataWriter{}));
    SetDlcMergeTarget(&m_tables);
  }
  void TearDown() override {
    // The list was allocated from the environment's heap, so it goes before m_env does. The target
    // is cleared because m_tables dies with the fixture.
    CDlcArchiveList::Destroy();
    SetDlcMergeTarget(nullptr);
  }

  test::CLinkDataTestEnv m_env;
  test::CFakeDlcTables m_tables;
};

TEST_F(DlcArchiveListMt, WithoutTheFolderTheListIsEmpty) {
  ASSERT_TRUE(CDlcArchiveList::Create(m_env.Heap()));
  ASSERT_NE(g_pDlcArchiveList, nullptr);
  EXPECT_EQ(g_pDlcArchiveList->GetItemCount(), 0u);
  // The bound is inclusive, so kDlcKindNone is asked for as well.
  for (u32 kind = 0; kind <= kDlcKindCount; ++kind) EXPECT_FALSE(g_pDlcArchiveList->HasArchive(kind, 0));
  EXPECT_TRUE(CDlcArchiveList::Create(m_env.Heap()));  // exists already
}

TEST_F(DlcArchiveListMt, TheEarlierArchiveWinsAndItsBytesLoad) {
  const auto early = Filled(64, 10);
  const auto late = Filled(64, 100);
  // Written first but scanned later: the order comes from kDlcArchiveNames, where LNKCA013.BIN
  // stands ahead of LNKWA000.BIN.
  ASSERT_TRUE(WriteDlcArchive(m_env.HostRoot(), "LNKWA000.BIN", {{5, 3, late, {}}, {6, 7, {1, 2}, {}}}));
  ASSERT_TRUE(WriteDlcArchive(m_env.HostRoot(), "LNKCA013.BIN", {{40, 0, {}, {{5, 3, early, {}}}}, {4, 0, {}, {}}}));
  ASSERT_TRUE(CDlcArchiveList::Create(m_env.Heap()));
  CDlcArchiveList* list = g_pDlcArchiveList;
  // Keys (5, 3) and (6, 7); the duplicate, the nested table and the "OLP" item add nothing.
  EXPECT_EQ(list->GetItemCount(), 2u);
  EXPECT_TRUE(list->HasArchive(6, 7));
  EXPECT_EQ(m_tables.onlinePassFlags, 1);

  std::vector<u8> buffer(64);
  ASSERT_EQ(list->LoadFile(5, 3, buffer.data(), buffer.size(), 0, 0), buffer.data());
  EXPECT_EQ(buffer, early);
  // Size 0 reads only up to the item's end.
  std::fill(buffer.begin(), buffer.end(), 0);
  ASSERT_EQ(list->LoadFile(5, 3, buffer.data(), buffer.size(), 16, 0), buffer.data());
  EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + 48), std::vector<u8>(early.begin() + 16, early.end()));
  EXPECT_EQ(std::vector<u8>(buffer.begin() + 48, buffer.end()), std::vector<u8>(16, 0));
  // Size 0 resolves to 64 - 16 = 48 bytes, one more than the capacity.
  EXPECT_EQ(list->LoadFile(5, 3, buffer.data(), 47, 16, 0), nullptr);  // no room
  EXPECT_EQ(list->LoadFile(5, 3, buffer.data(), 64, 16, 49), nullptr);  // past the item
  EXPECT_EQ(list->LoadFile(5, 4, buffer.data(), 64, 0, 0), nullptr);   // not registered

  // From offset 8 the remaining 56 bytes are loaded into a block that the test must free itself.
  void* item = list->LoadItem(5, 3, m_env.Heap(), 8, 0);
  ASSERT_NE(item, nullptr);
  const u8* bytes = static_cast<const u8*>(item);
  EXPECT_EQ(std::vector<u8>(bytes, bytes + 56), std::vector<u8>(early.begin() + 8, early.end()));
  m_env.Heap()->Free(item);
  EXPECT_EQ(list->LoadItem(6, 8, m_env.Heap(), 0, 0), nullptr);
}

}  // namespace
}  // namespace orgl
