/*
 * Runs a program with the given environment and collects its exit code, stdout and stderr. If
 * waitForFinished fails within limitMs, which also happens on a failed start, a gtest failure is
 * added, the process is killed and exitCode stays -1.
 */
#include "support/toolrun.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace kftest {

ToolRun RunTool(const QString& program, const QStringList& args, int limitMs,
                const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    ToolRun run;
    if (!process.waitForFinished(limitMs)) {
        ADD_FAILURE() << "the command-line tool did not end";
        process.kill();
        process.waitForFinished();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

}  // namespace kftest
