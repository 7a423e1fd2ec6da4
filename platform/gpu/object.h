#pragma once
// Reference-counted objects of the GPU layer (device, resources, views,
// states, shaders, DXGI objects, shader reflections) with live-object
// counters for tests, and the smart pointer the layer keeps them in.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace plat::gpu {

enum class ObjectKind : u8 {
  Device, Context, CommandList, Annotation,
  Buffer, Texture2D, Texture3D,
  ShaderResourceView, RenderTargetView, DepthStencilView, UnorderedAccessView,
  SamplerState, RasterizerState, BlendState, DepthStencilState,
  InputLayout, VertexShader, HullShader, DomainShader, GeometryShader, PixelShader, ComputeShader,
  Query, Fence,
  Factory, Adapter, Output, SwapChain,
  ShaderReflection,
  Count
};

const char* KindName(ObjectKind kind);

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Both return the new count.
  UINT AddRef();
  UINT Release();
  // Adds a reference unless the last one is already gone (for lookups in
  // lists of shared objects).
  [[nodiscard]] bool TryAddRef();

  ObjectKind Kind() const { return kind_; }
  // Unique for the life of the process; tests use it to tell objects apart.
  u64 Serial() const { return serial_; }

  // The debugger name (private data of the debug-object-name kind).
  void SetDebugName(std::string_view name);
  std::string GetDebugName() const;

 protected:
  explicit Object(ObjectKind kind);
  // An object whose count is its owner's (the immediate context is counted
  // with its device).
  Object(ObjectKind kind, Object* owner);
  virtual ~Object();

 private:
  std::atomic<u32> refs_{1};
  Object* owner_;
  ObjectKind kind_;
  u64 serial_;
  std::string name_;
};

// Holds one reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Adds a reference to p.
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U>
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
  ~Ref() { Reset(); }

  Ref& operator=(const Ref& o) {
    Ref(o).Swap(*this);
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    Ref(std::move(o)).Swap(*this);
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Takes over a reference the caller owns.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Drops the held object and returns the slot for an out-parameter.
  T** Put() {
    Reset();
    return &p_;
  }
  // Hands the reference to the caller.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void Reset() {
    if (p_) {
      T* p = p_;
      p_ = nullptr;
      p->Release();
    }
  }
  void Swap(Ref& o) noexcept { std::swap(p_, o.p_); }

  friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, const T* b) { return a.p_ == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// Hands out a new reference through an out-parameter (null-safe).
template <class T, class U>
void Expose(T* object, U** out) {
  if (!out) return;
  if (object) object->AddRef();
  *out = object;
}

}  // namespace plat::gpu

namespace plat::test {
// Objects of the GPU layer alive now, in all or of one kind.
u32 LiveGpuObjects();
u32 LiveGpuObjects(gpu::ObjectKind kind);
}  // namespace plat::test
