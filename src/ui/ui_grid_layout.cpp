/*
 * Places the explicitly visible children of the owner in equal cells, row by row from the top left
 * of its padding rect. Each setter stores its value and calls update. internalUpdate settles the
 * columns first, as the spacing and the line limit depend on them, then sets the child rects and
 * returns whether one of them changed.
 */
#include "ui/ui_grid_layout.h"

#include "core/cvml/cvml_node.h"
#include "ui/ui_widget.h"

void UIGridLayout::applyStyle(const CVMLNodePtr& styleNode)
{
    // Values beyond a field's width are cut to it, as the fields are stored.
    for (const auto& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "cell-size")
            setCellSize(node->value<Size>());
        else if (tag == "cell-width")
            setCellWidth(node->value<int>());
        else if (tag == "cell-height")
            setCellHeight(node->value<int>());
        else if (tag == "cell-spacing")
            setCellSpacing(uint8_t(node->value<int>()));
        else if (tag == "num-columns")
            setNumColumns(uint8_t(node->value<int>()));
        else if (tag == "num-lines")
            setNumLines(uint16_t(node->value<int>()));
        else if (tag == "auto-spacing")
            setAutoSpacing(node->value<bool>());
        else if (tag == "fit-children")
            setFitChildren(node->value<bool>());
        else if (tag == "flow")
            setFlow(node->value<bool>());
    }
}

void UIGridLayout::setCellSize(const Size& size)
{
    m_cellSize = size;
    update();
}

void UIGridLayout::setCellWidth(int width)
{
    m_cellSize.setWidth(width);
    update();
}

void UIGridLayout::setCellHeight(int height)
{
    m_cellSize.setHeight(height);
    update();
}

void UIGridLayout::setCellSpacing(uint8_t spacing)
{
    m_cellSpacing = spacing;
    update();
}

void UIGridLayout::setNumColumns(uint8_t columns)
{
    m_numColumns = columns;
    update();
}

void UIGridLayout::setNumLines(uint16_t lines)
{
    m_numLines = lines;
    update();
}

void UIGridLayout::setFlow(bool flow)
{
    m_flow = flow;
    update();
}

void UIGridLayout::setAutoSpacing(bool autoSpacing)
{
    m_autoSpacing = autoSpacing;
    update();
}

void UIGridLayout::setFitChildren(bool fitChildren)
{
    m_fitChildren = fitChildren;
    update();
}

bool UIGridLayout::internalUpdate()
{
    const UIWidgetPtr owner = getParentWidget();
    if (!owner)
        return false;
    const Rect content = owner->getPaddingRect();
    const Point offset = owner->getVirtualOffset();
    // A copy: placing a child runs its own layout, whose scripts may change
    // the owner's children.
    const UIWidgetList children = owner->getChildren();
    const int cellWidth = m_cellSize.width(), cellHeight = m_cellSize.height();

    int spacing = m_cellSpacing;
    int columns = m_numColumns == 0 ? 1 : m_numColumns;
    if (m_flow && cellWidth > 0) {
        // The last cell needs no spacing after it, so one is added to the width: 100 wide with
        // cells of 30 and spacing 5 gives 105 / 35 = 3 columns.
        const int fitting = (content.width() + spacing) / (cellWidth + spacing);
        if (fitting <= 0) {
            columns = 1;
        } else {
            // Flow overwrites the stored counts, and the limit below uses them. Seven children in
            // 3 columns need (7 + 2) / 3 = 3 lines; hidden children are counted too.
            m_numColumns = uint8_t(fitting);
            columns = m_numColumns == 0 ? 1 : m_numColumns;
            m_numLines = uint16_t((children.size() + size_t(columns) - 1) / size_t(columns));
        }
    }
    // One column has no gap to share out and would divide by 0. Three cells of 20 in a width of
    // 100 get (100 - 60) / 2 = 20, which is used between rows as well.
    if (m_autoSpacing && columns != 1)
        spacing = (content.width() - columns * cellWidth) / (columns - 1);

    bool changed = false;
    int placed = 0;
    int lastRowBottom = 0;
    const int limit = int(m_numLines) * int(m_numColumns);
    for (const auto& child : children) {
        // Hidden children take no cell, so the next visible one closes the gap.
        if (!child->isExplicitlyVisible())
            continue;
        const int column = placed % columns, row = placed / columns;
        const int x = content.left() + column * (cellWidth + spacing);
        const int y = content.top() + row * (cellHeight + spacing);
        // Corners are inclusive, hence the - 1: a cell of 30 at x 0 runs to 29. Margins shrink the
        // child inside its cell.
        const Rect cell(
            Point(x + child->getMarginLeft(), y + child->getMarginTop()),
            Point(x + cellWidth - 1 - child->getMarginRight(), y + cellHeight - 1 - child->getMarginBottom()));
        // The |= runs setRect for each child; a short-circuit || would stop placing after the
        // first change.
        changed |= child->setRect(cell.translated(-offset.x, -offset.y));
        // Leaves out the scroll offset and any trailing spacing: row 1 with height 20 and spacing
        // 5 gives 45.
        lastRowBottom = row * (cellHeight + spacing) + cellHeight;
        ++placed;
        // With m_numLines at 0 the rows are not limited.
        if (m_numLines != 0 && placed >= limit)
            break;
    }

    if (m_fitChildren) {
        fitOwnerLater(owner, owner->getPaddingTop() + owner->getPaddingBottom() + lastRowBottom, true);
    }
    return changed;
}
