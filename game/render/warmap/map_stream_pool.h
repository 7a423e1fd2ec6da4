#pragma once
// Pools of pre-created device streams in a few size classes, so that the
// war map's terrain blocks can stream in and out without creating buffers.
// A pool drops every stream on device loss (Invalidate) and re-creates them
// on restore; the in-use bits survive, so holders give their streams back
// before a device loss.
#include <vector>

#include "engine/gfx/buffer.h"
#include "game/render/warmap/render_task.h"
#include "platform/types.h"

struct SStreamPoolClass {
  u64 size;   // bytes of each stream
  u32 count;  // streams of the class
};

template <class Stream>
class TStreamPool : public CRenderTask {
 public:
  TStreamPool() = default;
  TStreamPool(const TStreamPool&) = delete;
  TStreamPool& operator=(const TStreamPool&) = delete;
  ~TStreamPool() override = default;

  // Copies the class table (ascending sizes), registers the pool and creates
  // every stream: 1. 0 when a stream could not be made on the graphics
  // device; the pool is then left uninitialised.
  [[nodiscard]] i32 Initialize(const SStreamPoolClass* classes, u32 classCount);
  // Releases the streams and unregisters; nothing when never initialised.
  void Terminate();
  // A free stream of at least minSize from class firstClass up; null when
  // every such class is taken.
  [[nodiscard]] Stream* Acquire(u64 minSize, u32 firstClass);
  // Gives a stream back; one found in no class from firstClass up is ignored.
  void Release(Stream* stream, u32 firstClass);
  // False when the graphics device could not make a stream (without a
  // device there is nothing to make).
  [[nodiscard]] bool CreateStreams();
  void ReleaseStreams();

  // Device events.
  i32 Attach(orgl::CDX11GraphicsDevice*, SRenderTaskNode*) override { return 0; }
  i32 Detach(orgl::CDX11GraphicsDevice*) override { return 0; }
  // Holds no stream when one could not be made.
  i32 Restore(orgl::CDX11GraphicsDevice*) override {
    if (CreateStreams()) return 0;
    ReleaseStreams();
    return kMapRenderFailure;
  }
  i32 Invalidate(orgl::CDX11GraphicsDevice*) override {
    ReleaseStreams();
    return 0;
  }

  bool IsInitialized() const { return m_initialized; }
  u32 ClassCount() const { return static_cast<u32>(m_classes.size()); }
  const SStreamPoolClass& Class(u32 c) const { return m_classes[c]; }
  // Most streams of the class seen in use at once.
  u32 HighWater(u32 c) const { return m_slots[c].highWater; }
  u32 InUse(u32 c) const;
  Stream* StreamAt(u32 c, u32 slot) const { return m_slots[c].streams[slot]; }

  // The registered pools of this stream kind, in registration order.
  static std::vector<TStreamPool*>& Registry();

 protected:
  virtual Stream* CreateStream(u64 size) = 0;

 private:
  struct Slots {
    std::vector<Stream*> streams;
    std::vector<bool> inUse;
    u32 next = 0;
    u32 highWater = 0;
  };
  void Mark(Slots& s, u32 slot, bool used);

  std::vector<SStreamPoolClass> m_classes;
  std::vector<Slots> m_slots;
  bool m_initialized = false;
};

class CVertexStreamPool : public TStreamPool<orgl::CDX11VertexStream> {
 protected:
  orgl::CDX11VertexStream* CreateStream(u64 size) override;
};

class CIndexStreamPool : public TStreamPool<orgl::CDX11IndexStream> {
 protected:
  // 16-bit indices.
  orgl::CDX11IndexStream* CreateStream(u64 size) override;
};

// Device events for every registered pool, in registration order; a reset
// goes on past a pool that failed and then answers kMapRenderFailure.
i32 ResetAllVertexStreamPools();
void InvalidateAllVertexStreamPools();
i32 ResetAllIndexStreamPools();
void InvalidateAllIndexStreamPools();

// The map's pool classes. S = 1,024 samples of a block.
inline constexpr SStreamPoolClass kGroundVertexClasses[] = {{4 * 1024 * 12, 40}, {4 * 1024 * 16, 160}, {4 * 1024 * 32, 40}};
inline constexpr SStreamPoolClass kGroundIndexClasses[] = {{1024 * 6 * 2, 160}};
// Level 5 down to level 0: a grid plus its skirt of 40-byte vertices.
inline constexpr SStreamPoolClass kLodVertexClasses[] = {{480, 0},   {840, 100},    {1800, 100},
                                                         {4680, 100}, {14280, 150}, {48840, 0}};

// The map's pools (globals living for the whole program).
extern CVertexStreamPool g_groundVertexPool;
extern CIndexStreamPool g_groundIndexPool;
extern CVertexStreamPool g_lodVertexPool;

// The render scene sets the ground pools up around its two ground-block
// objects and the LOD pool around its reduced-detail ones; false when a
// pool could not be made.
bool SetupGroundPools();
void TerminateGroundPools();
bool SetupLodVertexPool();
void TerminateLodVertexPool();
