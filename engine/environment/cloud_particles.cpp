/*
 * Simulates a pool of drifting cloud billboards and turns the visible ones into camera-facing
 * quads in a ring of vertex buffers. A texture object divides its image into cells, and each
 * particle refers to one cell by number. The particle object is configured, then respawned, then
 * updated over time; particles that have faded out are reused upwind. The display list reads that
 * state between Begin and End, and Draw issues the last finished buffer. Cells, particles and
 * buffer pointers each live behind their owner in the same allocation, so they go away with it.
 */
#include "engine/environment/cloud_particles.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

namespace {

// Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32. Trailing arrays start at this
// offset from their object.
constexpr u64 ParticleAlign16(u64 n) { return (n + 15) & ~u64{15}; }

// The largest pool: 116-byte records of at most 64 MB.
constexpr u32 kMaxCloudParticles = (64u << 20) / sizeof(S_CLOUD_PARTICLE);
constexpr f32 kParticleTwoPi = 6.2831855f;
// Lower bound for the quad scale, so that a scale of 0 or less neither collapses a quad to a point
// nor mirrors it.
constexpr f32 kMinQuadScale = 2.3841858e-5f;

constexpr u8 kParticleFloat2 = 1, kParticleFloat3 = 2, kParticleColour = 13;
// The four bytes at offset 36 carry two code bytes, brightness and alpha, in the order BuildQuad
// writes them.
constexpr S_VERTEX_ELEMENT kParticleElements[5] = {
    {0, 0, kParticleFloat3, 0, 0, 0},  {0, 12, kParticleFloat3, 0, 3, 0}, {0, 24, kParticleFloat3, 0, 6, 0},
    {0, 36, kParticleColour, 0, 10, 0}, {0, 40, kParticleFloat2, 0, 5, 0}};

// 255 x v truncated, for v in [0, 1]; NaN counts as 0.
u8 UnitByte(f32 v) { return static_cast<u8>((v > 0.0f ? std::min(v, 1.0f) : 0.0f) * 255.0f); }

// Vec3NormalizeSafe works in place, so the argument is copied first.
S_FLOAT_VECTOR4 ParticleUnit(const S_FLOAT_VECTOR4& v) {
  S_FLOAT_VECTOR4 out = v;
  Vec3NormalizeSafe(&out);
  return out;
}

}  // namespace

// ---- texture ----------------------------------------------------------------------------------------------

CCloudParticleTexture* CCloudParticleTexture::Create(CDX11Texture* texture, u32 columns, u32 rows,
                                                     IMemoryAllocator* allocator) {
  if (!texture) return nullptr;
  // Each array layer gets its own full set of cells, and a texture reporting 0 layers counts as
  // one.
  CCloudParticleTexture* t =
      Make(texture, &texture->m_binding, std::max<u32>(1, texture->GetArraySize()), columns, rows, allocator);
  // A plain pointer without a reference of its own: the holder taken in Make is this same texture.
  if (t) t->m_texture = texture;
  return t;
}

CCloudParticleTexture* CCloudParticleTexture::CreateFromSet(CDX11TexContext* set, u32 slot, u32 columns, u32 rows,
                                                            IMemoryAllocator* allocator) {
  // The set becomes the holder, not a texture, because the binding pointer comes from the set and
  // is kept for the life of the object.
  const S_TEXTURE_BINDING* binding = set ? set->GetSlot(static_cast<i32>(slot)) : nullptr;
  return binding ? Make(set, binding, 1, columns, rows, allocator) : nullptr;
}

