// The handler's network saves: the vote to save and leave, the out-of-sync save, the launch's
// placeholder, and the seating of a restored game by saved position.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/comm_test_support.h"
#include "Engine/comm/mp_save_list.h"
#include "Engine/comm/vote_dialog.h"
#include "Platform/file.h"
#include "Platform/paths.h"

namespace {

using H = VOK_MP_Save_Header;

struct Noted_Vote : VOK_Vote_Dialog {
    // Holds the last status per player; a player without an entry was never updated.
    std::map<int, int> status;
    int closed = 0;
    void step() override {}
    void update_status(int player, int s) override { status[player] = s; }
    int drop_recommended(int) const override { return 0; }
    int game_can_continue() const override { return 0; }
    int game_can_save_and_exit(std::string*, int*) const override { return 0; }
    int is_host_or_candidate() const override { return 1; }
    void close() override { ++closed; }
};

// Plays the game's side: it counts opened dialogs, keeps saved names and chat lines, and holds the
// chat group that the header is filled from and restored to.
struct Save_Services : VOK_Comm_Services {
    Noted_Vote vote;
    std::string folder;
    // opened counts the dialogs; clearing save_ok makes save_world fail, and clearing running
    // makes start_save_vote refuse to open one.
    int opened = 0, save_ok = 1, running = 1;
    std::vector<std::string> saved, chat;
    int world_is_running() const override { return running; }
    int has_game_screen() const override { return 1; }
    VOK_Vote_Dialog* open_save_vote_dialog(const std::string&, int) override {
        ++opened;
        return &vote;
    }
    // Fixed, like the totals 100, 20 and 3 below, so the out-of-sync number can be worked out by
    // hand.
    uint32_t world_time() const override { return 5000; }
    void resource_totals(int32_t t[3]) const override {
        t[0] = 100;
        t[1] = 20;
        t[2] = 3;
    }
    // Only the two texts that the tests compare are told apart; other ids give "x".
    const char* language_string(int id) const override { return id == 9955 ? "Out of sync" : id == 9009 ? "failed" : "x"; }
    void add_chat_text(const char* text) override { chat.emplace_back(text); }
    int groups[10] = {};
    int is_in_chat_group(int player) const override {
        return player >= 0 && player <= 9 ? groups[player] : 0;
    }
    void set_in_chat_group(int player, int member) override {
        if (player >= 0 && player <= 9) groups[player] = member;
    }
    void clear_chat_groups() override { std::fill(std::begin(groups), std::end(groups), 0); }
    int save_world(const char* name) override {
        // A failed save leaves neither a file nor an entry in saved.
        if (!save_ok) return 0;
        saved.emplace_back(name);
        // The world writes an empty header and its body.
        const std::string bytes(H::size + 50, '\0');
        const std::string p = folder + name;
        // Removes a file of the same name first, so a repeated save starts from a new file.
        plat_delete_file(p.c_str());
        return plat_write_new_file(p, bytes.data(), bytes.size()) ? 1 : 0;
    }
};

// The services and the list are declared before the handler, so they are destroyed after it; the
// handler is given plain pointers to both.
struct Saves : ::testing::Test {
    comm_test::Mailboxes mail;
    Save_Services services;
    std::string folder;
    std::unique_ptr<VOK_MP_Save_List> list;
    VOK_Comm_Handler h;
    std::vector<std::pair<int, int>> notes;
    // Seats 1 to 3 have ids; the remaining entries are zero, meaning empty seats.
    const uint32_t ids[10] = {0, 101, 102, 103};

    void SetUp() override {
        static int n = 0;
        // The counter gives each test its own folder, so files() does not pick up saves from
        // another test.
        folder = plat_private_temp_dir() + "netsaves" + std::to_string(++n) + "/";
        plat_create_directories(folder.c_str());
        services.folder = folder;
        list = std::make_unique<VOK_MP_Save_List>(folder);
        // The list and the services must be in place before the launch below, which writes the
        // placeholder and fills its header from them.
        h.set_save_list(list.get());
        h.set_services(&services);
        h.notified = [this](int code, int param) { notes.emplace_back(code, param); };
        for (uint32_t id : {101u, 102u, 103u})
            mail.join(id);
        h.begin_network_game(&mail, ids, 1, 1);
    }
    // Reads the names from the catalogue, not from the disk, so it also shows whether the handler
    // kept the catalogue up to date.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i) {
            std::string name;
            list->get_name(i, &name);
            out.push_back(name);
        }
        return out;
    }
    // Counts chat messages ('C') sent under id 101, the local player's, and leaves out other
    // traffic.
    int chats_sent() const {
        int n = 0;
        for (const auto& [from, bytes] : mail.sent)
            if (from == 101 && !bytes.empty() && bytes[0] == 'C') ++n;
        return n;
    }
};

