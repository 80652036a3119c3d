#pragma once

namespace enginetest {

// An engine configuration encrypted with the password "secret"; it holds one remote, "locked",
// of type local.
inline constexpr char kEncryptedConfig[] =
    "# Encrypted rclone configuration File\n\n"
    "RCLONE_ENCRYPT_V0:\n"
    "7LcDrLN6zibD2n6hA1Gj2E72FyK0EYhSnxhagVtbDX1G3mZZGHKQrtCLzEpaHap26kLZChRxv3uU8TTkGAsv\n";
inline constexpr char kEncryptedConfigPassword[] = "secret";

} // namespace enginetest
