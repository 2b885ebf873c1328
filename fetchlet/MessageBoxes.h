#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <memory>

namespace fetchlet {

// Where the dialog's message boxes go: the toolkit's boxes for the player,
// or, in a test build, a record that a test reads and answers.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows a box with wxMessageBox's arguments; the answer as wxMessageBox
    // gives it (wxOK or wxCANCEL).
    virtual int Show(const wxString& text, const wxString& caption, long style,
                     wxWindow* parent) = 0;
};

// The boxes of this build: the toolkit's, unless a test build is told to
// record them (TAVRO_BOX_RECORD, see RecordedMessageBoxes).
std::unique_ptr<MessageBoxes> MakeMessageBoxes();

} // namespace fetchlet
