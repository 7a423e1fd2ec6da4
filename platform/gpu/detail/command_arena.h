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
#include <vector>

#include "platform/gpu/object.h"

namespace plat::gpu {

class DeviceContext;

namespace detail {

class CommandArena {
 public:
  static constexpr size_t kBlockBytes = 16 * 1024;
  static constexpr size_t kAlign = alignof(std::max_align_t);
  static_assert(kAlign <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks come from plain new");

  // Blocks of kBlockBytes no list holds any more. Lists may go on any thread.
  class Pool {
   public:
    std::unique_ptr<std::byte[]> Take() {
      {
        std::lock_guard<std::mutex> lock(m_);
        if (!free_.empty()) {
          auto b = std::move(free_.back());
          free_.pop_back();
          return b;
        }
      }
      return std::unique_ptr<std::byte[]>(new std::byte[kBlockBytes]);
    }
    void Give(std::unique_ptr<std::byte[]> block) {
      std::lock_guard<std::mutex> lock(m_);
      // More than a few frames' worth held idle is memory no frame asked for.
      if (free_.size() < kKeptBlocks) free_.push_back(std::move(block));
    }

   private:
    static constexpr size_t kKeptBlocks = 256;
    std::mutex m_;
    std::vector<std::unique_ptr<std::byte[]>> free_;
  };

  explicit CommandArena(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
  CommandArena(CommandArena&& o) noexcept
      : pool_(o.pool_), blocks_(std::move(o.blocks_)), records_(o.records_) {
    o.blocks_.clear();
    o.records_ = 0;
  }
  CommandArena& operator=(CommandArena&& o) noexcept {
    if (this != &o) {
      Clear();
      pool_ = o.pool_;
      blocks_ = std::move(o.blocks_);
      records_ = o.records_;
      o.blocks_.clear();
      o.records_ = 0;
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
  struct Block {
    std::unique_ptr<std::byte[]> data;
    size_t size = 0;
    size_t used = 0;
  };
  static constexpr size_t Round(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
  static void* Payload(Item* item) { return reinterpret_cast<std::byte*>(item) + sizeof(Item); }

  Item* Place(size_t payload) {
    const size_t bytes = sizeof(Item) + Round(payload);
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) {
      // An item never spans blocks; a big one has a block of its own, which
      // goes back to the heap, not to the pool.
      Block b;
      b.size = bytes <= kBlockBytes ? kBlockBytes : bytes;
      b.data = bytes <= kBlockBytes ? pool_->Take()
                                    : std::unique_ptr<std::byte[]>(new std::byte[bytes]);
      blocks_.push_back(std::move(b));
    }
    Block& b = blocks_.back();
    Item* item = new (b.data.get() + b.used) Item{};
    item->bytes = bytes;
    b.used += bytes;
    return item;
  }

  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (const Block& b : blocks_)
      for (size_t at = 0; at < b.used;) {
        Item* item = reinterpret_cast<Item*>(b.data.get() + at);
        assert(item->bytes >= sizeof(Item) && at + item->bytes <= b.used);
        at += item->bytes;
        fn(item);
      }
  }

  void Clear() {
    ForEach([](Item* item) {
      if (item->drop) item->drop(Payload(item));
    });
    for (Block& b : blocks_)
      if (b.size == kBlockBytes) pool_->Give(std::move(b.data));
    blocks_.clear();
    records_ = 0;
  }

  std::shared_ptr<Pool> pool_;
  std::vector<Block> blocks_;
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
