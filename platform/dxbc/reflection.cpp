/*
 * Turns a shader container into a tree of buffers, variables and types that callers can query by
 * index or name. Reflect parses the container into a ShaderInfo, moves it into a new
 * ShaderReflection and then has ReflectionModel build nodes that point into that stored model.
 * Because the nodes and the returned descriptions borrow addresses and strings from it, the model
 * must not move or change once the tree is built. Failed object lookups hand out shared empty
 * objects, so calls can be chained and the failure shows up when GetDesc is called.
 */
#include "platform/dxbc/reflection.h"

#include <cstring>

namespace plat::dxbc {

namespace {

// The harmless objects handed out for unknown names and indices.
TypeReflection g_noType;
VariableReflection g_noVariable;
ConstantBufferReflection g_noBuffer;

// A null name matches nothing, so the lookups by name accept null and end in their not-found
// result.
bool SameName(const std::string& a, const char* b) { return b && a == b; }

// The semantic name is borrowed from the element, so the description is good only while the
// reflection that holds the element lives.
void FillParameter(const SignatureElement& e, ParameterDesc* d) {
  d->SemanticName = e.semanticName.c_str();
  d->SemanticIndex = e.semanticIndex;
  d->Register = e.registerIndex;
  d->SystemValueType = e.systemValue;
  d->ComponentType = e.componentType;
  d->Mask = e.mask;
  d->ReadWriteMask = e.readWriteMask;
  d->Stream = e.stream;
}

// Shared by the input, output and patch-constant getters. The index is checked before the access,
// and a refused call leaves the caller's description untouched.
HRESULT Parameter(const std::vector<SignatureElement>& list, UINT index, ParameterDesc* desc) {
  if (!desc || index >= list.size()) return E_INVALIDARG;
  FillParameter(list[index], desc);
  return S_OK;
}

void FillBinding(const BindingInfo& b, BindingDesc* d) {
  d->Name = b.name.c_str();
  d->Type = b.type;
  d->BindPoint = b.bindPoint;
  d->BindCount = b.bindCount;
  d->Flags = b.flags;
  d->ReturnType = b.returnType;
  d->Dimension = b.dimension;
  d->NumSamples = b.numSamples;
}

}  // namespace

// Builds the object tree over the parsed model.
class ReflectionModel {
 public:
  // Recurses through the members, so a nested structure becomes a subtree. Children are pushed in
  // the order of t.members, and the name lookups rely on that: members_[i] is described by
  // type_->members[i]. The offset is the one inside the parent, not summed from the root: a member
  // at 4 in a structure that itself sits at 16 reports 4.
  static std::unique_ptr<TypeReflection> Type(const TypeInfo& t, u32 offset) {
    auto r = std::make_unique<TypeReflection>();
    r->type_ = &t;
    r->offset_ = offset;
    for (const MemberInfo& m : t.members) r->members_.push_back(Type(m.type, m.offset));
    return r;
  }

