#pragma once
// The 11 language text banks. A bank's file holds zero-terminated UTF-8 texts
// in numbered lists; it is loaded into the file heap, copied into a private
// buffer of the class's fixed size and bound: each list gets an array of text
// pointers into the buffer. Five banks are resident (loaded with the game
// data); the others load on demand by index.
//
// File format (little-endian): the u32 at 4 + 8i is the offset of list i from
// the start of the file; the u32 at 4 + 8j from the start of a list is the
// offset of its entry j from the start of the list. The counts of lists and
// entries are fixed by the bank's class, not read from the file.
#include <array>

#include "engine/core/memory.h"
#include "game/data/game_data_files.h"
#include "platform/types.h"

// What every unbound or unreadable entry reads as.
inline constexpr char kEmptyText[] = "";

class CTextBank {
 public:
  CTextBank(const CTextBank&) = delete;
  CTextBank& operator=(const CTextBank&) = delete;
  virtual ~CTextBank() = default;

  u32 GetFileId() const { return m_fileId; }
  u32 GetBufferSize() const { return m_bufferSize; }
  bool IsResident() const { return m_resident; }

  // Loads the bank's file whole into the file heap unless a file is loaded;
  // false when it cannot be loaded.
  [[nodiscard]] bool Load();
  // Allocates the private buffer from `heap` (the main heap when null) unless
  // it exists.
  bool AllocBuffer(orgl::IMemoryAllocator* heap);
  // Copies the loaded file into the private buffer, frees the file and binds
  // the lists. False without a loaded file, for a file larger than the buffer
  // (the file stays loaded), when the buffer cannot be allocated or when the
  // file is too short to hold its list offsets.
  bool Commit(orgl::IMemoryAllocator* heap);
  // Frees the file and the buffer; every text reads as empty again.
  void Unload();

  bool IsBound() const { return m_bound != 0; }
  bool IsFileLoaded() const { return m_file.IsLoaded(); }
  // The private buffer and the bytes of it that hold the committed file.
  const u8* GetBuffer() const { return m_pBuffer; }
  u32 GetCommittedSize() const { return m_pBuffer ? m_committedSize : 0; }

  u32 GetListCount() const { return m_listCount; }
  u32 GetEntryCount(u32 list) const { return list < m_listCount ? m_pFirst[list + 1] - m_pFirst[list] : 0; }
  // Entry j of list i; the empty text outside the lists.
  const char* GetText(u32 list, u32 entry) const {
    return entry < GetEntryCount(list) ? m_pTexts[m_pFirst[list] + entry] : kEmptyText;
  }
  // The text array of a list (GetEntryCount entries); null beyond the lists.
  const char* const* GetList(u32 list) const { return list < m_listCount ? m_pTexts + m_pFirst[list] : nullptr; }

 protected:
  // `first` holds listCount + 1 running totals of the entry counts.
  CTextBank(u32 fileId, u32 bufferSize, bool resident, const u32* first, u32 listCount);
  // The derived bank's first[listCount] text pointers, all set empty.
  void AttachTexts(const char** texts);

 private:
  // Fills the text arrays from the buffer. An entry whose offsets leave the
  // committed bytes or whose text has no terminating zero inside them reads
  // as empty; false when the list offsets themselves do not fit.
  bool Bind();
  // Sets every text empty; nothing to do while no text is bound (each
  // unload of the game data unloads every bank, most of them never bound).
  void ClearTexts();

  u32 m_fileId;
  u32 m_bufferSize;
  bool m_resident;
  const u32* m_pFirst;
  u32 m_listCount;
  const char** m_pTexts = nullptr;

  orgl::IMemoryAllocator* m_pBufferHeap = nullptr;
  CDataFile m_file;
  u32 m_committedSize = 0;
  u8* m_pBuffer = nullptr;
  u32 m_bound = 0;
  // Some text of the arrays may be other than the empty text.
  bool m_textsSet = true;
};

// A bank with lists of the given entry counts, in list order.
template <u32... Counts>
class CTextBankLists : public CTextBank {
 public:
  static constexpr u32 kListCount = sizeof...(Counts);

