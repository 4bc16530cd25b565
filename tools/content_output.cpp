/*
 * Passes finished resources and texts to the engine's writers and turns a refusal into a message
 * for the caller. An archive's resources are sorted through pointers, so the caller's list keeps
 * its order and no data is copied for the sort. The archive is written only after every resource
 * has been added, so a repeated pair ends the call before the file is written.
 */
#include "tools/content_output.h"

#include "Engine/foundation/resource_writer.h"
#include "Platform/language.h"
#include "tools/id_table.h"

#include <algorithm>

bool write_archive_file(const std::string& path, const std::vector<Archive_Resource>& resources,
                        std::string& error) {
    // Added in tag and number order, so the archive's type records come out in tag order.
    std::vector<const Archive_Resource*> sorted;
    for (const Archive_Resource& r : resources)
        sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Archive_Resource* a, const Archive_Resource* b) {
        // The type decides first: type 1 number 900 comes before type 2 number 5.
        return a->type != b->type ? a->type < b->type : a->number < b->number;
    });
    VOK_Resource_Writer writer;
    for (const Archive_Resource* r : sorted)
        if (!writer.add(r->type, r->number, r->data.data(), r->data.size())) {
            error = "'" + resource_type_name(r->type) + "' " + std::to_string(r->number) + " is given twice";
            return false;
        }
    if (!writer.write(path.c_str())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool write_language_file(const std::string& path, const std::map<uint32_t, std::string>& strings,
                         std::string& error) {
    if (!plat_write_language(path.c_str(), strings)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