CCloudParticleTexture* CCloudParticleTexture::Make(CResource* holder, const S_TEXTURE_BINDING* binding, u32 layers,
                                                   u32 columns, u32 rows, IMemoryAllocator* allocator) {
  // Shared by both factories. It holds one reference on `holder`, which keeps `binding` usable,
  // and returns null on zero columns or rows.
  allocator = EnvironmentAllocator(allocator);
  if (!holder || !binding || columns == 0 || rows == 0 || !allocator) return nullptr;
  const u64 cells = u64{layers} * columns * rows;
  if (cells > 0xFFFFu) return nullptr;  // more cells than any atlas needs
  // The extra bytes are the padding up to the next multiple of 16 plus the cell array itself.
  CCloudParticleTexture* t =
      NewEnvironmentObject<CCloudParticleTexture>(allocator, ParticleAlign16(sizeof(CCloudParticleTexture)) -
                                                                 sizeof(CCloudParticleTexture) + cells * sizeof(S_CLOUD_CELL));
  if (!t) return nullptr;
  t->m_allocator = allocator;
  AddResourceRef(t);
  AddResourceRef(holder);
  t->m_holder = holder;
  t->m_binding = binding;
  t->m_cellCount = static_cast<u32>(cells);
  t->m_cells = reinterpret_cast<S_CLOUD_CELL*>(reinterpret_cast<u8*>(t) + ParticleAlign16(sizeof(CCloudParticleTexture)));
  S_CLOUD_CELL* cell = t->m_cells;
  // Cell number is (layer * rows + row) * columns + column. With 4 columns and 2 rows, cell 5 is
  // column 1 of row 1 and spans 0.25 to 0.5 across and 0.5 to 1 down.
  for (u32 l = 0; l < layers; ++l)
    for (u32 r = 0; r < rows; ++r)
      for (u32 c = 0; c < columns; ++c)
        *cell++ = {static_cast<f32>(c) / static_cast<f32>(columns), static_cast<f32>(r) / static_cast<f32>(rows),
                   static_cast<f32>(c + 1) / static_cast<f32>(columns), static_cast<f32>(r + 1) / static_cast<f32>(rows),
                   l, {0, 0, 0}};
  return t;
}

CCloudParticleTexture::~CCloudParticleTexture() { DropEnvironmentRef(m_holder); }

void CCloudParticleTexture::Destroy() { DeleteEnvironmentObject(this, m_allocator); }

// ---- particle object -------------------------------------------------------------------------------------

CCloudParticleObject* CCloudParticleObject::Create(IMemoryAllocator* allocator, u32 capacity,
                                                   CCloudParticleTexture* texture) {
  // Unlike the texture and the display list, this factory has no fallback for a null allocator.
  if (!allocator || capacity == 0 || capacity > kMaxCloudParticles) return nullptr;
  const u64 head = ParticleAlign16(sizeof(CCloudParticleObject));
  CCloudParticleObject* o = NewEnvironmentObject<CCloudParticleObject>(
      allocator, head - sizeof(CCloudParticleObject) + u64{capacity} * sizeof(S_CLOUD_PARTICLE));
  if (!o) return nullptr;
  o->m_allocator = allocator;
  AddResourceRef(o);
  if (texture) AddResourceRef(texture);
  o->m_texture = texture;
  // The whole pool starts active; SetActiveCount can lower the count later but not raise it past
  // the capacity.
  o->m_capacity = o->m_active = capacity;
  o->m_particles = reinterpret_cast<S_CLOUD_PARTICLE*>(reinterpret_cast<u8*>(o) + head);
  o->m_textureList.entryCount = 1;
  o->m_textureList.spMap = -1;
  o->m_textureList.entries[0].codeA = 3;
  return o;
}

CCloudParticleObject::~CCloudParticleObject() { DropEnvironmentRef(m_texture); }

void CCloudParticleObject::Destroy() { DeleteEnvironmentObject(this, m_allocator); }

// Stores the two half diagonals of a square turned by `angle`: (1, 1) and (1, -1) rotated, then
// scaled by half the size. Size 100 at angle 0 gives a = (50, 50) and b = (50, -50). BuildQuad
// places the corners at -a, -b, +b and +a. The unscaled diagonals are kept for the swirl in
// StepParticle.
void CCloudParticleObject::SetSizeAndAngle(S_CLOUD_PARTICLE* p, f32 size, f32 angle) const {
  SinCos(angle, &p->sine, &p->cosine);
  const f32 c = p->cosine, s = p->sine;
  p->diagonal[0] = c - s;
  p->diagonal[1] = c + s;
  p->diagonal[2] = c + s;
  p->diagonal[3] = s - c;
  const f32 half = std::fabs(size * 0.5f);
  p->a[0] = half * p->diagonal[0];
  p->a[1] = half * p->diagonal[1];
  p->b[0] = half * p->diagonal[2];
  p->b[1] = half * p->diagonal[3];
}

