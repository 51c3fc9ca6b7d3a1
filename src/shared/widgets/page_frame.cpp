/*
 * A layout for a single item that caps its width and centres it, and a frame widget that installs
 * this layout around its content. Height is both asked for and assigned at the capped width, so
 * wrapped text is measured at the width it really gets.
 */
#include "shared/widgets/page_frame.h"

#include "shared/widgets/theme.h"

namespace vovavev {

CenteredColumnLayout::CenteredColumnLayout(QWidget* parent, int maxWidth)
    : QLayout(parent), m_maxWidth(maxWidth) {
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass, so the remaining one is deleted here.
CenteredColumnLayout::~CenteredColumnLayout() {
    delete m_item;
}

// A second item replaces the first. For a widget, only the layout's wrapper is deleted, not the
// widget.
void CenteredColumnLayout::addItem(QLayoutItem* item) {
    delete m_item;
    m_item = item;
}

// Ownership passes to the caller; clearing m_item keeps the destructor from deleting it again.
QLayoutItem* CenteredColumnLayout::takeAt(int index) {
    if (index != 0 || !m_item)
        return nullptr;
    QLayoutItem* item = m_item;
    m_item = nullptr;
    return item;
}

int CenteredColumnLayout::columnWidth(int available) const {
    return qMin(available, m_maxWidth);
}

bool CenteredColumnLayout::hasHeightForWidth() const {
    return m_item && m_item->hasHeightForWidth();
}

int CenteredColumnLayout::heightForWidth(int width) const {
    return m_item ? m_item->heightForWidth(columnWidth(width)) : 0;
}

QSize CenteredColumnLayout::sizeHint() const {
    if (!m_item)
        return {};
    const QSize hint = m_item->sizeHint();
    return {qMin(hint.width(), m_maxWidth), hint.height()};
}

QSize CenteredColumnLayout::minimumSize() const {
    return m_item ? m_item->minimumSize() : QSize();
}

void CenteredColumnLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (!m_item)
        return;
    const int width = columnWidth(rect.width());
    // With a maximum of 720, a 1000 wide area leaves 140 on each side.
    m_item->setGeometry(QRect(rect.x() + (rect.width() - width) / 2, rect.y(), width, rect.height()));
}

PageFrame::PageFrame(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content) {
    if (!m_content) {
        m_content = new QWidget;
        m_body = new QVBoxLayout(m_content);
        m_body->setContentsMargins(0, 0, 0, 0);
    }
    auto* layout = new CenteredColumnLayout(this, metrics::pageMaxWidth);
    // Adding the content also makes the frame its parent, which is why the column above is created
    // without one.
    layout->addWidget(m_content);
}

} // namespace vovavev
