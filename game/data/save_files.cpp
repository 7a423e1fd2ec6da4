/*
 * Turns save requests into file reads and writes and reports the outcome as bits in the request's
 * result. A save copies each payload into the transfer buffer, encodes it there and puts it in
 * place through a temporary file; a load decodes the file or its backup into a buffer of the
 * request's allocator. Slot loads have two steps, a read that parks the checked image in a
 * CPendingSaveLoad and a commit that writes the live campaign, while system data is applied as
 * soon as it is read. File access goes through g_io, which tests can swap.
 */
#include "game/data/save_files.h"

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/maths.h"
#include "game/data/bit_array.h"
#include "game/data/progress_data.h"
#include "game/data/save_block.h"
#include "game/data/save_services.h"
#include "game/data/system_data.h"

S_SAVE_SERVICES g_SaveServices = {};

namespace {

constexpr char16_t kSaveSubFolder[] = u"\\Vandrel\\Talvaren\\SAVEDATA";
constexpr u64 kBytesPerKb = 1024;
constexpr u64 kImageAlignment = 64;

CPlatformSaveFileIo g_platformIo;
// Not null at any time: SetSaveFileIo puts the platform's object back when given null, so the
// callers here do not check it.
ISaveFileIo* g_io = &g_platformIo;

std::u16string Widen(const char* ascii) { return std::u16string(ascii, ascii + std::strlen(ascii)); }

bool GetDocumentsFolder(std::u16string* documents) {
  plat::WCHAR path[plat::MAX_PATH];
  // The last argument asks Windows to create the folder when it is missing.
  if (!plat::SHGetSpecialFolderPathW(nullptr, path, plat::CSIDL_PERSONAL, 1)) return false;
  *documents = path;
  return true;
}

// A read buffer of the request's allocator, returned to it at the end.
struct S_IMAGE {
  orgl::IMemoryAllocator* allocator = nullptr;
  u8* data = nullptr;

