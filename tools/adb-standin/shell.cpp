#include "standin.h"

namespace standin {
namespace {

// One command of a line and how it joins the next.
struct Pipeline {
    QStringList words;
    bool andThen = false;  // '&&': run the next only when this one succeeded
};

// Splits a line the way the phone's shell does for the forms the program sends.
QList<Pipeline> Parse(const QString& line) {
    QList<Pipeline> commands(1);
    QString word;
    bool inWord = false;
    auto endWord = [&] {
        if (inWord) {
            commands.last().words << word;
            word.clear();
            inWord = false;
        }
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('\'')) {
            inWord = true;
            for (++i; i < line.size() && line[i] != QLatin1Char('\''); ++i) {
                word += line[i];
            }
        } else if (c == QLatin1Char('"')) {
            inWord = true;
            for (++i; i < line.size() && line[i] != QLatin1Char('"'); ++i) {
                if (line[i] == QLatin1Char('\\') && i + 1 < line.size() &&
                    QStringLiteral("\"\\$`").contains(line[i + 1])) {
                    ++i;
                }
                word += line[i];
            }
        } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            inWord = true;
            word += line[++i];
        } else if (c == QLatin1Char(';') || c == QLatin1Char('\n')) {
            endWord();
            commands.append(Pipeline{});
        } else if (c == QLatin1Char('&') && i + 1 < line.size() &&
                   line[i + 1] == QLatin1Char('&')) {
            endWord();
            commands.last().andThen = true;
            commands.append(Pipeline{});
            ++i;
        } else if (c.isSpace()) {
            endWord();
        } else {
            inWord = true;
            word += c;
        }
    }
    endWord();
    return commands;
}

int ShellCommand(const Invocation& inv) {
    std::optional<Phone> phone = TargetPhone(inv, ErrorStyle::Plain);
    if (!phone) {
        return 1;
    }
    if (inv.args.isEmpty()) {
        Err(QStringLiteral("adb-standin: interactive shells are not supported\n"));
        return 1;
    }
    ShellSession shell(*phone);
    // adb joins the words with blanks and does not quote them.
    const int status = shell.Run(inv.args.join(QLatin1Char(' ')));
    // The adb of that era returned 0 whatever the phone's command did; the shell protocol
    // carries the command's own status.
    return phone->Today() ? status : 0;
}

// exec-out: raw output, no exit status (always 0 once the phone was reached).
int ExecOut(const Invocation& inv) {
    std::optional<Phone> phone = TargetPhone(inv, ErrorStyle::Plain);
    if (!phone) {
        return 1;
    }
    if (!phone->Today()) {
        Err(QStringLiteral("error: closed\n"));
        return 1;
    }
    ShellSession shell(*phone);
    shell.rawStream = true;
    shell.Run(inv.args.join(QLatin1Char(' ')));
    return 0;
}

const RegisterCommand registerShell("shell", ShellCommand);
const RegisterCommand registerExecOut("exec-out", ExecOut);

}  // namespace

ShellSession::ShellSession(Phone& p) : phone(p) {}

void ShellSession::Print(const QString& text) {
    PrintBytes(text.toLocal8Bit());
}

void ShellSession::PrintBytes(QByteArray bytes) {
    if (phone.Flag(QStringLiteral("crlf"), true)) {
        // The phone's terminal turns every LF into CR LF, even one already after a CR.
        bytes.replace("\n", "\r\n");
    }
    OutBytes(bytes);
}

void ShellSession::PrintError(const QString& text) {
    if (phone.Today() && !rawStream) {
        Err(text);
    } else {
        Print(text);
    }
}

int ShellSession::Run(const QString& line) {
    int status = 0;
    bool skip = false;
    for (const Pipeline& command : Parse(line)) {
        if (!skip && !command.words.isEmpty()) {
            status = RunTool(command.words);
        }
        skip = command.andThen && status != 0;
    }
    return status;
}

int ShellSession::RunTool(const QStringList& words) {
    if (const ShellToolFn tool = FindShellTool(words.first())) {
        return tool(*this, words);
    }
    PrintError(QString::fromLatin1(phone.Today() ? "/system/bin/sh: %1: inaccessible or not found\n"
                                                 : "/system/bin/sh: %1: not found\n")
                   .arg(words.first()));
    return 127;
}

}  // namespace standin
