/*
 * Keeps small records under string keys in linked bucket chains. Lookup and insertion both hash
 * the key to a bucket and walk its chain, comparing kind before text. The table owns its nodes and
 * key copies until the destructor frees them, and it never rehashes, so a returned record pointer
 * stays good as more keys are added.
 */
#include "Engine/foundation/string_hash.h"

#include "Platform/byte_order.h"

#include <cstring>

// The array size reads bucket_count_, which is declared before buckets_ and so is already at least
// 1; hash() relies on that for its modulo. The trailing () sets every chain head to null.
VOK_String_Hash::VOK_String_Hash(int32_t bucket_count)
    : bucket_count_(bucket_count > 0 ? bucket_count : 1), buckets_(new Node*[bucket_count_]()) {}

VOK_String_Hash::~VOK_String_Hash() {
    for (int32_t b = 0; b < bucket_count_; ++b) {
        for (Node* n = buckets_[b]; n;) {
            Node* next = n->next;
            delete[] n->key;
            delete n;
            n = next;
        }
    }
    delete[] buckets_;
}

uint32_t VOK_String_Hash::hash(const char* key) const {
    return key_sum(key) % static_cast<uint32_t>(bucket_count_);
}

uint32_t VOK_String_Hash::key_sum(const char* key) {
    const auto* p = reinterpret_cast<const uint8_t*>(key ? key : "");
    const size_t n = std::strlen(reinterpret_cast<const char*>(p));
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        sum += plat_load_le32(p + i);
    // For "abcde" the loop above adds 0x64636261 and the leftover 'e' gives 0x65, so the sum is
    // 0x646362C6.
    uint32_t rest = 0;
    for (int shift = 0; i < n; ++i, shift += 8)
        rest |= static_cast<uint32_t>(p[i]) << shift;
    return sum + rest;
}

VOK_Hash_Record* VOK_String_Hash::find_or_insert(const char* key, const VOK_Hash_Record& record) {
    if (!key)
        return nullptr;
    // link ends on the null pointer that closes the chain, so one write serves an empty bucket and
    // a tail alike.
    Node** link = &buckets_[hash(key)];
    for (; *link; link = &(*link)->next)
        if ((*link)->record.kind == record.kind && std::strcmp((*link)->key, key) == 0)
            return &(*link)->record;
    const size_t len = std::strlen(key);
    char* copy = new char[len + 1];
    std::memcpy(copy, key, len + 1);
    *link = new Node{nullptr, copy, record};
    return &(*link)->record;
}

VOK_Hash_Record* VOK_String_Hash::find(const char* key, uint8_t kind) const {
    if (!key)
        return nullptr;
    for (Node* n = buckets_[hash(key)]; n; n = n->next)
        if (n->record.kind == kind && std::strcmp(n->key, key) == 0)
            return &n->record;
    return nullptr;
}
