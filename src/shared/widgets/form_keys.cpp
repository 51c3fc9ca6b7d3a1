/*
 * Two helpers that attach behaviour to a form's widgets through signal connections, each one tied
 * to the form or the counter so that it ends with that widget.
 */
#include "shared/widgets/form_keys.h"

#include "shared/widgets/text.h"

#include <QLineEdit>
#include <QShortcut>

namespace vovavev {

void addSaveShortcut(QWidget* form, std::function<void()> save) {
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), form);
        // Works while the focus is in the form or its children; the default window-wide context
        // would also save from elsewhere.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, form, save);
    }
}

QLabel* makeLengthCounter(QLineEdit* edit, int limit, QWidget* parent) {
    edit->setMaxLength(limit);
    QLabel* counter = makeText({}, TextStyle::bodySmall, parent);
    counter->setObjectName(edit->objectName() + QStringLiteral("-counter"));
    counter->setAlignment(Qt::AlignRight);
    setMuted(counter);
    const auto show = [edit, counter, limit] {
        counter->setText(QStringLiteral("%1/%2").arg(edit->text().size()).arg(limit));
    };
    // The counter is the context object, so the lambda no longer runs once the label is gone.
    QObject::connect(edit, &QLineEdit::textChanged, counter, show);
    show();
    return counter;
}

} // namespace vovavev
