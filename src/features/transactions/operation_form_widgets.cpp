#include "features/transactions/operation_form_widgets.h"

#include "shared/widgets/material_icon.h"
#include "shared/widgets/text.h"
#include "shared/widgets/theme_colors.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vovavev {

namespace {

constexpr int segmentHeight = 44;
constexpr int checkSize = 18;

} // namespace

SwitchSegment::SwitchSegment(const QString& text, QString value, QWidget* parent)
    : QAbstractButton(parent), m_value(std::move(value)) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QSize SwitchSegment::sizeHint() const {
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(text());
    return {textWidth + checkSize + 8 + 32, segmentHeight};
}

QSize SwitchSegment::minimumSizeHint() const {
    return sizeHint();
}

void SwitchSegment::paintEvent(QPaintEvent*) {
    const ColorScheme& scheme = currentColorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
        QColor overlay = scheme.onSurface;
        overlay.setAlphaF(hasFocus() ? 0.12 : 0.08);
        // Keep the overlay inside the switch's rounded ends.
        const QRectF outer = QRectF(parentWidget()->rect()).translated(-pos());
        QPainterPath shape;
        shape.addRoundedRect(outer, outer.height() / 2, outer.height() / 2);
        QPainterPath own;
        own.addRect(QRectF(rect()));
        painter.fillPath(shape.intersected(own), overlay);
    }
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    painter.setFont(bold);
    QColor ink = isChecked() ? scheme.onSecondaryContainer : scheme.onSurface;
    if (!isEnabled())
        ink.setAlphaF(0.38);
    painter.setPen(ink);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(text());
    const int total = isChecked() ? textWidth + checkSize + 8 : textWidth;
    int x = (width() - total) / 2;
    if (isChecked()) {
        const QPixmap check = materialPixmap(QStringLiteral("check"), checkSize, ink, devicePixelRatioF());
        painter.drawPixmap(x, (height() - checkSize) / 2, check);
        x += checkSize + 8;
    }
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SegmentedSwitch::SegmentedSwitch(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(1);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

SwitchSegment* SegmentedSwitch::addSegment(const QString& key, const QString& text, const QString& value) {
    auto* segment = new SwitchSegment(text, value, this);
    segment->setObjectName(key);
    layout()->addWidget(segment);
    findChild<QButtonGroup*>()->addButton(segment);
    m_segments.append(segment);
    connect(segment, &QAbstractButton::clicked, this, [this, segment] {
        // A click on the chosen segment keeps it chosen and reports nothing.
        const QString previous = property("chosenValue").toString();
        setValue(segment->value());
        if (segment->value() != previous)
            emit chosen(segment->value());
    });
    return segment;
}

void SegmentedSwitch::setValue(const QString& value) {
    setProperty("chosenValue", value);
    for (SwitchSegment* segment : m_segments) {
        const QSignalBlocker blocker(segment);
        segment->setChecked(segment->value() == value);
    }
    update();
}

QString SegmentedSwitch::value() const {
    return property("chosenValue").toString();
}

void SegmentedSwitch::paintEvent(QPaintEvent*) {
    const ColorScheme& scheme = currentColorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = frame.height() / 2;
    QPainterPath outline;
    outline.addRoundedRect(frame, radius, radius);
    painter.save();
    painter.setClipPath(outline);
    for (SwitchSegment* segment : m_segments)
        if (segment->isChecked())
            painter.fillRect(segment->geometry().adjusted(-1, -1, 1, 1), scheme.secondaryContainer);
    painter.restore();
    painter.setPen(QPen(isEnabled() ? scheme.outline : scheme.outlineVariant, 1));
    for (qsizetype i = 1; i < m_segments.size(); ++i) {
        const qreal x = m_segments[i]->geometry().left() - 0.5;
        painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

PlacePicker::PlacePicker(const QString& heading, const QString& bankMenuKey, QWidget* parent)
    : QWidget(parent), m_heading(makeText(heading, TextStyle::titleSmall, this)),
      m_accountLabel(makeText({}, TextStyle::bodySmall, this)), m_bank(new MenuBox(this)),
      m_account(new MenuBox(this)), m_error(makeErrorText({}, this)) {
    m_bank->setObjectName(bankMenuKey);
    auto* bankLabel = makeText(QStringLiteral("Банк"), TextStyle::bodySmall, this);
    bankLabel->setBuddy(m_bank);
    m_accountLabel->setBuddy(m_account);
    for (QComboBox* menu : {m_bank, m_account}) {
        menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        menu->setMinimumContentsLength(8);
        menu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->addWidget(bankLabel, 0, 0);
    grid->addWidget(m_accountLabel, 0, 1);
    grid->addWidget(m_bank, 1, 0);
    grid->addWidget(m_account, 1, 1);
    grid->addWidget(m_error, 2, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_heading);
    column->addLayout(grid);

    connect(m_bank, &QComboBox::activated, this,
            [this](int index) { emit bankChosen(m_bank->itemData(index).toString()); });
    connect(m_account, &QComboBox::activated, this,
            [this](int index) { emit accountChosen(m_account->itemData(index).toString()); });
}

void PlacePicker::setHeading(const QString& heading) {
    m_heading->setText(heading);
}

void PlacePicker::setAccountLabel(const QString& label) {
    m_accountLabel->setText(label);
}

void PlacePicker::setAccountMenuKey(const QString& key) {
    m_account->setObjectName(key);
}

void PlacePicker::setMenus(const PlaceMenus& menus, bool enabled) {
    QList<std::pair<QString, QString>> banks;
    for (const QString& key : menus.bankKeys)
        banks.append({key, key});
    fillMenu(m_bank, banks, menus.bankKey);
    QList<std::pair<QString, QString>> accounts;
    for (const AccountBalance& balance : menus.accounts)
        accounts.append({accountEntryText(balance), balance.account.id});
    fillMenu(m_account, accounts, menus.accountId);
    m_bank->setEnabled(enabled);
    m_account->setEnabled(enabled && menus.bankKey.has_value());
}

void PlacePicker::setError(const std::optional<QString>& error) {
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void fillMenu(QComboBox* menu, const QList<std::pair<QString, QString>>& entries,
              const std::optional<QString>& current) {
    const QSignalBlocker blocker(menu);
    bool same = menu->count() == entries.size();
    for (qsizetype i = 0; same && i < entries.size(); ++i)
        same = menu->itemText(int(i)) == entries[i].first &&
               menu->itemData(int(i)).toString() == entries[i].second;
    // Rebuilding an open menu would close it under the user's hands.
    if (!same) {
        menu->clear();
        for (const auto& [text, data] : entries)
            menu->addItem(text, data);
    }
    int index = -1;
    if (current)
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].second == *current)
                index = int(i);
    menu->setCurrentIndex(index);
}

} // namespace vovavev