  S_IMAGE() = default;
  S_IMAGE(const S_IMAGE&) = delete;
  S_IMAGE& operator=(const S_IMAGE&) = delete;
  // Frees on every early return. Code that hands the buffer on must set data to null first, as
  // ReadSaveFile does.
  ~S_IMAGE() {
    if (data) allocator->Free(data);
  }
};

// LoadWithBackup turns these into result bits. Failed is kept apart from Damaged so that a lack of
// memory is not reported as a broken save.
enum class EImage {
  Missing,  // the file does not open
  Failed,   // no size or no buffer: nothing can be said of the file
  Damaged,  // wrong size, short, or failing its checks
  Good,
};

// Reads a file of `size` bytes and unscrambles it.
EImage ReadImage(const std::u16string& path, u32 size, orgl::IMemoryAllocator* allocator, S_IMAGE* image) {
  ISaveFile* file = g_io->Open(path, u"rb");
  if (!file) return EImage::Missing;
  u64 actual = 0;
  EImage result = EImage::Good;
  // The size has to match exactly before anything is allocated or read, so a file of another
  // length costs no buffer.
  if (!file->GetSize(&actual)) {
    result = EImage::Failed;
  } else if (actual != size) {
    result = EImage::Damaged;
  } else if (allocator) {
    image->allocator = allocator;
    image->data = static_cast<u8*>(allocator->AllocAligned(size, kImageAlignment, &orgl::kAllocInfoGame));
  }
  // Catches both a null allocator and an allocation that gave nothing.
  if (result == EImage::Good && !image->data) result = EImage::Failed;
  if (result == EImage::Good && file->Read(image->data, size) != size) result = EImage::Damaged;
  g_io->Close(file);
  // Decoding works in place, so a Good image holds the plain payload behind its 4-byte header.
  // After Damaged the buffer may hold half-processed bytes and must not be used.
  if (result == EImage::Good && !DecodeSaveData(image->data, size)) result = EImage::Damaged;
  return result;
}

// Looks at existence only; a damaged file opens too.
bool Opens(const std::u16string& path) {
  ISaveFile* file = g_io->Open(path, u"rb");
  if (!file) return false;
  g_io->Close(file);
  return true;
}

// Writes the encoded image to the temporary file, keeps the previous file as
// the backup when it reads back whole (a damaged one must not replace a good
// backup) and renames the new file over it.
bool WriteImage(const S_SAVE_FILE_PATHS& paths, const u8* image, u32 size, orgl::IMemoryAllocator* allocator) {
  ISaveFile* file = g_io->Open(paths.temp, u"wb");
  if (!file) return false;
  bool ok = file->Write(image, size) == size;
  ok = ok && file->Commit();
  // Close stands first so that it runs after a failed write as well; the other way round, && would
  // skip it and leave the file open.
  ok = g_io->Close(file) && ok;
  if (ok) {
    // The inner scope gives the read buffer back before the last rename.
    S_IMAGE previous;
    if (ReadImage(paths.file, size, allocator, &previous) == EImage::Good) ok = g_io->Replace(paths.file, paths.backup);
  }
  // Between the two renames no file has the real name; a load then finds the previous save as the
  // backup. If this rename fails, that backup stays.
  ok = ok && g_io->Replace(paths.temp, paths.file);
  if (!ok) g_io->Remove(paths.temp);
  return ok;
}

// Takes the low 16 bits without advancing the shared state. Any value will do, since the seed is
// stored in the header for decoding, and no other data hangs on this read, so relaxed order is
// enough.
u16 ScrambleSeed() { return static_cast<u16>(g_sharedRandomState.load(std::memory_order_relaxed)); }

// The payload behind a zero header word in the transfer buffer, encoded and
// written as file n.
bool WriteFile(const S_SAVE_REQUEST& request, const std::u16string& folder, u32 n, const u8* payload,
               u32 fileSize) {
  if (!payload || !request.transfer) return false;
  std::memset(request.transfer, 0, kSaveFileHeaderSize);
  // The copy keeps the caller's payload plain, as encoding scrambles in place. For the system
  // data's 4100-byte file this moves 4096 bytes.
  std::memcpy(request.transfer + kSaveFileHeaderSize, payload, fileSize - kSaveFileHeaderSize);
  // Fills in both header fields. The result needs no check: the callers pass only the two sizes
  // the encoder accepts.
  EncodeSaveData(request.transfer, fileSize, ScrambleSeed());
  return WriteImage(GetSaveFilePaths(folder, n), request.transfer, fileSize, request.allocator);
}

bool WriteSystemDataFile(const S_SAVE_REQUEST& request, const std::u16string& folder) {
  return WriteFile(request, folder, kSystemDataFile, request.systemData, kSystemFileSize);
}

// Needs a slot below kSaveSlotFiles. GetSaveFilePaths gives any higher number the system data's
// names, so SaveData sorts those out beforehand.
bool WriteSaveDataFile(const S_SAVE_REQUEST& request, const std::u16string& folder) {
  return WriteFile(request, folder, request.slot, request.payload, kSaveFileSize);
}

void StoreSlotSetting(u32 slot) {
  if (g_SaveServices.settings) g_SaveServices.settings->StoreSaveDataSlot(slot);
}

// Whether a save block's progress record asks for the notice after a load.
bool AsksForNotice(const u8* block) {
  // Reads the bit from the raw block, so it can be asked before anything is loaded.
  return TestBit(block + save_block::kProgress + offsetof(CProgressData, m_bits), eNOTICE_AFTER_LOAD);
}

// The file thread's half of a slot load: keeps the image when every check
// that reads no live state passes.
EImage ReadSaveFile(const std::u16string& path, S_SAVE_REQUEST& request, CPendingSaveLoad* pending) {
  S_IMAGE image;
  const EImage read = ReadImage(path, kSaveFileSize, request.allocator, &image);
  if (read != EImage::Good) return read;
  // The block starts at byte 260 (4 of file header, 256 of slot header), which leaves 2662400
  // bytes for it and the spare bytes.
  if (!IsSaveBlockLoadable(image.data + kSaveBlockFileOffset, kSaveFileSize - kSaveBlockFileOffset)) {
    return EImage::Damaged;
  }
  pending->Keep(image.allocator, image.data, request.slot);
  // The pending load owns the buffer now; without this the destructor would free it a second time.
  image.data = nullptr;
  return EImage::Good;
}

EImage LoadSystemFile(const std::u16string& path, S_SAVE_REQUEST& request) {
  S_IMAGE image;
  const EImage read = ReadImage(path, kSystemFileSize, request.allocator, &image);
  if (read != EImage::Good) return read;
  // By now the file's checksum has matched; a refusal here still counts as damage, so the backup
  // gets its turn.
  if (LoadSystemDataBlock(image.data + kSaveFileHeaderSize, kSystemPayloadSize) != 1) return EImage::Damaged;
  request.result |= eSAVE_RESULT_LOADED;
  return EImage::Good;
}

// The file, else its backup. No data only when neither is there.
template <typename Load>
void LoadWithBackup(const S_SAVE_FILE_PATHS& paths, S_SAVE_REQUEST& request, Load load) {
  const EImage file = load(paths.file, request);
  if (file == EImage::Good) return;
  const EImage backup = load(paths.backup, request);
  if (backup == EImage::Good) return;
  // Missing plus Damaged gives DAMAGED, Missing twice gives NO_DATA. Missing plus Failed sets no
  // bit, since it is not known whether the unread file is good.
  if (file == EImage::Missing && backup == EImage::Missing) {
    request.result |= eSAVE_RESULT_NO_DATA;
  } else if (file == EImage::Damaged || backup == EImage::Damaged) {
    request.result |= eSAVE_RESULT_DAMAGED;
  }
}

}  // namespace

