#include "controller/file_list_reader.h"

#include "model/json_read.h"
#include "util/worker_thread.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxDepth = 64;
constexpr size_t kMaxSharedTexts = 64;
// Long lists are read by several threads, each at least this many bytes of the reply.
constexpr qsizetype kBytesPerThread = 512 * 1024;
constexpr int kMaxThreads = 8;

class Reader
{
public:
    explicit Reader(const QByteArray& text) : m_p(text.constData()), m_end(text.constData() + text.size()) {}
    Reader(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    const char* position() const { return m_p; }
    void moveTo(const char* p) { m_p = p; }
    const char* end() const { return m_end; }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool take(char c)
    {
        skipSpace();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    bool peek(char c)
    {
        skipSpace();
        return m_p < m_end && *m_p == c;
    }

    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }

    // A string: its raw bytes when it holds no escape and no byte beyond ASCII (`plain`),
    // else its decoded text in `decoded`.
    bool string(QByteArrayView* raw, QString* decoded, bool* plain)
    {
        if (!take('"'))
            return false;
        const char* start = m_p;
        while (m_p < m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                *raw = QByteArrayView(start, m_p - start);
                *plain = true;
                ++m_p;
                return true;
            }
            if (c == '\\' || c >= 0x80 || c < 0x20)
                break;
            ++m_p;
        }
        *plain = false;
        return slowString(start, decoded);
    }

    // A string read as text.
    bool text(QString* out)
    {
        QByteArrayView raw;
        bool plain = false;
        if (!string(&raw, out, &plain))
            return false;
        if (plain)
            *out = QString::fromLatin1(raw.data(), raw.size());
        return true;
    }

    bool literal(const char* word)
    {
        skipSpace();
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            return false;
        m_p += n;
        return true;
    }

    bool boolean(bool* out)
    {
        if (literal("true")) {
            *out = true;
            return true;
        }
        if (literal("false")) {
            *out = false;
            return true;
        }
        return false;
    }

    bool isNull()
    {
        skipSpace();
        return literal("null");
    }

    bool number(double* out)
    {
        const char* start = nullptr;
        bool whole = false;
        if (!numberText(&start, &whole))
            return false;
        const auto result = std::from_chars(start, m_p, *out);
        return result.ec == std::errc() && result.ptr == m_p;
    }

    // A number for an integer field: integers exact to 64 bits, fractions cut toward zero;
    // a number that does not fit in 64 bits is refused.
    bool integer(qint64* out)
    {
        const char* start = nullptr;
        bool whole = false;
        if (!numberText(&start, &whole))
            return false;
        if (whole) {
            const auto result = std::from_chars(start, m_p, *out);
            return result.ec == std::errc() && result.ptr == m_p;
        }
        double number = 0;
        const auto result = std::from_chars(start, m_p, number);
        if (result.ec != std::errc() || result.ptr != m_p)
            return false;
        const std::optional<qint64> cut = jsonread::truncated(number);
        if (!cut)
            return false;
        *out = *cut;
        return true;
    }

    // Moves past a JSON number; its first character and whether it has neither fraction nor
    // exponent.
    bool numberText(const char** begin, bool* whole)
    {
        skipSpace();
        const char* start = m_p;
        const char* q = m_p;
        if (q < m_end && *q == '-')
            ++q;
        if (q >= m_end)
            return false;
        if (*q == '0') {
            ++q;
        } else if (*q >= '1' && *q <= '9') {
            while (q < m_end && *q >= '0' && *q <= '9')
                ++q;
        } else {
            return false;
        }
        *whole = true;
        if (q < m_end && *q == '.') {
            *whole = false;
            ++q;
            const char* digits = q;
            while (q < m_end && *q >= '0' && *q <= '9')
                ++q;
            if (q == digits)
                return false;
        }
        if (q < m_end && (*q == 'e' || *q == 'E')) {
            *whole = false;
            ++q;
            if (q < m_end && (*q == '+' || *q == '-'))
                ++q;
            const char* digits = q;
            while (q < m_end && *q >= '0' && *q <= '9')
                ++q;
            if (q == digits)
                return false;
        }
        *begin = start;
        m_p = q;
        return true;
    }

