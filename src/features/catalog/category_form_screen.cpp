/*
 * Runs the form that makes a new category or edits the one whose id is in the route. The
 * constructor builds the fields and then calls load(), which opens the empty form at once or fills
 * it from the database first. m_loaded, m_busy and the trimmed name together decide whether saving
 * is allowed: refreshSave() shows the answer on the button and save() checks it again. save()
 * copies the fields, writes them in one database job and then leaves, or keeps the form open if
 * the write fails.
 */
#include "features/catalog/category_form_screen.h"

#include "data/database_provider.h"
#include "domain/account.h"
#include "domain/category.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/chips.h"
#include "shared/widgets/color_dots.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "shared/widgets/typed_line_edit.h"
#include "state/when_finished.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

// The comparison is case sensitive, so "Income" also gives expense.
QString CategoryFormScreen::kindFromQuery(const QString& kind) {
    return kind == category_kind::income ? QString(category_kind::income) : QString(category_kind::expense);
}

namespace {

// The pattern is checked before the parameter is read, so a route whose pattern does not end in
// ":id" gives no id and the form makes a new category.
std::optional<QString> categoryIdOf(const RouteMatch& route) {
    if (!route.pattern.endsWith(QLatin1String(":id")))
        return std::nullopt;
    return route.parameter(QStringLiteral("id"));
}

} // namespace

// The id is worked out twice because the base class, which needs the title, is built before
// m_categoryId. m_form must stay declared before the field members, since they take it as their
// parent.
CategoryFormScreen::CategoryFormScreen(const ScreenArgs& args)
    : ScreenPage(categoryIdOf(args.route) ? QStringLiteral("Категория") : QStringLiteral("Новая категория")),
      m_providers(args.providers), m_router(args.router), m_categoryId(categoryIdOf(args.route)),
      m_kind(kindFromQuery(args.route.queryValue(QStringLiteral("kind")).value_or(QString()))),
      m_form(new QWidget(bodyWidget())), m_state(new AsyncStateView(m_form, bodyWidget())),
      m_name(new TextField(QStringLiteral("Название"), QStringLiteral("category-name"), m_form)),
      m_colors(new ColorDots(QStringLiteral("category-color-"), m_form)), m_icons(new ChoiceChips(m_form)),
      m_save(makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, m_form)) {
    watchEdits(this);
    body()->addWidget(m_state);
    // A stretch at the end lets the column take the full height, so wrapping rows get what they need.
    body()->addStretch(1);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    attachSentenceCapitalization(m_name->edit());
    connect(m_name->edit(), &QLineEdit::textChanged, this, &CategoryFormScreen::refreshSave);
    // textEdited comes only from the user's typing, while textChanged also follows setText() in
    // load(). A new form therefore shows no error for its empty name until the user has typed
    // something.
    connect(m_name->edit(), &QLineEdit::textEdited, this, [this] {
        m_nameTouched = true;
        refreshSave();
    });
    connect(m_name->edit(), &QLineEdit::returnPressed, this, &CategoryFormScreen::save);
    column->addWidget(m_name);
    // The limit of 40 shown here is the one refreshSave() and save() test, so the three must
    // change together.
    column->addWidget(makeLengthCounter(m_name->edit(), 40, m_form));

    column->addSpacing(12);
    column->addWidget(makeText(QStringLiteral("Цвет"), TextStyle::titleSmall, m_form));
    column->addWidget(m_colors);

    column->addSpacing(12);
    column->addWidget(makeText(QStringLiteral("Иконка"), TextStyle::titleSmall, m_form));
    for (const QString& key : categoryIconKeys()) {
        ChoiceChip* chip =
            m_icons->addChip(QStringLiteral("category-icon-") + key, categoryIconName(key), key);
        chip->setIcon(materialIcon(categoryIconOf(key), ColorRole::onSurfaceVariant));
        // The chip shows a tick while chosen; the picture comes back when it is not.
        connect(chip, &QAbstractButton::toggled, chip, [chip, key](bool checked) {
            if (!checked)
                chip->setIcon(materialIcon(categoryIconOf(key), ColorRole::onSurfaceVariant));
        });
    }
    column->addWidget(m_icons);

    m_save->setObjectName(QStringLiteral("category-save"));
    connect(m_save, &QPushButton::clicked, this, &CategoryFormScreen::save);
    addSaveShortcut(this, [this] { save(); });
    column->addSpacing(20);
    column->addWidget(m_save, 0, Qt::AlignLeft);

    // These are the starting choices of a new category, and the same keys stand in for stored ones
    // that are not on offer.
    m_colors->setColor(QStringLiteral("green"));
    m_icons->setSelection(QStringLiteral("tag"));
    load();
}

