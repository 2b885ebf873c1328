#pragma once

#include "fetchlet/MessageBoxes.h"

#include <string>
#include <vector>

namespace fetchlet {

// Boxes that a test answers: each box appends one line to the record file,
//   <caption> TAB <style as a decimal number> TAB <parent: 1 or 0> TAB <text>
// (the text's line ends written as "\n"), and takes the next answer of a
// comma-separated list of "ok" and "cancel" (OK once the list is used up).
class RecordedMessageBoxes final : public MessageBoxes {
public:
    RecordedMessageBoxes(std::string recordPath, const std::string& answers);

    int Show(const wxString& text, const wxString& caption, long style, wxWindow* parent) override;

private:
    std::string recordPath_;
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};

} // namespace fetchlet
