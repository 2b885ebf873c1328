#pragma once

#include "FaultRule.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace publisher {

// The fault rules in force: those of the command line, overridden path by path
// by those of the control file. The control file (one rule per line, blank
// lines and lines starting with # ignored) is read again for every request, so
// a test can change the faults while the server runs.
class FaultRules {
public:
    // Throws std::runtime_error for a malformed command-line rule.
    FaultRules(const std::vector<std::string>& commandLineRules, std::string controlFile);

    FaultRule For(const std::string& path);

private:
    void ReloadControlFile();

    std::map<std::string, FaultRule> fixed_;
    const std::string controlFile_;
    std::mutex mutex_;
    std::map<std::string, FaultRule> controlled_;
    std::map<std::string, std::uint64_t> requests_; // per path, for rules with times=N
};

} // namespace publisher
