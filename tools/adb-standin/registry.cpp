/*
 * Keeps two name-to-function tables, one for adb commands and one for phone-shell tools: the
 * Register structs' global objects fill them as they are built, and the Find functions look names
 * up exactly, giving nullptr when absent.
 */
#include <map>
#include <string>

#include "standin.h"

namespace standin {
namespace {

std::map<std::string, CommandFn>& Commands() {
    // Built on first use, so registrations made from other files' global constructors never reach
    // a table that does not exist yet.
    static std::map<std::string, CommandFn> table;
    return table;
}

std::map<std::string, ShellToolFn>& ShellTools() {
    static std::map<std::string, ShellToolFn> table;
    return table;
}

}  // namespace

RegisterCommand::RegisterCommand(const char* name, CommandFn fn) {
    // A second registration under the same name replaces the first.
    Commands()[name] = fn;
}

RegisterShellTool::RegisterShellTool(const char* name, ShellToolFn fn) {
    ShellTools()[name] = fn;
}

CommandFn FindCommand(const QString& name) {
    const auto it = Commands().find(name.toStdString());
    return it == Commands().end() ? nullptr : it->second;
}

ShellToolFn FindShellTool(const QString& name) {
    const auto it = ShellTools().find(name.toStdString());
    return it == ShellTools().end() ? nullptr : it->second;
}

}  // namespace standin
