/*
 * Shows a BoxRequest as a modal QMessageBox and maps the clicked button back to its index in the
 * request. Callers therefore compare answers by position, not by button pointers.
 */
#include "appkit/MessageBoxes.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>

#include <vector>

namespace appkit {

BoxAnswer QtMessageBoxes::Show(const BoxRequest& request) {
    QMessageBox box(request.parent);
    if (!request.windowIcon.isNull())
        box.setWindowIcon(request.windowIcon);
    box.setIcon(request.icon);
    box.setWindowTitle(request.title);
    box.setText(request.text);
    box.setInformativeText(request.informativeText);
    if (!request.detailedText.isEmpty())
        box.setDetailedText(request.detailedText);

    // Each button is guarded by a QPointer, and there is one entry per request button, even a null
    // one, so indices line up with request.buttons.
    std::vector<QPointer<QAbstractButton>> buttons;
    for (const BoxButton& button : request.buttons) {
        QAbstractButton* made = nullptr;
        if (button.standard != QMessageBox::NoButton) {
            made = box.addButton(button.standard);
            // A standard button keeps Qt's text unless the request gives its own.
            if (made != nullptr && !button.text.isEmpty())
                made->setText(button.text);
        } else {
            made = box.addButton(button.text, button.role);
        }
        buttons.emplace_back(made);
    }
    box.exec();

    const QAbstractButton* clicked = box.clickedButton();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // A box closed without a button leaves clickedButton null, matches nothing and falls
        // through to the default answer with index -1.
        if (clicked != nullptr && buttons[i] == clicked)
            return {static_cast<int>(i), request.buttons[static_cast<int>(i)].standard};
    }
    return {};
}

} // namespace appkit
