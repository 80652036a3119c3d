// Draws one 64 x 64 PNG per icon file name that the remote item tables mention: a rounded
// square in a colour of its own with the name's initials, and a drive glyph for local.png.
// Names that differ only in case share one file (the resource file gives the other name as an
// alias), so the folder checks out on case-insensitive file systems.
// Prints the <file> lines for the resource file on standard output.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

namespace {

constexpr int kSize = 64;

// Cuts a name at separators, which are dropped, and at changes of letter case or from digit to
// letter, where both sides are kept. A letter followed by a digit doesn't cut, so "s3browser"
// gives "s3" and "browser".
QStringList splitWords(const QString& name)
{
    QStringList words;
    QString word;
    const auto flush = [&] {
        // Skips empty words, so doubled, leading or trailing separators leave no gap and callers
        // may take front() of every word.
        if (!word.isEmpty())
            words << word;
        word.clear();
    };
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == '_' || c == '-' || c == ' ') {
            flush();
            continue;
        }
        if (!word.isEmpty()) {
            const QChar prev = word.back();
            const bool lowerToUpper = prev.isLower() && c.isUpper();
            const bool digitToLetter = prev.isDigit() && c.isLetter();
            // "WebDAV" -> "Web", "DAV"; "HiDrive" -> "Hi", "Drive"
            const bool upperRunEnds = prev.isUpper() && c.isUpper() && i + 1 < name.size() &&
                                      name[i + 1].isLower() && word.size() > 1;
            if (lowerToUpper || digitToLetter || upperRunEnds)
                flush();
        }
        word += c;
    }
    flush();
    return words;
}

// Yields at most three characters, which drawInitials relies on when it picks a font size. The
// override lookup is case-sensitive: "WebDAV" gives "DAV", but "webdav" falls through to the rules
// below and gives "We".
QString initialsFor(const QString& name)
{
    static const QMap<QString, QString> overrides = {
        {"ibmcos", "IBM"},         {"hdfs", "HD"},        {"WebDAV", "DAV"},    {"oracleobjectstorage", "OS"},
        {"internetarchive", "IA"}, {"filefabric", "FF"},  {"filescom", "FC"},   {"imagekit", "IK"},
        {"netstorage", "NS"},      {"protondrive", "PD"}, {"pixeldrain", "PD"}, {"arvancloud", "AC"},
        {"cloudflare", "CF"},      {"idrive", "iD"},      {"icloud", "iC"},     {"putio", "PIO"},
        {"gofile", "GF"},          {"ulozto", "UT"},      {"uptobox", "UB"},    {"qingstor", "QS"},
        {"premiumize", "PM"},      {"sugar", "SS"},       {"chunker", "Ch"},    {"memory", "Mem"},
    };
    if (overrides.contains(name))
        return overrides.value(name);
    const QStringList words = splitWords(name);
    if (words.size() >= 2) {
        QString out;
        for (int i = 0; i < words.size() && out.size() < 3; ++i)
            out += words[i].front().toUpper();
        return out;
    }
    // The fallback to the whole name covers one made only of separators, for which splitWords
    // returns nothing.
    const QString w = words.value(0, name);
    // Also guarantees that w[1] exists in the last return. "ftp" becomes "FTP".
    if (w.size() <= 3)
        return w.toUpper();
    // An all-capitals word keeps two capitals, "AZURE" giving "AZ", while "dropbox" ends up as
    // "Dr".
    if (w == w.toUpper())
        return w.left(2);
    return QString(w[0].toUpper()) + w[1].toLower();
}

QColor colourFor(int index)
{
    const double hue = std::fmod(index * 137.508, 360.0);
    const double saturation = (index % 3 == 0) ? 0.62 : (index % 3 == 1 ? 0.52 : 0.70);
    const double value = (index % 2 == 0) ? 0.78 : 0.66;
    return QColor::fromHsvF(hue / 360.0, saturation, value);
}

QImage drawInitials(const QString& initials, const QColor& colour, const QString& family)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this the margin and the corners outside
    // the rounded square would hold garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient fill(0, 0, 0, kSize);
    fill.setColorAt(0, colour.lighter(112));
    fill.setColorAt(1, colour.darker(108));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(2, 2, kSize - 4, kSize - 4), 13, 13);
    QFont font(family);
    font.setWeight(QFont::Bold);
    // Longer text gets a smaller font so that three letters still fit in the 60-pixel square.
    font.setPixelSize(initials.size() >= 3 ? 20 : (initials.size() == 2 ? 25 : 32));
    p.setFont(font);
    p.setPen(Qt::white);
    // The text box starts one pixel lower than the square, which nudges the centred letters down.
    p.drawText(QRectF(2, 3, kSize - 4, kSize - 4), Qt::AlignCenter, initials);
    return image;
}

