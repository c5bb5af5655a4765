/*
 * Entry point of the command-line tool. Commands add themselves to a shared table through
 * RegisterCommand objects. main strips --quiet and -q from anywhere in the arguments, handles help
 * and version, and runs the first registered command whose name matches the first remaining
 * argument, passing it the rest.
 */
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "command.h"
#include "platform/processrunner.h"
#include "progressprinter.h"

namespace kfcli {
namespace {
// A function-local static, so RegisterCommand objects built during static initialization in other
// files find the table already constructed, whatever order those files initialize in.
std::vector<Command>& Table() {
    static std::vector<Command> table;
    return table;
}
}  // namespace

const std::vector<Command>& Commands() {
    return Table();
}

RegisterCommand::RegisterCommand(const Command& command) {
    Table().push_back(command);
}

int Fail(const QString& message, int code) {
    QTextStream(stderr) << "kestrelflasher-cli: " << message << Qt::endl;
    return code;
}

}  // namespace kfcli

static void PrintUsage(FILE* to) {
    QTextStream out(to);
    out << "usage: kestrelflasher-cli [--quiet] COMMAND [ARGS]\n"
           "       kestrelflasher-cli --help | --version\n\n"
           "Drives an Android phone through adb/adb beside the program. --quiet (-q, anywhere)\n"
           "prints only the verdict: no progress and no stage lines.\n\ncommands:\n";
    for (const auto& c : kfcli::Commands()) {
        out << "  " << QString::fromUtf8(c.name) << ' ' << QString::fromUtf8(c.usage) << "\n      "
            << QString::fromUtf8(c.summary) << '\n';
    }
    out << "\nSee kestrelflasher-cli(1) for details.\n";
}

int main(int argc, char** argv) {
    // SIGTERM and SIGINT end the adb children with the tool, not after it.
    kf::InstallTerminationHandler(-1);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const qsizetype before = args.size();
    args.removeAll(QStringLiteral("--quiet"));
    args.removeAll(QStringLiteral("-q"));
    kfcli::SetQuiet(args.size() != before);
    // No arguments at all is a usage error, so usage goes to stderr with exit code 2; an explicit
    // --help or -h prints it to stdout and succeeds.
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        PrintUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args[0] == QLatin1String("--version")) {
        QTextStream(stdout) << "kestrelflasher-cli " KF_VERSION "\n";
        return 0;
    }
    const QString name = args.takeFirst();
    // When two commands share a name, the one registered first wins.
    for (const auto& c : kfcli::Commands()) {
        if (name == QLatin1String(c.name)) {
            return c.run(args);
        }
    }
    kfcli::Fail(QStringLiteral("unknown command '%1'").arg(name), 2);
    PrintUsage(stderr);
    return 2;
}
