/*
 * Checks that a resume tail holds the CRC in little-endian byte order followed by a fixed
 * four-byte marker, and reads back only when that marker is present.
 */
#include "transfer/ResumeTail.h"

#include <gtest/gtest.h>

namespace {

TEST(ResumeTail, LaysOutTheCrcThenTheMarkerLittleEndian) {
    const ResumeTail tail = ResumeTail::ForCrc(0x12345678);
    const ResumeTail::Bytes expected{0x78, 0x56, 0x34, 0x12, 0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(tail.GetBytes(), expected);
    EXPECT_EQ(tail.Crc(), 0x12345678u);
}

TEST(ResumeTail, ReadsBackOnlyWithTheMarker) {
    const std::optional<ResumeTail> read =
        ResumeTail::FromBytes({0xEF, 0xBE, 0xAD, 0xDE, 0x0D, 0x0C, 0x0B, 0x0A});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Crc(), 0xDEADBEEFu);
    // The same CRC bytes with the marker reversed give no tail.
    EXPECT_FALSE(ResumeTail::FromBytes({0xEF, 0xBE, 0xAD, 0xDE, 0x0A, 0x0B, 0x0C, 0x0D}));
}

} // namespace
