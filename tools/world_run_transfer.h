#pragma once
// world-run's file transfer before a network game: --send-file PATH on the host gives every joining
// machine the file (a scenario .scx, a saved game .ms1 or a map script .rms) before the first turn;
// --receive-folder DIR on a joining machine takes one into that folder and names it on stderr
// ("received PATH"). --transfer-faults SEED loses, repeats and reorders the transfer's messages on
// this machine's way out (one in 25 lost, one in 16 sent twice, one in 12 held back behind the next).
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class VOK_Comm_Handler;
class VOK_Comm_Transport;

struct World_Run_Transfer {
    std::string send_path, receive_folder;
    long long fault_seed = -1;
    bool wanted() const { return !send_path.empty() || !receive_folder.empty(); }
    // False with the reason for a bad value, or for options given without a network game.
    bool parse(std::map<std::string, std::string>& opt, bool hosting, bool joining, std::string& error);
    // The transport the handler sends through: the session's, or one that disturbs the transfer.
    VOK_Comm_Transport* carrier(VOK_Comm_Transport* session);
    // After the network game began and before its first turns: sends or receives the file. False
    // with the reason when it did not arrive within 60 s.
    bool run(VOK_Comm_Handler& comm, bool hosting, int seats, std::string& error);

    std::unique_ptr<VOK_Comm_Transport> faulty;
    ~World_Run_Transfer();
};
