/*
 * Keeps the rules from the command line and those of an optional control file, and hands out the
 * rule for a path under one mutex. Each lookup first rereads the control file, whose rules win
 * over the command-line ones for the same path.
 */
#include "FaultRules.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace publisher {

FaultRules::FaultRules(const std::vector<std::string>& commandLineRules, std::string controlFile)
    : controlFile_(std::move(controlFile)) {
    for (const std::string& line : commandLineRules) {
        std::string path;
        FaultRule rule;
        std::string error;
        if (!FaultRule::Parse(line, path, rule, error)) {
            throw std::runtime_error(error);
        }
        // A later line for the same path replaces an earlier one.
        fixed_[path] = rule;
    }
}

FaultRule FaultRules::For(const std::string& path) {
    const std::lock_guard lock(mutex_);
    ReloadControlFile();
    FaultRule rule;
    if (const auto it = controlled_.find(path); it != controlled_.end()) {
        rule = it->second;
    } else if (const auto it = fixed_.find(path); it != fixed_.end()) {
        rule = it->second;
    }
    // The counter is per path and grows only while a limited rule applies. With times=2, the first
    // and second requests see counts 0 and 1 and get the fault, and the third sees 2 and gets the
    // default rule.
    if (rule.times && requests_[path]++ >= *rule.times) {
        return FaultRule();
    }
    return rule;
}

void FaultRules::ReloadControlFile() {
    if (controlFile_.empty()) {
        return;
    }
    std::ifstream file(controlFile_);
    if (!file) {
        controlled_.clear(); // no file (yet): no controlled faults
        return;
    }
    std::map<std::string, FaultRule> rules;
    std::string line;
    while (std::getline(file, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos || line.front() == '#') {
            continue;
        }
        std::string path;
        FaultRule rule;
        std::string error;
        // A bad line is reported and skipped; the remaining lines still replace the whole
        // controlled set.
        if (!FaultRule::Parse(line, path, rule, error)) {
            std::fprintf(stderr, "publisher: %s: %s\n", controlFile_.c_str(), error.c_str());
            continue;
        }
        rules[path] = rule;
    }
    controlled_ = std::move(rules);
}

} // namespace publisher
