#include "controller/file_list_reader.h"

#include "model/json_read.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QThread>
#include <charconv>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxDepth = 64;
constexpr size_t kMaxSharedTexts = 64;
// Large lists are read by several threads, each at least this many entries.
constexpr qsizetype kEntriesPerThread = 4096;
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

// The name, which most often is the last segment of the path it comes with.
QString nameOf(const QString& path, QByteArrayView plainName)
{
    const qsizetype n = plainName.size();
    if (n == path.size() && QStringView(path) == QLatin1StringView(plainName.data(), n))
        return path;
    if (n > 0 && n < path.size() && path[path.size() - n - 1] == QLatin1Char('/') &&
        QStringView(path).right(n) == QLatin1StringView(plainName.data(), n))
        return sharedTail(path, n);
    return QString::fromLatin1(plainName.data(), n);
}

bool optionalText(Reader& reader, std::optional<QString>* out)
{
    if (reader.isNull()) {
        out->reset();
        return true;
    }
    QString text;
    if (!reader.text(&text))
        return false;
    *out = std::move(text);
    return true;
}

FileItemPtr readEntry(Reader& reader, SharedTexts& mimeTypes, const FileItemPtr& parent)
{
    if (!reader.take('{'))
        return nullptr;
    auto item = std::make_shared<FileItem>();
    unsigned seen = 0;
    QByteArrayView plainName; // made once the path is known
    bool namePending = false;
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
                ok = optionalText(reader, &item->ID);
                break;
            case kIsDir:
                ok = reader.boolean(&item->IsDir);
                break;
            case kMimeType:
                ok = mimeTypes.read(reader, &item->MimeType);
                break;
            case kModTime: {
                QByteArrayView raw;
                QString decoded;
                bool plain = false;
                ok = reader.string(&raw, &decoded, &plain);
                item->ModTime = plain ? TimeText::fromLatin1(raw) : TimeText(decoded);
                break;
            }
            case kName: {
                QString decoded;
                ok = reader.string(&plainName, &decoded, &namePending);
                if (!namePending)
                    item->Name = std::move(decoded);
                break;
            }
            case kPath:
                ok = reader.text(&item->Path);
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
    if ((seen & kRequired) != kRequired)
        return nullptr;
    if (namePending)
        item->Name = nameOf(item->Path, plainName);
    if (!item->ID)
        item->ID = item->Path;
    item->Remote = parent->Remote;
    item->Parent = parent;
    return item;
}

using Span = std::pair<const char*, const char*>;

// The elements of the array whose "[" was just read, found by their brackets alone (strings
// skipped), and the position after its "]". No value when the brackets do not match.
std::optional<std::vector<Span>> splitArray(Reader& reader)
{
    std::vector<Span> elements;
    const char* p = reader.position();
    const char* end = reader.end();
    const char* start = p;
    int depth = 0;
    bool any = false; // the current element has a character that is not blank
    for (; p < end; ++p) {
        const char c = *p;
        switch (c) {
        case '"':
            any = true;
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\')
                    ++p;
            if (p >= end)
                return std::nullopt;
            break;
        case '{':
        case '[':
            any = true;
            ++depth;
            break;
        case '}':
            if (--depth < 0)
                return std::nullopt;
            break;
        case ']':
            if (depth == 0) {
                if (any)
                    elements.emplace_back(start, p);
                else if (!elements.empty())
                    return std::nullopt; // a comma before "]"
                reader.moveTo(p + 1);
                return elements;
            }
            --depth;
            break;
        case ',':
            if (depth == 0) {
                if (!any)
                    return std::nullopt;
                elements.emplace_back(start, p);
                start = p + 1;
                any = false;
            }
            break;
        case ' ':
        case '\n':
        case '\r':
        case '\t':
            break;
        default:
            any = true;
        }
    }
    return std::nullopt;
}

// Reads the entries of `elements` into `out`; false when one of them is not read whole.
bool readEntries(const std::vector<Span>& elements, size_t from, size_t to, const FileItemPtr& parent,
                 QList<FileItemPtr>* out)
{
    SharedTexts mimeTypes;
    out->reserve(static_cast<qsizetype>(to - from));
    for (size_t i = from; i < to; ++i) {
        Reader reader(elements[i].first, elements[i].second);
        FileItemPtr item = readEntry(reader, mimeTypes, parent);
        if (!item || !reader.atEnd())
            return false;
        out->append(std::move(item));
    }
    return true;
}

// The entries of the list whose "[" was just read, several threads at once for a long list.
std::optional<QList<FileItemPtr>> readLongList(Reader& reader, const FileItemPtr& parent)
{
    std::optional<std::vector<Span>> elements = splitArray(reader);
    if (!elements)
        return std::nullopt;
    const size_t count = elements->size();
    const int threads =
        static_cast<int>(std::clamp<qsizetype>(static_cast<qsizetype>(count) / kEntriesPerThread, 1,
                                               std::min(kMaxThreads, QThread::idealThreadCount())));
    std::vector<QList<FileItemPtr>> parts(threads);
    std::vector<char> ok(threads, 0);
    const auto run = [&](int part) {
        const size_t from = count * part / threads;
        const size_t to = count * (part + 1) / threads;
        ok[part] = readEntries(*elements, from, to, parent, &parts[part]);
    };
    std::vector<std::thread> workers;
    for (int part = 1; part < threads; ++part)
        workers.emplace_back(run, part);
    run(0);
    for (std::thread& worker : workers)
        worker.join();
    QList<FileItemPtr> items;
    items.reserve(static_cast<qsizetype>(count));
    for (int part = 0; part < threads; ++part) {
        if (!ok[part])
            return std::nullopt;
        items.append(std::move(parts[part]));
    }
    return items;
}

} // namespace

std::optional<QList<FileItemPtr>> readFileListFast(const QByteArray& reply, const FileItemPtr& parent)
{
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
            items = readLongList(reader, parent);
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
