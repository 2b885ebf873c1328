/*
 * Reads back the key=value report that the probe program writes in its report mode, so tests can
 * check the ids, working folder, open descriptors, arguments, credentials, groups and environment
 * of a process they started. WaitFor polls until the report file exists, then reads it whole and
 * turns each line into a field. Arguments and environment entries arrive hex-encoded and are
 * decoded with QByteArray::fromHex. The other values are parsed as numbers or kept as text.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>

#include <optional>
#include <string>
#include <vector>

// What the probe program wrote about itself with its "report" mode.
struct ProbeReport {
    long pid = 0;
    long ppid = 0;
    long sid = 0;
    long pgid = 0;
    std::string cwd;
    std::vector<int> fds;
    std::vector<std::string> args;
    // The ids start at -1 rather than 0, so a report that lacks their lines cannot pass for root's
    // ids.
    long uid = -1;
    long euid = -1;
    long gid = -1;
    long egid = -1;
    std::vector<long> groups;
    std::vector<std::string> environment; // "NAME=value"

    // The value of `name` in the environment, or none.
    std::optional<std::string> Variable(const std::string& name) const {
        for (const std::string& variable : environment)
            if (variable.compare(0, name.size() + 1, name + "=") == 0)
                return variable.substr(name.size() + 1);
        return std::nullopt;
    }

    // Waits for the report file of a program started detached; empty when
    // none appears within a generous limit (the program did not run).
    static std::optional<ProbeReport> WaitFor(const QString& path, int limitMs = 30000) {
        // Polls every 10 ms. `waited` adds up the nominal sleep time, so the real wait can run
        // longer than limitMs. Existence is enough because the probe renames its finished file
        // into place.
        for (int waited = 0; !QFile::exists(path); waited += 10) {
            if (waited >= limitMs)
                return std::nullopt;
            QThread::msleep(10);
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        ProbeReport report;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Splits at the first '=' only, so a cwd that contains '=' stays whole. Lines without
            // '=', such as the empty one after the final newline, are skipped, and unknown keys
            // fall through every branch.
            const qsizetype equals = line.indexOf('=');
            if (equals < 0)
                continue;
            const QByteArray key = line.left(equals);
            const QByteArray value = line.mid(equals + 1);
            if (key == "pid")
                report.pid = value.toLong();
            else if (key == "ppid")
                report.ppid = value.toLong();
            else if (key == "sid")
                report.sid = value.toLong();
            else if (key == "pgid")
                report.pgid = value.toLong();
            else if (key == "cwd")
                report.cwd = value.toStdString();
            else if (key == "fd")
                report.fds.push_back(value.toInt());
            else if (key == "arg")
                report.args.push_back(QByteArray::fromHex(value).toStdString());
            else if (key == "uid")
                report.uid = value.toLong();
            else if (key == "euid")
                report.euid = value.toLong();
            else if (key == "gid")
                report.gid = value.toLong();
            else if (key == "egid")
                report.egid = value.toLong();
            else if (key == "group")
                report.groups.push_back(value.toLong());
            else if (key == "env")
                report.environment.push_back(QByteArray::fromHex(value).toStdString());
        }
        return report;
    }
};
