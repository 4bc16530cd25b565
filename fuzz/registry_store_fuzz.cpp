// Parses arbitrary bytes as a settings store and checks that what a write would make reads back
// cleanly as the same store: no value is ever written that could not be read again.
#include "Platform/registry.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string once, twice;
    plat_reg_rewrite_store(plat_registry_store::current_user, text, &once);
    if (!plat_reg_rewrite_store(plat_registry_store::current_user, once, &twice) || twice != once)
        std::abort();
    return 0;
}
