#include "features/plan/schedule_editor.h"

#include "core/calendar_date.h"
#include "core/clock.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/chips.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/text.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QVBoxLayout>

namespace vovavev {

namespace {

const QStringList weekdayNames{QStringLiteral("Понедельник"), QStringLiteral("Вторник"),
                               QStringLiteral("Среда"),       QStringLiteral("Четверг"),
                               QStringLiteral("Пятница"),     QStringLiteral("Суббота"),
                               QStringLiteral("Воскресенье")};

} // namespace

ScheduleEditor::ScheduleEditor(const QString& prefix, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_prefix(prefix), m_clock(clock) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    column->addWidget(makeText(QStringLiteral("Когда"), TextStyle::titleMedium, this));
    m_whenChips = new ChoiceChips(this);
    m_whenChips->setObjectName(prefix + QStringLiteral("-when"));
    m_whenChips->addChip(prefix + QStringLiteral("-when-today"), QStringLiteral("Сегодня"), int(When::today));
    m_whenChips->addChip(prefix + QStringLiteral("-when-tomorrow"), QStringLiteral("Завтра"),
                         int(When::tomorrow));
    m_whenChips->addChip(prefix + QStringLiteral("-when-date"), QStringLiteral("Дата"), int(When::date));
    connect(m_whenChips, &ChoiceChips::selectionChanged, this, [this](const QVariant& value) {
        m_when = When(value.toInt());
        if (m_when == When::date && m_date.isEmpty())
            m_date = today();
        showState();
        emit changed();
    });
    column->addWidget(m_whenChips);
    m_dateField = new CalendarDayField(QStringLiteral("Дата"), prefix + QStringLiteral("-date"), this);
    m_dateField->setClock(&m_clock);
    connect(m_dateField, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        if (day)
            m_date = *day;
        showState();
        emit changed();
    });
    column->addWidget(m_dateField);

    m_repeatSwitch = new QCheckBox(QStringLiteral("Повторять"), this);
    m_repeatSwitch->setObjectName(prefix + QStringLiteral("-repeat"));
    connect(m_repeatSwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_repeat = on ? Repeat::daily : Repeat::off;
        setWeekdayError(false);
        showState();
        emit changed();
    });
    column->addWidget(m_repeatSwitch, 0, Qt::AlignLeft);

    // Under the switch, shown only while repeating: the frequency, then its weekdays or its month day.
    m_frequency = new ChoiceChips(this);
    m_frequency->setObjectName(prefix + QStringLiteral("-frequency"));
    m_frequency->addChip(prefix + QStringLiteral("-frequency-daily"), QStringLiteral("Каждый день"),
                         int(Repeat::daily));
    m_frequency->addChip(prefix + QStringLiteral("-frequency-weekly"), QStringLiteral("По дням недели"),
                         int(Repeat::weekly));
    m_frequency->addChip(prefix + QStringLiteral("-frequency-monthly"), QStringLiteral("Каждый месяц"),
                         int(Repeat::monthly));
    connect(m_frequency, &ChoiceChips::selectionChanged, this, [this](const QVariant& value) {
        m_repeat = Repeat(value.toInt());
        setWeekdayError(false);
        showState();
        emit changed();
    });
    column->addWidget(m_frequency);

    m_weekdayRow = new QWidget(this);
    new FlowLayout(m_weekdayRow, 8);
    for (int weekday = 1; weekday <= 7; ++weekday) {
        auto* chip = new ChoiceChip(weekdayNames[weekday - 1], m_weekdayRow);
        chip->setObjectName(prefix + QStringLiteral("-weekday-") + QString::number(weekday));
        m_weekdayRow->layout()->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, weekday](bool on) {
            if (on)
                m_weekdays.insert(weekday);
            else
                m_weekdays.remove(weekday);
            setWeekdayError(false);
            showState();
            emit changed();
        });
        m_weekdayChips.append(chip);
    }
    column->addWidget(m_weekdayRow);
    m_weekdayError = makeErrorText(QStringLiteral("Выберите хотя бы один день недели"), this);
    m_weekdayError->setObjectName(prefix + QStringLiteral("-weekday-error"));
    m_weekdayError->hide();
    column->addWidget(m_weekdayError);

    m_monthDayMenu =
        new LabelledMenu(QStringLiteral("День месяца"), prefix + QStringLiteral("-month-day"), this);
    for (int day = 1; day <= 28; ++day)
        m_monthDayMenu->menu()->addItem(QString::number(day), day);
    m_monthDayMenu->menu()->addItem(QStringLiteral("Последний день месяца"), 0);
    connect(m_monthDayMenu->menu(), &QComboBox::activated, this, [this](int index) {
        m_monthDay = m_monthDayMenu->menu()->itemData(index).toInt();
        emit changed();
    });
    column->addWidget(m_monthDayMenu);

    m_endField =
        new CalendarDayField(QStringLiteral("Дата окончания"), prefix + QStringLiteral("-end"), this);
    m_endField->setClearable(true);
    m_endField->setClock(&m_clock);
    connect(m_endField, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        m_end = day;
        setEndError(false);
        emit changed();
    });
    column->addWidget(m_endField);

    start(today());
}

