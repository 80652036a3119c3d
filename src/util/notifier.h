#pragma once

#include <QObject>
#include <utility>

// A state holder: owns one immutable value and replaces it on change. Views connect to
// `changed` and redraw.
class NotifierBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

template <class T>
class Notifier : public NotifierBase
{
public:
    explicit Notifier(T initial = T{}, QObject* parent = nullptr)
        : NotifierBase(parent), m_state(std::move(initial))
    {
    }
    const T& state() const { return m_state; }
    void setState(T state)
    {
        m_state = std::move(state);
        emit changed();
    }

private:
    T m_state;
};