// Resets the active particles to placeholders; a respawn must follow to give them places, sizes
// and cells. It comes first because RespawnAll scales sizes by m_baseSize.
void CCloudParticleObject::Configure(f32 baseSize, const S_CLOUD_SETTINGS& settings) {
  m_settings = settings;
  m_baseSize = baseSize;
  // The fade time must not be 0. A fade time of 2 gives 1/60, so a full fade takes 60 of the
  // seconds passed to Update.
  m_fadeRate = 1.0f / (settings.fadeTime * 30.0f);
  for (u32 i = 0; i < m_active; ++i) {
    S_CLOUD_PARTICLE& p = m_particles[i];
    p = S_CLOUD_PARTICLE{};
    p.altitude = 0.2f;
    SetSizeAndAngle(&p, 100.0f, 0.0f);
  }
}

void CCloudParticleObject::Respawn(f32 visibleFraction, const S_CLOUD_SETTINGS* settings) {
  // A fraction above 1 ends at the active count; zero, negative or NaN ends at no visible
  // particles. 1,000 active at 0.25 aims for 250.
  const f32 wanted = static_cast<f32>(m_active) * visibleFraction;
  // Truncation of a value outside u32 (or NaN) is undefined; clamp first.
  m_targetVisible = wanted > 0.0f ? static_cast<u32>(std::min(wanted, static_cast<f32>(m_active))) : 0;
  RespawnAll(settings);
}

void CCloudParticleObject::RespawnAll(const S_CLOUD_SETTINGS* settings) {
  if (settings) m_settings = *settings;
  m_visible = 0;
  const u32 n = m_active;
  for (u32 i = 0; i < n; ++i) m_particles[i].fade = m_particles[i].fadeTarget = 0.0f;
  // Without a texture the divisor is 1, so each particle gets cell 0 and the remainder below never
  // divides by zero.
  const u32 cells = m_texture && m_texture->GetCellCount() ? m_texture->GetCellCount() : 1;
  for (u32 i = 0; i < n; ++i) {
    S_CLOUD_PARTICLE& p = m_particles[i];
    p.cell = Draw16() % cells;
    // a and b give only a direction; the distance is drawn separately. For a = 0.3, b = 0.4 and a
    // distance of 1,000 the scale is 2,000, which puts the particle at (600, 800).
    const f32 a = Unit() - 0.5f;
    const f32 b = Unit() - 0.5f;
    const f32 distance = Unit() * m_settings.outerRadius;
    const f32 angle = Unit() * kParticleTwoPi;
    f32 u[4];
    for (f32& k : u) k = Unit();
    // a and b are never both 0: a draw cannot be 32767.5.
    const f32 scale = distance / std::sqrt(a * a + b * b);
    p.x = a * scale;
    p.z = b * scale;
    // Altitude and size both grow with the index: number 5 of 10 gets altitude 0.5 and 0.8 of the
    // base size. Update does not change either of them, so index order stays altitude order, and
    // AddParticles relies on that.
    const f32 share = static_cast<f32>(i) / static_cast<f32>(n);
    SetSizeAndAngle(&p, (static_cast<f32>(i) * 0.4f / static_cast<f32>(n) + 0.6f) * m_baseSize, angle);
    p.altitude = std::min(1.0f, std::max(0.0f, share));
    std::memset(p.drift, 0, sizeof p.drift);
    // Maps a draw from [0, 1] to 1 plus or minus the variation, so 0.2 stretches or shrinks a
    // corner by up to a fifth.
    for (u32 k = 0; k < 4; ++k) p.cornerFactor[k] = (2.0f * u[k] - 1.0f) * m_cornerVariation + 1.0f;
    // The first particles appear at full fade at once instead of growing in; their alpha is worked
    // out by the next StepParticle.
    if (i < m_targetVisible) {
      p.fade = p.fadeTarget = 1.0f;
      ++m_visible;
    }
  }
  m_fadeRate = settings ? 1.0f / (settings->fadeTime * 30.0f) : 0.03f;
}

