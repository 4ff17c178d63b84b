// The provider switch of ResText; the built-in table is generated from
// res/strings at build time (restext_table.cpp in the build folder).
#include "res/res_text.h"

#include <atomic>

namespace sb {
namespace {

std::atomic<ResTextProvider> g_provider{nullptr};

}  // namespace

const char16_t* ResText(uint32_t id) {
  ResTextProvider provider = g_provider.load(std::memory_order_acquire);
  const char16_t* text = provider ? provider(id) : BuiltinResText(id);
  return text ? text : u"";
}

void SetResTextProvider(ResTextProvider provider) {
  g_provider.store(provider, std::memory_order_release);
}

}  // namespace sb
