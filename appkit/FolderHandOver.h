#pragma once

#include "appkit/ElevationChoice.h"
#include "appkit/MiniDownloaderHandOver.h"

#include <QDir>
#include <QStringList>

#include <memory>

namespace appkit {

// How the hand-over of a program started without the token went.
struct FolderHandOver {
    ElevationStep step;    // Ends(): no folder writer for the fetch, nothing was started
    HandOverResult result; // otherwise
};

// The hand-over of a program started without the token. With `writer` (one
// passed on to the program) it goes through that writer. Else the mini
// downloader of `folder` starts as we run; only when it is missing and the
// player cannot write the folder is the folder writer started for `job` (one
// password prompt): it fetches the mini downloader, which gets it passed on.
FolderHandOver HandOverInFolder(const QDir& folder, const QStringList& arguments,
                                const std::shared_ptr<writer::WriterConnection>& writer,
                                const char* job);

} // namespace appkit
