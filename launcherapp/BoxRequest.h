#pragma once

#include "appkit/MessageBoxes.h"

#include <QList>
#include <QString>

// A box of the launcher window: where it shows, its icon, title, text and
// buttons; informative and detailed texts and the window icon are set on the
// result where a box has them.
inline appkit::BoxRequest MakeBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                  const QString& text, QList<appkit::BoxButton> buttons) {
    appkit::BoxRequest request;
    request.parent = parent;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.buttons = std::move(buttons);
    return request;
}
