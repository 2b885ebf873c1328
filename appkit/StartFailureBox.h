#pragma once

#include "appkit/MessageBoxes.h"

#include <QIcon>
#include <QString>

class QWidget;

namespace appkit {

// The box that tells the player a program could not be started: critical,
// title message 3, the program's name in the text, the system's reason in
// the informative text, one button message 4.
BoxRequest StartFailureBox(QWidget* parent, const QIcon& windowIcon, const QString& program,
                           const QString& reason);

} // namespace appkit
