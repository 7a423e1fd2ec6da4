/*
 * Turns bank files into arrays of text pointers in two steps, Load and then Commit, and Unload
 * undoes both. Commit moves the bytes into the bank's buffer and has Bind point the entries into
 * it, so a bound text lives only as long as that buffer. Entries that cannot be bound keep
 * kEmptyText, which lets callers read a bank at any stage. The free functions run these steps over
 * the resident banks or on one bank picked by index.
 */
#include "game/data/text_bank.h"
#include "engine/core/byte_order.h"
#include "engine/core/link_data.h"

#include <cstring>

CMenuTextBank g_MenuTextBank;
CMainTextBank g_MainTextBank;
CHelpTextBank g_HelpTextBank;
CLibraryTextBank g_LibraryTextBank;
CMovieNameBank g_MovieNameBank;
CBattleNoticeBank g_BattleNoticeBank;
CBattleLineTextBank g_BattleLineTextBank;
CBattleSpareBank g_BattleSpareBank;
CSpareTextBank g_SpareTextBank;
CRecordTextBank g_RecordTextBank;
CWordTextBank g_WordTextBank;

namespace {

// The position is the index that the ByIndex functions take. It does not follow the file ids:
// index 6 is file 17544 and index 7 is file 17543.
CTextBank* const s_banks[kTextBankCount] = {
    &g_MenuTextBank,      &g_MainTextBank,     &g_HelpTextBank,   &g_LibraryTextBank,
    &g_MovieNameBank,     &g_BattleNoticeBank, &g_BattleLineTextBank, &g_BattleSpareBank,
    &g_SpareTextBank,     &g_RecordTextBank,   &g_WordTextBank,
};

}  // namespace

CTextBank::CTextBank(u32 fileId, u32 bufferSize, bool resident, const u32* first, u32 listCount)
    : m_fileId(fileId), m_bufferSize(bufferSize), m_resident(resident), m_pFirst(first), m_listCount(listCount) {}

void CTextBank::AttachTexts(const char** texts) {
  m_pTexts = texts;
  // The attached array starts out as null pointers; with the flag set, ClearTexts fills it instead
  // of returning early.
  m_textsSet = true;
  ClearTexts();
}

void CTextBank::ClearTexts() {
  if (!m_textsSet) return;
  m_textsSet = false;
  for (u32 i = 0; i < m_pFirst[m_listCount]; ++i) m_pTexts[i] = kEmptyText;
}

bool CTextBank::Load() {
  if (m_file.IsLoaded()) return true;
  return m_file.LoadToFileHeap(m_fileId);
}

bool CTextBank::AllocBuffer(orgl::IMemoryAllocator* heap) {
  // A buffer that exists stays with the heap it came from, whatever `heap` says, because Unload
  // frees it through m_pBufferHeap.
  if (m_pBuffer) return true;
  m_pBufferHeap = heap ? heap : GetGameDataMainHeap();
  if (!m_pBufferHeap) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  m_pBuffer = static_cast<u8*>(m_pBufferHeap->Alloc(m_bufferSize, &info));
  return m_pBuffer != nullptr;
}

bool CTextBank::Commit(orgl::IMemoryAllocator* heap) {
  if (!m_file.IsLoaded()) return false;
  if (m_bufferSize < m_file.GetSize()) {
    orgl::NoteLinkDataDamage({m_fileId, orgl::eLINK_DAMAGE_TOO_LARGE, m_file.GetSize(), m_bufferSize});
    return false;
  }
  if (!AllocBuffer(heap)) return false;
  std::memcpy(m_pBuffer, m_file.GetData(), m_file.GetSize());
  m_committedSize = m_file.GetSize();
  m_file.Free();
  // By now the file is gone. If Bind fails, the buffer stays until Unload, and another Commit
  // needs a new Load first.
  m_bound = Bind() ? 1 : 0;
  if (!m_bound) orgl::NoteLinkDataDamage({m_fileId, orgl::eLINK_DAMAGE_TOO_SMALL, m_committedSize, 8ull * m_listCount});
  return m_bound != 0;
}

bool CTextBank::Bind() {
  ClearTexts();
  const u8* data = m_pBuffer;
  const u64 size = m_committedSize;
  // The offset of list i ends at byte 8i + 8, so this one check covers every read of a list offset
  // below.
  if (size < 8ull * m_listCount) return false;
  // A text is terminated inside the committed bytes when a zero lies at or
  // after its start, that is when it starts at or before the last zero.
  u64 end = size;
  while (end > 0 && data[end - 1] != 0) --end;
  if (end == 0) return true;  // no text can be terminated
  const u64 lastZero = end - 1;
  for (u32 list = 0; list < m_listCount; ++list) {
    const u64 base = orgl::LoadLe32(data + 4 + 8ull * list);
    const u32 count = GetEntryCount(list);
    const char** texts = m_pTexts + m_pFirst[list];
    for (u32 entry = 0; entry < count; ++entry) {
      const u64 at = base + 4 + 8ull * entry;
      // Later entries lie further on, so the rest of this list is out too, while other lists still
      // bind. With 100 bytes and a list at 20, entry 9 is read at 96 and entry 10, at 104, ends
      // the loop.
      if (at + 4 > size) break;
      const u64 text = base + orgl::LoadLe32(data + at);
      if (text <= lastZero) {
        texts[entry] = reinterpret_cast<const char*>(data + text);
        m_textsSet = true;
      }
    }
  }
  return true;
}

// Pointers obtained from GetText or GetList before this call must not be used for text afterwards:
// bound ones point into the freed buffer.
void CTextBank::Unload() {
  m_file.Free();
  if (m_pBuffer) m_pBufferHeap->Free(m_pBuffer);
  m_pBuffer = nullptr;
  m_committedSize = 0;
  m_bound = 0;
  ClearTexts();
}

CTextBank* GetTextBank(u32 n) { return n < kTextBankCount ? s_banks[n] : nullptr; }

bool LoadAllTextBanks() {
  for (CTextBank* bank : s_banks) {
    if (bank->IsResident() && !bank->Load()) return false;
  }
  return true;
}

// Each call needs a load before it: Commit frees the file, so a second call in a row fails at the
// first resident bank.
bool CommitAllTextBanks() {
  for (CTextBank* bank : s_banks) {
    if (bank->IsResident() && !bank->Commit(GetGameDataMainHeap())) return false;
  }
  return true;
}

bool LoadTextBankByIndex(u32 n) {
  CTextBank* bank = GetTextBank(n);
  return bank && bank->Load();
}

bool CommitTextBankByIndex(u32 n) {
  CTextBank* bank = GetTextBank(n);
  return bank && bank->Commit(GetGameDataMainHeap());
}

void UnloadTextBankByIndex(u32 n) {
  if (CTextBank* bank = GetTextBank(n)) bank->Unload();
}
