#pragma once
// Loose clouds as camera-facing textured quads drifting with the wind
// across a bowl-shaped sky around the viewer: an atlas over a cloud texture
// (CCloudParticleTexture), a fixed pool of particles that spawn upwind,
// drift, fade and recycle (CCloudParticleObject), and a ring of dynamic
// vertex buffers the visible particles are written into once a frame
// (CCloudDisplayList).
//
// Frame order: the owner writes the settings and wind, Update, then
// Begin(camera), AddParticles for each object, End; Draw records the batch.
#include "engine/core/maths.h"
#include "engine/environment/environment_objects.h"
#include "engine/shader/shader_blocks.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11IndexStream;
class CDX11SynergisticGraphicsContext;
class CDX11TexContext;
class CDX11Texture;
class CDX11VertexDeclaration;
class CDX11VertexStream;
struct S_CAMERA;

// One atlas cell (32 bytes).
struct S_CLOUD_CELL {
  f32 left, top, right, bottom;
  u32 layer;
  u32 zero[3];
};

class CCloudParticleTexture : public CResource {
 public:
  // Null without a texture or with no columns or rows. The cells cover
  // every layer of the texture, row by row, column by column.
  [[nodiscard]] static CCloudParticleTexture* Create(CDX11Texture* texture, u32 columns, u32 rows,
                                                     IMemoryAllocator* allocator);
  // The same over slot `slot` of a texture set (one layer), which the atlas
  // holds a reference on; null without the set or the slot.
  [[nodiscard]] static CCloudParticleTexture* CreateFromSet(CDX11TexContext* set, u32 slot, u32 columns, u32 rows,
                                                            IMemoryAllocator* allocator);
  void Destroy() override;

  // The texture object, null for an atlas over a texture set.
  CDX11Texture* GetTexture() const { return m_texture; }
  // What the shaders bind, either way.
  const S_TEXTURE_BINDING* GetBinding() const { return m_binding; }
  u32 GetCellCount() const { return m_cellCount; }
  const S_CLOUD_CELL& GetCell(u32 i) const { return m_cells[i]; }

 private:
  template <class T>
  friend T* NewEnvironmentObject(IMemoryAllocator*, u64);
  template <class T>
  friend void DeleteEnvironmentObject(T*, IMemoryAllocator*);
  CCloudParticleTexture() = default;
  ~CCloudParticleTexture() override;

  // Null without a source or with no columns or rows.
  static CCloudParticleTexture* Make(CResource* holder, const S_TEXTURE_BINDING* binding, u32 layers, u32 columns,
                                     u32 rows, IMemoryAllocator* allocator);

  IMemoryAllocator* m_allocator = nullptr;
  CDX11Texture* m_texture = nullptr;
  CResource* m_holder = nullptr;  // what keeps the binding alive (one reference)
  const S_TEXTURE_BINDING* m_binding = nullptr;
  u32 m_cellCount = 0;
  S_CLOUD_CELL* m_cells = nullptr;  // behind the object
};

// The view's cloud settings (eight words).
struct S_CLOUD_SETTINGS {
  f32 centreX, centreZ;  // the view's position on the ground plane
  f32 fadeStart;         // distance where particles start to fade out
  f32 outerRadius;
  f32 skyRadius;         // R of the sky bowl
  f32 fadeTime;          // T: fades take T x 30 of the caller's seconds
  f32 quadScale;         // q
  f32 spare;
};

// One particle (29 words).
struct S_CLOUD_PARTICLE {
  f32 x, z;            // relative to the centre
  f32 a[2], b[2];      // corner vectors: half the size times the diagonals
  f32 cosine, sine;    // of the rotation
  f32 altitude;        // 0 to 1
  f32 fade, fadeTarget;
  u32 cell;
  f32 alpha;           // distance factor times fade
  f32 cornerFactor[4];
  f32 diagonal[4];     // cos - sin, cos + sin, cos + sin, sin - cos
  f32 drift[4][2];     // per corner (x, z)
};
static_assert(sizeof(S_CLOUD_PARTICLE) == 29 * 4);

