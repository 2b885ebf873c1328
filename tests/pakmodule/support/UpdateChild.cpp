// pakmodule_update_child <module> <archive> <command>...
//
// Changes one archive through a copy of the module, as the worker does, so
// that a test can stop it halfway. Commands, in order:
//   open                 open the archive for changes (created when missing)
//   put <name> <file>    add or replace <name> with the bytes of <file>
//   stream <name> <file> the same in pieces of 1 MiB
//   remove <name>        remove <name>
//   release              save the changes and close the archive
//   mount                mount the archive for reading and unmount it
// Names are relative to the archive's folder. Exit code 0 when every
// command succeeded, 1 for a bad command line, 2 for a failed command.
#include "pakmodule/EngineExports.h"
#include "pakmodule/IArchive.h"
#include "pakmodule/IPak.h"
#include "pakmodule/ISystem.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t kPiece = 1024 * 1024;

bool ReadBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

// Ends the process at once, leaving an open archive as it is.
[[noreturn]] int Fail(const std::string& what) {
    std::fprintf(stderr, "pakmodule_update_child: %s\n", what.c_str());
    std::fflush(stderr);
    ::_exit(2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <module> <archive> <command>...\n", argv[0]);
        return 1;
    }
    // Stays loaded until the process ends, however it ends.
    void* module = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto create =
        module
            ? reinterpret_cast<CreateSystemInterfaceFn>(::dlsym(module, kCreateSystemInterfaceName))
            : nullptr;
    if (create == nullptr)
        return Fail(std::string("the module does not load: ") + ::dlerror());
    const std::vector<unsigned char> record(2664, 0);
    ISystem* system = create(record.data(), record.size());
    IPak* pak = system ? system->GetIPak() : nullptr;
    if (pak == nullptr)
        return Fail("no pak system");

    const std::string archivePath = argv[2];
    const std::string folder = archivePath.substr(0, archivePath.rfind('/') + 1);
    IArchive* archive = nullptr;
    const std::vector<std::string> commands(argv + 3, argv + argc);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string& command = commands[i];
        const bool named = command == "put" || command == "stream" || command == "remove";
        const bool withFile = command == "put" || command == "stream";
        if ((named && i + 1 >= commands.size()) || (withFile && i + 2 >= commands.size()))
            return Fail("missing argument of " + command);
        if ((named || command == "release") && archive == nullptr)
            return Fail(command + " without open");
        const std::string name = named ? folder + commands[i + 1] : std::string();
        std::string data;
        if (withFile && !ReadBytes(commands[i + 2], data))
            return Fail("cannot read " + commands[i + 2]);

        if (command == "open") {
            archive = pak->OpenArchive(archivePath.c_str(), kArchiveRelativePaths | kArchiveCreate,
                                       nullptr);
            if (archive == nullptr)
                return Fail("open failed");
        } else if (command == "put") {
            if (archive->UpdateFile(name.c_str(), data.data(), data.size(), kArchiveMethodDeflate,
                                    2) != ArchiveResult::Ok)
                return Fail("put failed");
        } else if (command == "stream") {
            if (archive->BeginStreamedFile(name.c_str(), data.size()) != ArchiveResult::Ok)
                return Fail("stream failed");
            for (std::uint64_t done = 0; done < data.size(); done += kPiece) {
                const std::uint64_t size = std::min<std::uint64_t>(kPiece, data.size() - done);
                if (archive->AppendStreamedPiece(name.c_str(), data.size(), data.data() + done,
                                                 size, -1) != ArchiveResult::Ok)
                    return Fail("stream piece failed");
            }
        } else if (command == "remove") {
            if (archive->RemoveFile(name.c_str()) != ArchiveResult::Ok)
                return Fail("remove failed");
        } else if (command == "release") {
            const ArchiveResult result = archive->Release(1);
            archive = nullptr;
            if (result != ArchiveResult::Ok)
                return Fail("release failed");
        } else if (command == "mount") {
            if (!pak->MountPak(archivePath.c_str(), kPakMountFlags, 0))
                return Fail("mount failed");
            pak->UnmountPak(archivePath.c_str(), kPakMountFlags);
        } else {
            return Fail("unknown command " + command);
        }
        i += withFile ? 2 : named ? 1 : 0;
    }
    if (archive != nullptr)
        return Fail("the archive was left open");
    system->Release(1);
    return 0;
}
