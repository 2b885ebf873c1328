#include "transfer/TorrentBatchImpl.h"

#include "platform/DiskSpace.h"
#include "transfer/TorrentEstimate.h"
#include "transfer/TorrentFileAllocation.h"
#include "transfer/TorrentMissingBytes.h"
#include "transfer/TorrentPeerConnectImpl.h"
#include "transfer/TorrentPeerLines.h"
#include "transfer/TorrentRowsImpl.h"
#include "transfer/TorrentSessionImpl.h"
#include "transfer/TorrentSettingsFile.h"
#include "transfer/TorrentSettingsImpl.h"
#include "transfer/TorrentStatusLine.h"

#include <libtorrent/alert.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QFileInfo>

#include <chrono>
#include <exception>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kPassInterval(100);
constexpr int kSpeedDownDownload = 10485760;
constexpr int kSpeedDownUpload = 1048576;

// Ends the batch with the error line "[trt err] - <text>".
struct BatchFailure {
    QString text;
};

std::string Utf8Path(const QString& path) {
    return QFileInfo(path).absoluteFilePath().toUtf8().toStdString();
}

QString FromLibtorrent(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<TorrentFileEntry> FilesOnDisk(const lt::torrent_info& info,
                                          const std::string& savePath) {
    std::vector<TorrentFileEntry> entries;
    const lt::file_storage& files = info.files();
    for (const lt::file_index_t index : files.file_range()) {
        if (files.pad_file_at(index))
            continue;
        entries.push_back(
            {FromLibtorrent(files.file_path(index, savePath)), files.file_size(index)});
    }
    return entries;
}

// The error of a torrent that no file error alert told of (it was dropped, or
// the error lies elsewhere): the file it concerns, when there is one, and why.
QString StatusErrorText(const lt::torrent_status& status) {
    const QString reason = FromLibtorrent(status.errc.message());
    const std::shared_ptr<const lt::torrent_info> info = status.torrent_file.lock();
    if (!info || status.error_file < lt::file_index_t{0} ||
        status.error_file >= info->files().end_file())
        return reason;
    return QStringLiteral("%1 (%2) error: %3")
        .arg(FromLibtorrent(status.name),
             FromLibtorrent(info->files().file_path(status.error_file, status.save_path)), reason);
}

// What a batch starts from: the preset, with peers dialled over TCP. Applied
// before the first torrent is added, so that whatever an earlier batch loaded
// from "setting.ini" is undone before any peer is dialled.
TorrentSettings BatchSettings() {
    TorrentSettings settings = TorrentSettings::BatchPreset();
    AddPeerConnectSettings(settings.Internals().pack);
    return settings;
}

} // namespace

TorrentBatchImpl::TorrentBatchImpl(TorrentBatchObserver& observer, TorrentReach reach)
    : m_observer(observer), m_reach(reach), m_settings(BatchSettings()) {}

lt::session& TorrentBatchImpl::Session() {
    return m_session->Internals().session;
}

