#pragma once

#include <QByteArray>
#include <QString>

// The engine's reversible obscuring of secrets, the form its configuration file stores and its
// "obscure" and "reveal" commands make and read: AES-256 in counter mode under the engine's
// fixed key, a random 16-byte IV in front of the cipher text, all in URL-safe base64 without
// padding. It keeps a secret from being read in passing (in a request body, in a log line);
// it is not encryption: anyone with the engine can reveal it.
namespace obscure {

// `plain` obscured under a fresh random IV. Empty stays empty, as the engine keeps it.
QString obscure(const QString& plain);
// The same under the given 16-byte IV; empty when the IV has another size.
QString obscureWithIv(const QString& plain, const QByteArray& iv);

} // namespace obscure
