#include "Engine/game/user_files.h"

#include "Platform/file.h"
#include "Platform/paths.h"

namespace {
constexpr const char* profile_name = "player.nf1";
// No file a player keeps is near this size: a larger file beside the content is not copied.
constexpr size_t carry_limit = 64u << 20;
} // namespace

std::string vok_user_file_path(const char* relative) {
    const std::string path = plat_user_path(relative);
    if (path.empty() || plat_file_exists(path.c_str())) return path;
    const std::string old = plat_path(relative);
    std::string bytes;
    // A failed copy leaves the new place empty: the next start tries again.
    if (plat_read_whole_file(old.c_str(), &bytes, carry_limit))
        plat_write_file_replacing(path.c_str(), bytes.data(), bytes.size());
    return path;
}

std::string vok_profile_path() {
    return vok_user_file_path(profile_name);
}
