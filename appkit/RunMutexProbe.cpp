/*
 * Checks whether another run already holds the named run mutex, and builds the warning box that
 * asks the player whether to go on.
 */
#include "appkit/RunMutexProbe.h"

#include "platform/NamedMutex.h"
#include "worker/MessageTable.h"
#include "worker/RunMutex.h"

namespace appkit {

RunMutexProbe RunMutexProbe::Probe() {
    platform::NamedMutex handle = platform::NamedMutex::Create(RunMutex::kName);
    // Counts as held only when the mutex was created and already existed; a failed create counts
    // as not held.
    const bool held = handle.isValid() && handle.alreadyExisted();
    // The handle is handed to RunMutex instead of being dropped when this returns.
    RunMutex::KeepProbeHandle(std::move(handle));
    return RunMutexProbe(held);
}

BoxRequest AlreadyRunningBox(QWidget* parent, const QIcon& windowIcon) {
    BoxRequest box =
        MakeBox(parent, QMessageBox::Warning, GetMessageText(2), GetMessageText(38),
                {BoxButton::Action(GetMessageText(4)), BoxButton::Action(GetMessageText(5))});
    box.windowIcon = windowIcon;
    box.informativeText = GetMessageText(39);
    return box;
}

bool AskGoOnWhileRunning(MessageBoxes& boxes, QWidget* parent, const QIcon& windowIcon) {
    // Any answer but the first button means go on, including closing the box (index -1).
    return boxes.Show(AlreadyRunningBox(parent, windowIcon)).index != 0;
}

} // namespace appkit