QString ScheduleEditor::today() const {
    return todayIso(m_clock.now());
}

void ScheduleEditor::setWhenFromDay(const QString& day) {
    const QString now = today();
    m_date = day;
    m_when = day == now ? When::today : day == shiftCalendarDay(now, 1) ? When::tomorrow : When::date;
}

void ScheduleEditor::start(const QString& day) {
    setWhenFromDay(day);
    const QDate date = dateFromIso(day).value_or(QDate::currentDate());
    m_monthDay = date.day() <= 28 ? date.day() : 0;
    m_weekdays = {date.dayOfWeek()};
    showState();
}

void ScheduleEditor::load(const PlanSchedule& schedule) {
    setWhenFromDay(schedule.startOn);
    m_end = schedule.endOn;
    m_repeat = schedule.schedule == plan_schedule::daily     ? Repeat::daily
               : schedule.schedule == plan_schedule::weekly  ? Repeat::weekly
               : schedule.schedule == plan_schedule::monthly ? Repeat::monthly
                                                             : Repeat::off;
    if (m_repeat == Repeat::weekly)
        m_weekdays = schedule.weekdays;
    if (m_repeat == Repeat::monthly)
        m_monthDay = schedule.lastDayOfMonth ? 0 : schedule.dayOfMonth.value_or(1);
    showState();
}

QString ScheduleEditor::startDay() const {
    switch (m_when) {
    case When::today:
        return today();
    case When::tomorrow:
        return shiftCalendarDay(today(), 1);
    case When::date:
        break;
    }
    return m_date;
}

PlanSchedule ScheduleEditor::schedule() const {
    PlanSchedule result;
    result.startOn = startDay();
    result.endOn = m_end;
    switch (m_repeat) {
    case Repeat::off:
        result.schedule = plan_schedule::once;
        break;
    case Repeat::daily:
        result.schedule = plan_schedule::daily;
        break;
    case Repeat::weekly:
        result.schedule = plan_schedule::weekly;
        result.weekdays = m_weekdays;
        break;
    case Repeat::monthly:
        result.schedule = plan_schedule::monthly;
        if (m_monthDay == 0)
            result.lastDayOfMonth = true;
        else
            result.dayOfMonth = m_monthDay;
        break;
    }
    return result;
}

bool ScheduleEditor::check() {
    // The same rules the repositories apply; the start and the shape are the editor's own choices.
    const std::optional<QString> refusal = planScheduleRefusal(schedule());
    setWeekdayError(refusal == QLatin1String("weekdays"));
    setEndError(refusal == QLatin1String("endOn"));
    return !refusal;
}

void ScheduleEditor::clearErrors() {
    setWeekdayError(false);
    setEndError(false);
}

void ScheduleEditor::setWeekdayError(bool shown) {
    m_weekdayError->setVisible(shown && m_repeat == Repeat::weekly);
}

void ScheduleEditor::setEndError(bool shown) {
    m_endField->setErrorText(shown ? std::optional(QStringLiteral("Дата окончания раньше даты начала"))
                                   : std::nullopt);
}

void ScheduleEditor::setSaving(bool saving) {
    for (QWidget* widget :
         {static_cast<QWidget*>(m_whenChips), static_cast<QWidget*>(m_dateField),
          static_cast<QWidget*>(m_repeatSwitch), static_cast<QWidget*>(m_frequency), m_weekdayRow,
          static_cast<QWidget*>(m_monthDayMenu), static_cast<QWidget*>(m_endField)})
        widget->setEnabled(!saving);
}

void ScheduleEditor::showState() {
    m_whenChips->setSelection(int(m_when));
    m_dateField->setVisible(m_when == When::date);
    m_dateField->setValue(m_date);
    m_repeatSwitch->setChecked(m_repeat != Repeat::off);
    m_frequency->setVisible(m_repeat != Repeat::off);
    m_frequency->setSelection(m_repeat == Repeat::off ? QVariant() : QVariant(int(m_repeat)));
    m_weekdayRow->setVisible(m_repeat == Repeat::weekly);
    if (m_repeat != Repeat::weekly)
        m_weekdayError->hide();
    for (int weekday = 1; weekday <= 7; ++weekday)
        m_weekdayChips[weekday - 1]->setChecked(m_weekdays.contains(weekday));
    m_monthDayMenu->setVisible(m_repeat == Repeat::monthly);
    m_monthDayMenu->menu()->setCurrentIndex(m_monthDayMenu->menu()->findData(m_monthDay));
    m_endField->setValue(m_end);
}

} // namespace vovavev
