/*
 * Remembers, by field name, which table of a class's chain holds the method, and walks such chains
 * by raw reads. Entries belong to one version, so prepare has to run before remember or
 * rememberNoAccessor. Those two anchor the name's string in Lua and store an entry in a hash table
 * keyed by the string's address. The two chain functions at the end work on the Lua stack alone
 * and share no state with the cache.
 */
#include "script/lua_class_lookup.h"

#include <lua.hpp>

namespace luaobjects {

namespace {

// A script reading ever new field names ("item" .. i) must not grow a cache
// without end: past this many names it starts again.
constexpr int kMaxEntries = 4096;
// Lua gives up on a chain of "__index" tables after this many steps.
constexpr int kMaxChainSteps = 100;

} // namespace

void ClassLookupCache::prepare(lua_State* L, uint64_t version)
{
    if (m_version != version) {
        // Clearing also resets the version to 0, so the new version has to be assigned after it or
        // it would be lost.
        clear(L);
        m_version = version;
    }
}

void ClassLookupCache::remember(lua_State* L, int nameIndex, int tableIndex, bool lastInChain, int classMethods)
{
    // lua_tostring would turn a number into a string in place, so keys of other types are turned
    // away before it is called.
    if (lua_type(L, nameIndex) != LUA_TSTRING)
        return;
    tableIndex = tableIndex < 0 ? lua_gettop(L) + tableIndex + 1 : tableIndex;
    // Anchoring comes before a table reference is taken: it may clear a full cache, which would
    // release a reference obtained earlier.
    const char* name = anchorName(L, nameIndex);
    if (tableIndex == 0) {
        insert(name, Entry{kNoTable, lastInChain});
        return;
    }
    const bool inClassMethods = classMethods != 0 && lua_rawequal(L, tableIndex, classMethods);
    insert(name, Entry{tableRefOf(L, tableIndex), lastInChain, inClassMethods});
}

void ClassLookupCache::rememberNoAccessor(lua_State* L, int nameIndex)
{
    if (lua_type(L, nameIndex) != LUA_TSTRING || find(lua_tostring(L, nameIndex)).tableRef != kUnknown)
        return;
    insert(anchorName(L, nameIndex), Entry{kMethodsUnknown, false});
}

const char* ClassLookupCache::anchorName(lua_State* L, int nameIndex)
{
    // Made absolute because the names table is pushed before the name is copied: with 5 values on
    // the stack, -1 becomes 5 and still means the name.
    nameIndex = nameIndex < 0 ? lua_gettop(L) + nameIndex + 1 : nameIndex;
    const char* name = lua_tostring(L, nameIndex);
    if (find(name).tableRef != kUnknown)
        return name;
    if (m_count >= kMaxEntries)
        clear(L);
    if (m_namesRef < 0) {
        lua_newtable(L);
        m_namesRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_namesRef);
    lua_pushvalue(L, nameIndex);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return name;
}

void ClassLookupCache::insert(const char* name, Entry entry)
{
    // Growing in time keeps empty slots, which end the probe for an absent name. The 17th name
    // gives 34 > 32, so 32 slots become 64 and the shift drops from 59 to 58, leaving 6 hash bits
    // as the index. The old names are placed anew because their slots depend on the shift.
    if (size_t(m_count + 1) * 2 > m_slots.size()) {
        std::vector<Slot> old = std::move(m_slots);
        const size_t size = old.empty() ? 32 : old.size() * 2;
        m_slots.assign(size, Slot{});
        m_shift = 64 - __builtin_ctzll(size);
        m_count = 0;
        for (const Slot& slot : old)
            if (slot.name)
                insert(slot.name, slot.entry);
    }
    for (size_t i = slotOf(name);; i = (i + 1) & (m_slots.size() - 1)) {
        Slot& slot = m_slots[i];
        if (slot.name == name) {
            slot.entry = entry;
            return;
        }
        if (!slot.name) {
            slot = Slot{name, entry};
            ++m_count;
            return;
        }
    }
}

// The reference keeps the table alive, so its address cannot come to mean another table while it
// is listed. Names found in the same table share one reference.
int ClassLookupCache::tableRefOf(lua_State* L, int tableIndex)
{
    const void* table = lua_topointer(L, tableIndex);
    for (const auto& [known, ref] : m_tableRefs)
        if (known == table)
            return ref;
    lua_pushvalue(L, tableIndex);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    m_tableRefs.emplace_back(table, ref);
    return ref;
}

void ClassLookupCache::clear(lua_State* L)
{
    for (const auto& [table, ref] : m_tableRefs)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    if (m_namesRef >= 0)
        luaL_unref(L, LUA_REGISTRYINDEX, m_namesRef);
    retire();
}

void ClassLookupCache::retire()
{
    m_slots.clear();
    m_shift = 64;
    m_count = 0;
    m_tableRefs.clear();
    m_namesRef = -1;
    m_version = 0;
}

ChainEnd findInTableChain(lua_State* L, int table, int key, int (*reporting)(lua_State*))
{
    table = table < 0 ? lua_gettop(L) + table + 1 : table;
    key = key < 0 ? lua_gettop(L) + key + 1 : key;
    lua_pushvalue(L, table);
    for (int step = 0; step < kMaxChainSteps; ++step) {
        // Stack: ..., the table to read.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return ChainEnd::Opaque;
        }
        lua_pushvalue(L, key);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1))
            return ChainEnd::Found;
        lua_pop(L, 1);
        if (!lua_getmetatable(L, -1)) {
            lua_pop(L, 1);
            return ChainEnd::Opaque;
        }
        lua_pushliteral(L, "__newindex");
        lua_rawget(L, -2);
        const bool reports = lua_tocfunction(L, -1) == reporting;
        lua_pop(L, 1);
        if (!reports) {
            lua_pop(L, 2);
            return ChainEnd::Opaque;
        }
        lua_pushliteral(L, "__index");
        lua_rawget(L, -2);
        // Stack: ..., table, metatable, next.
        lua_replace(L, -3);
        // The next table has taken the place of the one just read, so dropping the metatable
        // leaves it on top for the following step.
        lua_pop(L, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return ChainEnd::Absent;
        }
    }
    lua_pop(L, 1);
    return ChainEnd::Opaque;
}

bool isLastInTableChain(lua_State* L, int holder, int key, int (*reporting)(lua_State*))
{
    key = key < 0 ? lua_gettop(L) + key + 1 : key;
    if (!lua_getmetatable(L, holder))
        return true;
    lua_pushliteral(L, "__index");
    lua_rawget(L, -2);
    bool last = lua_isnil(L, -1);
    if (!last) {
        // Found leaves two values, popped here so that the last pop meets just the metatable and
        // its "__index" value. Opaque counts as not last.
        const ChainEnd end = findInTableChain(L, -1, key, reporting);
        if (end == ChainEnd::Found)
            lua_pop(L, 2);
        last = end == ChainEnd::Absent;
    }
    lua_pop(L, 2);
    return last;
}

} // namespace luaobjects