// Follows one file list through two stages: the launch leaves only the placeholder, and the first
// named save leaves only itself.
TEST_F(Saves, TheLaunchLeavesAPlaceholderThatTheFirstRealSaveRemoves) {
    EXPECT_EQ(h.SaveGameChecksum, 42);
    EXPECT_EQ(files(), std::vector<std::string>{"tempsave0.ms1"});
    H header;
    ASSERT_EQ(list->read_header(header, "tempsave0.ms1"), 1);
    EXPECT_EQ(header.get(H::at_valid), 1);
    EXPECT_EQ(header.get(H::at_named), 0);

    // An out-of-sync save numbers its copy by this machine's world: 42 + 5000 + 123.
    const std::string name = h.save_out_of_sync();
    // Finding the text at position 0 checks the beginning alone; the rest of the name is left
    // open.
    EXPECT_EQ(name.rfind("Out of sync - ", 0), 0u);
    // The sync report adds nothing here, so the sum is 5165, and the header must hold the same
    // number.
    EXPECT_EQ(h.SaveGameChecksum, 42 + 5000 + 123);
    EXPECT_EQ(files(), std::vector<std::string>{name});
    ASSERT_EQ(list->read_header(header, name.c_str()), 1);
    EXPECT_EQ(header.get(H::at_named), 1);
    EXPECT_EQ(header.get(H::at_checksum), 42 + 5000 + 123);
}

TEST_F(Saves, AFailedSaveStaysAPlaceholderAndSaysSo) {
    // With the world save refused, the handler passes no name on and the header is written as an
    // unnamed placeholder.
    services.save_ok = 0;
    h.save_and_exit("Stalled.ms1", 77);
    // The agreed number is kept in the handler although the placeholder's header carries 0.
    EXPECT_EQ(h.SaveGameChecksum, 77);
    EXPECT_EQ(files(), std::vector<std::string>{"tempsave0.ms1"});
    EXPECT_EQ(services.chat, std::vector<std::string>{"failed"});
    // The exit notice must be the last one and must come even though saving failed.
    EXPECT_EQ(notes.back(), std::make_pair(6089, 0));
    // The change from 5 to 4 is made before the save is tried, so its failure does not matter
    // here.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(h.get_game_status(n), 4);
}

// The steps share one handler and one dialog, so their order matters: each row builds on the state
// the previous one left.
TEST_F(Saves, AVoteOpensOnceAndCountsEachAskingPlayer) {
    struct Step {
        int player;
        int opened;
        int status; // the player's status in the dialog afterwards (0: none)
        int chats;
    };
    services.running = 0;
    h.start_save_vote("Vote.ms1", 50, 2); // no running world: nothing opens
    EXPECT_EQ(services.opened, 0);
    services.running = 1;
    // Players 0 and 9 are refused before a dialog opens. Player 2 opens it, and players 1 and 3
    // then only get status 3, so opened stays 1. Player 1 is the local one but sends no chat,
    // because the dialog was already open.
    for (const Step& s : {Step{0, 0, 0, 0}, Step{9, 0, 0, 0}, Step{2, 1, 3, 0}, Step{1, 1, 3, 0}, Step{3, 1, 3, 0}}) {
        SCOPED_TRACE(s.player);
        h.start_save_vote("Vote.ms1", 50, s.player);
        EXPECT_EQ(services.opened, s.opened);
        // Looked up with find, since indexing the map would add an entry for a refused player.
        const auto it = services.vote.status.find(s.player);
        EXPECT_EQ(it == services.vote.status.end() ? 0 : it->second, s.status);
        EXPECT_EQ(chats_sent(), s.chats);
    }
    // The asker's own machine tells the others in the chat when it opens the dialog.
    VOK_Comm_Handler other;
    Save_Services other_services;
    other.set_services(&other_services);
    other.begin_network_game(&mail, ids, 1, 1);
    // Taken after the launch, so only messages caused by the vote are counted.
    const size_t mark = mail.sent.size();
    other.start_save_vote("Vote.ms1", 50, 1);
    ASSERT_EQ(mail.sent.size(), mark + 1);
    EXPECT_EQ(mail.sent.back().second[0], 'C');
}

