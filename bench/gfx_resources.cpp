// Texture-file loading (µs per 512x512 RGBA file with its 10 levels, whole
// and with the top two dropped) and ns per cached vertex-declaration lookup.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/gfx/declaration.h"
#include "engine/gfx/tex_context.h"
#include "bench/headless_device.h"
#include "tools/fixtures/texture_file.h"

namespace {

// The file image is built once here, so the timed loop pays for loading it and not for writing it.
struct Graphics : talv::bench::HeadlessDevice {
  Graphics() : HeadlessDevice(64u << 20) {
    talv::fixtures::GtFile f;
    talv::fixtures::GtTexture t;
    // Ten levels are the full chain for 512 texels: 512 >> 9 is 1, so the last level is 1x1.
    t.mips = 10;
    t.log2Width = t.log2Height = 9;
    f.textures = {t};
    file = talv::fixtures::WriteTextureFile(f);
  }
  std::vector<u8> file;
};

Graphics& Get() {
  static Graphics graphics;
  return graphics;
}

void LoadTextureFile(benchmark::State& state) {
  Graphics& g = Get();
  for (auto _ : state) {
    orgl::CByteArrayInputStream stream;
    stream.Open(g.file.data(), 0, g.file.size());
    // The argument, 0 or 2, is how many top levels are dropped; with 2 the largest level left is
    // 128x128.
    orgl::CDX11TexContext* context = g.device->LoadTextureFile(&stream, static_cast<u32>(state.range(0)), ~0u);
    if (!context) state.SkipWithError("load failed");
    orgl::ReleaseResourceRef(context);
  }
}
BENCHMARK(LoadTextureFile)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

void CachedDeclaration(benchmark::State& state) {
  Graphics& g = Get();
  // A cache holding 64 declarations; the one asked for is the oldest.
  std::vector<orgl::CDX11VertexDeclaration*> held;
  // Only the last byte differs, running from 0 to 63, so no two requests match and each makes its
  // own declaration.
  for (u16 i = 0; i < 64; ++i) {
    const orgl::S_VERTEX_ELEMENT e[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, static_cast<u8>(i)}};
    held.push_back(g.device->CreateVertexDeclaration(e, 2));
  }
  // Equal to the element list of i = 0 above, so the lookup finds held[0].
  const orgl::S_VERTEX_ELEMENT wanted[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}};
  for (auto _ : state) {
    orgl::CDX11VertexDeclaration* d = g.device->CreateVertexDeclaration(wanted, 2);
    benchmark::DoNotOptimize(d);
    // Gives back this lookup's reference; the one in held keeps the declaration alive for the next
    // iteration.
    orgl::ReleaseResourceRef(d);
  }
  for (orgl::CDX11VertexDeclaration* d : held) orgl::ReleaseResourceRef(d);
}
BENCHMARK(CachedDeclaration);

}  // namespace