bool IsSaveKind(u32 kind) {
  return kind == eSAVE_REQ_SAVE || kind == eSAVE_REQ_AUTO_SAVE || kind == eSAVE_REQ_SAVE_SYSTEM ||
         kind == eSAVE_REQ_AUTO_SAVE_2;
}

bool BuildSaveImages(u32 kind, u32 slot, u8* payload, u8* systemData) {
  // For a slot past 3 no header is copied in below, and these zeros are what is written.
  std::memset(payload, 0, kSlotHeaderSize);
  if (StoreSaveBlock(payload + kSlotHeaderSize, kSavePayloadSize - kSlotHeaderSize) != save_block::kSize) return false;
  // Spare bytes are written as zeros, never as what the heap held before.
  constexpr u32 kBlockEnd = kSlotHeaderSize + save_block::kSize;
  std::memset(payload + kBlockEnd, 0, kSavePayloadSize - kBlockEnd);
  // Must come before the system data is stored and the header copied, so that both images carry
  // the same refreshed header. It follows the save block, so a block that cannot be built leaves
  // the live header as it was.
  if (kind != eSAVE_REQ_SAVE_SYSTEM && slot < kSaveSlotFiles) WriteSaveSlotHeader(g_SystemData, slot);
  if (StoreSystemDataBlock(systemData, kSystemPayloadSize) == 0) return false;
  std::memset(systemData + kSystemDataSize, 0, kSystemPayloadSize - kSystemDataSize);
  if (slot < kSaveSlotFiles) std::memcpy(payload, &g_SystemData.headers[slot], kSlotHeaderSize);
  return true;
}

bool GetSaveFolder(std::u16string* folder) {
  if (!GetDocumentsFolder(folder)) return false;
  *folder += kSaveSubFolder;
  return true;
}

// Slot 2 gives SAVEDATA0002.dat, SAVEDATA0002_BACKUP.dat and SAVEDATA0002.tmp. All three share one
// folder, hence one volume, which lets Replace work as a plain rename.
S_SAVE_FILE_PATHS GetSaveFilePaths(const std::u16string& folder, u32 n) {
  if (n >= kSaveSlotFiles) {
    return {folder + u"\\SYSDATA.dat", folder + u"\\SYSDATA_BACKUP.dat", folder + u"\\SYSDATA.tmp"};
  }
  char name[32];
  std::snprintf(name, sizeof(name), "\\SAVEDATA%04u", n);
  const std::u16string base = folder + Widen(name);
  return {base + u".dat", base + u"_BACKUP.dat", base + u".tmp"};
}

void SaveData(S_SAVE_REQUEST& request) {
  std::u16string documents;
  // This return, like the one after the folder is made, leaves the result without a new bit; the
  // caller sees only that SAVED is not set.
  if (!GetDocumentsFolder(&documents)) return;
  const std::u16string folder = documents + kSaveSubFolder;
  // Makes the missing parent folders too; a folder that is already there is as good as a new one.
  const int made = plat::SHCreateDirectory(nullptr, folder.c_str());
  if (made != static_cast<int>(plat::ERROR_SUCCESS) && made != static_cast<int>(plat::ERROR_ALREADY_EXISTS)) return;
  u64 freeBytes = 0;
  // When the query itself fails the save goes on, and a full disk shows up in WriteImage's checks.
  if (plat::GetDiskFreeSpaceExW(documents.c_str(), nullptr, nullptr, &freeBytes)) {
    // Rounds down: one byte short of 5401 KB counts as 5400 and is refused with noSpaceKb 1. With
    // 5000 KB free it is 401.
    const u64 freeKb = freeBytes / kBytesPerKb;
    if (freeKb < kRequiredFreeKb) {
      request.result |= eSAVE_RESULT_NO_SPACE;
      request.noSpaceKb = static_cast<u32>(kRequiredFreeKb - freeKb);
      return;
    }
  }
  if (request.kind == eSAVE_REQ_SAVE_SYSTEM) {
    if (WriteSystemDataFile(request, folder)) request.result |= eSAVE_RESULT_SAVED;
    return;
  }
  if (request.slot >= kSaveSlotFiles) {
    WriteSystemDataFile(request, folder);
    return;
  }
  // The save file first: the system data must never describe a save that
  // is not on the disk.
  if (!WriteSaveDataFile(request, folder)) return;
  // Stored once the save file is in place, even if the system data then fails and SAVED stays
  // unset.
  StoreSlotSetting(request.slot);
  if (WriteSystemDataFile(request, folder)) request.result |= eSAVE_RESULT_SAVED;
}

