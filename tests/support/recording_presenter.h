/*
 * Stands in for the dry run's dialogs: it counts progress displays, keeps the latest results or
 * message, and marks the run as done when either arrives.
 */
#pragma once

#include "controller/jobs/job_dryrun.h"

#include <QList>
#include <functional>

// Notes what a dry run shows instead of opening its dialogs.
struct RecordingPresenter : DryRunPresenter
{
    int progress = 0;
    QList<DryRunResult> results;
    QList<DryRunSetup> setups;
    QList<TextSpan> message;
    // Stays true once set, so a presenter used for a second run needs it cleared first.
    bool done = false;
    void showProgress(bool, std::function<void()>) override { ++progress; }
    void closeProgress() override {}
    void showResults(const QList<DryRunResult>& r, const QList<DryRunSetup>& s) override
    {
        results = r;
        setups = s;
        done = true;
    }
    void showMessage(const QList<TextSpan>& spans) override
    {
        message = spans;
        done = true;
    }
    bool darkTheme() const override { return false; }
};
