/*
 * Classifies what an id command answered, directly or through su. An id line is checked first, so
 * its uid wins over any complaint text in the same output. Known su failure messages are then
 * tested in a fixed order, and anything else is unknown. The SELinux context field is extracted
 * separately.
 */
#include "parsers/idoutput.h"

#include <QRegularExpression>

namespace kf::parsers {

IdAnswer ParseIdAnswer(const QString& output) {
    static const QRegularExpression idLine(QStringLiteral(R"((?:^|\s)uid=(\d+)\()"));
    const QRegularExpressionMatch m = idLine.match(output);
    if (m.hasMatch()) {
        // Only the first uid field counts: "uid=0(root)" is root, while "uid=2000(shell)" is not.
        return m.captured(1) == QLatin1String("0") ? IdAnswer::root : IdAnswer::notRoot;
    }
    if (output.contains(QLatin1String("inaccessible or not found")) ||
        output.contains(QLatin1String("su: not found"))) {
        return IdAnswer::noSu;
    }
    if (output.contains(QLatin1String("invalid uid/gid"))) {
        return IdAnswer::rejectedArg;
    }
    if (output.contains(QLatin1String("Permission denied")) ||
        output.contains(QLatin1String("not allowed to su"))) {
        return IdAnswer::denied;
    }
    return IdAnswer::unknown;
}

QString IdContext(const QString& output) {
    static const QRegularExpression context(QStringLiteral(R"(\bcontext=(\S+))"));
    const QRegularExpressionMatch m = context.match(output);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace kf::parsers