bool CCloudParticleObject::SetActiveCount(u32 n) {
  if (n > m_capacity) return false;
  if (n == m_active) return true;
  m_active = n;
  // A local copy is handed on so that RespawnAll receives settings and derives the fade rate from
  // them; with null it would fall back to 0.03.
  const S_CLOUD_SETTINGS settings = m_settings;
  Configure(m_baseSize, settings);
  RespawnAll(&settings);
  return true;
}

// Needs at least one active particle, which Update checks before calling. The minimum covers a
// draw of exactly 1, which would otherwise index one past the end.
u32 CCloudParticleObject::PickParticle() {
  const f32 at = Unit() * static_cast<f32>(m_active);
  return std::min(m_active - 1, static_cast<u32>(at));
}

void CCloudParticleObject::StepParticle(S_CLOUD_PARTICLE* p, f32 seconds, f32 fadeStep) const {
  p->fade = StepEnvironmentValue(p->fade, p->fadeTarget, fadeStep);
  // Leaves alpha at its previous value, which does no harm because AddParticles skips particles by
  // their fade.
  if (p->fade <= 0.0f) return;
  // Low clouds move at the full wind speed, those at altitude 1 at 0.6 of it.
  const f32 pace = seconds * (0.6f + 0.4f * (1.0f - p->altitude));
  const f32 moveX = pace * m_windX, moveZ = pace * m_windZ;
  p->x += moveX;
  p->z += moveZ;
  const f32 windLength = std::sqrt(m_windX * m_windX + m_windZ * m_windZ);
  // Without wind there is no direction to swirl across.
  if (m_swirl > 0.0f && windLength > 0.0f) {
    const f32 g = m_swirl * (0.6f + 0.4f * p->altitude);
    const f32 wx = m_windX / windLength, wz = m_windZ / windLength;
    // Projects the wind direction on the two diagonals. The signs follow the corner order -a, -b,
    // +b, +a, so corners ahead of the centre drift further ahead and those behind fall back,
    // stretching the quad along the wind. For wind along +x and angle 0, k is -1, -1, 1, 1.
    const f32 across0 = wx * p->diagonal[0] + wz * p->diagonal[1];
    const f32 across1 = wx * p->diagonal[2] + wz * p->diagonal[3];
    const f32 k[4] = {-across0, -across1, across1, across0};
    for (u32 c = 0; c < 4; ++c) {
      p->drift[c][0] += moveX * g * k[c];
      p->drift[c][1] += moveZ * g * k[c];
    }
  }
  f32 factor = 1.0f;
  const f32 distance = std::sqrt(p->x * p->x + p->z * p->z);
  if (distance > m_settings.fadeStart) {
    // Falls linearly from 1 at fadeStart to 0 at outerRadius: with 600 and 1,000, a distance of
    // 700 gives 0.75.
    factor = 1.0f - (distance - m_settings.fadeStart) / (m_settings.outerRadius - m_settings.fadeStart);
    if (factor <= 0.0f) {
      factor = 0.0f;
      // Past the rim a particle that is not still fading in is ended at once, which frees its slot
      // for a respawn in Update.
      if (!(p->fade < p->fadeTarget)) p->fade = 0.0f;
    }
  }
  p->alpha = factor * p->fade;
}

