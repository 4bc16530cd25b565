/*
 * Loads one learning file and sums it up on a single line: the event and seen tables are scanned
 * for records in use, and the other figures come straight from the loaded data.
 */
#include "tools/learn_info.h"

#include "Game/ai/morak_learning_file.h"

int learn_info_command(const std::vector<std::string>& args, FILE* out, std::string& error) {
    MORAK_Learning_Data data;
    if (!morak_read_learning_file(args[0], data, error)) return 1;
    int events = 0, seen = 0;
    // A record whose used is -1 is free and not counted.
    for (const MORAK_Event_Record& e : data.events)
        events += e.used != -1 ? 1 : 0;
    for (const MORAK_Seen_Record& r : data.seen)
        seen += r.used() ? 1 : 0;
    std::fprintf(out, "learn %d %d events %d seen %d sites %d %d %d %d special %d defend %d\n", data.width,
                 data.height, events, seen, data.site_count[0], data.site_count[1], data.site_count[2],
                 data.site_count[3], static_cast<int>(data.special.size()),
                 static_cast<int>(data.defend.size()));
    return 0;
}
