/*
 * Declares the form screen for a single operation and the request that opens it. The request comes
 * from a route and decides the mode: an operationId means a change of that operation, otherwise
 * the screen records a new one, possibly from a copied source. The screen holds the entry in its
 * OperationFormModel and points to the widgets that show it, while a few flags track opening,
 * failure, saving and focus.
 */
#pragma once

#include "domain/operation.h"
#include "features/transactions/operation_form_model.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/screen_page.h"

#include <QPointer>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QComboBox;

namespace vovavev {

class AsyncStateView;
class ChoiceChip;
class ChoiceChips;
class PlacePicker;
class Providers;
class SegmentedSwitch;
class TextField;

// What the form's route asks for.
struct OperationFormRequest {
    std::optional<QString> operationId; // a change of that operation
    // A default-constructed request is an expense with all four optionals empty, which is a blank
    // new operation.
    QString type = QString(operation_type::expense);
    std::optional<QString> accountId;
    std::optional<QString> repeatId;
    std::optional<QString> day; // a real day handed over by a day header or a summary line

    static OperationFormRequest fromRoute(const RouteMatch& route);
    // Compares every field, and a field added later joins in by itself. An empty optional differs
    // from one that holds an empty string.
    bool operator==(const OperationFormRequest&) const = default;
};

// Records a new operation, changes a stored one, or records a copy of one ("repeat").
class OperationFormScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit OperationFormScreen(const ScreenArgs& args);

    // The reference points into the screen, so it is valid only while the screen lives, and it
    // shows later changes to the model.
    const OperationFormModel& model() const { return m_model; }
    bool isLoaded() const { return m_loaded; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* buildAmountBlock();
    QWidget* buildFundingBlock();
    QWidget* buildCategoryBlock();
    QWidget* buildDescriptionBlock();

    void startOpening();
    void dataChanged();
    void finishOpening();
    void rebuild();
    void rebuildCategories();
    void rebuildSuggestions();
    void chainTabOrder();
    void focusAmount();

    void save(bool another);
    void saved(bool another);
    void close();

    QString nowStamp() const;
    // Looks at operationId alone, so a request with just a repeatId counts as a new operation, not
    // as a change.
    bool isChange() const { return m_request.operationId.has_value(); }

    // Held by reference, as is the router, so both must outlive the screen.
    Providers& m_providers;
    AppRouter& m_router;
    OperationFormRequest m_request;
    FamilyWatcher<QString, QList<AccountBalance>>* m_accounts = nullptr;
    OperationFormModel m_model;
    std::optional<Operation> m_source; // the operation being changed or repeated
    // Kept apart from m_source, which is also empty at the start, so an empty m_source alone does
    // not tell whether a read has taken place.
    bool m_sourceRead = false;
    bool m_loaded = false;
    bool m_failed = false;
    bool m_saving = false;
    bool m_focusPending = true;

    // This and the widget pointers below start as null, so code that can run before the form is
    // built must not dereference them.
    AsyncStateView* m_state = nullptr;
    QWidget* m_form = nullptr;

    SegmentedSwitch* m_type = nullptr;
    QFrame* m_amountFrame = nullptr;
    QLineEdit* m_amount = nullptr;
    QLabel* m_amountSuffix = nullptr;
    QLabel* m_amountError = nullptr;
    ChoiceChip* m_funding = nullptr;
    PlacePicker* m_main = nullptr;
    PlacePicker* m_destination = nullptr;
    QWidget* m_fundingBlock = nullptr;
    PlacePicker* m_deposit = nullptr;
    SegmentedSwitch* m_cashless = nullptr;
    PlacePicker* m_side = nullptr;
    QWidget* m_cashBlock = nullptr;
    QLabel* m_cashBalance = nullptr;
    QLabel* m_cashAccountLabel = nullptr;
    QComboBox* m_cashAccount = nullptr;
    QLabel* m_cashError = nullptr;
    QWidget* m_categoryBlock = nullptr;
    QWidget* m_categoryList = nullptr;
    ChoiceChips* m_categories = nullptr;
    QLabel* m_categoryError = nullptr;
    QWidget* m_catalogHint = nullptr;
    QPushButton* m_openCatalog = nullptr;
    TextField* m_when = nullptr;
    TextField* m_description = nullptr;
    QLabel* m_descriptionCounter = nullptr;
    QWidget* m_suggestions = nullptr;
    // The list does not own its buttons: clearing it deletes none of them, and a deleted button
    // must also leave the list.
    QList<QPushButton*> m_suggestionButtons;
    QPushButton* m_save = nullptr;
    QPushButton* m_saveAnother = nullptr;

    QStringList m_shownCategoryIds;
    QStringList m_shownSuggestions;
};

} // namespace vovavev
