/*
 * Paints check boxes in the colours of the current scheme and marks the control reached by
 * keyboard with a ring laid over it. ThemeStyle sends the check box indicator to drawCheckBox and
 * drops the focus frame of other buttons, which therefore depend on installFocusRing to show
 * focus. That function puts one event filter on the application; it decides from key, mouse and
 * focus events whether the ring is due, and keeps it on its target as that moves, resizes or
 * hides. Both drawings read the scheme while painting, so a repaint is enough to pick up new
 * colours.
 */
#include "shared/widgets/theme_style.h"

#include "shared/widgets/theme_colors.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

namespace vovavev {

namespace {

void drawCheckBox(const QStyleOption& option, QPainter& painter) {
    const ColorScheme& scheme = currentColorScheme();
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool ticked = option.state & QStyle::State_On;
    const bool partly = option.state & QStyle::State_NoChange;
    // The theme's grey of disabled text.
    const QColor disabled = option.palette.color(QPalette::Disabled, QPalette::Text);

    const QRectF area = QRectF(option.rect);
    // The box shrinks with a small indicator: an area of 24 by 14 gives a side of 14, not 18.
    const qreal side = std::min<qreal>(ThemeStyle::checkBoxSide, std::min(area.width(), area.height()));
    QRectF box(0, 0, side, side);
    box.moveCenter(area.center());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (enabled && (option.state & QStyle::State_HasFocus)) {
        const QRectF ring = box.adjusted(-3, -3, 3, 3);
        painter.setPen(QPen(scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, 5, 5);
    }
    if (ticked || partly) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? scheme.primary : disabled);
        painter.drawRoundedRect(box, 2, 2);
        QPen mark(enabled ? scheme.onPrimary : scheme.surface, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(mark);
        painter.setBrush(Qt::NoBrush);
        // Maps fractions of the side to painter coordinates, so the mark scales with the box; at
        // side 18, x = 0.25 lies 4.5 px from the left edge.
        const auto at = [&](qreal x, qreal y) { return box.topLeft() + QPointF(x * side, y * side); };
        if (partly) {
            painter.drawLine(at(0.25, 0.5), at(0.75, 0.5));
        } else {
            QPainterPath tick(at(0.22, 0.52));
            tick.lineTo(at(0.42, 0.72));
            tick.lineTo(at(0.78, 0.30));
            painter.drawPath(tick);
        }
    } else {
        const QColor border = !enabled                                   ? disabled
                              : (option.state & QStyle::State_MouseOver) ? scheme.onSurface
                                                                         : scheme.onSurfaceVariant;
        painter.setPen(QPen(border, 2));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the inset of 1 keeps the 2 px outline within the box
        // and as large as the filled one.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    painter.restore();
}

class FocusRing final : public QWidget {
public:
    FocusRing() {
        setObjectName(QStringLiteral("focus-ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    static constexpr int gap = 3;

    void follow(QWidget* target) {
        QWidget* parent = target->parentWidget();
        // The ring must share the control's parent, because geometry() is in the parent's
        // coordinates. Changing the parent hides a widget, hence the show() below.
        if (parentWidget() != parent)
            setParent(parent);
        // A control at (10, 10) sized 100 by 40 gets a ring at (7, 7) sized 106 by 46; one at (0,
        // 0) would need -3, so the ring takes the control's own rectangle.
        const QRect around = target->geometry().adjusted(-gap, -gap, gap, gap);
        // Where the parent leaves no room around the control, the ring lies just inside its edge.
        setGeometry(parent->rect().contains(around) ? around : target->geometry());
        raise();
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(currentColorScheme().primary, 2));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        const qreal radius = std::min<qreal>(ring.height() / 2, 20);
        painter.drawRoundedRect(ring, radius, radius);
    }
};

// Controls whose own drawing shows the focus already.
bool showsOwnFocus(const QWidget* widget) {
    // The casts match subclasses too. TapCard is matched by its qualified name as text, so
    // renaming the class or its namespace must change this string as well, or the card gets the
    // ring on top of its own shade.
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QCheckBox*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           widget->inherits("vovavev::TapCard");
}

class FocusRingFilter final : public QObject {
public:
    explicit FocusRingFilter(QObject* parent) : QObject(parent) {}
    // The ring is a child of the control's parent and may be destroyed with it; the QPointer is
    // then null and the delete does nothing.
    ~FocusRingFilter() override { delete m_ring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            // The filter sees the key before the control does, so focus moved by that control's
            // key handler already counts as keyboard movement.
            m_keyboard = true;
            break;
        case QEvent::MouseButtonPress:
            // The person has taken the mouse: the ring comes back with the next key.
            m_keyboard = false;
            hideRing();
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType())
                focused(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (watched == m_target)
                hideRing();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            // The ring's own move and show events pass through here too; the comparison with
            // m_target keeps follow() from setting itself off again.
            if (watched == m_target && m_ring && m_target->isVisible())
                m_ring->follow(m_target);
            break;
        case QEvent::Hide:
            if (watched == m_target)
                hideRing();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void focused(QWidget* widget, Qt::FocusReason reason) {
        // Tab and Backtab count by themselves and a mouse click does not. For other reasons the
        // last input decides: a plain setFocus() after an arrow key shows the ring, after a click
        // it doesn't.
        const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                (reason != Qt::MouseFocusReason && m_keyboard);
        // A window is placed in screen coordinates and has no siblings within a parent, so the
        // ring could not be laid over it.
        if (!byKeyboard || widget->isWindow() || !widget->parentWidget() || showsOwnFocus(widget) ||
            widget == m_ring) {
            hideRing();
            return;
        }
        if (!m_ring)
            m_ring = new FocusRing;
        m_target = widget;
        m_ring->follow(widget);
    }

    void hideRing() {
        // Without a target, later moves and resizes of the old control cannot bring the ring back.
        m_target = nullptr;
        if (m_ring)
            m_ring->hide();
    }

    bool m_keyboard = false;
    QPointer<QWidget> m_target;
    QPointer<FocusRing> m_ring;
};

} // namespace

void installFocusRing(QObject* owner) {
    // Each call adds another filter with a ring of its own, so a second call would draw two.
    qApp->installEventFilter(new FocusRingFilter(owner));
}

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element == PE_IndicatorCheckBox && option && painter) {
        drawCheckBox(*option, *painter);
        return;
    }
    // A button's focus is the ring around it; the style's own frame inside would double it.
    if (element == PE_FrameFocusRect && qobject_cast<const QAbstractButton*>(widget) &&
        !qobject_cast<const QCheckBox*>(widget))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace vovavev
