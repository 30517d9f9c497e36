#pragma once

#include <string>
#include <string_view>

// The pieces of the conversions of record values: a table of named integer
// fields made for a push, and the fields of a table read for a cast.
namespace luavalue {

// Makes the table of a composite value, with room for its fields.
void newFieldTable(int fields);
// Sets an integer field of the table on the top of the stack.
void setIntegerField(std::string_view key, long value);

// The integer fields of the table at an absolute index, read as Lua reads
// them (metatables apply; a missing field reads 0). A read that raises a Lua
// error fails the whole conversion instead of unwinding the native caller.
class TableFields
{
public:
    explicit TableFields(int table) : m_table(table) {}

    long operator()(const char* key);
    // A text field; a missing field, or one that is neither text nor number,
    // reads empty.
    std::string text(const char* key);
    bool failed() const { return m_failed; }

private:
    int m_table;
    bool m_failed = false;
};

} // namespace luavalue
