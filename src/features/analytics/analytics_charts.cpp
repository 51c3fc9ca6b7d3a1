/*
 * Paints the income and expense bars of a report and builds the ring of a month's categories. The
 * bar chart takes its data in setBuckets, which finds the largest sum, gets an axis for it and
 * then has the axis labels and the plot redraw. Those two child widgets hold a reference to the
 * chart and read its buckets, axis and yOf, so grid lines, bars and labels share one scale. The
 * pointer's x goes back through groupAt to a bucket for the tooltip. The ring is a Qt Charts view
 * whose slices carry their own tooltip text.
 */
#include "features/analytics/analytics_charts.h"

#include "core/money.h"
#include "shared/widgets/theme_colors.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPieSeries>
#include <QPieSlice>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <cmath>

namespace vovavev {

namespace {

constexpr int plotTop = 10;
constexpr int barWidth = 8;
constexpr int barGap = 3;

// Whole currency units with digits grouped by three, "−" for negatives, no currency sign.
QString axisText(double minor) {
    // The sign is tested after rounding, so -40 minor units become "0" and not "−0", while -150
    // rounds away from zero to "−2".
    const qint64 units = qint64(std::llround(minor / 100));
    const QString digits = groupDigits(QString::number(units < 0 ? -units : units));
    return units < 0 ? QStringLiteral("−") + digits : digits;
}

double valueOf(const MoneySum& sum) {
    // An out-of-range sum draws as a full bar rather than as a wrapped number.
    return sum ? double(*sum) : double(std::numeric_limits<qint64>::max());
}

// Used both to measure the axis labels and to paint them; a size changed in one place alone would
// make the measured width wrong.
QFont smallFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(11);
    return font;
}

} // namespace

// The bars and the labels under them; the part that scrolls.
class AnalyticsPlot final : public QWidget {
public:
    explicit AnalyticsPlot(AnalyticsBarChart& chart) : m_chart(chart) {
        setObjectName(QStringLiteral("analytics-chart-plot"));
        setMouseTracking(true);
        setFixedHeight(AnalyticsBarChart::chartHeight);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            // The event's position is relative to the plot, which moves as a whole inside the
            // scroll area, so the scroll offset must not be added.
            const QString text = m_chart.tooltipAt(help->pos().x());
            if (text.isEmpty()) {
                QToolTip::hideText();
                event->ignore();
            } else {
                QToolTip::showText(help->globalPos(), text, this);
            }
            return true;
        }
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent*) override {
        const ColorScheme& colors = currentColorScheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& buckets = m_chart.m_buckets;
        const double bottom = m_chart.yOf(0);
        if (m_chart.m_top > 0) {
            painter.setPen(QPen(colors.outlineVariant, 1));
            // The step is added up in doubles, so half a minor unit of slack keeps the line at the
            // top of the axis from being lost to rounding. The loop ends only with a step above 0.
            for (double value = 0; value <= m_chart.m_axis.top + 0.5; value += m_chart.m_axis.step) {
                // A one-pixel line centred on half a pixel fills one row; on a whole coordinate
                // antialiasing would smear it over two.
                const double y = std::round(m_chart.yOf(value)) + 0.5;
                painter.drawLine(QPointF(0, y), QPointF(width(), y));
            }
        }
        if (buckets.isEmpty())
            return;
        // The groups share the full width evenly. With 10 groups in 480 pixels a slot is 48 and
        // the first centre 24, so the expense bar covers 14.5 to 22.5 and the income bar 25.5 to
        // 33.5.
        const double slot = double(width()) / buckets.size();
        painter.setFont(smallFont(font()));
        for (qsizetype i = 0; i < buckets.size(); ++i) {
            const double centre = slot * (double(i) + 0.5);
            const auto bar = [&](double left, const MoneySum& sum, const QColor& color) {
                // Cut to the top of the axis, so a sum without a value fills the plot's height and
                // does not run out of it.
                const double value = std::min(valueOf(sum), m_chart.m_axis.top);
                // A zero or negative sum leaves its place empty, and the other bar of the group
                // does not move.
                if (value <= 0)
                    return;
                const double top = m_chart.yOf(value);
                QPainterPath path;
                path.addRoundedRect(QRectF(left, top, barWidth, bottom - top), 2, 2);
                painter.fillPath(path, color);
            };
            bar(centre - barGap / 2.0 - barWidth, buckets[i].expenseMinor, colors.error);
            bar(centre + barGap / 2.0, buckets[i].incomeMinor, colors.primary);
            painter.setPen(colors.onSurfaceVariant);
            painter.drawText(QRectF(slot * double(i), bottom, slot, AnalyticsBarChart::labelHeight),
                             Qt::AlignCenter, buckets[i].axisLabel);
        }
    }

