// OVRapsend: sends the worker's log to the publisher's report service.
// Exit code 0 when the report was delivered, -1 otherwise.
#include "rapsend/HeadlessMode.h"
#include "rapsend/Rapsend.h"
#include "rapsend/RapsendArgs.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        // The command line is joined before QApplication is constructed, because that constructor
        // removes the options Qt recognises from argc and argv.
        const QString text = rapsend::JoinCommandLine(argc, argv);
        rapsend::UseOffscreenWithoutDisplay();
        QApplication app(argc, argv);
        Rapsend window;
        window.ParseArgs(text);
        if (window.SendRPT())
            return 0;
        // When no message box can be shown, the failure is written to standard error instead.
        if (rapsend::CanShowMessageBoxes())
            QMessageBox::information(nullptr, "Error", "SendRPT Failed.", QMessageBox::Ok);
        else
            std::fprintf(stderr, "OVRapsend: SendRPT Failed.\n");
        return -1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "OVRapsend: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "OVRapsend: unexpected failure\n");
    }
    return -1;
}
