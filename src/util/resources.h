#pragma once

// Qt resources compiled into a static library are linked in only when something refers to
// them: call once at start (and in tests that load ":/assets/..." files). Repeated calls are
// harmless.
void initCoreResources(); // fonts and remote icons (velloram_core)
