#pragma once
// The engine's two tables.
//   HashTable:    open addressing, power-of-two capacity, linear probing; iterating visits
//                 the entries in slot order, which depends only on the history of inserts.
//   OrderedTable: iterating visits the entries in insertion order.
// A walk over either table fails when the table's length changes during the walk.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/hashing.hpp"
#include "orvelt/support/textform.hpp"

namespace orvelt {

namespace detail {

[[noreturn]] void raiseTableLengthChanged();

template <class K>
std::string keyText(const K& key) {
    if constexpr (requires { toString(key); }) {
        return toString(key);
    } else {
        return "";
    }
}

// Forward iteration over the occupied slots of `Slots`, guarding the table's length.
template <class Table, class Slots, class Entry>
class GuardedIterator {
public:
    GuardedIterator(Table* table, Slots* slots, size_t index)
        : table_(table), slots_(slots), index_(index), length_(table->len()) {
        skipEmpty();
    }
    Entry& operator*() const { return *(*slots_)[index_]; }
    Entry* operator->() const { return &*(*slots_)[index_]; }
    GuardedIterator& operator++() {
        if (table_->len() != length_) raiseTableLengthChanged();
        ++index_;
        skipEmpty();
        return *this;
    }
    bool operator==(const GuardedIterator& other) const { return index_ == other.index_; }

private:
    void skipEmpty() {
        while (index_ < slots_->size() && !(*slots_)[index_]) ++index_;
    }
    Table* table_;
    Slots* slots_;
    size_t index_;
    size_t length_;
};

}  // namespace detail

template <class K, class V, class H = Hash<K>, class Eq = std::equal_to<>>
class HashTable {
public:
    struct Entry {
        K key;
        V value;
    };
    using Slots = std::vector<std::optional<Entry>>;
    using iterator = detail::GuardedIterator<HashTable, Slots, Entry>;
    using const_iterator = detail::GuardedIterator<const HashTable, const Slots, const Entry>;

    HashTable() = default;
    HashTable(const HashTable&) = default;
    HashTable& operator=(const HashTable&) = default;
    // A moved-from table is empty, its length included, and can be filled again.
    HashTable(HashTable&& other) noexcept
        : slots_(std::exchange(other.slots_, {})), count_(std::exchange(other.count_, 0)) {}
    HashTable& operator=(HashTable&& other) noexcept {
        slots_ = std::exchange(other.slots_, {});
        count_ = std::exchange(other.count_, 0);
        return *this;
    }

    size_t len() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Lookups take any key form that the hash and the equality accept, so a table keyed
    // by std::string is searched with a string_view without building a string.
    template <class Q = K>
    bool contains(const Q& key) const {
        return findSlot(key) >= 0;
    }

    template <class Q = K>
    V* find(const Q& key) {
        int64_t i = findSlot(key);
        return i < 0 ? nullptr : &slots_[static_cast<size_t>(i)]->value;
    }
    template <class Q = K>
    const V* find(const Q& key) const {
        int64_t i = findSlot(key);
        return i < 0 ? nullptr : &slots_[static_cast<size_t>(i)]->value;
    }

    // Lookup of a key that must be present: KeyError "key not found: <key>" otherwise.
    V& operator[](const K& key) {
        if (V* v = find(key)) return *v;
        throw KeyError("key not found: " + detail::keyText(key));
    }
    const V& operator[](const K& key) const {
        if (const V* v = find(key)) return *v;
        throw KeyError("key not found: " + detail::keyText(key));
    }

    // Inserts or replaces.
    void set(K key, V value) { getOrInsert(std::move(key)) = std::move(value); }

    // The value of `key`, inserted default-constructed when missing.
    V& getOrInsert(K key) {
        if (V* v = find(key)) return *v;
        if ((count_ + 1) * 3 > slots_.size() * 2) grow();
        size_t i = probeStart(key);
        while (slots_[i]) i = (i + 1) & mask();
        slots_[i].emplace(Entry{std::move(key), V{}});
        ++count_;
        return slots_[i]->value;
    }

