#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// One polling pass of a torrent batch, as its owner shows it.
struct TorrentPass {
    int finishedCount = 0;
    int totalCount = 0;
    // (finished torrents + progress of the active one) / all torrents.
    float ratio = 0.0f;
    // Remaining time to show; 0 or less shows none.
    int remainSeconds = 0;
    // Base name of the active torrent's file.
    QString name;
    // The active torrent's files are being checked.
    bool checking = false;
    // The summed download rate in bytes per second, when it changed since
    // the last pass that reported one.
    std::optional<qint64> newRate;
};

// The owner of a torrent batch: what the batch tells it and asks it. Every
// call comes on the thread that runs the batch.
class TorrentBatchObserver {
public:
    virtual ~TorrentBatchObserver() = default;

    virtual void BatchStarted() = 0;
    virtual void PassDone(const TorrentPass& pass) = 0;
    // Every torrent finished, or the batch was aborted. Not called when the
    // batch ends on an error line.
    virtual void BatchEnded() = 0;
    // The operator views' texts, sent only while WantsStatusText or
    // WantsPeerText says so.
    virtual void ShowStatusText(const QString& text) = 0;
    virtual void ShowPeerText(const QString& text) = 0;
    // A line for the log, and an error line (which ends the batch).
    virtual void WriteLogLine(const QString& text) = 0;
    virtual void WriteErrorLine(const QString& text) = 0;
    // The disk looks too small for `needBytes`; returns once the owner has
    // answered (a stop arrives through IsAborted).
    virtual void AskForDiskSpace(double needBytes) = 0;
    // A transfer speed as the peer view writes it.
    virtual QString SpeedText(double bytesPerSecond) const = 0;

    virtual bool IsAborted() const = 0;
    virtual bool IsPaused() const = 0;
    // Returns when the pause is over or the batch is aborted.
    virtual void WaitWhilePaused() = 0;
    virtual bool IsSpeedDown() const = 0;
    virtual bool IsSaveSettingsRequested() const = 0;
    virtual void ClearSaveSettingsRequest() = 0;
    virtual bool IsLoadSettingsRequested() const = 0;
    virtual void ClearLoadSettingsRequest() = 0;
    virtual bool WantsStatusText() const = 0;
    virtual bool WantsPeerText() const = 0;
};
