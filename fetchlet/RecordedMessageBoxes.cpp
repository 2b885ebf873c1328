/*
 * Records each message box as one tab-separated line appended to a file, and answers it from a
 * list given at construction, so a test can check which boxes appeared and steer the dialog's
 * choices.
 */
#include "fetchlet/RecordedMessageBoxes.h"

#include <wx/defs.h>

#include <fstream>
#include <sstream>

namespace fetchlet {

RecordedMessageBoxes::RecordedMessageBoxes(std::string recordPath, const std::string& answers)
    : recordPath_(std::move(recordPath)) {
    // Splitting on commas keeps empty entries: "ok,,cancel" gives three answers, and the empty
    // middle one counts as OK.
    std::istringstream list(answers);
    std::string answer;
    while (std::getline(list, answer, ','))
        answers_.push_back(answer);
}

int RecordedMessageBoxes::Show(const wxString& text, const wxString& caption, long style,
                               wxWindow* parent) {
    std::string line =
        caption.utf8_string() + "\t" + std::to_string(style) + "\t" + (parent ? "1" : "0") + "\t";
    // Newlines are escaped so each box stays on one record line; tabs in the text are written as
    // they are.
    for (const char c : text.utf8_string()) {
        if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    std::ofstream(recordPath_, std::ios::app) << line << '\n';
    // Any answer other than "cancel", an unknown word included, returns wxOK.
    const std::string answer = next_ < answers_.size() ? answers_[next_++] : "ok";
    return answer == "cancel" ? wxCANCEL : wxOK;
}

} // namespace fetchlet
