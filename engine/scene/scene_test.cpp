// Scenes: begin and end against the state manager, the shadow-map and
// one-shader passes, the fog parked by the context override, slot
// resolution of model meshes, and the mesh submitters end to end on a
// loaded model drawn with a physically based shader.
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/scene/mesh_submit.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader_test_fixture.h"
#include "tools/fixtures/model_file.h"

namespace {

using orgl::CScene;
using orgl::CSceneContext;
using orgl::CShader;
using talv::fixtures::McFile;
using talv::fixtures::McMeshSpec;

// A mapper that counts calls and can be told through accept to refuse a pass. A refused call is
// counted too.
class FakeMapper final : public orgl::IShadowMapPass {
 public:
  bool BeginShadowMap(orgl::CDX11GraphicsDevice*, u32 cascade) override {
    ++begins;
    lastCascade = cascade;
    return accept;
  }
  void EndShadowMap(orgl::CDX11GraphicsDevice*) override { ++ends; }
  const orgl::S_CAMERA* GetShadowCamera() const override { return &camera; }
  void FitJob(orgl::S_SHADOW_MAP_JOB*) override {}
  void SetParameterWord(u32) override {}
  // Only counts, since the tests keep this object on the stack and nothing may free it.
  void Destroy() override { ++destroyed; }

  orgl::S_CAMERA camera{};
  bool accept = true;
  u32 begins = 0, ends = 0, destroyed = 0, lastCascade = 0;
};

// Records notifications as letters in one string, so a test checks their number and order
// together: b for begin, e for end, d for destroy.
class FakeExtra final : public orgl::CSceneExtraReference {
 public:
  void OnSceneBegin(CScene*) override { log += "b"; }
  void OnSceneEnd(CScene*) override { log += "e"; }
  void UpdateShaderConstants(CShader*) override {}
  const orgl::S_TEXTURE_BINDING* GetShadowTexture(u32) const override { return nullptr; }
  const orgl::S_TEXTURE_BINDING* GetJitterTexture() const override { return nullptr; }
  void Destroy() override { log += "d"; }
  std::string log;
};

McFile MeshModel(McMeshSpec spec) {
  McFile file = talv::fixtures::McMeshModel(spec);
  talv::fixtures::McComputeFileInfo(file);
  return file;
}

// Adds an idle scene and an empty context with room for two directional lights to the shader
// fixture. Models loaded through LoadModel are released with the fixture.
class SceneTest : public talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so this one has to stop by
    // itself.
    if (HasFatalFailure()) return;
    scene = CScene::Create(device, nullptr);
    ASSERT_NE(scene, nullptr);
    context = CSceneContext::Create(2, nullptr);
    ASSERT_NE(context, nullptr);
  }
  // Members may still be null here when SetUp stopped early, which is why each is tested first.
  void ReleaseMore() override {
    if (scene) orgl::ReleaseResourceRef(scene);
    for (orgl::CResource* r : owned) orgl::ReleaseOwnedResource(r);
    if (context) orgl::ReleaseOwnedResource(context);
  }
  // Writes the described file to memory and loads it from there. Only a model that loaded is put
  // on the owned list; on failure the caller gets null and has to check it.
  orgl::CModelData* LoadModel(const McFile& file) {
    const std::vector<u8> bytes = talv::fixtures::WriteModelFile(file);
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    orgl::CModelData* model = orgl::CModelData::Load(&stream, device, nullptr);
    if (model) owned.push_back(model);
    return model;
  }
  // A physically based shader whose file has a vertex-source block, so that
  // material changes reach the state manager.
  template <class T = orgl::CPhysicallyBasedStandardShader>
  CShader* MakePb() {
    talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
    // MakePb asks for one entry in this block; without it the submit tests could not watch
    // m_lastSourceWord change.
    spec.stateCounts[CShader::eSB_SOURCES] = 1;
    return Make<T>(spec);
  }
  bool Begin(const orgl::S_FOG_BLOCK* fog = nullptr) { return scene->Begin(camera, fog, context); }

  CScene* scene = nullptr;
  CSceneContext* context = nullptr;
  orgl::S_CAMERA camera{};
  std::vector<orgl::CResource*> owned;
};