    // Skips any value, for keys the listing does not read.
    bool skipValue(int depth = 0)
    {
        if (depth > kMaxDepth)
            return false;
        skipSpace();
        if (m_p >= m_end)
            return false;
        switch (*m_p) {
        case '"': {
            QByteArrayView raw;
            QString decoded;
            bool plain = false;
            return string(&raw, &decoded, &plain);
        }
        case '{': {
            ++m_p;
            if (take('}'))
                return true;
            do {
                QByteArrayView raw;
                QString decoded;
                bool plain = false;
                if (!string(&raw, &decoded, &plain) || !take(':') || !skipValue(depth + 1))
                    return false;
            } while (take(','));
            return take('}');
        }
        case '[': {
            ++m_p;
            if (take(']'))
                return true;
            do {
                if (!skipValue(depth + 1))
                    return false;
            } while (take(','));
            return take(']');
        }
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default: {
            double ignored = 0;
            return number(&ignored);
        }
        }
    }

private:
    static void appendUtf8(QByteArray& out, uint code)
    {
        if (code < 0x80) {
            out.append(char(code));
        } else if (code < 0x800) {
            out.append(char(0xC0 | (code >> 6)));
            out.append(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.append(char(0xE0 | (code >> 12)));
            out.append(char(0x80 | ((code >> 6) & 0x3F)));
            out.append(char(0x80 | (code & 0x3F)));
        } else {
            out.append(char(0xF0 | (code >> 18)));
            out.append(char(0x80 | ((code >> 12) & 0x3F)));
            out.append(char(0x80 | ((code >> 6) & 0x3F)));
            out.append(char(0x80 | (code & 0x3F)));
        }
    }

    bool hex4(uint* out)
    {
        if (m_end - m_p < 4)
            return false;
        uint value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_p[i];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= uint(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= uint(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= uint(c - 'A' + 10);
            else
                return false;
        }
        m_p += 4;
        *out = value;
        return true;
    }

    // The rest of a string that holds escapes or bytes beyond ASCII, from its first byte.
    bool slowString(const char* start, QString* out)
    {
        QByteArray utf8(start, m_p - start);
        while (m_p < m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                *out = decoder.decode(utf8);
                return !decoder.hasError(); // malformed UTF-8 is left to the general reader
            }
            if (c < 0x20)
                return false;
            if (c != '\\') {
                utf8.append(char(c));
                ++m_p;
                continue;
            }
            if (++m_p >= m_end)
                return false;
            const char e = *m_p++;
            switch (e) {
            case '"':
                utf8.append('"');
                break;
            case '\\':
                utf8.append('\\');
                break;
            case '/':
                utf8.append('/');
                break;
            case 'b':
                utf8.append('\b');
                break;
            case 'f':
                utf8.append('\f');
                break;
            case 'n':
                utf8.append('\n');
                break;
            case 'r':
                utf8.append('\r');
                break;
            case 't':
                utf8.append('\t');
                break;
            case 'u': {
                uint code = 0;
                if (!hex4(&code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    uint low = 0;
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return false;
                    m_p += 2;
                    if (!hex4(&low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                appendUtf8(utf8, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    const char* m_p;
    const char* m_end;
};

// One text per distinct MIME type of a listing.
class SharedTexts
{
public:
    bool read(Reader& reader, QString* out)
    {
        QByteArrayView raw;
        QString decoded;
        bool plain = false;
        if (!reader.string(&raw, &decoded, &plain))
            return false;
        if (!plain) {
            *out = decoded;
            return true;
        }
        for (const auto& [bytes, text] : m_texts) {
            if (QByteArrayView(bytes) == raw) {
                *out = text;
                return true;
            }
        }
        *out = QString::fromLatin1(raw.data(), raw.size());
        if (m_texts.size() < kMaxSharedTexts)
            m_texts.emplace_back(raw.toByteArray(), *out);
        return true;
    }

private:
    std::vector<std::pair<QByteArray, QString>> m_texts;
};

enum Field : unsigned {
    kID = 1u << 0,
    kIsDir = 1u << 1,
    kMimeType = 1u << 2,
    kModTime = 1u << 3,
    kName = 1u << 4,
    kPath = 1u << 5,
    kSize = 1u << 6,
    kRemote = 1u << 7,
    kParent = 1u << 8,
    kDirty = 1u << 9,
    kDisplayName = 1u << 10,
};
constexpr unsigned kRequired = kIsDir | kMimeType | kModTime | kName | kPath | kSize;

unsigned fieldOf(QByteArrayView key)
{
    switch (key.size()) {
    case 2:
        return key == "ID" ? kID : 0;
    case 4:
        if (key == "Name")
            return kName;
        if (key == "Path")
            return kPath;
        return key == "Size" ? kSize : 0;
    case 5:
        if (key == "IsDir")
            return kIsDir;
        return key == "Dirty" ? kDirty : 0;
    case 6:
        if (key == "Remote")
            return kRemote;
        return key == "Parent" ? kParent : 0;
    case 7:
        return key == "ModTime" ? kModTime : 0;
    case 8:
        return key == "MimeType" ? kMimeType : 0;
    case 11:
        return key == "DisplayName" ? kDisplayName : 0;
    default:
        return 0;
    }
}

// The texts of a listing that belong to one entry each (paths, names, IDs), packed into shared
// blocks: each string points into a block and holds a reference on it, so a folder of 100,000
// entries costs their characters and a few dozen allocations instead of one allocation per
// text. A block is freed with the last string that points into it, and a string that is
// changed gets its own copy as usual. Each text is followed by a null, as in any QString.
class TextBlocks
{
public:
    QString latin1(QByteArrayView text)
    {
        const qsizetype n = text.size();
        char16_t* out = room(n);
        if (!out)
            return QString::fromLatin1(text.data(), n);
        for (qsizetype i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(text[i]);
        return take(out, n);
    }

    QString copy(const QString& text)
    {
        const qsizetype n = text.size();
        char16_t* out = room(n);
        if (!out)
            return text;
        std::memcpy(out, text.constData(), static_cast<size_t>(n) * sizeof(char16_t));
        return take(out, n);
    }

private:
    static constexpr qsizetype kBlockLength = 8192;
    static constexpr qsizetype kMaxPackedLength = kBlockLength / 8; // longer texts stand alone

    // Where a text of `n` characters and its null go, or null when it stands alone.
    char16_t* room(qsizetype n)
    {
        if (n > kMaxPackedLength)
            return nullptr;
        if (!m_block.d || m_used + n + 1 > m_block.size) {
            QString block(kBlockLength, Qt::Uninitialized);
            m_block = block.data_ptr();
            m_used = 0;
        }
        return m_block.ptr + m_used;
    }

    QString take(char16_t* out, qsizetype n)
    {
        out[n] = u'\0';
        m_used += n + 1;
        QString::DataPointer piece = m_block; // takes a reference on the block
        piece.ptr = out;
        piece.size = n;
        return QString(std::move(piece));
    }

    QString::DataPointer m_block;
    qsizetype m_used = 0;
};

// What the entries read by one thread share.
struct EntryContext
{
    const FileItemPtr& parent;
    const std::optional<QString>& remote;
    unsigned required; // the fields every entry must have
    SharedTexts mimeTypes;
    TextBlocks texts;
};

// The last `length` characters of `whole` as a string that shares its buffer: no allocation
// of its own. The tail ends where `whole` ends, so it keeps the terminating null; writing
// to either string detaches it as usual.
QString sharedTail(const QString& whole, qsizetype length)
{
    QString::DataPointer tail = whole.data_ptr(); // takes a reference on the buffer
    tail.ptr += whole.size() - length;
    tail.size = length;
    return QString(std::move(tail));
}

// Whether `name` is the last segment of `path`.
template <typename Text> bool isLastSegment(const QString& path, const Text& name)
{
    const qsizetype n = name.size();
    if (n == path.size())
        return QStringView(path) == name;
    return n > 0 && n < path.size() && path[path.size() - n - 1] == QLatin1Char('/') &&
           QStringView(path).right(n) == name;
}

// The name, which most often is the last segment of the path it comes with and then shares it.
QString nameOf(const QString& path, QByteArrayView plainName, const QString& decodedName, bool plain,
               TextBlocks& texts)
{
    if (plain) {
        const QLatin1StringView name(plainName.data(), plainName.size());
        if (isLastSegment(path, name))
            return sharedTail(path, name.size());
        return texts.latin1(plainName);
    }
    if (isLastSegment(path, decodedName))
        return sharedTail(path, decodedName.size());
    return texts.copy(decodedName);
}

// A string, packed when `texts` is given.
bool packedText(Reader& reader, TextBlocks* texts, QString* out)
{
    QByteArrayView raw;
    QString decoded;
    bool plain = false;
    if (!reader.string(&raw, &decoded, &plain))
        return false;
    if (texts)
        *out = plain ? texts->latin1(raw) : texts->copy(decoded);
    else
        *out = plain ? QString::fromLatin1(raw.data(), raw.size()) : std::move(decoded);
    return true;
}

bool optionalText(Reader& reader, std::optional<QString>* out, TextBlocks* texts = nullptr)
{
    if (reader.isNull()) {
        out->reset();
        return true;
    }
    QString text;
    if (!packedText(reader, texts, &text))
        return false;
    *out = std::move(text);
    return true;
}

FileItemPtr readEntry(Reader& reader, EntryContext& context)
{
    if (!reader.take('{'))
        return nullptr;
    auto item = std::make_shared<FileItem>();
    unsigned seen = 0;
    // The name is made once the path is known.
    QByteArrayView plainName;
    QString decodedName;
    bool plainNameRead = false;
    if (!reader.take('}')) {
        do {
            QByteArrayView key;
            QString decodedKey;
            bool plainKey = false;
            if (!reader.string(&key, &decodedKey, &plainKey) || !plainKey || !reader.take(':'))
                return nullptr;
            const unsigned field = fieldOf(key);
            if (field & seen)
                return nullptr; // a duplicate key
            seen |= field;
            bool ok = true;
            switch (field) {
            case kID:
                ok = optionalText(reader, &item->ID, &context.texts);
                break;
            case kIsDir:
                ok = reader.boolean(&item->IsDir);
                break;
            case kMimeType:
                ok = context.mimeTypes.read(reader, &item->MimeType);
                break;
            case kModTime: {
                QByteArrayView raw;
                QString decoded;
                bool plain = false;
                ok = reader.string(&raw, &decoded, &plain);
                item->ModTime = plain ? TimeText::fromLatin1(raw) : TimeText(decoded);
                break;
            }
            case kName:
                ok = reader.string(&plainName, &decodedName, &plainNameRead);
                break;
            case kPath:
                ok = packedText(reader, &context.texts, &item->Path);
                break;
            case kSize:
                ok = reader.integer(&item->Size);
                break;
            case kRemote:
                ok = optionalText(reader, &item->Remote);
                break;
            case kParent:
                ok = reader.isNull();
                break; // a nested parent is left to the general reader
            case kDirty: {
                bool dirty = false;
                if (reader.isNull())
                    item->Dirty.reset();
                else if ((ok = reader.boolean(&dirty)))
                    item->Dirty = dirty;
                break;
            }
            case kDisplayName:
                ok = optionalText(reader, &item->DisplayName);
                break;
            default:
                ok = reader.skipValue();
            }
            if (!ok)
                return nullptr;
        } while (reader.take(','));
        if (!reader.take('}'))
            return nullptr;
    }
    if ((seen & context.required) != context.required)
        return nullptr;
    item->Name = nameOf(item->Path, plainName, decodedName, plainNameRead, context.texts);
    if (!item->ID)
        item->ID = item->Path;
    item->Remote = context.remote;
    item->Parent = context.parent;
    return item;
}

// Reads the entries of a list from `begin` (the first byte of an entry) into `out`. With `stop`,
// reading ends at the first entry that starts at or after it, which must be right at `stop`;
// without, at the list's "]", and `listEnd` is the position after it. False when the entries
// are not read whole up to there.
bool readEntries(const char* begin, const char* stop, const char* end, const FileItemPtr& parent,
                 const std::optional<QString>& remote, unsigned required, QList<FileItemPtr>* out,
                 const char** listEnd)
{
    // Every entry holds the parent and the remote: each thread's entries hold them through
    // counts of their own, so that the threads do not all write one count.
    const FileItemPtr partParent =
        parent ? FileItemPtr(std::make_shared<FileItemPtr>(parent), parent.get()) : parent;
    const std::optional<QString> partRemote =
        remote ? std::optional<QString>(QString(remote->constData(), remote->size())) : std::nullopt;
    EntryContext context{partParent, partRemote, required, {}, {}};
    Reader reader(begin, end);
    for (;;) {
        FileItemPtr item = readEntry(reader, context);
        if (!item)
            return false;
        if (out->isEmpty()) {
            // Room for about as many entries as the part holds of the first one's length, so
            // that a long list is not moved over as it grows.
            const qsizetype first = std::max<qsizetype>(reader.position() - begin, 1);
            out->reserve(((stop ? stop : end) - begin) / first + 1);
        }
        out->append(std::move(item));
        if (reader.take(',')) {
            if (stop && reader.position() >= stop)
                return reader.position() == stop;
            continue;
        }
        if (stop || !reader.take(']'))
            return false;
        *listEnd = reader.position();
        return true;
    }
}

// The first place at or after `from` where an entry seems to start: after a "}" and a "," that a
// "{" follows. It
// may lie inside a text that holds those characters; reading the part before it then does not
// end there, which readLongList checks.
const char* entryStartAfter(const char* from, const char* end)
{
    for (const char* p = from; p < end; ++p) {
        if (*p != '}')
            continue;
        const char* q = p + 1;
        while (q < end && (*q == ' ' || *q == '\n' || *q == '\r' || *q == '\t'))
            ++q;
        if (q >= end || *q != ',')
            continue;
        const char* start = q + 1;
        for (q = start; q < end && (*q == ' ' || *q == '\n' || *q == '\r' || *q == '\t'); ++q) {
        }
        if (q < end && *q == '{')
            return start;
    }
    return nullptr;
}

// The entries of the list whose "[" was just read. A long list is cut into parts at places where
// entries seem to start and its parts are read by several threads at once; each part but the last
// must end exactly where the next one starts, else the list is read again in one part.
std::optional<QList<FileItemPtr>> readLongList(Reader& reader, const FileItemPtr& parent,
                                               const std::optional<QString>& remote, unsigned required)
{
    if (reader.take(']'))
        return QList<FileItemPtr>();
    const char* begin = reader.position();
    const char* end = reader.end();
    const qsizetype bytes = end - begin;
    const int wanted = threadsFor(bytes, kBytesPerThread, kMaxThreads);
    std::vector<const char*> starts{begin};
    for (int part = 1; part < wanted; ++part) {
        const char* start = entryStartAfter(begin + bytes * part / wanted, end);
        if (!start)
            break;
        if (start > starts.back())
            starts.push_back(start);
    }
    const auto readParts = [&](const std::vector<const char*>& from) -> std::optional<QList<FileItemPtr>> {
        const size_t parts = from.size();
        std::vector<QList<FileItemPtr>> items(parts);
        std::vector<char> ok(parts, 0);
        const char* listEnd = nullptr;
        const auto run = [&](size_t part) {
            const char* stop = part + 1 < parts ? from[part + 1] : nullptr;
            ok[part] = readEntries(from[part], stop, end, parent, remote, required, &items[part], &listEnd);
        };
        runPartsAtOnce(parts, run);
        if (!std::all_of(ok.begin(), ok.end(), [](char partOk) { return partOk; }))
            return std::nullopt;
        reader.moveTo(listEnd);
        if (parts == 1)
            return std::move(items[0]);
        qsizetype count = 0;
        for (const QList<FileItemPtr>& part : items)
            count += part.size();
        QList<FileItemPtr> all;
        all.reserve(count);
        for (QList<FileItemPtr>& part : items)
            all.append(std::move(part));
        return all;
    };
    if (std::optional<QList<FileItemPtr>> items = readParts(starts))
        return items;
    if (starts.size() == 1)
        return std::nullopt;
    return readParts({begin});
}

} // namespace

std::optional<QList<FileItemPtr>> readFileListFast(const QByteArray& reply, const FileItemPtr& parent)
{
    return readFileListFast(reply, parent, parent->Remote);
}

std::optional<QList<FileItemPtr>> readFileListFast(const QByteArray& reply, const FileItemPtr& parent,
                                                   const std::optional<QString>& remote)
{
    return readFileListFast(reply, parent, remote, ListedMimeTypes::required);
}

std::optional<QList<FileItemPtr>> readFileListFast(const QByteArray& reply, const FileItemPtr& parent,
                                                   const std::optional<QString>& remote,
                                                   ListedMimeTypes mimeTypes)
{
    const unsigned required = mimeTypes == ListedMimeTypes::required ? kRequired : kRequired & ~kMimeType;
    Reader reader(reply);
    std::optional<QList<FileItemPtr>> items;
    if (!reader.take('{'))
        return std::nullopt;
    if (!reader.take('}')) {
        do {
            QByteArrayView key;
            QString decodedKey;
            bool plainKey = false;
            if (!reader.string(&key, &decodedKey, &plainKey) || !plainKey || !reader.take(':'))
                return std::nullopt;
            if (key != "list") {
                if (!reader.skipValue())
                    return std::nullopt;
                continue;
            }
            if (items || !reader.take('['))
                return std::nullopt;
            items = readLongList(reader, parent, remote, required);
            if (!items)
                return std::nullopt;
        } while (reader.take(','));
        if (!reader.take('}'))
            return std::nullopt;
    }
    if (!reader.atEnd() || !items)
        return std::nullopt;
    return items;
}
