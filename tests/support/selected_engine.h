#pragma once

#include "model/connection_info.h"

#include <QString>
#include <memory>

// Selects a connection for the length of a test and clears the selection afterwards. With
// no address it points at a closed loopback port, for code that only reads the selected
// connection's operating system.
class SelectedEngine
{
public:
    explicit SelectedEngine(const QString& os, QString address = {}, QString user = {},
                            QString password = {});
    ~SelectedEngine();
    std::shared_ptr<ConnectionInfo> connection() const { return m_connection; }

private:
    std::shared_ptr<ConnectionInfo> m_connection;
};
