#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace kf::parsers {

// The answer of `getprop NAME`: the value without its line end (LF or the old terminal's
// CR LF). An unset property prints an empty line: an empty value.
QString ParseGetpropValue(const QString& output);

// The SDK level of `getprop ro.build.version.sdk`: nothing when the answer is no number
// (no answer yet, a complaint), so that a slow phone is never taken for an old one.
std::optional<int> ParseSdkLevel(const QString& output);

// Every "[name]: [value]" line of a whole `getprop` listing.
QMap<QString, QString> ParseGetpropListing(const QString& output);

}  // namespace kf::parsers
