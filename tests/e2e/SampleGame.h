#pragma once

// A sample game published on 127.0.0.1: lists, archives, torrents and repair
// paks over HTTP, the archives also seeded by BitTorrent. Needs the build
// settings SAMPLE_GAME_SCRIPT, SAMPLE_GAME_DESCRIPTION and SEEDER_PROGRAM.

#include "tests/transfer/ChildProcess.h"
#include "tests/transfer/PublisherProcess.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct ProcessResult {
    int exitCode = -1;
    QString output;
};

inline ProcessResult Run(const QString& program, const QStringList& arguments,
                         int timeoutMs = 120000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// The publisher of a sample game: lists, archives, torrents and repair paks
// served over HTTP, the archives also seeded by BitTorrent.
class SampleGame {
public:
    // `newest`: publish the versions up to this one only (empty: all).
    // `prepare` may change the generated files before the archives are seeded.
    // `description`: the generator's description of the game; `options`:
    // further options of the generator.
    explicit SampleGame(const QString& folder, const QString& newest = {},
                        const std::vector<std::string>& faults = {},
                        const std::function<void(const QString& site)>& prepare = {},
                        const QString& description = SAMPLE_GAME_DESCRIPTION,
                        const QStringList& options = {})
        : m_site(folder + "/site") {
        QDir().mkpath(m_site);
        m_http = std::make_unique<testing_support::PublisherProcess>(m_site.toStdString(), faults);
        m_base = QString::fromStdString(m_http->Url("/"));
        QStringList arguments{SAMPLE_GAME_SCRIPT, description, "--out", m_site,
                              "--base-url",       m_base};
        if (!newest.isEmpty())
            arguments << "--newest" << newest;
        arguments << options;
        const ProcessResult made = Run("python3", arguments);
        EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
        if (prepare)
            prepare(m_site);
        m_seeder = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
            SEEDER_PROGRAM, "--root", (m_site + "/version").toStdString(), "--web-seed",
            (m_base + "version/").toStdString(), "--die-with-parent"});
        for (;;) {
            const std::optional<std::string> line =
                m_seeder->ReadLine(std::chrono::milliseconds(60000));
            EXPECT_TRUE(line) << "the seeder did not get ready";
            if (!line || *line == "ready")
                break;
        }
    }

    QString Base() const { return m_base; }
    QString InfoUrl() const { return m_base + "info/"; }
    QString Site() const { return m_site; }
    QString Expected() const { return m_site + "/expected"; }
    std::vector<std::string> Requests() const { return m_http->LogLines(); }

private:
    QString m_site;
    QString m_base;
    std::unique_ptr<testing_support::PublisherProcess> m_http;
    std::unique_ptr<testing_support::ChildProcess> m_seeder;
};

} // namespace e2e
