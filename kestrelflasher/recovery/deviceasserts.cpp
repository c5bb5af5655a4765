/*
 * Pulls getprop device comparisons out of an updater-script's assert statements and checks them
 * against the phone's two product properties. Parsing only matches text; nothing is evaluated.
 */
#include "recovery/deviceasserts.h"

#include <QRegularExpression>

namespace kf {

QList<DeviceAssert> ParseDeviceAsserts(const QString& updaterScript) {
    // Matches lazily up to the first ")" followed by ";", across lines. Each body is then searched
    // for every comparison, so two comparisons joined by || yield two asserts.
    static const QRegularExpression statement(QStringLiteral(R"(\bassert\s*\((.*?)\)\s*;)"),
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression comparison(QStringLiteral(
        R"re(getprop\s*\(\s*"(ro\.product\.device|ro\.build\.product)"\s*\)\s*==\s*"([^"]*)")re"));
    QList<DeviceAssert> asserts;
    for (auto s = statement.globalMatch(updaterScript); s.hasNext();) {
        const QString body = s.next().captured(1);
        for (auto c = comparison.globalMatch(body); c.hasNext();) {
            const QRegularExpressionMatch m = c.next();
            asserts.append({m.captured(1), m.captured(2)});
        }
    }
    return asserts;
}

bool DeviceAssertsAccept(const QList<DeviceAssert>& asserts, const QString& productDevice,
                         const QString& buildProduct) {
    if (asserts.isEmpty()) {
        return true;
    }
    for (const DeviceAssert& a : asserts) {
        const QString& phone =
            a.property == QLatin1String("ro.product.device") ? productDevice : buildProduct;
        // An empty phone property never matches, not even an assert whose value is empty.
        if (!phone.isEmpty() && phone == a.value) {
            return true;
        }
    }
    return false;
}

QStringList AssertedModels(const QList<DeviceAssert>& asserts) {
    QStringList models;
    for (const DeviceAssert& a : asserts) {
        // Duplicates across properties collapse: a device and a product both "bravo" list it once.
        if (!models.contains(a.value)) {
            models << a.value;
        }
    }
    return models;
}

}  // namespace kf
