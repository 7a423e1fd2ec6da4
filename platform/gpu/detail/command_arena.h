#pragma once
// The records of a deferred context: closures and the arrays they read,
// laid end to end in blocks that a context's lists hand back to it when
// they go, so a frame's recording allocates nothing once the blocks exist.
#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/gpu/object.h"

namespace plat::gpu {

class DeviceContext;

namespace detail {

class CommandArena {
 public:
  static constexpr size_t kBlockBytes = 16 * 1024;
  static constexpr size_t kAlign = alignof(std::max_align_t);
  static_assert(kAlign <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks come from plain new");

 private:
  // At the start of each block; the records follow it. Blocks link through
  // their headers, so neither a list nor the pool allocates to track them.
  struct alignas(kAlign) Block {
    Block* next = nullptr;
    size_t size = 0;  // bytes after the header
    size_t used = 0;
  };

 public:
  // Blocks no list holds any more. Lists may go on any thread.
  class Pool {
   public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() {
      for (Block* list : {free_, big_})
        while (list) Free(std::exchange(list, list->next));
    }
    // A block of `size` bytes or more.
    Block* Take(size_t size) {
      assert(size >= kBlockBytes);
      Block* b = nullptr;
      {
        std::lock_guard<std::mutex> lock(m_);
        if (size == kBlockBytes) {
          if (free_) {
            b = std::exchange(free_, free_->next);
            --kept_;
          }
        } else {
          // A discard of the same big buffer each frame finds last frame's
          // block; one far bigger than asked stays for its own size.
          for (Block** at = &big_; *at; at = &(*at)->next)
            if ((*at)->size >= size && (*at)->size / 2 <= size) {
              b = std::exchange(*at, (*at)->next);
              break;
            }
        }
      }
      if (!b) return New(size);
      b->next = nullptr;
      b->used = 0;
      return b;
    }
    void Give(Block* b) {
      b->next = nullptr;  // still the list's link to its next block
      Block* drop = nullptr;
      {
        std::lock_guard<std::mutex> lock(m_);
        // More than a few frames' worth held idle is memory no frame asked for.
        if (b->size == kBlockBytes) {
          if (kept_ < kKeptBlocks) {
            b->next = std::exchange(free_, b);
            ++kept_;
            return;
          }
          drop = b;
        } else {
          // The newest first; past the bound the ones given longest ago go.
          b->next = std::exchange(big_, b);
          Block** at = &big_;
          for (size_t bytes = 0; *at; at = &(*at)->next) {
            bytes += (*at)->size;
            if (bytes > kKeptBigBytes) break;
          }
          drop = std::exchange(*at, nullptr);
        }
      }
      while (drop) Free(std::exchange(drop, drop->next));
    }

   private:
    static constexpr size_t kKeptBlocks = 256;
    static constexpr size_t kKeptBigBytes = size_t{4} << 20;
    std::mutex m_;
    Block* free_ = nullptr;  // of kBlockBytes
    size_t kept_ = 0;
    Block* big_ = nullptr;  // bigger ones, the newest first, kKeptBigBytes together at most
  };

  explicit CommandArena(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
  CommandArena(CommandArena&& o) noexcept
      : pool_(o.pool_), first_(std::exchange(o.first_, nullptr)), last_(std::exchange(o.last_, nullptr)),
        records_(std::exchange(o.records_, 0)) {}
  CommandArena& operator=(CommandArena&& o) noexcept {
    if (this != &o) {
      Clear();
      pool_ = o.pool_;
      first_ = std::exchange(o.first_, nullptr);
      last_ = std::exchange(o.last_, nullptr);
      records_ = std::exchange(o.records_, 0);
    }
    return *this;
  }
  CommandArena(const CommandArena&) = delete;
  CommandArena& operator=(const CommandArena&) = delete;
  ~CommandArena() { Clear(); }

  // A record, replayed by Replay after every record pushed before it.
  template <class F>
  void Push(F&& command) {
    using T = std::decay_t<F>;
    static_assert(alignof(T) <= kAlign);
    Item* item = Place(sizeof(T));
    new (Payload(item)) T(std::forward<F>(command));
    item->run = [](void* self, DeviceContext& c) { (*static_cast<T*>(self))(c); };
    if constexpr (!std::is_trivially_destructible_v<T>) item->drop = [](void* self) { static_cast<T*>(self)->~T(); };
    ++records_;
  }

  // `count` items of plain data, alive as long as the records.
  template <class T>
  T* Array(size_t count) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> && alignof(T) <= kAlign);
    if (count == 0) return nullptr;
    return static_cast<T*>(Payload(Place(sizeof(T) * count)));
  }
  template <class T>
  T* Copy(const T* items, size_t count) {
    T* out = Array<T>(count);
    if (count) std::memcpy(out, items, sizeof(T) * count);
    return out;
  }

