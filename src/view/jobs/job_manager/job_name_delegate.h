/*
 * Paints the job name cell in layers: the style draws the background and selection without text,
 * then the icon, title and remotes go on top. The layout runs from a shrinking area rectangle and
 * a moving x position. What to show is read from the model's rows by index, not from the item's
 * data, apart from the display text, which decides whether there is anything to draw. Pixmaps are
 * kept between paints so that repaints don't build them again.
 */
#pragma once

#include "model/theme_style.h"
#include "view/explorer/remote_icon.h"
#include "view/jobs/job_manager/job_list_model.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>

constexpr int kCellInset = 8;
constexpr int kScheduleIconSize = 24;
constexpr int kRemoteIconSize = 30;

// Draws the name cell of a top-level row: the schedule icon, the title and a line with the
// icons of the source and destination remotes; the other cells are drawn as usual.
class JobNameDelegate : public QStyledItemDelegate
{
public:
    // The model is not owned and has to outlive painting. The view must show this same model,
    // since view row numbers index its rows directly.
    JobNameDelegate(JobListModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row check protects the rows() access further down.
        if (index.column() != JobListModel::JobName || index.row() >= int(m_model->rows().size())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // Has to be read before the text is cleared; an empty text means the cell gets only its
        // background.
        const bool drawn = !opt.text.isEmpty();
        opt.text.clear();
        const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        if (!drawn)
            return;
        const Job& job = m_model->rows()[size_t(index.row())];
        const AppTheme& theme = currentAppTheme();
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->save();
        // Set after save(), so restore() lifts the clip before the next cell is painted.
        painter->setClipRect(option.rect);
        QRect area = option.rect.adjusted(kCellInset, kCellInset, -kCellInset, -kCellInset);
        if (m_model->showsSchedule(job)) {
            painter->drawPixmap(QRect(area.left(), area.center().y() - kScheduleIconSize / 2,
                                      kScheduleIconSize, kScheduleIconSize),
                                scheduleIcon(theme.colors.onSurface, dpr));
            // With a cell starting at 0, the icon takes 8 to 31 and the title and remotes start at
            // 40; without a schedule they start at 8.
            area.setLeft(area.left() + kScheduleIconSize + kCellInset);
        }
        QFont font = theme.textTheme.bodyMedium;
        painter->setFont(font);
        painter->setPen(theme.colors.onSurface);
        const QFontMetrics metrics(font);
        const QRect titleRect(area.left(), area.top(), area.width(), metrics.height());
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(job.title.valueOr({}), Qt::ElideRight, area.width()));
        const int top = titleRect.bottom() + 1 + 4;
        // The icons fill the height left under the title, between 12 and 30 pixels: 20 left gives
        // 20, 50 gives 30, 5 gives 12, with the clip cutting whatever passes the cell's edge.
        const int size = std::max(12, std::min(kRemoteIconSize, area.bottom() - top + 1));
        const QStringList remotes = m_model->iconRemotes(job);
        int x = area.left();
        for (int i = 0; i < remotes.size(); ++i) {
            // The arrow goes only between the first and second remote; for a type that is neither
            // one-way nor two-way those two icons touch.
            if (i == 1) {
                const qint64 type = job.type.valueOr(0);
                const QString arrow = type == Job::kOneWay   ? QStringLiteral("\u2192")
                                      : type == Job::kTwoWay ? QStringLiteral("\u21C4")
                                                             : QString();
                if (!arrow.isEmpty()) {
                    const int w = metrics.horizontalAdvance(arrow) + 8;
                    painter->drawText(QRect(x, top, w, size), Qt::AlignCenter, arrow);
                    x += w;
                }
            } else if (i > 1) {
                x += 4;
            }
            // The pixmap is made for the full icon size and scaled into this square when the row
            // is lower.
            painter->drawPixmap(QRect(x, top, size, size), remoteIcon(remotes[i]));
            x += size;
        }
        painter->restore();
    }

private:
    QPixmap scheduleIcon(const QColor& color, qreal dpr) const
    {
        if (m_scheduleIcon.isNull())
            m_scheduleIcon = components::tintedIcon(QIcon(QStringLiteral(":/assets/images/icons/sync.svg")),
                                                    kScheduleIconSize, color, dpr);
        return m_scheduleIcon;
    }
    // The remote's own icon; a local root's is the disk's; a question mark for any other name
    // the remote list does not know.
    QPixmap remoteIcon(const QString& name) const
    {
        // Looked up by remote name, so a remote used by many jobs is built once.
        if (const auto cached = m_icons.constFind(name); cached != m_icons.cend())
            return *cached;
        const QPixmap pixmap = remoteIconPixmap(name, kRemoteIconSize);
        m_icons.insert(name, pixmap);
        return pixmap;
    }

    JobListModel* m_model;
    // Mutable because paint() is const yet fills both caches on first use.
    mutable QPixmap m_scheduleIcon;
    mutable QHash<QString, QPixmap> m_icons;
};
