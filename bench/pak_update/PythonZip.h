#pragma once

#include "PakSet.h"

#include <QString>

#include <optional>
#include <vector>

// The benchmark's use of Python's zipfile: the reference rewrite and the check.
class PythonZip {
public:
    explicit PythonZip(QString workFolder);

    // Rewrites every pak with zipfile, replacing the updated files; the
    // seconds it took (measured inside Python), empty on failure.
    std::optional<double> Rewrite(const std::vector<PakSet::Update>& updates) const;

    // True when zipfile reads every pak without a bad member and finds the
    // updated files with exactly the given bytes.
    bool Verify(const QStringList& paks, const std::vector<PakSet::Update>& updates) const;

private:
    // Writes the updates as files and a manifest for the scripts.
    QString WriteManifest(const std::vector<PakSet::Update>& updates) const;

    QString workFolder_;
};
