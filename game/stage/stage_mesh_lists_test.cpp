/*
 * Fills one draw list with hand-made items, runs the stage's list draws on a recording device and
 * checks what came out. Three things are compared: the command stream as text lines, the shader
 * events noted by a fake shader, and parameter or texture values read during or after the draw.
 * The fixture owns the items, records and shaders; a test installs shaders for the bank it draws
 * with, adds items, takes the write pointer if it needs the log, and then draws. The items point
 * into fixture arrays and test locals, so these must live until the draw returns.
 */
#include "game/stage/stage_mesh_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/gfx/tex_context.h"
#include "engine/scene/model_data.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_accessory.h"
#include "game/data/fake_file_source.h"
#include "game/stage/stage_material_table.h"
#include "game/stage/stage_object.h"
#include "game/stage/stage_object_data.h"
#include "tools/fixtures/stage_objects.h"

namespace test {
namespace {

class ListLightMap final : public orgl::CShaderAccessory {
 public:
  // Texture id 17 is the one the tests count; other ids are accepted and ignored. A null value
  // still counts as a call, so "no light map bound" shows as calls staying 0.
  bool SetTextureParameter(u32 id, const orgl::S_TEXTURE_BINDING* value, orgl::CResource*, orgl::CShader*) override {
    if (id == 17) {
      last = value;
      ++calls;
    }
    return true;
  }
  const orgl::S_TEXTURE_BINDING* last = nullptr;
  int calls = 0;
};

// A one-entry table, so the pattern factor is parameter 0 wherever a test looks it up.
const orgl::S_SHADER_PARAM_DESC kListParams[] = {
    {"fPtn", 1, orgl::eSPT_FLOAT, 0},
};
const orgl::S_SHADER_PARAM_LIST kListParamList = {nullptr, 0, 1, kListParams};

// Notes its calls; what it reads while a pass runs goes with "pass".
class ListShader final : public orgl::CShader {
 public:
  ListShader(std::string name, std::vector<std::string>* events) : m_name(std::move(name)), m_events(events) {
    m_refCount = 100;  // the table's reference is never the last
  }
  bool Begin() override {
    Note("begin");
    return true;
  }
  void End() override { Note("end"); }
  u32 ResolvePassCount() override { return passes; }
  bool BeginPass(u32 p) override {
    Note("pass " + std::to_string(p));
    // The hook runs in the middle of a list draw, which lets a test read parameters that the list
    // resets before it returns.
    if (onPass) onPass();
    return true;
  }
  void EndPass() override { Note("endpass"); }
  void CommitChanges() override { ++commits; }
  bool SetStateBlock3(u32 i) override {
    Note("block3 " + std::to_string(i));
    return true;
  }
  // Answers for the light map alone, and only on shaders that Shader() gave one; a lookup of
  // another name gets null.
  orgl::CShaderAccessory* FindAccessory(const char* name) override {
    return lightMap && std::strcmp(name, "LightMap") == 0 ? lightMap : nullptr;
  }

  u32 passes = 1;
  int commits = 0;
  orgl::CShaderAccessory* lightMap = nullptr;
  std::function<void()> onPass;

