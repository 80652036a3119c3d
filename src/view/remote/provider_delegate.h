/*
 * Paints one row of the provider list from the roles of ProviderListModel: a radio circle, the
 * icon, the name and the description. The circle is only drawn, not a real button, and its dot
 * follows pickedRole, so a change of the picked row shows once the model reports it. Nothing is
 * kept between calls.
 */
#pragma once

#include "model/theme_style.h"
#include "view/remote/provider_list_model.h"

#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>

namespace remotewizard {

// One provider row: radio button, icon, name in bold and the description below.
class ProviderDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The height does not depend on the row, and the provider list relies on that when it
        // declares uniform item sizes.
        return {option.rect.width(), 54};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppTheme& theme = currentAppTheme();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, withAlpha(theme.colors.secondary, 51));

        // The radio circle in the text colour: the style's outline is lost on the dark list.
        const QRectF circle(r.left() + 7, r.center().y() - 8, 16, 16);
        // In edit mode the list is disabled, and the circle is then drawn fainter to show that the
        // choice is fixed.
        const bool enabled = option.state & QStyle::State_Enabled;
        const QColor ink = enabled ? theme.textColor : withAlpha(theme.textColor, 97);
        p->setPen(QPen(ink, 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(circle);
        if (index.data(ProviderListModel::pickedRole).toBool()) {
            p->setPen(Qt::NoPen);
            p->setBrush(ink);
            p->drawEllipse(circle.center(), 4.5, 4.5);
        }

        // The square of 25 pixels matches the size the model asks its icons for. The image is
        // drawn at its own size, not scaled, so the two figures belong together.
        const QRect iconRect(r.left() + 34, r.center().y() - 12, 25, 25);
        const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
        if (!icon.isNull()) {
            p->drawImage(QRect(iconRect.topLeft(), icon.size()), icon);
        } else {
            p->setPen(QColor(0x9E, 0x9E, 0x9E));
            p->setFont(theme.font(20, 700));
            p->drawText(iconRect, Qt::AlignCenter, QStringLiteral("?"));
        }
        const int textLeft = iconRect.right() + 12;
        // For a row starting at 0 and 600 wide, the icon ends at 58, the text starts at 70 and
        // gets 599 - 70 - 6 = 523 pixels.
        const QRect textRect(textLeft, r.top() + 6, r.right() - textLeft - 6, r.height() - 12);
        p->setPen(theme.textColor);
        const QFont nameFont = theme.font(14, 700);
        p->setFont(nameFont);
        p->drawText(textRect, Qt::AlignTop | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        const QFont descriptionFont = theme.font(12);
        p->setFont(descriptionFont);
        p->setPen(withAlpha(theme.textColor, 180));
        // Measured with the same font it is drawn with, so that the cut falls at the right place.
        const QString description = QFontMetrics(descriptionFont)
                                        .elidedText(index.data(ProviderListModel::descriptionRole).toString(),
                                                    Qt::ElideRight, textRect.width());
        p->drawText(textRect, Qt::AlignBottom | Qt::AlignLeft, description);
        p->restore();
    }
};

} // namespace remotewizard