 protected:
  CTextBankLists(u32 fileId, u32 bufferSize, bool resident)
      : CTextBank(fileId, bufferSize, resident, kFirst.data(), kListCount) {
    AttachTexts(m_texts.data());
  }

 private:
  static constexpr std::array<u32, kListCount + 1> kFirst = [] {
    constexpr u32 counts[] = {Counts...};
    std::array<u32, kListCount + 1> first{};
    for (u32 i = 0; i < kListCount; ++i) first[i + 1] = first[i] + counts[i];
    return first;
  }();
  std::array<const char*, kFirst[kListCount]> m_texts{};
};

class CMenuTextBank final
    : public CTextBankLists<128, 59, 365, 128, 53, 191, 411, 121, 303, 58, 23, 182, 50, 560, 20, 160, 130, 50, 359> {
 public:
  CMenuTextBank() : CTextBankLists(17535, 131072, true) {}
};

// Lists 0 and 1 are the name parts (first and second form), 4 weapon names,
// 6 chara names, 29 scenario names; see the folder notes for the rest.
class CMainTextBank final
    : public CTextBankLists<2000, 2000, 20, 190, 363, 46, 68, 48, 381, 988, 200, 17, 246, 17, 2, 2, 50, 130, 12, 13,
                            170, 170, 128, 201, 20, 20, 20, 20, 20, 330, 229, 56, 26, 346> {
 public:
  CMainTextBank() : CTextBankLists(17536, 262144, true) {}
};

class CHelpTextBank final : public CTextBankLists<98, 190, 98> {
 public:
  CHelpTextBank() : CTextBankLists(17539, 65536, true) {}
};

class CLibraryTextBank final : public CTextBankLists<10, 70, 30, 200> {
 public:
  CLibraryTextBank() : CTextBankLists(17540, 32768, true) {}
};

class CMovieNameBank final : public CTextBankLists<46> {
 public:
  CMovieNameBank() : CTextBankLists(17541, 1024, true) {}
};

class CBattleNoticeBank final : public CTextBankLists<882> {
 public:
  CBattleNoticeBank() : CTextBankLists(17542, 81920, false) {}
};

class CBattleLineTextBank final : public CTextBankLists<857> {
 public:
  CBattleLineTextBank() : CTextBankLists(17544, 81920, false) {}
};

class CBattleSpareBank final : public CTextBankLists<500> {
 public:
  CBattleSpareBank() : CTextBankLists(17543, 51200, false) {}
};

// Never loaded by the game.
class CSpareTextBank final : public CTextBankLists<1311> {
 public:
  CSpareTextBank() : CTextBankLists(17537, 614400, false) {}
};

class CRecordTextBank final : public CTextBankLists<500, 500, 500> {
 public:
  CRecordTextBank() : CTextBankLists(17538, 614400, false) {}
};

class CWordTextBank final : public CTextBankLists<421> {
 public:
  CWordTextBank() : CTextBankLists(17547, 614400, false) {}
};

extern CMenuTextBank g_MenuTextBank;
extern CMainTextBank g_MainTextBank;
extern CHelpTextBank g_HelpTextBank;
extern CLibraryTextBank g_LibraryTextBank;
extern CMovieNameBank g_MovieNameBank;
extern CBattleNoticeBank g_BattleNoticeBank;
extern CBattleLineTextBank g_BattleLineTextBank;
extern CBattleSpareBank g_BattleSpareBank;
extern CSpareTextBank g_SpareTextBank;
extern CRecordTextBank g_RecordTextBank;
extern CWordTextBank g_WordTextBank;

constexpr u32 kTextBankCount = 11;

// Bank n of the list (0 menu ... 10 word texts); null beyond.
CTextBank* GetTextBank(u32 n);

// Load of every resident bank in list order; false at the first failure.
[[nodiscard]] bool LoadAllTextBanks();
// Commit of every resident bank with the main heap; false at the first failure.
bool CommitAllTextBanks();
// The same operations on bank n, resident or not; false for n beyond the list.
[[nodiscard]] bool LoadTextBankByIndex(u32 n);
bool CommitTextBankByIndex(u32 n);
void UnloadTextBankByIndex(u32 n);
