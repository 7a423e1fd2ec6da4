#pragma once
// Test doubles for saving and loading: the file operations with injected
// faults, the settings store, the question and message boxes and the sound.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "game/data/save_files.h"
#include "game/data/save_services.h"
#include "platform/thread.h"

// A disk in memory behind the save files' file operations, with a fault
// armed at a byte of the written data or at an operation. What was done is
// on the disk, byte for byte: a write cut after byte k leaves exactly k bytes.
class CMemorySaveFileIo final : public ISaveFileIo {
 public:
  enum class EFault {
    None,
    FailAfterBytes,   // writes past byte k fail, and every write after them
    StopAfterBytes,   // the program dies after writing byte k: nothing else happens
    StopAtOperation,  // the program dies at operation k (0 = the first)
  };

  void Arm(EFault fault, u64 at) {
    std::lock_guard lock(m_lock);
    m_fault = fault;
    m_at = at;
    m_written = 0;
    m_stopped = false;
    m_operations = 0;
  }
  void Disarm() { Arm(EFault::None, 0); }
  bool HasStopped() {
    std::lock_guard lock(m_lock);
    return m_stopped;
  }
  // The file at a name ending in `name` (null when none), e.g. "SYSDATA.dat".
  std::vector<u8>* Find(const std::u16string& name) {
    std::lock_guard lock(m_lock);
    for (auto& [path, bytes] : m_files) {
      if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) {
        return &bytes;
      }
    }
    return nullptr;
  }
  // The thread of the last open, by its full name and by the system's.
  std::string GetOpenThreadName() {
    std::lock_guard lock(m_lock);
    return m_threadName;
  }
  std::string GetOpenSystemThreadName() {
    std::lock_guard lock(m_lock);
    return m_systemThreadName;
  }

  ISaveFile* Open(const std::u16string& path, const char16_t* mode) override {
    std::lock_guard lock(m_lock);
    m_threadName = plat::GetThreadName(nullptr);
    m_systemThreadName = plat::test::GetSystemThreadName(nullptr);
    if (!Pass()) return nullptr;
    const bool write = mode[0] == u'w';
    if (write) {
      m_files[path].clear();
    } else if (!m_files.count(path)) {
      return nullptr;
    }
    return new CFile(*this, path);
  }
  bool Close(ISaveFile* file) override {
    std::lock_guard lock(m_lock);
    delete file;  // in any case
    return Pass();
  }
  bool Replace(const std::u16string& from, const std::u16string& to) override {
    std::lock_guard lock(m_lock);
    if (!Pass() || !m_files.count(from)) return false;
    std::vector<u8> moved = std::move(m_files[from]);
    m_files.erase(from);
    m_files[to] = std::move(moved);
    return true;
  }
  bool Remove(const std::u16string& path) override {
    std::lock_guard lock(m_lock);
    return Pass() && m_files.erase(path) != 0;
  }
  bool GetLocalWriteTime(const std::u16string& path, plat::SYSTEMTIME* time) override {
    std::lock_guard lock(m_lock);
    if (!Pass() || !m_files.count(path)) return false;
    *time = {2024, 5, 3, 17, 12, 30, 45, 0};
    return true;
  }

 private:
  class CFile final : public ISaveFile {
   public:
    CFile(CMemorySaveFileIo& io, const std::u16string& path) : m_io(io), m_path(path) {}
    u64 Read(void* buffer, u64 size) override {
      std::lock_guard lock(m_io.m_lock);
      if (!m_io.Pass()) return 0;
      const std::vector<u8>& bytes = m_io.m_files[m_path];
      const u64 n = m_position < bytes.size() ? std::min<u64>(size, bytes.size() - m_position) : 0;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(m_position), n, static_cast<u8*>(buffer));
      m_position += n;
      return n;
    }
    u64 Write(const void* data, u64 size) override {
      std::lock_guard lock(m_io.m_lock);
      if (!m_io.Pass()) return 0;
      const bool counted = m_io.m_fault == EFault::FailAfterBytes || m_io.m_fault == EFault::StopAfterBytes;
      const u64 room = m_io.m_at > m_io.m_written ? m_io.m_at - m_io.m_written : 0;
      const u64 n = counted && size > room ? room : size;
      std::vector<u8>& bytes = m_io.m_files[m_path];
      bytes.resize(std::max<u64>(bytes.size(), m_position + n));
      std::copy_n(static_cast<const u8*>(data), n, bytes.begin() + static_cast<std::ptrdiff_t>(m_position));
      m_position += n;
      m_io.m_written += n;
      if (n < size && m_io.m_fault == EFault::StopAfterBytes) m_io.m_stopped = true;
      return n;
    }
    bool Commit() override {
      std::lock_guard lock(m_io.m_lock);
      return m_io.Pass();
    }
    bool GetSize(u64* size) override {
      std::lock_guard lock(m_io.m_lock);
      if (!m_io.Pass()) return false;
      *size = m_io.m_files[m_path].size();
      return true;
    }

   private:
    CMemorySaveFileIo& m_io;
    std::u16string m_path;
    u64 m_position = 0;
  };

  bool Pass() {
    if (m_stopped) return false;
    if (m_fault == EFault::StopAtOperation && m_operations >= m_at) m_stopped = true;
    ++m_operations;
    return !m_stopped;
  }

  std::recursive_mutex m_lock;
  std::map<std::u16string, std::vector<u8>> m_files;
  EFault m_fault = EFault::None;
  u64 m_at = 0;
  u64 m_written = 0;
  u64 m_operations = 0;
  bool m_stopped = false;
  std::string m_threadName;
  std::string m_systemThreadName;
};

class CFakeSaveSettings final : public ISaveSettings {
 public:
  u32 GetSaveDataSlot() override { return slot.load(); }
  void StoreSaveDataSlot(u32 value) override {
    slot.store(value);
    stores.fetch_add(1);
  }

  std::atomic<u32> slot{0};
  std::atomic<u32> stores{0};
};

// A box that is answered (or dismissed) on its `updatesToAnswer`-th update.
template <typename Base>
class CFakeSaveBox : public Base {
 public:
  void SetText(const char* text) override { texts.emplace_back(text); }
  void Open() override {
    ++opens;
    phase = 1;
    updates = 0;
  }
  void Update(f32 frameFactor) override {
    lastFactor = frameFactor;
    if (phase == 1 && ++updates >= updatesToAnswer) phase = kSaveBoxDone;
  }
  u32 GetPhase() const override { return phase; }

  std::vector<std::string> texts;
  u32 opens = 0;
  u32 phase = 0;
  u32 updates = 0;
  u32 updatesToAnswer = 2;
  f32 lastFactor = 0.0f;
};

class CFakeSavePrompt final : public CFakeSaveBox<ISavePromptBox> {
 public:
  u32 GetAnswer() const override { return answer; }
  u32 answer = 0;
};

class CFakeSaveMessage final : public CFakeSaveBox<ISaveMessageBox> {
 public:
  void Reset() override {
    ++resets;
    phase = 0;
  }
  u32 resets = 0;
};

class CFakeSaveSound final : public ISaveSoundEffects {
 public:
  void PlaySe(u32 id, i32 pitch) override { played.push_back({id, pitch}); }
  struct S_PLAYED {
    u32 id;
    i32 pitch;
  };
  std::vector<S_PLAYED> played;
};
