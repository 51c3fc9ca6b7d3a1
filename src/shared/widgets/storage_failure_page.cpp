/*
 * Builds a fixed page from a storage failure: an icon, then the title, the file's path and the
 * advice, centred in one column. The texts are taken from the failure once, in the constructor, so
 * a different failure needs a new page.
 */
#include "shared/widgets/storage_failure_page.h"

#include "shared/widgets/material_icon.h"
#include "shared/widgets/text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vovavev {

StorageFailurePage::StorageFailurePage(const StorageFailure& failure, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("storage-failure"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 40, 24, 40);
    column->setSpacing(10);
    // This stretch of 1 and the closing one of 2 share the spare height, setting the block above
    // the middle: 300 px spare puts 100 above and 200 below.
    column->addStretch(1);
    column->addWidget(new MaterialIconLabel(QStringLiteral("error_outline"), 48, ColorRole::error), 0,
                      Qt::AlignHCenter);
    QLabel* title = makeText(failure.title(), TextStyle::titleMedium, this);
    title->setObjectName(QStringLiteral("storage-failure-title"));
    QLabel* path = makeText(failure.path, TextStyle::bodyMedium, this);
    path->setObjectName(QStringLiteral("storage-failure-path"));
    // The path is for copying into a file manager.
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel* advice = makeText(failure.advice(), TextStyle::bodyMedium, this);
    setMuted(advice);
    for (QLabel* label : {title, path, advice}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    column->addStretch(2);
}

} // namespace vovavev
