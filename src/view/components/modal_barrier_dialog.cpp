#include "view/components/modal_barrier_dialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

// Where a fixed-size box of the panel keeps its own size while it gives way.
constexpr const char* kOwnFixedSize = "modalBarrierOwnFixedSize";
// The marks of a dialog's main action and of a field that keeps Return to itself.
constexpr const char* kDefaultButton = "modalBarrierDefaultButton";
constexpr const char* kKeepsReturn = "modalBarrierKeepsReturn";
constexpr const char* kCancelButton = "modalBarrierCancelButton";

// A button that Return presses when it has the focus (not a check box or a radio button).
bool isPushLike(const QWidget* widget)
{
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && !button->isCheckable();
}

// A field that shows a value but takes no typing: Return there has nothing to confirm.
bool takesNoInput(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return text->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return text->isReadOnly();
    return false;
}

// The open dialogs in the order they were opened, oldest first.
QList<QPointer<ModalBarrierDialog>>& dialogStack()
{
    static QList<QPointer<ModalBarrierDialog>> stack;
    return stack;
}

bool& restackPending()
{
    static bool pending = false;
    return pending;
}

} // namespace

ModalBarrierDialog::ModalBarrierDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    // Gone without being closed first (with its window, say): the one below gets the input.
    connect(this, &QObject::destroyed, qApp, [] { scheduleRestack(); });
    if (parent) {
        m_host = parent->window();
        m_host->installEventFilter(this);
    }
}

QColor ModalBarrierDialog::barrierColor()
{
    return QColor(0, 0, 0, 138);
}

void ModalBarrierDialog::setPanel(QWidget* panel)
{
    if (m_panel)
        m_panel->removeEventFilter(this);
    m_panel = panel;
    if (m_panel) {
        m_panel->setParent(this);
        m_panel->installEventFilter(this);
        m_panel->show();
        layoutPanel();
    }
}

void ModalBarrierDialog::markDefaultButton(QAbstractButton* button)
{
    if (button)
        button->setProperty(kDefaultButton, true);
}

void ModalBarrierDialog::keepReturnKey(QWidget* field)
{
    if (field)
        field->setProperty(kKeepsReturn, true);
}

QAbstractButton* ModalBarrierDialog::defaultButton() const
{
    const QList<QAbstractButton*> buttons = findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons)
        if (button->property(kDefaultButton).toBool() && button->window() == this &&
            button->isVisibleTo(this))
            return button;
    return nullptr;
}

void ModalBarrierDialog::markCancelButton(QAbstractButton* button)
{
    if (button)
        button->setProperty(kCancelButton, true);
}

QAbstractButton* ModalBarrierDialog::cancelButton() const
{
    const QList<QAbstractButton*> buttons = findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons)
        if (button->property(kCancelButton).toBool() && button->window() == this &&
            button->isVisibleTo(this) && button->isEnabled())
            return button;
    return nullptr;
}

QList<ModalBarrierDialog*> ModalBarrierDialog::openDialogs()
{
    QList<ModalBarrierDialog*> open;
    dialogStack().removeAll(nullptr);
    for (const QPointer<ModalBarrierDialog>& dialog : std::as_const(dialogStack()))
        open.append(dialog.data());
    return open;
}

void ModalBarrierDialog::scheduleRestack()
{
    if (std::exchange(restackPending(), true))
        return;
    QTimer::singleShot(0, qApp, [] {
        restackPending() = false;
        restack();
    });
}

void ModalBarrierDialog::restack()
{
    // Each raise puts the dialog above all the windows of the program: oldest first, so the
    // newest ends on top, whatever a window manager or an earlier raise did.
    ModalBarrierDialog* top = nullptr;
    for (ModalBarrierDialog* dialog : openDialogs())
        if (dialog->isVisible()) {
            dialog->raise();
            top = dialog;
        }
    if (top && QApplication::activeWindow() != top)
        top->activateWindow();
}

