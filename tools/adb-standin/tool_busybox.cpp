#include "standin.h"

namespace standin {
namespace {

// busybox APPLET ARGS: the applet's own busybox form if one is registered, else the phone's
// tool of that name. A phone without busybox has no such command at all.
int Busybox(ShellSession& shell, const QStringList& words) {
    if (!shell.phone.Flag(QStringLiteral("busybox"), true)) {
        shell.Print(QStringLiteral("/system/bin/sh: busybox: not found\n"));
        return 127;
    }
    if (words.size() < 2) {
        shell.Print(QStringLiteral("BusyBox v1.19.4 multi-call binary.\n"));
        return 0;
    }
    if (const ShellToolFn applet = FindShellTool(QStringLiteral("busybox ") + words[1])) {
        return applet(shell, words.mid(1));
    }
    if (const ShellToolFn tool = FindShellTool(words[1])) {
        return tool(shell, words.mid(1));
    }
    shell.Print(QStringLiteral("%1: applet not found\n").arg(words[1]));
    return 127;
}

const RegisterShellTool registerBusybox("busybox", Busybox);

}  // namespace
}  // namespace standin