// Checks the refusals of Begin and that a refused call takes no reference, then that begin and end
// pair up and can be repeated.
TEST_F(SceneTest, BeginRefusesAdditiveAndSecondBegin) {
  CSceneContext* additive = CSceneContext::Create(2, nullptr);
  additive->SetKind(orgl::kContextAdditive);
  EXPECT_FALSE(scene->Begin(camera, nullptr, additive));
  EXPECT_FALSE(scene->Begin(camera, nullptr, nullptr));
  EXPECT_FALSE(scene->IsBegun());
  EXPECT_EQ(additive->GetRefCount(), 1u);

  // Set before Begin because the scene copies the camera; the check below reads the value through
  // the environment.
  camera.nearZ = 0.5f;
  ASSERT_TRUE(Begin());
  EXPECT_EQ(context->GetRefCount(), 2u);
  EXPECT_EQ(manager->GetEnvironment(), &scene->m_environment);
  EXPECT_EQ(scene->m_environment.camera->nearZ, 0.5f);
  EXPECT_EQ(scene->m_environment.fog.mode, orgl::eFOG_OFF);
  // The scene is already begun, so the call fails and the context stays at two references, the
  // fixture's and the scene's.
  EXPECT_FALSE(Begin());
  EXPECT_EQ(context->GetRefCount(), 2u);
  scene->End();
  EXPECT_EQ(context->GetRefCount(), 1u);
  scene->End();  // idle: releases nothing
  EXPECT_EQ(context->GetRefCount(), 1u);
  EXPECT_TRUE(Begin());
  scene->End();
  orgl::ReleaseOwnedResource(additive);
}

TEST_F(SceneTest, DestroyedSceneLeavesTheStateManagerItsDefault) {
  ASSERT_TRUE(Begin());
  scene->End();
  // End leaves the scene's environment with the manager. Destroying the scene therefore has to put
  // the default back, or the manager would point into freed memory.
  EXPECT_EQ(manager->GetEnvironment(), &scene->m_environment);
  orgl::ReleaseResourceRef(scene);
  // Keeps ReleaseMore from releasing the scene a second time.
  scene = nullptr;
  EXPECT_EQ(manager->GetEnvironment(), &manager->m_defaultEnvironment);
}

TEST_F(SceneTest, ExtraReferenceIsNotifiedAndHeld) {
  FakeExtra extra;
  // The test's own reference. It keeps the count above zero when the scene drops its one, so
  // Destroy is never reached on a stack object.
  extra.m_refCount = 1;
  scene->SetExtraReference(&extra);
  EXPECT_EQ(extra.GetRefCount(), 2u);
  EXPECT_EQ(scene->m_environment.shadow, &extra);
  ASSERT_TRUE(Begin());
  scene->End();
  EXPECT_EQ(extra.log, "be");
  scene->SetExtraReference(nullptr);
  EXPECT_EQ(extra.GetRefCount(), 1u);
  EXPECT_EQ(scene->m_environment.shadow, nullptr);
}

// Suppression parks the fog colour (scattering: its eighth and twelfth
// words) once; switching it off puts back exactly what was there.
TEST_F(SceneTest, ContextOverrideParksFogOnce) {
  for (const u32 mode : {u32(orgl::eFOG_LINEAR), u32(orgl::eFOG_SCATTERING)}) {
    SCOPED_TRACE(mode);
    orgl::S_FOG_BLOCK fog{};
    u32* words = reinterpret_cast<u32*>(&fog);
    // Gives every word its own nonzero value, so that a cleared or swapped word can be told apart.
    for (u32 i = 0; i < sizeof fog / 4; ++i) words[i] = 0x3F000000u + i;
    // Written after the fill, which has just overwritten the mode word.
    fog.mode = mode;
    ASSERT_TRUE(Begin(&fog));
    const orgl::S_FOG_BLOCK original = scene->m_environment.fog;
    const u32* live = reinterpret_cast<const u32*>(&scene->m_environment.fog);

    ASSERT_TRUE(scene->SetContextOverride(nullptr, true));
    // The second call must not park again: it would save the zeroed words over the real ones, and
    // the comparison after switching off would fail.
    ASSERT_TRUE(scene->SetContextOverride(nullptr, true));
    EXPECT_EQ(scene->m_environmentSuppressed, 1);
    for (u32 i = 0; i < sizeof fog / 4; ++i) {
      // Scattering fog loses words 7 and 11 only; linear fog loses its colour, words 0 to 3. The
      // other words must stay as they were.
      const bool parked = mode == orgl::eFOG_SCATTERING ? (i == 7 || i == 11) : i < 4;
      EXPECT_EQ(live[i], parked ? 0u : words[i]) << i;
    }
    ASSERT_TRUE(scene->SetContextOverride(nullptr, false));
    EXPECT_EQ(std::memcmp(&scene->m_environment.fog, &original, sizeof original), 0);
    EXPECT_EQ(scene->m_environmentSuppressed, 0);
    scene->End();
  }
}

