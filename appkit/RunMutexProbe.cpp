#include "appkit/RunMutexProbe.h"

#include "worker/MessageTable.h"

namespace appkit {

RunMutexProbe RunMutexProbe::Probe() {
    platform::NamedMutex handle = platform::NamedMutex::Create(kName);
    const bool held = handle.isValid() && handle.alreadyExisted();
    if (!held)
        handle.close();
    return RunMutexProbe(std::move(handle), held);
}

BoxRequest AlreadyRunningBox(QWidget* parent, const QIcon& windowIcon) {
    BoxRequest box;
    box.parent = parent;
    box.windowIcon = windowIcon;
    box.icon = QMessageBox::Warning;
    box.title = GetMessageText(2);
    box.text = GetMessageText(38);
    box.informativeText = GetMessageText(39);
    box.buttons = {BoxButton::Action(GetMessageText(4)), BoxButton::Action(GetMessageText(5))};
    return box;
}

bool AskGoOnWhileRunning(MessageBoxes& boxes, QWidget* parent, const QIcon& windowIcon) {
    return boxes.Show(AlreadyRunningBox(parent, windowIcon)).index != 0;
}

} // namespace appkit
