/*
 * Builds the controls for a schedule and ties them to a PlanScheduleModel held by the form. A
 * choice takes one path: the control's signal writes the new value into the model, then
 * changedByUser() redraws the controls from the model and emits changed(). Because refresh() takes
 * what it shows from the model alone, a form that alters the model directly must call it to bring
 * the controls up to date. The current day is read from the clock when a choice needs it and isn't
 * kept.
 */
#include "features/plan/schedule_editor.h"

#include "core/calendar_date.h"
#include "core/clock.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/chips.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/text.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// Monday comes first, so weekday 1 to 7 is found at index weekday - 1: 7 gives entry 6, Sunday.
const QStringList weekdayNames{QStringLiteral("Понедельник"), QStringLiteral("Вторник"),
                               QStringLiteral("Среда"),       QStringLiteral("Четверг"),
                               QStringLiteral("Пятница"),     QStringLiteral("Суббота"),
                               QStringLiteral("Воскресенье")};

} // namespace

ScheduleEditor::ScheduleEditor(const QString& prefix, const Clock& clock, PlanScheduleModel& model,
                               QWidget* parent)
    : QWidget(parent), m_clock(clock), m_model(model) {
    using When = PlanScheduleModel::When;
    using Repeat = PlanScheduleModel::Repeat;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    column->addWidget(makeText(QStringLiteral("Когда"), TextStyle::titleMedium, this));
    m_whenChips = new ChoiceChips(this);
    m_whenChips->setObjectName(prefix + QStringLiteral("-when"));
    m_whenChips->addChip(prefix + QStringLiteral("-when-today"), QStringLiteral("Сегодня"),
                         static_cast<int>(When::today));
    m_whenChips->addChip(prefix + QStringLiteral("-when-tomorrow"), QStringLiteral("Завтра"),
                         static_cast<int>(When::tomorrow));
    m_whenChips->addChip(prefix + QStringLiteral("-when-date"), QStringLiteral("Дата"),
                         static_cast<int>(When::date));
    // Chips carry the enum as an int, since the selection travels as a QVariant, and the cast here
    // turns it back.
    connect(m_whenChips, &ChoiceChips::selectionChanged, this, [this](const QVariant& value) {
        m_model.chooseWhen(static_cast<When>(value.toInt()), today());
        changedByUser();
    });
    column->addWidget(m_whenChips);
    m_dateField = new CalendarDayField(QStringLiteral("Дата"), prefix + QStringLiteral("-date"), this);
    m_dateField->setClock(&m_clock);
    connect(m_dateField, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        // An empty day doesn't reach the model; the refresh that follows puts the model's date
        // back into the field.
        if (day)
            m_model.setDate(*day);
        changedByUser();
    });
    column->addWidget(m_dateField);

    m_repeatSwitch = new QCheckBox(QStringLiteral("Повторять"), this);
    m_repeatSwitch->setObjectName(prefix + QStringLiteral("-repeat"));
    // Unlike toggled, clicked isn't emitted by setChecked(), so refresh() can set the box without
    // running this again.
    connect(m_repeatSwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setRepeating(on);
        changedByUser();
    });
    column->addWidget(m_repeatSwitch, 0, Qt::AlignLeft);

    // Under the switch, shown only while repeating: the frequency, then its weekdays or its month day.
    m_frequency = new ChoiceChips(this);
    m_frequency->setObjectName(prefix + QStringLiteral("-frequency"));
    m_frequency->addChip(prefix + QStringLiteral("-frequency-daily"), QStringLiteral("Каждый день"),
                         static_cast<int>(Repeat::daily));
    m_frequency->addChip(prefix + QStringLiteral("-frequency-weekly"), QStringLiteral("По дням недели"),
                         static_cast<int>(Repeat::weekly));
    m_frequency->addChip(prefix + QStringLiteral("-frequency-monthly"), QStringLiteral("Каждый месяц"),
                         static_cast<int>(Repeat::monthly));
    connect(m_frequency, &ChoiceChips::selectionChanged, this, [this](const QVariant& value) {
        m_model.chooseRepeat(static_cast<Repeat>(value.toInt()));
        changedByUser();
    });
    column->addWidget(m_frequency);

    m_weekdayRow = new QWidget(this);
    new FlowLayout(m_weekdayRow, 8);
    for (int weekday = 1; weekday <= 7; ++weekday) {
        auto* chip = new ChoiceChip(weekdayNames[weekday - 1], m_weekdayRow);
        chip->setObjectName(prefix + QStringLiteral("-weekday-") + QString::number(weekday));
        m_weekdayRow->layout()->addWidget(chip);
        // The weekday is captured by value because the loop variable is gone by the time the chip
        // is clicked.
        connect(chip, &QAbstractButton::clicked, this, [this, weekday](bool on) {
            m_model.setWeekday(weekday, on);
            changedByUser();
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
    // Numbered days stop at 28, the last one that every month has; the end of a longer month is
    // reached through the extra item, whose data is 0.
    for (int day = 1; day <= 28; ++day)
        m_monthDayMenu->menu()->addItem(QString::number(day), day);
    m_monthDayMenu->menu()->addItem(QStringLiteral("Последний день месяца"), 0);
    // Takes the item's data, not its row: row 0 holds day 1 and row 28 holds 0. The activated
    // signal comes only from the user, so setCurrentIndex() in refresh() doesn't lead back here.
    connect(m_monthDayMenu->menu(), &QComboBox::activated, this, [this](int index) {
        m_model.chooseMonthDay(m_monthDayMenu->menu()->itemData(index).toInt());
        changedByUser();
    });
    column->addWidget(m_monthDayMenu);

    m_endField =
        new CalendarDayField(QStringLiteral("Дата окончания"), prefix + QStringLiteral("-end"), this);
    m_endField->setClearable(true);
    m_endField->setClock(&m_clock);
    // Here an empty day is a real choice and goes to the model as it is, unlike in the start date
    // field.
    connect(m_endField, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        m_model.setEnd(day);
        changedByUser();
    });
    column->addWidget(m_endField);

    refresh();
}

QString ScheduleEditor::today() const {
    return todayIso(m_clock.now());
}

// Call it after the model has been changed. The redraw comes before the signal, so whoever handles
// changed() finds the controls in step with the model.
void ScheduleEditor::changedByUser() {
    refresh();
    emit changed();
}

// Disabling the weekday row also disables the chips inside it, so they needn't be listed. The
// casts give the braced list a single element type.
void ScheduleEditor::setSaving(bool saving) {
    for (QWidget* widget :
         {static_cast<QWidget*>(m_whenChips), static_cast<QWidget*>(m_dateField),
          static_cast<QWidget*>(m_repeatSwitch), static_cast<QWidget*>(m_frequency), m_weekdayRow,
          static_cast<QWidget*>(m_monthDayMenu), static_cast<QWidget*>(m_endField)})
        widget->setEnabled(!saving);
}

void ScheduleEditor::refresh() {
    using Repeat = PlanScheduleModel::Repeat;
    const bool repeating = m_model.repeat != Repeat::off;
    m_whenChips->setSelection(static_cast<int>(m_model.when));
    m_dateField->setVisible(m_model.when == PlanScheduleModel::When::date);
    m_dateField->setValue(m_model.date);
    m_repeatSwitch->setChecked(repeating);
    m_frequency->setVisible(repeating);
    // Repeat::off has no chip, so an empty QVariant is passed in place of a value.
    m_frequency->setSelection(repeating ? QVariant(static_cast<int>(m_model.repeat)) : QVariant());
    m_weekdayRow->setVisible(m_model.repeat == Repeat::weekly);
    m_weekdayError->setVisible(m_model.weekdayError().has_value());
    for (int weekday = 1; weekday <= 7; ++weekday)
        m_weekdayChips[weekday - 1]->setChecked(m_model.weekdays.contains(weekday));
    m_monthDayMenu->setVisible(m_model.repeat == Repeat::monthly);
    // findData() turns the month day into its row: 15 into row 14, 0 into row 28. A day that isn't
    // in the list gives -1, which leaves the menu with nothing selected.
    m_monthDayMenu->menu()->setCurrentIndex(m_monthDayMenu->menu()->findData(m_model.monthDay));
    m_endField->setValue(m_model.end);
    m_endField->setErrorText(m_model.endError());
}

} // namespace vovavev
