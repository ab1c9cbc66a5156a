/*
 * Gives five collection classes their MFC runtime type data and implements CMapPtrToPtr, a hash
 * table whose buckets head singly linked chains of heap nodes. Lookup and operator[] share Find,
 * and operator[] allocates the table on the first insertion. The map owns its nodes but not the
 * pointers stored in them.
 */
#include "platform/mfc/Collections.h"

#include <cstdint>

IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CDWordArray, CObject)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CStringArray, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)

namespace {
constexpr UINT kDefaultBuckets = 17;
}

CMapPtrToPtr::CMapPtrToPtr(INT_PTR) {}

CMapPtrToPtr::~CMapPtrToPtr() { RemoveAll(); }

void CMapPtrToPtr::InitHashTable(UINT size, BOOL) {
    // Replacing the buckets of a filled map would lose its nodes, so the call then does nothing.
    if (count_ != 0 || size == 0) return;
    buckets_.assign(size, nullptr);
}

size_t CMapPtrToPtr::Bucket(void* key) const {
    // Pointers are aligned: the low bits say little.
    const auto v = reinterpret_cast<uintptr_t>(key);
    // Needs a non-empty table, or the modulo divides by zero. With 17 buckets, key 0x12340 gives
    // 0x1234 ^ 0x12 = 4646, bucket 5.
    return static_cast<size_t>((v >> 4) ^ (v >> 12)) % buckets_.size();
}

CMapPtrToPtr::Assoc* CMapPtrToPtr::Find(void* key) const {
    if (buckets_.empty()) return nullptr;
    for (Assoc* a = buckets_[Bucket(key)]; a; a = a->next)
        if (a->key == key) return a;
    return nullptr;
}

BOOL CMapPtrToPtr::Lookup(void* key, void*& value) const {
    const Assoc* a = Find(key);
    if (!a) return FALSE;
    value = a->value;
    return TRUE;
}

// Inserts a null value for a missing key. Growth relinks nodes without moving them, so a returned
// reference lasts until its entry is removed.
void*& CMapPtrToPtr::operator[](void* key) {
    if (Assoc* a = Find(key)) return a->value;
    if (buckets_.empty()) buckets_.assign(kDefaultBuckets, nullptr);
    // Past two entries a bucket on average, the table doubles.
    if (static_cast<size_t>(count_) >= buckets_.size() * 2) {
        std::vector<Assoc*> old;
        old.swap(buckets_);
        buckets_.assign(old.size() * 2 + 1, nullptr);
        for (Assoc* a : old) {
            while (a) {
                Assoc* next = a->next;
                Assoc*& head = buckets_[Bucket(a->key)];
                a->next = head;
                head = a;
                a = next;
            }
        }
    }
    Assoc*& head = buckets_[Bucket(key)];
    head = new Assoc{head, key, nullptr};
    ++count_;
    return head->value;
}

BOOL CMapPtrToPtr::RemoveKey(void* key) {
    if (buckets_.empty()) return FALSE;
    // Walking the links rather than the nodes lets the head and later nodes be unlinked alike.
    for (Assoc** link = &buckets_[Bucket(key)]; *link; link = &(*link)->next) {
        if ((*link)->key != key) continue;
        Assoc* gone = *link;
        *link = gone->next;
        delete gone;
        --count_;
        return TRUE;
    }
    return FALSE;
}

void CMapPtrToPtr::RemoveAll() {
    for (Assoc*& head : buckets_) {
        while (head) {
            Assoc* next = head->next;
            delete head;
            head = next;
        }
    }
    count_ = 0;
}

POSITION CMapPtrToPtr::GetStartPosition() const {
    for (Assoc* head : buckets_)
        if (head) return reinterpret_cast<POSITION>(head);
    return nullptr;
}

void CMapPtrToPtr::GetNextAssoc(POSITION& pos, void*& key, void*& value) const {
    auto* a = reinterpret_cast<Assoc*>(pos);
    if (!a) return;
    key = a->key;
    value = a->value;
    Assoc* next = a->next;
    // At a chain's end the scan goes on to the next filled bucket; null in pos ends the walk.
    for (size_t b = Bucket(a->key) + 1; !next && b < buckets_.size(); ++b) next = buckets_[b];
    pos = reinterpret_cast<POSITION>(next);
}