void CCloudParticleObject::Update(f32 seconds) {
  if (m_active == 0) return;
  // At most one particle is told to fade out per call, so shrinking to a lower target is gradual.
  // Otherwise a draw above 0.95 retires one anyway, which keeps the sky changing.
  if (m_visible > m_targetVisible) {
    m_particles[PickParticle()].fadeTarget = 0.0f;
  } else if (Unit() > 0.95f) {
    m_particles[PickParticle()].fadeTarget = 0.0f;
  }
  const f32 fadeStep = seconds * m_fadeRate;
  const f32 upwindX = -m_windX, upwindZ = -m_windZ;
  // `running` starts from the last count and follows each appearance and disappearance inside the
  // loop, so respawns stop once the target is met. m_visible is counted afresh.
  u32 running = m_visible;
  m_visible = 0;
  for (u32 i = 0; i < m_active; ++i) {
    S_CLOUD_PARTICLE& p = m_particles[i];
    const bool wasVisible = p.fade > 0.0f;
    if (p.fade <= 0.0f && running < m_targetVisible) {
      f32 a = Unit() - 0.5f;
      f32 b = Unit() - 0.5f;
      // Turns the direction by half a circle when it points downwind, so new clouds enter on the
      // upwind side. With wind along +x, (0.3, 0.2) becomes (-0.3, -0.2). Without wind the product
      // is 0 and nothing turns.
      if (a * upwindX + b * upwindZ < 0.0f) {
        a = -a;
        b = -b;
      }
      const f32 distance = Unit() * m_settings.outerRadius;
      const f32 scale = distance / std::sqrt(a * a + b * b);
      p.x = a * scale;
      p.z = b * scale;
      std::memset(p.drift, 0, sizeof p.drift);
      // Cell, size and altitude are kept; only the place, the drift and the fade target change.
      // The step below gives the first bit of fade, and only then does the particle count as
      // visible.
      p.fadeTarget = 1.0f;
    }
    StepParticle(&p, seconds, fadeStep);
    if (p.fade > 0.0f) {
      ++m_visible;
      if (!wasVisible) ++running;
    } else if (wasVisible) {
      --running;
    }
  }
}

// ---- display list ----------------------------------------------------------------------------------------

CCloudDisplayList* CCloudDisplayList::Create(IMemoryAllocator* allocator, u32 bufferCount) {
  allocator = EnvironmentAllocator(allocator);
  if (!allocator || bufferCount == 0 || bufferCount > 64) return nullptr;
  const u64 head = ParticleAlign16(sizeof(CCloudDisplayList));
  CCloudDisplayList* list = NewEnvironmentObject<CCloudDisplayList>(
      allocator, head - sizeof(CCloudDisplayList) + u64{bufferCount} * sizeof(CDX11VertexStream*));
  if (!list) return nullptr;
  list->m_allocator = allocator;
  AddResourceRef(list);
  list->m_bufferCount = bufferCount;
  list->m_buffers = reinterpret_cast<CDX11VertexStream**>(reinterpret_cast<u8*>(list) + head);
  return list;
}

CCloudDisplayList::~CCloudDisplayList() {
  // A list destroyed between Begin and End still has its buffer locked, so it is unlocked before
  // the references go.
  if (m_write) m_buffers[m_current]->Unlock();
  for (u32 i = 0; i < m_bufferCount; ++i) DropEnvironmentRef(m_buffers[i]);
  DropEnvironmentRef(m_indices);
  DropEnvironmentRef(m_declaration);
  DropEnvironmentRef(m_texture);
}

void CCloudDisplayList::Destroy() { DeleteEnvironmentObject(this, m_allocator); }

