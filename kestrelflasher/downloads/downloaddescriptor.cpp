/*
 * Splits a download command into its URL and four texts, rejoining any surplus "@" pieces into the
 * URL so that a URL holding "@" stays whole.
 */
#include "downloads/downloaddescriptor.h"

#include <QStringList>

namespace kf {

QString CommandUrl(const QString& text) {
    return text.trimmed();
}

CDownloadItem ParseDownloadDescriptor(const QString& text) {
    constexpr int kTexts = 4;
    QStringList fields = text.split(QLatin1Char('@'));
    // E.g. "a@b@T@D@V@F" gives six fields, and the first two rejoin as URL "a@b"; with five fields
    // or fewer, each field is read from the left.
    if (fields.size() > kTexts + 1) {
        const QStringList texts = fields.mid(fields.size() - kTexts);
        fields = QStringList{QStringList(fields.mid(0, fields.size() - kTexts)).join(u'@')} + texts;
    }
    auto field = [&fields](int i) { return i < fields.size() ? fields[i] : QString(); };
    CDownloadItem item;
    item.url = CommandUrl(field(0));
    item.title = field(1);
    item.description = field(2);
    item.version = field(3);
    item.filetime = field(4);
    return item;
}

}  // namespace kf
