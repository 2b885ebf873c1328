// Binding the engine module: success, each failure with its boxes, the
// shared buffer of the launcher, and every wrapper while unbound.
#include "engine/EngineBinding.h"
#include "engine/EngineInitRecord.h"
#include "engine/MessageBoxHook.h"
#include "engine/PakWrappers.h"
#include "pakmodule/ISystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using engine::EngineBinding;
using engine::ProgramForm;
using Box = std::pair<QString, QString>; // caption, text

// Fixture that collects every box raised during a test into boxes_ as (caption, text) pairs, in
// the order they were raised, so tests can check both the count and the exact wording.
class Binding : public testing::Test {
protected:
    void SetUp() override {
        // Installed before each test body runs, so boxes from the very first InitCrySystem call
        // are recorded; the lambda captures this, so it must not be called once the fixture is
        // gone.
        engine::SetMessageBoxHook([this](const QString& caption, const QString& text) {
            boxes_.emplace_back(caption, text);
        });
    }
    // Clearing the hook here keeps the lambda, which writes into this fixture's boxes_, from being
    // called by a later test after this fixture is destroyed.
    void TearDown() override { engine::SetMessageBoxHook({}); }

    std::vector<Box> boxes_;
};

// Every wrapper answers false, 0 or null.
void ExpectWrappersIdle() {
    EXPECT_EQ(EngineBinding::BoundPak(), nullptr);
    EXPECT_FALSE(engine::OpenPack("/tmp/x.pak"));
    EXPECT_FALSE(engine::ClosePack("/tmp/x.pak"));
    EXPECT_FALSE(engine::FindFileInPak("/tmp/x"));
    // A handle of 0 is the failure answer; the later calls use handle 1, which no open ever
    // returned.
    EXPECT_EQ(engine::OpenFileInPak("/tmp/x"), 0u);
    EXPECT_EQ(engine::GetFileSizeInPak(1), 0u);
    EXPECT_EQ(engine::GetFileSizeInPakByPath("/tmp/x"), 0u);
    char buffer[4];
    EXPECT_EQ(engine::ReadFileInPak(1, buffer, sizeof buffer), 0u);
    // CloseFileInPak returns nothing, so the only check is that closing an unknown handle while
    // unbound returns normally.
    engine::CloseFileInPak(1);
    QTemporaryDir folder;
    ArchiveOpenError error = ArchiveOpenError::None;
    // While unbound, the request must return null, move error away from None and leave no file on
    // disk.
    EXPECT_EQ(engine::OpenArchive(folder.filePath("new.pak"), true, false, &error), nullptr);
    EXPECT_NE(error, ArchiveOpenError::None);
    EXPECT_FALSE(QFile::exists(folder.filePath("new.pak")));
    EXPECT_FALSE(engine::FindFileInArchive(nullptr, "/tmp/x"));
    EXPECT_FALSE(engine::CloseArchive(nullptr));
    EXPECT_FALSE(engine::RemoveFile(nullptr, "/tmp/x"));
    // The output is preset to 1234 so the test can see that a failed call leaves it untouched.
    quint32 crc = 1234;
    EXPECT_FALSE(engine::ComputeCrcFileInPak("/tmp/x", crc));
    EXPECT_EQ(crc, 1234u);
    EXPECT_FALSE(engine::UpdateFile(nullptr, "/tmp/x", "/tmp/y", true));
}

// Walks the whole lifecycle: idle before binding, one bind, refused rebinds by the same and by
// another object, release, and finally a bind by the other object.
TEST_F(Binding, BindsOnceAndReleases) {
    ExpectWrappersIdle();
    EngineBinding binding(PAK_MODULE_FOLDER);
    ASSERT_TRUE(binding.InitCrySystem());
    EXPECT_TRUE(boxes_.empty());
    ASSERT_NE(binding.Pak(), nullptr);
    EXPECT_EQ(EngineBinding::BoundPak(), binding.Pak());
    // The pak reached through the system interface, the one the object holds and the process-wide
    // BoundPak are one and the same pointer.
    EXPECT_EQ(binding.System()->GetIPak(), binding.Pak());

    IPak* first = binding.Pak();
    EXPECT_FALSE(binding.InitCrySystem()); // a second bind fails quietly
    EXPECT_TRUE(boxes_.empty());
    // The refused rebind keeps the pak it already had instead of replacing it.
    EXPECT_EQ(binding.Pak(), first);

    EngineBinding other(PAK_MODULE_FOLDER);
    EXPECT_FALSE(other.InitCrySystem()); // one binding per process
    EXPECT_TRUE(boxes_.empty());
    // The other object's refusal leaves the first object's pak in the process-wide slot.
    EXPECT_EQ(EngineBinding::BoundPak(), first);

    binding.ReleaseCrySystem();
    EXPECT_FALSE(binding.IsBound());
    ExpectWrappersIdle();
    // Releasing a second time, and releasing an object that never bound, must both be harmless.
    binding.ReleaseCrySystem();
    other.ReleaseCrySystem();

    // Only after the release is the process-wide slot free, so the object refused earlier can now
    // bind.
    EXPECT_TRUE(other.InitCrySystem());
    EXPECT_NE(EngineBinding::BoundPak(), nullptr);
}