bool TorrentBatchImpl::Run(const QList<QString>& torrentFiles, const QString& saveFolder,
                           qint64* runningTotal) {
    m_observer.WriteLogLine(QStringLiteral("[dntrtlst] start"));
    m_observer.BatchStarted();
    try {
        m_session = GetTorrentSession(m_reach);
        PrepareSession();
        Load(torrentFiles, saveFolder, runningTotal);
        CheckDiskSpace(saveFolder);
        m_totalCount = static_cast<int>(m_waiting.size() + m_active.size());
        m_clock.start();
        m_remain.emplace(0);
        m_performance.emplace(0);
        const bool result = Poll(*runningTotal);
        End();
        return result;
    } catch (const BatchFailure& failure) {
        Fail(failure.text);
    } catch (const std::exception& error) {
        Fail(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

void TorrentBatchImpl::Fail(const QString& text) {
    // Whatever was added keeps its place in the session, but nothing
    // transfers behind the worker's back once the batch has given up.
    if (m_session)
        Session().pause();
    m_observer.WriteErrorLine(QStringLiteral("[trt err] - %1").arg(text));
}

void TorrentBatchImpl::PrepareSession() {
    lt::session& session = Session();
    session.apply_settings(m_settings.Internals().pack);
    const lt::settings_pack listen = TorrentSession::Impl::ListenSettings(m_session->Reach());
    const lt::settings_pack current = session.get_settings();
    if (current.get_str(lt::settings_pack::listen_interfaces) !=
            listen.get_str(lt::settings_pack::listen_interfaces) ||
        current.get_int(lt::settings_pack::max_retry_port_bind) !=
            listen.get_int(lt::settings_pack::max_retry_port_bind))
        session.apply_settings(listen);
    // The end of an earlier batch left the session paused.
    session.resume();
}

void TorrentBatchImpl::Load(const QList<QString>& torrentFiles, const QString& saveFolder,
                            qint64* runningTotal) {
    const std::string savePath = Utf8Path(saveFolder);
    for (const QString& path : torrentFiles) {
        auto params = std::make_shared<lt::add_torrent_params>();
        params->save_path = savePath;
        params->storage_mode = lt::storage_mode_allocate;
        // Queued by the session as ever, but started at once rather than at
        // the queue's next round half a second later.
        params->flags &= ~lt::torrent_flags::paused;
        lt::error_code error;
        auto info = std::make_shared<lt::torrent_info>(Utf8Path(path), error);
        if (error)
            throw BatchFailure{FromLibtorrent(error.message())};
        params->ti = info;
        *runningTotal += info->total_size();
        m_missingOnDisk += TorrentMissingBytes(FilesOnDisk(*info, savePath));

        if (m_active.empty())
            m_active.push_back({path, Add(*params)});
        else
            m_waiting.push_back({path, std::move(params)});
    }
}

lt::torrent_handle TorrentBatchImpl::Add(const lt::add_torrent_params& params) {
    lt::error_code error;
    lt::torrent_handle handle = Session().add_torrent(params, error);
    if (error)
        throw BatchFailure{FromLibtorrent(error.message())};
    // The session keeps a torrent that an earlier batch gave up on, with its
    // error: what it had on disk may be gone since, so it is checked afresh.
    if (handle.status({}).errc) {
        handle.force_recheck();
        handle.resume();
    }
    return handle;
}

void TorrentBatchImpl::CheckDiskSpace(const QString& saveFolder) {
    // Only what still has to be written counts: archives fetched before, or
    // files already allocated, need no more room.
    const double need = static_cast<double>(m_missingOnDisk);
    const std::optional<platform::DiskSpace> space = platform::DiskFreeSpace(saveFolder);
    const double free = space ? static_cast<double>(space->freeBytes) : 0.0;
    if (need > free)
        m_observer.AskForDiskSpace(need);
}

bool TorrentBatchImpl::Poll(qint64 runningTotal) {
    for (;;) {
        const PassSums sums = LookAtActive();

        const float ratio =
            m_totalCount == 0
                ? 1.0f
                : static_cast<float>((m_finishedCount + static_cast<double>(sums.progress)) /
                                     m_totalCount);
        const int estimate = TorrentEstimateSeconds(sums.missing, sums.rate, runningTotal);
        const int remain = m_remain->Update(estimate, m_clock.elapsed());
        if (m_performance->Update(sums.checking, sums.rate, m_clock.elapsed()))
            m_observer.WriteLogLine(QStringLiteral("[trt][wrn] performance warning!"));

        if (m_active.empty())
            return true;

        TorrentPass pass;
        pass.finishedCount = m_finishedCount;
        pass.totalCount = m_totalCount;
        pass.ratio = ratio;
        pass.remainSeconds = remain;
        pass.name = sums.name;
        pass.checking = sums.checking;
        if (sums.rate != m_lastRate) {
            pass.newRate = sums.rate;
            m_lastRate = sums.rate;
        }
        m_observer.PassDone(pass);

        std::this_thread::sleep_for(kPassInterval);
        if (m_observer.IsAborted())
            return false;
        AfterPass(sums);
    }
}

TorrentBatchImpl::PassSums TorrentBatchImpl::LookAtActive() {
    PassSums sums;
    const bool wantsStatus = m_observer.WantsStatusText();
    const bool wantsPeers = m_observer.WantsPeerText();
    for (std::size_t i = 0; i < m_active.size();) {
        Active& torrent = m_active[i];
        const lt::torrent_status status = torrent.handle.status(lt::status_flags_t::all());
        if (status.is_finished) {
            ++m_finishedCount;
            if (m_waiting.empty()) {
                m_active.erase(m_active.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // The next one takes the finished one's place and is first looked
            // at in the next pass.
            Waiting next = std::move(m_waiting.front());
            m_waiting.pop_front();
            torrent = Active{next.path, Add(*next.params)};
            ++i;
            continue;
        }
        if (const std::optional<QString> error = ErrorOf(torrent, status))
            throw BatchFailure{*error};
        // Once libtorrent has looked at what lies on disk (files allocated
        // before its check would be read through in full), before its first
        // pieces arrive.
        if (!torrent.allocated && status.state == lt::torrent_status::downloading) {
            torrent.allocated = true;
            if (const std::shared_ptr<const lt::torrent_info> info = status.torrent_file.lock()) {
                for (const QString& problem :
                     AllocateTorrentFiles(FilesOnDisk(*info, status.save_path)))
                    m_observer.WriteLogLine(QStringLiteral("[trt][wrn] %1").arg(problem));
            }
        }

        if (sums.name.isEmpty())
            sums.name = QFileInfo(torrent.path).completeBaseName();
        if (status.download_rate != 0)
            sums.rate += status.download_rate;
        sums.progress += status.progress;
        if (status.state == lt::torrent_status::checking_files)
            sums.checking = true;
        else
            sums.missing += status.total_wanted - status.total_wanted_done;
        if (wantsStatus)
            sums.statusText += TorrentStatusLine(ToStatusRow(status));
        if (wantsPeers) {
            std::vector<lt::peer_info> peers;
            torrent.handle.get_peer_info(peers);
            std::vector<TorrentPeerRow> rows;
            rows.reserve(peers.size());
            for (const lt::peer_info& peer : peers)
                rows.push_back(ToPeerRow(peer));
            sums.peerText += TorrentPeerLines(
                rows, [this](double speed) { return m_observer.SpeedText(speed); });
        }
        ++i;
    }
    // The torrents still waiting are missing whole until they are checked.
    for (const Waiting& waiting : m_waiting)
        sums.missing += waiting.params->ti->total_size();
    return sums;
}

std::optional<QString> TorrentBatchImpl::ErrorOf(const Active& torrent,
                                                 const lt::torrent_status& status) {
    // A failed write leaves the torrent in upload mode, where it would wait
    // for the disk for good; a failed hash or read stops it with an error.
    // Which of them comes first depends on when the status is looked at.
    if (!status.errc && !(status.flags & lt::torrent_flags::upload_mode))
        return std::nullopt;
    // The file error is posted before the status shows it.
    DrainAlerts();
    const QString name = QFileInfo(torrent.path).completeBaseName();
    const auto last = m_lastFileErrors.find(torrent.handle);
    if (last != m_lastFileErrors.end() && (!status.errc || last->second.error == status.errc))
        return QStringLiteral("%1: %2").arg(name, last->second.text);
    if (!status.errc)
        return QStringLiteral("%1: cannot write to disk").arg(name);
    return QStringLiteral("%1: %2").arg(name, StatusErrorText(status));
}

void TorrentBatchImpl::AfterPass(const PassSums& sums) {
    if (m_observer.IsPaused()) {
        Session().pause();
        m_observer.WaitWhilePaused();
        Session().resume();
    }
    ApplySpeedLimit();
    CarryOutSettingsRequest();
    if (m_observer.WantsPeerText())
        m_observer.ShowPeerText(sums.peerText);
    if (m_observer.WantsStatusText())
        m_observer.ShowStatusText(sums.statusText);
    DrainAlerts();
}

void TorrentBatchImpl::ApplySpeedLimit() {
    const bool speedDown = m_observer.IsSpeedDown();
    if (speedDown == m_lastSpeedDown)
        return;
    m_lastSpeedDown = speedDown;
    if (speedDown)
        m_settings.SetRateLimits(kSpeedDownDownload, kSpeedDownUpload);
    else
        m_settings.SetRateLimits(0, 0);
    Session().apply_settings(m_settings.Internals().pack);
}

void TorrentBatchImpl::CarryOutSettingsRequest() {
    if (m_observer.IsSaveSettingsRequested()) {
        const TorrentSettingsFileReport report = SaveTorrentSettings(m_settings);
        LogSettingsFileReport(report.problem, report.skippedKeys);
        m_observer.ClearSaveSettingsRequest();
    } else if (m_observer.IsLoadSettingsRequested()) {
        const TorrentSettingsFileReport report = LoadTorrentSettings(m_settings);
        LogSettingsFileReport(report.problem, report.skippedKeys);
        if (!report.keysWithoutEffect.isEmpty())
            m_observer.WriteLogLine(
                QStringLiteral("[trt][wrn] setting.ini: keys without effect in this libtorrent: %1")
                    .arg(report.keysWithoutEffect.join(QStringLiteral(", "))));
        Session().apply_settings(m_settings.Internals().pack);
        m_observer.ClearLoadSettingsRequest();
    }
}

void TorrentBatchImpl::LogSettingsFileReport(const QString& problem, const QStringList& skipped) {
    if (!problem.isEmpty())
        m_observer.WriteLogLine(QStringLiteral("[trt][err] %1").arg(problem));
    if (!skipped.isEmpty())
        m_observer.WriteLogLine(QStringLiteral("[trt][wrn] setting.ini: keys left out: %1")
                                    .arg(skipped.join(QStringLiteral(", "))));
}

void TorrentBatchImpl::DrainAlerts() {
    std::vector<lt::alert*> alerts;
    Session().pop_alerts(&alerts);
    for (const lt::alert* alert : alerts) {
        if (!(alert->category() & lt::alert_category::error))
            continue;
        const QString message = FromLibtorrent(alert->message());
        m_observer.WriteLogLine(QStringLiteral("[trt][err] %1").arg(message));
        if (const auto* fileError = lt::alert_cast<lt::file_error_alert>(alert))
            m_lastFileErrors[fileError->handle] = {fileError->error, message};
    }
}

void TorrentBatchImpl::End() {
    Session().pause();
    m_observer.BatchEnded();
    m_active.clear();
    m_waiting.clear();
    m_observer.WriteLogLine(QStringLiteral("[dntrtlst] end"));
}