void ModalBarrierDialog::setVisible(bool visible)
{
    const bool opening = visible && !isVisible();
    const bool closing = !visible && isVisible();
    if (opening) {
        // A dialog coming back with its window keeps its place; any other goes on top.
        if (!dialogStack().contains(this))
            dialogStack().append(this);
        coverHostWindow();
        if (!m_shownOnce) {
            m_shownOnce = true;
            aboutToShow();
            leaveScrollAreasToTheirControls();
        }
        layoutPanel();
    }
    QAbstractButton* main = opening ? defaultButton() : nullptr;
    // A push button also looks like the default; marked before the dialog would pick the first
    // button of its own.
    if (auto* push = qobject_cast<QPushButton*>(main))
        push->setDefault(true);
    QDialog::setVisible(visible);
    // Hidden with its window, it keeps its place; closed, it leaves the input to the one below.
    if (closing && !m_hiddenWithHost)
        dialogStack().removeAll(this);
    if (opening || closing)
        scheduleRestack();
    if (!main || !isVisible())
        return;
    // The focus starts on the main action, unless a field or list would take it first.
    QWidget* first = focusWidget();
    for (QWidget* w = nextInFocusChain(); !first && w && w != this; w = w->nextInFocusChain())
        if (w->window() == this && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(this))
            first = w;
    if (!first || (first != main && isPushLike(first)))
        main->setFocus(Qt::OtherFocusReason);
}

void ModalBarrierDialog::leaveScrollAreasToTheirControls()
{
    // A scroll area that holds controls would be a Tab stop of its own between them that shows
    // nothing: Tab goes straight to the controls inside (it scrolls to each one). An area of text
    // alone keeps the focus, for the keys that scroll it.
    for (QScrollArea* area : findChildren<QScrollArea*>()) {
        if (area->metaObject() != &QScrollArea::staticMetaObject || !area->widget())
            continue;
        const QList<QWidget*> inside = area->widget()->findChildren<QWidget*>();
        if (std::any_of(inside.begin(), inside.end(),
                        [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) != 0; }))
            area->setFocusPolicy(Qt::NoFocus);
    }
}

void ModalBarrierDialog::done(int result)
{
    // A dialog ended while its window was hidden stays ended when the window comes back.
    m_hiddenWithHost = false;
    dialogStack().removeAll(this);
    QDialog::done(result);
}

void ModalBarrierDialog::pressDefault()
{
    if (QAbstractButton* main = defaultButton(); main && main->isEnabled())
        main->click();
}

void ModalBarrierDialog::followHostHidden()
{
    if (!isVisible())
        return;
    m_hiddenWithHost = true;
    hide();
}

void ModalBarrierDialog::followHostShown()
{
    if (!m_hiddenWithHost && !isVisible())
        return;
    // After the turn in which the window itself was shown and raised: the dialog goes over it.
    QTimer::singleShot(0, this, [this] {
        if (m_hiddenWithHost) {
            // An activation that comes late, after the window went again (to the tray, say),
            // brings nothing back: the dialog stays with its window.
            if (m_host && (!m_host->isVisible() || m_host->isMinimized()))
                return;
            m_hiddenWithHost = false;
            show();
        }
        if (isVisible())
            scheduleRestack();
    });
}

void ModalBarrierDialog::coverHostWindow()
{
    QRect area;
    if (m_host)
        area = m_host->geometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        setGeometry(area);
}