void CategoryFormScreen::load() {
    if (!m_categoryId) {
        m_loaded = true;
        m_state->showContent();
        setFirstFocus(m_name->edit());
        refreshSave();
        return;
    }
    // m_loaded is still false here, so this turns the button off until the category has arrived.
    refreshSave();
    const QString id = *m_categoryId;
    whenFinished(
        m_providers.onDatabase(m_providers.categoriesRepositoryProvider,
                               [id](CategoriesRepository& categories) { return categories.find(id); }),
        this,
        [this](const std::optional<Category>& category) {
            if (!category) {
                showSnackBar(this, QStringLiteral("Категория уже удалена"));
                leave();
                return;
            }
            // The stored kind replaces the one taken from the query, which means nothing for an
            // existing category.
            m_kind = category->kind;
            m_name->setText(category->name);
            // A stored colour outside the offered keys is shown as green, and a later save writes
            // green in its place. The icon below falls back to "tag" in the same way.
            m_colors->setColor(accountColorKeys().contains(category->color) ? category->color
                                                                            : QStringLiteral("green"));
            m_icons->setSelection(categoryIconKeys().contains(category->iconKey) ? category->iconKey
                                                                                 : QStringLiteral("tag"));
            m_loaded = true;
            m_state->showContent();
            setFirstFocus(m_name->edit());
            // setText() above already ran refreshSave(), but with m_loaded still false, so the
            // button needs this second call to become enabled.
            refreshSave();
        },
        [this](const std::exception_ptr&) {
            showSnackBar(this, QStringLiteral("Не удалось открыть категорию"));
            leave();
        });
}

void CategoryFormScreen::refreshSave() {
    const QString name = m_name->text().trimmed();
    m_name->setErrorText(m_nameTouched && name.isEmpty() ? QStringLiteral("Укажите название") : QString());
    // The length is that of the trimmed name in UTF-16 units: 40 letters pass, 41 do not, and an
    // emoji outside the basic plane counts as two.
    m_save->setEnabled(m_loaded && !m_busy && !name.isEmpty() && name.size() <= 40);
}

void CategoryFormScreen::save() {
    const QString name = m_name->text().trimmed();
    // Return and the save shortcut get here without the button, so its disabled state alone would
    // not stop a second or an invalid save.
    if (!m_loaded || m_busy || name.isEmpty() || name.size() > 40)
        return;
    const QString color = m_colors->color();
    const QString icon =
        m_icons->selection().toString().isEmpty() ? QStringLiteral("tag") : m_icons->selection().toString();
    const QString kind = m_kind;
    const std::optional<QString> id = m_categoryId;
    m_busy = true;
    refreshSave();
    writeOnDatabase(
        this, m_providers, m_providers.categoriesRepositoryProvider,
        [=](CategoriesRepository& categories) {
            if (id) {
                // The check and the update belong to one job; false reports that the category has
                // gone, and nothing is written. The update passes no kind, so editing cannot move
                // a category between expense and income.
                if (!categories.find(*id))
                    return false;
                categories.update(color, icon, *id, name);
                return true;
            }
            categories.insert({color, icon, kind, name, categories.nextSortOrder(kind)});
            return true;
        },
        {WriteGroup::categories, QStringLiteral("Не удалось сохранить категорию")},
        [this](bool saved) {
            m_busy = false;
            if (!saved)
                showSnackBar(this, QStringLiteral("Категория уже удалена"));
            leave();
        },
        [this](const std::exception_ptr&) {
            // The form stays open with its values, and the button works again for another try.
            m_busy = false;
            refreshSave();
        });
}

void CategoryFormScreen::leave() {
    // Only while the form is what the user sees: a late answer must not close another section's page.
    if (m_router.currentPage() == this)
        m_router.pop();
}

} // namespace vovavev