private:
    AnalyticsBarChart& m_chart;
};

// The value axis at the left, which stays in place while the plot scrolls.
class AnalyticsAxisLabels final : public QWidget {
public:
    explicit AnalyticsAxisLabels(AnalyticsBarChart& chart) : m_chart(chart) {
        setFixedSize(AnalyticsBarChart::axisWidth, AnalyticsBarChart::chartHeight);
    }

    // At least 48 wide, and wide enough for the longest label ("1 500 000" does not fit 48).
    void fitLabels() {
        const QFontMetrics metrics(smallFont(font()));
        int widest = 0;
        if (m_chart.m_top > 0)
            for (double value = 0; value <= m_chart.m_axis.top + 0.5; value += m_chart.m_axis.step)
                widest = std::max(widest, metrics.horizontalAdvance(axisText(value)));
        // The 10 extra pixels include the 6 that paintEvent keeps free at the right: a widest
        // label of 50 gives a width of 60, one of 30 stays at 48.
        setFixedWidth(std::max(AnalyticsBarChart::axisWidth, widest + 10));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(smallFont(font()));
        painter.setPen(currentColorScheme().onSurfaceVariant);
        const int lineHeight = painter.fontMetrics().height();
        const auto label = [&](double value) {
            const double y = m_chart.yOf(value);
            painter.drawText(QRectF(0, y - lineHeight / 2.0, width() - 6, lineHeight),
                             Qt::AlignRight | Qt::AlignVCenter, axisText(value));
        };
        if (m_chart.m_top <= 0) {
            label(0);
            return;
        }
        for (double value = 0; value <= m_chart.m_axis.top + 0.5; value += m_chart.m_axis.step)
            label(value);
    }

private:
    AnalyticsBarChart& m_chart;
};