  void Replay(DeviceContext& c) const {
    ForEach([&](Item* item) {
      if (item->run) item->run(Payload(item), c);
    });
  }
  size_t Count() const { return records_; }

 private:
  struct alignas(kAlign) Item {
    void (*run)(void*, DeviceContext&) = nullptr;
    void (*drop)(void*) = nullptr;
    size_t bytes = 0;  // header and payload, to the next item
  };
  static constexpr size_t Round(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
  static void* Payload(Item* item) { return reinterpret_cast<std::byte*>(item) + sizeof(Item); }
  static std::byte* Data(const Block* b) { return reinterpret_cast<std::byte*>(const_cast<Block*>(b)) + sizeof(Block); }
  static Block* New(size_t size) { return new (new std::byte[sizeof(Block) + size]) Block{nullptr, size, 0}; }
  static void Free(Block* b) { delete[] reinterpret_cast<std::byte*>(b); }

  Item* Place(size_t payload) {
    const size_t bytes = sizeof(Item) + Round(payload);
    if (!last_ || last_->size - last_->used < bytes) {
      // An item never spans blocks; a big one has a block of its own.
      Block* b = pool_->Take(bytes <= kBlockBytes ? kBlockBytes : bytes);
      (last_ ? last_->next : first_) = b;
      last_ = b;
    }
    Item* item = new (Data(last_) + last_->used) Item{};
    item->bytes = bytes;
    last_->used += bytes;
    return item;
  }

  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (const Block* b = first_; b; b = b->next)
      for (size_t at = 0; at < b->used;) {
        Item* item = reinterpret_cast<Item*>(Data(b) + at);
        assert(item->bytes >= sizeof(Item) && at + item->bytes <= b->used);
        at += item->bytes;
        fn(item);
      }
  }

  void Clear() {
    ForEach([](Item* item) {
      if (item->drop) item->drop(Payload(item));
    });
    while (first_) pool_->Give(std::exchange(first_, first_->next));
    last_ = nullptr;
    records_ = 0;
  }

  std::shared_ptr<Pool> pool_;
  Block* first_ = nullptr;  // the records, oldest first
  Block* last_ = nullptr;
  size_t records_ = 0;
};

// References a record holds on the objects of an array it passes on.
template <class T>
class HeldArray {
 public:
  HeldArray() = default;
  // `at(i)`: the object of item i, or null.
  template <class At>
  HeldArray(CommandArena& arena, size_t count, At&& at) : items_(arena.Array<T*>(count)), count_(count) {
    for (size_t i = 0; i < count; ++i) {
      items_[i] = at(i);
      if (items_[i]) items_[i]->AddRef();
    }
  }
  HeldArray(HeldArray&& o) noexcept : items_(std::exchange(o.items_, nullptr)), count_(std::exchange(o.count_, 0)) {}
  HeldArray(const HeldArray&) = delete;
  HeldArray& operator=(const HeldArray&) = delete;
  HeldArray& operator=(HeldArray&&) = delete;
  ~HeldArray() {
    for (size_t i = 0; i < count_; ++i)
      if (items_[i]) items_[i]->Release();
  }
  T* const* data() const { return items_; }
  size_t size() const { return count_; }

 private:
  T** items_ = nullptr;
  size_t count_ = 0;
};

}  // namespace detail
}  // namespace plat::gpu
