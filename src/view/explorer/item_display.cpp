/*
 * Turns a file item into what the explorer shows of it: an icon drawn by code and a type text,
 * both looked up by extension in one shared table. An item's name and folder flag give a kind and
 * a colour, and these with the size and pixel ratio give a pixmap, which is drawn once and then
 * kept. The second half serves in-application drags: a check of whether a folder takes the dragged
 * items, and a box that re-reads the drag target and the Ctrl key when either changes, then
 * resizes and repaints itself. The caches are plain static hashes without a lock, so calls must
 * come from one thread.
 */
#include "view/explorer/item_display.h"

#include "controller/provider/drag_target_provider.h"
#include "controller/provider/key_state_provider.h"
#include "l10n/app_localizations.h"
#include "model/theme_style.h"

#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

namespace {

// `type` points to a string literal, so a row owns nothing and can be copied freely.
struct ExtensionRow
{
    const char* type;
    FileIconKind icon;
};

// Filled on the first call and constant afterwards. The icon and the type text come from the same
// row, so one entry here gives a new extension both. Keys are lower-case and matched exactly.
const QHash<QString, ExtensionRow>& extensionTable()
{
    static const QHash<QString, ExtensionRow> table = [] {
        QHash<QString, ExtensionRow> t;
        const auto add = [&t](std::initializer_list<const char*> extensions, const char* type,
                              FileIconKind icon) {
            for (const char* e : extensions)
                t.insert(QString::fromLatin1(e), ExtensionRow{type, icon});
        };
        add({"zip", "rar", "7z", "dmg"}, "Archive", FileIconKind::archive);
        add({"exe"}, "Application", FileIconKind::application);
        add({"txt"}, "Text Document", FileIconKind::textPage);
        add({"pdf"}, "PDF Document", FileIconKind::pdfPage);
        add({"doc", "docx"}, "Word Document", FileIconKind::textPage);
        add({"xls", "xlsx"}, "Excel Document", FileIconKind::textPage);
        add({"ppt"}, "PowerPoint Document", FileIconKind::textPage);
        add({"jpg", "jpeg", "png", "gif"}, "Image", FileIconKind::picture);
        add({"mp3", "wav", "flac"}, "Audio", FileIconKind::music);
        add({"mp4", "avi", "mkv"}, "Video", FileIconKind::video);
        add({"msi", "pkg"}, "Installer", FileIconKind::installer);
        return t;
    }();
    return table;
}

// Types the system's MIME database lists without any extension but the common
// extension-to-type lists give one for.
QString supplementExtension(const QString& mimeType)
{
    // The caller passes the type already in lower case, so a plain comparison is enough.
    if (mimeType == QLatin1String("application/octet-stream"))
        return QStringLiteral("bin");
    return {};
}

// Traces a page with its top right corner cut off, by 30% of the width in both directions. A
// filled page takes the colour of the painter's pen, not of its brush, so the pen must be set
// before the call in both modes.
void drawPage(QPainter& p, const QRectF& r, bool filled)
{
    QPainterPath page;
    const qreal fold = r.width() * 0.3;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    if (filled)
        p.fillPath(page, p.pen().color());
    else
        p.drawPath(page);
}

} // namespace

// "a.tar.gz" gives "gz", "notes." gives an empty string, and "README" gives "README".
QString fileExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

FileIconKind getDisplayIconData(const FileItem& item)
{
    // The two pseudo rows are tested before the folder flag, or they would get the folder icon
    // when that flag is set.
    if (item.Name == QLatin1String(".."))
        return FileIconKind::upArrow;
    if (item.Name == QLatin1String("."))
        return FileIconKind::downArrow;
    // Folders are settled before the extension is looked at, so a folder named "old.zip" keeps the
    // folder icon.
    if (item.IsDir)
        return FileIconKind::folder;
    const auto& table = extensionTable();
    const auto it = table.constFind(fileExtension(item.Name));
    return it == table.constEnd() ? FileIconKind::file : it->icon;
}

QColor getDisplayIconColor(const FileItem& item)
{
    const bool pseudo = item.Name == QLatin1String("..") || item.Name == QLatin1String(".");
    return QColor::fromRgba(item.IsDir && !pseudo ? kFolderIconColor : kItemIconColor);
}

