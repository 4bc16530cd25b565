// The engine's named content ids against the sample content's id table: a renumbered type in the
// content, or a slip in the header, shows here.
#include "Engine/data/content_ids.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The "num NAME VALUE" lines of content/ids.txt.
std::map<std::string, int> numbers_of_id_table() {
    const char* s = std::getenv("TARNHOLT_SOURCE_DIR");
    std::ifstream in(std::string(s ? s : "..") + "/content/ids.txt");
    std::map<std::string, int> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, name;
        int value = 0;
        if (words >> kind >> name >> value && kind == "num") out[name] = value;
    }
    return out;
}

} // namespace

TEST(ContentIds, MatchTheSampleContentsIdTable) {
    const std::map<std::string, int> table = numbers_of_id_table();
    ASSERT_FALSE(table.empty()) << "content/ids.txt not found; set TARNHOLT_SOURCE_DIR";
    const struct {
        const char* name;
        int id;
    } rows[] = {
        {"type.barracks", master_barracks}, {"type.dock", master_dock},         {"type.farm", master_farm},
        {"type.temple", master_temple},     {"type.comm_ctr", master_comm_ctr},
    };
    for (const auto& r : rows) {
        const auto it = table.find(r.name);
        ASSERT_NE(it, table.end()) << r.name;
        EXPECT_EQ(it->second, r.id) << r.name;
    }
}
