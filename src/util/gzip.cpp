/*
 * Compresses a whole byte array with a single deflate call into a buffer sized for the worst case.
 */
#include "util/gzip.h"

#include <zlib.h>

QByteArray gzipCompress(const QByteArray& data, int level)
{
    z_stream stream{};
    // 15 window bits plus 16: zlib writes a gzip header and trailer instead of its own.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound needs the initialised stream, because its settings and the gzip wrapper count
    // towards the bound. With that much room, one Z_FINISH call can reach Z_STREAM_END.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))),
                   Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto written = static_cast<qsizetype>(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return {};
    out.truncate(written);
    return out;
}
