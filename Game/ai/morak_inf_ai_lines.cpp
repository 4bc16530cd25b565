// The information module's unit lines: families of master types that upgrade into each other, taken
// from the world's named type groups (group n is line n, its members in upgrade order) unless a table
// was given.
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_inf_ai_module.h"

// Turns the world's type groups into two lookups, line number to ordered members and type to line
// number, and answers upgrade questions from them. The queries get their table through
// lines_table(), which prefers a given table and otherwise builds one from the player's world on
// first use and keeps it. Callers name a line by its negated number, so group 5 travels as -5, and
// -1 means no answer.
MORAK_InfAIModule::Unit_Lines MORAK_InfAIModule::unit_lines_of(const VOK_Game_World& world) {
    Unit_Lines lines;
    for (const VOK_Object_Group& g : world.object_groups) {
        if (g.id < 0) continue;
        const size_t n = static_cast<size_t>(g.id);
        if (lines.lines.size() <= n) lines.lines.resize(n + 1);
        for (int16_t t : g.members) {
            if (t < 0) continue;
            lines.lines[n].push_back(t);
            const size_t type = static_cast<size_t>(t);
            // Zero fills the gaps and means no line, so an ungrouped type reads the same as one in
            // group 0.
            if (lines.line_of.size() <= type) lines.line_of.resize(type + 1, 0);
            // A type listed in two groups keeps the first.
            if (lines.line_of[type] == 0) lines.line_of[type] = g.id;
        }
    }
    return lines;
}

void MORAK_InfAIModule::take_world_unit_lines() {
    // Without this reset lines_table() would keep returning the lines it built earlier.
    world_lines_taken_ = false;
    lines_table();
}

const MORAK_InfAIModule::Unit_Lines* MORAK_InfAIModule::lines_table() const {
    if (unit_lines_) return unit_lines_;
    if (!world_lines_taken_) {
        const VOK_Player* p = player();
        // The flag stays false here, so a later call tries again once there is a world.
        if (!p || !p->world) return nullptr;
        world_lines_ = unit_lines_of(*p->world);
        world_lines_taken_ = true;
    }
    return &world_lines_;
}

int MORAK_InfAIModule::get_unit_line(int type) const {
    const Unit_Lines* table = lines_table();
    if (!table || type < 0 || type >= static_cast<int>(table->line_of.size())) return -1;
    const int n = table->line_of[static_cast<size_t>(type)];
    return n == 0 || n == -1 ? -1 : -n;
}

int MORAK_InfAIModule::first_type_of_line(int line) const {
    const Unit_Lines* table = lines_table();
    const int n = -line;
    if (!table || n < 2 || n >= static_cast<int>(table->lines.size())) return -1;
    const auto& types = table->lines[static_cast<size_t>(n)];
    return types.empty() ? -1 : types.front();
}

int MORAK_InfAIModule::next_type_in_line(int type) const {
    const Unit_Lines* table = lines_table();
    if (!table || type < 0 || type >= static_cast<int>(table->line_of.size())) return -1;
    const int n = table->line_of[static_cast<size_t>(type)];
    if (n < 2 || n >= static_cast<int>(table->lines.size())) return -1;
    const auto& types = table->lines[static_cast<size_t>(n)];
    if (types.size() < 2) return -1;
    // Stops one short because the last member has no successor: in {4, 9, 12}, 9 gives 12 and 12
    // gives -1.
    for (size_t i = 0; i + 1 < types.size(); ++i)
        if (types[i] == type) return types[i + 1];
    return -1;
}

int MORAK_InfAIModule::first_available_type_of_line(int line) const {
    const Unit_Lines* table = lines_table();
    const int n = -line;
    const VOK_Player* p = player();
    if (!table || !p || n < 2 || n >= static_cast<int>(table->lines.size())) return -1;
    for (int32_t t : table->lines[static_cast<size_t>(n)])
        if (p->is_type_available(t)) return t;
    return -1;
}

int MORAK_InfAIModule::best_type_of_line(int line) const {
    const Unit_Lines* table = lines_table();
    const int n = -line;
    const VOK_Player* p = player();
    if (!table || !p || n < 2 || n >= static_cast<int>(table->lines.size())) return -1;
    int best = -1;
    // No early exit, so the latest available member wins: with 4 and 9 available in {4, 9, 12} the
    // result is 9.
    for (int32_t t : table->lines[static_cast<size_t>(n)])
        if (p->is_type_available(t)) best = t;
    return best;
}