// The two child widgets receive the chart while it is still being built. Their constructors may
// use its static sizes but must not read its members yet.
AnalyticsBarChart::AnalyticsBarChart(QWidget* parent)
    : QWidget(parent), m_axisLabels(new AnalyticsAxisLabels(*this)), m_plot(new AnalyticsPlot(*this)),
      m_scroll(new QScrollArea) {
    setObjectName(QStringLiteral("analytics-chart"));
    m_scroll->setObjectName(QStringLiteral("analytics-chart-scroll"));
    m_scroll->setAccessibleName(QStringLiteral("График по периодам"));
    m_scroll->setWidget(m_plot);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns the automatic background on for the widget it is given.
    m_plot->setAutoFillBackground(false);
    // Room for the sideways scroll bar, so the page does not jump when it appears.
    m_scroll->setFixedHeight(chartHeight + style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The scroll area is taller than the labels by the height of a scroll bar; aligning at the top
    // keeps each label level with its grid line.
    row->addWidget(m_axisLabels, 0, Qt::AlignTop);
    row->addWidget(m_scroll, 1);
}

void AnalyticsBarChart::setBuckets(const QList<ChartBucket>& buckets, const QString& currency) {
    m_buckets = buckets;
    m_currency = currency;
    // Starting from 0 keeps negative sums from lowering the top. A sum without a value counts as
    // the largest qint64.
    m_top = 0;
    for (const ChartBucket& bucket : buckets)
        for (const MoneySum& sum : {bucket.expenseMinor, bucket.incomeMinor})
            m_top = std::max(m_top, sum.value_or(std::numeric_limits<qint64>::max()));
    m_axis = analyticsAxis(m_top);
    // The scroll area stretches the plot to its own width when there are few groups; 31 groups
    // need 1488 pixels and scroll once the view is narrower.
    m_plot->setMinimumWidth(int(bucketWidth * buckets.size()));
    // The labels are measured from m_top and m_axis, so both must be set before this call.
    static_cast<AnalyticsAxisLabels*>(m_axisLabels)->fitLabels();
    m_plot->update();
}

// Maps 0 to the base line and the axis top to plotTop, with y growing downwards. The base line is
// 220 - 28 = 192, so for a top of 1000 the value 500 lands at 192 - 0.5 * 182 = 101.
double AnalyticsBarChart::yOf(double value) const {
    const double bottom = chartHeight - labelHeight;
    return bottom - value / m_axis.top * (bottom - plotTop);
}

int AnalyticsBarChart::groupAt(int x) const {
    if (m_buckets.isEmpty() || x < 0 || x >= m_plot->width())
        return -1;
    // The inverse of the slots in paintEvent, in whole numbers: x 100 of 480 with 10 groups gives
    // 1000 / 480 = 2. As x is below the width, the result stays below the number of groups.
    return int(qint64(x) * m_buckets.size() / m_plot->width());
}

QString AnalyticsBarChart::tooltipAt(int x) const {
    const int index = groupAt(x);
    if (index < 0)
        return {};
    const ChartBucket& bucket = m_buckets[index];
    return bucket.title + QStringLiteral("\nРасходы: ") + formatMoneySum(bucket.expenseMinor, m_currency) +
           QStringLiteral("\nДоходы: ") + formatMoneySum(bucket.incomeMinor, m_currency);
}

QColor monthPieColor(qsizetype index) {
    static const QList<QColor> colors = {QColor(0x0F6E56), QColor(0xC4554D), QColor(0x3D6B99),
                                         QColor(0xC48A2A), QColor(0x6B4C9A), QColor(0x2F6F6A)};
    // Colours repeat after the sixth, so index 7 gets the colour of index 1. The index must not be
    // negative.
    return colors[index % colors.size()];
}

namespace {

// The ring keeps the gaps between its sections in the colour of the card behind it.
class MonthPie final : public QChartView {
public:
    // The series must already hold its slices, because followTheme colours the borders of those
    // present at this moment.
    MonthPie(QChart* chart, QPieSeries* series, QWidget* parent)
        : QChartView(chart, parent), m_series(series) {
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        setBackgroundBrush(Qt::NoBrush);
        setStyleSheet(QStringLiteral("background: transparent"));
        setFixedHeight(180);
        setMouseTracking(true);
        followTheme();
    }

protected:
    void changeEvent(QEvent* event) override {
        // The border colour is stored in the slices, so a change of theme has to write it again.
        if (event->type() == QEvent::PaletteChange)
            followTheme();
        QChartView::changeEvent(event);
    }

private:
    void followTheme() {
        for (QPieSlice* slice : m_series->slices())
            slice->setBorderColor(currentColorScheme().surfaceContainerLow);
    }

    QPieSeries* m_series;
};

} // namespace

QWidget* makeMonthPie(const QList<CategoryAmount>& amounts, const QString& currency, QWidget* parent) {
    auto* series = new QPieSeries;
    const MoneySum total = categoryTotal(amounts);
    qsizetype position = 0;
    for (const CategoryAmount& amount : amounts) {
        // An amount without a value is out of range, not zero, so it keeps its section and is
        // drawn with the largest value.
        const bool above = !amount.amountMinor || *amount.amountMinor > 0;
        if (!above)
            continue;
        auto* slice = series->append(amount.name, valueOf(amount.amountMinor));
        // The position advances only for the sections kept, so a skipped category uses up no
        // colour.
        slice->setColor(monthPieColor(position++));
        slice->setBorderWidth(2);
        slice->setLabelVisible(false);
        slice->setProperty("tooltip", amount.name + QStringLiteral("\n") +
                                          formatMoneySum(amount.amountMinor, currency) +
                                          QStringLiteral(" · ") +
                                          formatCategoryShare(categoryShare(amount.amountMinor, total)));
    }
    // Section radius 52 and hole radius 36 inside a 180-pixel square.
    series->setPieSize(104.0 / 180);
    series->setHoleSize(72.0 / 180);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    auto* view = new MonthPie(chart, series, parent);
    // The view is the connection's context, so the handler goes away with it.
    QObject::connect(series, &QPieSeries::hovered, view, [](QPieSlice* slice, bool state) {
        if (state)
            QToolTip::showText(QCursor::pos(), slice->property("tooltip").toString());
        else
            QToolTip::hideText();
    });
    return view;
}

} // namespace vovavev