void ModalBarrierDialog::fitPanel()
{
    // Before it is first shown the dialog does not cover its window yet: nothing to fit into.
    if (!m_panel || !m_shownOnce || size().isEmpty())
        return;
    const QSize need = m_panel->minimumSizeHint().expandedTo(m_panel->minimumSize());
    const QSize own = need + m_fitReduction;
    QSize lack(qMax(0, own.width() - width()), qMax(0, own.height() - height()));
    if (lack == m_fitReduction)
        return;

    // The boxes that make up the panel's size: fixed, and at least half as large as the area.
    struct Box
    {
        QWidget* widget;
        QSize fixed; // its own fixed width and height; 0 where it is not fixed
    };
    QList<Box> boxes;
    QList<QWidget*> widgets = m_panel->findChildren<QWidget*>();
    widgets.prepend(m_panel);
    bool widthGives = false;
    bool heightGives = false;
    for (QWidget* widget : std::as_const(widgets)) {
        QSize fixed = widget->property(kOwnFixedSize).toSize();
        if (!fixed.isValid()) {
            const bool fixedWidth =
                widget->minimumWidth() == widget->maximumWidth() && widget->maximumWidth() >= width() / 2;
            const bool fixedHeight =
                widget->minimumHeight() == widget->maximumHeight() && widget->maximumHeight() >= height() / 2;
            if (lack.isNull() || (!fixedWidth && !fixedHeight))
                continue;
            fixed = QSize(fixedWidth ? widget->maximumWidth() : 0, fixedHeight ? widget->maximumHeight() : 0);
            widget->setProperty(kOwnFixedSize, fixed);
        }
        widthGives |= fixed.width() > 0;
        heightGives |= fixed.height() > 0;
        boxes.append({widget, fixed});
    }
    // What nothing can give stays as it is (the panel is then cut at the area's edge).
    if (!widthGives)
        lack.setWidth(0);
    if (!heightGives)
        lack.setHeight(0);
    m_fitReduction = lack;
    for (const Box& box : std::as_const(boxes)) {
        if (box.fixed.width() > 0)
            box.widget->setFixedWidth(qMax(box.fixed.width() / 3, box.fixed.width() - lack.width()));
        if (box.fixed.height() > 0)
            box.widget->setFixedHeight(qMax(box.fixed.height() / 3, box.fixed.height() - lack.height()));
    }
}

QSize ModalBarrierDialog::panelSize() const
{
    if (!m_panel)
        return {};
    QSize size =
        m_panel->sizeHint().expandedTo(m_panel->minimumSizeHint()).expandedTo(m_panel->minimumSize());
    return size.boundedTo(this->size()).boundedTo(m_panel->maximumSize());
}

QPoint ModalBarrierDialog::panelPosition(const QSize& panelSize) const
{
    return QPoint((width() - panelSize.width()) / 2, (height() - panelSize.height()) / 2);
}

void ModalBarrierDialog::layoutPanel()
{
    if (!m_panel)
        return;
    fitPanel();
    const QSize size = panelSize();
    m_panel->setGeometry(QRect(panelPosition(size), size));
}

bool ModalBarrierDialog::isOnPanel(const QPoint& pos) const
{
    return m_panel && m_panel->isVisible() && m_panel->geometry().contains(pos);
}

void ModalBarrierDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), barrierColor());
}

void ModalBarrierDialog::mousePressEvent(QMouseEvent* event)
{
    m_pressOnBarrier = event->button() == Qt::LeftButton && !isOnPanel(event->position().toPoint());
    event->accept();
}

void ModalBarrierDialog::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapOnBarrier = m_pressOnBarrier && event->button() == Qt::LeftButton &&
                              !isOnPanel(event->position().toPoint()) &&
                              rect().contains(event->position().toPoint());
    m_pressOnBarrier = false;
    event->accept();
    if (tapOnBarrier && dismissibleNow())
        reject();
}

void ModalBarrierDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // A field's own Return may already have ended the dialog.
        if (!isVisible())
            return;
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == this) {
            if (focus->property(kKeepsReturn).toBool() || takesNoInput(focus))
                return;
            if (isPushLike(focus)) {
                if (focus->isEnabled())
                    static_cast<QAbstractButton*>(focus)->click();
                return;
            }
        }
        pressDefault();
        return;
    }
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        if (QAbstractButton* cancel = cancelButton())
            cancel->click();
        else if (dismissibleNow())
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ModalBarrierDialog::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous() && !dismissibleNow()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ModalBarrierDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutPanel();
}

bool ModalBarrierDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && isVisible() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        coverHostWindow();
    else if (watched == m_host && event->type() == QEvent::Hide)
        followHostHidden();
    else if (watched == m_host &&
             (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) &&
             (m_hiddenWithHost || (isVisible() && isModal())))
        followHostShown();
    else if (watched == m_panel && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &ModalBarrierDialog::layoutPanel, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}