bool CCloudDisplayList::CreateBuffers(CDX11GraphicsDevice* device, u32 capacity, u32 usage) {
  device = EnvironmentDevice(device);
  // Works once per list: a declaration left by an earlier call, even one that failed halfway,
  // makes a second call return false.
  if (!device || capacity == 0 || capacity > kMaxQuads || m_declaration) return false;
  m_declaration = device->CreateVertexDeclaration(kParticleElements, 5);
  if (!m_declaration) return false;
  std::vector<u16> indices(u64{capacity} * 6);
  for (u32 q = 0; q < capacity; ++q) {
    const u16 v = static_cast<u16>(4 * q);
    // Two triangles per quad sharing the edge between corners 1 and 2: quad 1 gets 4, 6, 5 and 5,
    // 6, 7. The numbers are right while 4q + 3 fits 16 bits, up to 16,384 quads.
    const u16 quad[6] = {v, static_cast<u16>(v + 2), static_cast<u16>(v + 1), static_cast<u16>(v + 1),
                         static_cast<u16>(v + 2), static_cast<u16>(v + 3)};
    std::memcpy(&indices[6 * u64{q}], quad, sizeof quad);
  }
  m_indices = device->CreateIndexStream(indices.data(), static_cast<u32>(indices.size() * 2), 1, 0);
  if (!m_indices) return false;
  for (u32 i = 0; i < m_bufferCount; ++i) {
    m_buffers[i] = device->CreateVertexStream(nullptr, capacity * kQuadBytes, usage);
    if (!m_buffers[i]) return false;
  }
  // Set last, because Begin takes a nonzero capacity as the sign that all buffers exist.
  m_capacity = capacity;
  return true;
}

// Opens the current buffer for writing; a non-null m_write marks the list as open and blocks a
// second Begin. The camera is kept by pointer until End, so it must stay alive that long.
bool CCloudDisplayList::Begin(const S_CAMERA* camera) {
  if (m_write || m_capacity == 0 || !camera) return false;
  CDX11VertexStream* buffer = m_buffers[m_current];
  void* locked = buffer->Lock(0, 0, kLockDiscard);
  if (!locked) return false;
  m_camera = camera;
  m_quadCount = 0;
  m_write = static_cast<u8*>(locked);
  m_writeEnd = m_write + buffer->GetSize();
  // The texture of the previous round is held until here and dropped only once the lock has
  // succeeded.
  DropEnvironmentRef(m_texture);
  return true;
}

void CCloudDisplayList::AddParticles(const CCloudParticleObject* object) {
  if (!m_write || !object) return;
  // The first object with a texture decides it for the whole round, since all quads go out in one
  // draw. Objects with a different texture are left out.
  if (!m_texture) {
    m_texture = object->GetTexture();
    if (m_texture) AddResourceRef(m_texture);
  } else if (object->GetTexture() != m_texture) {
    return;
  }
  // An object whose visible count does not fit is skipped as a whole, not cut off in the middle.
  if (u64{m_quadCount} + object->GetVisibleCount() > m_capacity) return;
  u32 built = 0;
  // Runs from the highest index down, so the highest clouds are written first and lower ones are
  // drawn over them.
  for (u32 i = object->GetActiveCount(); i-- > 0;) {
    const S_CLOUD_PARTICLE& p = object->Particle(i);
    if (!(p.fade > 0.0f)) continue;
    // The visible count may lag the fades by one update: never write past
    // the locked buffer or the capacity.
    if (m_quadCount + built >= m_capacity || m_writeEnd - m_write < static_cast<ptrdiff_t>(kQuadBytes)) break;
    S_CLOUD_VERTEX quad[4];
    if (!BuildQuad(*object, m_texture, p, *m_camera, quad)) continue;
    std::memcpy(m_write, quad, kQuadBytes);
    m_write += kQuadBytes;
    ++built;
  }
  // There is one set of render values per list, so the last object accepted decides them.
  std::memcpy(m_renderVectors, object->m_renderVectors, sizeof m_renderVectors);
  m_renderWord = object->m_renderWord;
  m_textureList = object->m_textureList;
  m_quadCount += built;
}

bool CCloudDisplayList::End() {
  if (!m_write) return false;
  m_buffers[m_current]->Unlock();
  m_write = m_writeEnd = nullptr;
  // The finished buffer is noted before moving on. With three buffers the writes go 0, 1, 2, 0,
  // and Draw keeps using the noted one while the next is filled.
  m_drawn = m_current;
  m_drawnQuads = m_quadCount;
  m_current = (m_current + 1) % m_bufferCount;
  m_camera = nullptr;
  return true;
}