QImage drawLocalDrive()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drive body seen from the front, slightly from above.
    const QRectF top(6, 14, 52, 16);
    // Overlaps the lower 8 pixels of the top (y 22 to 30) and is painted later, so it hides the
    // top's rounded bottom corners.
    const QRectF body(6, 22, 52, 28);
    QLinearGradient topFill(0, top.top(), 0, top.bottom());
    topFill.setColorAt(0, QColor(0x90, 0xA4, 0xAE));
    topFill.setColorAt(1, QColor(0x78, 0x90, 0x9C));
    p.setPen(Qt::NoPen);
    p.setBrush(topFill);
    p.drawRoundedRect(top, 7, 7);
    QLinearGradient bodyFill(0, body.top(), 0, body.bottom());
    bodyFill.setColorAt(0, QColor(0x60, 0x7D, 0x8B));
    bodyFill.setColorAt(1, QColor(0x45, 0x5A, 0x64));
    p.setBrush(bodyFill);
    p.drawRoundedRect(body, 7, 7);
    // Seam between the top and the front.
    p.setPen(QPen(QColor(0x37, 0x47, 0x4F), 1.5));
    p.drawLine(QPointF(8, 30), QPointF(56, 30));
    // Vent slots and the activity light.
    p.setPen(QPen(QColor(0xCF, 0xD8, 0xDC), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Slots stand at x = 14, 20, 26 and 32, clear of the light, which begins at 44.5.
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(14 + i * 6, 37), QPointF(14 + i * 6, 44));
    // Without this the light would get the pale outline of the slot pen.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x69, 0xF0, 0xAE));
    p.drawEllipse(QPointF(48, 40.5), 3.5, 3.5);
    return image;
}

} // namespace

// Returns 2 for wrong usage and 1 when a file or folder fails. The application object comes first
// because fonts and text painting need it, and it may strip Qt's own options from argc before the
// count is checked.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: remote_icon_gen <remote_item.cpp> <font.ttf> <output folder>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString text = QString::fromUtf8(source.readAll());
    const int fontId = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[2]));
    // A font that fails to load isn't fatal: the family stays empty and Qt picks a default font.
    const QString family = fontId >= 0 ? QFontDatabase::applicationFontFamilies(fontId).value(0) : QString();
    const QDir out(QString::fromLocal8Bit(argv[3]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[3]);
        return 1;
    }

    // File names, keyed by their lower-case form; the first spelling met names the file.
    QMap<QString, QStringList> spellings;
    // Only a complete quoted literal matches, so a name with a path or a hyphen before ".png" is
    // passed over.
    static const QRegularExpression pngName(QStringLiteral("\"([A-Za-z0-9_]+)\\.png\""));
    for (auto it = pngName.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        QStringList& names = spellings[name.toLower()];
        if (!names.contains(name))
            names << name;
    }

    QTextStream qrc(stdout);
    int index = 0;
    // QMap iterates in key order, so colours don't depend on where names appear in the source.
    // Adding a name shifts the index, and so the colour, of every later one; "local" uses up an
    // index too.
    for (auto it = spellings.cbegin(); it != spellings.cend(); ++it, ++index) {
        const QString fileName = it.value().front() + QStringLiteral(".png");
        const QImage image = it.key() == QLatin1String("local")
                                 ? drawLocalDrive()
                                 : drawInitials(initialsFor(it.value().front()), colourFor(index), family);
        // Stopping here leaves the icons already saved in place and the printed list incomplete.
        if (!image.save(out.filePath(fileName), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
            return 1;
        }
        // If "WebDAV" is met before "webdav", WebDAV.png is listed plainly and webdav.png becomes
        // an alias to it.
        for (const QString& spelling : it.value()) {
            if (spelling == it.value().front())
                qrc << "    <file>images/remote_icons/" << fileName << "</file>\n";
            else
                qrc << "    <file alias=\"images/remote_icons/" << spelling << ".png\">images/remote_icons/"
                    << fileName << "</file>\n";
        }
    }
    return 0;
}
