/*
 * Implements shared reference counting, debug names and live-object counts for GPU objects. An
 * object starts with one reference; AddRef, TryAddRef and Release act on the count of its owner,
 * and the release that reaches zero deletes that owner. Construction and destruction keep a tally
 * per kind, which the test functions read.
 */
#include "platform/gpu/object.h"

#include <cassert>
#include <mutex>

namespace plat::gpu {

namespace {

std::atomic<u32> g_live[static_cast<size_t>(ObjectKind::Count)];
std::atomic<u64> g_serial{0};

std::mutex& NameLock() {
  static std::mutex m;
  return m;
}

constexpr const char* kNames[] = {
    "Device", "Context", "CommandList", "Annotation", "Buffer", "Texture2D", "Texture3D",
    "ShaderResourceView", "RenderTargetView", "DepthStencilView", "UnorderedAccessView",
    "SamplerState", "RasterizerState", "BlendState", "DepthStencilState", "InputLayout",
    "VertexShader", "HullShader", "DomainShader", "GeometryShader", "PixelShader", "ComputeShader",
    "Query", "Fence", "Factory", "Adapter", "Output", "SwapChain", "ShaderReflection"};
// Catches a missing name but not a wrong order: the names must follow the order of ObjectKind.
static_assert(std::size(kNames) == static_cast<size_t>(ObjectKind::Count));

}  // namespace

const char* KindName(ObjectKind kind) {
  return kind < ObjectKind::Count ? kNames[static_cast<size_t>(kind)] : "?";
}

Object::Object(ObjectKind kind) : Object(kind, nullptr) {}

// Copies the owner's own owner_, so chained objects all share one root count; without an owner the
// object counts for itself. Serials start at 1.
Object::Object(ObjectKind kind, Object* owner)
    : owner_(owner ? owner->owner_ : this), kind_(kind), serial_(g_serial.fetch_add(1) + 1) {
  g_live[static_cast<size_t>(kind)].fetch_add(1);
}

Object::~Object() { g_live[static_cast<size_t>(kind_)].fetch_sub(1); }

UINT Object::AddRef() {
  const u32 before = owner_->refs_.fetch_add(1, std::memory_order_relaxed);
  assert(before != 0);  // a dead object gains no reference (TryAddRef is for lookups)
  return before + 1;
}

bool Object::TryAddRef() {
  u32 n = owner_->refs_.load();
  // A failed exchange reloads n, so the loop stops as soon as the count is seen at zero.
  while (n != 0)
    if (owner_->refs_.compare_exchange_weak(n, n + 1)) return true;
  return false;
}

UINT Object::Release() {
  Object* o = owner_;
  // Acquire-release ordering makes other threads' writes before their releases visible to the
  // thread that deletes.
  const u32 before = o->refs_.fetch_sub(1, std::memory_order_acq_rel);
  assert(before != 0);  // released more often than referenced
  const u32 left = before - 1;
  // Deletes the owner, which may not be this object; the result is a local because members may be
  // gone afterwards.
  if (left == 0) delete o;
  return left;
}

void Object::SetDebugName(std::string_view name) {
  std::lock_guard<std::mutex> lock(NameLock());
  name_.assign(name);
}

std::string Object::GetDebugName() const {
  std::lock_guard<std::mutex> lock(NameLock());
  return name_;
}

}  // namespace plat::gpu

namespace plat::test {

u32 LiveGpuObjects() {
  u32 n = 0;
  for (const auto& c : gpu::g_live) n += c.load();
  return n;
}

u32 LiveGpuObjects(gpu::ObjectKind kind) { return gpu::g_live[static_cast<size_t>(kind)].load(); }

}  // namespace plat::test
