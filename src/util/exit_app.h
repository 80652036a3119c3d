#pragma once

// Ends the process with this exit code at once.
[[noreturn]] void exitApp(int code);
