#pragma once

// The CSS values a widget keeps for the HTML layout: one byte per keyword
// value, in the order the layout reads them.

#include <cmath>
#include <cstdint>

enum class DisplayType : uint8_t {
    None = 0,
    Block,
    Inline,
    InlineBlock,
    Flex,
    InlineFlex,
    Grid,
    InlineGrid,
    Table,
    TableRowGroup,
    TableHeaderGroup,
    TableFooterGroup,
    TableRow,
    TableCell,
    TableColumnGroup,
    TableColumn,
    TableCaption,
    ListItem,
    RunIn,
    Contents,
    Initial,
    Inherit,
};

enum class PositionType : uint8_t { Static = 0, Absolute = 1, Relative = 2 };

enum class FloatType : uint8_t { None = 0, Left, Right, InlineStart, InlineEnd };

enum class ClearType : uint8_t { None = 0, Left, Right, Both, InlineStart, InlineEnd };

enum class JustifyItemsType : uint8_t { Normal = 0, Center, Start, End };

enum class FlexDirection : uint8_t { Row = 0, RowReverse, Column, ColumnReverse };

enum class FlexWrap : uint8_t { NoWrap = 0, Wrap, WrapReverse };

enum class JustifyContent : uint8_t { Start = 0, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };

enum class AlignItems : uint8_t { Stretch = 0, Start, End, Center, Baseline };

enum class AlignContent : uint8_t { Stretch = 0, Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };

enum class AlignSelf : uint8_t { Auto = 0, Stretch, Start, End, Center, Baseline };

// The main size an item starts from before growing or shrinking.
struct FlexBasis
{
    enum Kind : uint8_t { Auto = 0, Px = 1, Percent = 2, Content = 3 };
    uint8_t kind = Auto;
    // Pixels for Px, the percentage for Percent, 0 otherwise.
    float amount = 0.0f;

    bool operator==(const FlexBasis& other) const
    {
        return kind == other.kind && std::fabs(amount - other.amount) < 1e-6f;
    }
};
