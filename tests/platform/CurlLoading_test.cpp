// libcurl is opened on the first HTTP session, not before main(), and the HTTP
// layer fails cleanly when it cannot have it. Each case runs a probe program
// (tests/platform/CurlProbe.cpp) built against one of the platform libraries.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <ostream>
#include <string>

namespace {

// The probe's report when libcurl loads, and when it cannot be had (12004 is
// ERROR_INTERNET_INTERNAL_ERROR, 12005 ERROR_INTERNET_INVALID_URL).
constexpr const char* kLoaded = "before absent\nopen 0\nopen 0\nafter loaded\nurl 0\n";
constexpr const char* kUnavailable =
    "before absent\nopen 12004\nopen 12004\nafter absent\nurl 12005\n";

enum class Library { System, NotALibrary, WithoutFunctions };

struct Case {
    const char* name;
    const char* probe;
    Library library;
    const char* report;
    const char* reason; // the logged reason libcurl is missing, null when it loads
};

const Case kCases[] = {
    {"platform", PLATFORM_CURL_PROBE, Library::System, kLoaded, nullptr},
    {"platform_lite", PLATFORM_LITE_CURL_PROBE, Library::System, kLoaded, nullptr},
    {"platform_not_a_library", PLATFORM_CURL_PROBE, Library::NotALibrary, kUnavailable,
     "libcurl could not be loaded: "},
    {"platform_lite_not_a_library", PLATFORM_LITE_CURL_PROBE, Library::NotALibrary, kUnavailable,
     "libcurl could not be loaded: "},
    {"platform_without_functions", PLATFORM_CURL_PROBE, Library::WithoutFunctions, kUnavailable,
     "libcurl.so.4 lacks curl_global_init: "},
    {"platform_lite_without_functions", PLATFORM_LITE_CURL_PROBE, Library::WithoutFunctions,
     kUnavailable, "libcurl.so.4 lacks curl_global_init: "},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class CurlLoadingTest : public ::testing::TestWithParam<Case> {};

TEST_P(CurlLoadingTest, LoadsOnTheFirstSessionOrFailsCleanly) {
    const Case& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (c.library == Library::NotALibrary) {
        QFile fake(folder.filePath(QStringLiteral("libcurl.so.4")));
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        ASSERT_GT(fake.write("not a shared library\n"), 0);
        fake.close();
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), folder.path());
    } else if (c.library == Library::WithoutFunctions) {
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(CURL_STUB_FOLDER));
    }

    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QString::fromUtf8(c.probe), {});
    ASSERT_TRUE(probe.waitForFinished(60000)) << probe.errorString().toStdString();
    const QByteArray errors = probe.readAllStandardError();
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    ASSERT_EQ(probe.exitCode(), 0) << errors.toStdString();
    EXPECT_EQ(probe.readAllStandardOutput().toStdString(), c.report) << errors.toStdString();

    // The reason is logged once, however often the HTTP layer asks.
    const QByteArray reason = c.reason ? QByteArray(c.reason) : QByteArray("libcurl");
    EXPECT_EQ(errors.count(reason), c.reason ? 1 : 0) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Probes, CurlLoadingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
