// Accessories: the creator registry, chains built from a file's
// descriptions, the decorator's order of calls and the creation sequence
// that lays everything out in one allocation.
#include "engine/shader/shader_accessory.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "engine/shader/shader_test_fixture.h"

namespace {

using namespace orgl;
using talv::fixtures::ShaderFileAccessory;
using talv::fixtures::ShaderFileSpec;

// Points at the running test's journal. While it is null, Note drops its text, so accessories
// destroyed outside a test's journal span do no harm.
std::vector<std::string>* g_journal = nullptr;
void Note(const std::string& s) {
  if (g_journal) g_journal->push_back(s);
}

// One pixel-stage float. The list below wraps it as a first node, without predecessor and starting
// at slot 0, for the tests that create whole tables.
const S_SHADER_PARAM_DESC kAccessoryParams[] = {{"fAccessory", 1u << eSPS_PIXEL, eSPT_FLOAT, 0}};
const S_SHADER_PARAM_LIST kAccessoryList = {nullptr, 0, 1, kAccessoryParams};

// Notes each call; option "Table" makes it contribute a table, "Const"
// adds one constant, "Refuse" refuses creation, "Fail" fails Begin.
class CTestAccessory : public CShaderAccessory {
 public:
  // Only the presence of an option counts; the value written to v is ignored.
  CTestAccessory(const S_SHADER_ACCESSORY_DESC& d, const char* name) : m_name(name) {
    u32 v = 0;
    m_table = FindAccessoryOption(d, "Table", &v);
    m_constant = FindAccessoryOption(d, "Const", &v);
    m_fail = FindAccessoryOption(d, "Fail", &v);
  }
  // Gives up the accessory's own table reference; a shader that collected the table must hold
  // another to go on using it.
  ~CTestAccessory() override {
    if (m_shared) m_shared->Release();
    Note(m_name + " destroyed");
  }
  // The node is a member because the returned pointer is linked into the shader's parameter list
  // and has to outlive this call.
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override {
    if (!m_constant) return previous;
    m_node = {previous, CShaderParameterTable::CountSlots(previous), 1, kAccessoryParams};
    return &m_node;
  }
  // Creates the table on the first call and returns the same one afterwards, so repeated calls
  // leave a single reference to release.
  CShaderParameterTable* Collect(IMemoryAllocator* allocator) override {
    if (m_table && !m_shared) m_shared = CShaderParameterTable::Create(allocator, &kAccessoryList, 0);
    return m_shared;
  }
  bool InitParameters(CShader*) override {
    Note(m_name + " init");
    return true;
  }
  bool Begin(CShader*) override {
    Note(m_name + " begin");
    return !m_fail;
  }
  void End(CShader*) override { Note(m_name + " end"); }
  void Commit(CShader*) override { Note(m_name + " commit"); }
  bool BindTextures(CShader*) override {
    Note(m_name + " bind");
    return true;
  }
  // True for id 7 alone, which lets a test tell the chain's answer from that of CJournalShader,
  // which is true for any id.
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING*, CResource*, CShader*) override {
    Note(m_name + " texture " + std::to_string(id));
    return id == 7;
  }

  std::string m_name;
  bool m_table = false, m_constant = false, m_fail = false;
  S_SHADER_PARAM_LIST m_node{};
  CShaderParameterTable* m_shared = nullptr;
};

class CTestCreator : public CShaderAccessoryCreator {
 public:
  explicit CTestCreator(const char* name) : CShaderAccessoryCreator(name) {}
  // Has to agree with ResolveConstants: were this 0 while a node is added, FinishShader would find
  // more slots than the layout has and fail.
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC& d) const override {
    u32 v;
    return FindAccessoryOption(d, "Const", &v) ? 1 : 0;
  }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CTestAccessory); }
  // A refusal comes before the placement new, so no object exists that would need destroying.
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& d) const override {
    u32 v;
    if (FindAccessoryOption(d, "Refuse", &v)) return nullptr;
    return new (memory) CTestAccessory(d, GetName());
  }
};

// Hashes the name and options with the function the lookups use. Each option gets the value 1;
// flags of 2 make the description required.
ShaderFileAccessory Named(const char* name, std::vector<const char*> options = {}, u32 flags = 0) {
  ShaderFileAccessory a;
  a.name = name;
  a.nameHash = HashAccessoryName(name);
  a.flags = flags;
  for (const char* o : options) a.options.push_back({HashAccessoryName(o), 1});
  return a;
}

