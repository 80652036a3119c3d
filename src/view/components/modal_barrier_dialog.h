#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

// A modal dialog drawn over its window: a frameless window that covers the parent's window with
// a dimming barrier and holds one panel. A click on the barrier (outside the panel) closes it as
// cancelled (rejected) unless the barrier is made not dismissible. Open it with open() or show()
// and read the outcome from finished(); nothing here runs an event loop of its own. It goes with
// its window: hidden (to the tray, say) it hides too, and when the window is shown or brought to
// the front again the still open dialog comes back over it. Whatever window they cover, the open
// dialogs stand in the order they were opened: the newest above all the others, with the input;
// when it closes, the input goes back to the one below.
class QAbstractButton;

class ModalBarrierDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ModalBarrierDialog(QWidget* parent = nullptr);

    // Whether a click outside the panel, Escape or the window's own close command cancels the
    // dialog (default true). Code can always close it with accept(), reject() or done(). A
    // dialog with a marked cancel button closes by Escape through that button either way.
    void setBarrierDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool barrierDismissible() const { return m_dismissible; }
    // Asked each time a click outside, Escape or the window's close would cancel a dismissible
    // dialog: false keeps it open (a form with unsaved changes, say).
    void setDismissCheck(std::function<bool()> check) { m_dismissCheck = std::move(check); }

    QWidget* panel() const { return m_panel; }
    static QColor barrierColor();

    // The dialog's main action: Return or Enter presses it, unless the focus is on another push
    // button (then that one is pressed) or on a field that takes Return itself. Several buttons
    // may be marked (a step that swaps Next for Save): the first shown one counts. The dialog
    // opens with the focus on it unless the focus would go to a field first.
    static void markDefaultButton(QAbstractButton* button);
    // A field whose Return does its own work (adding a rule, say): it does not press the default.
    // A field that takes no input (read only) never presses it either.
    static void keepReturnKey(QWidget* field);
    QAbstractButton* defaultButton() const;
    // The button that cancels the dialog (its Cancel, or the close mark of its title row):
    // Escape presses it, whatever the barrier does, so that the key does what the button does.
    // Several may be marked: the first shown and enabled one counts.
    static void markCancelButton(QAbstractButton* button);
    QAbstractButton* cancelButton() const;

    // The open dialogs of the process from the bottom up, as they are stacked: the last one is
    // the newest, above the others and the one that takes input. A dialog hidden with its
    // window keeps its place for when it comes back.
    static QList<ModalBarrierDialog*> openDialogs();

    void setVisible(bool visible) override;
    void done(int result) override;

protected:
    // Takes `panel` as the dialog's content (made a child of the dialog).
    void setPanel(QWidget* panel);
    // Where the panel stands (top-left, in the dialog's coordinates) for its size; centred here.
    virtual QPoint panelPosition(const QSize& panelSize) const;
    // The panel's size; its size hint here, at most the dialog's size.
    virtual QSize panelSize() const;
    // Called just before the dialog is first shown, once it covers its window.
    virtual void aboutToShow() {}
    void layoutPanel();
    bool isOnPanel(const QPoint& pos) const;
    // Lets the panel's large fixed-size boxes give way by what the panel lacks to fit the
    // dialog's area, and gives them their own size back once there is room.
    void fitPanel();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void coverHostWindow();
    void followHostHidden();
    void followHostShown();
    // Puts the shown dialogs in their order and gives the input to the newest, once the events
    // of this turn (a window shown, raised or activated) have been handled.
    static void scheduleRestack();
    static void restack();
    void pressDefault();
    void leaveScrollAreasToTheirControls();
    bool dismissibleNow() const { return m_dismissible && (!m_dismissCheck || m_dismissCheck()); }

    QPointer<QWidget> m_host;
    QWidget* m_panel = nullptr;
    bool m_dismissible = true;
    std::function<bool()> m_dismissCheck;
    bool m_pressOnBarrier = false;
    bool m_shownOnce = false;
    bool m_hiddenWithHost = false;
    QSize m_fitReduction{0, 0};
};
