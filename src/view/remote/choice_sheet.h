/*
 * Shows a list of values in a popup and passes the clicked one to a callback. The constructor
 * copies the (value, help) pairs into a small model, has ChoiceDelegate paint them, and adds a
 * title with help above the list when a header is given. A sheet serves one pick: it closes on the
 * click and is deleted on closing, so callers must not keep the pointer.
 */
#pragma once

#include "model/theme_style.h"
#include "view/remote/choice_delegate.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QListView>
#include <QPair>
#include <QVBoxLayout>
#include <functional>

namespace remotewizard {

// The choices of an option: the examples, or true and false; closes when a click lands
// outside it.
class ChoiceSheet : public QFrame
{
public:
    ChoiceSheet(QWidget* parent, const QString& header, const QString& headerHelp,
                const QList<QPair<QString, QString>>& choices, std::function<void(const QString&)> onPick)
        : QFrame(parent, Qt::Popup)
    {
        setObjectName(QStringLiteral("choiceSheet"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        const AppTheme& theme = currentAppTheme();
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, theme.colors.surface);
        setPalette(palette);
        setAutoFillBackground(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        // headerHelp is shown only together with a header; with an empty header it is ignored.
        if (!header.isEmpty()) {
            auto* title = new QLabel(header);
            title->setFont(theme.font(20, 700));
            column->addWidget(title);
            auto* help = new QLabel(headerHelp);
            help->setWordWrap(true);
            column->addWidget(help);
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            column->addWidget(divider);
        }
        m_list = new QListView;
        m_list->setObjectName(QStringLiteral("choiceList"));
        // Rows are highlighted under the mouse, which needs move events without a pressed button
        // and hover updates on the viewport.
        m_list->setMouseTracking(true);
        m_list->viewport()->setAttribute(Qt::WA_Hover);
        m_list->setItemDelegate(new ChoiceDelegate(m_list));
        m_list->setFrameShape(QFrame::NoFrame);
        auto* model = new ChoiceModel(choices, m_list);
        m_list->setModel(model);
        column->addWidget(m_list);
        QObject::connect(m_list, &QListView::clicked, this, [this, onPick](const QModelIndex& index) {
            // The value is copied out before the sheet closes, as the index belongs to a model
            // that goes away with it. Closing comes before the callback, so whatever the callback
            // opens does not appear beneath the popup.
            const QString value = index.data(Qt::DisplayRole).toString();
            close();
            onPick(value);
        });
    }

    QListView* list() const { return m_list; }

private:
    // A read-only list of (value, help) pairs.
    class ChoiceModel : public QAbstractListModel
    {
    public:
        ChoiceModel(QList<QPair<QString, QString>> rows, QObject* parent)
            : QAbstractListModel(parent), m_rows(std::move(rows))
        {}
        int rowCount(const QModelIndex& parent = {}) const override
        {
            // A flat list has no children, so a valid parent has zero rows, as Qt's models
            // require.
            return parent.isValid() ? 0 : m_rows.size();
        }
        QVariant data(const QModelIndex& index, int role) const override
        {
            if (!index.isValid())
                return {};
            if (role == Qt::DisplayRole)
                return m_rows[index.row()].first;
            if (role == Qt::UserRole)
                return m_rows[index.row()].second;
            // Roles other than the two served must give an empty value, because the view also asks
            // for fonts, colours and more.
            return {};
        }

    private:
        QList<QPair<QString, QString>> m_rows;
    };

    QListView* m_list = nullptr;
};

} // namespace remotewizard