// A class that notes its own calls.
class CJournalShader : public CShader {
 public:
  bool Begin() override {
    Note("T begin");
    return CShader::Begin();
  }
  void End() override {
    Note("T end");
    CShader::End();
  }
  // SetTechnique is virtual, so on a decorated shader this call reaches the decorator's override
  // while the committing flag is set, and the chain commits a second time.
  void CommitChanges() override {
    Note("T commit");
    if (switchTechnique) SetTechnique(0);
    CShader::CommitChanges();
  }
  // Notes the call without running the base version, so what follows in the journal comes from the
  // chain.
  bool InitParameters() override {
    Note("T init");
    return true;
  }
  // Answers true so that a false result from the decorated shader can only be the chain's.
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING*, CResource*) override {
    Note("T texture " + std::to_string(id));
    return true;
  }
  bool switchTechnique = false;
};

class AccessoryTest : public talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    g_journal = &journal;
  }
  void ReleaseMore() override {
    // Shaders go first: their accessories note their destruction.
    for (CShader* s : shaders) ReleaseOwnedResource(s);
    // Emptied so that no later cleanup releases these shaders again.
    shaders.clear();
    // The journal is a member of the fixture and dies with it, so the global must not keep
    // pointing there.
    g_journal = nullptr;
  }
  ShaderFileSpec Spec(std::vector<ShaderFileAccessory> accessories) {
    ShaderFileSpec spec = talv::testing::SimpleSpec();
    spec.accessories = std::move(accessories);
    return spec;
  }
  // Takes the notes and leaves the journal empty, so each comparison sees just the calls made
  // since the last one.
  std::vector<std::string> TakeJournal() { return std::exchange(journal, {}); }

  std::vector<std::string> journal;
  // Registered by construction and unlinked by destruction, so both names can be found for exactly
  // as long as the fixture lives.
  CTestCreator normalMap{"NormalMap"};
  CTestCreator rim{"Rim"};
};

TEST_F(AccessoryTest, CreatorsAreSortedAndFoundByName) {
  // "ab" and "`}" hash alike: 97 x 27 + 98 = 96 x 27 + 125.
  ASSERT_EQ(HashAccessoryName("ab"), HashAccessoryName("`}"));
  // The one byte 0xFF counts as -1, which is 0xFFFFFFFF as a u32; read as unsigned it would give
  // 255.
  EXPECT_EQ(HashAccessoryName("\xFF"), u32(-1));  // bytes are signed
  // The second creator goes in front of the first, as their hashes are equal. Finding "ab" below
  // therefore has to pass over an entry with the right hash and the wrong name.
  CTestCreator first("ab"), second("`}");
  u32 previous = 0;
  for (const CShaderAccessoryCreator* c = CShaderAccessoryCreator::First(); c; c = c->Next()) {
    // Less or equal, not less: the two colliding names sit side by side.
    EXPECT_LE(previous, c->GetHash());
    previous = c->GetHash();
  }
  for (const char* name : {"ab", "`}", "Rim", "NormalMap"}) {
    S_SHADER_ACCESSORY_DESC d;
    d.name = name;
    d.nameHash = HashAccessoryName(name);
    const CShaderAccessoryCreator* c = FindAccessoryCreator(d);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_STREQ(c->GetName(), name);
  }
  S_SHADER_ACCESSORY_DESC missing;
  missing.name = "Nothing";
  missing.nameHash = HashAccessoryName("Nothing");
  EXPECT_EQ(FindAccessoryCreator(missing), nullptr);
  {
    CTestCreator gone("Gone");
  }
  missing.name = "Gone";
  missing.nameHash = HashAccessoryName("Gone");
  EXPECT_EQ(FindAccessoryCreator(missing), nullptr);  // unlinked by its destructor
}

