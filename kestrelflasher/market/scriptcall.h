#pragma once

#include <QString>
#include <QStringList>

namespace kf {

// What a page answers to a script call built by BuildScriptCall: [status, result].
enum ScriptCallStatus : int {
    scriptCallDone = 0,        // the function ran; result is its return value when a string
    scriptCallNoFunction = 1,  // the page has no global function of that name
    scriptCallThrew = 2,       // the function threw; result is the exception's text
};

// A plain script identifier: ASCII letters, digits, "_" and "$", not starting with a digit,
// and no reserved word. Anything else never reaches a page.
bool IsScriptIdentifier(const QString& name);

// A JSON string literal that any script parser reads back as exactly text: quotes, backslashes,
// control characters, "<", ">", "&", U+2028/U+2029 and everything outside ASCII are \u-escaped,
// so the literal can neither end early nor close a surrounding <script> element.
QString JsonQuote(const QString& text);

// The script that calls the global function name with the strings as arguments, in order, and
// evaluates to [status, result]. Empty when name is no plain identifier.
QString BuildScriptCall(const QString& name, const QStringList& args);

}  // namespace kf
