// The readers of the effect table, the research list, a player's research state and the tech tree on
// arbitrary bytes: the first byte picks the reader (binary or text form). They may refuse, never crash;
// what they accept writes back bytes that read back and write the same again, and an accepted tree
// survives layout, marks and propagation.
#include "Engine/data/data_test_support.h"
#include "Engine/data/research_list.h"
#include "Engine/data/tech_tree_data.h"
#include "Engine/data/text_in.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/world/morak_effect_table.h"

#include <cstdlib>

namespace {
// Load returns an owning pointer and save writes through it, so one check serves every binary
// reader. The input is never compared with the output: only the first save and the save of its
// reload must agree.
template <typename Load, typename Save>
void round_trip(const uint8_t* data, size_t size, Load load, Save save) {
    Byte_Reader r(data, size);
    VOK_Memory_In in(r);
    auto first = load(in);
    // The stream's failed state is asked as well as the pointer, because the loaders passed in
    // build an object even when reading went wrong.
    if (in.failed() || !first) return;
    const std::vector<uint8_t> a = data_test::bytes_of([&](VOK_Data_Out& out) { save(*first, out); });
    Byte_Reader r2(a.data(), a.size());
    VOK_Memory_In in2(r2);
    auto second = load(in2);
    // From here a refusal is an error, since these bytes came from the program's own save.
    if (in2.failed() || !second) std::abort();
    const std::vector<uint8_t> b = data_test::bytes_of([&](VOK_Data_Out& out) { save(*second, out); });
    if (a != b) std::abort();
}

// The old layout is cleared before a new one is made. One outside list is passed to all the
// queries and is not reset between them here.
void exercise(VOK_Tech_Tree_Data& tree) {
    tree.clear_layout();
    tree.layout();
    tree.propagate_unavailable();
    tree.count_done_items();
    VOK_Tech_Outside_List out;
    for (const VOK_Tech_Unit& u : tree.units)
        tree.get_unit_outside_prerequisites(&out, &u);
    for (const VOK_Tech_Research& r : tree.researches)
        tree.get_research_outside_prerequisites(&out, &r);
    for (const VOK_Tech_Building& b : tree.buildings)
        tree.get_building_outside_prerequisites(&out, &b);
}

// A small list whose prerequisites chain and loop, for the saved player state.
const VOK_Research_List& small_list() {
    // The list is static because callers pass its address on; it is filled only once, while still
    // empty. Record i names record (i + 1) % 5, giving the ring 0, 1, 2, 3, 4, 0. Required counts
    // run 0, 1, 0, 1, 0 and times 0, 1, 2, 0, 1, so zero values are covered too.
    static VOK_Research_List list;
    if (list.records.empty()) {
        list.records.resize(5);
        for (int i = 0; i < 5; ++i) {
            list.records[i].prerequisites[0] = static_cast<int16_t>((i + 1) % 5);
            list.records[i].required_count = static_cast<int16_t>(i % 2);
            list.records[i].research_time = static_cast<int16_t>(i % 3);
        }
    }
    return list;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // A first byte of 9 gives 9 % 7 = 2, the player's research state. The selector is then stepped
    // over, so a one-byte input hands its reader an empty body.
    const uint8_t which = data[0] % 7;
    ++data;
    --size;
    const char* text = reinterpret_cast<const char*>(data);
    switch (which) {
    case 0:
        round_trip(
            data, size, [](VOK_Data_In& in) { return std::make_unique<VOK_Effect_Table>(in); },
            [](const VOK_Effect_Table& t, VOK_Data_Out& out) { t.save(out); });
        break;
    case 1:
        round_trip(
            data, size, [](VOK_Data_In& in) { return std::make_unique<VOK_Research_List>(in, nullptr); },
            [](const VOK_Research_List& l, VOK_Data_Out& out) { l.save(out); });
        break;
    case 2: {
        VOK_Player player(nullptr, 1, 1);
        player.attributes.assign(200, 1.0f);
        round_trip(
            data, size,
            [&](VOK_Data_In& in) {
                // The parity of the body's size sets the last flag. The lambda captures the
                // input's size, not that of the saved bytes, so both loads of the round trip use
                // the same flag.
                auto s = std::make_unique<VOK_Player_Research>(in, &small_list(), &player, (size & 1) != 0);
                if (!in.failed()) s->update_availability();
                return s;
            },
            [](const VOK_Player_Research& s, VOK_Data_Out& out) { s.save(out); });
        break;
    }
    case 3:
        round_trip(
            data, size,
            [](VOK_Data_In& in) {
                // The tree is exercised inside the loader, so both the first tree and its reload
                // go through layout and propagation before being saved. A second pass over already
                // processed data must therefore change nothing that is written.
                auto t = std::make_unique<VOK_Tech_Tree_Data>(&in, nullptr);
                if (!in.failed()) exercise(*t);
                return t;
            },
            [](const VOK_Tech_Tree_Data& t, VOK_Data_Out& out) { t.save(out); });
        break;
    case 4: {
        VOK_Text_In in(text, size);
        MORAK_Effect_Table table(in);
        VOK_Player player(nullptr, 1, 1);
        // Ten attributes stand here against 200 in the other cases, so the effects run against a
        // short list.
        player.attributes.assign(10, 0.0f);
        for (int i = 0; i < table.effect_count(); ++i)
            table.apply(i, &player);
        break;
    }
    case 5: {
        VOK_Text_In in(text, size);
        VOK_Research_List list(in);
        if (in.failed()) break;
        VOK_Player player(nullptr, 1, 1);
        player.attributes.assign(200, 0.0f);
        // The list and the player are declared before the state that is given their addresses, so
        // they outlive it.
        VOK_Player_Research state(&list, &player, true);
        // Each completion passes over the whole list: a few ids keep a run short on long lists.
        for (int id = 0; id < list.get_count() && id < 32; ++id)
            state.complete_with_dependents(id);
        break;
    }
    case 6: {
        VOK_Text_In in(text, size);
        VOK_Tech_Tree_Data tree(in);
        if (in.failed()) break;
        exercise(tree);
        // The tree came from text but is saved and reloaded in binary form, so this checks one
        // form against the other. Unlike in case 3 the reloaded tree is not exercised: its bytes
        // must match straight after loading.
        const auto a = data_test::bytes_of([&](VOK_Data_Out& out) { tree.save(out); });
        Byte_Reader r(a.data(), a.size());
        VOK_Memory_In min(r);
        VOK_Tech_Tree_Data back(&min, nullptr);
        if (min.failed() || data_test::bytes_of([&](VOK_Data_Out& out) { back.save(out); }) != a)
            std::abort();
        break;
    }
    }
    return 0;
}
