#pragma once

#include "domain/analytics.h"

#include <QList>
#include <QWidget>

class QScrollArea;

namespace vovavev {

// One group of the bar chart: its label under the axis, its label in the tooltip and its two sums.
struct ChartBucket {
    QString axisLabel;
    QString title;
    MoneySum expenseMinor = 0;
    MoneySum incomeMinor = 0;
};

// The income and expense bars of a report, painted: Qt Charts draws neither 8-pixel bars with rounded
// corners nor a plot that scrolls sideways under a fixed value axis. The value axis stays at the left
// while the groups (48 pixels each at least) scroll; resting the pointer on a group shows its label and
// sums.
class AnalyticsBarChart final : public QWidget {
    Q_OBJECT
public:
    explicit AnalyticsBarChart(QWidget* parent = nullptr);

    void setBuckets(const QList<ChartBucket>& buckets, const QString& currency);

    // The tooltip text of the group at x (in the plot's own coordinates), or empty text.
    QString tooltipAt(int x) const;
    QWidget* plot() const { return m_plot; }
    QScrollArea* scroller() const { return m_scroll; }

    static constexpr int chartHeight = 220;
    static constexpr int axisWidth = 48;
    static constexpr int bucketWidth = 48;
    static constexpr int labelHeight = 28;

private:
    friend class AnalyticsPlot;
    friend class AnalyticsAxisLabels;

    // The y of a value inside the chart's height.
    double yOf(double value) const;
    int groupAt(int x) const;

    QList<ChartBucket> m_buckets;
    QString m_currency;
    AnalyticsAxis m_axis;
    qint64 m_top = 0;
    QWidget* m_axisLabels;
    QWidget* m_plot;
    QScrollArea* m_scroll;
};

// The six colours of the month's pie sections, by position.
QColor monthPieColor(qsizetype index);

// A ring of the month's categories with a sum above 0 (Qt Charts, a pie with a hole), 180 high; resting
// the pointer on a section shows its name, sum and share.
QWidget* makeMonthPie(const QList<CategoryAmount>& amounts, const QString& currency,
                      QWidget* parent = nullptr);

} // namespace vovavev
