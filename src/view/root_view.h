#pragma once

#include <QPointer>
#include <QWidget>

class MainPage;
class WindowPlacementSaver;

// The window of this process: its frame, themes, language and the main page. Follows the
// settings: a change of theme colour, mode or language applies at once.
class Velloram : public QWidget
{
    Q_OBJECT
public:
    explicit Velloram(QWidget* parent = nullptr);
    MainPage* mainPage() const { return m_page; }
    // The title of the application frame: "Velloram " and the version.
    static QString frameTitle();

signals:
    // The platform asked the window to close (close button, Alt+F4, the taskbar).
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    MainPage* m_page = nullptr;
    WindowPlacementSaver* m_placementSaver = nullptr;
};

// Applies the theme and language the settings ask for to the whole process.
void applySettingsToApplication();
