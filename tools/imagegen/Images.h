#pragma once

// Registers the compiled-in pictures of the launcher (":/ovlauncher/Resources/")
// and the installer (":/ovinstaller/Resources/"). Call once before the first
// picture is used; linking them with tavro_add_launcher_images or
// tavro_add_installer_images alone does not keep them in the program.

#include <QtGlobal>

inline void TavroInitLauncherImages() {
    Q_INIT_RESOURCE(ovlauncher_images);
}

inline void TavroInitInstallerImages() {
    Q_INIT_RESOURCE(ovinstaller_images);
}
