#include "view/components/log_viewer.h"

#include "util/global.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// How long new entries gather before they are shown together.
constexpr int kShowDelayMs = 50;

QColor levelColor(LogLevel level)
{
    switch (level) {
    case LogLevel::error:
    case LogLevel::critical:
        return QColor(0xFFFF5252);
    case LogLevel::warning:
        return QColor(0xFFFFB74D);
    case LogLevel::info:
        return QColor(0xFF64B5F6);
    case LogLevel::verbose:
        return QColor(0xFF9E9E9E);
    case LogLevel::debug:
        return QColor(0xFFBDBDBD);
    }
    return Qt::white;
}

// An entry of many lines as one block, its lines broken inside it: the document keeps as many
// blocks as the log keeps entries, so the oldest one leaves whole, never line by line. The
// document's plain text (a copy too) has the entry's own line breaks.
QString oneBlock(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

} // namespace

LogViewer::LogViewer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogViewer"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#LogViewer { background: #212121; }"
                       "QPlainTextEdit { background: #212121; color: white; border: none; "
                       "padding: 4px; }"
                       "QComboBox, QPushButton { color: white; background: #313131; border: 1px solid "
                       "#424242; padding: 2px 8px; }"
                       // The level list opens in the viewer's colours, not the window's.
                       "QComboBox QAbstractItemView { color: white; background: #313131; border: 1px "
                       "solid #424242; selection-background-color: #424242; selection-color: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 0);
    m_levelFilter = new QComboBox(this);
    m_levelFilter->addItem(QStringLiteral("all"));
    for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error,
                           LogLevel::critical, LogLevel::verbose})
        m_levelFilter->addItem(logLevelName(level));
    auto* clear = new QPushButton(QStringLiteral("⨯"), this);
    clear->setToolTip(QStringLiteral("Clear"));
    bar->addStretch(1);
    bar->addWidget(m_levelFilter);
    bar->addWidget(clear);
    layout->addLayout(bar);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setUndoRedoEnabled(false);
    m_text->setMaximumBlockCount(Talker::kHistorySize);
    layout->addWidget(m_text, 1);

    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(kShowDelayMs);
    connect(&m_showTimer, &QTimer::timeout, this, &LogViewer::showPending);
    connect(m_levelFilter, &QComboBox::currentIndexChanged, this, &LogViewer::reload);
    connect(clear, &QPushButton::clicked, this, [this] {
        Global::talker().clear();
        reload();
    });
    connect(&Global::talker(), &Talker::entryAdded, this, &LogViewer::queue);
    reload();
}

int LogViewer::entryCount()
{
    showPending();
    return m_text->document()->isEmpty() ? 0 : m_text->document()->blockCount();
}

void LogViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showPending();
}

void LogViewer::queue(const LogEntry& entry)
{
    if (m_levelFilter->currentIndex() > 0 && m_levelFilter->currentText() != logLevelName(entry.level))
        return;
    m_pending.push_back(entry);
    if (m_pending.size() > size_t(Talker::kHistorySize)) {
        m_pending.pop_front();
        m_replaceShown = true;
    }
    // Hidden, the entries wait for the viewer to be shown.
    if (isVisible() && !m_showTimer.isActive())
        m_showTimer.start();
}

void LogViewer::showPending()
{
    m_showTimer.stop();
    if (m_pending.empty() && !m_replaceShown)
        return;
    QScrollBar* scroll = m_text->verticalScrollBar();
    const bool atEnd = m_replaceShown || scroll->value() >= scroll->maximum() - 2;
    if (m_replaceShown)
        m_text->clear();
    m_replaceShown = false;
    QTextCursor cursor(m_text->document());
    // One edit for all of them: the document tells its layout once, and drops the oldest
    // blocks beyond the kept number once.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    for (const LogEntry& entry : m_pending) {
        if (!m_text->document()->isEmpty())
            cursor.insertBlock();
        QTextCharFormat format;
        format.setForeground(levelColor(entry.level));
        cursor.insertText(oneBlock(entry.displayText()), format);
    }
    cursor.endEditBlock();
    m_pending.clear();
    if (atEnd)
        scroll->setValue(scroll->maximum());
}

void LogViewer::reload()
{
    m_showTimer.stop();
    m_pending.clear();
    m_replaceShown = false;
    m_text->clear();
    for (const LogEntry& entry : Global::talker().history())
        m_pending.push_back(entry);
    // Through the filter, as new entries go.
    if (m_levelFilter->currentIndex() > 0)
        std::erase_if(m_pending, [this](const LogEntry& entry) {
            return m_levelFilter->currentText() != logLevelName(entry.level);
        });
    showPending();
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
}
