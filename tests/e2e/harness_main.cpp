// patch_harness: runs the patch worker without a window, for end-to-end tests.
//
//   patch_harness --folder DIR [--mode patch|install|check] [--engine DIR]
//                 [--events FILE] [--answers N,N,...] [--abort-after SIG[:N]]
//                 [--stop-at-disk-warning] [--then-check] [--snapshot DIR]
//
// The current folder becomes DIR, as the programs make their own folder the
// current one. Exit code 0 once the worker has ended.
#include "PatchHarness.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption folder("folder", "install folder", "DIR");
    const QCommandLineOption mode("mode", "patch, install or check", "MODE", "patch");
    const QCommandLineOption engine("engine", "folder of pak.dll", "DIR");
    const QCommandLineOption events("events", "event file", "FILE");
    const QCommandLineOption answers("answers", "message box answers", "LIST");
    const QCommandLineOption abortAfter("abort-after", "abort after a signal", "SIG");
    const QCommandLineOption stopAtDisk("stop-at-disk-warning", "stop at the disk warning");
    const QCommandLineOption thenCheck("then-check", "run the file check after the run");
    const QCommandLineOption snapshot("snapshot", "copy of the install folder after the run",
                                      "DIR");
    parser.addOptions(
        {folder, mode, engine, events, answers, abortAfter, stopAtDisk, thenCheck, snapshot});
    parser.process(app);
    if (!parser.isSet(folder))
        parser.showHelp(2);

    PatchHarness::Options options;
    options.installFolder = QDir(parser.value(folder)).absolutePath();
    const QString modeName = parser.value(mode);
    options.mode = modeName == "install" ? LauncherThread::ModeInstall
                   : modeName == "check" ? LauncherThread::ModeFileCheck
                                         : LauncherThread::ModePatch;
    options.engineFolder = parser.value(engine);
    options.eventFile = parser.value(events);
    for (const QString& answer : parser.value(answers).split(',', Qt::SkipEmptyParts))
        options.answers.push_back(answer.toUInt(nullptr, 0));
    options.abortAfter = parser.value(abortAfter);
    options.stopAtDiskWarning = parser.isSet(stopAtDisk);
    options.thenCheck = parser.isSet(thenCheck);
    if (parser.isSet(snapshot))
        options.snapshotFolder = QDir(parser.value(snapshot)).absolutePath();

    QDir().mkpath(options.installFolder);
    QDir::setCurrent(options.installFolder);
    PatchHarness harness(options);
    QTimer::singleShot(0, &harness, [&] { harness.Start(); });
    return app.exec();
}
