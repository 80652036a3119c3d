#pragma once

#include "model/file_item.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

// The kinds of icon an explorer row shows.
enum class FileIconKind {
    upArrow,   // the ".." row
    downArrow, // the "." row
    folder,
    archive,
    application,
    textPage,
    pdfPage,
    picture,
    music,
    video,
    installer,
    file // any other file
};

inline constexpr QRgb kFolderIconColor = 0xFFFBC02D;
inline constexpr QRgb kItemIconColor = 0xFF9E9E9E;
inline constexpr int kStandardIconSize = 24;

// The part of a name after its last "." (the whole name when it holds none).
QString fileExtension(const QString& name);

FileIconKind getDisplayIconData(const FileItem& item);
// Yellow for folders other than "." and "..", grey for everything else.
QColor getDisplayIconColor(const FileItem& item);
// The item's icon at `size` pixels (cached per kind, colour and size).
QPixmap getDisplayIcon(const FileItem& item, int size = kStandardIconSize, qreal devicePixelRatio = 1.0);
QPixmap iconPixmap(FileIconKind kind, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// The type column's text of a file: the extension's own text, else the first (alphabetical)
// extension the standard MIME table lists for the MIME type, else the lower-cased type.
// A grey question mark in a circle: the icon of a remote whose type has no image.
QPixmap unknownRemoteIcon(int size);

QString getDisplayFileType(const QString& extension, const QString& mimeType);

// Whether items of an in-application drag may be dropped onto `target`.
bool checkDropAcceptance(const QList<FileItemPtr>& dragged, const FileItemPtr& target);

// The box that follows the pointer during an in-application drag: "Move to" or "Copy to" and
// the folder under the pointer, or "Cannot drop here". It follows the Ctrl key and the drag
// target holders from its first drawing on.
class DragFeedback : public QWidget
{
    Q_OBJECT
public:
    DragFeedback(FileItemPtr draggedItem, FileItemPtr firstTarget, bool firstCtrl, QWidget* parent = nullptr);

    bool isMove() const;
    FileItemPtr dragTarget() const { return m_dragTarget; }
    bool controlPressed() const { return m_controlPressed; }
    QString actionText() const;  // empty without a target
    QString targetLabel() const; // empty without a target

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    FileItemPtr m_draggedItem;
    FileItemPtr m_dragTarget;
    bool m_controlPressed = false;
};
