#pragma once

#include <QString>

// What the worker asks of the program it runs in beyond writing the game
// folder: the report sender, the first-run mark and the record of the install
// folder. This host does it in the worker's own process, as a program that
// can write its folder does; the folder writer puts a host of its own in its
// place that hands all of it to the player's program.
class WorkerHost {
public:
    virtual ~WorkerHost() = default;

    // Starts the report sender "./ovtools/OVRapsend.exe" with `argument`, as
    // the player.
    virtual void StartReportSender(const QString& argument);
    // Whether the game's first run is still to be reported; the mark goes as
    // it is read, so it is reported once.
    virtual bool TakeFirstRunFlag();
    // Records the folder the game is installed in ("KorInstallPath").
    virtual void RecordInstallFolder(const QString& path);
};
