/*
 * Runs the generator script with the configured Python interpreter and collects its exit code and
 * both output streams into a Result. Run blocks for up to two minutes. On a timeout it kills the
 * process, waits for it, and returns only an error text, leaving exitCode at -1. "-B" keeps Python
 * from writing bytecode files.
 */
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the sample game generator (tools/samplegame/make_sample_game.py).
class SampleGameGenerator {
public:
    struct Result {
        int exitCode = -1; // -1: did not start, crashed or timed out
        QString output;
        QString errors;
    };

    static Result Run(const QStringList& arguments) {
        QProcess python;
        python.start(QStringLiteral(SAMPLEGAME_PYTHON),
                     QStringList{QStringLiteral("-B"), QStringLiteral(SAMPLEGAME_SCRIPT)} +
                         arguments);
        Result result;
        if (!python.waitForFinished(120000)) {
            python.kill();
            python.waitForFinished();
            result.errors = QStringLiteral("the generator did not finish: ") + python.errorString();
            return result;
        }
        if (python.exitStatus() == QProcess::NormalExit)
            result.exitCode = python.exitCode();
        result.output = QString::fromUtf8(python.readAllStandardOutput());
        result.errors = QString::fromUtf8(python.readAllStandardError());
        return result;
    }
};
