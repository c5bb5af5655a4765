#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kf {

struct EdifyNode;

// One comparison of a property inside a check: getprop("P") == "V", != "V", or the
// less_than_int(N, getprop("P")) form packages use against a downgrade.
struct PropertyComparison {
    enum Op { Equal, NotEqual, AfterNumber /* N < value */, BeforeNumber /* value < N */ };
    QString property;
    Op op = Equal;
    QString value;
    bool operator==(const PropertyComparison&) const = default;
};

// A statement of an updater-script that stops the install when it does not hold:
// assert(...) or `condition || abort(...)`.
struct EdifyCheck {
    QString text;  // the statement as written, blanks folded
    std::shared_ptr<const EdifyNode> condition;
    QList<PropertyComparison> comparisons;  // every property comparison inside, in order
};

// The checks of a script, in order. A statement that names assert or abort but cannot be read
// is kept with no condition: it can never be judged.
QList<EdifyCheck> ParseEdifyChecks(const QString& updaterScript);

enum class CheckOutcome { Holds, Fails, Unknown };

// A property's value on the phone; nothing when the phone gave no answer.
using PropertyLookup = std::function<std::optional<QString>(const QString& property)>;

// Judges a check with the phone's properties and nothing else: any other function (a file
// test, a partition read) makes the whole check Unknown unless the rest decides it. Nothing
// is ever run.
CheckOutcome EvaluateEdifyCheck(const EdifyCheck& check, const PropertyLookup& lookup);

}  // namespace kf
