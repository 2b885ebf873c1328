#pragma once

#include "appkit/MessageBoxes.h"
#include "platform/NamedMutex.h"

#include <QIcon>

class QWidget;

namespace appkit {

// The start-up probe of the run mutex "Tavro2". When another program holds
// it, the probe keeps its handle for as long as it lives (keep it until the
// program ends when the player goes on); when not, the handle is closed at
// once, so that the probe leaves no mutex behind and the worker can take it.
class RunMutexProbe {
public:
    static constexpr char kName[] = "Tavro2";

    static RunMutexProbe Probe();

    bool AlreadyRunning() const { return alreadyRunning_; }

private:
    RunMutexProbe(platform::NamedMutex handle, bool alreadyRunning)
        : handle_(std::move(handle)), alreadyRunning_(alreadyRunning) {}

    platform::NamedMutex handle_;
    bool alreadyRunning_ = false;
};

// The box shown when the mutex is held: warning, title message 2, text
// message 38, informative text message 39, buttons message 4 ("확인", index 0)
// and message 5 ("취소", index 1), both with the action role.
BoxRequest AlreadyRunningBox(QWidget* parent, const QIcon& windowIcon);

// Shows that box; true unless the player chose to end ("확인").
bool AskGoOnWhileRunning(MessageBoxes& boxes, QWidget* parent, const QIcon& windowIcon);

} // namespace appkit
