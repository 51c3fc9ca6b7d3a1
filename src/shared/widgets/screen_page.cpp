#include "shared/widgets/screen_page.h"

#include "core/theme.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vovavev {

ScreenPage::ScreenPage(const QString& title, QWidget* parent)
    : QWidget(parent), m_bar(new QWidget(this)), m_back(new QToolButton(m_bar)),
      m_title(makeText(title, TextStyle::titleLarge, m_bar)), m_actions(new QHBoxLayout),
      m_scroll(new QScrollArea(this)), m_frame(new PageFrame(nullptr)), m_body(m_frame->body()),
      m_footer(new QVBoxLayout) {
    m_bar->setProperty("titleBar", true);
    m_bar->setAttribute(Qt::WA_StyledBackground);
    m_bar->setFixedHeight(metrics::titleBarHeight);
    m_title->setWordWrap(false);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_back->setObjectName(QStringLiteral("page-back"));
    m_back->setToolTip(QStringLiteral("Назад"));
    m_back->setIcon(materialIcon(QStringLiteral("arrow_back"), ColorRole::onSurface));
    m_back->setIconSize(QSize(metrics::iconSize, metrics::iconSize));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_backAction)
            m_backAction();
    });
    // Followed as it moves, since leaving the page (a click on the top menu) takes it away first.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now))
            m_lastFocus = now;
    });

    // The bar's content lines up with the page column under it.
    auto* barColumn = new QWidget(m_bar);
    (new CenteredColumnLayout(m_bar, metrics::pageMaxWidth))->addWidget(barColumn);
    m_back->setParent(barColumn);
    m_title->setParent(barColumn);
    m_barRow = new QHBoxLayout(barColumn);
    auto* barRow = m_barRow;
    barRow->setContentsMargins(24, 0, 16, 0);
    barRow->setSpacing(8);
    barRow->addWidget(m_back);
    barRow->addWidget(m_title, 1);
    m_actions->setSpacing(4);
    barRow->addLayout(m_actions);

    m_body->setContentsMargins(24, 8, 24, 32);
    m_body->setSpacing(0);
    m_body->setAlignment(Qt::AlignTop);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_frame);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { setStyleProperty(m_bar, "scrolled", value > 0); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    column->addWidget(m_scroll, 1);
    m_footer->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_footer);
}

void ScreenPage::setTitle(const QString& title) {
    m_title->setText(title);
}

QString ScreenPage::title() const {
    return m_title->text();
}

void ScreenPage::setBackAction(std::function<void()> back) {
    m_backAction = std::move(back);
    m_back->setVisible(bool(m_backAction));
    m_barRow->setContentsMargins(m_backAction ? 12 : 24, 0, 16, 0);
}

void ScreenPage::addAction(QWidget* action) {
    m_actions->addWidget(action);
}

void ScreenPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the stack has placed the focus by its own rule; a half-filled form then answers the keyboard
    // again without a click.
    QTimer::singleShot(0, this, [this] {
        QWidget* target = m_lastFocus ? m_lastFocus.data() : m_firstFocus.data();
        if (target && isVisible() && target->isVisible() && target->isEnabled())
            target->setFocus(Qt::OtherFocusReason);
    });
}

void ScreenPage::setFirstFocus(QWidget* widget) {
    m_firstFocus = widget;
    if (widget && isVisible() && widget->isVisible())
        widget->setFocus(Qt::OtherFocusReason);
}

QWidget* ScreenPage::bodyWidget() const {
    return m_frame->content();
}

} // namespace vovavev
