#include "features/plan/plan_form.h"

#include "core/calendar_date.h"
#include "core/clock.h"
#include "core/money.h"
#include "features/plan/plan_screen.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/money_field.h"
#include "shared/widgets/note_field.h"
#include "shared/widgets/text_field.h"

#include <QLineEdit>

namespace vovavev {

namespace {

constexpr int titleLimit = 80;
constexpr int noteLimit = 200;

} // namespace

std::optional<QString> planFormId(const RouteMatch& route, QLatin1String pattern, const QString& name) {
    if (route.pattern != pattern)
        return std::nullopt;
    return route.parameter(name);
}

QString planFormDay(const RouteMatch& route, const Clock& clock) {
    return planRouteDay(route).value_or(todayIso(clock.now()));
}

void leavePlanForm(QWidget* form, AppRouter& router) {
    if (router.currentPage() == form && router.canPop())
        router.pop();
}

TextField* makePlanTitleField(const QString& key, QWidget* parent) {
    auto* field = new TextField(QStringLiteral("Название"), key, parent);
    field->edit()->setMaxLength(titleLimit);
    QObject::connect(field->edit(), &QLineEdit::textChanged, field, [field] {
        if (!field->text().trimmed().isEmpty())
            field->setErrorText({});
    });
    return field;
}

NoteField* makePlanNoteField(const QString& label, const QString& key, QWidget* parent) {
    return new NoteField(label, key, noteLimit, parent);
}

std::optional<QString> checkedPlanTitle(TextField* field, const QString& missing) {
    const QString title = field->text().trimmed();
    // Longer titles cannot be typed; the check stands for a pasted or loaded one.
    if (title.isEmpty() || title.size() > titleLimit) {
        field->setErrorText(missing);
        return std::nullopt;
    }
    return title;
}

void showPaymentCurrency(MoneyField* field, const QString& currencyCode) {
    field->setCurrency(currencyCode);
    // The shared field shows the sign alone, which does not tell "$" of two currencies apart.
    const AppCurrency& currency = currencyByCode(currencyCode);
    if (currencySignIsShared(currency.sign))
        setSuffix(field->edit(), currency.sign + u' ' + currency.code);
}

std::optional<qint64> checkedPaymentAmount(MoneyField* field) {
    if (moneyTextTooLarge(field->text().trimmed())) {
        field->setErrorText(kAmountTooLargeMessage);
        return std::nullopt;
    }
    const std::optional<qint64> amount = field->amount();
    if (!amount || *amount < 1) {
        field->setErrorText(QStringLiteral("Укажите сумму больше нуля"));
        return std::nullopt;
    }
    return amount;
}

} // namespace vovavev