// Sets the vertex stream, declaration and indices only, and draws nothing until a round with at
// least one quad has ended.
void CCloudDisplayList::Draw(CDX11SynergisticGraphicsContext* context) const {
  if (!context || m_drawnQuads == 0) return;
  context->SetVertexStream(0, m_buffers[m_drawn], sizeof(S_CLOUD_VERTEX), 0);
  context->SetVertexDeclaration(m_declaration);
  context->SetIndexStream(m_indices);
  context->DrawIndexed(3, 0, m_drawnQuads * 6);
}

bool CCloudDisplayList::BuildQuad(const CCloudParticleObject& object, const CCloudParticleTexture* texture,
                                  const S_CLOUD_PARTICLE& p, const S_CAMERA& camera, S_CLOUD_VERTEX out[4]) {
  // Returns false when nothing would be seen, and AddParticles then leaves the quad out. Positions
  // are worked out relative to the eye, so the bowl travels with the camera.
  if (p.alpha == 0.0f) return false;
  const S_CLOUD_SETTINGS& s = object.m_settings;
  const S_FLOAT_VECTOR4& eye = camera.eye;
  const f32 px = s.centreX + p.x - eye.x, pz = s.centreZ + p.z - eye.z;
  // Ground offsets of the corners from the eye.
  f32 ground[4][2] = {{px - p.cornerFactor[0] * p.a[0], pz - p.cornerFactor[0] * p.a[1]},
                      {px - p.cornerFactor[1] * p.b[0], pz - p.cornerFactor[1] * p.b[1]},
                      {px + p.cornerFactor[2] * p.b[0], pz + p.cornerFactor[2] * p.b[1]},
                      {px + p.cornerFactor[3] * p.a[0], pz + p.cornerFactor[3] * p.a[1]}};
  for (u32 c = 0; c < 4; ++c) {
    ground[c][0] += p.drift[c][0];
    ground[c][1] += p.drift[c][1];
  }
  // The sky bowl: corners rise toward the zenith and stop at 0.9 R.
  const f32 r9 = 0.9f * s.skyRadius;
  S_FLOAT_VECTOR4 corner[4];
  for (u32 c = 0; c < 4; ++c) {
    f32 x = ground[c][0], z = ground[c][1];
    const f32 d2 = x * x + z * z;
    // For a sky radius of 10,000, r9 is 9,000: altitude 0.5 stands 1,260 above the eye at the
    // centre and 360 at the rim.
    f32 y = (0.1f + 0.08f * p.altitude) * r9 - 0.1f * d2 / r9;
    if (d2 >= r9 * r9) {
      // Scaling all three coordinates pulls the corner back to the rim while keeping its direction
      // from the eye.
      const f32 k = r9 / std::sqrt(d2);
      x *= k;
      y *= k;
      z *= k;
    }
    corner[c] = {eye.x + x, eye.y + y, eye.z + z, 1.0f};
  }
  S_FLOAT_VECTOR4 centroid = {(corner[0].x + corner[1].x + corner[2].x + corner[3].x) * 0.25f,
                              (corner[0].y + corner[1].y + corner[2].y + corner[3].y) * 0.25f,
                              (corner[0].z + corner[1].z + corner[2].z + corner[3].z) * 0.25f, 1.0f};
  const f32 q = std::max(s.quadScale, kMinQuadScale);
  // Shrinks or grows the quad about its centroid; at 0.5 each corner moves halfway in.
  if (q != 1.0f)
    for (S_FLOAT_VECTOR4& c : corner)
      c = {centroid.x + q * (c.x - centroid.x), centroid.y + q * (c.y - centroid.y),
           centroid.z + q * (c.z - centroid.z), 1.0f};
  // All four corners outside one clip plane: off screen.
  u32 outside = 0x3F;
  for (const S_FLOAT_VECTOR4& c : corner) {
    S_FLOAT_VECTOR4 h;
    Vec4Transform(&h, &camera.viewProjection, &c);
    const u32 bits = (h.x < -h.w ? 1u : 0u) | (h.x > h.w ? 2u : 0u) | (h.y < -h.w ? 4u : 0u) |
                     (h.y > h.w ? 8u : 0u) | (h.z < -h.w ? 16u : 0u) | (h.z > h.w ? 32u : 0u);
    // A bit survives only when every corner lies outside that same plane. Corners outside
    // different planes clear each other's bits, so a large quad spanning the view is kept.
    outside &= bits;
  }
  if (outside) return false;
  u8 alpha[4];
  u32 alphaSum = 0;
  // Uses the ground offsets from before the bowl and the quad scale, so the fade depends on how
  // far out the cloud really lies.
  for (u32 c = 0; c < 4; ++c) {
    const f32 a = CloudCornerAlpha(std::sqrt(ground[c][0] * ground[c][0] + ground[c][1] * ground[c][1]), s.skyRadius,
                                   p.alpha);
    alpha[c] = UnitByte(a);
    alphaSum += alpha[c];
  }
  // Tested on the rounded bytes, so a quad whose corners all truncate to 0 is dropped too.
  if (alphaSum == 0) return false;
  const S_FLOAT_VECTOR4 facing = ParticleUnit({eye.x - centroid.x, eye.y - centroid.y, eye.z - centroid.z, 0.0f});
  const S_FLOAT_VECTOR4 spin = {p.sine, 0.0f, -p.cosine, 0.0f};
  S_FLOAT_VECTOR4 across, rotation;
  // The two cross products take from `spin` its part along `facing`, leaving a unit vector in the
  // quad's plane that still follows the particle's angle.
  Vec3Cross(&across, &spin, &facing);
  across = ParticleUnit(across);
  Vec3Cross(&rotation, &facing, &across);
  rotation = ParticleUnit(rotation);
  const f32 shade = object.m_brightness * (0.6f + 0.4f * (1.0f - p.altitude));
  // Limiting the value to [0, 31] keeps the logarithm's share within [0, 1]. A shade of 3 gives
  // log 4 / log 32 = 0.4, stored as about 102; the curve spends more of the byte on dark values.
  const f32 lit = shade > 0.0f ? std::min(shade, 31.0f) : 0.0f;
  const u8 brightness = UnitByte(std::log(1.0f + lit) / std::log(32.0f));
  // Without a texture, or with a cell number past its count, the quad shows the full image of
  // layer 0.
  const S_CLOUD_CELL cell = texture && p.cell < texture->GetCellCount() ? texture->GetCell(p.cell)
                                                                        : S_CLOUD_CELL{0, 0, 1, 1, 0, {0, 0, 0}};
  static constexpr u8 kCodes[4][2] = {{0xDA, 0xDA}, {0xDA, 0x25}, {0x25, 0xDA}, {0x25, 0x25}};
  // Same corner order as the ground offsets above, so corners 0 and 3 take opposite corners of the
  // cell.
  const f32 uv[4][2] = {{cell.right, cell.top}, {cell.right, cell.bottom}, {cell.left, cell.top}, {cell.left, cell.bottom}};
  for (u32 c = 0; c < 4; ++c) {
    S_CLOUD_VERTEX& v = out[c];
    v = {{corner[c].x, corner[c].y, corner[c].z},
         {facing.x, facing.y, facing.z},
         {rotation.x, rotation.y, rotation.z},
         {kCodes[c][0], kCodes[c][1]},
         brightness,
         alpha[c],
         uv[c][0],
         uv[c][1]};
  }
  return true;
}

f32 CloudCornerAlpha(f32 distance, f32 skyRadius, f32 alpha) {
  if (distance >= 0.9f * skyRadius) return 0.0f;
  if (distance <= 0.75f * skyRadius) return alpha;
  const f32 t = (distance - 0.75f * skyRadius) / (0.15f * skyRadius);
  return (1.0f - t * t) * alpha;
}

}  // namespace orgl
