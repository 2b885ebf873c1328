// Helper program for the BitTorrent module test. Runs an empty torrent batch
// into the folder given as its argument and writes one line per step to
// standard output:
//   before loaded|absent    libtorrent mapped before the batch
//   error <line>            each error line of the batch
//   result 1|0              what the batch returned
//   after loaded|absent     libtorrent mapped after the batch
#include "transfer/TorrentBatch.h"
#include "transfer/TorrentModule.h"

#include <cstdio>
#include <cstring>
#include <link.h>

namespace {

bool LibtorrentMapped() {
    bool found = false;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libtorrent-rasterbar"))
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

void PrintMapped(const char* when) {
    std::printf("%s %s\n", when, LibtorrentMapped() ? "loaded" : "absent");
}

class PrintingObserver : public TorrentBatchObserver {
public:
    void BatchStarted() override {}
    void PassDone(const TorrentPass&) override {}
    void BatchEnded() override {}
    void ShowStatusText(const QString&) override {}
    void ShowPeerText(const QString&) override {}
    void WriteLogLine(const QString&) override {}
    void WriteErrorLine(const QString& text) override {
        std::printf("error %s\n", text.toUtf8().constData());
    }
    void AskForDiskSpace(double) override {}
    QString SpeedText(double) const override { return {}; }
    bool IsAborted() const override { return false; }
    bool IsPaused() const override { return false; }
    void WaitWhilePaused() override {}
    bool IsSpeedDown() const override { return false; }
    bool IsSaveSettingsRequested() const override { return false; }
    void ClearSaveSettingsRequest() override {}
    bool IsLoadSettingsRequested() const override { return false; }
    void ClearLoadSettingsRequest() override {}
    bool WantsStatusText() const override { return false; }
    bool WantsPeerText() const override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    PrintMapped("before");
    PrintingObserver observer;
    TorrentBatch batch(observer, TorrentReach::LoopbackOnly);
    qint64 total = 0;
    const bool result = batch.Run({}, QString::fromLocal8Bit(argv[1]), &total);
    std::printf("result %d\n", result ? 1 : 0);
    PrintMapped("after");
    TorrentModule::ReleaseSession();
    return 0;
}