 private:
  void Note(const std::string& what) { m_events->push_back(m_name + " " + what); }
  std::string m_name;
  std::vector<std::string>* m_events;
};

// A vertex-stream set of one buffer.
struct ListLayout {
  orgl::S_MODEL_VERTEX_LAYOUT layout;
  u32 buffers[1];
};
// The buffer indices have to follow the layout header directly; padding between the two would make
// index reads from the end of the header hit the wrong words.
static_assert(offsetof(ListLayout, buffers) == sizeof(orgl::S_MODEL_VERTEX_LAYOUT));

class StageMeshListsTest : public ::talv::testing::OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so the failure must be
    // checked here before the device is used.
    if (HasFatalFailure()) return;
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    ASSERT_NE(manager, nullptr);
    lights = orgl::CSceneContext::Create(1u << 4, nullptr);
    ASSERT_NE(lights, nullptr);
    set = CStageDrawListSet::Create(4, 4, 32, &heap);
    ASSERT_NE(set, nullptr);
    table = std::make_unique<CStageMaterialTable>();
    for (u32 i = 0; i < 4; ++i) {
      // The handles serve only as distinct addresses: 0-3 stand for declarations, 4-7 for vertex
      // streams, 8-11 for index streams. No real object lies behind them, so nothing may read
      // through these pointers.
      layouts[i].layout = {reinterpret_cast<orgl::CDX11VertexDeclaration*>(&handles[i]), 1};
      layouts[i].buffers[0] = i;
      vertexBuffers[i] = {16, 0, reinterpret_cast<orgl::CDX11VertexStream*>(&handles[4 + i])};
      // The bases 0, 1000, 2000 and 3000 make it visible in a draw's start index whether the base
      // was added.
      indexBuffers[i] = {1000 * i, reinterpret_cast<orgl::CDX11IndexStream*>(&handles[8 + i])};
    }
    pass.context = device;
    pass.manager = manager;
    pass.lightView = lights;
    pass.lists = set;
    pass.stage = &stage;
    // Most tests call the list draws without a pass wrapper, so the stencil function which
    // DrawStageOpaqueLists would set is put in place here.
    device->SetStencilFunc(7, kStageStencilRef, 255);
  }
  // SetUp can stop early, hence the null checks. The manager lets go of its current shader before
  // its own reference is dropped, because the shaders belong to the fixture.
  void ReleaseListObjects() override {
    for (auto& s : shaders)
      if (s->m_textureSet) {
        orgl::ReleaseResourceRef(s->m_textureSet);
        s->m_textureSet = nullptr;
      }
    for (orgl::CDX11TexContext* t : texSets) orgl::ReleaseResourceRef(t);
    if (set) set->Destroy(&heap);
    if (lights) orgl::ReleaseResourceRef(lights);
    if (manager) {
      manager->SetCurrentShader(nullptr);
      orgl::ReleaseResourceRef(manager);
    }
  }

  // The shader's name is its id in decimal, so the events of material 65 read "65 begin", "65 pass
  // 0" and so on. Only bank 2 shaders get the light-map accessory. Context and state manager are
  // filled in before the table sees the shader.
  ListShader* Shader(u32 bank, u32 id, u32 passes = 1, u32 kind = eSTAGE_MATERIAL_SHADOW) {
    shaders.push_back(std::make_unique<ListShader>(std::to_string(id), &events));
    ListShader* s = shaders.back().get();
    s->passes = passes;
    s->m_context = device;
    s->m_stateManager = manager;
    if (bank == 2) s->lightMap = &lightMap;
    table->InstallRecord(bank, id, s, kind);
    return s;
  }
  // Record r: its own streams (r mod 4) and one range starting at 10 r.
  const StageMeshDrawRecord* Record(u32 r, u32 streams) {
    // The start index tells the records apart in the log: record 2 starts at 20. There are 16
    // ranges and records, so r must stay below 16.
    ranges[r] = {4, 0, 0, 10 * r, 3};
    records[r] = {&layouts[streams].layout, vertexBuffers, 4, &indexBuffers[streams], nullptr, nullptr, nullptr,
                  &ranges[r], 1, 0, 0};
    return &records[r];
  }
  // Appends an item of list 0.
  StageSortKey& Add(u32 material, const StageMeshDrawRecord* record, u32 flags = 0, StageDrawInstance* part = nullptr) {
    const u32 n = set->Items().count;
    meshParts[n] = {static_cast<u8>(material), 0, 0, 0, 0, record};
    if (!part) {
      part = &parts[n];
      part->instance = kStageNoIndex;
      part->owner = kStageNoIndex;
      for (u32 r = 0; r < 3; ++r) part->rows[r][r] = 1.0f;
    }
    auto* keys = static_cast<StageSortKey*>(set->Items().items);
    keys[n] = {part, &meshParts[n], material | flags, 0.0f, 0};
    set->Items().count = n + 1;
    // List 0 begins at the first key and the other boundaries move to the new end, so list 0 holds
    // every item and the lists after it are empty.
    for (u32 b = 0; b < kStageDrawListCount; ++b) set->Boundaries()[b] = keys + (b == 0 ? 0 : n + 1);
    return keys[n];
  }
  orgl::CDX11TexContext* TexSet(u32 n, orgl::S_TEXTURE_BINDING* textures) {
    orgl::CDX11TexContext* t = device->CreateTexContext(n);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value; the null checks below carry the failure on.
    EXPECT_NE(t, nullptr);
    if (t) texSets.push_back(t);
    for (u32 i = 0; t && i < n; ++i) t->SetSlot(i32(i), &textures[i]);
    return t;
  }
  // The log line expected for a record's range: record 1 with base 1000 gives "DrawIndexed 4 1010
  // 3".
  static std::string Draw(u32 record, u32 base = 0) {
    return "DrawIndexed 4 " + std::to_string(10 * record + base) + " 3";
  }
  // Keeps the log's order. A line that matches two prefixes would be listed twice, so the prefixes
  // of one call must not overlap.
  std::vector<std::string> Only(const std::vector<std::string>& log, const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& line : log)
      for (const std::string& p : prefixes)
        if (line.rfind(p, 0) == 0) out.push_back(line);
    return out;
  }

  CTestHeap heap;
  orgl::CShaderStateManager* manager = nullptr;
  orgl::CSceneContext* lights = nullptr;
  CStageDrawListSet* set = nullptr;
  std::unique_ptr<CStageMaterialTable> table;
  std::vector<std::unique_ptr<ListShader>> shaders;
  std::vector<std::string> events;
  std::vector<orgl::CDX11TexContext*> texSets;
  ListLightMap lightMap;
  u64 handles[12] = {};
  ListLayout layouts[4] = {};
  orgl::S_MODEL_VERTEX_BUFFER vertexBuffers[4] = {};
  orgl::S_MODEL_INDEX_BUFFER indexBuffers[4] = {};
  orgl::S_MODEL_DRAW_RANGE ranges[16] = {};
  StageMeshDrawRecord records[16] = {};
  StageMeshPart meshParts[32] = {};
  StageDrawInstance parts[32] = {};
  StageDrawPart stage;
  StageMeshPass pass;
};

