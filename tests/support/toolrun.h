#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kftest {

// What a command-line program printed and how it ended.
struct ToolRun {
    int exitCode = -1;  // -1 when it did not end within the limit (it is killed)
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end; a run past the limit is a test failure and is killed.
ToolRun RunTool(const QString& program, const QStringList& args, int limitMs = 120000,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

}  // namespace kftest