// Takes a pass through refusal, begin, nested calls and end, checking that the scene's slot rule,
// its flags and the reference counts return to where they began.
TEST_F(SceneTest, ShadowMapPassFixesOverrideAndPassShader) {
  CShader* passShader = Make(talv::testing::SimpleSpec());
  ASSERT_NE(passShader, nullptr);
  FakeMapper mapper;
  mapper.m_refCount = 1;
  orgl::IShadowMapPass* current = nullptr;
  mapper.m_currentMapper = &current;
  ASSERT_TRUE(Begin());

  // A mapper that refuses must leave the scene as it was, with no override set.
  mapper.accept = false;
  EXPECT_FALSE(scene->BeginShadowMap(&mapper, passShader, 2, 0));
  EXPECT_EQ(scene->m_contextOverride, 0u);
  mapper.accept = true;

  ASSERT_TRUE(scene->BeginShadowMap(&mapper, passShader, 2, 0));
  EXPECT_EQ(mapper.lastCascade, 2u);
  EXPECT_EQ(current, &mapper);
  EXPECT_EQ(scene->m_skipObjectColour, 1);
  EXPECT_EQ(scene->m_skipObjectEnvironment, 1);
  // With scale 0 the mesh slot and the offset drop out and base 256 alone decides, so the lookup
  // for mesh slot 17 and offset 3 also ends at the pass shader.
  EXPECT_EQ(scene->m_slotScale, 0u);
  EXPECT_EQ(scene->m_slotBase, 256u);
  EXPECT_EQ(scene->LookupShader(17, 3), passShader);
  // One reference belongs to the test fixture, the other to the pass slot.
  EXPECT_EQ(passShader->GetRefCount(), 2u);
  // While the pass runs, neither a context override nor a second shadow-map pass is accepted.
  EXPECT_FALSE(scene->SetContextOverride(nullptr, true));
  EXPECT_FALSE(scene->BeginShadowMap(&mapper, nullptr, 0, 0));

  scene->EndShadowMap();
  EXPECT_EQ(mapper.ends, 1u);
  // Ending the pass clears the global mapper pointer and drops the scene's reference, so the
  // mapper on the stack is back to its own one.
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(mapper.GetRefCount(), 1u);
  EXPECT_EQ(passShader->GetRefCount(), 1u);
  EXPECT_EQ(scene->m_resources[CScene::kPassSlot], nullptr);
  EXPECT_EQ(scene->m_skipObjectColour, 0);
  EXPECT_EQ(scene->m_slotScale, 1u);

  // Without a shader the slot base given is used.
  ASSERT_TRUE(scene->BeginShadowMap(&mapper, nullptr, 0, 40));
  // The scale stays 1 here, so meshes keep their own shaders, looked up 40 slots further on.
  EXPECT_EQ(scene->m_slotScale, 1u);
  EXPECT_EQ(scene->m_slotBase, 40u);
  scene->EndShadowMap();
  scene->EndShadowMap();  // no pass: nothing
  EXPECT_EQ(mapper.ends, 2u);
  scene->End();
}

