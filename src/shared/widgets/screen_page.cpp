#include "shared/widgets/screen_page.h"

#include "shared/widgets/fitted_label.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/text.h"
#include "shared/widgets/theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>
#include <vector>

namespace vovavev {

namespace {

// A widget that Tab stops at on its own, not a part of a control that takes the focus for it (the line
// edit inside a spin box, the cells of a calendar).
bool isTabStop(const QWidget* widget, const QWidget* page) {
    if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible() || !widget->isEnabled() ||
        widget->focusProxy())
        return false;
    for (const QWidget* parent = widget->parentWidget(); parent && parent != page;
         parent = parent->parentWidget())
        if (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
            qobject_cast<const QCalendarWidget*>(parent) || parent->focusProxy() == widget)
            return false;
    return true;
}

// The page's scroll bar drawn over the right edge of the column's margin instead of beside it, so that the
// column keeps its width and place whether the page scrolls or not (a bar taking room would move the
// centred column and its headings sideways as it comes and goes). It mirrors the area's own bar, which
// stays the one the area, the wheel and the keyboard move.
class OverlayScrollBar final : public QScrollBar {
public:
    explicit OverlayScrollBar(QScrollArea* area) : QScrollBar(Qt::Vertical, area), m_area(area) {
        setFocusPolicy(Qt::NoFocus);
        QScrollBar* real = area->verticalScrollBar();
        connect(real, &QScrollBar::rangeChanged, this, [this] { follow(); });
        connect(real, &QScrollBar::valueChanged, this, [this] { follow(); });
        // The area sets its page step after the range; read it once the change is done.
        connect(
            real, &QScrollBar::rangeChanged, this, [this] { follow(); }, Qt::QueuedConnection);
        connect(this, &QScrollBar::valueChanged, this, [this](int value) {
            if (!m_following)
                m_area->verticalScrollBar()->setValue(value);
        });
        area->installEventFilter(this);
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        return false;
    }

private:
    void follow() {
        const QScrollBar* real = m_area->verticalScrollBar();
        m_following = true;
        setRange(real->minimum(), real->maximum());
        setPageStep(real->pageStep());
        setSingleStep(real->singleStep());
        setValue(real->value());
        m_following = false;
        setVisible(real->maximum() > real->minimum());
        place();
    }

    void place() {
        const int width = sizeHint().width();
        setGeometry(m_area->width() - width, 0, width, m_area->height());
        raise();
    }

    QScrollArea* m_area;
    bool m_following = false;
};

class ReadingOrderTabs final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        for (ScreenPage* page : window->findChildren<ScreenPage*>())
            if (page->isVisible())
                page->orderTabStops();
        return false;
    }
};

} // namespace

void installReadingOrderTabs(QObject* owner) {
    qApp->installEventFilter(new ReadingOrderTabs(owner));
}

ScreenPage::ScreenPage(const QString& title, QWidget* parent)
    : QWidget(parent), m_bar(new QWidget(this)), m_back(new QToolButton(m_bar)),
      m_title(new FittedLabel(title, m_bar)), m_actions(new QHBoxLayout), m_scroll(new QScrollArea(this)),
      m_frame(new PageFrame(nullptr)), m_body(m_frame->body()), m_footer(new QVBoxLayout) {
    m_bar->setProperty("titleBar", true);
    m_bar->setAttribute(Qt::WA_StyledBackground);
    m_bar->setFixedHeight(metrics::titleBarHeight);
    setTextStyle(m_title, TextStyle::titleLarge);
    // A title too long even for its own row is cut with an ellipsis, the whole of it in the tool tip.
    m_title->setSmallestScale(1);

    m_back->setObjectName(QStringLiteral("page-back"));
    m_back->setToolTip(QStringLiteral("Назад"));
    m_back->setAccessibleName(QStringLiteral("Назад"));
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
    m_barColumn = new QWidget(m_bar);
    (new CenteredColumnLayout(m_bar, metrics::pageMaxWidth))->addWidget(m_barColumn);
    m_back->setParent(m_barColumn);
    m_title->setParent(m_barColumn);
    auto* rows = new QVBoxLayout(m_barColumn);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_barRow = new QHBoxLayout;
    auto* barRow = m_barRow;
    barRow->setContentsMargins(24, 0, 16, 0);
    barRow->setSpacing(8);
    barRow->addWidget(m_back);
    barRow->addWidget(m_title, 1);
    m_actions->setSpacing(4);
    barRow->addLayout(m_actions);
    rows->addLayout(barRow, 1);
    // Where the title and the actions cannot share one row, the title takes a row of its own under them.
    m_titleRow = new QHBoxLayout;
    m_titleRow->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(m_titleRow);
    m_barColumn->installEventFilter(this);

    m_body->setContentsMargins(24, 8, 24, 32);
    m_body->setSpacing(0);
    m_body->setAlignment(Qt::AlignTop);
    m_scroll->setWidgetResizable(true);
    // The scrolling area itself is no Tab stop: it would take the focus without showing it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new OverlayScrollBar(m_scroll);
    m_scroll->setWidget(m_frame);
    // Tied to the bar: while the page is destroyed the bar may go before the scrolling area's last change.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_bar,
            [bar = m_bar](int value) { setStyleProperty(bar, "scrolled", value > 0); });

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
    fitTitle();
}

