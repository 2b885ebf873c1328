// A shared object of the player's, for the tests of what a root process
// loads: loaded into a process (as a Qt platform plugin, a GTK module, or in
// any other way), it writes "loaded-by-<effective uid>" in the folder above
// its own before anything of it runs. Its Qt plugin metadata names the platform "x".
#include <QObject>
#include <QtPlugin>

#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

__attribute__((constructor)) void MarkLoaded() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&MarkLoaded), &info) == 0 || !info.dli_fname)
        return;
    const std::string self = info.dli_fname;
    const std::string folder = self.substr(0, self.rfind('/') + 1);
    const std::string mark = folder + "../loaded-by-" + std::to_string(::geteuid());
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

class PlayerPlatformPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                          "PlayerModule.json")
};

#include "PlayerModule.moc"
