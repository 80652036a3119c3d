/*
 * Builds the about dialog and the two notices reached from it, one on Rclone with its license text
 * and one on the toolkit. The three share NoticeDialog, a scrolling frame of fixed width, and fill
 * its column with labels, links and a close button from the helpers above them. Each builder
 * follows the same order: create the dialog, add the content, call fitHeight, then open. Links do
 * not open by themselves; each label's linkActivated signal is connected either to the next dialog
 * or to launchURLQuietly. Colours and fonts are read from the current theme while a dialog is
 * built, so an open dialog keeps those it started with.
 */
#include "view/about_dialog.h"

#include "l10n/app_localizations.h"
#include "model/theme_style.h"
#include "util/global.h"
#include "util/usage_data_collector.h"
#include "view/components/component_support.h"
#include "view/components/modal_barrier_dialog.h"
#include "view/dlg_util.h"
#include "view/launch_url.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain text, not markup: buildAboutRcloneDialog escapes it and turns its line breaks into tags
// before a rich text label shows it.
const QString kMitLicense = QStringLiteral(
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
    "associated "
    "documentation files (the \"Software\"), to deal in the Software without restriction, including without "
    "limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies "
    "of the "
    "Software, and to permit persons to whom the Software is furnished to do so, subject to the following "
    "conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies or substantial "
    "portions "
    "of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT "
    "LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN "
    "NO EVENT "
    "SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN "
    "AN ACTION "
    "OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR "
    "OTHER "
    "DEALINGS IN THE SOFTWARE.");

const QString kToolkitName = QStringLiteral("Qt");

// Text colour of the notices: light grey on a dark theme, dark grey on a light one.
QColor noticeTextColor()
{
    return currentAppTheme().isDark() ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x42, 0x42, 0x42);
}

// Writes the colour as "#AARRGGBB", the form Qt style sheets read, so a theme colour's
// transparency is kept. The fixed blue of the notices would give "#ff1e88e5".
QString css(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

QString link(const QString& href, const QString& text, const QColor& color)
{
    // The three values go in through one arg call, which replaces all markers in a single pass.
    // With chained calls, a "%20" inside an address could be taken for a marker. The colour is
    // written without its alpha part.
    return QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: underline;\">%3</a>")
        .arg(href.toHtmlEscaped(), color.name(), text.toHtmlEscaped());
}

// Makes a wrapping label from ready HTML. The text is used as given, so a caller must escape
// whatever is not meant as markup; link() does so for its own parts.
QLabel* richLabel(const QString& html, int pixelSize, QWidget* parent, int weight = 400)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(html);
    label->setFont(currentAppTheme().font(pixelSize, weight));
    // Makes the text selectable and its links usable by mouse and keyboard.
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With this off a click only emits linkActivated, so a label whose signal is not connected has
    // dead links.
    label->setOpenExternalLinks(false);
    QPalette pal = label->palette();
    // Colours the plain text only; links carry their own colour in the style that link() writes.
    pal.setColor(QPalette::WindowText, noticeTextColor());
    label->setPalette(pal);
    return label;
}

// A dialog frame of a fixed width with a rounded border in the secondary colour; it scrolls
// when it is higher than the window.
class NoticeDialog : public ModalBarrierDialog
{
public:
    NoticeDialog(int width, bool surfaceBright, QWidget* parent) : ModalBarrierDialog(parent)
    {
        // The dialog frees itself once closed, so the pointers the builders return must not be
        // used after that.
        setAttribute(Qt::WA_DeleteOnClose);
        m_frame = new QWidget;
        m_frame->setObjectName(QStringLiteral("noticeFrame"));
        m_frame->setAttribute(Qt::WA_StyledBackground);
        const AppTheme& theme = currentAppTheme();
        const QColor background = surfaceBright ? theme.colors.surfaceBright : theme.colors.surface;
        // The selector names the frame, so the border and background do not spread to the widgets
        // inside it.
        m_frame->setStyleSheet(
            QStringLiteral("#noticeFrame { background: %1; border: 1px solid %2; border-radius: "
                           "10px; }")
                .arg(css(background), css(theme.colors.secondary)));
        auto* outer = new QVBoxLayout(m_frame);
        // One pixel on each side keeps the content off the frame's border.
        outer->setContentsMargins(1, 1, 1, 1);
        auto* scroll = new QScrollArea(m_frame);
        scroll->setFrameShape(QFrame::NoFrame);
        // The body follows the width of the scroll area, which makes long texts wrap. That is why
        // no horizontal scroll bar is needed.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the frame's background show through the scroll area and the body, which would
        // otherwise paint their own over it.
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        m_body = new QWidget;
        m_column = new QVBoxLayout(m_body);
        m_column->setContentsMargins(20, 16, 20, 16);
        m_column->setSpacing(12);
        scroll->setWidget(m_body);
        outer->addWidget(scroll);
        // Must be set before fitHeight runs, since the height of the wrapped texts is worked out
        // from this width.
        m_frame->setFixedWidth(width);
        setPanel(m_frame);
    }

