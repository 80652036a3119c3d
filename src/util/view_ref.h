#pragma once

class CompareRetrievingNotifier;
class JobStateLogNotifier;

// What a view passes to engine operations so that they can reach the holders it watches.
// A null pointer only suppresses the job state log lines.
class ViewRef
{
public:
    virtual ~ViewRef() = default;
    virtual JobStateLogNotifier& jobStateLog() const;
    // The compare window's file counter, which the folder size request feeds.
    virtual CompareRetrievingNotifier& compareRetrieving() const;

    // The reference that views without a narrower one pass.
    static const ViewRef* global();
};
