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

enum class OverflowType : uint8_t { Visible = 0, Hidden, Scroll, Auto, Clip };

// How a CSS length was written.
enum class Unit : uint8_t { Auto = 0, FitContent, Px, Em, Percent };

// One CSS length of a widget and what the HTML size pass made of it.
struct CssLength
{
    Unit unit = Unit::Px;
    // The number written; a px or em width or height of an HTML widget holds
    // it plus the two paddings of its axis, the size the rect gets.
    int32_t value = 0;
    // Pixels in effect; -1 while unresolved.
    int32_t resolved = -1;
    // The size pass that resolved it; 0 when never resolved or made stale.
    int32_t version = 0;
    bool needsUpdate = false;

    bool operator==(const CssLength&) const = default;
};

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

// Display sets of the HTML layout.
// An auto width of these fills the container.
constexpr bool isBlockFilling(DisplayType d)
{
    return d == DisplayType::Block || d == DisplayType::Flex || d == DisplayType::Grid || d == DisplayType::ListItem;
}

// Sizes that come from the content.
constexpr bool isAutoOrFit(Unit unit)
{
    return unit == Unit::Auto || unit == Unit::FitContent;
}

// The units whose pixels a size pass computes.
constexpr bool isRelativeUnit(Unit unit)
{
    return isAutoOrFit(unit) || unit == Unit::Percent;
}

// An offset (top, right, bottom, left) counts only when it is not auto.
constexpr bool isOffsetSet(const CssLength& offset)
{
    return offset.unit != Unit::Auto;
}

constexpr bool isFlexContainer(DisplayType d)
{
    return d == DisplayType::Flex || d == DisplayType::InlineFlex;
}

constexpr bool isTablePart(DisplayType d)
{
    return d >= DisplayType::Table && d <= DisplayType::TableCaption;
}

// The live CSS values of a widget as the flex layout reads them. The widget
// keeps its flex values in it; UIWidget::style() refreshes the others.
struct StyleRecord
{
    DisplayType display = DisplayType::Inline;
    PositionType position = PositionType::Static;
    FlexDirection flexDirection = FlexDirection::Row;
    FlexWrap flexWrap = FlexWrap::NoWrap;
    JustifyContent justifyContent = JustifyContent::Start;
    AlignItems alignItems = AlignItems::Stretch;
    AlignContent alignContent = AlignContent::Stretch;
    int32_t rowGap = 0;
    int32_t columnGap = 0;
    int32_t order = 0;
    float flexGrow = 0.0f;
    float flexShrink = 1.0f;
    FlexBasis flexBasis;
    AlignSelf alignSelf = AlignSelf::Auto;
    CssLength width;
    CssLength height;
    int32_t minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
    bool autoMarginTop = false, autoMarginBottom = false, autoMarginLeft = false, autoMarginRight = false;
};