TEST_F(SceneTest, ShaderPassHoldsOneReference) {
  CShader* passShader = Make(talv::testing::SimpleSpec());
  CShader* slotShader = Make(talv::testing::SimpleSpec());
  ASSERT_TRUE(passShader && slotShader);
  EXPECT_FALSE(scene->BeginShaderPass(passShader));  // idle
  // Slots can be filled while the scene is idle, and each filled slot holds a reference.
  scene->SetResource(4, slotShader);
  EXPECT_EQ(slotShader->GetRefCount(), 2u);
  ASSERT_TRUE(Begin());
  EXPECT_EQ(scene->LookupShader(4, 0), slotShader);
  // -1 is what slot resolution stores for a missing name, so a lookup with it must give null
  // instead of reading before the table.
  EXPECT_EQ(scene->LookupShader(-1, 0), nullptr);
  EXPECT_FALSE(scene->BeginShaderPass(nullptr));
  ASSERT_TRUE(scene->BeginShaderPass(passShader));
  // Passes do not nest. The refused call must not add a reference, so the count below is still 2.
  EXPECT_FALSE(scene->BeginShaderPass(passShader));
  EXPECT_EQ(passShader->GetRefCount(), 2u);
  // During the pass each lookup gives the pass shader; slot 4 keeps its own, which comes back
  // after EndShaderPass.
  EXPECT_EQ(scene->LookupShader(4, 0), passShader);
  scene->EndShaderPass();
  EXPECT_EQ(passShader->GetRefCount(), 1u);
  EXPECT_EQ(scene->LookupShader(4, 0), slotShader);
  scene->End();
  scene->SetResource(4, nullptr);
  scene->SetResource(300, slotShader);  // out of range: ignored
  // Clearing slot 4 gave back the scene's reference, and number 300 took none.
  EXPECT_EQ(slotShader->GetRefCount(), 1u);
}

TEST_F(SceneTest, HashParameterName) {
  EXPECT_EQ(orgl::HashParameterName("", 33), 0u);
  // For one letter the result is 65 + 65 * 31 = 2080; with a limit of 0, as the next check shows,
  // it is just 65.
  EXPECT_EQ(orgl::HashParameterName("A", 33), 65u + 65u * 31u);
  EXPECT_EQ(orgl::HashParameterName("A", 0), 65u);
  scene->SetResourceName(9, "body");
  // Slot names are stored as hashes made with limit 33, so a hash made with the same limit
  // matches.
  EXPECT_EQ(scene->m_resourceNames[9], orgl::HashParameterName("body", 33));
}

// What the missing-name hook saw. The kind starts at 9 so that a reported 0 is known to come from
// the call.
struct HookLog {
  CScene* scene;
  u32 calls = 0;
  u32 hash = 0, kind = 9;
  bool add = false;
};

void MissingName(u32 hash, u32 kind, void* user) {
  auto* log = static_cast<HookLog*>(user);
  ++log->calls;
  log->hash = hash;
  log->kind = kind;
  // Names slot 7 from inside the hook, so the resolver can find the name within the same call.
  if (log->add) log->scene->SetResourceNameHash(7, hash);
}

// Resolves a model with the meshes body and cape: first with both names known, then with one
// missing, then with the hook supplying it, and last with a named slot that holds no shader.
TEST_F(SceneTest, ResolveModelParameterSlots) {
  orgl::CModelData* model = LoadModel(MeshModel({.submeshes = 2, .meshName = "body", .alternateName = "cape"}));
  ASSERT_NE(model, nullptr);
  CShader* shader = MakePb();
  ASSERT_NE(shader, nullptr);
  const orgl::S_MODEL_MESH_GROUP* group = model->GetMeshGroups()->groups[0];
  orgl::S_MODEL_MESH* body = group->Meshes()[0];
  orgl::S_MODEL_MESH* cape = group->Meshes()[1];

  scene->SetResourceName(3, "body");
  scene->SetResourceName(7, "cape");
  scene->SetResource(3, shader);
  scene->SetResource(7, shader);
  EXPECT_TRUE(scene->ResolveModelParameterSlots(model, false));
  EXPECT_EQ(body->resourceSlot, 3);
  EXPECT_EQ(cape->resourceSlot, 7);

  // Removes only the name. The shader stays in slot 7, which is why naming the slot again is
  // enough later on.
  scene->SetResourceNameHash(7, 0);
  HookLog log{scene};
  scene->SetMissingNameHook(MissingName, &log);
  EXPECT_FALSE(scene->ResolveModelParameterSlots(model, false));
  // One call, for cape; body is still found and does not reach the hook.
  EXPECT_EQ(log.calls, 1u);
  EXPECT_EQ(log.hash, orgl::HashParameterName("cape", 33));
  EXPECT_EQ(log.kind, 0u);
  // The 7 from the first resolve is overwritten, so a mesh does not keep a slot whose name is
  // gone.
  EXPECT_EQ(cape->resourceSlot, -1);
  EXPECT_EQ(body->resourceSlot, 3);

  log.add = true;
  EXPECT_TRUE(scene->ResolveModelParameterSlots(model, false));
  EXPECT_EQ(cape->resourceSlot, 7);
  scene->SetResource(7, nullptr);  // named but empty
  EXPECT_FALSE(scene->ResolveModelParameterSlots(model, false));
}

