#pragma once

#include <cstdint>

// The kind of a failed HTTPDownloader download (its error code).
enum HTTP_ERROR_TYPE : std::int32_t {
    InternetOpenFailed = 0,
    InternetOpenUrlFailed = 1,
    QueryStatusFailed = 2,
    BadStatus = 3,
    QueryLengthFailed = 4, // also: the target file cannot be opened
    ReadFailed = 5,
    OtherError = 6,
};
