#pragma once

#include <QDialog>
#include <QWidget>
#include <optional>

class QCalendarWidget;
class QLabel;
class QToolButton;

namespace vovavev {

class Clock;
class MaterialIconLabel;

// The day picker of a date field: a Russian calendar from 2000-01-01 to 2100-12-31, titled with the
// field's label. Opened with open(), never exec().
class CalendarDayPicker final : public QDialog {
    Q_OBJECT
public:
    CalendarDayPicker(const QString& title, const QDate& start, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return m_calendar; }
    QDate selectedDate() const;

private:
    void showSelected();

    QCalendarWidget* m_calendar;
    QLabel* m_selected;
};

// The date field of every form. It shows its day as dd.MM.yyyy (the shown text carries the key plus
// "-shown"), offers a clear button when clearable and set, and opens the day picker on a click anywhere
// on it (or Enter, Space, F4). Picking a day or clearing emits dayChanged.
class CalendarDayField final : public QWidget {
    Q_OBJECT
public:
    CalendarDayField(const QString& label, const QString& key, QWidget* parent = nullptr);

    std::optional<QString> value() const { return m_value; }
    // Sets the shown day without emitting dayChanged.
    void setValue(const std::optional<QString>& day);
    QString label() const { return m_labelText; }
    void setHintText(const QString& hint);
    // None or empty text clears the error; it is shown under the field on at most two lines.
    void setErrorText(const std::optional<QString>& error);
    void setClearable(bool clearable);
    void setDense(bool dense);
    // Where "today" comes from, for a picker opened on an empty field; the system clock when not set.
    void setClock(const Clock* clock) { m_clock = clock; }

    // Opens the picker (what a click does) and hands it back.
    CalendarDayPicker* openPicker();
    CalendarDayPicker* picker() const { return m_picker; }

signals:
    void dayChanged(const std::optional<QString>& day);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refresh();

    QString m_labelText;
    QString m_hint;
    std::optional<QString> m_value;
    bool m_clearable = false;
    const Clock* m_clock = nullptr;
    QLabel* m_label;
    QWidget* m_frame;
    QLabel* m_shown;
    QLabel* m_hintLabel;
    QToolButton* m_clear;
    MaterialIconLabel* m_calendarIcon;
    QLabel* m_error;
    CalendarDayPicker* m_picker = nullptr;
};

} // namespace vovavev
