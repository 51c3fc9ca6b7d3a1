#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

namespace vovavev {

class OneTabStop;

// One segment of a SegmentedSwitch; the switch paints the frame, the segment its text.
class SwitchSegment final : public QAbstractButton {
    Q_OBJECT
public:
    SwitchSegment(const QString& text, QString value, QWidget* parent = nullptr);

    const QString& value() const { return m_value; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_value;
};

// A row of two or three segments of which exactly one is chosen ("Расход" / "Доход" / "Перевод"), one
// Tab stop with the arrow keys moving between the segments and Space or Enter choosing.
// Drawn from the current colour scheme, so it follows theme changes without a style sheet. Each segment
// carries the caller's key:
//
//     auto* type = new SegmentedSwitch(this);
//     type->addSegment("operation-type-expense", "Расход", "expense");
//     type->addSegment("operation-type-income", "Доход", "income");
//     type->setValue("expense");
//     connect(type, &SegmentedSwitch::chosen, this, [this](const QString& value) { ... });
class SegmentedSwitch final : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedSwitch(QWidget* parent = nullptr);

    SwitchSegment* addSegment(const QString& key, const QString& text, const QString& value);
    // Shows `value` as chosen without emitting chosen().
    void setValue(const QString& value);
    QString value() const;
    QList<SwitchSegment*> segments() const { return m_segments; }

signals:
    // The user chose a segment other than the chosen one.
    void chosen(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<SwitchSegment*> m_segments;
    OneTabStop* m_tabStop;
};

} // namespace vovavev
