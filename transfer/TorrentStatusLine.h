#pragma once

#include <QString>
#include <QtGlobal>

// What the operator's status view shows of one torrent that is not finished.
struct TorrentStatusRow {
    bool paused = false;
    bool autoManaged = false;
    int state = 0; // 0 queued for checking ... 7 checking resume data
    qint64 downloadRate = 0;
    qint64 totalDownload = 0;
    qint64 uploadRate = 0;
    qint64 totalUpload = 0;
    int numIncomplete = -1; // -1: the tracker did not tell
    int numComplete = -1;
    int listPeers = 0;
    int listSeeds = 0;
    int upBandwidthQueue = 0;
    int downBandwidthQueue = 0;
    qint64 allTimeDownload = 0;
    qint64 allTimeUpload = 0;
    int seedRank = 0;
    bool needSaveResume = false;
};

// One line of the status view, ending with a line break, for example
// "[F] downloading   down: 1.50kB/s (2.00MB) up: ...".
QString TorrentStatusLine(const TorrentStatusRow& row);