TEST_F(AccessoryTest, ChainsFollowTheFileAndSkipOptionalOnes) {
  // Four descriptions, but "Missing" has no creator and is optional, so three accessories are
  // expected. Only the first asks for a constant.
  CShaderFile* file = LoadFile(Spec({Named("NormalMap", {"Const"}), Named("Missing"), Named("NormalMap"), Named("Rim")}));
  ASSERT_NE(file, nullptr);
  u32 size = 0, constants = 0;
  ASSERT_TRUE(CShaderAccessory::MeasureChain(file, &size, &constants));
  EXPECT_EQ(size, 3 * ((sizeof(CTestAccessory) + 15) & ~size_t{15}));
  EXPECT_EQ(constants, 1u);
  ReleaseOwnedResource(file);

  CShader* shader = Make<CJournalShader>(Spec({Named("NormalMap", {"Const"}), Named("Missing"), Named("NormalMap"), Named("Rim")}));
  ASSERT_NE(shader, nullptr);
  auto* first = static_cast<CTestAccessory*>(shader->FindAccessory("NormalMap"));
  ASSERT_NE(first, nullptr);
  auto* second = static_cast<CTestAccessory*>(first->m_next);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->m_name, "NormalMap");  // both, in file order
  // Both accessories share a name, so the constant is what shows that the lookup returned the
  // earlier one.
  EXPECT_TRUE(first->m_constant);
  EXPECT_FALSE(second->m_constant);
  EXPECT_EQ(static_cast<CTestAccessory*>(second->m_next)->m_name, "Rim");
  EXPECT_EQ(shader->FindAccessory("Missing"), nullptr);
  // The accessory's constant follows the class's (none) in the own table.
  ASSERT_NE(shader->m_ownTable, nullptr);
  EXPECT_EQ(CShaderParameterTable::FindNameIndex(shader->m_ownTable->m_list, "fAccessory"), 0);
  // Creation alone leaves these notes: the class initializes before its chain, and textures are
  // bound once as well.
  EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"T init", "NormalMap init", "NormalMap init", "Rim init",
                                                     "NormalMap bind", "NormalMap bind", "Rim bind"}));

  // A required description without a creator fails the measure and the
  // creation; a refusing creator fails the creation.
  file = LoadFile(Spec({Named("NormalMap"), Named("Missing", {}, 2)}));
  EXPECT_FALSE(CShaderAccessory::MeasureChain(file, &size, &constants));
  ReleaseOwnedResource(file);
  EXPECT_EQ(Make(Spec({Named("Missing", {}, 2)})), nullptr);
  // NormalMap is already built when Rim refuses, so this also takes the path where CreateChain
  // destroys a partial chain.
  EXPECT_EQ(Make(Spec({Named("NormalMap"), Named("Rim", {"Refuse"})})), nullptr);
  // A plain file makes a plain shader.
  CShader* plain = Make(Spec({}));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->FindAccessory("NormalMap"), nullptr);
}

TEST_F(AccessoryTest, AtMostFourTablesAreCollected) {
  std::vector<ShaderFileAccessory> five(5, Named("NormalMap", {"Table"}));
  CShaderFile* file = LoadFile(Spec(five));
  ASSERT_NE(file, nullptr);
  // Room for exactly five accessories, each rounded to 16 bytes as CreateChain advances. The
  // alignment matters because the objects are built in place.
  alignas(16) static u8 memory[5 * ((sizeof(CTestAccessory) + 15) & ~size_t{15})];
  CShaderAccessory* chain = CShaderAccessory::CreateChain(memory, file, 0, nullptr);
  ASSERT_NE(chain, nullptr);
  CShaderParameterTable* tables[4] = {};
  EXPECT_EQ(CShaderAccessory::CollectChain(chain, tables, Heap()), 4u);
  u32 made = 0;
  for (CShaderAccessory* a = chain; a; a = a->m_next) made += static_cast<CTestAccessory*>(a)->m_shared != nullptr;
  EXPECT_EQ(made, 5u);  // the fifth made its table, which was not collected
  // Runs the destructors, which release all five tables; the static buffer itself needs no
  // freeing.
  CShaderAccessory::DestroyChain(chain);
  ReleaseOwnedResource(file);

  // Collected tables come before the caller's; more than four fail.
  CShaderParameterTable* extra = CShaderParameterTable::Create(Heap(), &kAccessoryList, 0);
  std::vector<ShaderFileAccessory> three(3, Named("NormalMap", {"Table"}));
  // Three collected tables and the caller's one just reach the limit of four, which puts the extra
  // at index 3.
  CShader* shader = Make(Spec(three), true, {extra});
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->m_extraTables[3], extra);
  // Four collected and one extra make five, so creation fails.
  EXPECT_EQ(Make(Spec(std::vector<ShaderFileAccessory>(4, Named("Rim", {"Table"}))), true, {extra}), nullptr);
  extra->Release();
}

