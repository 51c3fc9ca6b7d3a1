/*
 * Supplies the accessibility interface for buttons whose words sit in child labels. Qt asks
 * labelledButtons for an interface, and it answers with a LabelledButton for three widget classes.
 * That object reads the labels afresh on each text query, so it keeps no copy that could go stale.
 */
#include "shared/widgets/accessible_names.h"

#include "shared/widgets/cards.h"
#include "shared/widgets/color_dots.h"
#include "shared/widgets/tap_card.h"
#include "shared/widgets/tap_row.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocumentFragment>

namespace vovavev {

namespace {

// The shown texts of the labels inside, in the order they were made (which is reading order here).
QStringList labelTexts(const QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        // Visibility is judged relative to the widget, so labels still count while the whole card
        // is on a hidden page, but a label hidden inside it does not.
        if (!label->isVisibleTo(widget))
            continue;
        const QString text = Qt::mightBeRichText(label->text())
                                 ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                 : label->text();
        if (!text.trimmed().isEmpty())
            texts.append(text.simplified());
    }
    return texts;
}

class LabelledButton final : public QAccessibleWidget {
public:
    explicit LabelledButton(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        const QString own = QAccessibleWidget::text(kind);
        if (!own.isEmpty() || (kind != QAccessible::Name && kind != QAccessible::Description))
            return own;
        // Labels "Cash", "Main", "100" give the name "Cash" and the description "Main, 100";
        // without labels both are empty.
        const QStringList texts = labelTexts(widget());
        if (kind == QAccessible::Name)
            return texts.value(0);
        return texts.mid(1).join(QStringLiteral(", "));
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The cast is unchecked: a class added to labelledButtons must derive from
        // QAbstractButton.
        const auto* button = static_cast<const QAbstractButton*>(widget());
        state.pressed = button->isDown();
        if (button->isCheckable()) {
            state.checkable = true;
            state.checked = button->isChecked();
        }
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<QAbstractButton*>(widget())->click();
    }
};

QAccessibleInterface* labelledButtons(const QString&, QObject* object) {
    if (qobject_cast<TapCard*>(object) || qobject_cast<TapRow*>(object) || qobject_cast<ListLine*>(object))
        return new LabelledButton(static_cast<QWidget*>(object));
    // Null lets Qt go on to its other factories.
    return nullptr;
}

} // namespace

void installAccessibleNames() {
    QAccessible::installFactory(labelledButtons);
}

} // namespace vovavev