// The item of material 66 has to be passed over without ending the walk, and the three items of 65
// form one group. The shader runs two passes, and "endpass" is expected once, after the last of
// them.
TEST_F(StageMeshListsTest, EmptyRecordSkipsOneItemAndStreamsAreSentOnChangeOnly) {
  Shader(0, 65, 2);
  Add(66, Record(0, 0));  // no shader for 66 in bank 0
  Add(65, Record(1, 1));
  Add(65, Record(2, 1));  // same streams and index buffer
  Add(65, Record(3, 2));
  CStageMeshDraw draw(table.get());
  const u32* from = device->GetWritePointer();
  draw.DrawStageMeshList(pass, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"65 begin", "65 pass 0", "65 pass 1", "65 endpass", "65 end"}));
  const std::vector<std::string> log =
      Only(LogSince(from), {"DrawIndexed", "SetIndexStream", "SetVertexDeclaration", "SetVertexStream"});
  auto is = [](const std::string& line, const char* name) { return line.rfind(name, 0) == 0; };
  // Pass 0: streams 1, draws 1 and 2, streams 2, draw 3; pass 1 the same.
  ASSERT_EQ(log.size(), 2u * (3 + 2 + 3 + 1)) << ::testing::PrintToString(log);
  // Nine lines a pass: three stream commands, two draws, three stream commands, one draw. The
  // second pass sends the streams again because the binding cache is cleared at each shader pass.
  for (u32 p = 0; p < 2; ++p) {
    const std::string* l = &log[9 * p];
    EXPECT_TRUE(is(l[0], "SetVertexDeclaration") && is(l[1], "SetVertexStream") && is(l[2], "SetIndexStream"));
    EXPECT_EQ(l[3], Draw(1));
    EXPECT_EQ(l[4], Draw(2));
    EXPECT_TRUE(is(l[5], "SetVertexDeclaration") && is(l[6], "SetVertexStream") && is(l[7], "SetIndexStream"))
        << l[5];
    EXPECT_EQ(l[8], Draw(3));
  }
  // After the list neither a current shader nor a swapped environment may remain, or the next list
  // draw would start from the wrong state.
  EXPECT_EQ(manager->GetCurrentShader(), nullptr);
  EXPECT_FALSE(draw.Environment().IsSwapped());
}

