/*
 * Supplies small Qt building blocks for forms and lists: painted colour circles, a row for
 * choosing a colour, a suffix inside a line edit, a menu button and dialogs that don't block the
 * caller. In the colour row a click passes through setColor, which checks the matching dot and
 * unchecks the others, before the key is signalled. A suffix has to be attached before it can be
 * changed, since the change looks up the attached child objects by name. Widgets are created under
 * the parent the caller passes, which then owns them.
 */
#include "features/accounts/account_widgets.h"

#include "domain/account.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/text.h"
#include "shared/widgets/theme_colors.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace vovavev {

ColorBadge::ColorBadge(const QString& colorKey, const QString& glyph, int size, QWidget* parent)
    : QWidget(parent), m_colorKey(colorKey), m_glyph(glyph), m_size(size) {
    setFixedSize(size, size);
}

QSize ColorBadge::sizeHint() const {
    return {m_size, m_size};
}

void ColorBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accountColorOf(m_colorKey));
    painter.drawEllipse(rect());
    if (!m_glyph.isEmpty()) {
        // The glyph takes three fifths of the badge and is centred: size 40 gives a glyph of 24 at
        // an offset of (40 - 24) / 2 = 8.
        const int glyphSize = m_size * 3 / 5;
        const QRect glyphRect((m_size - glyphSize) / 2, (m_size - glyphSize) / 2, glyphSize, glyphSize);
        painter.drawPixmap(glyphRect, materialPixmap(m_glyph, glyphSize, Qt::white, devicePixelRatioF()));
    }
}

ColorDot::ColorDot(const QString& colorKey, QWidget* parent) : QAbstractButton(parent), m_colorKey(colorKey) {
    // A checkable button unchecks itself when clicked while checked; the click handler in
    // ColorDots calls setColor right after, which checks it again, so a second click can't clear
    // the choice.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(accountColorName(colorKey));
    setAccessibleName(accountColorName(colorKey));
    setFixedSize(sizeHint());
}

QSize ColorDot::sizeHint() const {
    return {44, 44};
}

