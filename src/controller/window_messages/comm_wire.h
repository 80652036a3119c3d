#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QStringList>
#include <optional>

// The framing of inter-window messages: short ASCII texts, each ended by "\n". A read may
// hold several messages or part of one; the reader hands out whole messages only.
class CommLineReader
{
public:
    // Longest message accepted; a peer that sends more without a terminator is broken.
    static constexpr qsizetype kMaxMessageBytes = 4096;

    // Adds the bytes of one read and returns the messages completed by them, trimmed, empty
    // ones left out. Sets overflowed() once a message grows past kMaxMessageBytes.
    QStringList feed(QByteArrayView bytes);
    bool overflowed() const { return m_overflowed; }

private:
    QByteArray m_pending;
    bool m_overflowed = false;
};

// The bytes to write for one message: the text and its terminator.
QByteArray commFrame(const QString& message);

// The main window's engine as it hands it to an additional window, which has no engine of its
// own: its loopback port and the account it lets in.
struct CommEngineAccount
{
    int port = 0;
    QString user;
    QString password;
    bool operator==(const CommEngineAccount&) const = default;
};

// A window asks the main window for its engine with this message; the answer is written and
// read by the two functions below (none: the main window has no engine running).
inline constexpr const char* kEngineAccountRequest = "engine_account";
QString engineAccountReply(const std::optional<CommEngineAccount>& engine);
// No value for "none" and for any text that is not such an answer.
std::optional<CommEngineAccount> readEngineAccountReply(const QString& text);
// Whether the text is an answer to kEngineAccountRequest (it holds a secret: never logged).
bool isEngineAccountReply(const QString& text);

// A second start asks the main window of the process it names ("activate_app:" and the id of
// the process that holds the user's single-instance lock) to show itself; that window answers
// kActivated, any other leaves it unanswered.
inline constexpr const char* kActivateAppFor = "activate_app:";
inline constexpr const char* kActivated = "activated";

// Compares two secrets in time that depends on their lengths only, not on where they differ.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

// An awaited reply: settles once, with the reply's text or with an error.
class CommPendingReply : public QObject
{
    Q_OBJECT
public:
    void settle(bool ok, const QString& text)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_ok = ok;
        m_text = text;
        emit settled();
    }
    bool isSettled() const { return m_settled; }
    bool ok() const { return m_ok; }
    const QString& text() const { return m_text; }

signals:
    void settled();

private:
    bool m_settled = false;
    bool m_ok = false;
    QString m_text;
};
