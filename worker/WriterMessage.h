#pragma once

#include <cstdint>

namespace writer {

// The messages between a player's program and the folder writer "ovwriter",
// the windowless helper that alone runs as root. Each goes as one frame: a
// u32 little-endian length, then that many bytes: the u8 message type and the
// message's fields (WriterFrame, WriterFields).
enum class Message : std::uint8_t {
    // Player -> writer: each with an exact size (WriterCommand).
    Begin = 1,               // u8 mode (0 patch, 1 install, 2 file check), u8 first run
    Answer = 2,              // u32 the button chosen in the box or question pending
    Pause = 3,               //
    Unpause = 4,             //
    SpeedDown = 5,           // u8 on
    TorrentInfoView = 6,     // u8 on
    TorrentPeerView = 7,     // u8 on
    SaveTorrentSettings = 8, // u8 on
    LoadTorrentSettings = 9, // u8 on
    Abort = 10,              //
    RemoveLauncherDir = 11,  //
    // Player -> writer, the mini downloader's jobs.
    UpdateLauncherFiles = 32, // u8 remove stale downloads (no other copy runs)
    FetchMiniDownloader = 33, //

    // Writer -> player: its start and the ends of what it was asked.
    Ready = 64,               //
    Refused = 65,             // string why it does not work in its folder
    RunEnded = 66,            //
    StartReportSender = 67,   // string the report sender's argument
    RecordInstallFolder = 68, // string the folder the game was installed in
    LauncherDirRemoved = 69,  //
    // Writer -> player: the worker's signals, one each, with their arguments.
    ExecMiniLauncher = 80,      //
    GameReady = 81,             //
    Log = 82,                   // string
    Trace = 83,                 // string
    Error = 84,                 // string
    Critical = 85,              // string title, string text
    WarningDiskFreeSpace = 86,  // f64 bytes needed
    ShowMessageBox = 87,        // u32 message id, string argument
    TorrentInfo = 88,           // string
    TorrentPeer = 89,           // string
    DownloadProgressRate = 90,  // f32
    DownloadProgressCount = 91, // i32 count, i32 max
    DownloadLabel = 92,         // string
    CountText = 93,             // i32 count, i32 max
    CountProgressRate = 94,     // f32
    CountProgressCount = 95,    // i32 count, i32 max
    BpsValue = 96,              // i64 bytes per second
    BpsText = 97,               // string
    MessageLabel = 98,          // string
    // Writer -> player, the mini downloader's jobs.
    FilesStatus = 112,   // string
    FilesProgress = 113, // f32
    FilesError = 114,    // u8 kind (0 a step, 1 a download failed), string
    FilesDone = 115,     //
};

// The largest frame (length field included) the writer reads from the
// player: every command fits, nothing else does.
constexpr std::uint32_t kMaxCommandFrame = 16;
constexpr std::uint32_t kMaxCommandPayload = kMaxCommandFrame - 4;
// The largest payload the player's side reads from the writer.
constexpr std::uint32_t kMaxEventPayload = 1024 * 1024;

} // namespace writer