TEST_F(AccessoryTest, TheDecoratorRunsTheChainAroundTheClass) {
  ShaderFileSpec spec = Spec({Named("NormalMap"), Named("Rim")});
  // Gives the file a technique, so that the SetTechnique(0) calls below have one to select.
  spec.techniqueSize = 4;
  spec.stateRecords[6] = {{0, 0, 0, 0}};
  spec.passes.assign(1, spec.passes[0]);
  auto* shader = static_cast<CJournalShader*>(Make<CJournalShader>(spec));
  ASSERT_NE(shader, nullptr);
  // Drops the notes made during creation; the comparison below starts at Begin.
  TakeJournal();
  ASSERT_TRUE(shader->Begin());
  ASSERT_TRUE(shader->BeginPass(0));
  shader->CommitChanges();
  // A technique switch inside the commit lets the accessories commit again.
  shader->switchTechnique = true;
  // The accessories commit, then T, and the switch inside T's commit makes the accessories commit
  // again: five notes where the plain commit leaves three.
  shader->CommitChanges();
  EXPECT_TRUE(shader->SetTechnique(0));  // outside a commit: no accessory commit
  // T answers true, but id 3 is not 7, so Rim's false is returned. All three still note the call.
  EXPECT_FALSE(shader->SetTextureParameter(3, nullptr, nullptr));  // the last accessory's answer
  shader->EndPass();
  shader->End();
  EXPECT_EQ(TakeJournal(),
            (std::vector<std::string>{"T begin", "NormalMap begin", "Rim begin",                     //
                                      "NormalMap commit", "Rim commit", "T commit",                  //
                                      "NormalMap commit", "Rim commit", "T commit",                  //
                                      "NormalMap commit", "Rim commit",                              //
                                      "T texture 3", "NormalMap texture 3", "Rim texture 3",        //
                                      "NormalMap end", "Rim end", "T end"}));
  // This test releases the shader itself to watch its accessories go, so the fixture must no
  // longer hold the pointer.
  shaders.clear();
  ReleaseOwnedResource(shader);
  EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"NormalMap destroyed", "Rim destroyed"}));

  // An accessory whose Begin fails fails the shader's; T stays begun.
  CShader* failing = Make<CJournalShader>(Spec({Named("Rim", {"Fail"})}));
  ASSERT_NE(failing, nullptr);
  TakeJournal();
  EXPECT_FALSE(failing->Begin());
  EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"T begin", "Rim begin"}));
  // T::Begin ran before the chain failed, so the manager already has this shader as its current
  // one.
  EXPECT_EQ(manager->GetCurrentShader(), failing);
}

// Counts references to show that CreateShader uses up the caller's on success and on failure
// alike.
TEST_F(AccessoryTest, CreationConsumesTheCallersFileReference) {
  CShaderParameterTable* extra = CShaderParameterTable::Create(Heap(), &kAccessoryList, 0);
  ASSERT_NE(extra, nullptr);
  struct Case {
    const char* what;
    std::vector<ShaderFileAccessory> accessories;
    bool made;
  };
  const Case cases[] = {
      {"plain", {}, true},
      {"decorated", {Named("NormalMap")}, true},
      {"four tables and an extra", std::vector<ShaderFileAccessory>(4, Named("Rim", {"Table"})), false},
      {"a refused accessory", {Named("Rim", {"Refuse"})}, false},
  };
  for (const Case& c : cases) {
    CShaderFile* file = LoadFile(Spec(c.accessories));
    ASSERT_NE(file, nullptr);
    // Two references now: this extra one and the one CreateShader consumes. The extra keeps the
    // file alive, so its count can be read after a failed creation.
    AddResourceRef(file);  // a holder other than the caller
    // The null allocator also takes the path that falls back to the system object's.
    CShader* shader = CreateShader<CJournalShader>(device, file, 1, &extra, nullptr, true);
    EXPECT_EQ(shader != nullptr, c.made) << c.what;
    // On success the shader's own reference joins the extra one, giving 2; after a failure the
    // extra one alone is left.
    EXPECT_EQ(file->GetRefCount(), c.made ? 2u : 1u) << c.what;
    if (shader) {
      // Without accessories the class itself, its tables the caller's.
      EXPECT_EQ(shader->FindAccessory("NormalMap") != nullptr, !c.accessories.empty()) << c.what;
      // Neither successful case collects a table from an accessory, so the caller's comes first.
      EXPECT_EQ(shader->m_extraTables[0], extra) << c.what;
      EXPECT_EQ(shader->m_ownTable, nullptr) << c.what << ": no constants, no table";
      ReleaseOwnedResource(shader);
    }
    // Releasing the shader has dropped its reference, so successful and failed cases end at the
    // same count.
    EXPECT_EQ(file->GetRefCount(), 1u) << c.what;
    ReleaseOwnedResource(file);
  }
  extra->Release();
}

}  // namespace
