/*
 * A pager that holds no list of its own: the owner passes in the caption, the page index and which
 * buttons work, and the bar reports clicks through pageRequested. A click doesn't move the bar, so
 * the owner must call setState or setPage once the new page is shown.
 */
#include "shared/widgets/page_bar.h"

#include "shared/widgets/text.h"

#include <QHBoxLayout>

namespace vovavev {

PageBar::PageBar(QWidget* parent)
    : QWidget(parent), m_label(makeText({}, TextStyle::bodyMedium, this)),
      m_previous(makeButton(QStringLiteral("Назад"), ButtonStyle::text, this)),
      m_next(makeButton(QStringLiteral("Дальше"), ButtonStyle::text, this)) {
    m_label->setWordWrap(false);
    // Ignoring the text's width lets the label shrink below a long caption, which is then cut to
    // fit.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMuted(m_label);
    m_previous->setObjectName(QStringLiteral("page-previous"));
    m_next->setObjectName(QStringLiteral("page-next"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 0, 4);
    row->setSpacing(4);
    row->addWidget(m_label, 1);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    connect(m_previous, &QPushButton::clicked, this, [this] { emit pageRequested(m_pageIndex - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { emit pageRequested(m_pageIndex + 1); });
    setState({}, 0, false, false);
}

void PageBar::setState(const QString& caption, int pageIndex, bool hasPrevious, bool hasNext) {
    m_caption = caption;
    m_pageIndex = pageIndex;
    m_previous->setEnabled(hasPrevious);
    m_next->setEnabled(hasNext);
    showCaption();
}

void PageBar::setPage(const QString& caption, int pageIndex, int recordCount, int pageSize) {
    // The product is widened to 64 bits before the comparison. With 120 records at 50 a page, page
    // 1 has a next page (100 < 120) and page 2 has none (150 < 120 fails).
    setState(caption, pageIndex, pageIndex > 0, qint64(pageIndex + 1) * pageSize < recordCount);
}

void PageBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showCaption();
}

// Cuts from the full m_caption each time, not from the label's text, so a widened bar gets its
// words back. The tooltip appears only when something was cut.
void PageBar::showCaption() {
    m_label->setText(m_label->fontMetrics().elidedText(m_caption, Qt::ElideRight, qMax(0, m_label->width())));
    m_label->setToolTip(m_label->text() == m_caption ? QString() : m_caption);
}

} // namespace vovavev
