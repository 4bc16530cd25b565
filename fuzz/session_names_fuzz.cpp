// Session names as the network delivers them, through what the network page does with them: the
// list's refresh (names split, cut and cleaned, lines formatted), the join's look-up of the chosen
// session's host, and the recent address pairs. Input: records of a 16-bit little-endian length
// and that many bytes; odd records are names, even ones the address typed for the join after them.
#include "Engine/comm/session_lists.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> texts;
    size_t at = 0;
    while (at + 2 <= size && texts.size() < 600) {
        const size_t length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        texts.emplace_back(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    std::vector<VOK_Session_List::Found> found;
    for (size_t i = 0; i < texts.size(); i += 2)
        found.push_back({texts[i], 0x7F000000u + static_cast<uint32_t>(i % 3), static_cast<uint16_t>(4000 + i % 2)});
    VOK_Session_List list(nullptr);
    list.take(found);
    VOK_Recent_Pairs pairs;
    for (int i = 0; i < list.get_count(); ++i) {
        const char* name = list.get_name(i);
        if (!name) std::abort();
        const std::string line = vok_session_line("(Saved game)", name, list.is_tagged_name(i));
        if (line.size() > 300 || std::string(name).size() > VOK_Session_List::max_name) std::abort();
        if (std::string(list.get_tagged_text(i)).size() > VOK_Session_List::max_tagged_text) std::abort();
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 32) std::abort();
        uint32_t address = 0;
        uint16_t port = 0;
        if (!VOK_Session_List::address_of(list.get_guid(i), &address, &port)) std::abort();
        const size_t typed = size_t(i) * 2 + 1;
        vok_update_recent_pairs(pairs, name, typed < texts.size() ? texts[typed].c_str() : "");
        if (pairs.names[9].size() > VOK_Recent_Pairs::max_text || pairs.addresses[9].size() > VOK_Recent_Pairs::max_text)
            std::abort();
    }
    return 0;
}