TEST_F(Saves, ASaveKeepsTheChatGroupAndARestoredGameGetsItBackAsSeated) {
    // Players 1 and 2 are in the local person's chat group, 3 is not.
    services.groups[1] = services.groups[2] = 1;
    const std::string name = h.save_out_of_sync();
    H header;
    ASSERT_EQ(list->read_header(header, name.c_str()), 1);
    // Each membership takes 4 bytes, indexed by slot; slot 0 has no player and reads 0.
    const std::vector<int> kept = {header.get(H::at_chat_groups), header.get(H::at_chat_groups + 4),
                                   header.get(H::at_chat_groups + 8), header.get(H::at_chat_groups + 12)};
    EXPECT_EQ(kept, (std::vector<int>{0, 1, 1, 0}));

    // The restored game: announcing the save takes its header; player 1 now sits in saved slot 3, so
    // it and player 3 change memberships.
    VOK_Comm_Handler restored;
    Save_Services restored_services;
    // Starting with everyone in the group proves that restoring clears old memberships and does
    // not just add new ones.
    std::fill(std::begin(restored_services.groups), std::end(restored_services.groups), 1);
    restored.set_services(&restored_services);
    restored.set_save_list(list.get());
    restored.announce_saved_game(name.c_str());
    EXPECT_EQ(restored.get_header_info().get(H::at_valid), 1);
    EXPECT_EQ(restored.is_saved_game_announced(), 0); // not a lobby's restored game
    restored.set_saved_pos(1, 3);
    restored.restore_chat_groups();
    // Player 1 takes slot 3's 0, player 3 takes slot 1's 1 and player 2 keeps its 1. Entry 9 lies
    // beyond the restoring loop and is 0 only through the clearing.
    EXPECT_EQ(std::vector<int>(restored_services.groups, restored_services.groups + 10),
              (std::vector<int>{0, 0, 1, 1, 0, 0, 0, 0, 0, 0}));
    // A save the catalogue does not hold leaves no header behind: nobody is in the group then.
    restored.announce_saved_game("missing.ms1");
    EXPECT_EQ(restored.get_header_info().get(H::at_valid), 0);
    // Player 1's saved position is still 3; the invalid header alone must leave the group empty.
    restored.restore_chat_groups();
    EXPECT_EQ(std::count(std::begin(restored_services.groups), std::end(restored_services.groups), 1), 0);
}

TEST_F(Saves, RestoredGamesSeatPlayersBySavedPosition) {
    H& header = h.get_header_info();
    // Removes the three seats that the launch entered, so only the slots set below count.
    VOK_MP_Save_List::reset_header(header);
    // Slots 1..5 used: slot s with world player s + 10 as its marker; slot 4 a computer's.
    for (int s = 1; s <= 5; ++s) {
        const int at = H::at_slots + H::slot_record * s;
        // Slot 3 is left unused, slot 4 gets a computer's type, and slot 5 gets world player 99,
        // which is outside the accepted 0 to 8.
        header.set(at, s == 3 ? 0 : 1);
        header.set(at + 4, s == 4 ? 3 : 1);
        header.set(at + 8, s);
        header.set(at + 12, s == 5 ? 99 : s);
    }
    // A copy that differs only in slot 3 being used, so both outcomes of the exchange can be
    // checked with one saved position.
    H used3 = header;
    used3.set(H::at_slots + H::slot_record * 3, 1);
    h.set_saved_pos(1, 3);
    EXPECT_EQ(h.map_saved_player_slot(used3, 1), 3);
    EXPECT_EQ(h.map_saved_player_slot(used3, 3), 1);
    EXPECT_EQ(h.map_saved_player_slot(used3, 2), 2);
    EXPECT_EQ(h.map_saved_player_slot(header, 3), 3); // slot 3 unused: it keeps its place
    EXPECT_EQ(h.map_saved_player_slot(header, 1), 3);

    struct Case {
        int player, position, world_player;
    };
    // Position 12 is stored as 14 and fits nothing. Player 4 is found without a position, because
    // slot 4 is a computer's with its number. Position 3 meets the unused slot, and position 5
    // meets world player 99, so both give -1.
    for (const Case& c : {Case{2, 2, 2}, Case{2, 1, 1}, Case{2, 12, -1}, Case{4, 14, 4}, Case{3, 3, -1},
                          Case{2, 5, -1}}) {
        SCOPED_TRACE(c.position);
        h.set_saved_pos(c.player, c.position);
        EXPECT_EQ(h.find_saved_slot(c.player), c.world_player);
    }
    // 0 is no player number, so the function returns before it reads a saved position.
    EXPECT_EQ(h.find_saved_slot(0), -1);
    EXPECT_EQ(h.find_saved_slot(12), -1);
}

} // namespace
