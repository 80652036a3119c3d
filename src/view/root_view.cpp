/*
 * Builds the frameless top-level window around the main page and keeps the theme and language of
 * the process in step with the settings. applySettingsToApplication runs in the constructor before
 * build, so the page is created under the right style and language, and again on each change of
 * the settings. A close request from the platform is refused and passed on as closeRequested, the
 * signal that the page's own request also feeds, so whoever listens there decides what happens to
 * the window.
 */
#include "view/root_view.h"

#include "controller/settings_controller.h"
#include "controller/window_messages/comm_client.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/locale_notifier.h"
#include "model/theme_style.h"
#include "platform/dark_mode.h"
#include "util/global.h"
#include "util/usage_data_collector.h"
#include "util/view_ref.h"
#include "view/components/theme_apply.h"
#include "view/main_page.h"
#include "view/window_placement_widget.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {
// Set by the first applySettingsToApplication, so the theme event is logged once per process and
// not on each settings change.
bool& themeEventSent()
{
    static bool sent = false;
    return sent;
}
} // namespace

QString Velloram::frameTitle() { return QStringLiteral("Velloram ") + appVersion(); }

void applySettingsToApplication()
{
    const SettingsState& state = settingsControllerProvider().state();
    if (!themeEventSent()) {
        themeEventSent() = true;
        const bool dark = state.themeMode == ThemeMode::dark;
        UsageDataCollector::instance().logEvent(dark ? QStringLiteral("dark_mode") : QStringLiteral("light_mode"));
        Global::isDarkBrightness = dark;
    }
    const QLocale locale = localeForUiLanguageIndex(static_cast<int>(state.uiLanguage));
    // The locale is set before the theme is made, because createTheme below reads it back from the
    // notifier.
    LocaleNotifier::instance().setLocale(locale);
    bool dark = state.themeMode == ThemeMode::dark;
    if (state.themeMode == ThemeMode::system) {
        // Asked once: on some desktops the answer comes from a helper program.
        static const bool desktopIsDark = platform::systemPrefersDark();
        dark = desktopIsDark;
    }
    const AppTheme theme = createTheme(state.themeColor.rgba(), dark ? Brightness::dark : Brightness::light,
                                       LocaleNotifier::instance().locale());
    static bool applied = false;
    // Any settings change leads here, so the theme is applied again only when its colours or font
    // families differ from the current ones; a changed log level, for instance, does not restyle
    // the widgets. The flag forces the first call through even if the new theme equals the one the
    // process started with.
    if (!applied || !(currentAppTheme().colors == theme.colors &&
                      currentAppTheme().fontFamilies == theme.fontFamilies)) {
        applied = true;
        applyAppTheme(theme);
    }
}

Velloram::Velloram(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Velloram"));
    setWindowTitle(QStringLiteral("Velloram"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    if (!Global::isMainWindow()) {
        setWindowFlag(Qt::Tool, true); // left out of the taskbar
        // The main window's quit flow asks this window whether its jobs run.
        if (Global::commClient)
            Global::commClient->setViewRef(ViewRef::global());
    }
    applySettingsToApplication();
    connect(&settingsControllerProvider(), &NotifierBase::changed, this,
            [] { applySettingsToApplication(); });
    build();
    m_placementSaver = new WindowPlacementSaver(this);
}

void Velloram::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new MainPage(this);
    layout->addWidget(m_page);
    connect(m_page, &MainPage::closeRequested, this, &Velloram::closeRequested);
}

void Velloram::closeEvent(QCloseEvent* event)
{
    // The platform's close request goes through the program's own close flow.
    event->ignore();
    emit closeRequested();
}

void Velloram::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Saves when the window becomes active, not when it loses activation. The pointer is still
    // null while the constructor runs, and an event can arrive before the saver exists.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_placementSaver)
        m_placementSaver->saveWindowPositionAndSize();
}
