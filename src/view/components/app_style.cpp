#include "view/components/app_style.h"

#include "view/components/component_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QTimer>

namespace {

constexpr qreal kButtonRadius = 4;

bool keyboardFocused(const QStyleOption& option)
{
    return option.state.testFlag(QStyle::State_HasFocus) &&
           option.state.testFlag(QStyle::State_KeyboardFocusChange);
}

// What lies around a button's mark: the button's face, or the window behind a flat one.
QColor faceOf(const QStyleOption& option, bool flat)
{
    return option.palette.color(flat ? QPalette::Window : QPalette::Button);
}

// A colour that stands 3 : 1 against the button's face and against both grounds a dialog puts
// its buttons on (its own surface and the surface-bright panels inside it), starting from `from`.
QColor standingOut(QColor from, const QColor& face, const QColor& window)
{
    // With a margin over 3 : 1: the smoothed edges of a thin line stand less than the line.
    const QColor grounds[] = {face, window, currentAppTheme().colors.surface, components::panelColor()};
    for (int pass = 0; pass < 2; ++pass)
        for (const QColor& ground : grounds)
            from = legibleOn(from, ground, 3.5);
    return from;
}

void drawRing(QPainter* painter, const QRect& rect, const QColor& face, const QColor& window)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor colour = standingOut(currentAppTheme().focusedOutlineColor, face, window);
    painter->setPen(QPen(colour, 2));
    painter->setBrush(Qt::NoBrush);
    const QRectF ring = QRectF(rect).adjusted(2, 2, -2, -2);
    painter->drawRoundedRect(ring, kButtonRadius, kButtonRadius);
    // A thin line of the other extreme inside it: whatever the ground under the button (a style
    // sheet's own face, a panel of another colour), one of the two stands out from it.
    const QColor halo = contrastRatio(colour, Qt::black) > contrastRatio(colour, Qt::white)
                            ? QColor(Qt::black)
                            : QColor(Qt::white);
    painter->setPen(QPen(halo, 1));
    painter->drawRoundedRect(ring.adjusted(1.5, 1.5, -1.5, -1.5), kButtonRadius - 1, kButtonRadius - 1);
    painter->restore();
}

// The default button's mark: a thin line in a grey that stands out from the face, quieter than
// the focus ring; inside the frame of a button that has one.
void drawDefaultMark(QPainter* painter, const QRect& rect, const QColor& face, bool flat)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(standingOut(face, face, face), 1));
    painter->setBrush(Qt::NoBrush);
    const qreal inset = flat ? 0.5 : 1.5;
    painter->drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), kButtonRadius,
                             kButtonRadius);
    painter->restore();
}

// The ground a check box or radio mark stands on: the view's base inside an item view, the
// window behind a control.
QColor groundOf(const QStyleOption& option, const QWidget* widget)
{
    return option.palette.color(qobject_cast<const QAbstractItemView*>(widget) ? QPalette::Base
                                                                               : QPalette::Window);
}

// The outline of a check box or radio mark: the text colour toned down towards the ground, and
// made to stand 3 : 1 against it and against the dialog grounds.
QColor indicatorOutline(const QStyleOption& option, const QWidget* widget)
{
    const QColor ground = groundOf(option, widget);
    const QColor text = option.palette.color(QPalette::Text);
    QColor from;
    from.setRgbF(text.redF() * 0.6 + ground.redF() * 0.4, text.greenF() * 0.6 + ground.greenF() * 0.4,
                 text.blueF() * 0.6 + ground.blueF() * 0.4);
    return standingOut(from, ground, ground);
}

