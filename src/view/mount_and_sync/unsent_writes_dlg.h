#pragma once

#include "view/components/custom_dialog.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QLabel;

// Shown while files written through mounts are still on their way to the remotes: how many are
// left, and a button that cancels the unmount. It asks the engine again every half second and
// closes accepted as soon as nothing is left, or with `kEngineCannotTell` once the engine can no
// longer tell for one of the mounts.
class UnsentWritesDlg : public CustomDialog
{
    Q_OBJECT
public:
    static constexpr int kEngineCannotTell = 2;
    static constexpr int kPollIntervalMs = 500;

    // `locations` are the mounted locations (a mount listing's "Fs") whose writes it waits for;
    // `left` is how many files the engine last said were not sent yet.
    UnsentWritesDlg(const QString& title, QStringList locations, int left, QWidget* parent);

    int left() const { return m_left; }

signals:
    void leftChanged(int left);

private:
    QCoro::Task<void> poll();
    void showLeft(int left);

    QStringList m_locations;
    int m_left = 0;
    QLabel* m_leftLabel = nullptr;
};

// Before mounts go: when the engine still has to send files written through them, waits in that
// dialog until they have all arrived. Where the engine cannot tell, asks whether to unmount all
// the same, saying that unsent writes may be lost; not for the locations in `warned`, whose
// risk the user already accepted. True when the unmount may go ahead; false when the user
// cancelled or `parent` went away meanwhile.
QCoro::Task<bool> waitForUnsentWrites(QWidget* parent, QString title, QStringList locations,
                                      QStringList warned = {});
