#include "view/components/log_viewer.h"

#include "util/global.h"
#include "util/talker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QColor levelColor(LogLevel level)
{
    switch (level) {
    case LogLevel::error:
    case LogLevel::critical: return QColor(0xFFFF5252);
    case LogLevel::warning: return QColor(0xFFFFB74D);
    case LogLevel::info: return QColor(0xFF64B5F6);
    case LogLevel::verbose: return QColor(0xFF9E9E9E);
    case LogLevel::debug: return QColor(0xFFBDBDBD);
    }
    return Qt::white;
}

} // namespace

LogViewer::LogViewer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogViewer"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#LogViewer { background: #212121; }"
                                 "QListWidget { background: #212121; color: white; border: none; }"
                                 "QListWidget::item { background: #313131; margin: 2px 4px; padding: 4px; "
                                 "border-radius: 4px; }"
                                 "QComboBox, QPushButton { color: white; background: #313131; border: 1px solid "
                                 "#424242; padding: 2px 8px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 0);
    m_levelFilter = new QComboBox(this);
    m_levelFilter->addItem(QStringLiteral("all"));
    for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error, LogLevel::critical,
                           LogLevel::verbose})
        m_levelFilter->addItem(logLevelName(level));
    auto* clear = new QPushButton(QStringLiteral("⨯"), this);
    clear->setToolTip(QStringLiteral("Clear"));
    bar->addStretch(1);
    bar->addWidget(m_levelFilter);
    bar->addWidget(clear);
    layout->addLayout(bar);
    m_list = new QListWidget(this);
    m_list->setWordWrap(true);
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_list, 1);

    connect(m_levelFilter, &QComboBox::currentIndexChanged, this, &LogViewer::reload);
    connect(clear, &QPushButton::clicked, this, [this] {
        Global::talker().clear();
        reload();
    });
    connect(&Global::talker(), &Talker::entryAdded, this, &LogViewer::append);
    reload();
}

int LogViewer::entryCount() const { return m_list->count(); }

void LogViewer::append(const LogEntry& entry)
{
    if (m_levelFilter->currentIndex() > 0 && m_levelFilter->currentText() != logLevelName(entry.level))
        return;
    QScrollBar* scroll = m_list->verticalScrollBar();
    const bool atEnd = scroll->value() >= scroll->maximum() - 2;
    auto* item = new QListWidgetItem(entry.displayText());
    item->setForeground(levelColor(entry.level));
    m_list->addItem(item);
    while (m_list->count() > Talker::kHistorySize)
        delete m_list->takeItem(0);
    if (atEnd)
        m_list->scrollToBottom();
}

void LogViewer::reload()
{
    m_list->clear();
    for (const LogEntry& entry : Global::talker().history())
        append(entry);
    m_list->scrollToBottom();
}