// Draws the icon with coordinates that are fractions of `size`, so one set of shapes serves every
// size. The finished pixmap is cached, and later calls with the same four arguments return it
// without painting.
QPixmap iconPixmap(FileIconKind kind, const QColor& color, int size, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    // The pixel ratio belongs in the key: size 24 needs 24 pixels a side at ratio 1 but 48 at
    // ratio 2, and an icon cached for one screen would be wrong on the other.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(static_cast<int>(kind))
                            .arg(color.rgba())
                            .arg(size)
                            .arg(devicePixelRatio);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    // With the ratio set before the painter starts, drawing stays in logical units: 24 at ratio
    // 1.5 has 36 real pixels, but the code below still draws from 0 to 24.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // Lines are a twelfth of the size but at least one unit wide: 2 at size 24, and 1 at size 12
    // and below.
    QPen pen(color, std::max(1.0, s / 12.0));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF page(s * 0.22, s * 0.1, s * 0.56, s * 0.8);
    switch (kind) {
    case FileIconKind::upArrow:
    case FileIconKind::downArrow: {
        const bool up = kind == FileIconKind::upArrow;
        const qreal top = s * 0.2, bottom = s * 0.8, mid = s * 0.5;
        p.drawLine(QPointF(mid, top), QPointF(mid, bottom));
        // Both arrows share the shaft, and only the tip and the side the wings lean to differ. At
        // size 24 the up arrow has its tip at 4.8 and its wings end at 10.8; the down arrow has
        // 19.2 and 13.2.
        const qreal tip = up ? top : bottom;
        const qreal wing = up ? top + s * 0.25 : bottom - s * 0.25;
        p.drawLine(QPointF(mid, tip), QPointF(mid - s * 0.22, wing));
        p.drawLine(QPointF(mid, tip), QPointF(mid + s * 0.22, wing));
        break;
    }
    case FileIconKind::folder: {
        QPainterPath folder;
        folder.moveTo(s * 0.08, s * 0.25);
        folder.lineTo(s * 0.4, s * 0.25);
        folder.lineTo(s * 0.48, s * 0.34);
        folder.lineTo(s * 0.92, s * 0.34);
        folder.lineTo(s * 0.92, s * 0.82);
        folder.lineTo(s * 0.08, s * 0.82);
        folder.closeSubpath();
        p.fillPath(folder, color);
        break;
    }
    case FileIconKind::archive: {
        p.drawRect(QRectF(s * 0.15, s * 0.35, s * 0.7, s * 0.5));
        p.drawRect(QRectF(s * 0.1, s * 0.18, s * 0.8, s * 0.17));
        p.drawLine(QPointF(s * 0.4, s * 0.52), QPointF(s * 0.6, s * 0.52));
        break;
    }
    case FileIconKind::application:
    case FileIconKind::file: {
        drawPage(p, page, kind == FileIconKind::file);
        // The clip.
        QPen clip = pen;
        // The plain file's page is filled with the icon colour, so lines in that colour would
        // vanish on it and white is used. The application page is only an outline and keeps the
        // icon colour.
        clip.setColor(kind == FileIconKind::file ? QColor(Qt::white) : color);
        p.setPen(clip);
        p.drawLine(QPointF(s * 0.4, s * 0.35), QPointF(s * 0.4, s * 0.65));
        p.drawLine(QPointF(s * 0.52, s * 0.3), QPointF(s * 0.52, s * 0.6));
        break;
    }
    case FileIconKind::textPage:
    case FileIconKind::pdfPage: {
        drawPage(p, page, false);
        if (kind == FileIconKind::textPage) {
            for (int i = 0; i < 3; ++i) {
                // Three text lines at 0.42, 0.55 and 0.68 of the height, which is about 10, 13 and
                // 16 at size 24.
                const qreal y = s * (0.42 + 0.13 * i);
                p.drawLine(QPointF(s * 0.32, y), QPointF(s * 0.68, y));
            }
        } else {
            QFont font;
            // A quarter of the size, but at least 6 pixels: 6 at size 24 and 12 at size 48.
            font.setPixelSize(std::max(6, size / 4));
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(page.left(), s * 0.4, page.width(), s * 0.4), Qt::AlignCenter,
                       QStringLiteral("PDF"));
        }
        break;
    }
    case FileIconKind::picture: {
        p.drawRect(QRectF(s * 0.12, s * 0.2, s * 0.76, s * 0.6));
        QPainterPath hill;
        hill.moveTo(s * 0.15, s * 0.77);
        hill.lineTo(s * 0.4, s * 0.5);
        hill.lineTo(s * 0.55, s * 0.65);
        hill.lineTo(s * 0.68, s * 0.55);
        hill.lineTo(s * 0.85, s * 0.77);
        hill.closeSubpath();
        p.fillPath(hill, color);
        p.drawEllipse(QPointF(s * 0.68, s * 0.34), s * 0.05, s * 0.05);
        break;
    }
    case FileIconKind::music: {
        p.drawLine(QPointF(s * 0.45, s * 0.72), QPointF(s * 0.45, s * 0.18));
        p.drawLine(QPointF(s * 0.45, s * 0.18), QPointF(s * 0.75, s * 0.28));
        // The brush fills the head of the note; without it only the outline would be drawn.
        p.setBrush(color);
        p.drawEllipse(QPointF(s * 0.36, s * 0.74), s * 0.1, s * 0.08);
        break;
    }
    case FileIconKind::video: {
        drawPage(p, page, false);
        QPainterPath play;
        play.moveTo(s * 0.42, s * 0.42);
        play.lineTo(s * 0.62, s * 0.55);
        play.lineTo(s * 0.42, s * 0.68);
        play.closeSubpath();
        p.fillPath(play, color);
        break;
    }
    case FileIconKind::installer: {
        const qreal cell = s * 0.22;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col)
                if (!(row == 0 && col == 1))
                    p.drawRect(QRectF(s * 0.14 + col * (cell + s * 0.1), s * 0.2 + row * (cell + s * 0.1),
                                      cell, cell));
        p.drawLine(QPointF(s * 0.58, s * 0.45), QPointF(s * 0.86, s * 0.17)); // the pen
        break;
    }
    }
    // Painting ends before the pixmap is copied into the cache, because a pixmap should not be
    // shared while a painter is still active on it.
    p.end();
    cache.insert(key, pixmap);
    return pixmap;
}

