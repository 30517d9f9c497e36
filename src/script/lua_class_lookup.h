#pragma once

// What the field lookups of a class's objects found in its class tables,
// remembered so that the common read, obj:method(...), costs a few table reads
// instead of a walk through the accessor tables and the methods tables of
// every base class.
//
// An entry says, for one field name: no class table of the chain holds an
// accessor for it, and the method lies in this table (or in none). Adding a
// key to any class table or field-accessor table (every ordinary assignment
// of a key the table lacks runs its "__newindex") and registering a class
// change the state's class-table version, which drops every entry; a method
// replaced in its table is read from that table on every lookup, so it needs
// nothing; when that table is the class's own methods table, the read event
// holds it as an upvalue and reads it without the registry. The object's own
// fields are not remembered: they are read on every lookup, in their place
// between the accessors and the methods.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct lua_State;

namespace luaobjects {

class ClassLookupCache
{
public:
    // Registry reference of the class table that holds the method, or
    // kNoTable when the chain has none.
    static constexpr int kNoTable = -2;

    // `metatable` is the instance metatable of the class (its address) in
    // the state of the generation.
    ClassLookupCache(const void* metatable, uint64_t stateGeneration) :
        m_metatable(metatable), m_stateGeneration(stateGeneration)
    {
    }
    ClassLookupCache(const ClassLookupCache&) = delete;
    ClassLookupCache& operator=(const ClassLookupCache&) = delete;

    const void* metatable() const { return m_metatable; }

    // Whether the entries answer in the state of the generation while its
    // class tables are at `version`.
    bool isCurrent(uint64_t stateGeneration, uint64_t version) const
    {
        return m_version == version && m_stateGeneration == stateGeneration;
    }

    // What is remembered for a name: where its method lies (a registry
    // reference, kNoTable, or kUnknown when the name is not remembered), and
    // whether no table after that one in the chain holds the name, so that
    // the name missing from it later means the chain has no method.
    static constexpr int kUnknown = -3;
    // No accessor; the methods were not looked up (the object had the field).
    static constexpr int kMethodsUnknown = -4;
    struct Entry
    {
        int tableRef = kUnknown;
        bool lastInChain = false;
        // The table is the class's own methods table, which the read event
        // also holds as an upvalue.
        bool inClassMethods = false;
    };

    // The entry of the name (the text of an interned Lua string).
    Entry find(const char* name) const
    {
        if (m_slots.empty())
            return {};
        for (size_t i = slotOf(name);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& slot = m_slots[i];
            if (slot.name == name)
                return slot.entry;
            if (!slot.name)
                return {};
        }
    }

    // Makes the entries current for the version, dropping them when they
    // were made for another.
    void prepare(lua_State* L, uint64_t version);

    // Remembers what the name at `nameIndex` (a string) resolves to: the
    // method in the table at `tableIndex`, or no method when it is 0; the
    // table is the class's own methods table when `classMethods` (an index,
    // or 0) holds the same table.
    void remember(lua_State* L, int nameIndex, int tableIndex, bool lastInChain, int classMethods = 0);
    // Remembers only that no accessor answers the name at `nameIndex`, unless
    // more is known of it already.
    void rememberNoAccessor(lua_State* L, int nameIndex);

    // Forgets everything without touching the state, which is gone.
    void retire();

    int size() const { return m_count; }

private:
    struct Slot
    {
        const char* name = nullptr;
        Entry entry;
    };

    size_t slotOf(const char* name) const
    {
        // Fibonacci hashing of the address; strings are at least 8-aligned.
        return size_t((reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    void insert(const char* name, Entry entry);
    // The text of the name at the index, kept alive while it is remembered.
    const char* anchorName(lua_State* L, int nameIndex);
    void clear(lua_State* L);
    int tableRefOf(lua_State* L, int tableIndex);

    const void* m_metatable;
    uint64_t m_stateGeneration;
    uint64_t m_version = 0;
    // Open addressing, a power of two in size, at most half full.
    std::vector<Slot> m_slots;
    int m_shift = 64;
    int m_count = 0;
    std::vector<std::pair<const void*, int>> m_tableRefs;
    // A table whose keys are the remembered names: while a name is a key of
    // it, its string lives, and so no other text can take its address.
    int m_namesRef = -1;
};

// How a lookup through a chain of tables ended.
enum class ChainEnd : uint8_t {
    Found,  // pushed: the table that holds the key, then the value
    Absent, // pushed nothing
    Opaque, // pushed nothing: the chain runs code or loops; only Lua can say
};

// Looks the key at `key` up in the table at `table` and, while it misses, in
// the table its metatable's "__index" names, as Lua indexes tables, but
// reading raw: where Lua would run code (an "__index" function, a value that
// is no table) or give up (a loop), it stops with Opaque. It also stops with
// Opaque on a miss in a table whose metatable's "__newindex" is not
// `reporting`: a key added there later would go unnoticed.
ChainEnd findInTableChain(lua_State* L, int table, int key, int (*reporting)(lua_State*));

// Whether the chain after the table at `holder` (from its metatable's
// "__index" on) surely holds no key `key`: it ends there, or every table of
// it misses and reports new keys.
bool isLastInTableChain(lua_State* L, int holder, int key, int (*reporting)(lua_State*));

} // namespace luaobjects