void CPendingSaveLoad::Keep(orgl::IMemoryAllocator* allocator, u8* image, u32 slot) {
  // Drops an image kept earlier. The new one must not be that same buffer, or it would be freed
  // here.
  Release();
  m_allocator = allocator;
  m_image = image;
  m_slot = slot;
}

void CPendingSaveLoad::Release() {
  if (m_image) m_allocator->Free(m_image);
  // Makes a second Release, such as the destructor's, do nothing.
  m_image = nullptr;
}

void ReadSaveData(S_SAVE_REQUEST& request, CPendingSaveLoad* pending) {
  assert(pending && request.kind != eSAVE_REQ_LOAD_SYSTEM);
  // An older image must go first, or a failed read would leave it for CommitSaveData to load.
  pending->Release();
  std::u16string folder;
  if (!GetSaveFolder(&folder) || request.slot >= kSaveSlotFiles) return;
  LoadWithBackup(GetSaveFilePaths(folder, request.slot), request,
                 [pending](const std::u16string& path, S_SAVE_REQUEST& r) { return ReadSaveFile(path, r, pending); });
}

void CommitSaveData(S_SAVE_REQUEST& request, CPendingSaveLoad* pending) {
  // Nothing was kept, so the result stays as ReadSaveData left it.
  if (!pending->Has()) return;
  const u8* block = pending->Image() + kSaveBlockFileOffset;
  // Has to be asked before LoadSaveBlock, since loading clears the bit.
  const bool notice = AsksForNotice(block);
  if (LoadSaveBlock(block, kSaveFileSize - kSaveBlockFileOffset) == 1) {
    request.result |= eSAVE_RESULT_LOADED | (notice ? eSAVE_RESULT_NOTICE : 0);
    StoreSlotSetting(pending->Slot());
  } else {
    request.result |= eSAVE_RESULT_DAMAGED;  // a tail part refused its bytes
  }
  pending->Release();
}

// Runs both halves of a slot load on the calling thread, so it may be used only where the live
// campaign can be written.
void LoadData(S_SAVE_REQUEST& request) {
  if (request.kind != eSAVE_REQ_LOAD_SYSTEM) {
    CPendingSaveLoad pending;
    ReadSaveData(request, &pending);
    CommitSaveData(request, &pending);
    return;
  }
  std::u16string folder;
  if (GetSaveFolder(&folder)) LoadWithBackup(GetSaveFilePaths(folder, kSystemDataFile), request, LoadSystemFile);
}

void CheckData(S_SAVE_REQUEST& request) {
  std::u16string folder;
  if (GetSaveFolder(&folder)) {
    for (u32 n = 0; n < kSaveSlotFiles; ++n) {
      const S_SAVE_FILE_PATHS paths = GetSaveFilePaths(folder, n);
      // One file that opens is enough, even a damaged one; telling the two apart is left to the
      // load.
      if (Opens(paths.file) || Opens(paths.backup)) return;
    }
  }
  request.result |= eSAVE_RESULT_NO_DATA;
}

