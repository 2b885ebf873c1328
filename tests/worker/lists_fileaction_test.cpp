/*
 * Checks that ToFileAction takes only the exact lowercase words add, mod, del and ign. Anything
 * else, including null, empty text, other case, padding or near words, becomes Add. It also checks
 * that the enum values are 0 to 3 in list order.
 */
#include "worker/FileAction.h"

#include <gtest/gtest.h>

namespace {

using lists::FileAction;

struct ActionCase {
    const char* word;
    FileAction action;
};

// Every row after the four exact words must give Add.
const ActionCase kActionCases[] = {
    {"add", FileAction::Add},  {"mod", FileAction::Mod},    {"del", FileAction::Del},
    {"ign", FileAction::Ign},  {nullptr, FileAction::Add},  {"", FileAction::Add},
    {"Del", FileAction::Add},  {"MOD", FileAction::Add},    {"ign ", FileAction::Add},
    {" del", FileAction::Add}, {"delete", FileAction::Add}, {"de", FileAction::Add},
};

TEST(FileActionTest, WordsAreComparedExactlyAndAnythingElseIsAdd) {
    for (const ActionCase& c : kActionCases) {
        EXPECT_EQ(lists::ToFileAction(c.word), c.action) << (c.word ? c.word : "(null)");
    }
}

TEST(FileActionTest, ValuesAreTheListNumbers) {
    EXPECT_EQ(static_cast<int>(FileAction::Add), 0);
    EXPECT_EQ(static_cast<int>(FileAction::Mod), 1);
    EXPECT_EQ(static_cast<int>(FileAction::Del), 2);
    EXPECT_EQ(static_cast<int>(FileAction::Ign), 3);
}

} // namespace