    // Builders parent their widgets to body() and lay them out in column(), which is the body's
    // own layout.
    QVBoxLayout* column() const { return m_column; }
    QWidget* body() const { return m_body; }

    // Fits the frame's height to its content, at most the window's height less a margin.
    void fitHeight()
    {
        // Wrapped texts are as high as the frame's width makes them.
        const int innerWidth = m_frame->width() - 2;
        // The layout is asked for its height at this width when a wrapped label is in it; its
        // plain size hint would assume another width. Of the 4 pixels added, 2 cover the frame's
        // upper and lower margins and 2 are spare.
        const int wanted =
            (m_body->layout()->hasHeightForWidth() ? m_body->layout()->heightForWidth(innerWidth)
                                                   : m_body->sizeHint().height()) +
            4;
        // Without a parent there is no window to measure, so the content's height is taken whole.
        const int available = parentWidget() ? parentWidget()->window()->height() - 40 : wanted;
        // In a window 700 high the limit is 660: content wanting 900 gets 660 and scrolls, content
        // wanting 300 gets 300. The floor of 120 is applied last and wins even when the window is
        // lower. Content added after this call is not counted.
        m_frame->setFixedHeight(std::max(120, std::min(wanted, available)));
    }

private:
    // From the outside in: m_frame draws the border, a scroll area inside it holds m_body, and
    // m_column arranges the body's content.
    QWidget* m_frame = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
};

QWidget* headingBar(const QString& text, QWidget* parent)
{
    auto* bar = new QLabel(text, parent);
    bar->setObjectName(QStringLiteral("noticeHeading"));
    bar->setFont(currentAppTheme().font(20, 700));
    // The text is black in both themes while the bar takes the theme's secondary colour, so that
    // colour has to stay light enough to read on.
    bar->setStyleSheet(
        QStringLiteral("#noticeHeading { background: %1; color: black; border-radius: 8px; padding: "
                       "8px 12px; }")
            .arg(css(currentAppTheme().colors.secondary)));
    return bar;
}

// `parent` is the widget that holds the button, `dialog` the one it closes; they differ because
// the button sits deep inside the frame.
QPushButton* closeButton(const QString& text, QDialog* dialog, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("closeButton"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
    ModalBarrierDialog::markDefaultButton(button);
    return button;
}

// The result becomes the dialog's parent, and fitHeight measures that parent's window.
QWidget* host(QWidget* context)
{
    return context ? context : scaffoldContext();
}

} // namespace

