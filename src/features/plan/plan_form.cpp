/*
 * Gathers the small steps the plan's forms have in common: reading the route, leaving the form,
 * and making fields with their limits.
 */
#include "features/plan/plan_form.h"

#include "core/calendar_date.h"
#include "core/clock.h"
#include "core/money.h"
#include "features/plan/plan_form_model.h"
#include "features/plan/plan_screen.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/money_field.h"
#include "shared/widgets/note_field.h"
#include "shared/widgets/text_field.h"

#include <QLineEdit>

namespace vovavev {

namespace {

constexpr int noteLimit = 200;

} // namespace

std::optional<QString> planFormId(const RouteMatch& route, QLatin1String pattern, const QString& name) {
    // On another route the parameter is not looked up; none, handed on to savePlanItem, means
    // insert instead of update.
    if (route.pattern != pattern)
        return std::nullopt;
    return route.parameter(name);
}

QString planFormDay(const RouteMatch& route, const Clock& clock) {
    return planRouteDay(route).value_or(todayIso(clock.now()));
}

void leavePlanForm(QWidget* form, AppRouter& router) {
    // canPop keeps a form that is the only page on its stack in place.
    if (router.currentPage() == form && router.canPop())
        router.pop();
}

TextField* makePlanTitleField(const QString& key, QWidget* parent) {
    auto* field = new TextField(QStringLiteral("Название"), key, parent);
    field->edit()->setMaxLength(kPlanTitleLimit);
    return field;
}

NoteField* makePlanNoteField(const QString& label, const QString& key, QWidget* parent) {
    return new NoteField(label, key, noteLimit, parent);
}

void showPaymentCurrency(MoneyField* field, const QString& currencyCode) {
    field->setCurrency(currencyCode);
    // The shared field shows the sign alone, which does not tell "$" of two currencies apart.
    const AppCurrency& currency = currencyByCode(currencyCode);
    // Written after setCurrency so that this suffix is the one that stays; a shared "$" of USD
    // becomes "$ USD".
    if (currencySignIsShared(currency.sign))
        setSuffix(field->edit(), currency.sign + u' ' + currency.code);
}

} // namespace vovavev
