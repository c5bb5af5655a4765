#pragma once

#include <QStringList>
#include <vector>

namespace kfcli {

// One sub-command of kestrelflasher-cli. Each lives in its own file and registers itself with
// a file-scope RegisterCommand, so adding a command touches no other file.
struct Command {
    const char* name;
    const char* usage;    // arguments after the name, for the help text
    const char* summary;  // one line
    int (*run)(const QStringList& args);
};

const std::vector<Command>& Commands();

struct RegisterCommand {
    explicit RegisterCommand(const Command& command);
};

// Prints "kestrelflasher-cli: MESSAGE" on stderr and returns the exit code for a failure.
int Fail(const QString& message, int code = 1);

}  // namespace kfcli