// Returns as soon as the dialog is shown and does not wait for it to close.
ModalBarrierDialog* VelloramAboutDialog::showAboutDialog(QWidget* context)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const AppTheme& theme = currentAppTheme();
    const QColor text = noticeTextColor();
    auto* dialog = new NoticeDialog(450, true, host(context));
    dialog->setObjectName(QStringLiteral("aboutDialog"));
    QWidget* body = dialog->body();
    QVBoxLayout* column = dialog->column();
    // Replaces the frame's usual margins: with none at the sides and bottom, the coloured panel
    // reaches the border. The rows above the panel bring their own side margins instead.
    column->setContentsMargins(0, 12, 0, 0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 0, 12, 0);
    auto* banner = new QLabel(body);
    banner->setPixmap(QPixmap(QStringLiteral(":/assets/images/app_banner.svg"))
                          .scaledToHeight(30, Qt::SmoothTransformation));
    top->addWidget(banner);
    auto* version = new QLabel(QStringLiteral("Version ") + appVersion(), body);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setFont(theme.font(12));
    top->addWidget(version, 0, Qt::AlignBottom);
    // Takes up the free width, which pushes the close mark to the right edge.
    top->addStretch(1);
    auto* close = new QToolButton(body);
    close->setObjectName(QStringLiteral("closeIconButton"));
    components::setCloseMark(close, 20);
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::accept);
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);

    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(20, 0, 20, 0);
    inner->setSpacing(8);
    inner->addWidget(
        richLabel(QStringLiteral("© 2025 The Velloram developers. All rights reserved."), 11, body));
    // "rclone" is no address, only something for the label to make clickable; the handler ignores
    // it and opens the next dialog.
    QLabel* aboutRclone =
        richLabel(link(QStringLiteral("rclone"), QStringLiteral("About Rclone"), text), 14, body);
    aboutRclone->setObjectName(QStringLiteral("aboutRcloneLink"));
    // The about dialog is both the receiver, so the connection ends with it, and the context of
    // the notice, which therefore opens over it and not over the main scaffold.
    QObject::connect(aboutRclone, &QLabel::linkActivated, dialog,
                     [dialog] { VelloramAboutDialog::buildAboutRcloneDialog(dialog); });
    inner->addWidget(aboutRclone);
    // Works like the link above: "toolkit" only makes the text clickable.
    QLabel* aboutToolkit =
        richLabel(link(QStringLiteral("toolkit"), QStringLiteral("About ") + kToolkitName, text), 14, body);
    aboutToolkit->setObjectName(QStringLiteral("aboutToolkitLink"));
    QObject::connect(aboutToolkit, &QLabel::linkActivated, dialog,
                     [dialog] { VelloramAboutDialog::buildAboutToolkitDialog(dialog); });
    inner->addWidget(aboutToolkit);
    column->addLayout(inner);

    auto* panel = new QWidget(body);
    panel->setObjectName(QStringLiteral("aboutPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The radius of 9 is the frame's 10 less its border of 1, so the panel's lower corners follow
    // the inside of the frame's curve.
    panel->setStyleSheet(QStringLiteral("#aboutPanel { background: %1; border-bottom-left-radius: 9px; "
                                        "border-bottom-right-radius: 9px; }")
                             .arg(css(theme.colors.primary)));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 10, 16, 10);
    // Link and button on this panel use onPrimary, since the panel is filled with the primary
    // colour.
    QLabel* eula = richLabel(
        link(links::kEndUserLicense, QStringLiteral("End User License Agreement"), theme.colors.onPrimary),
        12, panel);
    eula->setObjectName(QStringLiteral("eulaLink"));
    // Keeps the link on one line at its natural width, so that it can sit at the right edge.
    eula->setWordWrap(false);
    eula->setCursor(Qt::PointingHandCursor);
    // The signal delivers the href given to link(), here the license address itself.
    QObject::connect(eula, &QLabel::linkActivated, eula,
                     [](const QString& address) { launchURLQuietly(address); });
    panelColumn->addWidget(eula, 0, Qt::AlignRight);
    auto* closeText = closeButton(l10n.close(), dialog, panel);
    closeText->setStyleSheet(QStringLiteral("color: %1;").arg(css(theme.colors.onPrimary)));
    panelColumn->addWidget(closeText, 0, Qt::AlignRight);
    column->addSpacing(12);
    column->addWidget(panel);

    // Comes after the last widget and margin change, as it measures what the column holds now.
    dialog->fitHeight();
    dialog->open();
    return dialog;
}

