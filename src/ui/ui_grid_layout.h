#pragma once

#include <cstdint>

#include "core/base/size.h"
#include "ui/ui_layout.h"

// Children in cells of one size, row by row, left to right. With flow the
// number of columns follows the owner's width; a number of lines other than
// 0 limits how many children are placed.
class UIGridLayout : public UILayout
{
public:
    explicit UIGridLayout(const UIWidgetPtr& parentWidget) : UILayout(parentWidget) {}

    void applyStyle(const CVMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    void removeWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    bool isUIGridLayout() override { return true; }

    void setCellSize(const Size& size);
    void setCellWidth(int width);
    void setCellHeight(int height);
    void setCellSpacing(uint8_t spacing);
    void setNumColumns(uint8_t columns);
    void setNumLines(uint16_t lines);
    void setFlow(bool flow);
    void setAutoSpacing(bool autoSpacing);
    void setFitChildren(bool fitChildren);

    const Size& getCellSize() const { return m_cellSize; }
    uint8_t getCellSpacing() const { return m_cellSpacing; }
    uint8_t getNumColumns() const { return m_numColumns; }
    uint16_t getNumLines() const { return m_numLines; }
    bool isFlow() const { return m_flow; }
    bool isAutoSpacing() const { return m_autoSpacing; }
    bool isFitChildren() const { return m_fitChildren; }

protected:
    bool internalUpdate() override;

private:
    Size m_cellSize{16, 16};
    uint8_t m_cellSpacing = 0;
    uint8_t m_numColumns = 1;
    uint16_t m_numLines = 0;
    bool m_autoSpacing = false;
    bool m_fitChildren = false;
    bool m_flow = false;
};