// The last two items share material 64 but differ in the alpha-test flag, so their key words
// differ and they form separate groups.
TEST_F(StageMeshListsTest, GrassStencilAlphaTestAndCullPerGroup) {
  Shader(0, 71);
  Shader(0, 64);
  Add(71, Record(0, 0));
  Add(64, Record(1, 1), kStageItemAlphaTested);
  StageDrawInstance twoSided{};
  twoSided.instance = twoSided.owner = kStageNoIndex;
  twoSided.twoSided = 1;
  Add(64, Record(2, 2), 0, &twoSided);
  // Start values that differ from what the first group needs, so that its state changes show up in
  // the log.
  device->SetCullMode(3);
  device->SetAlphaTest(true);
  const u32* from = device->GetWritePointer();
  CStageMeshDraw draw(table.get());
  draw.DrawStageMeshList(pass, 0);
  const std::vector<std::string> log =
      Only(LogSince(from), {"DrawIndexed", "SetStencilFunc", "SetCullMode", "SetAlphaTest "});
  // Reference 16 holds for the grass draw alone and 20 is back before the next group. Cull mode 1
  // is not sent again for the last draw: its part is two-sided, so it needs the same mode as the
  // alpha-tested item before it.
  EXPECT_EQ(log, (std::vector<std::string>{"SetAlphaTest 0", "SetCullMode 2", "SetStencilFunc 7 16 255", Draw(0),
                                           "SetStencilFunc 7 20 255", "SetAlphaTest 1", "SetCullMode 1", Draw(1),
                                           "SetAlphaTest 0", Draw(2)}));
}

TEST_F(StageMeshListsTest, PatternFactorOneForTheListAndZeroAfter) {
  orgl::CShaderParameterTable* own = orgl::CShaderParameterTable::Create(&heap, &kListParamList, 0);
  ASSERT_NE(own, nullptr);
  ListShader* s = Shader(0, 65);
  s->m_ownTable = own;
  StageMaterialRecord& r = const_cast<StageMaterialRecord&>(table->GetRecord(0, 65));
  // Shader() installed the record before the shader had a parameter table, so the record is built
  // again to find the pattern factor's index.
  BuildStageMaterialRecord(&r, s, eSTAGE_MATERIAL_SHADOW);
  ASSERT_EQ(r.paramPatternFactor, 0u);
  // Seven is neither the value expected during the list nor the one after it, so both writes are
  // proven.
  own->SetShaderConstantFloat(0, 7.0f);
  f32 during = -1.0f;
  s->onPass = [&] { during = own->Slot(0).value.floats[0]; };
  Add(65, Record(0, 0));
  CStageMeshDraw draw(table.get());
  draw.DrawStageMeshList(pass, 0);
  EXPECT_EQ(during, 1.0f);
  EXPECT_EQ(own->Slot(0).value.floats[0], 0.0f);

  // With environment parameters the list takes their factor.
  StageEnvironmentParameters env{nullptr, {0.5f, 0.25f}, orgl::kIdentityMatrix, 0.75f};
  pass.environment = &env;
  draw.DrawStageMeshList(pass, 0);
  EXPECT_EQ(during, 0.75f);
  // The shader outlives the test body, so it is detached from the table before the table is
  // released.
  s->m_ownTable = nullptr;
  own->Release();
}

TEST_F(StageMeshListsTest, NoLightViewOrSecondBeginDrawsNothing) {
  Shader(0, 65);
  Add(65, Record(0, 0));
  CStageMeshDraw draw(table.get());
  pass.lightView = nullptr;
  draw.DrawStageMeshList(pass, 0);
  EXPECT_TRUE(events.empty());
  pass.lightView = lights;
  // Taking the environment beforehand makes the list's own Begin fail, and the list must then give
  // up before it touches a shader. After End the same call draws again.
  ASSERT_TRUE(draw.Environment().Begin(manager, lights, CStageDrawEnvironment::kModeLit, true));
  draw.DrawStageMeshList(pass, 0);
  EXPECT_TRUE(events.empty());
  draw.Environment().End();
  draw.DrawStageMeshList(pass, 0);
  EXPECT_FALSE(events.empty());
}

TEST_F(StageMeshListsTest, StateBlockThreeBeyondTheShadersCountKeepsItsBlock) {
  Shader(0, 65);  // no file: no state-block-3 entries
  // The word's second byte asks for state block 5 while the shader has none. The draw must leave
  // SetStateBlock3 uncalled rather than pass on an index out of range.
  Add(65, Record(0, 0), 5u << 8);
  CStageMeshDraw draw(table.get());
  draw.DrawStageMeshList(pass, 0);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.find("block3") != e.npos; }),
            0);
}