void ListUpSlots(S_SAVE_REQUEST& request, S_SAVE_SLOT_RECORD (&records)[kSaveSlotFiles], bool withTimes) {
  std::u16string folder;
  const bool haveFolder = GetSaveFolder(&folder);
  for (u32 n = 0; n < kSaveSlotFiles; ++n) {
    // Cleared first, so a slot without a readable file does not keep an old header.
    ClearSaveSlotHeader(g_SystemData, n);
    records[n] = {};
    if (!haveFolder) continue;
    const S_SAVE_FILE_PATHS paths = GetSaveFilePaths(folder, n);
    // The header of the first of the two that reads back whole; the time of
    // that one, else of the first that opens.
    const std::u16string* source = nullptr;
    for (const std::u16string* path : {&paths.file, &paths.backup}) {
      S_IMAGE image;
      // Reads and decodes the whole image for its 256-byte header, because the checksum covers the
      // entire payload. The buffer is freed before the backup is tried.
      if (ReadImage(*path, kSaveFileSize, request.allocator, &image) == EImage::Good) {
        ReadSaveSlotHeader(g_SystemData, n, image.data + kSaveFileHeaderSize);
        source = path;
        break;
      }
    }
    // With both files damaged the slot still counts as existing, with a cleared header.
    if (!source) source = Opens(paths.file) ? &paths.file : Opens(paths.backup) ? &paths.backup : nullptr;
    records[n].exists = source ? 1 : 0;
    if (source && withTimes) g_io->GetLocalWriteTime(*source, &records[n].time);
  }
}

// The object is not owned and must outlive its use. Swap it only while no operation runs, because
// a file has to be closed by the object that opened it.
void SetSaveFileIo(ISaveFileIo* io) { g_io = io ? io : &g_platformIo; }

// ---- the platform's file operations -------------------------------------------

namespace {

class CPlatformSaveFile final : public ISaveFile {
 public:
  explicit CPlatformSaveFile(plat::FILE* file) : m_file(file) {}
  u64 Read(void* buffer, u64 size) override { return plat::fread(buffer, 1, size, m_file); }
  u64 Write(const void* data, u64 size) override { return plat::fwrite(data, 1, size, m_file); }
  // The order matters: fflush hands the stream's buffer to the system, and only then can
  // FlushFileBuffers bring those bytes to the disk.
  bool Commit() override { return plat::fflush(m_file) == 0 && plat::FlushFileBuffers(plat::GetStreamFileHandle(m_file)); }
  bool GetSize(u64* size) override {
    i64 bytes = 0;
    if (plat::fflush(m_file) != 0 || !plat::GetFileSizeEx(plat::GetStreamFileHandle(m_file), &bytes)) return false;
    *size = static_cast<u64>(bytes);
    return true;
  }
  bool Close() {
    // fclose writes out what is still buffered and can fail on it; the stream is gone either way.
    const bool ok = plat::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
  }

 private:
  plat::FILE* m_file;
};

}  // namespace

ISaveFile* CPlatformSaveFileIo::Open(const std::u16string& path, const char16_t* mode) {
  plat::FILE* file = plat::_wfopen(path.c_str(), mode);
  if (!file) return nullptr;
  auto* wrapper = new (std::nothrow) CPlatformSaveFile(file);
  // Without a wrapper nobody could close the stream later.
  if (!wrapper) plat::fclose(file);
  return wrapper;
}

bool CPlatformSaveFileIo::Close(ISaveFile* file) {
  // The cast holds only for files that came from this class's Open.
  auto* platformFile = static_cast<CPlatformSaveFile*>(file);
  const bool ok = platformFile->Close();
  delete platformFile;
  return ok;
}

bool CPlatformSaveFileIo::Replace(const std::u16string& from, const std::u16string& to) {
  // Write-through makes the call wait until the move is on the disk, so WriteImage's two renames
  // reach it in order.
  return plat::MoveFileExW(from.c_str(), to.c_str(), plat::MOVEFILE_REPLACE_EXISTING | plat::MOVEFILE_WRITE_THROUGH);
}

bool CPlatformSaveFileIo::Remove(const std::u16string& path) { return plat::DeleteFileW(path.c_str()); }

bool CPlatformSaveFileIo::GetLocalWriteTime(const std::u16string& path, plat::SYSTEMTIME* time) {
  // Share mode 0 fails while the file is open elsewhere; ListUpSlots has closed its own reads by
  // then.
  const plat::HANDLE file =
      plat::CreateFileW(path.c_str(), plat::GENERIC_READ, 0, plat::OPEN_EXISTING, plat::FILE_ATTRIBUTE_NORMAL);
  if (file == plat::INVALID_HANDLE_VALUE) return false;
  plat::FILETIME written{}, local{};
  // File times are UTC, hence the step to local time before the split into calendar fields. A
  // failing step ends the chain.
  const bool ok = plat::GetFileTime(file, nullptr, nullptr, &written) &&
                  plat::FileTimeToLocalFileTime(&written, &local) && plat::FileTimeToSystemTime(&local, time);
  plat::CloseHandle(file);
  return ok;
}
