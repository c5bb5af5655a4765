/*
 * Drives the edify check parser and evaluator with update-script text from packages. Judge parses
 * a script into checks and evaluates each one against a map of phone properties through a lookup
 * callback. It then folds the outcomes so that one Fails decides at once and Unknown outranks
 * Holds. A table test pairs script forms with property maps and expected outcomes. A second test
 * looks inside the parsed checks at the property comparisons they record, and at a lookup that
 * answers nothing.
 */
#include <gtest/gtest.h>

#include <QMap>

#include "parsers/edifychecks.h"

namespace {

using kf::CheckOutcome;

// QMap::value gives an empty QString for an absent name, so the optional is always filled and a
// missing property compares as empty text, never as no answer; that is why a map with no device
// properties makes the device asserts fail rather than stay Unknown.
std::optional<QString> Lookup(const QMap<QString, QString>& props, const QString& name) {
    return props.value(name);
}

// Judges the script's checks on a phone: the first check that fails, else Unknown when one
// could not be judged, else Holds.
CheckOutcome Judge(const QString& script, const QMap<QString, QString>& props) {
    // Starting at Holds means a script that yields no checks at all, like the untouched one, is
    // judged as holding.
    CheckOutcome result = CheckOutcome::Holds;
    for (const kf::EdifyCheck& check : kf::ParseEdifyChecks(script)) {
        const CheckOutcome o = kf::EvaluateEdifyCheck(
            check, [&props](const QString& name) { return Lookup(props, name); });
        // A failing check settles the whole script and later checks are not evaluated; with
        // outcomes Holds, Unknown, Fails in that order the result is Fails.
        if (o == CheckOutcome::Fails) {
            return o;
        }
        // An Unknown is remembered but the loop goes on, since a later check may still fail and
        // must win over it.
        if (o == CheckOutcome::Unknown) {
            result = o;
        }
    }
    return result;
}

// The forms of real packages (the device asserts of custom ROMs, an OEM's statement-level
// checks with abort, the timestamp check against a downgrade) and ones that cannot be judged.
TEST(EdifyChecks, EveryPropertyFormIsJudgedAndTheRestLeftOpen) {
    // Six alternatives over two properties plus a trailing abort whose message also calls getprop;
    // with only ro.build.product set to g2, the missing ro.product.device reads as empty and the
    // alternative on g2 still holds.
    const QString customRom = QStringLiteral(
        R"(assert(getprop("ro.product.device") == "d801" || getprop("ro.build.product") == "d801" || getprop("ro.product.device") == "g2" || getprop("ro.build.product") == "g2" || getprop("ro.product.device") == "galbi" || getprop("ro.build.product") == "galbi"  || abort("This package is for device: d801,g2,galbi; this device is " + getprop("ro.product.device") + "."););)");
    // Statement-level checks joined by || abort, including a negated less_than_int against the
    // phone's build time: with ro.build.date.utc 1646000000, below 1646637040, less_than_int is
    // false and its negation holds, while 1700000000 makes it true and the check fails.
    const QString oem = QStringLiteral(
        "(!less_than_int(1646637040, getprop(\"ro.build.date.utc\"))) || abort(\"E3003: Can't "
        "install this package over newer build (\" + getprop(\"ro.build.date\") + \").\");\n"
        "getprop(\"ro.product.device\") == \"rk3288\" || abort(\"E3004: This package is for "
        "\\\"rk3288\\\" devices; this is a \\\"\" + getprop(\"ro.product.device\") + \"\\\".\");\n"
        "getprop(\"ro.product.model\") == \"R01F11\" || abort(\"E3004: model\");\n"
        "ui_print(\"Target: WIF/rk3288\");\n"
        "block_image_update(\"/dev/block/rknand_system\", package_extract_file(\"x\"), \"a\", "
        "\"b\") ||\n  abort(\"E1001: Failed to update system image.\");\n");
    // Two separate asserts, the device first and then a choice of two bootloader values, so a
    // third value such as I9000XXJVS fails the second assert.
    const QString bootloader = QStringLiteral(
        "assert(getprop(\"ro.product.device\") == \"galaxys\");\n"
        "assert(getprop(\"ro.bootloader\") == \"I9000XXJVP\" || getprop(\"ro.bootloader\") == "
        "\"I9000XXJVQ\");\nformat(\"ext4\", \"EMMC\", \"/dev/block/system\");\n");
    // A vendor device property checked with abort and no assert around it.
    const QString vendor = QStringLiteral(
        "getprop(\"ro.product.vendor.device\") == \"x\" || abort(\"wrong vendor\");");
    // Combines != and &&, so device bravo or ro.a other than 1 makes the assert fail.
    const QString other = QStringLiteral(
        "assert(getprop(\"ro.product.device\") != \"bravo\" && getprop(\"ro.a\") == \"1\");");
    // file_getprop names a file path and a property in it, which the property map cannot answer,
    // so the check stays Unknown even though the map holds ro.x as 1.
    const QString fileTest =
        QStringLiteral("assert(file_getprop(\"/system/build.prop\", \"ro.x\") == \"1\");");
    // A getprop inside ifelse only picks a branch and is not taken as a check, so this script
    // comes out Holds whatever the device is.
    const QString untouched = QStringLiteral(
        "ifelse(getprop(\"ro.product.device\") == \"other\", ui_print(\"x\"));\nui_print(\"hi\");");
    // Each row runs the whole script through Judge with its own map; expected is the folded
    // outcome, not the result of any single check.
    const struct {
        const char* what;
        QString script;
        QMap<QString, QString> props;
        CheckOutcome expected;
    } cases[] = {
        {"device asserts: either property may match",
         customRom,
         {{"ro.build.product", "g2"}},
         CheckOutcome::Holds},
        {"device asserts: none matches",
         customRom,
         {{"ro.product.device", "mido"}},
         CheckOutcome::Fails},
        {"no device props at all", customRom, {}, CheckOutcome::Fails},
        // The OEM's block OTA: a newer phone is a downgrade, the wrong model refused.
        {"oem: fits",
         oem,
         {{"ro.build.date.utc", "1646000000"},
          {"ro.product.device", "rk3288"},
          {"ro.product.model", "R01F11"}},
         CheckOutcome::Unknown},  // the block update's own `|| abort` cannot be judged
        {"oem: phone newer than package",
         oem,
         {{"ro.build.date.utc", "1700000000"},
          {"ro.product.device", "rk3288"},
          {"ro.product.model", "R01F11"}},
         CheckOutcome::Fails},
        {"oem: other model",
         oem,
         {{"ro.build.date.utc", "1646000000"},
          {"ro.product.device", "rk3288"},
          {"ro.product.model", "R02"}},
         CheckOutcome::Fails},
        {"bootloader: accepted",
         bootloader,
         {{"ro.product.device", "galaxys"}, {"ro.bootloader", "I9000XXJVQ"}},
         CheckOutcome::Holds},
        {"bootloader: another one",
         bootloader,
         {{"ro.product.device", "galaxys"}, {"ro.bootloader", "I9000XXJVS"}},
         CheckOutcome::Fails},
        {"vendor device with abort",
         vendor,
         {{"ro.product.vendor.device", "y"}},
         CheckOutcome::Fails},
        {"!= and &&",
         other,
         {{"ro.product.device", "passion"}, {"ro.a", "1"}},
         CheckOutcome::Holds},
        {"!= refuses", other, {{"ro.product.device", "bravo"}, {"ro.a", "1"}}, CheckOutcome::Fails},
        {"a file's props: never judged", fileTest, {{"ro.x", "1"}}, CheckOutcome::Unknown},
        {"no checks", untouched, {{"ro.product.device", "x"}}, CheckOutcome::Holds},
        {"unterminated string",
         QStringLiteral("assert(getprop(\"ro.a\") == \"1);"),
         {},
         CheckOutcome::Unknown},
    };
    // what is streamed into every failure message so a failing row is named in the test output.
    for (const auto& c : cases) {
        EXPECT_EQ(Judge(c.script, c.props), c.expected) << c.what;
    }
}

// Comparisons put the property first whether getprop stands left or right of ==, and the negated
// less_than_int against a number is recorded as one AfterNumber comparison carrying that number as
// text.
TEST(EdifyChecks, ComparisonsNameThePropertiesAndTheirValues) {
    const QList<kf::EdifyCheck> checks = kf::ParseEdifyChecks(QStringLiteral(
        "assert(getprop(\"ro.bootloader\") == \"A1\" || \"A2\" == getprop(\"ro.bootloader\"));\n"
        "(!less_than_int(1646637040, getprop(\"ro.build.date.utc\"))) || abort(\"old\");"));
    // ASSERT rather than EXPECT, since checks[1] below would index past the end if fewer checks
    // were parsed.
    ASSERT_EQ(checks.size(), 2);
    using C = kf::PropertyComparison;
    EXPECT_EQ(checks[0].comparisons,
              (QList<C>{{"ro.bootloader", C::Equal, "A1"}, {"ro.bootloader", C::Equal, "A2"}}));
    EXPECT_EQ(checks[1].comparisons,
              (QList<C>{{"ro.build.date.utc", C::AfterNumber, "1646637040"}}));
    // A phone that gives no answer decides nothing.
    EXPECT_EQ(kf::EvaluateEdifyCheck(checks[0], [](const QString&) { return std::nullopt; }),
              CheckOutcome::Unknown);
}

}  // namespace