// ---- mesh submitters -------------------------------------------------------------------------------

class SubmitTest : public SceneTest {
 protected:
  // Builds a skinned model with three submeshes per mesh, poses it, and leaves a shader pass open
  // so that each test can submit at once.
  void SetUp() override {
    SceneTest::SetUp();
    if (HasFatalFailure()) return;
    McMeshSpec spec;
    spec.submeshes = 3;
    spec.skinned = true;
    // Material words are built from this seed: the tests expect 0x10101010 for material 0 and
    // 0x12121212 for submesh 2's.
    spec.materialSeed = 0x10;
    spec.alternateName = "twin";
    McFile file = MeshModel(spec);
    // Submeshes 0 and 1 share material 0; submesh 2 keeps its own.
    for (talv::fixtures::McChunk& chunk : file.chunks)
      if (chunk.magic == "GM1G") talv::fixtures::McSet32(chunk.sections[7].records[1], 12, 0);
    model = LoadModel(file);
    ASSERT_NE(model, nullptr);
    shader = MakePb();
    ASSERT_NE(shader, nullptr);
    object.modelData = model;
    // One matrix more than the bones, all identity. The object gets a pointer to the second, so
    // index -1 still lands on a valid matrix.
    bones.assign(orgl::GetLocalBoneCount(object) + 1,
                 orgl::S_FLOAT_MATRIX44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    object.boneMatrices = bones.data() + 1;
    orgl::ApplyPose(&object, nullptr);  // posed from the skeleton's records
    draw.model = &object;
    draw.instance = &instance;
    ASSERT_TRUE(shader->Begin());
    ASSERT_TRUE(shader->BeginPass(0));
  }
  // Closes the pass and the shader opened in SetUp, in reverse order, before the base fixture
  // releases anything.
  void ReleaseMore() override {
    if (shader) {
      shader->EndPass();
      shader->End();
    }
    if (streams) orgl::ReleaseResourceRef(streams);
    SceneTest::ReleaseMore();
  }
  const orgl::S_MODEL_MESH* Mesh(u32 i) const { return model->GetMeshGroups()->groups[0]->Meshes()[i]; }
  // Runs either submitter on one mesh and returns the device calls it recorded. The draw record is
  // kept between calls, so state such as its last shader carries over.
  std::vector<std::string> Submit(void (*submit)(orgl::S_MESH_DRAW*, orgl::CDX11SynergisticGraphicsContext*, CShader*),
                                  u32 mesh = 0) {
    draw.mesh = Mesh(mesh);
    return Record([&] { submit(&draw, device, shader); });
  }

  orgl::CModelData* model = nullptr;
  CShader* shader = nullptr;
  std::vector<orgl::S_FLOAT_MATRIX44> bones;
  orgl::S_MODEL_OBJECT object;
  orgl::S_DRAW_INSTANCE instance{};
  orgl::S_MESH_DRAW draw;
  orgl::CInstanceStreams* streams = nullptr;
};

// Puts marker values into the manager and the shader's stage list: a marker that survives a submit
// shows that the state was not set again.
TEST_F(SubmitTest, SharedMaterialAndTextureSetAreNotSetAgain) {
  const std::vector<std::string> log = Submit(orgl::SubmitMesh);
  EXPECT_EQ(Count(log, "DrawIndexed "), 3u);
  EXPECT_EQ(manager->m_lastSourceWord, 0x12121212u);  // submesh 2's material
  EXPECT_EQ(draw.lastShader, shader);
  // Without a palette buffer the rows come from the posed bones.
  orgl::S_FLOAT_MATRIX44 joint;
  // Palette 2 belongs to the last submesh drawn, so its first joint is what the storage must still
  // hold.
  orgl::ComputeJointEntryMatrix(&joint, object, model->GetJointPalettes().items[2]->Entries()[0]);
  u8 rows[48];
  orgl::WriteMatrixColumns(rows, joint);
  // 48 bytes are one joint: three rows of four floats.
  EXPECT_EQ(std::memcmp(manager->m_storage->l2w, rows, sizeof rows), 0);

  // The twin mesh starts with material 0 again: changed, so it is set.
  manager->m_lastSourceWord = 0xDEADBEEF;
  // Setting a texture set again would overwrite this marker; it must survive the submit of the
  // twin mesh.
  shader->m_stageList.unused = 0xBEEF;
  Submit(orgl::SubmitMesh, 1);
  EXPECT_EQ(manager->m_lastSourceWord, 0x12121212u);
  EXPECT_EQ(shader->m_stageList.unused, 0xBEEF);  // same texture set all along

  // One submesh on its own, then again: the second pass sets nothing.
  orgl::S_MODEL_MESH* single = model->GetMutableMeshGroups()->groups[0]->Meshes()[0];
  // With submesh 0 alone the last material of one submit is also the first of the next, so the
  // repeat has nothing to change.
  single->submeshCount = 1;  // submesh 0 only
  draw.mesh = single;
  Record([&] { orgl::SubmitMesh(&draw, device, shader); });
  EXPECT_EQ(manager->m_lastSourceWord, 0x10101010u);
  manager->m_lastSourceWord = 0xDEADBEEF;
  Record([&] { orgl::SubmitMesh(&draw, device, shader); });
  EXPECT_EQ(manager->m_lastSourceWord, 0xDEADBEEFu);
  // Another shader takes the material again.
  draw.lastShader = nullptr;
  Record([&] { orgl::SubmitMesh(&draw, device, shader); });
  EXPECT_EQ(manager->m_lastSourceWord, 0x10101010u);
}

TEST_F(SubmitTest, InstancedDrawsCountOfTheMode) {
  streams = orgl::CInstanceStreams::Create(nullptr);
  ASSERT_NE(streams, nullptr);
  const u8 data[64] = {1, 2, 3};
  orgl::CDX11VertexStream* stream = device->CreateVertexStream(nullptr, sizeof data, 0);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(streams->AddStream(stream, data, sizeof data, 16, 1));
  // The stream list has its own reference by now, so the test gives up the one from creation.
  orgl::ReleaseResourceRef(stream);
  object.instanceStreams = streams;

  // Count 5 from instance 2 for mode 0, and 7 from instance 3 for mode 1. With a stride of 16
  // bytes, mode 0 binds the stream at 2 * 16 = 32.
  instance.modes[0] = {5, 2};
  instance.modes[1] = {7, 3};
  std::vector<std::string> log = Submit(orgl::SubmitMesh);
  EXPECT_EQ(Count(log, "DrawIndexedInstanced"), 3u);
  // The trailing space in the name keeps the instanced calls out of this count.
  EXPECT_EQ(Count(log, "DrawIndexed "), 0u);
  EXPECT_EQ(log[0].rfind("SetVertexStream 1 ", 0), 0u) << log[0];
  EXPECT_NE(log[0].find(" 16 32 0"), std::string::npos) << log[0];  // stride, start x stride, per instance
  // A cleared flag shows that the submit took care of the changed stream data.
  EXPECT_EQ(streams->m_streams[0].dirty, 0);
  for (const std::string& line : log)
    if (line.rfind("DrawIndexedInstanced", 0) == 0) {
      EXPECT_EQ(line.substr(line.rfind(' ')), " 5");
    }

  draw.mode = 1;
  log = Submit(orgl::SubmitMeshAlphaRef);
  EXPECT_TRUE(Has(log, "SetAlphaFunc 4 16"));  // function 4, material 0's byte 62
  for (const std::string& line : log)
    if (line.rfind("DrawIndexedInstanced", 0) == 0) {
      EXPECT_EQ(line.substr(line.rfind(' ')), " 7");
    }

  instance.modes[1].count = 0;  // this mode draws nothing
  // The log must be empty, so with a count of 0 not even the stream is bound.
  EXPECT_TRUE(Submit(orgl::SubmitMesh).empty());
}

// The palette cursor starts at the mesh's palette and moves by the rows of
// each submesh's bones, twice as far for two palettes a bone.
TEST_F(SubmitTest, PaletteCursorMovesByRows) {
  for (const u8 kind : {u8(1), u8(2)}) {
    SCOPED_TRACE(kind);
    std::vector<orgl::S_FLOAT_VECTOR4> rows(200);
    // Row r holds r in all four components, so any value found in the storage tells which row it
    // was read from.
    for (u32 r = 0; r < rows.size(); ++r) rows[r] = {f32(r), f32(r), f32(r), f32(r)};
    instance.paletteBase = reinterpret_cast<const u8*>(rows.data());
    instance.rowsPerBone = 3;
    instance.paletteKind = kind;
    const u32 factor = kind == 2 ? 2 : 1;
    const u32 start = factor * 3 * Mesh(0)->paletteStart;
    Submit(orgl::SubmitMesh);
    // Submesh 2 (two bones each before it) read last.
    EXPECT_EQ(manager->m_storage->l2w[0].x, f32(start + 2 * 2 * 3 * factor));
    EXPECT_EQ(manager->m_storage->l2w[5].x, f32(start + 2 * 2 * 3 * factor + 5));
  }
}

class AutoSubmitTest : public SubmitTest {
 protected:
  // The base settings with the automatic submit set to 3, which is the number of draws one mesh of
  // this model makes.
  orgl::S_CONTEXT_SETTINGS Settings() override {
    orgl::S_CONTEXT_SETTINGS s = SubmitTest::Settings();
    s.autoSubmitCount = 3;
    return s;
  }
};

// Each draw counts down the automatic submit; the third one submits.
TEST_F(AutoSubmitTest, DrawsCountTowardsTheSubmit) {
  const u32 before = device->GetWriteCount();
  Submit(orgl::SubmitMesh);
  // Exactly one more write: the first two draws only count down.
  EXPECT_EQ(device->GetWriteCount(), before + 1);
  device->Present();
}

// Parameter records reach a constant only when slot, type, count and size fit it.
TEST_F(SubmitTest, ParameterRecordsAreChecked) {
  CShader* aniso = MakePb<orgl::CPhysicallyBasedAnisotropicShader>();
  ASSERT_NE(aniso, nullptr);
  // Looked up by name, so the cases do not depend on where the table puts the constant.
  const u32 vasp = u32(orgl::CShaderParameterTable::FindNameIndex(aniso->m_ownTable->m_list, "vASp"));
  const orgl::S_MODEL_SUBMESH& submesh = *model->GetSubmeshes().items[0];
  // A reference into the loaded model, so each case rewrites the same record in place.
  orgl::S_MODEL_PARAMETER& p = model->GetParameterSets().items[submesh.parameterSet]->Records()[0];
  const f32 values[4] = {0.25f, 0.5f, 0.75f, 1};
  // One record and whether it should reach the constant. The first case fits; each later one
  // spoils a single thing, such as a type of four floats, a count of 3, 4 bytes where 8 are
  // needed, or a slot outside the table.
  struct Case {
    u16 kind, slot, type, count;
    u32 size;
    bool applied;
  } cases[] = {
      {0, u16(vasp), orgl::eSPT_FLOAT2, 1, 8, true},   {0, u16(vasp), orgl::eSPT_FLOAT4, 1, 16, false},
      {0, 60, orgl::eSPT_FLOAT2, 1, 8, false},         {0, u16(vasp), orgl::eSPT_FLOAT2, 3, 24, false},
      {0, u16(vasp), orgl::eSPT_FLOAT2, 1, 4, false},  {0, 0xC000 | 2, orgl::eSPT_FLOAT2, 1, 8, false},
      {3, u16(vasp), orgl::eSPT_FLOAT2, 1, 8, false},  {0, 0xFFFF, orgl::eSPT_FLOAT2, 1, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slot << " " << c.type << " " << c.count << " " << c.size);
    orgl::S_SHADER_PARAM& slot = aniso->m_ownTable->Slot(vasp);
    // Slot and table are reset for each case, so a set dirty mask can only come from the record
    // just applied.
    slot.valueState = orgl::eSVS_NONE;
    aniso->m_ownTable->m_dirty = 0;
    p.sourceKind = c.kind;
    p.slot = c.slot;
    p.type = c.type;
    p.count = c.count;
    p.dataSize = c.size;
    p.data = values;
    orgl::ApplySubmeshParameters(draw, submesh, aniso, model);
    EXPECT_EQ(aniso->m_ownTable->m_dirty != 0, c.applied);
    if (c.applied) {
      // The second float of the source values, which shows that the data arrived and not just the
      // flag.
      EXPECT_EQ(slot.value.floats[1], 0.5f);
    }
  }
}

}  // namespace
