#pragma once

#include "data/database_provider.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/snack_bar.h"
#include "state/when_finished.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace vovavev {

class AppRouter;
class Clock;
class MoneyField;
class NoteField;
class TextField;
struct RouteMatch;

// What the task and payment forms share besides their schedule.

// The id a form edits: the route's parameter `name` when the route is `pattern`; none on the route that
// makes a new item.
std::optional<QString> planFormId(const RouteMatch& route, QLatin1String pattern, const QString& name);

// The day a form starts from: the route's `day` when it names a real day, else today.
QString planFormDay(const RouteMatch& route, const Clock& clock);

// Takes the form off its stack, but only while it is the page shown: a late answer must not close
// another page.
void leavePlanForm(QWidget* form, AppRouter& router);

// Reads the item a form edits (find(id) of its repository) and hands it to `fill`; when it is gone
// meanwhile, the snack bar says `gone` and the form leaves. A failed read goes to `failed`.
template <typename Repository, typename Fill, typename Failed>
void readPlanItem(QWidget* form, AppRouter& router, Providers& providers,
                  ValueProvider<Repository>& repository, const QString& id, const QString& gone, Fill fill,
                  Failed failed) {
    whenFinished(
        providers.onDatabase(repository, [id](Repository& items) { return items.find(id); }), form,
        [form, &router, gone, fill = std::move(fill)](const auto& item) {
            if (!item) {
                showSnackBar(form, gone);
                leavePlanForm(form, router);
                return;
            }
            fill(*item);
        },
        std::move(failed));
}

// Stores the form's values: update(id, values) when it edits an item, else insert(values); then the plan
// reads again and the form leaves. A refusal shows `failure` in the snack bar (unless empty) and goes to
// `failed`.
template <typename Repository, typename Values, typename Failed>
void savePlanItem(QWidget* form, AppRouter& router, Providers& providers,
                  ValueProvider<Repository>& repository, const std::optional<QString>& id,
                  const Values& values, const QString& failure, Failed failed) {
    writeOnDatabase(
        form, providers, repository,
        [id, values](Repository& items) {
            if (id)
                items.update(*id, values);
            else
                items.insert(values);
        },
        {WriteGroup::plan, failure}, [form, &router] { leavePlanForm(form, router); }, std::move(failed));
}

// "Название": at most 80 characters (PlanTitle checks it and says what is missing).
TextField* makePlanTitleField(const QString& key, QWidget* parent);
// The task's "Пояснение" or the payment's "Комментарий": at most 200 characters.
NoteField* makePlanNoteField(const QString& label, const QString& key, QWidget* parent);

// Shows the currency in a payment's amount field: its sign, with its code when several currencies share
// the sign.
void showPaymentCurrency(MoneyField* field, const QString& currencyCode);

} // namespace vovavev
