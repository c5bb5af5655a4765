/*
 * Builds the script text that calls a named page function with string arguments.
 * IsScriptIdentifier gates the name, JsonQuote turns each argument into an escaped literal, and
 * BuildScriptCall wraps the call in a function that is invoked at once and evaluates to a [status,
 * result] pair.
 */
#include "market/scriptcall.h"

#include <QRegularExpression>
#include <QSet>

namespace kf {

bool IsScriptIdentifier(const QString& name) {
    static const QRegularExpression kIdentifier(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_$][A-Za-z0-9_$]*")));
    static const QSet<QString> kReserved = {
        "await",    "break",   "case",       "catch",     "class",     "const",  "continue",
        "debugger", "default", "delete",     "do",        "else",      "enum",   "export",
        "extends",  "false",   "finally",    "for",       "function",  "if",     "implements",
        "import",   "in",      "instanceof", "interface", "let",       "new",    "null",
        "package",  "private", "protected",  "public",    "return",    "static", "super",
        "switch",   "this",    "throw",      "true",      "try",       "typeof", "var",
        "void",     "while",   "with",       "yield",     "arguments", "eval"};
    // The anchored pattern must match the whole name, so "a b" or "f()" fails. Names longer than
    // 256 units fail as well.
    return name.size() <= 256 && kIdentifier.match(name).hasMatch() && !kReserved.contains(name);
}

QString JsonQuote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"') {
            out += QStringLiteral("\\\"");
        } else if (u == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (u < 0x20 || u >= 0x7F || u == u'<' || u == u'>' || u == u'&') {
            // UTF-16 units one by one: surrogate pairs (emoji) come back as the same pair.
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

QString BuildScriptCall(const QString& name, const QStringList& args) {
    if (!IsScriptIdentifier(name)) {
        return {};
    }
    QStringList quoted;
    quoted.reserve(args.size());
    for (const QString& arg : args) {
        quoted << JsonQuote(arg);
    }
    // No local names: a page function called like one would be shadowed.
    return QStringLiteral(
               "(function () {"
               " if (typeof %1 !== 'function') { return [1, null]; }"
               " try { return [0, (function (r) { return typeof r === 'string' ? r : null; })"
               "(%1(%2))]; }"
               " catch (e) { return [2, String(e)]; }"
               " })()")
        .arg(name, quoted.join(QStringLiteral(", ")));
}

}  // namespace kf
