#include "view/components/log_viewer.h"

#include "util/global.h"
#include "util/talker.h"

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

    connect(m_levelFilter, &QComboBox::currentIndexChanged, this, &LogViewer::reload);
    connect(clear, &QPushButton::clicked, this, [this] {
        Global::talker().clear();
        reload();
    });
    connect(&Global::talker(), &Talker::entryAdded, this, &LogViewer::append);
    reload();
}

int LogViewer::entryCount() const
{
    return m_text->document()->isEmpty() ? 0 : m_text->document()->blockCount();
}

void LogViewer::append(const LogEntry& entry)
{
    if (m_levelFilter->currentIndex() > 0 && m_levelFilter->currentText() != logLevelName(entry.level))
        return;
    QScrollBar* scroll = m_text->verticalScrollBar();
    const bool atEnd = scroll->value() >= scroll->maximum() - 2;
    QTextCursor cursor(m_text->document());
    cursor.movePosition(QTextCursor::End);
    if (!m_text->document()->isEmpty())
        cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(levelColor(entry.level));
    cursor.insertText(entry.displayText(), format);
    if (atEnd)
        scroll->setValue(scroll->maximum());
}

void LogViewer::reload()
{
    m_text->clear();
    for (const LogEntry& entry : Global::talker().history())
        append(entry);
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
}
