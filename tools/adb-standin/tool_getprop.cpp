#include "standin.h"

namespace standin {
namespace {

int Getprop(ShellSession& shell, const QStringList& words) {
    DelayFirstGetprop(shell.phone);
    if (words.size() < 2) {
        const QMap<QString, QString> props = shell.phone.Props();
        QString text;
        for (auto it = props.cbegin(); it != props.cend(); ++it) {
            text += QStringLiteral("[%1]: [%2]\n").arg(it.key(), it.value());
        }
        shell.Print(text);
        return 0;
    }
    const QString value = shell.phone.Prop(words[1]);
    // An unknown property prints the default, if given, else an empty line.
    shell.Print((value.isEmpty() && words.size() > 2 ? words[2] : value) + QLatin1Char('\n'));
    return 0;
}

const RegisterShellTool registerGetprop("getprop", Getprop);

}  // namespace
}  // namespace standin