class CCloudParticleObject : public CResource {
 public:
  // Null without an allocator or with capacity 0 (or one beyond memory);
  // every particle is active.
  [[nodiscard]] static CCloudParticleObject* Create(IMemoryAllocator* allocator, u32 capacity,
                                                    CCloudParticleTexture* texture);
  void Destroy() override;

  // Stores the settings and base size and empties every active particle.
  void Configure(f32 baseSize, const S_CLOUD_SETTINGS& settings);
  // The visible target becomes that fraction of the active particles
  // (truncated), then RespawnAll.
  void Respawn(f32 visibleFraction, const S_CLOUD_SETTINGS* settings);
  // Scatters every active particle over the disc; the first `target`
  // start fully faded in.
  void RespawnAll(const S_CLOUD_SETTINGS* settings);
  // The owner's fade rate (per second), in place of the settings' one.
  void SetFadeRate(f32 rate) { m_fadeRate = rate; }
  // False above the capacity; the current count changes nothing.
  [[nodiscard]] bool SetActiveCount(u32 n);
  // Recycles one particle now and then, respawns hidden ones upwind while
  // fewer than the target are visible, moves and fades them.
  void Update(f32 seconds);

  // One draw of the object's generator: x = 69069 x + 1, the top 16 bits.
  u32 Draw16() {
    m_random = m_random * 69069u + 1u;
    return m_random >> 16;
  }
  f32 Unit() { return static_cast<f32>(Draw16()) / 65535.0f; }

  u32 GetCapacity() const { return m_capacity; }
  u32 GetActiveCount() const { return m_active; }
  u32 GetVisibleCount() const { return m_visible; }
  u32 GetTargetVisibleCount() const { return m_targetVisible; }
  f32 GetFadeRate() const { return m_fadeRate; }
  f32 GetBaseSize() const { return m_baseSize; }
  CCloudParticleTexture* GetTexture() const { return m_texture; }
  S_CLOUD_PARTICLE& Particle(u32 i) { return m_particles[i]; }
  const S_CLOUD_PARTICLE& Particle(u32 i) const { return m_particles[i]; }

  // ---- written by the owner
  S_CLOUD_SETTINGS m_settings{};
  f32 m_windX = 0.0f, m_windZ = 0.0f;  // units per second
  f32 m_cornerVariation = 0.0f;
  f32 m_swirl = 0.0f;
  f32 m_brightness = 1.0f;  // 0 to 31
  S_FLOAT_VECTOR4 m_renderVectors[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}};
  u32 m_renderWord = 4130;
  S_TEXTURE_STAGE_LIST m_textureList{};
  u32 m_random = 1;

 private:
  template <class T>
  friend T* NewEnvironmentObject(IMemoryAllocator*, u64);
  template <class T>
  friend void DeleteEnvironmentObject(T*, IMemoryAllocator*);
  CCloudParticleObject() = default;
  ~CCloudParticleObject() override;
  void SetSizeAndAngle(S_CLOUD_PARTICLE* p, f32 size, f32 angle) const;
  // A particle index from one unit draw.
  u32 PickParticle();
  void StepParticle(S_CLOUD_PARTICLE* p, f32 seconds, f32 fadeStep) const;

  IMemoryAllocator* m_allocator = nullptr;
  CCloudParticleTexture* m_texture = nullptr;
  f32 m_baseSize = 10000.0f;
  f32 m_fadeRate = 1.0f;  // per second
  u32 m_capacity = 0, m_active = 0, m_targetVisible = 0, m_visible = 0;
  S_CLOUD_PARTICLE* m_particles = nullptr;  // behind the object
};

// A corner's alpha from its ground distance to the eye: the particle's
// alpha within 0.75 R, falling as 1 - t^2 to 0 at 0.9 R.
f32 CloudCornerAlpha(f32 distance, f32 skyRadius, f32 alpha);

