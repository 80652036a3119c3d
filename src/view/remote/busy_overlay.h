/*
 * Covers a window while it waits and offers a way to stop waiting. The owner sizes, shows and
 * hides it, since the overlay does neither on a click: the close mark only calls the function
 * given to the constructor. setMessage puts a text and an optional address under the spinner, and
 * each resize centres the parts again around the middle. It starts hidden, with no message.
 */
#pragma once

#include "l10n/app_localizations.h"
#include "view/remote/progress_spinner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

namespace remotewizard {

// The busy overlay: the whole window in half-transparent black with a spinner, and a small
// close mark that gives up waiting. It takes every click.
class BusyOverlay : public QWidget
{
public:
    BusyOverlay(QWidget* parent, std::function<void()> onClose) : QWidget(parent)
    {
        setObjectName(QStringLiteral("busyOverlay"));
        // Qt then erases no background of its own, so the half-transparent fill in paintEvent is
        // blended over the window below.
        setAttribute(Qt::WA_NoSystemBackground);
        m_spinner = new ProgressSpinner(40, this);
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("busyOverlayClose"));
        m_close->setFixedSize(13, 13);
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px;"
                                              " background: #9E9E9E; color: white; font-size: 9px;"
                                              " padding: 0; }"));
        m_close->setText(QStringLiteral("✕"));
        // onClose is called without a test, so the caller must pass a real function.
        QObject::connect(m_close, &QToolButton::clicked, this, [onClose] { onClose(); });
        m_message = new QLabel(this);
        m_message->setObjectName(QStringLiteral("busyOverlayMessage"));
        m_message->setWordWrap(true);
        m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_message->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 200);"
                                                " border-radius: 8px; padding: 12px; }"));
        m_message->hide();
        // The sign-in address, to select or copy for a browser that did not open.
        m_addressRow = new QWidget(this);
        auto* row = new QHBoxLayout(m_addressRow);
        row->setContentsMargins(0, 0, 0, 0);
        m_address = new QLineEdit(m_addressRow);
        m_address->setObjectName(QStringLiteral("busyOverlayAddress"));
        m_address->setReadOnly(true);
        row->addWidget(m_address, 1);
        m_copy = new QPushButton(AppLocalizations::current().copy(), m_addressRow);
        m_copy->setObjectName(QStringLiteral("busyOverlayCopy"));
        m_copy->setCursor(Qt::PointingHandCursor);
        QObject::connect(m_copy, &QPushButton::clicked, this,
                         [this] { QGuiApplication::clipboard()->setText(m_address->text()); });
        row->addWidget(m_copy);
        m_addressRow->hide();
        hide();
    }

    QToolButton* closeMark() const { return m_close; }
    // isHidden looks at the label's own state, unlike isVisible, which would also be false while
    // the whole overlay is hidden. The text can thus be read back at any time, and a hidden label
    // reads as empty.
    QString message() const { return m_message->isHidden() ? QString() : m_message->text(); }
    QString address() const { return m_addressRow->isHidden() ? QString() : m_address->text(); }
    void setMessage(const QString& text, const QString& address = {})
    {
        m_message->setText(text);
        m_message->setVisible(!text.isEmpty());
        if (m_address->text() != address)
            m_address->setText(address);
        // Shows a long address from its beginning rather than its end.
        m_address->setCursorPosition(0);
        // The address is never shown alone: without a text the row stays hidden, even if an
        // address was passed.
        m_addressRow->setVisible(!address.isEmpty() && !text.isEmpty());
        // The text may have changed height, and the address row hangs below it.
        placeMessage();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 128));
    }
    void resizeEvent(QResizeEvent*) override
    {
        const QPoint c = rect().center();
        m_spinner->move(c - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
        // The mark's centre sits 30 pixels right of and above the middle. In a 700 by 600 overlay
        // the middle is (349, 299), so the 13-pixel mark goes to (373, 263).
        m_close->move(c + QPoint(30, -30) - QPoint(m_close->width() / 2, m_close->height() / 2));
        placeMessage();
    }
    // Below the spinner, across most of the width.
    void placeMessage()
    {
        const QPoint c = rect().center();
        // Leaves 40 pixels on both sides within limits: an overlay 500 wide gives 420, one 700
        // wide gives 560 instead of 620, and one 150 wide gives 100.
        const int width = qBound(100, this->width() - 80, 560);
        m_message->setFixedWidth(width);
        // The height depends on how the text wraps, so the width must be fixed first, and the row
        // below can be placed only after this.
        m_message->adjustSize();
        m_message->move(c.x() - width / 2, c.y() + m_spinner->height() / 2 + 24);
        m_addressRow->setFixedWidth(width);
        m_addressRow->adjustSize();
        m_addressRow->move(c.x() - width / 2, m_message->geometry().bottom() + 8);
    }
    // An ignored mouse event would travel on to the parent widget, so it is accepted here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    ProgressSpinner* m_spinner = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_addressRow = nullptr;
    QLineEdit* m_address = nullptr;
    QPushButton* m_copy = nullptr;
};

} // namespace remotewizard
