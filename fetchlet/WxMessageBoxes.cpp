/*
 * Shows the dialog's message boxes through the toolkit's wxMessageBox; MakeMessageBoxes picks
 * between these and the recorded boxes of a test build.
 */
#include "fetchlet/WxMessageBoxes.h"

#include "fetchlet/RecordedMessageBoxes.h"

#include <wx/msgdlg.h>

#include <cstdlib>

namespace fetchlet {

int WxMessageBoxes::Show(const wxString& text, const wxString& caption, long style,
                         wxWindow* parent) {
    return wxMessageBox(text, caption, style, parent);
}

std::unique_ptr<MessageBoxes> MakeMessageBoxes() {
#ifdef TAVRO_TEST_BUILD
    // The recorder is used only in a test build with TAVRO_BOX_RECORD set and not empty; without
    // TAVRO_BOX_ANSWERS, every box is answered OK.
    if (const char* record = std::getenv("TAVRO_BOX_RECORD"); record && *record) {
        const char* answers = std::getenv("TAVRO_BOX_ANSWERS");
        return std::make_unique<RecordedMessageBoxes>(record, answers ? answers : "");
    }
#endif
    return std::make_unique<WxMessageBoxes>();
}

} // namespace fetchlet