void ColorDot::paintEvent(QPaintEvent*) {
    const ColorScheme& scheme = currentColorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 44 pixel square shrinks by 2 on each side to a ring 40 across, which leaves room for the
    // pen straddling its edge. The filled dot loses 6 more on each side and is 28 across.
    const QRectF outer = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The chosen ring takes precedence over the focus and hover ring, so a chosen dot looks the
    // same with or without focus.
    if (isChecked()) {
        painter.setPen(QPen(scheme.onSurface, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(outer);
    } else if (hasFocus() || underMouse()) {
        painter.setPen(QPen(scheme.outlineVariant, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(outer);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(accountColorOf(m_colorKey));
    painter.drawEllipse(outer.adjusted(6, 6, -6, -6));
}

ColorDots::ColorDots(const QString& keyPrefix, QWidget* parent) : QWidget(parent) {
    auto* row = new FlowLayout(this, 6);
    row->setContentsMargins(0, 0, 0, 0);
    for (const QString& key : accountColorKeys()) {
        auto* dot = new ColorDot(key, this);
        dot->setObjectName(keyPrefix + key);
        row->addWidget(dot);
        m_dots.append(dot);
        // The colour is set before the signal goes out, so a listener that asks color() already
        // gets the new key.
        connect(dot, &QAbstractButton::clicked, this, [this, key] {
            setColor(key);
            emit colorChosen(key);
        });
    }
}

// Doesn't emit colorChosen, so a preset colour isn't reported as a user's choice. A key that
// matches no dot is still stored and leaves every dot unchecked.
void ColorDots::setColor(const QString& key) {
    m_color = key;
    for (ColorDot* dot : m_dots)
        dot->setChecked(dot->colorKey() == key);
}

QToolButton* makeActionsButton(const QString& key, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(QStringLiteral("Действия"));
    button->setAccessibleName(QStringLiteral("Действия"));
    button->setIcon(materialIcon(QStringLiteral("more_vert"), ColorRole::onSurfaceVariant));
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // The menu starts empty and belongs to the button, so both go together; callers add their
    // actions to it.
    button->setMenu(new QMenu(button));
    return button;
}

namespace {

// Keeps the suffix label at the right end of its edit and the typed text clear of it.
class SuffixPlacer final : public QObject {
public:
    // As a child of the edit the placer lives exactly as long as it is needed, without anyone
    // keeping a pointer to it.
    SuffixPlacer(QLineEdit* edit, QLabel* label) : QObject(edit), m_edit(edit), m_label(label) {
        setObjectName(QStringLiteral("suffix-placer"));
        edit->installEventFilter(this);
        place();
    }
    // Measures the label anew, so it has to run after each change of the text or of the edit's
    // size. With an edit 200 wide and a label 10 wide, the label starts at 200 - 14 - 10 = 176.
    void place() {
        m_label->adjustSize();
        const int width = m_label->sizeHint().width();
        const int right = 14;
        m_label->setGeometry(m_edit->width() - right - width, 0, width, m_edit->height());
        m_edit->setTextMargins(0, 0, width + 8, 0);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_edit && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        // False lets the edit handle the event itself as well.
        return false;
    }

private:
    QLineEdit* m_edit;
    QLabel* m_label;
};

} // namespace

// Meant to be called once for an edit: the object names given here and in SuffixPlacer are what
// setSuffix searches for.
void attachSuffix(QLineEdit* edit, const QString& suffix) {
    auto* label = makeText(suffix, TextStyle::bodyLarge, edit);
    label->setObjectName(QStringLiteral("suffix"));
    label->setWordWrap(false);
    setMuted(label);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    // Without this a click on the suffix would hit the label and not place the cursor in the edit.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    new SuffixPlacer(edit, label);
}

void setSuffix(QLineEdit* edit, const QString& suffix) {
    auto* label = edit->findChild<QLabel*>(QStringLiteral("suffix"), Qt::FindDirectChildrenOnly);
    // SuffixPlacer has no Q_OBJECT, so findChild can't look for its type; the unique name is what
    // makes the static cast valid.
    auto* placer = static_cast<SuffixPlacer*>(
        edit->findChild<QObject*>(QStringLiteral("suffix-placer"), Qt::FindDirectChildrenOnly));
    // An edit that never had a suffix attached is left unchanged.
    if (!label || !placer)
        return;
    label->setText(suffix);
    placer->place();
}

void attachSentenceCapitalization(QLineEdit* edit) {
    // textEdited fires for the user's edits but not for setText, so the replacement below doesn't
    // call this handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        // Only the first letter, so a deliberate small letter later stays.
        const QString trimmed = text.trimmed();
        if (trimmed.size() != 1 || !trimmed.at(0).isLower())
            return;
        // setText moves the cursor to the end, so its position is saved and put back.
        const int cursor = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(cursor);
    });
}

// Returns as soon as the dialog is open, before any answer. Whatever `confirmed` captures must
// therefore still be valid when the button is pressed later.
QMessageBox* openConfirmDialog(QWidget* parent, const QString& title, const QString& text,
                               const QString& confirmText, std::function<void()> confirmed) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("confirm-dialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(text);
    auto* cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    auto* confirm = box->addButton(confirmText, QMessageBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("dialog-cancel"));
    confirm->setObjectName(QStringLiteral("dialog-confirm"));
    // Cancel is both the default and the escape button, so neither Enter on the freshly opened
    // dialog nor Escape confirms anything.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [confirm, confirmed = std::move(confirmed)](QAbstractButton* button) {
                         if (button == confirm && confirmed)
                             confirmed();
                     });
    box->open();
    return box;
}

QMessageBox* openNoticeDialog(QWidget* parent, const QString& text, const QString& buttonText) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("notice-dialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::NoIcon);
    box->setText(text);
    auto* ok = box->addButton(buttonText, QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("dialog-ok"));
    box->setEscapeButton(ok);
    box->open();
    return box;
}

QLabel* makeCentredText(const QString& text, QWidget* parent) {
    auto* label = makeText(text, TextStyle::bodyLarge, parent);
    setMuted(label);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 48, 0, 48);
    return label;
}

QProgressBar* makeProgressLine(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // An equal minimum and maximum of 0 switches the bar to its busy animation, with no progress
    // to report.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The colours are written into the style sheet once, so a bar that already exists keeps them
    // when the scheme changes.
    const ColorScheme& scheme = currentColorScheme();
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                           .arg(scheme.surfaceContainerHighest.name(), scheme.primary.name()));
    return bar;
}

// Widgets are deleted at once, not with deleteLater, so don't call this from a signal handler of a
// widget inside the layout.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        else if (QLayout* nested = item->layout())
            clearLayout(nested);
        // For a nested layout the item is the layout itself. It is emptied first because deleting
        // a layout leaves its widgets alive.
        delete item;
    }
}

} // namespace vovavev
