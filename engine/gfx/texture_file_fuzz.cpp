// Texture files come from the archives: any bytes must be refused or give a
// texture context whose tagged blocks stay inside their section, and whose
// release returns every byte to the heap.
#include <cstdlib>

#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture_set.h"
#include "tools/fixtures/texture_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// Touches all that a loaded context offers, so that a bad pointer shows up here. The results of
// the lookups and of the sRGB switch are ignored, since a tag or an sRGB form may be absent.
void Use(orgl::CDX11TexContext* context) {
  for (i32 i = 0; i < context->GetCount(); ++i) {
    orgl::S_TEXTURE_BINDING* slot = context->GetSlot(i);
    if (!slot || !slot->resource || !slot->SelectedView()) __builtin_trap();
    for (u32 tag : {0u, 1u, 7u, 0xFFFFu}) orgl::FindTaggedBlockData(slot, tag);
    context->SetTexture(i, !slot->SrgbSelected());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CDX11GraphicsDevice* device = talv::FuzzGraphicsDevice();
  // The baseline for every load below: accepted or refused, each must bring the heap back to this
  // size.
  const u64 used = device->GetAllocator()->GetUsedSize();
  for (u32 pass = 0; pass < 2; ++pass) {
    orgl::CByteArrayInputStream stream;
    // The input may be null when size is 0, so a valid pointer stands in for it.
    stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
    // The second pass drops one level and caps sizes at 2^3 = 8 pixels, which reaches the skipping
    // code.
    orgl::CDX11TexContext* context =
        pass == 0 ? device->CreateTextureFromStream(&stream) : device->LoadTextureFile(&stream, 1, 3);
    if (context) {
      Use(context);
      orgl::ReleaseResourceRef(context);
    }
    if (device->GetAllocator()->GetUsedSize() != used) __builtin_trap();
  }
  // The game's texture-set loads under each filter setting.
  static u32 texFilter = 0;
  // The lambda captures nothing and can still read texFilter because the variable is static; it
  // sees the loop's current value.
  orgl::SetTexFilterQuery([] { return texFilter; });
  for (texFilter = 0; texFilter < 3; ++texFilter) {
    orgl::CDX11TexContext* set =
        orgl::LoadTextureSetFromMemory(device, data ? data : reinterpret_cast<const u8*>(""), size, texFilter);
    if (set) {
      Use(set);
      orgl::ReleaseResourceRef(set);
    }
    if (device->GetAllocator()->GetUsedSize() != used) __builtin_trap();
  }
  // Removes the query so that it does not carry over into the next input.
  orgl::SetTexFilterQuery(nullptr);
  return 0;
}

// Three valid files to mutate from, together covering kinds 0 to 4, extensions, tagged blocks, a
// padded header and the short header of "0400".
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using talv::fixtures::GtFile;
  using talv::fixtures::GtTexture;
  auto texture = [](u32 kind, u32 format, u32 bits, u32 mips, u32 log2w, u32 log2h) {
    GtTexture t = talv::fixtures::GtPlain(log2w, log2h, mips, format, bits);
    t.kind = kind;
    return t;
  };
  GtTexture plain = texture(0, 0, 32, 3, 3, 2);
  plain.extension = true;
  plain.srgb = true;
  plain.sampler = 0x01151011;
  // One block with two words and one with none, so both block lengths are walked.
  plain.blocks = {{1, {1, 2}}, {7, {}}};
  GtTexture cube = texture(1, 9, 32, 2, 1, 1);
  GtTexture volume = texture(2, 15, 8, 2, 1, 1);
  volume.log2Depth = 2;
  GtTexture array = texture(3, 3, 64, 1, 1, 0);
  array.extension = true;
  array.arrayCount = 2;
  array.blocks = {{3, {9}}};
  GtTexture cubes = texture(4, 2, 32, 1, 0, 0);
  cubes.extension = true;
  cubes.arrayCount = 2;
  GtTexture bc = texture(0, 6, 4, 3, 2, 2);

  std::vector<std::vector<u8>> seeds;
  GtFile file;
  file.textures = {plain, cube, volume, array, cubes, bc};
  seeds.push_back(talv::fixtures::WriteTextureFile(file));
  file.version = "1600";
  file.headerPadding = 8;
  file.textures = {bc, plain};
  seeds.push_back(talv::fixtures::WriteTextureFile(file));
  // Resets the padding as well as the textures.
  file = {};
  file.version = "0400";
  file.textures = {texture(0, 1, 32, 4, 3, 3)};
  seeds.push_back(talv::fixtures::WriteTextureFile(file));
  return seeds;
}