    bool erase(const K& key) {
        int64_t found = findSlot(key);
        if (found < 0) return false;
        // Backward-shift deletion keeps every probe sequence without holes.
        size_t hole = static_cast<size_t>(found);
        slots_[hole].reset();
        size_t i = (hole + 1) & mask();
        while (slots_[i]) {
            size_t home = probeStart(slots_[i]->key);
            bool movable = ((i - home) & mask()) >= ((i - hole) & mask());
            if (movable) {
                slots_[hole] = std::move(slots_[i]);
                slots_[i].reset();
                hole = i;
            }
            i = (i + 1) & mask();
        }
        --count_;
        return true;
    }

    void clear() {
        slots_.clear();
        count_ = 0;
    }

    iterator begin() { return iterator(this, &slots_, 0); }
    iterator end() { return iterator(this, &slots_, slots_.size()); }
    const_iterator begin() const { return const_iterator(this, &slots_, 0); }
    const_iterator end() const { return const_iterator(this, &slots_, slots_.size()); }

private:
    static constexpr size_t initialCapacity = 32;

    size_t mask() const { return slots_.size() - 1; }
    size_t probeStart(const K& key) const { return static_cast<size_t>(H{}(key)) & mask(); }

    template <class Q>
    int64_t findSlot(const Q& key) const {
        if (slots_.empty()) return -1;
        for (size_t i = static_cast<size_t>(H{}(key)) & mask();; i = (i + 1) & mask()) {
            if (!slots_[i]) return -1;
            if (Eq{}(slots_[i]->key, key)) return static_cast<int64_t>(i);
        }
    }

    void grow() {
        Slots old = std::move(slots_);
        slots_ = Slots(old.empty() ? initialCapacity : old.size() * 2);
        for (auto& slot : old) {
            if (!slot) continue;
            size_t i = probeStart(slot->key);
            while (slots_[i]) i = (i + 1) & mask();
            slots_[i] = std::move(slot);
        }
    }

    Slots slots_;
    size_t count_ = 0;
};

template <class K, class V, class H = Hash<K>, class Eq = std::equal_to<>>
class OrderedTable {
public:
    struct Entry {
        K key;
        V value;
    };
    using Slots = std::vector<std::optional<Entry>>;
    using iterator = detail::GuardedIterator<OrderedTable, Slots, Entry>;
    using const_iterator = detail::GuardedIterator<const OrderedTable, const Slots, const Entry>;

    size_t len() const { return index_.len(); }
    bool empty() const { return index_.empty(); }
    template <class Q = K>
    bool contains(const Q& key) const {
        return index_.contains(key);
    }

    template <class Q = K>
    V* find(const Q& key) {
        const size_t* i = index_.find(key);
        return i ? &entries_[*i]->value : nullptr;
    }
    template <class Q = K>
    const V* find(const Q& key) const {
        const size_t* i = index_.find(key);
        return i ? &entries_[*i]->value : nullptr;
    }

    V& operator[](const K& key) {
        if (V* v = find(key)) return *v;
        throw KeyError("key not found: " + detail::keyText(key));
    }
    const V& operator[](const K& key) const {
        if (const V* v = find(key)) return *v;
        throw KeyError("key not found: " + detail::keyText(key));
    }

    // Inserts at the end, or replaces in place keeping the entry's position.
    void set(K key, V value) { getOrInsert(std::move(key)) = std::move(value); }

    V& getOrInsert(K key) {
        if (V* v = find(key)) return *v;
        index_.set(key, entries_.size());
        entries_.emplace_back(Entry{std::move(key), V{}});
        return entries_.back()->value;
    }

    bool erase(const K& key) {
        const size_t* i = index_.find(key);
        if (!i) return false;
        entries_[*i].reset();
        index_.erase(key);
        return true;
    }

    void clear() {
        entries_.clear();
        index_.clear();
    }

