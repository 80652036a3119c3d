/*
 * Builds the tree of exclude patterns and turns a job's ticked names into rules for the engine.
 * `defaultFilters` holds the built-in table, and `clonedFilters` holds the one copy that may be
 * edited. Ticks change only that copy, so a reset can rebuild it from the untouched table.
 * `engineExcludeRules` reads the table as well, to tell group titles and bare extensions from real
 * patterns.
 */
#include "model/filter_tree_node.h"

#include <QJsonArray>
#include <QSet>

namespace {

// The children take the group's own tick, so a new group starts fully ticked or fully clear and
// needs no indeterminate state.
FilterTreeNodePtr group(const QString& title, bool checked, const QStringList& patterns)
{
    auto node = std::make_shared<FilterTreeNode>();
    node->name = title;
    node->isChecked = checked;
    for (const QString& pattern : patterns) {
        auto child = std::make_shared<FilterTreeNode>();
        child->name = pattern;
        child->isChecked = checked;
        node->children.append(child);
    }
    return node;
}

QStringList split(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Copies the whole subtree, so no node is shared with the source. The children must not be null.
FilterTreeNodePtr deepCopy(const FilterTreeNode& node)
{
    auto copy = std::make_shared<FilterTreeNode>();
    copy->name = node.name;
    copy->isChecked = node.isChecked;
    copy->isRemovable = node.isRemovable;
    copy->isIndeterminate = false;
    for (const auto& child : node.children)
        copy->children.append(deepCopy(*child));
    return copy;
}

const QList<FilterTreeNodePtr>& defaultFilters()
{
    // The list is const but its nodes are not: a change made through one of these pointers would
    // reach every later copy and the rules below.
    static const QList<FilterTreeNodePtr> groups{
        group(QStringLiteral("Music"), false,
              split("*.aac *.aif *.aifc *.aiff *.ape *.au *.cdda *.dff *.dsf *.eaac *.flac *.kar *.l16 *.m3u "
                    "*.m4a *.m4b *.m4p *.mid *.midi *.mp1 *.mp2 *.mp3 *.mpc *.mpga *.ogg *.pcm *.pls *.ra "
                    "*.ram *.snd *.tta *.wav *.wma")),
        group(
            QStringLiteral("Video"), false,
            split("*.3g2 *.3gp *.aaf *.amr *.ani *.asf *.asx *.avi *.dat *.dif *.divx *.dv *.dvr-ms *.f4v "
                  "*.flv *.ifo *.m1v *.m2t *.m2ts *.m2v *.m4u *.m4v *.mkv *.mov *.movie *.mp4 *.mpe *.mpeg "
                  "*.mpeg1 *.mpeg2 *.mpeg4 *.mpg *.mts *.mxf *.mxu *.ogm *.ogv *.qt *.qtx *.rec *.rm *.rmvb "
                  "*.swf *.tp *.trp *.ts *.vob *.webm *.wmv *.wmv9 *.wmx *.xvid")),
        group(
            QStringLiteral("Image"), false,
            split("*.3fr *.ari *.arw *.bay *.bmp *.cap *.cgm *.cr2 *.crw *.dcr *.dcs *.dng *.drf *.elp *.erf "
                  "*.fff *.gif *.ico *.ief *.iiq *.ilbm *.jp2 *.jpe *.jpeg *.jpg *.k25 *.kdc *.lbm *.mac "
                  "*.mef *.mng *.mos .mrw .nef .nrw .obm .orf .pbm .pct .pcx .pef .pgm .pic .pict .png .pnm "
                  ".pnt .pntg .ppm .psd .ptx .pxn .qti .qtif .r3d .raf .ras .raw .rgb .rw2 .sr2 .srf .srw "
                  ".svg .tga .tif .tiff .ufo .wbmp .x3f .xpm .xwd")),
        group(QStringLiteral("Document"), false,
              split(".doc .docx .epub .htm .html .key .mobi .numbers .ods .odt .pages .pdf .pps .ppsx .ppt "
                    ".pptx .prc .txt .xls .xlsx")),
        group(QStringLiteral("Google Docs"), true,
              split(".gdoc .gdraw .gjam .gform .gscript .gsheet .gslides .gtable")),
        group(QStringLiteral("Box Docs"), true, split(".boxnote .webdoc")),
    };
    return groups;
}

namespace {

QList<FilterTreeNodePtr> freshFilters()
{
    QList<FilterTreeNodePtr> copies;
    for (const auto& node : defaultFilters())
        copies.append(deepCopy(*node));
    return copies;
}

} // namespace

QList<FilterTreeNodePtr>& clonedFilters()
{
    static QList<FilterTreeNodePtr> tree = freshFilters();
    return tree;
}

void resetClonedFilters()
{
    // Assigns into the same list, so references to it stay valid, but node pointers taken earlier
    // still point to the old tree.
    clonedFilters() = freshFilters();
}

QStringList engineExcludeRules(const QStringList& storedRules, const QStringList& ownPatterns)
{
    // Worked out once from the built-in table: first the titles, "Others" included, then the
    // patterns that start with a dot and have no star, such as ".pdf" but not "*.mp3".
    static const QPair<QSet<QString>, QSet<QString>> table = [] {
        QSet<QString> titles{kOthersGroupTitle};
        QSet<QString> bareExtensions;
        for (const auto& node : defaultFilters()) {
            titles.insert(node->name);
            for (const auto& child : node->children)
                if (child->name.startsWith(QLatin1Char('.')) && !child->name.contains(QLatin1Char('*')))
                    bareExtensions.insert(child->name);
        }
        return qMakePair(titles, bareExtensions);
    }();
    QStringList rules;
    QSet<QString> seen;
    for (const QString& rule : storedRules) {
        // The user's own patterns are asked too, because a pattern "Music" would otherwise be
        // taken for the group title and lost.
        if (table.first.contains(rule) && !ownPatterns.contains(rule))
            continue;
        // The rewriting comes before the duplicate check, so ".pdf" and "*.pdf" count as one. The
        // stored names "Music", ".pdf", "*.mp3", "*.pdf" thus give "*.pdf", "*.mp3", in the order
        // of first appearance. A dotted name that is not built in, such as ".foo", stays as it is.
        const QString engineRule = table.second.contains(rule) ? QStringLiteral("*") + rule : rule;
        // A name ticked in two groups (a user's pattern named like a built-in one) goes once.
        if (!seen.contains(engineRule)) {
            seen.insert(engineRule);
            rules << engineRule;
        }
    }
    return rules;
}

QStringList storedOwnPatterns(const QJsonObject& record)
{
    QStringList patterns;
    // A missing key, or one that is not a list, reads as an empty array, so the result is empty.
    for (const QJsonValue& pattern : record.value(QLatin1String("excludeRules")).toArray())
        if (pattern.isString())
            patterns << pattern.toString();
    return patterns;
}
