#pragma once

#include <QByteArray>

// Compresses `data` into a gzip stream (standard header, deflate at `level`). Returns a null
// array when zlib fails.
QByteArray gzipCompress(const QByteArray& data, int level = 6);
