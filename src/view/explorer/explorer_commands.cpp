/*
 * Keeps one process-wide factory in a function-local static, built on first use and empty until
 * one is set.
 */
#include "view/explorer/explorer_commands.h"

namespace {
ExplorerFileCommandsFactory& factorySlot()
{
    static ExplorerFileCommandsFactory factory;
    return factory;
}
} // namespace

void setExplorerFileCommandsFactory(ExplorerFileCommandsFactory factory)
{
    factorySlot() = std::move(factory);
}

const ExplorerFileCommandsFactory& explorerFileCommandsFactory()
{
    return factorySlot();
}
