/*
 * Lets the user choose a day, in a calendar dialog opened from a field. The field keeps its day as
 * an optional ISO string, and refresh() derives everything visible from it, so each setter stores
 * its value and then calls refresh(). openPicker() creates the dialog on demand and takes over its
 * day on acceptance. The dialog deletes itself when closed, and the field then forgets its
 * pointer. dayChanged reports choices of the user, not calls to setValue().
 */
#include "shared/widgets/calendar_day_field.h"

#include "core/calendar_date.h"
#include "core/clock.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/text.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {
// Both ends can be chosen.
const QDate firstDay(2000, 1, 1);
const QDate lastDay(2100, 12, 31);
} // namespace

CalendarDayPicker::CalendarDayPicker(const QString& title, const QDate& start, QWidget* parent)
    : QDialog(parent), m_calendar(new QCalendarWidget(this)),
      m_selected(makeText({}, TextStyle::headlineSmall, this)) {
    setObjectName(QStringLiteral("calendar-day-picker"));
    setWindowTitle(title);
    // The dialog frees itself on closing; CalendarDayField watches destroyed to drop its pointer.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* heading = makeText(title, TextStyle::titleSmall, this);
    setMuted(heading);

    m_calendar->setObjectName(QStringLiteral("calendar-day-picker-calendar"));
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setMinimumDate(firstDay);
    m_calendar->setMaximumDate(lastDay);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    m_calendar->setGridVisible(false);
    // Comes after the limits, so a start outside them is moved to the nearest end: 1999-05-01
    // opens on 2000-01-01.
    m_calendar->setSelectedDate(start);
    m_calendar->setMinimumSize(360, 300);
    // Weekends in the ordinary text colour: red Saturdays read as errors in this theme.
    QTextCharFormat weekend;
    weekend.setForeground(palette().color(QPalette::Text));
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    QTextCharFormat header;
    header.setForeground(palette().color(QPalette::PlaceholderText));
    header.setBackground(Qt::transparent);
    m_calendar->setHeaderTextFormat(header);
    // These are the names QCalendarWidget gives its own arrow buttons. They are not part of its
    // documented interface, so a button that is not found simply keeps its standard icon.
    const QList<std::pair<const char*, const char*>> arrows = {{"qt_calendar_prevmonth", "chevron_left"},
                                                               {"qt_calendar_nextmonth", "chevron_right"}};
    for (const auto& [name, icon] : arrows) {
        if (auto* button = m_calendar->findChild<QToolButton*>(QLatin1String(name))) {
            button->setIcon(materialIcon(QLatin1String(icon), ColorRole::onSurfaceVariant));
            button->setIconSize(QSize(24, 24));
        }
    }

    // "Отмена" first, as in every dialog of the program (a button box would follow the platform's order).
    auto* cancel = makeButton(QStringLiteral("Отмена"), ButtonStyle::text, this);
    auto* ok = makeButton(QStringLiteral("ОК"), ButtonStyle::text, this);
    cancel->setObjectName(QStringLiteral("calendar-day-picker-cancel"));
    ok->setObjectName(QStringLiteral("calendar-day-picker-ok"));
    // Enter presses whichever of the two buttons has the focus, and OK when neither has it.
    cancel->setAutoDefault(true);
    ok->setAutoDefault(true);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Activating a day, by double click or Enter, accepts at once without the OK button.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &CalendarDayPicker::showSelected);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);
    column->addWidget(heading);
    column->addWidget(m_selected);
    column->addSpacing(8);
    column->addWidget(m_calendar, 1);
    column->addLayout(dialogButtonRow({cancel, ok}));
    // The start day was selected before the signal was connected, so its text has to be filled in
    // by hand.
    showSelected();
}

QDate CalendarDayPicker::selectedDate() const {
    return m_calendar->selectedDate();
}

// Writes the selected day above the calendar. Russian day names come in lower case, so the first
// letter is raised: 2024-03-05 gives "Вт, 5 марта 2024". The check for empty text guards the
// access to the first character.
void CalendarDayPicker::showSelected() {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QString text = russian.toString(m_calendar->selectedDate(), QStringLiteral("ddd, d MMMM yyyy"));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    m_selected->setText(text);
}

