#pragma once

#include "fetchlet/DownloadItem.h"
#include "platform/LauncherFileListBound.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace fetchlet {

// The largest launcher file list read, the same for every reader.
using platform::kMaxLauncherFileListBytes;

// The error of a list at `listPath` that is larger than
// kMaxLauncherFileListBytes.
std::string ListTooLargeError(const std::string& listPath);

// Reads the launcher file list "minilauncher.lst" (root "update", one "file"
// element with "name" and "crc" per file) into the download queue: every
// entry but the mini downloader's own program "tavro2.exe", fetched from
// `baseUrl` followed by the file name alone (program files "*.exe" with "_"
// appended, the name percent-encoded) into `baseFolder` followed by "/" and
// the listed name.
//
// A list larger than kMaxLauncherFileListBytes is refused unread. A name that
// is empty, absolute, holds "..", "\" or a drive letter, names one file a
// second time, or is too long for the file system to hold it and its
// download's temporary is refused. False with the error text in `error`;
// nothing is queued then.
bool ReadLauncherFileList(const std::string& listPath, const std::string& baseUrl,
                          const std::string& baseFolder, std::deque<DownloadItem>& queue,
                          std::string& error);

// True when a listed name may become a path under the program folder.
bool IsSafeListedName(std::string_view name);

// `name` with every byte but letters, digits and "-._~" written as %XX.
std::string PercentEncode(std::string_view name);

} // namespace fetchlet
