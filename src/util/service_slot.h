#pragma once

#include <QtGlobal>

// The current instance of one long-lived service. The process's service set fills each slot
// at start-up, in order, and empties them in reverse; a service's accessor reads its slot.
// Tests get a fresh set, and so fresh services, for every test.
template <class T> class ServiceSlot
{
public:
    static T& get()
    {
        if (!s_current)
            qFatal("%s", Q_FUNC_INFO); // a service used before the service set was made
        return *s_current;
    }
    static T* current() { return s_current; }
    static void set(T* instance) { s_current = instance; }

private:
    static inline T* s_current = nullptr;
};