QPixmap getDisplayIcon(const FileItem& item, int size, qreal devicePixelRatio)
{
    return iconPixmap(getDisplayIconData(item), getDisplayIconColor(item), size, devicePixelRatio);
}

// The extension table wins over the MIME type, so a known extension gets its text even when the
// type is empty or says something else. An unknown extension with an empty type gives an empty
// text.
QString getDisplayFileType(const QString& extension, const QString& mimeType)
{
    const auto& table = extensionTable();
    if (const auto it = table.constFind(extension); it != table.constEnd())
        return QString::fromLatin1(it->type);
    // Lower-casing comes before the cache lookup, so spellings that differ only in case share one
    // entry.
    const QString type = mimeType.toLower();
    if (type.isEmpty())
        return {};
    static QHash<QString, QString> cache;
    if (const auto it = cache.constFind(type); it != cache.constEnd())
        return *it;
    static const QMimeDatabase db;
    QStringList suffixes = db.mimeTypeForName(type).suffixes();
    QString result;
    if (!suffixes.isEmpty()) {
        // Sorting makes the choice independent of the order in which the database lists the
        // extensions: from "html" and "htm" it takes "htm".
        suffixes.sort();
        result = suffixes.first();
    } else {
        // Reached for a type without extensions and also for one the database does not know, whose
        // suffix list is empty too. If the supplement has nothing either, the type itself becomes
        // the text.
        result = supplementExtension(type);
        if (result.isEmpty())
            result = type;
    }
    cache.insert(type, result);
    return result;
}

namespace {
// "a/b/c" gives "a/b". Both "c" and "/c" give an empty string, which stands for the top level
// here.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}
} // namespace

// Refuses on the first rule that fails, and one unsuitable item refuses the whole drag. The null
// tests come first because the rules after them dereference the target and the items.
bool checkDropAcceptance(const QList<FileItemPtr>& dragged, const FileItemPtr& target)
{
    if (!target || !target->IsDir)
        return false;
    if (target->Name == QLatin1String("..") || target->Name == QLatin1String("."))
        return false;
    if (dragged.isEmpty() || dragged.contains(nullptr))
        return false;
    // Another root means another place even if the paths are equal, so the path rules below are
    // skipped. Only the first item's root is compared, which takes for granted that the dragged
    // items share one root.
    if (dragged.first()->Remote != target->Remote)
        return true;
    const QString& t = target->Path;
    const QString targetFolder = folderOf(t);
    for (const FileItemPtr& item : dragged) {
        // A folder cannot be dropped onto itself.
        if (item->Path == t)
            return false;
        const QString d = folderOf(item->Path);
        // The item already lies directly in the target: "a/b.txt" dropped on "a" would change
        // nothing.
        if (d == t)
            return false;
        if (d != targetFolder && t.startsWith(d))
            return false;
    }
    return true;
}

// The first target and Ctrl state come in as arguments, so the box can be drawn correctly before
// either holder has changed. Both connections have this widget as their context and end with it.
DragFeedback::DragFeedback(FileItemPtr draggedItem, FileItemPtr firstTarget, bool firstCtrl, QWidget* parent)
    : QWidget(parent), m_draggedItem(std::move(draggedItem)), m_dragTarget(std::move(firstTarget)),
      m_controlPressed(firstCtrl)
{
    // Without this the area outside the rounded corners would be opaque, and the fill's
    // transparency would not show what lies beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&ctrlKeyDownProvider(), &NotifierBase::changed, this, [this] { follow(); });
    connect(&dragTargetProvider(), &NotifierBase::changed, this, [this] { follow(); });
}

// Reads both holders whichever one changed. The resize is needed because the text's length depends
// on them, and the explicit repaint because a new state may leave the size as it was.
void DragFeedback::follow()
{
    m_controlPressed = ctrlKeyDownProvider().state();
    m_dragTarget = dragTargetProvider().state();
    adjustSize();
    update();
}

