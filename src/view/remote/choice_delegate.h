/*
 * Paints and measures the rows of a choice list from two roles of the model: the display text on
 * top and the user-role text, if there is one, below it. Both methods read the model afresh and
 * keep no state.
 */
#pragma once

#include "model/theme_style.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace remotewizard {

// One choice of the sheet: a value in bold with its help below.
class ChoiceDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool hasHelp = !index.data(Qt::UserRole).toString().isEmpty();
        // A row without help needs room for one line only. ChoiceSheet's opener counts 46 pixels
        // for each choice, so that figure should change together with this one.
        return {option.rect.width(), hasHelp ? 46 : 30};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppTheme& theme = currentAppTheme();
        p->save();
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, withAlpha(theme.colors.secondary, 51));
        const QRect text = option.rect.adjusted(12, 4, -12, -4);
        p->setPen(theme.textColor);
        p->setFont(theme.font(14, 700));
        p->drawText(text, Qt::AlignTop | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        // One line below the value: an example's help may hold line feeds.
        const QString help = index.data(Qt::UserRole).toString().replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!help.isEmpty()) {
            const QFont font = theme.font(12);
            p->setFont(font);
            p->setPen(withAlpha(theme.textColor, 180));
            // Help wider than the row ends in an ellipsis. Both texts share one rectangle, the
            // first at its top and this one at its bottom.
            p->drawText(text, Qt::AlignBottom | Qt::AlignLeft,
                        QFontMetrics(font).elidedText(help, Qt::ElideRight, text.width()));
        }
        p->restore();
    }
};

} // namespace remotewizard
