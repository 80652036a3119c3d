#pragma once

namespace platform {
// Whether the desktop asks programs for a dark look.
bool systemPrefersDark();
} // namespace platform