// The object data's light-map slot table: (intact, broken) per slot.
struct LightMapSection {
  std::vector<u8> bytes;
  u8* block = nullptr;
  CTestHeap heap;
  CStageObjectData* data = nullptr;
  explicit LightMapSection(std::vector<std::pair<u16, u16>> pairs) {
    ::talv::fixtures::ObjectSectionFixture f;
    f.types = {{0, 0, 0}};
    f.models = {{0, 1, {}, {}}};
    f.parts = {{0, 0, 0, {}}};
    ::talv::fixtures::ShapeFixture shape;
    for (u32 k = 0; k < 3; ++k) shape.box.max[k] = 1.0f;
    f.intact = {{shape}, {}};
    f.lightMaps = true;
    f.lightMapPairs = std::move(pairs);
    bytes = ::talv::fixtures::WriteObjectSection(f);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // 16: 40 bytes become 48.
    block = static_cast<u8*>(std::aligned_alloc(16, (bytes.size() + 15) & ~size_t{15}));
    std::memcpy(block, bytes.data(), bytes.size());
    data = CStageObjectData::Create(StageObjectDataSource{block, bytes.size(), 3, false}, &heap);
  }
  ~LightMapSection() {
    // The object data was created from the block, so it goes first and the memory after it.
    CStageObjectData::Destroy(data);
    std::free(block);
  }
};

TEST_F(StageMeshListsTest, LightMapByPartRecordSlotAndDefault) {
  // Slots: 0 default, 1 before the maps, 2 the second map, 3 past the source.
  LightMapSection section({{65534, 0}, {65535, 0}, {9, 1}, {5, 0}, {0, 0}, {0, 0}});
  ASSERT_NE(section.data, nullptr);
  // Six pairs give four slots; the last two pairs are not counted, which is why slot 40 and not
  // slot 4 stands for a clear overrun below.
  ASSERT_EQ(section.data->GetLightMapSlotCount(), 4u);
  stage.objectData = section.data;
  orgl::S_TEXTURE_BINDING sourceTextures[4] = {}, defaultTexture{};
  orgl::CDX11TexContext* source = TexSet(4, sourceTextures);
  stage.defaultLightMapSet = TexSet(1, &defaultTexture);
  pass.bank = 2;
  pass.transformSource = source;
  pass.sharedTextureCount = 2;  // base 2: the maps are entries 2 and 3
  pass.lightMapSlot = 0;
  StagePartRecord partRecords[5] = {};
  const u16 slots[5] = {0, 1, 2, 3, 40};
  for (u32 i = 0; i < 5; ++i) partRecords[i].slot = slots[i];
  // A broken part takes the second value of its pair: slot 2 is (9, 1), so the map is 1 and the
  // entry 1 + 2 = 3. Slot 3 is intact with 5, and entry 7 lies past the four textures.
  partRecords[2].broken = 1;
  pass.partRecords = partRecords;
  pass.partRecordCount = 5;
  Shader(2, 72);

  struct Case {
    const char* name;
    u16 owner;
    const orgl::S_TEXTURE_BINDING* texture;  // null: no light map bound
  };
  const Case cases[] = {
      {"65534: default", 0, &defaultTexture},
      {"65535: the texture before the maps", 1, &sourceTextures[1]},
      {"broken entry 1 + base", 2, &sourceTextures[3]},
      {"5 + base is past the source", 3, nullptr},
      {"slot past the table: before the maps", 4, &sourceTextures[1]},
      {"no part record: default", kStageNoIndex, &defaultTexture},
      {"part record past the array", 9, nullptr},
  };
  CStageMeshDraw draw(table.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set->Clear();
    StageDrawInstance part{};
    part.instance = kStageNoIndex;
    part.owner = c.owner;
    Add(72, Record(0, 0), 0, &part);
    lightMap.calls = 0;
    lightMap.last = nullptr;
    // A draw writes the chosen map into entry 0 of the source, so the entry is put back to keep
    // one case from passing on the result of the last.
    source->SetSlot(0, &sourceTextures[0]);
    draw.DrawStageMeshList(pass, 0);
    EXPECT_EQ(lightMap.calls, c.texture ? 1 : 0);
    EXPECT_EQ(lightMap.last, c.texture);
    // Shaders of at most 15 texture slots also find it in the source's light-map entry.
    if (c.texture) {
      EXPECT_EQ(source->GetSlot(0), c.texture);
    }
  }
}