  // Needs info_ to be in its final place, since the nodes keep addresses of elements in its
  // vectors. Buffers and variables are added in model order, which keeps buffers_ and vars_
  // parallel to the parsed lists.
  static void Build(ShaderReflection* s) {
    for (const ConstantBufferInfo& cb : s->info_.constantBuffers) {
      auto b = std::make_unique<ConstantBufferReflection>();
      b->cb_ = &cb;
      for (const VariableInfo& v : cb.variables) {
        auto var = std::make_unique<VariableReflection>();
        var->var_ = &v;
        // This plain back pointer stays valid when the buffer is pushed below: moving the
        // unique_ptr does not move the object it owns.
        var->buffer_ = b.get();
        // A variable's own type has no parent structure, so its offset is 0; the variable's place
        // in the buffer is reported as StartOffset.
        var->type_ = Type(v.type, 0);
        b->vars_.push_back(std::move(var));
      }
      s->buffers_.push_back(std::move(b));
    }
  }
};

HRESULT TypeReflection::GetDesc(TypeDesc* desc) const {
  // The shared empty type has no type_, which is how an earlier failed lookup turns into E_FAIL
  // here.
  if (!type_ || !desc) return E_FAIL;
  desc->Class = type_->cls;
  desc->Type = type_->type;
  desc->Rows = type_->rows;
  desc->Columns = type_->columns;
  desc->Elements = type_->elements;
  desc->Members = static_cast<u32>(type_->members.size());
  desc->Offset = offset_;
  // An unnamed type gives a null name, not an empty string, so callers must test it before use.
  desc->Name = type_->name.empty() ? nullptr : type_->name.c_str();
  return S_OK;
}

TypeReflection* TypeReflection::GetMemberTypeByIndex(UINT index) const {
  // The empty type has no members either, so a chain of lookups that has failed once keeps landing
  // on it.
  return index < members_.size() ? members_[index].get() : &g_noType;
}

TypeReflection* TypeReflection::GetMemberTypeByName(const char* name) const {
  if (type_)
    for (size_t i = 0; i < members_.size(); ++i)
      if (SameName(type_->members[i].name, name)) return members_[i].get();
  return &g_noType;
}

const char* TypeReflection::GetMemberTypeName(UINT index) const {
  return type_ && index < type_->members.size() ? type_->members[index].name.c_str() : nullptr;
}

HRESULT VariableReflection::GetDesc(VariableDesc* desc) const {
  if (!var_ || !desc) return E_FAIL;
  desc->Name = var_->name.c_str();
  desc->StartOffset = var_->startOffset;
  desc->Size = var_->size;
  desc->Flags = var_->flags;
  // The bytes stay owned by the parsed variable; callers may read them but not free them.
  desc->DefaultValue = var_->defaultValue.empty() ? nullptr : var_->defaultValue.data();
  desc->StartTexture = var_->startTexture;
  desc->TextureSize = var_->textureSize;
  desc->StartSampler = var_->startSampler;
  desc->SamplerSize = var_->samplerSize;
  return S_OK;
}

TypeReflection* VariableReflection::GetType() const { return type_ ? type_.get() : &g_noType; }

// The empty variable leads to the empty buffer, so even a failed variable lookup can be followed
// by GetBuffer()->GetDesc().
ConstantBufferReflection* VariableReflection::GetBuffer() const { return buffer_ ? buffer_ : &g_noBuffer; }

HRESULT ConstantBufferReflection::GetDesc(BufferDesc* desc) const {
  if (!cb_ || !desc) return E_FAIL;
  desc->Name = cb_->name.c_str();
  desc->Type = cb_->type;
  desc->Variables = static_cast<u32>(cb_->variables.size());
  desc->Size = cb_->size;
  desc->Flags = cb_->flags;
  return S_OK;
}

VariableReflection* ConstantBufferReflection::GetVariableByIndex(UINT index) const {
  return index < vars_.size() ? vars_[index].get() : &g_noVariable;
}

// Names are compared in the parsed list and the node at the same position is returned. With
// duplicate names the first one wins.
VariableReflection* ConstantBufferReflection::GetVariableByName(const char* name) const {
  if (cb_)
    for (size_t i = 0; i < vars_.size(); ++i)
      if (SameName(cb_->variables[i].name, name)) return vars_[i].get();
  return &g_noVariable;
}

ShaderReflection::ShaderReflection() : gpu::Object(gpu::ObjectKind::ShaderReflection) {}

// The counts come from the same lists the index getters check against, so an index below the
// matching count is accepted.
HRESULT ShaderReflection::GetDesc(ShaderDesc* desc) const {
  if (!desc) return E_INVALIDARG;
  desc->Version = MakeVersion(info_.programType, info_.majorVersion, info_.minorVersion);
  desc->Creator = info_.creator.c_str();
  desc->Flags = info_.resourceFlags;
  desc->ConstantBuffers = static_cast<u32>(info_.constantBuffers.size());
  desc->BoundResources = static_cast<u32>(info_.bindings.size());
  desc->InputParameters = static_cast<u32>(info_.inputs.size());
  desc->OutputParameters = static_cast<u32>(info_.outputs.size());
  desc->PatchConstantParameters = static_cast<u32>(info_.patchConstants.size());
  desc->InputControlPoints = info_.inputControlPoints;
  desc->OutputControlPoints = info_.outputControlPoints;
  return S_OK;
}

ConstantBufferReflection* ShaderReflection::GetConstantBufferByIndex(UINT index) const {
  return index < buffers_.size() ? buffers_[index].get() : &g_noBuffer;
}

ConstantBufferReflection* ShaderReflection::GetConstantBufferByName(const char* name) const {
  for (size_t i = 0; i < buffers_.size(); ++i)
    if (SameName(info_.constantBuffers[i].name, name)) return buffers_[i].get();
  return &g_noBuffer;
}

VariableReflection* ShaderReflection::GetVariableByName(const char* name) const {
  for (const auto& b : buffers_) {
    VariableReflection* v = b->GetVariableByName(name);
    // The address of the shared empty variable serves as the not-found mark, so the buffer's
    // lookup must return that very object on failure. If two buffers hold the same variable name,
    // the earlier buffer wins.
    if (v != &g_noVariable) return v;
  }
  return &g_noVariable;
}

HRESULT ShaderReflection::GetResourceBindingDesc(UINT index, BindingDesc* desc) const {
  if (!desc || index >= info_.bindings.size()) return E_INVALIDARG;
  FillBinding(info_.bindings[index], desc);
  return S_OK;
}

// Bindings have no empty object to return, so an unknown name is reported as E_INVALIDARG and the
// description is left as it was.
HRESULT ShaderReflection::GetResourceBindingDescByName(const char* name, BindingDesc* desc) const {
  if (!desc) return E_INVALIDARG;
  for (const BindingInfo& b : info_.bindings)
    if (SameName(b.name, name)) {
      FillBinding(b, desc);
      return S_OK;
    }
  return E_INVALIDARG;
}

HRESULT ShaderReflection::GetInputParameterDesc(UINT index, ParameterDesc* desc) const {
  return Parameter(info_.inputs, index, desc);
}

HRESULT ShaderReflection::GetOutputParameterDesc(UINT index, ParameterDesc* desc) const {
  return Parameter(info_.outputs, index, desc);
}

HRESULT ShaderReflection::GetPatchConstantParameterDesc(UINT index, ParameterDesc* desc) const {
  return Parameter(info_.patchConstants, index, desc);
}

// The output is cleared before anything can fail, so a refused container leaves the caller with
// null. On success the new object is handed over through it.
HRESULT Reflect(const void* data, size_t size, ShaderReflection** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ShaderInfo info;
  if (!data || !ParseShader(data, size, &info)) return E_INVALIDARG;
  auto* r = new ShaderReflection();
  // The move must come before Build: nodes built over the local info would point at an object that
  // dies on return.
  r->info_ = std::move(info);
  ReflectionModel::Build(r);
  *out = r;
  return S_OK;
}

}  // namespace plat::dxbc