// With no module in the folder, a bind raises two Error boxes and binds nothing; the same object
// binds without a box once the module is there.
TEST_F(Binding, AMissingModuleRaisesTwoBoxesAndIsTriedAgain) {
    QTemporaryDir folder;
    EngineBinding binding(folder.path());
    EXPECT_FALSE(binding.InitCrySystem());
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].first, "Error");
    // The first box carries the loader's own text, so only the module name is checked; it is
    // printed when the check fails.
    EXPECT_TRUE(boxes_[0].second.contains("pak.dll")) << boxes_[0].second.toStdString();
    EXPECT_EQ(boxes_[1], Box("Error", "Failed to load the pak.dll!"));
    ExpectWrappersIdle();

    // Copying the module in afterwards shows that a failed attempt leaves nothing behind that
    // would block a retry by the same object.
    ASSERT_TRUE(QFile::copy(QString(PAK_MODULE_FOLDER) + "/pak.dll", folder.filePath("pak.dll")));
    boxes_.clear();
    EXPECT_TRUE(binding.InitCrySystem());
    EXPECT_TRUE(boxes_.empty());
}

// The module sits in the current folder, yet a binding given "." still fails with the load box.
TEST_F(Binding, ARelativeFolderIsNeverSearched) {
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(QString(PAK_MODULE_FOLDER) + "/pak.dll", folder.filePath("pak.dll")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    EngineBinding binding(".");
    EXPECT_FALSE(binding.InitCrySystem());
    // The current folder is restored before any ASSERT, because a failing ASSERT returns early and
    // would leave the process inside a temporary folder that is about to be removed.
    QDir::setCurrent(previous);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].second, "Failed to load the pak.dll!");
}

// Each module copy fails at a different step; each raises exactly one box naming that step and
// leaves no system bound.
TEST_F(Binding, EachFailingStepRaisesItsBoxAndKeepsNothing) {
    struct Case {
        const char* module;
        const char* box;
    };
    for (const Case& c : {Case{"no-create", "CreateSystemInterface"}, Case{"no-system", "ISystem"},
                          Case{"no-pak", "GetIPak"}}) {
        SCOPED_TRACE(c.module);
        boxes_.clear();
        EngineBinding binding(QString(PAK_MODULE_COPIES) + "/" + c.module);
        EXPECT_FALSE(binding.InitCrySystem());
        // Comparing whole vectors proves there is exactly one box, captioned Error, whose text is
        // exactly the step's name.
        EXPECT_EQ(boxes_, std::vector<Box>{Box("Error", c.box)});
        EXPECT_FALSE(binding.IsBound());
        EXPECT_EQ(binding.System(), nullptr);
        ExpectWrappersIdle();
    }
}

// Only the Launcher form gets the shared read buffer, and it exists just while bound.
TEST_F(Binding, LauncherKeepsOneSharedBufferWhileBound) {
    EngineBinding installer(PAK_MODULE_FOLDER, ProgramForm::Installer);
    ASSERT_TRUE(installer.InitCrySystem());
    EXPECT_EQ(EngineBinding::SharedReadBuffer(), nullptr);
    installer.ReleaseCrySystem();

    EngineBinding launcher(PAK_MODULE_FOLDER, ProgramForm::Launcher);
    // Two rounds show the buffer comes back after a release and a new bind, not only on the first
    // bind.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(launcher.InitCrySystem());
        unsigned char* buffer = EngineBinding::SharedReadBuffer();
        ASSERT_NE(buffer, nullptr);
        buffer[EngineBinding::kSharedBufferSize - 1] = 1; // all of it is there
        launcher.ReleaseCrySystem();
        EXPECT_EQ(EngineBinding::SharedReadBuffer(), nullptr);
    }
}

// With the hook cleared, boxes no longer reach boxes_, so even a failing bind leaves it empty.
TEST_F(Binding, TheDefaultHookOnlyLogs) {
    engine::SetMessageBoxHook({});
    QTemporaryDir folder;
    EngineBinding binding(folder.path());
    EXPECT_FALSE(binding.InitCrySystem());
    EXPECT_TRUE(boxes_.empty());
}

// For both forms the built record has its listed length and holds 1 only at offsets 2598 through
// 2603 and at 2608, with 0 everywhere else; both forms set the same offsets.
TEST(EngineInitRecord, IsZeroButForItsSwitchBytes) {
    for (const auto& [form, size] : {std::pair{ProgramForm::Installer, std::size_t{2664}},
                                     std::pair{ProgramForm::Launcher, std::size_t{4720}}}) {
        const std::vector<unsigned char> record = engine::EngineInitRecord::Build(form);
        ASSERT_EQ(record.size(), size);
        for (std::size_t offset = 0; offset < record.size(); ++offset) {
            const bool isSwitch = (offset >= 2598 && offset <= 2603) || offset == 2608;
            EXPECT_EQ(record[offset], isSwitch ? 1 : 0) << offset;
        }
    }
}

} // namespace
