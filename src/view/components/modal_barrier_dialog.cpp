#include "view/components/modal_barrier_dialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

ModalBarrierDialog::ModalBarrierDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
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

void ModalBarrierDialog::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        coverHostWindow();
        if (!m_shownOnce) {
            m_shownOnce = true;
            aboutToShow();
        }
        layoutPanel();
    }
    QDialog::setVisible(visible);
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
    if (event->matches(QKeySequence::Cancel) && !dismissibleNow()) {
        event->accept();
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
    else if (watched == m_panel && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &ModalBarrierDialog::layoutPanel, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}