    iterator begin() { return iterator(this, &entries_, 0); }
    iterator end() { return iterator(this, &entries_, entries_.size()); }
    const_iterator begin() const { return const_iterator(this, &entries_, 0); }
    const_iterator end() const { return const_iterator(this, &entries_, entries_.size()); }

private:
    Slots entries_;  // erased entries stay as empty slots, so positions never move
    HashTable<K, size_t, H, Eq> index_;
};

// A HashTable whose copies share one body until one of them changes it; for records that
// are copied freely but whose table is filled once.
template <class K, class V, class H = Hash<K>, class Eq = std::equal_to<>>
class SharedHashTable {
public:
    using Table = HashTable<K, V, H, Eq>;
    using const_iterator = typename Table::const_iterator;

    size_t len() const { return body().len(); }
    bool empty() const { return body().empty(); }
    bool contains(const K& key) const { return body().contains(key); }
    template <class Q = K>
    const V* find(const Q& key) const {
        return body().find(key);
    }
    const V& operator[](const K& key) const { return body()[key]; }

    void set(K key, V value) { own().set(std::move(key), std::move(value)); }
    bool erase(const K& key) { return own().erase(key); }
    void clear() { body_.reset(); }

    const_iterator begin() const { return body().begin(); }
    const_iterator end() const { return body().end(); }

private:
    const Table& body() const {
        static const Table none;
        return body_ ? *body_ : none;
    }
    Table& own() {
        if (!body_) {
            body_ = std::make_shared<Table>();
        } else if (body_.use_count() > 1) {
            body_ = std::make_shared<Table>(*body_);
        }
        return *body_;
    }

    std::shared_ptr<Table> body_;
};

// A hash table beside the list of its occupied entries in the table's slot order, for a
// caller that walks it at every frame (the mixer does): the walk visits the entries without
// the empty slots between them. The list points into the table's slots, so every change to
// the set of keys goes through `set`, `erase` or `clear`, which make the list again; values
// may be changed in place. A move keeps the list valid, since the slots stay where they are.
template <class K, class V>
class ListedTable {
public:
    using Table = HashTable<K, V>;
    using Entry = typename Table::Entry;
    using iterator = typename Table::iterator;
    using const_iterator = typename Table::const_iterator;

    ListedTable() = default;
    ListedTable(const ListedTable& other) : table_(other.table_) { relist(); }
    ListedTable& operator=(const ListedTable& other) {
        table_ = other.table_;
        relist();
        return *this;
    }
    ListedTable(ListedTable&&) noexcept = default;
    ListedTable& operator=(ListedTable&&) noexcept = default;

    size_t len() const { return table_.len(); }
    bool empty() const { return table_.empty(); }
    template <class Q = K>
    bool contains(const Q& key) const {
        return table_.contains(key);
    }
    template <class Q = K>
    V* find(const Q& key) {
        return table_.find(key);
    }
    template <class Q = K>
    const V* find(const Q& key) const {
        return table_.find(key);
    }
    V& operator[](const K& key) { return table_[key]; }
    const V& operator[](const K& key) const { return table_[key]; }

    void set(K key, V value) {
        table_.set(std::move(key), std::move(value));
        relist();
    }
    bool erase(const K& key) {
        bool erased = table_.erase(key);
        relist();
        return erased;
    }
    void clear() {
        table_.clear();
        entries_.clear();
    }

    // The occupied entries in the order iterating the table visits them.
    const std::vector<Entry*>& entries() const { return entries_; }

    iterator begin() { return table_.begin(); }
    iterator end() { return table_.end(); }
    const_iterator begin() const { return table_.begin(); }
    const_iterator end() const { return table_.end(); }

private:
    // Keeps the list's storage, so that a table that shrinks does not allocate.
    void relist() {
        entries_.clear();
        for (Entry& entry : table_) entries_.push_back(&entry);
    }

    Table table_;
    std::vector<Entry*> entries_;
};

}  // namespace orvelt
