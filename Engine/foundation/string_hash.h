#pragma once
// A string-keyed hash table with exact (case-sensitive) keys. Each key may be stored once per
// kind: the kind is the first byte of the 4-byte value record.
#include <cstdint>

struct VOK_Hash_Record {
    uint8_t kind;
    uint8_t extra;
    int16_t value;
};
static_assert(sizeof(VOK_Hash_Record) == 4);

class VOK_String_Hash {
  public:
    explicit VOK_String_Hash(int32_t bucket_count);
    ~VOK_String_Hash();
    VOK_String_Hash(const VOK_String_Hash&) = delete;
    VOK_String_Hash& operator=(const VOK_String_Hash&) = delete;

    // Bucket of a key: the wrapping sum of its little-endian 4-byte words (the 0 to 3 bytes left
    // over packed into a zeroed word) modulo the bucket count.
    uint32_t hash(const char* key) const;
    // The sum before the modulo.
    static uint32_t key_sum(const char* key);
    // The stored record of that key and kind; when there is none, a copy of the given record is
    // appended to the key's bucket and returned. An existing record keeps its value.
    VOK_Hash_Record* find_or_insert(const char* key, const VOK_Hash_Record& record);
    VOK_Hash_Record* find(const char* key, uint8_t kind) const;
    int32_t bucket_count() const { return bucket_count_; }

  private:
    struct Node {
        Node* next;
        char* key;
        VOK_Hash_Record record;
    };
    int32_t bucket_count_;
    Node** buckets_;
};
