/*
 * Builds the critical box shown when a program cannot start, filling in the program's name and,
 * when given, the system's reason.
 */
#include "appkit/StartFailureBox.h"

#include "appkit/StartTexts.h"
#include "worker/MessageTable.h"

namespace appkit {

BoxRequest StartFailureBox(QWidget* parent, const QIcon& windowIcon, const QString& program,
                           const QString& reason) {
    BoxRequest box = MakeBox(parent, QMessageBox::Critical, GetMessageText(3),
                             QString::fromUtf8(start_texts::kCannotStartProgram).arg(program),
                             {BoxButton::Action(GetMessageText(4))});
    box.windowIcon = windowIcon;
    // Without a reason, the informative text stays unset and the box shows no empty brackets.
    if (!reason.isEmpty())
        box.informativeText = QString::fromUtf8(start_texts::kReason).arg(reason);
    return box;
}

} // namespace appkit
