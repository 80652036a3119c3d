#pragma once

// Links in the resources of the widget library (and of the core). Call once at start; repeated
// calls are harmless.
void initViewResources();
