#pragma once
// The save files under Documents + "Vandrel\Talvaren\SAVEDATA": one per
// save slot ("SAVEDATA%04d.dat") and the system data ("SYSDATA.dat"), each
// with its backup ("SAVEDATA%04d_BACKUP.dat", "SYSDATA_BACKUP.dat"), and the
// operations the save-data manager's workers run on them.
//
// A write never touches the file it replaces: the image goes to a temporary
// file beside it, every write, the flush to the disk and the close are
// checked, the previous file (when it reads back whole) becomes the backup,
// and the temporary file is renamed over the real one in one step. A read
// whose file is missing or damaged falls back to the backup. So at every
// moment the last good save can be read from the file or its backup.
#include <string>

#include "engine/core/memory.h"
#include "game/data/save_file_format.h"
#include "platform/file.h"
#include "platform/time.h"

enum ESaveRequestKind : u8 {
  eSAVE_REQ_SAVE = 0,         // asks first, shows a message after
  eSAVE_REQ_LOAD = 1,         // asks first, shows a message after
  eSAVE_REQ_NONE = 2,
  eSAVE_REQ_AUTO_SAVE = 3,    // the slot's save file, then the system data
  eSAVE_REQ_AUTO_LOAD = 4,
  eSAVE_REQ_SAVE_SYSTEM = 5,  // the system data only
  eSAVE_REQ_LOAD_SYSTEM = 6,
  eSAVE_REQ_AUTO_SAVE_2 = 7,
  eSAVE_REQ_AUTO_LOAD_2 = 8,
  eSAVE_REQ_CHECK = 9,        // does any save file exist
  eSAVE_REQ_LIST_SLOTS = 10,
  eSAVE_REQ_CLOSED = 14,      // no request open
};

enum ESaveResult : u8 {
  eSAVE_RESULT_SAVED = 1,
  eSAVE_RESULT_LOADED = 2,
  eSAVE_RESULT_NO_SPACE = 4,
  eSAVE_RESULT_NO_DATA = 8,
  eSAVE_RESULT_DAMAGED = 16,
  // With LOADED: the loaded campaign asked for the notice after a load
  // (progress notice bit 90, which the load then clears).
  eSAVE_RESULT_NOTICE = 32,
};

constexpr u32 kSaveSlotFiles = 4;      // slots 0-3
constexpr u32 kSystemDataFile = 4;     // the system data's place beside them
constexpr u64 kRequiredFreeKb = 5401;  // a save needs more than 5,400 KB free

// Whether a save kind writes files.
bool IsSaveKind(u32 kind);

// What one request gives the file operations and what they report back.
struct S_SAVE_REQUEST {
  u32 kind;
  u32 slot;                           // 0-3 name a save slot
  const u8* payload;                  // save kinds: kSavePayloadSize bytes
  const u8* systemData;               // save kinds: kSystemPayloadSize bytes
  u8* transfer;                       // kSaveFileSize bytes: every written image is built here
  orgl::IMemoryAllocator* allocator;  // read buffers
  u8 result;                          // ESaveResult bits
  u32 noSpaceKb;                      // with NO_SPACE: the KB missing to kRequiredFreeKb
};

struct S_SAVE_SLOT_RECORD {
  u32 exists;            // the slot's file or its backup opens
  plat::SYSTEMTIME time;  // its last write, local time
};

// A save request's images from the live campaign: slot header n is refreshed
// first (not for kind 5), then the payload is the slot's header, the save
// block and zeros, and the system data is followed by zeros. False when the
// block cannot be built. payload: kSavePayloadSize bytes; systemData:
// kSystemPayloadSize.
bool BuildSaveImages(u32 kind, u32 slot, u8* payload, u8* systemData);

// Saves of kinds 0, 3, 5 and 7: kind 5 writes the system data; the others
// write the slot's save file and then the system data (a slot past 3 is
// refused: only the system data is written and nothing is reported saved).
// Sets SAVED when every file was written, NO_SPACE (nothing written) when
// the Documents volume has kRequiredFreeKb - 1 KB or less free.
void SaveData(S_SAVE_REQUEST& request);
// Loads of kinds 1, 4, 6 and 8: kind 6 the system data, the others the
// slot's save file; LOADED (maybe with NOTICE), NO_DATA or DAMAGED. A loaded
// save file stores its slot as the "SaveDataSlot" setting.
void LoadData(S_SAVE_REQUEST& request);