// 48-byte particle vertex.
struct S_CLOUD_VERTEX {
  f32 position[3];  // world
  f32 facing[3];    // unit vector from the quad's centre toward the eye
  f32 rotation[3];  // unit in-plane rotation vector
  u8 code[2];       // corner code: 0xDA or 0x25 each
  u8 brightness;
  u8 alpha;
  f32 u, v;
};
static_assert(sizeof(S_CLOUD_VERTEX) == 48);

class CCloudDisplayList : public CResource {
 public:
  static constexpr u32 kQuadBytes = 4 * sizeof(S_CLOUD_VERTEX);
  // 16-bit indices reach this many quads.
  static constexpr u32 kMaxQuads = 16384;

  // An empty list of `bufferCount` vertex buffers (at least 1); null when
  // memory runs out. CreateBuffers makes them.
  [[nodiscard]] static CCloudDisplayList* Create(IMemoryAllocator* allocator, u32 bufferCount);
  void Destroy() override;

  // The declaration, the shared index buffer and the vertex buffers of
  // `capacity` quads (1 to kMaxQuads); false on any failure (what was made
  // stays until Destroy).
  [[nodiscard]] bool CreateBuffers(CDX11GraphicsDevice* device, u32 capacity, u32 usage);
  // Opens a batch seen by `camera` (kept until End) into the current
  // buffer; false while a batch is open, without buffers or when the lock
  // fails.
  [[nodiscard]] bool Begin(const S_CAMERA* camera);
  // Appends the object's visible particles as quads; nothing for an object
  // of another texture or when they might not fit.
  void AddParticles(const CCloudParticleObject* object);
  // Closes the batch: its buffer becomes the drawn one. False when no
  // batch was open.
  bool End();
  // Records the last closed batch (nothing when it holds no quads).
  void Draw(CDX11SynergisticGraphicsContext* context) const;

  // One quad of particle p at `out`; false when it is culled or invisible.
  static bool BuildQuad(const CCloudParticleObject& object, const CCloudParticleTexture* texture,
                        const S_CLOUD_PARTICLE& p, const S_CAMERA& camera, S_CLOUD_VERTEX out[4]);

  bool IsOpen() const { return m_write != nullptr; }
  u32 GetCapacity() const { return m_capacity; }
  u32 GetBufferCount() const { return m_bufferCount; }
  u32 GetCurrentBuffer() const { return m_current; }
  u32 GetDrawnBuffer() const { return m_drawn; }
  u32 GetDrawnQuadCount() const { return m_drawnQuads; }
  CCloudParticleTexture* GetTexture() const { return m_texture; }
  CDX11VertexStream* GetVertexBuffer(u32 i) const { return m_buffers[i]; }
  const u8* GetWritePointer() const { return m_write; }

  u32 m_quadCount = 0;  // of the batch in progress
  S_FLOAT_VECTOR4 m_renderVectors[4] = {};
  u32 m_renderWord = 0;
  S_TEXTURE_STAGE_LIST m_textureList{};

 private:
  template <class T>
  friend T* NewEnvironmentObject(IMemoryAllocator*, u64);
  template <class T>
  friend void DeleteEnvironmentObject(T*, IMemoryAllocator*);
  CCloudDisplayList() = default;
  ~CCloudDisplayList() override;

  IMemoryAllocator* m_allocator = nullptr;
  CDX11VertexDeclaration* m_declaration = nullptr;
  CDX11IndexStream* m_indices = nullptr;
  const S_CAMERA* m_camera = nullptr;
  u8* m_write = nullptr;
  u8* m_writeEnd = nullptr;  // end of the locked buffer
  u32 m_current = 0, m_drawn = 0, m_drawnQuads = 0;
  CCloudParticleTexture* m_texture = nullptr;
  u32 m_capacity = 0;
  u32 m_bufferCount = 0;
  CDX11VertexStream** m_buffers = nullptr;  // behind the object
};

}  // namespace orgl
