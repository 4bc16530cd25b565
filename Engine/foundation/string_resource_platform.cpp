// The language library lookups bound to the platform's string tables. Kept apart from
// string_resource.cpp so that code and tests that pass their own lookup need not link them.
#include "Engine/foundation/string_resource.h"

int load_string_resource(HLANGUAGE module, uint32_t id, char* buffer, int length) {
    return load_string_resource_using(plat_load_string, module, id, buffer, length);
}

int load_language_string(uint32_t id, char* buffer, int length) {
    return load_language_string_using(plat_load_string, id, buffer, length);
}
