include_guard(GLOBAL)

# The pictures of the installer, the launcher and the mini downloader come
# from tools/imagegen, built and run at build time (see its CMakeLists.txt).
#
#   tavro_add_launcher_images(<target>)   ":/ovlauncher/Resources/..." in <target>
#   tavro_add_installer_images(<target>)  ":/ovinstaller/Resources/..." in <target>
#   tavro_add_fetchlet_images(<target>)   the mini downloader's bitmaps as byte
#                                          arrays, without Qt (tools/imagegen/FetchletImages.h)
#
# The Qt resources sit in static libraries: call TavroInitLauncherImages() or
# TavroInitInstallerImages() (tools/imagegen/Images.h) once before the first
# image is used, so that the linker keeps them.
function(tavro_add_launcher_images target)
    target_link_libraries(${target} PRIVATE ovlauncher_images)
endfunction()

function(tavro_add_installer_images target)
    target_link_libraries(${target} PRIVATE ovinstaller_images)
endfunction()

function(tavro_add_fetchlet_images target)
    target_link_libraries(${target} PRIVATE fetchlet_images)
endfunction()
