#pragma once

#include "appkit/MessageBoxes.h"

#include <QIcon>

class QWidget;

namespace appkit {

// The start-up probe of the run mutex "Tavro2". Its handle stays with the
// process (RunMutex::KeepProbeHandle): when the name was free, the probe took
// it and the first worker run holds it on, so that of two programs started
// together exactly one finds it free; when another program holds it, the
// handle is kept until the program ends or lets go of the name.
class RunMutexProbe {
public:
    static RunMutexProbe Probe();

    bool AlreadyRunning() const { return alreadyRunning_; }

private:
    explicit RunMutexProbe(bool alreadyRunning) : alreadyRunning_(alreadyRunning) {}

    bool alreadyRunning_ = false;
};

// The box shown when the mutex is held: warning, title message 2, text
// message 38, informative text message 39, buttons message 4 ("확인", index 0)
// and message 5 ("취소", index 1), both with the action role.
BoxRequest AlreadyRunningBox(QWidget* parent, const QIcon& windowIcon);

// Shows that box; true unless the player chose to end ("확인").
bool AskGoOnWhileRunning(MessageBoxes& boxes, QWidget* parent, const QIcon& windowIcon);

} // namespace appkit