CalendarDayField::CalendarDayField(const QString& label, const QString& key, QWidget* parent)
    : QWidget(parent), m_labelText(label), m_label(makeText(label, TextStyle::titleSmall, this)),
      m_frame(new QFrame(this)), m_shown(new QLabel(m_frame)), m_hintLabel(new QLabel(m_frame)),
      m_clear(new QToolButton(m_frame)),
      m_calendarIcon(
          new MaterialIconLabel(QStringLiteral("calendar_today"), 24, ColorRole::onSurfaceVariant, m_frame)),
      m_error(makeErrorText({}, this)) {
    setObjectName(key);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_label->setVisible(!label.isEmpty());
    // Clicks on the label and the texts fall through, so that a press anywhere reaches
    // mousePressEvent() of the field.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_frame->setProperty("fieldFrame", true);
    // The frame must not be transparent itself: the attribute covers children too, and the clear
    // button could no longer be clicked. A press the frame does not handle goes on to the field
    // anyway.
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_shown->setObjectName(key + QStringLiteral("-shown"));
    m_shown->setTextFormat(Qt::PlainText);
    m_shown->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextStyle(m_shown, TextStyle::bodyLarge);
    m_hintLabel->setTextFormat(Qt::PlainText);
    m_hintLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextStyle(m_hintLabel, TextStyle::bodyLarge);
    setMuted(m_hintLabel);

    m_clear->setObjectName(key + QStringLiteral("-clear"));
    m_clear->setToolTip(QStringLiteral("Отмена"));
    m_clear->setAccessibleName(QStringLiteral("Очистить дату"));
    m_clear->setIcon(materialIcon(QStringLiteral("close"), ColorRole::onSurfaceVariant));
    m_clear->setIconSize(QSize(20, 20));
    // Clearing leaves the keyboard focus where it was.
    m_clear->setFocusPolicy(Qt::NoFocus);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // The value is emptied before the signal, so a listener that calls value() already sees
        // none.
        m_value.reset();
        refresh();
        emit dayChanged(std::nullopt);
    });

    auto* row = new QHBoxLayout(m_frame);
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(4);
    // The day and the hint share the same stretch because refresh() shows just one of them at a
    // time.
    row->addWidget(m_shown, 1);
    row->addWidget(m_hintLabel, 1);
    row->addWidget(m_clear);
    row->addWidget(m_calendarIcon);

    // Room for two lines and a little slack: a line spacing of 18 gives 40 px.
    m_error->setMaximumHeight(m_error->fontMetrics().lineSpacing() * 2 + 4);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_label);
    column->addWidget(m_frame);
    column->addWidget(m_error);
    setDense(false);
    refresh();
}

void CalendarDayField::setValue(const std::optional<QString>& day) {
    m_value = day;
    refresh();
}

void CalendarDayField::setHintText(const QString& hint) {
    m_hint = hint;
    refresh();
}

void CalendarDayField::setErrorText(const std::optional<QString>& error) {
    const QString text = error.value_or(QString());
    m_error->setText(text);
    // Hidden when empty, so a field without an error keeps no gap below it.
    m_error->setVisible(!text.isEmpty());
    setStyleProperty(m_frame, "hasError", !text.isEmpty());
}

void CalendarDayField::setClearable(bool clearable) {
    m_clearable = clearable;
    refresh();
}

void CalendarDayField::setDense(bool dense) {
    setStyleProperty(m_frame, "dense", dense);
    // The second number of each pair matches the margins set in the constructor, which ends with
    // setDense(false).
    m_frame->layout()->setContentsMargins(dense ? 10 : 14, dense ? 2 : 8, dense ? 6 : 10, dense ? 2 : 8);
    m_frame->setMinimumHeight(dense ? 40 : 54);
}

// Opens the picker on the field's day, or on today when the field is empty or dateFromIso yields
// no date. A picker that already exists is returned as it is, so repeated clicks do not stack
// dialogs. Cancelling changes nothing, since only accepted is handled.
CalendarDayPicker* CalendarDayField::openPicker() {
    if (m_picker)
        return m_picker;
    const std::optional<QDate> current = m_value ? dateFromIso(*m_value) : std::nullopt;
    const QDate today = m_clock ? m_clock->now().date() : QDate::currentDate();
    const QDate start = current ? *current : today;
    m_picker = new CalendarDayPicker(m_labelText, start, this);
    connect(m_picker, &QDialog::accepted, this, [this] {
        // The picker is still alive here: closing only schedules its deletion for the event loop.
        const QString day = isoDay(m_picker->selectedDate());
        m_value = day;
        refresh();
        emit dayChanged(day);
    });
    // Without this the next call would return a pointer to a deleted dialog.
    connect(m_picker, &QObject::destroyed, this, [this] { m_picker = nullptr; });
    // open() returns at once, so the caller gets the dialog while it is showing; the chosen day
    // arrives through accepted.
    m_picker->open();
    return m_picker;
}

void CalendarDayField::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    openPicker();
}

void CalendarDayField::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Enter and other chords belong to the form (saving it), not to the calendar.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_F4:
        openPicker();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CalendarDayField::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The field holds the focus but the frame draws it, so the state is passed on as a style
    // property.
    setStyleProperty(m_frame, "focused", true);
}

void CalendarDayField::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    setStyleProperty(m_frame, "focused", false);
}

// Brings the child widgets and the accessible texts in line with the stored value, hint and
// clearable flag. The clear button needs both a value and permission. A screen reader hears the
// label as the name, with "Дата" for an unlabelled field, and the day or the hint as the
// description.
void CalendarDayField::refresh() {
    const bool hasValue = m_value.has_value();
    m_shown->setText(hasValue ? formatCalendarDate(*m_value) : QString());
    m_shown->setVisible(hasValue);
    m_hintLabel->setText(m_hint);
    m_hintLabel->setVisible(!hasValue);
    m_clear->setVisible(m_clearable && hasValue);
    setAccessibleName(m_labelText.isEmpty() ? QStringLiteral("Дата") : m_labelText);
    setAccessibleDescription(hasValue ? m_shown->text() : m_hint);
}

} // namespace vovavev
