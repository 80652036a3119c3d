#pragma once

#include "l10n/app_localizations_lookup.h"
#include "l10n/locale_notifier.h"
#include "model/theme_color_scheme.h"
#include "model/theme_style.h"
#include "support/qt_printers.h"
#include "view/components/custom_main_menu_button.h"
#include "view/components/elided_label.h"
#include "view/components/theme_apply.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QStringList>
#include <QTest>

// The eight interface languages, each applied to the program as the settings dialog does: the
// catalogue and the theme's fonts for that language.
inline QList<QLocale> interfaceLanguages()
{
    QList<QLocale> locales;
    for (int index = 0; index < 8; ++index)
        locales.append(localeForUiLanguageIndex(index));
    return locales;
}

inline void applyInterfaceLanguage(const QLocale& locale, Brightness brightness = Brightness::light)
{
    LocaleNotifier::instance().setLocale(locale);
    applyAppTheme(createTheme(kBlueThemeColor, brightness, LocaleNotifier::instance().locale()));
    QTest::qWait(20); // the new fonts reach every widget
}

// How much of `widget` is in view: its rectangle cut by every parent up to `root`; the viewport
// of a scroll area cuts only at its sides (the user scrolls up and down, a text that runs off
// the side is cut).
inline QRect shownPart(QWidget* widget, QWidget* root)
{
    QRect part = widget->rect();
    bool scrolled = false; // inside a scroll area: only the sides cut from here on
    for (QWidget* w = widget; w != root && w->parentWidget(); w = w->parentWidget()) {
        part.translate(w->pos());
        QWidget* parent = w->parentWidget();
        const auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
        scrolled |= area && area->viewport() == parent;
        part &= scrolled ? QRect(0, part.top(), parent->width(), part.height()) : parent->rect();
    }
    return part;
}

// The texts of `root`'s shown labels, buttons and table headers that do not fit the room they
// have: a one-line label narrower than its text, a wrapped label lower than its lines, a button
// narrower than its text needs, a header section narrower than its title and the 8 pixels of
// space at each side. Each entry names the control and its text.
inline QStringList cutTexts(QWidget* root, int headerPadding = 8)
{
    QStringList cut;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // A tooltip is a window of its own.
        if (!label->isVisibleTo(root) || label->text().isEmpty() || label->window() != root->window())
            continue;
        const QRect shown = shownPart(label, root);
        // A label may cut its own text with an ellipsis: what it shows is what has to fit.
        const QSize text = label->fontMetrics().size(0, label->text());
        const QMargins margins = label->contentsMargins();
        const int lineWidth = text.width() + margins.left() + margins.right() + 2 * label->margin();
        const bool short_ = label->wordWrap() ? shown.height() < label->heightForWidth(label->width()) ||
                                                    shown.width() < label->width()
                                              : shown.width() < lineWidth || shown.height() < text.height();
        if (short_)
            cut << QStringLiteral("label %1 (%2x%3 shown of %4x%5, one line %6 px): %7")
                       .arg(label->objectName())
                       .arg(shown.width())
                       .arg(shown.height())
                       .arg(label->width())
                       .arg(label->wordWrap() ? label->heightForWidth(label->width()) : label->height())
                       .arg(lineWidth)
                       .arg(label->text());
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        // A button's label is one line.
        if (button->text().contains(QLatin1Char('\n'))) {
            cut << QStringLiteral("button %1 in two lines: %2").arg(button->objectName(), button->text());
            continue;
        }
        const int shown = shownPart(button, root).width();
        // A ribbon button cuts its label with "…" and holds the whole text in its tooltip.
        if (const auto* ribbon = qobject_cast<CustomMainMenuButton*>(button);
            ribbon && shown == ribbon->width()) {
            if (ribbon->shownLabel() != ribbon->text() &&
                (!ribbon->shownLabel().endsWith(QChar(0x2026)) || ribbon->toolTip() != ribbon->text()))
                cut << QStringLiteral("button %1 shows %2 of %3 (tooltip %4)")
                           .arg(ribbon->objectName(), ribbon->shownLabel(), ribbon->text(),
                                ribbon->toolTip());
            continue;
        }
        if (shown < button->sizeHint().width())
            cut << QStringLiteral("button %1 (%2 of %3 px): %4")
                       .arg(button->objectName())
                       .arg(shown)
                       .arg(button->sizeHint().width())
                       .arg(button->text());
    }
    // An empty line edit shows its hint, cut with "…" by the edit itself where it has no room.
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        if (!edit->isVisibleTo(root) || !edit->text().isEmpty() || edit->placeholderText().isEmpty() ||
            edit->window() != root->window())
            continue;
        const int shown = shownPart(edit, root).width();
        if (shown < wholeHintWidth(edit) && !edit->toolTip().contains(edit->placeholderText()))
            cut << QStringLiteral("hint %1 (%2 of %3 px): %4")
                       .arg(edit->objectName())
                       .arg(shown)
                       .arg(wholeHintWidth(edit))
                       .arg(edit->placeholderText());
    }
    for (QHeaderView* header : root->findChildren<QHeaderView*>()) {
        if (!header->isVisibleTo(root) || header->orientation() != Qt::Horizontal || !header->model())
            continue;
        const QFontMetrics metrics = header->fontMetrics();
        // A header that cuts its titles with "…" must keep their first letters and fit what it
        // shows; its tooltip holds the whole title.
        const auto* eliding = qobject_cast<ElidingHeaderView*>(header);
        for (int section = 0; section < header->count(); ++section) {
            const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
            if (header->isSectionHidden(section) || title.isEmpty())
                continue;
            const QString shown = eliding ? eliding->shownTitle(section) : title;
            if (shown != title &&
                (!shown.endsWith(QChar(0x2026)) || shown.size() < 3 || !title.startsWith(shown.chopped(1)))) {
                cut << QStringLiteral("header %1 column %2 keeps too little of its title: %3 of %4")
                           .arg(header->parentWidget() ? header->parentWidget()->objectName() : QString())
                           .arg(section)
                           .arg(shown, title);
                continue;
            }
            const int needed = metrics.horizontalAdvance(shown) +
                               2 * (eliding ? std::min(eliding->padding(), headerPadding) : headerPadding);
            if (header->sectionSize(section) < needed)
                cut << QStringLiteral("header %1 column %2 (%3 of %4 px): %5")
                           .arg(header->parentWidget() ? header->parentWidget()->objectName() : QString())
                           .arg(section)
                           .arg(header->sectionSize(section))
                           .arg(needed)
                           .arg(title);
        }
    }
    return cut;
}

// The shown labels of `root` that end in "…" without a tooltip that holds their whole text.
inline QStringList elidedWithoutTooltip(QWidget* root)
{
    QStringList missing;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        const QString text = label->text();
        if (!label->isVisibleTo(root) || label->window() != root->window())
            continue;
        // A label that cuts its text in the middle keeps its whole text in the tooltip too.
        if (const auto* elided = qobject_cast<ElidedLabel*>(label); elided && elided->isElided()) {
            if (label->toolTip() != elided->fullText())
                missing << QStringLiteral("label %1 without its whole text: %2 (tooltip %3)")
                               .arg(label->objectName(), text, label->toolTip());
            continue;
        }
        if (!text.endsWith(QChar(0x2026)))
            continue;
        const QString tip = label->toolTip();
        if (tip.size() <= text.size() - 1 || !tip.startsWith(text.chopped(1)))
            missing << QStringLiteral("label %1 without its whole text: %2 (tooltip %3)")
                           .arg(label->objectName(), text, tip);
    }
    return missing;
}