ModalBarrierDialog* VelloramAboutDialog::buildAboutRcloneDialog(QWidget* context)
{
    // The same blue is used in both themes; it colours only the links of this notice.
    const QColor blue(0x1E, 0x88, 0xE5);
    auto* dialog = new NoticeDialog(700, false, host(context));
    dialog->setObjectName(QStringLiteral("aboutRcloneDialog"));
    QWidget* body = dialog->body();
    QVBoxLayout* column = dialog->column();
    column->addWidget(headingBar(QStringLiteral("About Rclone"), body));
    // The sentence is joined from HTML pieces, so the literals around the link go in unescaped and
    // must stay valid markup.
    QLabel* intro = richLabel(
        QStringLiteral(
            "This executable binary is distributed with Velloram without changes with the version stated "
            "in the ") +
            link(links::kRcloneDownloads, QStringLiteral("rclone home page"), blue) + QStringLiteral("."),
        16, body);
    QObject::connect(intro, &QLabel::linkActivated, intro, [](const QString& a) { launchURLQuietly(a); });
    column->addWidget(intro);
    column->addWidget(richLabel(QStringLiteral("Rclone is licensed under the MIT License:"), 16, body));

    auto* box = new QWidget(body);
    box->setObjectName(QStringLiteral("licenseBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // These backgrounds pair with noticeTextColor: light text on #424242, dark text on white. The
    // dark box has the very grey of the light theme's text, so changing only one side could make
    // the license unreadable.
    box->setStyleSheet(
        QStringLiteral("#licenseBox { background: %1; border-radius: 10px; }")
            .arg(currentAppTheme().isDark() ? QStringLiteral("#424242") : QStringLiteral("white")));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 12, 14, 12);
    QLabel* author = richLabel(QStringLiteral("Copyright (C) 2012-2019 by ") +
                                   link(links::kRcloneAuthor, QStringLiteral("Nick Craig-Wood"), blue),
                               16, box);
    QObject::connect(author, &QLabel::linkActivated, author, [](const QString& a) { launchURLQuietly(a); });
    boxColumn->addWidget(author);
    // Escaping comes first; done the other way round, the <br> tags would be escaped too and
    // appear as text. The "\n\n" between paragraphs becomes two tags and so an empty line.
    QLabel* license =
        richLabel(kMitLicense.toHtmlEscaped().replace(QStringLiteral("\n"), QStringLiteral("<br>")), 16, box);
    license->setObjectName(QStringLiteral("mitLicense"));
    boxColumn->addWidget(license);
    column->addWidget(box);
    column->addWidget(closeButton(QStringLiteral("Close"), dialog, body), 0, Qt::AlignRight);
    dialog->fitHeight();
    dialog->open();
    return dialog;
}

ModalBarrierDialog* VelloramAboutDialog::buildAboutToolkitDialog(QWidget* context)
{
    const QColor blue(0x1E, 0x88, 0xE5);
    auto* dialog = new NoticeDialog(600, false, host(context));
    dialog->setObjectName(QStringLiteral("aboutToolkitDialog"));
    QWidget* body = dialog->body();
    QVBoxLayout* column = dialog->column();
    column->addWidget(headingBar(QStringLiteral("About ") + kToolkitName, body));
    // The address serves as both target and visible text of the link.
    QLabel* docs =
        richLabel(QStringLiteral("This framework is used without changes with the version stated in the "
                                 "development page (") +
                      link(links::kToolkitDocs, links::kToolkitDocs, blue) + QStringLiteral(")."),
                  16, body);
    docs->setObjectName(QStringLiteral("toolkitDocsLink"));
    // The event's task is not awaited: the page opens without waiting for it, and also when usage
    // recording is not set up and the event is dropped.
    QObject::connect(docs, &QLabel::linkActivated, docs, [](const QString& a) {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_view_toolkit_docs"));
        launchURLQuietly(a);
    });
    column->addWidget(docs);
    QLabel* licenses =
        richLabel(link(links::kToolkitLicenses, QStringLiteral("View Licenses"), blue), 16, body);
    licenses->setObjectName(QStringLiteral("toolkitLicensesLink"));
    // Same pattern as the link above with an event name of its own, so the two clicks can be told
    // apart.
    QObject::connect(licenses, &QLabel::linkActivated, licenses, [](const QString& a) {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_view_licenses"));
        launchURLQuietly(a);
    });
    column->addWidget(licenses);
    column->addWidget(closeButton(QStringLiteral("Close"), dialog, body), 0, Qt::AlignRight);
    dialog->fitHeight();
    dialog->open();
    return dialog;
}