// A check box's or radio button's mark, drawn here in full: an outline that stands out from
// what is behind it, hollow while off (a filled disc would read as chosen), the check or the dot
// while on.
void drawIndicator(QStyle::PrimitiveElement element, const QStyleOption& option, QPainter* painter,
                   const QWidget* widget, const QStyle* base)
{
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    const QColor ground = groundOf(option, widget);
    const QColor outline = enabled ? indicatorOutline(option, widget) : option.palette.color(QPalette::Text);
    const QColor mark = enabled ? standingOut(option.palette.color(QPalette::Text), ground, ground)
                                : option.palette.color(QPalette::Text);
    if (element == QStyle::PE_IndicatorCheckBox) {
        // The base style's box and check, then an outline that can be seen over its own.
        base->drawPrimitive(element, &option, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(outline, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(1, 1, -1, -1);
    const qreal side = std::min(box.width(), box.height());
    const QRectF ring(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter->setPen(QPen(outline, 1.5));
    painter->setBrush(option.state.testFlag(QStyle::State_Sunken) ? withAlpha(mark, 60)
                                                                  : QColor(Qt::transparent));
    painter->drawEllipse(ring.adjusted(0.75, 0.75, -0.75, -0.75));
    if (option.state.testFlag(QStyle::State_On)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        const qreal dot = side / 2 - 3;
        painter->drawEllipse(ring.center(), dot, dot);
    }
    painter->restore();
}

} // namespace

AppStyle::AppStyle(QStyle* base) : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion")))
{}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if ((element != CE_PushButton && element != CE_PushButtonBevel) || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // A button a style sheet styles comes here for its bevel alone; the others for the whole.
    const bool flat = button->features.testFlag(QStyleOptionButton::Flat);
    const bool focused = keyboardFocused(*button);
    QStyleOptionButton plain(*button);
    plain.state &= ~State_HasFocus; // the ring below in place of the base style's
    QProxyStyle::drawControl(element, &plain, painter, widget);
    const bool down = button->state & (State_Sunken | State_On);
    if (button->features.testFlag(QStyleOptionButton::DefaultButton) && !down)
        drawDefaultMark(painter, button->rect, faceOf(*button, flat), flat);
    if (focused)
        drawRing(painter, button->rect, faceOf(*button, flat), faceOf(*button, true));
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const
{
    const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    if (control != CC_ToolButton || !tool) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    QStyleOptionToolButton plain(*tool);
    plain.state &= ~State_HasFocus;
    QProxyStyle::drawComplexControl(control, &plain, painter, widget);
    if (keyboardFocused(*tool))
        drawRing(painter, tool->rect, faceOf(*tool, tool->state.testFlag(State_AutoRaise)),
                 faceOf(*tool, true));
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    // A button a style sheet draws asks for its focus frame here: the same ring, all round it.
    if (element == PE_FrameFocusRect && option && keyboardFocused(*option)) {
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
            button && !button->isCheckable()) {
            drawRing(painter, button->rect(), faceOf(*option, false), faceOf(*option, true));
            return;
        }
        // A check box's or radio button's text, and the current item of a list: the same ring
        // around it.
        if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractItemView*>(widget)) {
            const QColor ground = faceOf(*option, true);
            drawRing(painter, option->rect.adjusted(-3, -2, 3, 2) & widget->rect(), ground, ground);
            return;
        }
    }
    if (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) {
        drawIndicator(element, *option, painter, widget, baseStyle());
        return;
    }
    // Fusion's mark of a flat default button is a black frame, lost on a dark theme.
    if (element == PE_PanelButtonCommand) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            button && button->features.testFlag(QStyleOptionButton::Flat) &&
            !(button->state & (State_Sunken | State_On))) {
            QStyleOptionButton plain(*button);
            plain.features &= ~QStyleOptionButton::DefaultButton;
            QProxyStyle::drawPrimitive(element, &plain, painter, widget);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

namespace {

// Controls that draw their own focus look: buttons (the ring above), fields and boxes (their
// outline in the style sheet), a control whose own style sheet gives it one.
bool marksItsOwnFocus(const QWidget* w)
{
    return w->styleSheet().contains(QLatin1String(":focus")) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w);
}

// The focus ring drawn over a control that has no focus look of its own: a sibling laid over
// it, letting the pointer through.
class FocusRing : public QWidget
{
public:
    explicit FocusRing(QWidget* target) : m_target(target)
    {
        // Before it has a parent: a splitter or a tool bar would take it in as one of theirs.
        setAttribute(Qt::WA_NoChildEventsForParent);
        setParent(target->parentWidget());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
        follow();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_target && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                    event->type() == QEvent::Show))
            follow();
        else if (watched == m_target && event->type() == QEvent::Hide)
            hide();
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor window = palette().color(QPalette::Window);
        drawRing(&p, rect(), window, window);
    }

private:
    void follow()
    {
        setGeometry(m_target->geometry());
        raise();
        if (m_target->isVisible())
            show();
    }

    QWidget* m_target;
};

class KeyboardFocusFollower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            auto* w = static_cast<QWidget*>(watched);
            dropRing();
            if (!w->isWindow() && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
                arrived(w);
        } else if (event->type() == QEvent::FocusOut && m_ring && m_target == watched) {
            dropRing();
        }
        return false;
    }

private:
    void arrived(QWidget* w)
    {
        // Every scroll area around it, innermost first, shows it whole: now, and once the
        // layouts the move set off are done.
        const auto bringIntoView = [target = QPointer<QWidget>(w)] {
            if (!target)
                return;
            for (QWidget* p = target->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p);
                    area && area->widget() && area->widget()->isAncestorOf(target)) {
                    // The whole control (a field's own answer would be its text cursor alone).
                    const QPoint centre = target->mapTo(area->widget(), target->rect().center());
                    area->ensureVisible(centre.x(), centre.y(), target->width() / 2 + 8,
                                        target->height() / 2 + 8);
                }
        };
        bringIntoView();
        QTimer::singleShot(0, w, bringIntoView);
        if (marksItsOwnFocus(w) || !w->parentWidget())
            return;
        m_ring = new FocusRing(w);
        m_target = w;
    }
    void dropRing()
    {
        if (m_ring) {
            m_ring->hide();
            m_ring->deleteLater();
        }
        m_ring = nullptr;
        m_target = nullptr;
    }

    QPointer<FocusRing> m_ring;
    QObject* m_target = nullptr; // compared only, never followed
};

} // namespace

void followKeyboardFocus()
{
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    qApp->installEventFilter(new KeyboardFocusFollower(qApp));
}
