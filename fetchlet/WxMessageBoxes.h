#pragma once

#include "fetchlet/MessageBoxes.h"

namespace fetchlet {

// The toolkit's modal message boxes.
class WxMessageBoxes final : public MessageBoxes {
public:
    int Show(const wxString& text, const wxString& caption, long style, wxWindow* parent) override;
};

} // namespace fetchlet
