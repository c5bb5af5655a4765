#pragma once

#include <QString>

namespace kf {

// A command a hosted page sends by navigating to "app:<number>@<text>".
struct AppCommand {
    int number = 0;
    QString text;
};

// The prefix test, without regard to case: the text after "app:" of an address the browser
// reports in its encoded form, percent-decoded once (UTF-8). False when url is no page command.
//
// Decoding rule for pages: every field after the number goes through encodeURIComponent, so
// "%", "#", "?" and blanks survive; e.g. 'app:1001@' + fields.map(encodeURIComponent).join('@').
// Raw text without "%" also arrives as written (the browser encodes blanks and non-ASCII, the
// decoding undoes it), but a raw "%20" in a field would arrive as a blank.
bool ExtractAppCommandText(const QString& encodedUrl, QString* text);

// Command number: the decimal number at the start of the text (0 when there is none). Command
// text: everything after the first "@", or " " (one blank) when there is no "@".
AppCommand ParseAppCommand(const QString& text);

}  // namespace kf
