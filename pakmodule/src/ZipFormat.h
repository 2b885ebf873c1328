#pragma once

#include <cstdint>

namespace pakmodule::zip {

// Record signatures and fixed sizes of the zip file format.
inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t kEndOfDirectorySignature = 0x06054b50;
inline constexpr std::uint32_t kZip64EndOfDirectorySignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

inline constexpr std::uint32_t kLocalHeaderSize = 30;
inline constexpr std::uint32_t kCentralHeaderSize = 46;
inline constexpr std::uint32_t kEndOfDirectorySize = 22;
inline constexpr std::uint32_t kZip64EndOfDirectorySize = 56;
inline constexpr std::uint32_t kZip64LocatorSize = 20;
inline constexpr std::uint32_t kMaxCommentSize = 0xFFFF;

inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
inline constexpr std::uint32_t kSize32Max = 0xFFFFFFFF; // marks a value kept in the zip64 extra
inline constexpr std::uint16_t kCount16Max = 0xFFFF;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;

inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagUtf8Name = 0x0800;

inline constexpr std::uint16_t kVersionDefault = 20; // deflate, folders
inline constexpr std::uint16_t kVersionZip64 = 45;

// "Version made by": the high byte names the system whose file attributes
// and name rules apply. Unix, so that readers take the names as they stand
// (as UTF-8 where the name flag says so) instead of converting them from a
// DOS code page.
inline constexpr std::uint16_t kMadeByUnix = 3 << 8;
// External attributes of a file made by Unix: a regular file, rw-r--r--.
inline constexpr std::uint32_t kUnixFileAttributes = 0100644u << 16;

inline constexpr std::uint32_t kDataDescriptorSignature = 0x08074b50;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;

} // namespace pakmodule::zip
