#pragma once
// The lists the network page reads by index: the connection types (service providers) this system
// offers and the sessions of this game found on the network. A session's instance id is the
// address of its host: the IPv4 address (4 bytes, network order) and the port (2 bytes) at its
// start, a marker byte after them, so that a join needs nothing but the id.
//
// Session names come from the network and are untrusted: each is cut at its first zero byte and to
// 254 bytes, control characters are shown as '?', and a name in the tagged form of a restored game
// (the bytes 3 and 2, then ",key text,number,name") is split into its parts, each bounded.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VOK_Comm_Handler;
class VOK_Registry;
class plat_session_finder;

// The well-known provider ids (16 bytes each, as the four 32-bit words give them in memory).
struct VOK_Provider_Guids {
    static const uint8_t tcpip[16];
    static const uint8_t ipx[16];
    static const uint8_t modem[16];
    static int equal(const uint8_t* a, const uint8_t* b);
    // The four little-endian 32-bit words of an id (what set_service_provider takes).
    static void words(const uint8_t* id, uint32_t out[4]);
};

class VOK_Service_List {
  public:
    static constexpr int max_entries = 100;
    static constexpr int max_name = 79;
    // Fills the list with the providers of this system: TCP/IP over UDP, available.
    VOK_Service_List();
    int get_count() const { return static_cast<int>(entries.size()); }
    // The entry's name for an index below the count, else null (the entry is its name).
    const char* get_entry(int index) const;
    const char* get_name(int index) const { return get_entry(index); }
    // The provider's id; an index outside the list gives the first entry's (zeros on an empty list).
    void get_guid(uint8_t out[16], int index) const;
    int is_available(int index) const;
    // Adds a provider (a test's or a platform's): 0 when the list is full.
    int add(const char* name, const uint8_t id[16], int available);

  private:
    struct Entry {
        std::string name;
        uint8_t id[16] = {};
        int available = 0;
    };
    std::vector<Entry> entries;
};

class VOK_Session_List {
  public:
    static constexpr int max_entries = 501;
    static constexpr int max_name = 254;
    // A save's key text is at most 44 characters (a 32-bit and two 16-bit numbers, then eight bytes of
    // up to three digits each): the whole of it is kept, or a joiner could never find its save.
    static constexpr int max_tagged_text = 47;
    // Remembers the handler whose search targets it asks; nothing is enumerated yet.
    explicit VOK_Session_List(VOK_Comm_Handler* handler);
    ~VOK_Session_List();
    VOK_Session_List(const VOK_Session_List&) = delete;
    VOK_Session_List& operator=(const VOK_Session_List&) = delete;

    // Lists the sessions answering at the handler's search targets. Synchronous (sync set): asks
    // and waits the time-out (500 ms with short_wait, else 4000 ms) for the answers. Asynchronous:
    // takes the answers to the previous request, then asks again (the first call waits the short
    // time-out). 0 on success; comm_err_uninitialized without targets, comm_e_fail when no request
    // could go out.
    int enumerate(int sync, int short_wait);
    int get_count() const { return static_cast<int>(entries.size()); }
    // Null for an index outside the list.
    const char* get_name(int index) const;
    // The instance id (null outside the list).
    const uint8_t* get_guid(int index) const;
    int is_tagged_name(int index) const;
    int get_tagged_number(int index) const;
    const char* get_tagged_text(int index) const;

    // Replaces the list by sessions with these raw names and host addresses (what enumerate does
    // with the answers; tests and the fuzz target drive it directly).
    struct Found {
        std::string name; // raw bytes as they arrived
        uint32_t address = 0;
        uint16_t port = 0;
    };
    void take(const std::vector<Found>& found);

    // The host address an instance id names: 0 when the id is not one of a found session.
    static int address_of(const uint8_t id[16], uint32_t* address, uint16_t* port);
    static void make_id(uint32_t address, uint16_t port, uint8_t out[16]);

  private:
    struct Entry {
        std::string name;
        int tagged = 0;
        int tagged_number = 0;
        std::string tagged_text;
        uint8_t id[16] = {};
    };
    VOK_Comm_Handler* handler;
    std::vector<Entry> entries;
    std::unique_ptr<plat_session_finder> finder; // the asynchronous search's open request
};

// A session name shown in the lists: cut at its first zero byte and to `limit` bytes, each control
// character replaced by '?'.
std::string vok_display_session_name(const std::string& raw, size_t limit);
// Splits a name of the tagged form (bytes 3 and 2, then ",key,number,name"): 1 with the parts, each
// bounded (key text 39, name 254 bytes); 0 for any other name.
int vok_parse_session_name(const std::string& raw, std::string* key_text, int* number, std::string* name);
// The tagged form of a restored game's session name: bytes 3 and 2, the key text, ',', the
// number, ',', the game name.
std::string vok_make_restored_session_name(const char* game_name, const std::string& key_text, int number);

// The line a session shows in the network page's list: "%s %s" with the restored-game tag and the
// name for a tagged session, else the name alone (the name is only ever an argument).
std::string vok_session_line(const char* tag, const char* name, int tagged);

// The ten recent address pairs (index 9 the newest; a pair counts when both its texts exist).
struct VOK_Recent_Pairs {
    static constexpr int count = 10;
    static constexpr size_t max_text = 254;
    std::string names[count], addresses[count];
    bool counts[count] = {};
};
// After a join of the session `name` at `address` (each cut to 254 bytes): when pair 9 counts and
// its address differs, every counting pair moves down by one (pair 0's old one is lost); pair 9
// becomes the new one.
void vok_update_recent_pairs(VOK_Recent_Pairs& pairs, const char* name, const char* address);
// The pairs as the user registry keeps them (RecentGameName%d, RecentGameAddr%d for 0..9). A pair
// counts only when both values exist, its address is a session address and neither text holds a
// control character; texts are cut to 254 bytes. A pair that does not count is left in the registry
// untouched and never shown or joined.
void vok_read_recent_pairs(VOK_Registry& registry, VOK_Recent_Pairs* pairs);
// Writes every pair that counts (text with its terminating zero).
void vok_write_recent_pairs(VOK_Registry& registry, const VOK_Recent_Pairs& pairs);
// "a.b.c.d" or "a.b.c.d:port": four numbers 0..255 and a port 1..65535 (at most 255 characters
// are read). On success *dotted gets the address part and *port the port when one is given.
bool vok_parse_session_address(const char* text, std::string* dotted, uint16_t* port);

// Where this machine can be reached: its host name and up to 8 IPv4 addresses ("a.b.c.d\n" each),
// for the address dialog. Aliases are not known on this system: every alias is " ".
class VOK_Host_Address_List {
  public:
    static constexpr int max_records = 8;
    explicit VOK_Host_Address_List(VOK_Comm_Handler* handler);
    // Reads the addresses again: the count, with every address appended to *text.
    int refresh_addresses(std::string* text);
    // The host name, read again at each call.
    std::string get_host_name() const;
    // The address of a record below 8 (empty past the last filled one); " " for any other index.
    const char* get_address(int index) const;
    const char* get_alias(int index) const;
    int get_address_count() const { return address_count; }
    void close();

  private:
    VOK_Comm_Handler* handler;
    std::string addresses[max_records];
    int address_count = 0;
};
