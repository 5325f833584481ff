/*
 * Tests for the table containers through their public calls only. HashTable is checked for insert,
 * replace, erase, the KeyError on a missing key and a walk order fixed by the slots. OrderedTable
 * is checked for insertion order. Both tables must refuse a length change in the middle of a walk.
 * SharedHashTable copies share their entries until one changes. ListedTable's entries() list must
 * point at its own entries after a copy or a move, whatever then happens to the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "orvelt/support/tables.hpp"
#include "testing/expected_errors.hpp"

using namespace orvelt;
using orvelt::testing::raised;

namespace {

// Not "k" + std::to_string(i), in which GCC 12 sees a false overlapping copy.
std::string key(int i) {
    std::string text = "k";
    text += std::to_string(i);
    return text;
}

}  // namespace

TEST(HashTable, InsertLookupReplaceErase) {
    HashTable<std::string, int> table;
    // A thousand distinct keys, k0 to k999, each mapped to its own number.
    for (int i = 0; i < 1000; ++i) table.set(key(i), i);
    EXPECT_EQ(table.len(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(table[key(i)], i);
    // Setting a key that is already there replaces its value, so the length stays at 1000.
    table.set("k5", 55);
    EXPECT_EQ(table["k5"], 55);
    EXPECT_EQ(table.len(), 1000u);
    // Erases every even key, each present, so each erase returns true and 500 entries remain.
    for (int i = 0; i < 1000; i += 2) EXPECT_TRUE(table.erase(key(i)));
    // k0 was erased just above, so a second erase reports false and changes nothing.
    EXPECT_FALSE(table.erase("k0"));
    EXPECT_EQ(table.len(), 500u);
    // Only odd keys survive, and k5 is odd, so it still holds the 55 it was given.
    for (int i = 1; i < 1000; i += 2) EXPECT_EQ(table[key(i)], i == 5 ? 55 : i);
    size_t visited = 0;
    // Every value is at least 0, so this counts each entry the walk reaches, and 500 means the
    // walk skips no live entry and reaches no erased one.
    for (auto& entry : table) visited += entry.value >= 0;
    EXPECT_EQ(visited, 500u);
}

TEST(HashTable, MissingKeyIsAKeyError) {
    HashTable<std::string, int> table;
    // The lookup alone is the statement; a missing key raises rather than inserting a default, and
    // the message ends with the key.
    EXPECT_EQ(raised([&] { table["mesh"]; }), "KeyError: key not found: mesh");
}

TEST(HashTable, SlotOrderDependsOnlyOnTheInserts) {
    // Builds a fresh table from `keys` and returns the keys in the order a walk yields them.
    auto order = [](const std::vector<std::string>& keys) {
        HashTable<std::string, int> table;
        for (const auto& k : keys) table.set(k, 0);
        std::vector<std::string> seen;
        for (auto& e : table) seen.push_back(e.key);
        return seen;
    };
    // A walk over an entity's components, and so the draw order, follows the slots: the
    // string hash and the capacity of 32 put these five in slots 3, 11, 13, 23 and 27,
    // without a collision, so the order of the inserts does not matter.
    const std::vector<std::string> slotOrder{"spin", "heart", "animation", "rise", "mesh"};
    EXPECT_EQ(order({"mesh", "animation", "rise", "spin", "heart"}), slotOrder);
    // A second, different insertion order must give the same walk as the first.
    EXPECT_EQ(order({"heart", "spin", "rise", "animation", "mesh"}), slotOrder);
}

TEST(OrderedTable, KeepsInsertionOrder) {
    OrderedTable<std::string, int> table;
    for (const char* k : {"zeta", "alpha", "mid"}) table.set(k, 1);
    // Replacing alpha's value keeps it in second place.
    table.set("alpha", 2);
    std::vector<std::string> seen;
    for (auto& e : table) seen.push_back(e.key);
    EXPECT_EQ(seen, (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(table["alpha"], 2);
    // Erasing zeta and setting it again counts as a new insert, so it moves to the end.
    table.erase("zeta");
    table.set("zeta", 3);
    seen.clear();
    for (auto& e : table) seen.push_back(e.key);
    EXPECT_EQ(seen, (std::vector<std::string>{"alpha", "mid", "zeta"}));
}

TEST(Tables, LengthChangeDuringWalkFails) {
    auto walkAndGrow = [](auto& table) {
        return raised([&] {
            // Each new key (the walked key plus "x") lengthens the table mid-walk, and the walk
            // raises rather than going on.
            for (auto& e : table) table.set(e.key + "x", 0);
        });
    };
    HashTable<std::string, int> plain;
    plain.set("a", 1);
    plain.set("b", 2);
    OrderedTable<std::string, int> ordered;
    ordered.set("a", 1);
    // Both table kinds give the same defect, word for word.
    EXPECT_EQ(walkAndGrow(plain), "AssertionDefect: the length of the table changed while iterating over it");
    EXPECT_EQ(walkAndGrow(ordered), "AssertionDefect: the length of the table changed while iterating over it");
}

TEST(SharedHashTable, CopiesShareUntilOneChanges) {
    SharedHashTable<std::string, int> a;
    EXPECT_EQ(a.len(), 0u);
    // An empty shared table yields begin equal to end.
    EXPECT_EQ(a.begin(), a.end());
    a.set("one", 1);
    SharedHashTable<std::string, int> b = a;
    // Equal find results right after the copy show that b shares a's entries.
    EXPECT_EQ(a.find("one"), b.find("one"));
    b.set("two", 2);
    EXPECT_EQ(a.len(), 1u);
    EXPECT_EQ(b.len(), 2u);
    // After b's change the find results differ, while a still has its one entry.
    EXPECT_NE(a.find("one"), b.find("one"));
    b.erase("one");
    // Erasing from b leaves a's entry in place.
    EXPECT_EQ(a["one"], 1);
    EXPECT_FALSE(b.contains("one"));
}

namespace {

using Listed = ListedTable<std::string, int>;
using Pairs = std::vector<std::pair<std::string, int>>;

// Keys are the decimal texts of from to to - 1, each mapped to its own number; `to` is excluded.
void fillNumbered(Listed& table, int from, int to) {
    for (int i = from; i < to; ++i) table.set(std::to_string(i), i);
}

// Key and value pairs in walk order, copied so that they outlive the table.
Pairs walked(const Listed& table) {
    Pairs pairs;
    for (const auto& entry : table) pairs.emplace_back(entry.key, entry.value);
    return pairs;
}

// Compares addresses only, so that a list left pointing into another table's freed slots
// fails here rather than being read.
::testing::AssertionResult listsItsOwnEntries(const Listed& table) {
    const std::vector<Listed::Entry*>& list = table.entries();
    size_t i = 0;
    for (const auto& entry : table) {
        // Checking the size first keeps a walk longer than the list from indexing past the list's
        // end.
        if (i == list.size() || list[i] != &entry) {
            return ::testing::AssertionFailure()
                   << "place " << i << " of the list is not the table's entry " << entry.key;
        }
        ++i;
    }
    // A walk that ends early leaves listed entries that belong to no place in the table.
    if (i != list.size()) {
        return ::testing::AssertionFailure() << list.size() << " listed, " << i << " in the table";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(ListedTable, ACopyListsItsOwnEntriesWhateverBecomesOfTheOriginal) {
    for (bool assigned : {false, true}) {
        SCOPED_TRACE(assigned ? "copy assignment" : "copy construction");
        // On the heap, so that reset can destroy the original while the copy is still checked.
        auto original = std::make_unique<Listed>();
        fillNumbered(*original, 0, 12);
        // Leaves 11 entries with a gap where "3" was.
        original->erase("3");
        const Pairs entries = walked(*original);
        std::optional<Listed> copy;
        if (assigned) {
            copy.emplace();
            // The target already holds 40 other entries (50 to 89), so the assignment must replace
            // them, not add to them.
            fillNumbered(*copy, 50, 90);
            *copy = *original;
        } else {
            copy.emplace(*original);
        }
        EXPECT_TRUE(listsItsOwnEntries(*copy));
        EXPECT_EQ(walked(*copy), entries);

        // A value changed in place, entries shifted by an erase, all of them moved by growth.
        original->set("5", -5);
        original->erase("4");
        fillNumbered(*original, 100, 200);
        EXPECT_TRUE(listsItsOwnEntries(*copy));
        EXPECT_EQ(walked(*copy), entries);
        // Emptying and then destroying the original frees the entries a shared list would still
        // point at.
        original->clear();
        original.reset();
        EXPECT_TRUE(listsItsOwnEntries(*copy));
        EXPECT_EQ(walked(*copy), entries);
    }
}

TEST(ListedTable, AMoveTakesTheEntriesAndLeavesAnEmptyTable) {
    for (bool assigned : {false, true}) {
        SCOPED_TRACE(assigned ? "move assignment" : "move construction");
        Listed original;
        fillNumbered(original, 0, 12);
        original.erase("3");
        const Pairs entries = walked(original);
        std::optional<Listed> moved;
        if (assigned) {
            moved.emplace();
            // A target that is already filled, as in the copy test.
            fillNumbered(*moved, 50, 90);
            *moved = std::move(original);
        } else {
            moved.emplace(std::move(original));
        }
        EXPECT_TRUE(listsItsOwnEntries(*moved));
        EXPECT_EQ(walked(*moved), entries);
        // 11 entries: 0 to 11 without "3".
        EXPECT_EQ(moved->len(), entries.size());

        // The moved-from table is left empty, with an empty list.
        EXPECT_EQ(original.len(), 0u);
        EXPECT_TRUE(original.entries().empty());
        // The moved-from table stays usable: 30 new entries, listed as its own.
        fillNumbered(original, 0, 30);
        EXPECT_EQ(original.len(), 30u);
        EXPECT_TRUE(listsItsOwnEntries(original));
        // Refilling the source must not touch the table that took its entries.
        EXPECT_TRUE(listsItsOwnEntries(*moved));
        EXPECT_EQ(walked(*moved), entries);
    }
}