// Within one root a drag moves and between roots it copies; Ctrl reverses either. Same root
// without Ctrl is true != false, a move; same root with Ctrl is true != true, a copy. If either
// item is missing the answer is false.
bool DragFeedback::isMove() const
{
    if (!m_dragTarget || !m_draggedItem)
        return false;
    const bool sameRemote = m_draggedItem->Remote == m_dragTarget->Remote;
    return sameRemote != m_controlPressed;
}

QString DragFeedback::actionText() const
{
    if (!m_dragTarget)
        return {};
    const AppLocalizations& l10n = AppLocalizations::current();
    return isMove() ? l10n.moveTo() : l10n.copyTo();
}

QString DragFeedback::targetLabel() const
{
    if (!m_dragTarget)
        return {};
    // The display name is preferred, then the name. If the chosen text is empty, even because the
    // display name is present but blank, the root is shown instead, and the name again if there is
    // no root.
    QString label = m_dragTarget->DisplayName.value_or(m_dragTarget->Name);
    if (label.isEmpty())
        label = m_dragTarget->Remote.value_or(m_dragTarget->Name);
    return label;
}

namespace {
// Measuring and painting both take their font from here. If they used different ones, the box
// would no longer fit its text.
QFont feedbackFont()
{
    QFont font = currentAppTheme().font(16);
    font.setPointSize(16);
    return font;
}
} // namespace

QSize DragFeedback::sizeHint() const
{
    const QFontMetrics fm(feedbackFont());
    const QString text = m_dragTarget ? actionText() + QLatin1Char(' ') + targetLabel()
                                      : AppLocalizations::current().cannotDropHere();
    // Covers the icons and gaps that painting steps over: two icons with a target, one without. A
    // change to the offsets in paintEvent needs a matching change here, or the text may be cut
    // off.
    const int icons = m_dragTarget ? 2 * 24 + 30 : 24 + 20;
    return QSize(16 + icons + fm.horizontalAdvance(text) + 10, 16 + std::max(24, fm.height()));
}

void DragFeedback::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = currentAppTheme().isDark();
    QColor fill = dark ? QColor(0xFF757575) : QColor(0xFFEEEEEE);
    // The QColor constructor used above ignores the alpha byte and gives an opaque colour, so the
    // transparency has to be set separately.
    fill.setAlpha(200);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect(), 10, 10);
    p.setFont(feedbackFont());
    p.setPen(Qt::black);
    const int cy = height() / 2;
    int x = 8;
    if (!m_dragTarget) {
        x += 10;
        // The error icon: a red disc with a white bar.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFD32F2F));
        p.drawEllipse(QRect(x, cy - 12, 24, 24));
        p.setPen(QPen(Qt::white, 2.5));
        p.drawLine(x + 12, cy - 6, x + 12, cy + 2);
        // A dot below the bar completes an exclamation mark.
        p.drawPoint(x + 12, cy + 6);
        x += 24 + 10;
        // The pen is still white from the mark and must go back to black for the text.
        p.setPen(Qt::black);
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   AppLocalizations::current().cannotDropHere());
        return;
    }
    p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
    // A move shows an arrow to the right and a copy shows a plus sign, both within the same 24
    // pixel slot, so the text starts at the same x.
    if (isMove()) {
        p.drawLine(x + 4, cy, x + 20, cy);
        p.drawLine(x + 20, cy, x + 14, cy - 6);
        p.drawLine(x + 20, cy, x + 14, cy + 6);
    } else {
        p.drawLine(x + 12, cy - 8, x + 12, cy + 8);
        p.drawLine(x + 4, cy, x + 20, cy);
    }
    x += 24;
    const QFontMetrics fm(p.font());
    const QString action = actionText();
    // The rectangle is two pixels wider than the measured text, as room against clipping.
    p.drawText(QRect(x, 0, fm.horizontalAdvance(action) + 2, height()), Qt::AlignVCenter, action);
    x += fm.horizontalAdvance(action) + 10;
    // The widget's own pixel ratio is passed on so that the folder is sharp on a scaled screen.
    p.drawPixmap(
        x, cy - 12,
        iconPixmap(FileIconKind::folder, QColor::fromRgba(kFolderIconColor), 24, devicePixelRatioF()));
    x += 24 + 10;
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, targetLabel());
}

// Drawn anew on each call, at a pixel ratio of 1.
QPixmap unknownRemoteIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xFF9E9E9E), 2));
    // The pen is two pixels wide and centred on the outline, so an inset of one keeps the whole
    // ring inside the pixmap: at size 24 the ellipse runs from 1 to 23.
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    QFont font;
    font.setPixelSize(size * 2 / 3);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
    return pixmap;
}