bool ScreenPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_barColumn && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        fitTitle();
    return QWidget::eventFilter(watched, event);
}

void ScreenPage::fitTitle() {
    const QMargins margins = m_barRow->contentsMargins();
    int needed = margins.left() + margins.right() + m_title->smallestFittingWidth();
    if (!m_back->isHidden())
        needed += m_back->sizeHint().width() + m_barRow->spacing();
    if (const int actions = m_actions->sizeHint().width(); actions > 0)
        needed += actions + m_barRow->spacing();
    const bool ownRow = needed > m_barColumn->width();
    if (ownRow == (m_titleRow->indexOf(m_title) >= 0))
        return;
    if (ownRow) {
        m_barRow->removeWidget(m_title);
        m_barRow->insertStretch(m_barRow->indexOf(m_back) + 1, 1);
        m_titleRow->setContentsMargins(24, 0, 16, 10);
        m_titleRow->addWidget(m_title, 1);
        m_bar->setFixedHeight(metrics::titleBarHeight + m_title->sizeHint().height() + 10);
    } else {
        m_titleRow->removeWidget(m_title);
        m_titleRow->setContentsMargins(0, 0, 0, 0);
        delete m_barRow->takeAt(m_barRow->indexOf(m_back) + 1); // the stretch in the title's place
        m_barRow->insertWidget(m_barRow->indexOf(m_back) + 1, m_title, 1);
        m_bar->setFixedHeight(metrics::titleBarHeight);
    }
}

QString ScreenPage::title() const {
    return m_title->text();
}

void ScreenPage::setBackAction(std::function<void()> back) {
    m_backAction = std::move(back);
    m_back->setVisible(bool(m_backAction));
    m_barRow->setContentsMargins(m_backAction ? 12 : 24, 0, 16, 0);
    fitTitle();
}

void ScreenPage::addAction(QWidget* action) {
    m_actions->addWidget(action);
}

void ScreenPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the stack has placed the focus by its own rule (on the first Tab stop, the back arrow, when
    // the focus was on the page left): where the user was before this showing, else the first field. A
    // half-filled form then answers the keyboard again without a click.
    const QPointer<QWidget> userFocus = m_lastFocus;
    QTimer::singleShot(0, this, [this, userFocus] {
        orderTabStops();
        QWidget* target = userFocus ? userFocus.data() : m_firstFocus.data();
        if (target && isVisible() && target->isVisible() && target->isEnabled())
            target->setFocus(Qt::OtherFocusReason);
    });
}

void ScreenPage::orderTabStops() {
    struct Stop {
        int section; // the bar, the column, what is under it
        int top;
        int left;
        QWidget* widget;
    };
    std::vector<Stop> stops;
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (!isTabStop(widget, this))
            continue;
        const int section = m_bar->isAncestorOf(widget) ? 0 : m_scroll->isAncestorOf(widget) ? 1 : 2;
        const QPoint at = widget->mapTo(this, QPoint(0, 0));
        stops.push_back({section, at.y(), at.x(), widget});
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return std::tie(a.section, a.top, a.left) < std::tie(b.section, b.top, b.left);
    });
    for (size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1].widget, stops[i].widget);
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