// Instance 0 has its rows rewritten from the instance matrix, so x becomes 5. Instance 3 is past
// the one-entry array, so the part keeps the 9 it came with.
TEST_F(StageMeshListsTest, PlacedInstanceRowsAreRebuiltAndABadInstanceKeepsTheParts) {
  LightMapSection section({{0, 0}, {0, 0}, {0, 0}});
  ASSERT_NE(section.data, nullptr);
  stage.objectData = section.data;
  StageInstanceRecord instances[1] = {};
  instances[0].source = nullptr;
  instances[0].matrix = orgl::kIdentityMatrix;
  // The matrix holds its translation in the fourth row, while the part's rows hold it in the
  // fourth column; m[3][0] therefore arrives as the w of row 0.
  instances[0].matrix.m[3][0] = 5.0f;
  instances[0].lightMapSlot = 999;  // no attached model: origin at 0
  pass.instances = instances;
  pass.instanceCount = 1;
  Shader(0, 65);
  CStageMeshDraw draw(table.get());
  struct Case {
    u16 instance;
    f32 x;
  };
  for (const Case& c : {Case{0, 5.0f}, Case{3, 9.0f}}) {
    set->Clear();
    StageDrawInstance part{};
    part.instance = c.instance;
    part.owner = kStageNoIndex;
    part.rows[0][3] = 9.0f;
    Add(65, Record(0, 0), 0, &part);
    draw.DrawStageMeshList(pass, 0);
    const auto* rows = static_cast<const orgl::S_FLOAT_VECTOR4*>(
        manager->GetTable(orgl::eST_TRANSFORM)->Slot(orgl::eTS_L2W).value.storage);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[0].w, c.x) << c.instance;
  }
  // Only the valid instance is counted as used; the out-of-range one must not reach the array.
  EXPECT_EQ(instances[0].useCount, 1u);
}

TEST_F(StageMeshListsTest, SkinnedItemsDrawFinalPartsOnlyFromTheIndexBase) {
  Shader(0, 77);
  Add(77, Record(1, 1));
  parts[0].drawTag = 0x10;  // no fog
  StageDrawInstance placed{};
  // A placed instance is no final part, so the skinned binder has to skip it; drawn, it would show
  // up as start index 1020.
  placed.instance = 0;
  placed.owner = kStageNoIndex;
  Add(77, Record(2, 1), 0, &placed);
  const u32* from = device->GetWritePointer();
  CStageMeshDraw draw(table.get());
  draw.DrawStageMeshList(pass, 0);
  // Record 1 starts at 10 and its index buffer's base is 1000, so the draw starts at 1010.
  EXPECT_EQ(Only(LogSince(from), {"DrawIndexed"}), (std::vector<std::string>{Draw(1, 1000)}));
  EXPECT_EQ(manager->m_fogEnable, 0);
}

