#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform {

// Starts `program` with `arguments` as its argument vector (no shell, no
// quoting: every argument arrives exactly as given) in a session of its own,
// so it runs on after this process ends and is not hit by signals sent to
// our process group. It inherits the environment and the standard input,
// output and error, but no other descriptor.
//
// `program` is a path (a relative one is taken from the current folder, not
// from `workingDir`) or a bare name looked up on PATH; the program sees
// its absolute path as argv[0]. A program text that
// holds a double quote is refused. `workingDir`, when not empty, becomes the
// program's current folder. Returns true once the program runs; false (and
// logged) when it could not be started, with the system's reason in `error`.
// `pid` receives its process id.
bool StartDetached(const QString& program, const QStringList& arguments,
                   const QString& workingDir = QString(), qint64* pid = nullptr,
                   QString* error = nullptr);

} // namespace platform
