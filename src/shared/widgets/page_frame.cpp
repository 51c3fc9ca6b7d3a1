#include "shared/widgets/page_frame.h"

#include "core/theme.h"

#include <QHBoxLayout>

namespace vovavev {

PageFrame::PageFrame(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content) {
    if (!m_content) {
        m_content = new QWidget;
        m_body = new QVBoxLayout(m_content);
        m_body->setContentsMargins(0, 0, 0, 0);
    }
    m_content->setParent(this);
    m_content->setMaximumWidth(metrics::pageMaxWidth);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Centred by alignment: an expanding widget then takes the full width up to its maximum.
    row->addWidget(m_content, 1, Qt::AlignHCenter);
}

} // namespace vovavev