// A slot's save image read and checked on the file thread, for the game
// thread to take over: the campaign is written only there, between frames.
class CPendingSaveLoad {
 public:
  CPendingSaveLoad() = default;
  CPendingSaveLoad(const CPendingSaveLoad&) = delete;
  CPendingSaveLoad& operator=(const CPendingSaveLoad&) = delete;
  ~CPendingSaveLoad() { Release(); }

  bool Has() const { return m_image != nullptr; }
  const u8* Image() const { return m_image; }
  u32 Slot() const { return m_slot; }
  // Takes over an image of kSaveFileSize bytes from `allocator`.
  void Keep(orgl::IMemoryAllocator* allocator, u8* image, u32 slot);
  void Release();

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
  u8* m_image = nullptr;
  u32 m_slot = 0;
};
// LoadData's halves for kinds 1, 4 and 8. The file thread's: the slot's
// file, else its backup, kept when it passes every check that reads no live
// state; NO_DATA or DAMAGED when neither does.
void ReadSaveData(S_SAVE_REQUEST& request, CPendingSaveLoad* pending);
// The game thread's: takes a kept image over (LOADED, maybe with NOTICE, and
// the slot setting; DAMAGED when a tail part refuses its bytes).
void CommitSaveData(S_SAVE_REQUEST& request, CPendingSaveLoad* pending);
// NO_DATA when no slot has a save file or a backup.
void CheckData(S_SAVE_REQUEST& request);
// Clears the four slot headers of the system data and reads each back from
// the slot's file (or its backup); fills the records, with the file times
// when asked.
void ListUpSlots(S_SAVE_REQUEST& request, S_SAVE_SLOT_RECORD (&records)[kSaveSlotFiles], bool withTimes);

// The folder of the save files (not made here); false without a Documents
// folder.
bool GetSaveFolder(std::u16string* folder);
struct S_SAVE_FILE_PATHS {
  std::u16string file;
  std::u16string backup;
  std::u16string temp;  // a write in progress
};
// Slot n's (0-3) or the system data's (kSystemDataFile) names in the folder.
S_SAVE_FILE_PATHS GetSaveFilePaths(const std::u16string& folder, u32 n);

// The file operations the save files use: the platform's, or a test's.
class ISaveFile {
 public:
  virtual ~ISaveFile() = default;
  // The bytes moved.
  virtual u64 Read(void* buffer, u64 size) = 0;
  virtual u64 Write(const void* data, u64 size) = 0;
  // The written bytes out of every buffer and on the disk.
  virtual bool Commit() = 0;
  virtual bool GetSize(u64* size) = 0;
};

class ISaveFileIo {
 public:
  virtual ~ISaveFileIo() = default;
  // Null when the file cannot be opened; modes "rb" and "wb" as _wfopen.
  [[nodiscard]] virtual ISaveFile* Open(const std::u16string& path, const char16_t* mode) = 0;
  // Closes (and frees) the file in any case; false when buffered bytes or
  // the close failed.
  virtual bool Close(ISaveFile* file) = 0;
  // Renames over an existing target in one step; done on the disk on return.
  virtual bool Replace(const std::u16string& from, const std::u16string& to) = 0;
  virtual bool Remove(const std::u16string& path) = 0;
  // The last write time as local calendar fields; false when it cannot be opened.
  virtual bool GetLocalWriteTime(const std::u16string& path, plat::SYSTEMTIME* time) = 0;
};

class CPlatformSaveFileIo final : public ISaveFileIo {
 public:
  [[nodiscard]] ISaveFile* Open(const std::u16string& path, const char16_t* mode) override;
  bool Close(ISaveFile* file) override;
  bool Replace(const std::u16string& from, const std::u16string& to) override;
  bool Remove(const std::u16string& path) override;
  bool GetLocalWriteTime(const std::u16string& path, plat::SYSTEMTIME* time) override;
};

// Null restores the platform's.
void SetSaveFileIo(ISaveFileIo* io);