TEST_F(StageMeshListsTest, LightMapSetBySelectorGoesIntoTheDescriptorsEntry) {
  orgl::S_TEXTURE_BINDING sourceTextures[4] = {}, setTextures[4] = {};
  orgl::CDX11TexContext* source = TexSet(4, sourceTextures);
  for (u32 k = 0; k < 3; ++k) stage.lightMapSets[k] = TexSet(1, &setTextures[k]);
  // The table is indexed from selector 11, so selector 12 is entry 1 and selector 41 is entry 30.
  // Selector 11 keeps the zero default, the first set.
  stage.selectorSet[12 - kStageFirstLightMapSelector] = 1;
  stage.selectorSet[41 - kStageFirstLightMapSelector] = 7;  // past 1: the third
  pass.bank = 2;
  pass.transformSource = source;
  pass.sharedTextureCount = 4;
  Shader(2, 72);
  orgl::S_TEXTURE_STAGE_LIST descriptor{};
  // The descriptor names source entry 2 as the one that takes the light map, and the draw
  // remembers that entry in the material table.
  descriptor.entries[0].texture = 2;
  records[5] = *Record(5, 0);
  records[5].transformBlock = &descriptor;
  CStageMeshDraw draw(table.get());
  struct Case {
    const char* name;
    u8 selector;
    orgl::CDX11TexContext* override;
    const orgl::S_TEXTURE_BINDING* entry2;
  };
  orgl::S_TEXTURE_BINDING overrideTexture{};
  orgl::CDX11TexContext* overrideSet = TexSet(1, &overrideTexture);
  // The order matters: the last case has no selector in range and relies on entry 2 being
  // remembered from the draws before it.
  const Case cases[] = {
      {"selector 12: the second set", 12, nullptr, &setTextures[1]},
      {"selector 41: the third set", 41, nullptr, &setTextures[2]},
      {"selector 11: the first set", 11, nullptr, &setTextures[0]},
      {"the override set wins", 12, overrideSet, &overrideTexture},
      {"outside 11-41 on the remembered entry: the third set", 0, nullptr, &setTextures[2]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set->Clear();
    source->SetSlot(2, &sourceTextures[2]);
    stage.overrideLightMapSet = c.override;
    Add(72, &records[5]).drawValue2 = c.selector;
    draw.DrawStageMeshList(pass, 0);
    EXPECT_EQ(source->GetSlot(2), c.entry2);
    EXPECT_EQ(table->GetLightMapSlot(0), 2);
  }
  // Another entry remembered: a selector outside the range leaves the source alone.
  table->SetLightMapSlot(0, 3);
  set->Clear();
  source->SetSlot(2, &sourceTextures[2]);
  Add(72, &records[5]).drawValue2 = 0;
  draw.DrawStageMeshList(pass, 0);
  EXPECT_EQ(source->GetSlot(2), &sourceTextures[2]);
}

TEST_F(StageMeshListsTest, ShadowListTakesCascadeItemsWithBaseAndAlphaReferenceInBias) {
  orgl::CShadowMapper* mapper = orgl::CShadowMapper::Create(&heap);
  ASSERT_NE(mapper, nullptr);
  mapper->SetAlphaReference(0.5f);
  pass.shadowMapper = mapper;
  ListShader* s = Shader(kStageShadowBank, 64);
  Shader(kStageShadowBank, 77);
  f32 during = -1.0f;
  s->onPass = [&] { during = mapper->GetBiasVector().w; };
  // A cascade's bit is 28 plus its number, so cascade 1 is bit 29. The second item carries bit 28
  // only and is left out.
  const u32 cascade1 = 1u << 29;
  Add(64, Record(1, 1), cascade1);
  Add(64, Record(2, 2), 1u << 28);         // cascade 0 only
  Add(77, Record(3, 3), cascade1);         // skinned: never in a shadow list
  // Reference 51 of 255 is 0.2, which differs from the mapper's own 0.5; the list must show 0.2 in
  // the bias vector while it draws and restore 0.5 afterwards.
  device->SetAlphaTestFunc(4, 51);
  const u32* from = device->GetWritePointer();
  CStageMeshDraw draw(table.get());
  draw.DrawStageShadowList(pass, 1, 0);
  EXPECT_EQ(Only(LogSince(from), {"DrawIndexed"}), (std::vector<std::string>{Draw(1, 1000)}));
  EXPECT_FLOAT_EQ(during, 51.0f / 255.0f);
  EXPECT_EQ(mapper->GetBiasVector().w, 0.5f);
  mapper->Destroy();
}

TEST_F(StageMeshListsTest, MaskedListDrawsOnlyMaskedItemsWithTheMeshBinder) {
  Shader(3, 65);
  Shader(3, 77);
  pass.bank = 3;
  Add(65, Record(1, 1), kStageItemMasked);
  Add(65, Record(2, 2));
  Add(77, Record(3, 3), kStageItemMasked);
  // Both ends are read before the loop below overwrites the boundaries.
  StageSortKey* const keys = set->Boundaries()[0];
  StageSortKey* const end = set->Boundaries()[1];
  // Moves all three items from list 0 to the masked list: the boundaries up to that list's start
  // sit at the first key, the later ones at the end.
  for (u32 b = 0; b < kStageDrawListCount; ++b) set->Boundaries()[b] = b <= kStageMaskedList ? keys : end;
  const u32* from = device->GetWritePointer();
  CStageMeshDraw draw(table.get());
  CStageMeshLists lists(&draw, &pass);
  DrawStageMaskedList(device, &lists);
  // No index-buffer base: the mesh binder draws material 77 here too.
  EXPECT_EQ(Only(LogSince(from), {"DrawIndexed"}), (std::vector<std::string>{Draw(1), Draw(3)}));
}

}  // namespace
}  // namespace test
